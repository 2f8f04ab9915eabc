#include "base/UString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Orvanta {

namespace {

const char16_t kNoText16[1] = {0};
const char kNoText8[1] = {0};

// How many elements a copy into a bounded area may take: the source's own
// bound when it is given and smaller, otherwise the whole area.
int32_t clampCount(int32_t sourceSize, int32_t room)
{
    return (sourceSize >= 0 && sourceSize < room) ? sourceSize : room;
}

// Copies at most `count` elements, stopping after a copied 0.
template <typename To, typename From, typename Convert>
void copyUntilZero(To* to, const From* from, int32_t count, Convert convert)
{
    for (int32_t i = 0; i < count; ++i) {
        to[i] = convert(from[i]);
        if (from[i] == 0) {
            break;
        }
    }
}

// The text as 8-bit characters for the C library's number readers. A unit
// outside ASCII cannot belong to a number, so it becomes a character that
// ends one.
std::string narrowText(const char16_t* buffer, int32_t length)
{
    std::string text(static_cast<size_t>(length), '\0');
    for (int32_t i = 0; i < length; ++i) {
        char16_t unit = buffer[i];
        text[static_cast<size_t>(i)] = unit < 0x80 ? static_cast<char>(unit) : '\x7F';
    }
    return text;
}

// One character as UTF-8; `code` is no surrogate and at most U+10FFFF.
void appendCodePoint(char32_t code, std::string& destination)
{
    if (code < 0x80) {
        destination.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        destination.push_back(static_cast<char>(0xC0 | (code >> 6)));
        destination.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        destination.push_back(static_cast<char>(0xE0 | (code >> 12)));
        destination.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        destination.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        destination.push_back(static_cast<char>(0xF0 | (code >> 18)));
        destination.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        destination.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        destination.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

int32_t UString::getLength() const
{
    if (capacity == 0 || buffer == nullptr) {
        return 0;
    }
    int32_t length = 0;
    while ((capacity < 0 || length < capacity) && buffer[length] != 0) {
        ++length;
    }
    return length;
}

std::string UString::toUtf8() const
{
    std::string text;
    appendUtf8(buffer, getLength(), text);
    return text;
}

void UString::appendUtf8(const char16_t* units, int32_t count, std::string& destination)
{
    if (units == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendCodePoint(code, destination);
    }
}

const UString& UString::copyTo(char16_t* destination, int32_t size) const
{
    if (destination == nullptr || size < 1) {
        return *this;
    }
    const char16_t* source = buffer != nullptr ? buffer : kNoText16;
    int32_t bound = buffer != nullptr ? capacity : 1;
    int32_t count = (bound >= 0 && bound < size) ? bound : size;
    copyUntilZero(destination, source, count, [](char16_t unit) { return unit; });
    destination[size - 1] = 0;
    return *this;
}

const UString& UString::toAscii(char* destination, int32_t size) const
{
    if (destination == nullptr || size < 1) {
        return *this;
    }
    const char16_t* source = buffer != nullptr ? buffer : kNoText16;
    int32_t bound = buffer != nullptr ? capacity : 1;
    int32_t count = (bound >= 0 && bound < size) ? bound : size;
    copyUntilZero(destination, source, count, [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
    destination[size - 1] = 0;
    return *this;
}

UString& UString::fromAscii(const char* source, int32_t size)
{
    if (buffer == nullptr || capacity < 1) {
        return *this;
    }
    if (source == nullptr) {
        source = kNoText8;
        size = 1;
    }
    copyUntilZero(buffer, source, clampCount(size, capacity), [](char byte) {
        return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte)));
    });
    buffer[capacity - 1] = 0;
    return *this;
}

UString& UString::assign(const char16_t* source, int32_t size)
{
    if (buffer == nullptr || capacity < 1) {
        return *this;
    }
    if (source == nullptr) {
        source = kNoText16;
        size = 1;
    }
    copyUntilZero(buffer, source, clampCount(size, capacity), [](char16_t unit) { return unit; });
    buffer[capacity - 1] = 0;
    return *this;
}

UString& UString::append(const char16_t* source, int32_t size)
{
    if (buffer == nullptr || capacity < 1) {
        return *this;
    }
    if (source == nullptr) {
        source = kNoText16;
        size = 1;
    }
    int32_t length = getLength();
    copyUntilZero(buffer + length, source, clampCount(size, capacity - length), [](char16_t unit) { return unit; });
    buffer[capacity - 1] = 0;
    return *this;
}

bool UString::printFormatted(const char* format, ...)
{
    if (buffer == nullptr || capacity < 1) {
        return false;
    }
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0) {
        va_end(again);
        return false;
    }
    // Only what fits is kept, so a very long text costs no more than the view.
    int32_t kept = length < capacity ? length : capacity;
    std::string text(static_cast<size_t>(kept) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);

    for (int32_t i = 0; i < capacity; ++i) {
        buffer[i] = 0;
    }
    for (int32_t i = 0; i < kept; ++i) {
        buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
    }
    return true;
}

bool UString::printInt(int64_t value)
{
    return printFormatted("%lld", static_cast<long long>(value));
}

bool UString::printFloat(double value, int32_t precision)
{
    return printFormatted("%.*lf", static_cast<int>(precision), value);
}

bool UString::scanInt(int64_t& value) const
{
    std::string text = narrowText(buffer, getLength());
    // Out-of-range texts saturate at the 64-bit limits.
    value = static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
    return true;
}

bool UString::scanFloat(double& value) const
{
    std::string text = narrowText(buffer, getLength());
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

}  // namespace Orvanta
