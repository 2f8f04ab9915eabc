#include "base/FUID.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/CFUUID.h"

namespace Orvanta {

namespace {

constexpr int32_t kPlainLength = 32;
constexpr int32_t kRegistryLength = 38;

void storeLong(char* bytes, uint32_t value)
{
    bytes[0] = static_cast<char>((value >> 24) & 0xFF);
    bytes[1] = static_cast<char>((value >> 16) & 0xFF);
    bytes[2] = static_cast<char>((value >> 8) & 0xFF);
    bytes[3] = static_cast<char>(value & 0xFF);
}

uint32_t loadLong(const char* bytes)
{
    auto byte = [bytes](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

}  // namespace

void toString8(char* out, const char* bytes, int32_t from, int32_t to)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char* next = out;
    for (int32_t i = from; i < to; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        *next++ = kDigits[byte >> 4];
        *next++ = kDigits[byte & 0x0F];
    }
    *next = '\0';
}

void fromString8(const char* text, char* bytes, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        // Never step past the terminator, so a short text cannot be overrun.
        char pair[3] = {text[0], text[0] != '\0' ? text[1] : '\0', '\0'};
        unsigned int number = 0;
        std::sscanf(pair, "%2x", &number);
        bytes[i] = static_cast<char>(number & 0xFF);
        text += (pair[0] != '\0') + (pair[1] != '\0');
    }
}

FUID::FUID()
{
    std::memset(data, 0, sizeof data);
}

FUID::FUID(const char* uid)
{
    *this = uid;
}

FUID::FUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    from4Int(l1, l2, l3, l4);
}

FUID::FUID(const FUID& other)
{
    std::memcpy(data, other.data, sizeof data);
}

FUID& FUID::operator=(const FUID& other)
{
    std::memcpy(data, other.data, sizeof data);
    return *this;
}

FUID& FUID::operator=(const char* uid)
{
    if (uid == nullptr) {
        std::memset(data, 0, sizeof data);
    } else {
        std::memcpy(data, uid, sizeof data);
    }
    return *this;
}

FUID& FUID::operator=(char* uid)
{
    return *this = static_cast<const char*>(uid);
}

bool FUID::operator==(const FUID& other) const
{
    return std::memcmp(data, other.data, sizeof data) == 0;
}

bool FUID::generate()
{
    CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
    if (uuid == nullptr) {
        return false;
    }
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    static_assert(sizeof bytes == sizeof data);
    std::memcpy(data, &bytes, sizeof data);
    CFRelease(uuid);
    return true;
}

bool FUID::isValid() const
{
    static const TUID kEmpty = {};
    return std::memcmp(data, kEmpty, sizeof data) != 0;
}

void FUID::from4Int(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
{
    storeLong(data + 0, l1);
    storeLong(data + 4, l2);
    storeLong(data + 8, l3);
    storeLong(data + 12, l4);
}

void FUID::to4Int(uint32_t& l1, uint32_t& l2, uint32_t& l3, uint32_t& l4) const
{
    l1 = getLong1();
    l2 = getLong2();
    l3 = getLong3();
    l4 = getLong4();
}

uint32_t FUID::getLong(int index) const
{
    return loadLong(data + static_cast<std::ptrdiff_t>(index) * 4);
}

uint32_t FUID::getLong1() const
{
    return getLong(0);
}
uint32_t FUID::getLong2() const
{
    return getLong(1);
}
uint32_t FUID::getLong3() const
{
    return getLong(2);
}
uint32_t FUID::getLong4() const
{
    return getLong(3);
}

void FUID::toTUID(char* uid) const
{
    if (uid != nullptr) {
        std::memcpy(uid, data, sizeof data);
    }
}

void FUID::toString(char* out) const
{
    if (out != nullptr) {
        toString8(out, data, 0, 16);
    }
}

bool FUID::fromString(const char* text)
{
    if (text == nullptr || std::strlen(text) != kPlainLength) {
        return false;
    }
    fromString8(text, data, 0, 16);
    return true;
}

void FUID::toRegistryString(char* out) const
{
    if (out == nullptr) {
        return;
    }
    char s1[9], s2[5], s3[5], s4[5], s5[13];
    toString8(s1, data, 0, 4);
    toString8(s2, data, 4, 6);
    toString8(s3, data, 6, 8);
    toString8(s4, data, 8, 10);
    toString8(s5, data, 10, 16);
    std::snprintf(out, kRegistryLength + 1, "{%s-%s-%s-%s-%s}", s1, s2, s3, s4, s5);
}

bool FUID::fromRegistryString(const char* text)
{
    if (text == nullptr || std::strlen(text) != kRegistryLength) {
        return false;
    }
    fromString8(text + 1, data, 0, 4);
    fromString8(text + 10, data, 4, 6);
    fromString8(text + 15, data, 6, 8);
    fromString8(text + 20, data, 8, 10);
    fromString8(text + 25, data, 10, 16);
    return true;
}

void FUID::print(char* out, int32_t style) const
{
    constexpr size_t kPrintedSize = 78;
    if (out == nullptr) {
        char line[kPrintedSize];
        print(line, style);
        std::fprintf(stdout, "%s\n", line);
        return;
    }
    uint32_t l1, l2, l3, l4;
    to4Int(l1, l2, l3, l4);
    const char* format;
    switch (style) {
    case 0:
        format = "INLINE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    case 1:
        format = "DECLARE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    case 2:
        format = "FUID (0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    default:
        format = "DECLARE_CLASS_IID (Interface, 0x%08X, 0x%08X, 0x%08X, 0x%08X)";
        break;
    }
    std::snprintf(out, kPrintedSize, format, l1, l2, l3, l4);
}

}  // namespace Orvanta
