// Tells well-formed UTF-8 from other bytes, for the strings of this layer and
// for the scanner, which keeps a path that is UTF-8 as text and any other as
// raw bytes.
#pragma once

#include <string_view>

// True when `text` is well-formed UTF-8 as the Unicode standard defines it:
// no overlong forms, no surrogates, nothing above U+10FFFF. Any thread.
bool IsUtf8(std::string_view text);
