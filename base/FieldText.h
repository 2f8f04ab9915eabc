// The text of a fixed-size 8-bit field of a record a plug-in filled in: up to
// its first zero byte, and never past the field's end, whatever the plug-in
// wrote there.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}
