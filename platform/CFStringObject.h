// The string object behind CFStringRef. Only the layer's own sources
// include this header.
#pragma once

#include <string>

#include "platform/CFObject.h"
#include "platform/CFString.h"

struct CFStringObject : CFObject {
    explicit CFStringObject(std::string utf8) : text(std::move(utf8)) {}

    std::string text;  // UTF-8
};

// The UTF-8 text of a string made by this layer; empty for null.
inline const std::string& CFStringText(CFStringRef string)
{
    static const std::string empty;
    return string != nullptr ? string->text : empty;
}
