// Text from a scan document (names, paths, reasons) made safe to put into an
// HTML page: it stays text, in an element and in a quoted attribute alike.
#pragma once

#include <string>
#include <string_view>

class CHtmlText {
public:
    // Appends `text` to `html` with & < > " ' written as character
    // references, and every control character (tabs and line breaks too,
    // which the page's parser would otherwise change) as a numeric one, so
    // the page shows, and an attribute holds, exactly `text`. NUL, which no
    // page can hold, becomes U+FFFD. `text` is UTF-8.
    static void Append(std::string* html, std::string_view text);

    // The same, as a new string.
    static std::string Escape(std::string_view text);
};
