/*
 * Turns paths into references and lists folders in flat batches, on top of realpath, stat and
 * readdir. A reference from a path and one from a listing are both built as a resolved folder plus
 * an item name that is not itself followed. A listing runs from FSOpenIterator through repeated
 * FSGetCatalogInfoBulk calls to FSCloseIterator, and the iterator carries the folder's path and
 * the read position from one batch to the next. FSRefMakePath copies the path out again.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

struct FSIteratorObject {
    DIR* directory = nullptr;
    std::string folder;  // the listed folder's resolved path; items are named below it
};

namespace {

// Joins a resolved folder path and an item's name into `ref`.
OSStatus MakeRef(const std::string& folder, const std::string& name, FSRef* ref)
{
    std::string path = folder;
    // The root resolves to "/", which already ends in a slash: "/" and "etc" make "/etc", while
    // "/usr" and "lib" make "/usr/lib".
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path += name;
    // The terminator counts: with a capacity of 4352, a path of 4351 bytes is the longest that
    // fits. On failure `ref` is left as it was.
    if (path.size() + 1 > sizeof ref->path) {
        return kFSErrorTooLong;
    }
    std::memcpy(ref->path, path.c_str(), path.size() + 1);
    return noErr;
}

// The resolved path of `path`, which names an existing folder, or empty.
std::string ResolvedPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free. After an empty answer the callers read errno to tell a path that is too long from one
    // that is missing.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Resolves every folder on `path` and keeps its last name as it stands.
// A path whose last name is "." or ".." (or that is the root) has no name of
// its own to keep and is resolved whole.
OSStatus ResolveIntoRef(std::string path, FSRef* ref)
{
    // Stopping at one character keeps "/" or "///" as the root instead of emptying it.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/" the slash is at 0 and the name is empty. For "/usr/lib/.." the name is "..", so the
    // whole path resolves to what lies there and not to a reference ending in "..".
    if (name.empty() || name == "." || name == "..") {
        const std::string whole = ResolvedPath(path);
        if (whole.empty()) {
            return errno == ENAMETOOLONG ? kFSErrorTooLong : kFSErrorNotFound;
        }
        if (whole.size() + 1 > sizeof ref->path) {
            return kFSErrorTooLong;
        }
        std::memcpy(ref->path, whole.c_str(), whole.size() + 1);
        return noErr;
    }
    // "lib" has the parent ".", "/lib" has "/", and "/usr/lib" has "/usr". Without the middle case
    // the parent of "/lib" would be an empty string, which realpath rejects.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string folder = ResolvedPath(parent);
    if (folder.empty()) {
        return errno == ENAMETOOLONG ? kFSErrorTooLong : kFSErrorNotFound;
    }
    return MakeRef(folder, name, ref);
}

}  // namespace

extern "C" {

OSStatus FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory)
{
    if (isDirectory != nullptr) {
        *isDirectory = false;
    }
    if (ref != nullptr) {
        ref->path[0] = '\0';
    }
    if (path == nullptr || ref == nullptr) {
        return kFSErrorBadArgument;
    }
    const char* text = reinterpret_cast<const char*>(path);
    struct stat status;
    if (text[0] == '\0') {
        return kFSErrorNotFound;
    }
    // stat follows a link at the end of the path, so a dangling link is reported as not found, and
    // `status` describes the link's target although `ref` will keep the link's own name.
    if (stat(text, &status) != 0) {
        return errno == ENAMETOOLONG ? kFSErrorTooLong : kFSErrorNotFound;
    }
    const OSStatus result = ResolveIntoRef(text, ref);
    if (result != noErr) {
        ref->path[0] = '\0';
        return result;
    }
    if (isDirectory != nullptr) {
        *isDirectory = S_ISDIR(status.st_mode);
    }
    return noErr;
}

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator)
{
    if (iterator != nullptr) {
        *iterator = nullptr;
    }
    if (container == nullptr || iterator == nullptr || iteratorFlags != kFSIterateFlat) {
        return kFSErrorBadArgument;
    }
    // The items are named below the folder's resolved path, so that a folder
    // reached through a link lists the same paths as the folder itself.
    auto listing = std::make_unique<FSIteratorObject>();
    listing->folder = ResolvedPath(container->path);
    if (listing->folder.empty()) {
        return kFSErrorCannotList;
    }
    listing->directory = opendir(listing->folder.c_str());
    if (listing->directory == nullptr) {
        return kFSErrorCannotList;
    }
    *iterator = listing.release();
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpec* specs, HFSUniStr255* names)
{
    if (actualObjects != nullptr) {
        *actualObjects = 0;
    }
    if (containerChanged != nullptr) {
        *containerChanged = false;
    }
    if (iterator == nullptr || actualObjects == nullptr || whichInfo != kFSCatInfoNone || catalogInfos != nullptr ||
        specs != nullptr || names != nullptr || (maximumObjects > 0 && refs == nullptr)) {
        return kFSErrorBadArgument;
    }
    // The count doubles as the index of the next free slot in `refs`. A maximum of 0 returns noErr
    // without reading an entry.
    while (*actualObjects < maximumObjects) {
        // readdir returns null both at the end and on an error, and changes errno only on an
        // error, so it has to be cleared before each call.
        errno = 0;
        const dirent* entry = readdir(iterator->directory);
        if (entry == nullptr) {
            if (errno != 0) {
                return kFSErrorIO;
            }
            // A short last batch still succeeds, and the end is told by the next call. With 5
            // items and a maximum of 4, successive calls give 4 with noErr, 1 with noErr, then 0
            // with kFSErrorNoMoreItems.
            return *actualObjects > 0 ? noErr : kFSErrorNoMoreItems;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const OSStatus made = MakeRef(iterator->folder, entry->d_name, &refs[*actualObjects]);
        if (made != noErr) {
            return static_cast<OSErr>(made);
        }
        ++*actualObjects;
    }
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t pathBufferSize)
{
    if (ref == nullptr || path == nullptr) {
        return kFSErrorBadArgument;
    }
    // The scan stops at the end of the array, so a reference without a terminator yields the full
    // capacity and is refused below. "/usr/lib" has length 8 and needs a buffer of 9.
    const size_t length = strnlen(ref->path, sizeof ref->path);
    if (length == sizeof ref->path || length + 1 > pathBufferSize) {
        return kFSErrorTooLong;
    }
    std::memcpy(path, ref->path, length + 1);
    return noErr;
}

OSErr FSCloseIterator(FSIterator iterator)
{
    if (iterator == nullptr) {
        return kFSErrorBadArgument;
    }
    closedir(iterator->directory);
    // The handle dangles from here on; the caller must not pass it to any of these functions
    // again.
    delete iterator;
    return noErr;
}

}  // extern "C"
