// A count with its noun, as the scan's texts say it (the terminal's summary,
// its warnings, the report): "1 plug-in", "2 plug-ins", "0 plug-ins". The
// plural is the noun with an "s" unless one is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline std::string CountText(size_t count, std::string_view noun, std::string_view plural = {})
{
    std::string text = std::to_string(count) + " ";
    if (count == 1) {
        return text.append(noun);
    }
    return plural.empty() ? text.append(noun).append("s") : text.append(plural);
}
