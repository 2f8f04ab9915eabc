/*
 * Escaping is one pass over the bytes: Append adds each byte, or its reference, to the caller's
 * string, and Escape wraps that with a fresh one.
 */
#include "scanner/report/CHtmlText.h"

#include <string>

void CHtmlText::Append(std::string* html, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&':
            *html += "&amp;";
            break;
        case '<':
            *html += "&lt;";
            break;
        case '>':
            *html += "&gt;";
            break;
        case '"':
            *html += "&quot;";
            break;
        case '\'':
            *html += "&#39;";
            break;
        case '\0':
            *html += "&#xFFFD;";
            break;
        default:
            // The cast keeps UTF-8 bytes of 0x80 and above, negative where char is signed, out of
            // the control range.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                *html += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            } else {
                *html += c;
            }
        }
    }
}

std::string CHtmlText::Escape(std::string_view text)
{
    std::string html;
    html.reserve(text.size());
    Append(&html, text);
    return html;
}
