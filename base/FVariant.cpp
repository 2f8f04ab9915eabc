#include "base/FVariant.h"

#include <cstring>

#include "hosting/FUnknown.h"

namespace Orvanta {

FVariant::FVariant(const FVariant& other) : type(0)
{
    value.raw = 0;
    copyFrom(other);
}

FVariant& FVariant::operator=(const FVariant& other)
{
    // Emptying first means that assigning a variant to itself leaves it
    // empty; nothing relies on self-assignment.
    empty();
    copyFrom(other);
    return *this;
}

void FVariant::empty()
{
    if (type & kOwnedValue) {
        if ((type & kTextValue8) && value.string8 != nullptr) {
            delete[] value.string8;
        } else if ((type & kTextValue16) && value.string16 != nullptr) {
            delete[] value.string16;
        } else if ((type & kObjectValue) && value.object != nullptr) {
            value.object->release();
        }
    }
    type = 0;
    value.raw = 0;
}

void FVariant::copyFrom(const FVariant& other)
{
    type = other.type;
    if ((other.type & kTextValue8) && other.value.string8 != nullptr) {
        // The copied type with a null value stands should the allocation
        // throw; nothing is owned until the copy is made.
        value.raw = 0;
        size_t size = std::strlen(other.value.string8) + 1;
        char* copy = new char[size];
        std::memcpy(copy, other.value.string8, size);
        value.string8 = copy;
        type |= kOwnedValue;
    } else if ((other.type & kTextValue16) && other.value.string16 != nullptr) {
        value.raw = 0;
        size_t units = 0;
        while (other.value.string16[units] != 0) {
            ++units;
        }
        char16_t* copy = new char16_t[units + 1];
        std::memcpy(copy, other.value.string16, units * sizeof(char16_t));
        copy[units] = 0;
        value.string16 = copy;
        type |= kOwnedValue;
    } else if ((other.type & kObjectValue) && other.value.object != nullptr) {
        value.object = other.value.object;
        value.object->addRef();
        type |= kOwnedValue;
    } else {
        std::memcpy(&value, &other.value, sizeof value);
    }
}

uint64_t FVariant::getRaw() const
{
    uint64_t raw;
    static_assert(sizeof raw == sizeof value);
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

void FVariant::setString8(const char* text)
{
    empty();
    type = kTextValue8;
    value.string8 = text;
}

void FVariant::setString16(const char16_t* text)
{
    empty();
    type = kTextValue16;
    value.string16 = text;
}

void FVariant::setObject(FUnknown* object)
{
    empty();
    type = kObjectValue;
    value.object = object;
}

void FVariant::setInt(int64_t number)
{
    empty();
    type = kInteger;
    value.integer = number;
}

void FVariant::setFloat(double number)
{
    empty();
    type = kFloat;
    value.number = number;
}

}  // namespace Orvanta
