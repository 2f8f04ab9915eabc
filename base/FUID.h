// 128-bit identifiers of interfaces and plug-in classes.
#pragma once

#include <cstdint>

namespace Orvanta {

// The raw form of an identifier as it crosses the plug-in boundary.
using TUID = char[16];

// Writes the two-digit upper-case hexadecimal form of bytes[from] up to,
// not including, bytes[to] into `out`, terminated. Nothing but the
// terminator when `from` is not below `to`.
void toString8(char* out, const char* bytes, int32_t from, int32_t to);

// Reads two characters of `text` for each of bytes[from] up to, not
// including, bytes[to]. A pair that is not a hexadecimal number stores 0;
// a text that ends early leaves the remaining bytes 0.
void fromString8(const char* text, char* bytes, int32_t from, int32_t to);

// A 16-byte identifier. The four-number form reads the bytes as four
// 32-bit numbers stored most significant byte first on every machine; all
// conversions work byte by byte, never through a native word.
class FUID {
public:
    FUID();
    FUID(const char* uid);  // 16 raw bytes; null gives the empty identifier
    FUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4);
    FUID(const FUID& other);
    virtual ~FUID() {}

    FUID& operator=(const FUID& other);
    // Copy 16 raw bytes; a null pointer clears the identifier.
    FUID& operator=(const char* uid);
    FUID& operator=(char* uid);

    bool operator==(const FUID& other) const;
    bool operator!=(const FUID& other) const { return !(*this == other); }

    // Stores a new identifier from the platform; false (unchanged) when
    // the platform has none to give.
    bool generate();
    // An identifier is valid unless all 16 bytes are zero.
    bool isValid() const;

    void from4Int(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4);
    void to4Int(uint32_t& l1, uint32_t& l2, uint32_t& l3, uint32_t& l4) const;
    uint32_t getLong1() const;
    uint32_t getLong2() const;
    uint32_t getLong3() const;
    uint32_t getLong4() const;

    // Copies the 16 bytes to `uid`; does nothing for null.
    void toTUID(char* uid) const;

    // Plain form: 32 digits into `out` (33 bytes with the terminator);
    // does nothing for null.
    void toString(char* out) const;
    // Reads the plain form; false (unchanged) unless `text` has exactly
    // 32 characters.
    bool fromString(const char* text);

    // Registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into `out`
    // (39 bytes with the terminator); does nothing for null.
    void toRegistryString(char* out) const;
    // Reads the registry form; false (unchanged) unless `text` has exactly
    // 38 characters. The braces and dashes are not examined.
    bool fromRegistryString(const char* text);

    // Printed form: a declaration with the four numbers, selected by
    // `style` (0 INLINE_UID, 1 DECLARE_UID, 2 FUID, any other
    // DECLARE_CLASS_IID). Into `out` (78 bytes suffice), or as one line
    // on standard output when `out` is null.
    void print(char* out, int32_t style) const;

    // The identifier, byte 0 first. Callers read and write it directly.
    TUID data;

private:
    uint32_t getLong(int index) const;
};

}  // namespace Orvanta
