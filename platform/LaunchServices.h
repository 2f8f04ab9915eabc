// Item information: what kind of item a file reference names, and the type
// code of a bundle folder.
//
// A folder's type code is the first 4 bytes of its Contents/PkgInfo, else
// the CFBundlePackageType of its Contents/Info.plist when that text is
// exactly 4 bytes long, else 0. Any other item has the type code 0. The
// bytes form the code most significant byte first ("BNDL" is 0x424E444C).
//
// May be called from any thread. Nothing is written to any stream.
#pragma once

#include <cstdint>

#include "platform/CFBase.h"
#include "platform/Files.h"

extern "C" {

typedef uint32_t OSType;
typedef uint32_t LSRequestedInfo;
typedef uint32_t LSItemInfoFlags;

// What to fill in an item-information record; bits may be combined.
enum {
    kLSRequestTypeCode = 1u << 0,    // `filetype`
    kLSRequestBasicFlags = 1u << 1,  // `flags`
    kLSRequestAllInfo = 0xFFFFFFFFu  // everything the record holds
};

// Bits of LSItemInfoRecord::flags.
enum {
    kLSItemInfoIsPlainFile = 1u << 0,  // a regular file (after following a link)
    kLSItemInfoIsContainer = 1u << 1,  // a folder (after following a link)
    kLSItemInfoIsPackage = 1u << 2,    // a folder with a non-zero type code
    kLSItemInfoIsSymlink = 1u << 3     // the item itself is a symbolic link
};

// The answer of LSCopyItemInfoForRef. Owned by the caller; holds no object
// that needs releasing.
typedef struct LSItemInfoRecord {
    LSItemInfoFlags flags;  // written by this layer when kLSRequestBasicFlags is asked for, else 0
    OSType filetype;        // written by this layer when kLSRequestTypeCode is asked for, else 0
} LSItemInfoRecord;

// Fills `outItemInfo` for the item `inItemRef` names, with what
// `inWhichInfo` asks for. The record is cleared first, so after a failure the
// item has the type code 0. Answers kFSErrorBadArgument when a pointer is
// null and kFSErrorNotFound when the item no longer exists.
OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo);

}  // extern "C"
