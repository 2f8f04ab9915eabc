// A value of one of several kinds that records whether it owns what it
// points to.
#pragma once

#include <cstdint>

namespace Orvanta {

class FUnknown;

// Holds an 8-bit text, a UTF-16 text, an object or an 8-byte number. A copy
// always owns what it points to: texts are copied deeply, objects shared
// with one new reference. Emptying (and ending) a variant frees the texts
// it owns and releases the reference it holds; borrowed values are simply
// forgotten. Owned texts are allocated and freed as arrays.
class FVariant {
public:
    // Bits of `type`; 0 is the empty variant.
    enum : uint16_t {
        kInteger = 0x01,      // value is a signed 64-bit number
        kFloat = 0x02,        // value is a double
        kTextValue8 = 0x04,   // value points to a 0-terminated 8-bit text
        kObjectValue = 0x08,  // value points to an FUnknown object
        kOwnedValue = 0x10,   // the variant owns the text or one reference on the object
        kTextValue16 = 0x20,  // value points to a UTF-16 text ended by a 0 unit
    };

    FVariant() : type(0) { value.raw = 0; }
    FVariant(const FVariant& other);
    FVariant& operator=(const FVariant& other);
    ~FVariant() { empty(); }

    // Gives up what the variant owns, then leaves it empty.
    void empty();

    // Each setter empties the variant first. Texts and objects are borrowed:
    // the caller keeps them alive while the variant refers to them.
    void setString8(const char* text);
    void setString16(const char16_t* text);
    void setObject(FUnknown* object);
    void setInt(int64_t number);
    void setFloat(double number);

    uint16_t getType() const { return type; }
    bool isEmpty() const { return type == 0; }
    bool isOwner() const { return (type & kOwnedValue) != 0; }
    // Null, or 0, when the variant holds another kind.
    const char* getString8() const { return (type & kTextValue8) ? value.string8 : nullptr; }
    const char16_t* getString16() const { return (type & kTextValue16) ? value.string16 : nullptr; }
    FUnknown* getObject() const { return (type & kObjectValue) ? value.object : nullptr; }
    int64_t getInt() const { return (type & kInteger) ? value.integer : 0; }
    double getFloat() const { return (type & kFloat) ? value.number : 0.0; }
    // The 8 bytes of the value as they are stored, whatever the kind.
    uint64_t getRaw() const;

private:
    void copyFrom(const FVariant& other);

    uint16_t type;
    union {
        const char* string8;
        const char16_t* string16;
        FUnknown* object;
        int64_t integer;
        double number;
        uint64_t raw;
    } value;
};

}  // namespace Orvanta
