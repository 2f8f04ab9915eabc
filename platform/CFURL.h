// File-system URLs of the platform layer: the location of a bundle, made
// from a path string or from the path's raw bytes.
//
// A URL is a CFTypeRef: it starts with one reference owned by the caller of
// the operation that made it, and CFRelease frees it. A URL holds an
// absolute path; a relative path is taken against the current directory at
// the moment the URL is made.
#pragma once

#include "platform/CFBase.h"
#include "platform/CFString.h"

extern "C" {

typedef unsigned char UInt8;
typedef const struct CFURLObject* CFURLRef;

// How a path string separates its components.
typedef CFIndex CFURLPathStyle;
enum {
    kCFURLPOSIXPathStyle = 0,  // components separated by "/"
};

// Makes a URL for the path held by `filePath`. `isDirectory` records what
// the caller believes the path names; bundles are found whatever it says.
// Callers: the legacy loader (POSIX style, is-directory false).
// Ownership: the caller owns the one reference; `filePath` stays the
// caller's.
// Failure: null when `filePath` is null or empty or the style is unknown.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);

// Makes a URL for the path given as `bufferLength` raw bytes of the file
// system's 8-bit representation (no terminator needed; bytes are taken as
// they are, without any encoding check).
// Callers: the component module loader (the path's bytes, their strlen,
// is-directory true).
// Ownership: the caller owns the one reference; `buffer` stays the caller's.
// Failure: null when `buffer` is null, `bufferLength` is not positive, or
// the bytes hold a zero byte.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer, CFIndex bufferLength,
                                                 Boolean isDirectory);

}  // extern "C"
