// Bounded views over caller-owned UTF-16 buffers, such as the fixed-size
// text fields of records that plug-ins fill.
#pragma once

#include <cstdint>
#include <string>

namespace Orvanta {

// The platform the library is built for, as 8-bit text.
inline constexpr char kPlatformStringMac[] = "MAC";
// Every unit that includes this header has its own copy; nothing reads it.
[[maybe_unused]] static const char* kPlatformString = kPlatformStringMac;

// A non-owning view of `capacity` UTF-16 code units (the terminator's slot
// included) at `buffer`. With a capacity above 0 nothing at or beyond
// index capacity is touched, and a text without terminator is `capacity`
// units long. Capacity 0 reads as empty; a capacity below 0 means the size
// is unknown and the text ends only at its terminator (reading only).
// Writing operations do nothing on a view of capacity below 1 or without a
// buffer, and the copying-out operations nothing for a destination size
// below 1 or a null destination; a null source reads as the empty text.
class UString {
public:
    UString(char16_t* buffer, int32_t capacity) : buffer(buffer), capacity(capacity) {}

    // Code units before the first 0, at most `capacity` when that is given.
    int32_t getLength() const;

    // Copy the text into `destination` of `size` elements, stopping after
    // a copied 0 unit; the last element is always set to 0 and the others
    // past the copied text are left as they were. `toAscii` keeps only
    // the low 8 bits of each unit.
    const UString& copyTo(char16_t* destination, int32_t size) const;
    const UString& toAscii(char* destination, int32_t size) const;

    // The text (getLength units) as UTF-8, converted exactly: a pair of
    // surrogates becomes the one character it encodes, a surrogate without
    // its partner becomes U+FFFD. Throws std::bad_alloc when memory runs out.
    std::string toUtf8() const;
    // Appends `count` units of `units` as UTF-8, converted as toUtf8 does,
    // zero units included; nothing for a count below 1 or a null `units`.
    static void appendUtf8(const char16_t* units, int32_t count, std::string& destination);

    // Overwrite the view from its start with at most `size` elements of
    // `source` (a size below 0 reads up to the terminator), stopping after
    // a copied 0; the last slot is always set to 0. `fromAscii` widens
    // each byte as a signed value (0xE9 becomes 0xFFE9).
    UString& fromAscii(const char* source, int32_t size = -1);
    UString& assign(const char16_t* source, int32_t size = -1);
    // Adds at most `size` units of `source` after the current text, within
    // the room left; the last slot is always set to 0.
    UString& append(const char16_t* source, int32_t size = -1);

    // Replace the whole buffer with the number's text ("%lld", or "%.*lf"
    // with `precision` digits after the point) followed by zeros; a text of
    // `capacity` units or more fills the buffer without terminator. False,
    // buffer untouched, when the text cannot be made.
    bool printInt(int64_t value);
    bool printFloat(double value, int32_t precision);

    // Read a decimal number from the text; a text that holds no number
    // gives 0. True whenever the text could be read; false leaves `value`
    // untouched.
    bool scanInt(int64_t& value) const;
    bool scanFloat(double& value) const;

    char16_t* buffer;  // first code unit of the caller's buffer, not owned
    int32_t capacity;  // size in code units, terminator included

private:
    bool printFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

}  // namespace Orvanta
