// Base types of the platform layer: reference-counted objects and the
// release operation that every other platform header builds on.
//
// Every object this layer makes (strings, URLs, bundles, UUIDs) starts with
// one reference, owned by whoever called the operation that made it, and is
// freed when CFRelease drops the last one. All operations may be called from
// any thread; a single object is used by one thread at a time.
#pragma once

#include <cstdint>

extern "C" {

typedef unsigned char Boolean;
typedef long CFIndex;
typedef const void* CFTypeRef;

// Allocators are accepted for the callers' sake; this layer always uses the
// C++ heap, and null means the default allocator as well.
typedef const struct CFAllocatorObject* CFAllocatorRef;
extern const CFAllocatorRef kCFAllocatorDefault;

// Drops one reference to an object made by this layer and frees it at zero.
// A null object is ignored.
void CFRelease(CFTypeRef object);

}  // extern "C"
