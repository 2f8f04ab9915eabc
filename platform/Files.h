// File references and flat directory listing.
//
// A file reference names one item of the file system by its absolute path,
// with every directory component resolved: the resolved path of the folder
// that holds the item, then the item's own name. The item itself, when it is
// a symbolic link, stays the link, so a folder reached through a link gets
// the path of the link, and the items listed inside it get the resolved path
// of the folder they are in. Two references to the same item therefore make
// the same path, whichever way the item was reached.
//
// All operations may be called from any thread; one iterator is used by one
// thread at a time. Failures are reported by a non-zero result only; nothing
// is written to any stream.
#pragma once

#include <cstdint>

#include "platform/CFBase.h"

extern "C" {

typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint32_t ItemCount;
typedef uint32_t FSCatalogInfoBitmap;
typedef uint32_t FSIteratorFlags;

// Results of the file operations. 0 is success; every other value a failure.
enum {
    noErr = 0,
    kFSErrorBadArgument = -1,  // a required pointer is null, or an unsupported option
    kFSErrorNotFound = -2,     // the path names nothing, or a folder on it cannot be resolved
    kFSErrorTooLong = -3,      // the path does not fit the reference or the caller's buffer
    kFSErrorCannotList = -4,   // the folder cannot be opened for listing
    kFSErrorNoMoreItems = -5,  // the listing has no further item
    kFSErrorIO = -6            // reading the listing failed
};

// The largest path a reference holds, terminator included: a resolved
// folder path of the system's greatest length, a "/" and a longest name.
enum {
    kFSRefPathCapacity = 4096 + 1 + 255
};

// A reference to one item. Made by FSPathMakeRef or FSGetCatalogInfoBulk;
// plain data owned by whoever holds it (copy it freely, nothing to release).
// Callers treat it as opaque and read its path through FSRefMakePath.
typedef struct FSRef {
    char path[kFSRefPathCapacity];  // written by this layer: zero-terminated absolute path
} FSRef;

// An open listing of one folder. Made by FSOpenIterator, owned by its caller,
// who must close it with FSCloseIterator.
typedef struct FSIteratorObject* FSIterator;

// Iterator option: list only the folder's own items. The only option offered.
enum {
    kFSIterateFlat = 0
};

// Catalog information bitmap: no information. The only request offered.
enum {
    kFSCatInfoNone = 0
};

// Records that a bulk listing can fill on other systems. This layer offers
// none of them: every pointer to them must be null.
typedef struct FSCatalogInfo FSCatalogInfo;
typedef struct FSSpec FSSpec;
typedef struct HFSUniStr255 HFSUniStr255;

// Resolves the zero-terminated `path` into `ref` and, when `isDirectory` is
// not null, tells whether the item is a folder, following a symbolic link at
// the end of the path. Trailing slashes are ignored. A relative path is
// taken from the current folder. Answers kFSErrorNotFound when the item does
// not exist, kFSErrorTooLong when its resolved path does not fit; `ref` is
// then cleared and `*isDirectory` is false.
OSStatus FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory);

// Opens a flat listing of the folder `container` names (`iteratorFlags`
// must be kFSIterateFlat). On success `*iterator` is an open listing that
// the caller closes with FSCloseIterator; on failure it is null.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);

// Fetches up to `maximumObjects` further items of the listing into `refs`,
// in the order the file system lists them, leaving out "." and "..".
// `*actualObjects` is set to the number fetched (0 first, so also after a
// failure). `containerChanged`, when given, is always set to false.
// `whichInfo` must be kFSCatInfoNone and `catalogInfos`, `specs` and `names`
// null. Answers kFSErrorNoMoreItems once the listing has no item left.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpec* specs, HFSUniStr255* names);

// Writes the path `ref` holds, zero-terminated, into `path`, which holds
// `pathBufferSize` bytes. Answers kFSErrorTooLong, writing nothing, when the
// path and its terminator do not fit.
OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t pathBufferSize);

// Closes a listing made by FSOpenIterator and frees it. A null iterator is
// refused with kFSErrorBadArgument.
OSErr FSCloseIterator(FSIterator iterator);

}  // extern "C"
