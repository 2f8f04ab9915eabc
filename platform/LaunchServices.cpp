/*
 * Answers what kind of item a reference names, and finds a folder's four-byte type code.
 * LSCopyItemInfoForRef follows links to classify the item, asks FolderType for the code of a
 * folder, then fills just the fields the caller requested. FolderType tries the small PkgInfo file
 * first and parses the property list only when that gives 0, which stands for "no code"
 * throughout.
 */
#include "platform/LaunchServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/InfoPlist.h"

namespace {

// The code of four bytes, the first the most significant.
OSType CodeFromBytes(const unsigned char* bytes)
{
    // Each byte is widened to the unsigned type before it is shifted, so a first byte of 0x80 or
    // more cannot overflow a signed int. "APPL" gives 0x4150504C.
    return (OSType{bytes[0]} << 24) | (OSType{bytes[1]} << 16) | (OSType{bytes[2]} << 8) | OSType{bytes[3]};
}

// The first 4 bytes of the folder's Contents/PkgInfo, or 0 when it has no
// such file or the file is shorter.
OSType TypeFromPkgInfo(const std::string& folder)
{
    const int file = open((folder + "/Contents/PkgInfo").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    unsigned char bytes[4];
    size_t filled = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until 4 bytes are in. Bytes beyond the fourth are ignored.
    while (filled < sizeof bytes) {
        const ssize_t got = read(file, bytes + filled, sizeof bytes - filled);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(file);
    return filled == sizeof bytes ? CodeFromBytes(bytes) : 0;
}

// The CFBundlePackageType of the folder's Contents/Info.plist when it is
// exactly 4 bytes long, else 0.
OSType TypeFromInfoPlist(const std::string& folder)
{
    InfoPlist information;
    if (!information.LoadFromBundle(folder)) {
        return 0;
    }
    const std::optional<std::string> type = information.GetString("CFBundlePackageType");
    if (!type || type->size() != 4) {
        return 0;
    }
    return CodeFromBytes(reinterpret_cast<const unsigned char*>(type->data()));
}

OSType FolderType(const std::string& folder)
{
    // A PkgInfo of four zero bytes also yields 0 and so falls through to the property list, just
    // like a missing one.
    const OSType fromPkgInfo = TypeFromPkgInfo(folder);
    return fromPkgInfo != 0 ? fromPkgInfo : TypeFromInfoPlist(folder);
}

}  // namespace

extern "C" {

OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo)
{
    if (outItemInfo != nullptr) {
        *outItemInfo = LSItemInfoRecord{};
    }
    if (inItemRef == nullptr || outItemInfo == nullptr) {
        return kFSErrorBadArgument;
    }
    struct stat target;
    // A dangling link fails here, and so does the empty path that a failed FSPathMakeRef leaves
    // behind.
    if (stat(inItemRef->path, &target) != 0) {
        return kFSErrorNotFound;
    }
    const bool isFolder = S_ISDIR(target.st_mode);
    // Worked out even when only the flags are requested, since the package bit depends on it.
    const OSType type = isFolder ? FolderType(inItemRef->path) : 0;
    if (inWhichInfo & kLSRequestTypeCode) {
        outItemInfo->filetype = type;
    }
    if (inWhichInfo & kLSRequestBasicFlags) {
        struct stat itself;
        // Only lstat sees the link itself. A link to a folder with a type code gets container,
        // package and symlink together: 2 + 4 + 8 = 14.
        const bool isLink = lstat(inItemRef->path, &itself) == 0 && S_ISLNK(itself.st_mode);
        outItemInfo->flags = (S_ISREG(target.st_mode) ? kLSItemInfoIsPlainFile : 0) |
                             (isFolder ? kLSItemInfoIsContainer : 0) |
                             (isFolder && type != 0 ? kLSItemInfoIsPackage : 0) | (isLink ? kLSItemInfoIsSymlink : 0);
    }
    return noErr;
}

}  // extern "C"
