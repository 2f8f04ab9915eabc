#include "platform/CFUUID.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/random.h>

#include "platform/CFObject.h"

struct CFUUIDObject : CFObject {
    CFUUIDBytes bytes{};
};

namespace {

// Fills `size` bytes from the kernel's random source. False when it cannot
// give them all.
bool ReadRandom(unsigned char* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(out + done, size - done, 0);
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

CFUUIDRef CFUUIDCreate(CFAllocatorRef /*allocator*/)
{
    unsigned char random[16];
    if (!ReadRandom(random, sizeof random)) {
        return nullptr;
    }
    // Version 4 in the high nibble of byte 6, variant 1 (binary 10) in the
    // top bits of byte 8; the other 122 bits stay random.
    random[6] = static_cast<unsigned char>((random[6] & 0x0F) | 0x40);
    random[8] = static_cast<unsigned char>((random[8] & 0x3F) | 0x80);

    auto* uuid = new CFUUIDObject;
    std::memcpy(&uuid->bytes, random, sizeof random);
    return uuid;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    if (uuid == nullptr) {
        return CFUUIDBytes{};
    }
    return uuid->bytes;
}

}  // extern "C"
