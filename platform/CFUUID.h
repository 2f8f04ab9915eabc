// Universally unique identifiers made by the platform layer.
#pragma once

#include "platform/CFBase.h"

extern "C" {

// An identifier object; released with CFRelease by whoever created it.
typedef const struct CFUUIDObject* CFUUIDRef;

// The 16 bytes of an identifier, byte0 first, in the order they are stored
// and written as text (no byte swapping on any machine).
struct CFUUIDBytes {
    unsigned char byte0;
    unsigned char byte1;
    unsigned char byte2;
    unsigned char byte3;
    unsigned char byte4;
    unsigned char byte5;
    unsigned char byte6;
    unsigned char byte7;
    unsigned char byte8;
    unsigned char byte9;
    unsigned char byte10;
    unsigned char byte11;
    unsigned char byte12;
    unsigned char byte13;
    unsigned char byte14;
    unsigned char byte15;
};
static_assert(sizeof(CFUUIDBytes) == 16, "an identifier is 16 bytes without padding");

// Makes a new random (version 4, variant 1) identifier from the kernel's
// random source. Any thread. The caller owns the result and releases it
// with CFRelease. Answers null when the random source gives no bytes.
CFUUIDRef CFUUIDCreate(CFAllocatorRef allocator);

// The 16 bytes of `uuid`; all zero for a null `uuid`. Any thread.
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

}  // extern "C"
