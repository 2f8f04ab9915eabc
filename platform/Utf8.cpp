/*
 * Checks and repairs UTF-8 with one shared decoder step. SequenceLength judges the sequence at one
 * position; IsUtf8 stops at the first 0, while AppendValidUtf8 replaces that byte and carries on.
 */
#include "platform/Utf8.h"

#include <cstddef>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence that begins at bytes[i], or 0 when
// none begins there.
size_t SequenceLength(const unsigned char* bytes, size_t size, size_t i)
{
    unsigned char lead = bytes[i];
    size_t length = 0;
    // Bounds for the second byte only. Narrowing them by lead byte shuts out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so that no byte past the end is read: E2 82 at the end leaves 2
    // bytes where 3 are needed, and gives 0.
    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool IsUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        size_t length = SequenceLength(bytes, text.size(), i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

void AppendValidUtf8(std::string_view text, std::string& destination)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t kept = 0;  // start of the well-formed run not yet appended
    for (size_t i = 0; i < text.size();) {
        size_t length = SequenceLength(bytes, text.size(), i);
        if (length > 0) {
            i += length;
            continue;
        }
        destination.append(text.substr(kept, i - kept));
        destination.append(kReplacement);
        // Skips one byte only, so a valid sequence right after it is still found. For "a\xE9" "b",
        // "a" and U+FFFD are appended, `kept` becomes 2, and the final append adds "b".
        kept = ++i;
    }
    destination.append(text.substr(kept));
}
