// Strings of the platform layer: immutable text objects that the probe makes
// from C strings (paths, exported names) and copies back into C buffers
// (bundle names).
//
// A string is a CFTypeRef: it starts with one reference owned by the caller
// of the operation that made it, and CFRelease frees it. Text is kept as
// UTF-8; ASCII is its subset.
#pragma once

#include "platform/CFBase.h"

extern "C" {

typedef const struct CFStringObject* CFStringRef;

// How the bytes of a C string are read or written.
typedef uint32_t CFStringEncoding;
enum {
    kCFStringEncodingASCII = 1,  // bytes 0x00 to 0x7F only
    kCFStringEncodingUTF8 = 2,   // well-formed UTF-8
};

// Makes a new string from the zero-terminated bytes `cStr`, read in
// `encoding`. Callers: the legacy loader (a plug-in path, UTF-8).
// Ownership: the caller owns the one reference and releases it.
// Failure: null when `cStr` is null, the encoding is unknown, or the bytes
// are not valid in the encoding (a byte of 0x80 or above for ASCII, a
// malformed sequence for UTF-8).
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr, CFStringEncoding encoding);

// Copies the text of `string` into `buffer` as a zero-terminated C string in
// `encoding`. Callers: the legacy loader (the bundle name, ASCII, 256 bytes).
// Ownership: `buffer` belongs to the caller; nothing is handed out.
// Failure: false when an argument is null, `bufferSize` is not positive, the
// encoding is unknown, a character cannot be written in the encoding (any
// character outside ASCII for ASCII), or the text and its terminator do not
// fit in `bufferSize` bytes. After a failure the buffer holds an empty
// string (when it has room for one); it is never written past `bufferSize`.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// The constant string of a literal: made once per distinct text, never
// freed, and CFRelease on it does nothing harmful. Callers: every caller
// that passes a fixed name (exported function names, property list keys).
// Ownership: the caller owns nothing and releases nothing.
CFStringRef CFStringGetConstant(const char* text);

}  // extern "C"

// A constant string for a literal, as callers write fixed names.
#define CFSTR(text) CFStringGetConstant("" text "")
