// Tells well-formed UTF-8 from other bytes, for the strings of this layer and
// for the scanner, which keeps a path that is UTF-8 as text and any other as
// raw bytes; and makes UTF-8 of 8-bit text whose encoding is not known, for
// the probe's description of a plug-in.
#pragma once

#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 as the Unicode standard defines it:
// no overlong forms, no surrogates, nothing above U+10FFFF. Any thread.
bool IsUtf8(std::string_view text);

// Appends `text` to `destination` as well-formed UTF-8: every well-formed
// sequence as it is, and U+FFFD for each byte that does not begin one (so a
// cut sequence of three bytes becomes three U+FFFD, and Latin-1 "\xE9"
// becomes one). Text that is UTF-8 already comes out unchanged. Any thread;
// throws std::bad_alloc when memory runs out.
void AppendValidUtf8(std::string_view text, std::string& destination);
