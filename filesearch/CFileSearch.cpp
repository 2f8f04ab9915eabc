#include "filesearch/CFileSearch.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/LaunchServices.h"

namespace {

void ClearIfGiven(std::string* text)
{
    if (text) {
        text->clear();
    }
}

}  // namespace

bool CFileSearch::SplitPath(const std::string* path, std::string* directory, std::string* baseName,
                            std::string* extension, bool nameOnly)
{
    ClearIfGiven(directory);
    ClearIfGiven(baseName);
    ClearIfGiven(extension);

    if (!path || path->empty()) {
        return false;
    }
    if (!nameOnly && (*path)[0] != '/' && (*path)[0] != ':') {
        return false;
    }

    std::string name;
    if (nameOnly) {
        name = *path;
    } else {
        const auto slash = path->rfind('/');
        if (slash == std::string::npos) {
            return false;
        }
        if (directory) {
            directory->assign(*path, 0, slash + 1);
        }
        name.assign(*path, slash + 1);
    }

    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        if (baseName) {
            *baseName = name;
        }
        return true;
    }

    if (baseName) {
        baseName->assign(name, 0, dot);
    }
    if (!extension) {
        return true;
    }

    extension->assign(name, dot);
    if (*extension == ".") {
        // The dot closes the name, so it is part of the name, not an extension.
        if (baseName) {
            baseName->push_back('.');
        }
        extension->clear();
    }
    return true;
}

bool CFileSearch::GetDirectoryName(const std::string* path, std::string* directoryName)
{
    if (!path || !directoryName) {
        return false;
    }
    directoryName->clear();
    if (path->empty()) {
        return false;
    }

    const auto last = path->rfind('/');
    if (last == std::string::npos || last == 0) {
        return false;
    }
    const auto before = path->rfind('/', last - 1);
    if (before == std::string::npos) {
        return false;
    }

    directoryName->assign(*path, before + 1, last - before - 1);
    return true;
}

void CFileSearch::MakeStringAllLower(std::string* text) const
{
    if (!text) {
        return;
    }
    std::string lower = *text;
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            return;
        }
        if (byte >= 'A' && byte <= 'Z') {
            c = static_cast<char>(byte + 0x20);
        }
    }
    *text = std::move(lower);
}

// --- Configuration and results

std::string CFileSearch::NormalExtension(const std::string& extension) const
{
    std::string normal = extension;
    if (!normal.empty() && normal[0] == '.') {
        normal.erase(0, 1);
    }
    MakeStringAllLower(&normal);
    return normal;
}

bool CFileSearch::SetSearchExtension(const char* extension)
{
    if (!extension) {
        return false;
    }
    if (GetKeywordIndex(extension, true) >= 0) {
        return false;
    }
    SKeywordAndPaths record;
    record.keyword = NormalExtension(extension);
    record.isExtension = true;
    searchKeywords.push_back(std::move(record));
    return true;
}

bool CFileSearch::SetSearchPackageType(const char* packageType)
{
    if (!packageType) {
        return false;
    }
    if (GetKeywordIndex(packageType, false) >= 0) {
        return false;
    }
    SKeywordAndPaths record;
    record.keyword = packageType;
    record.isExtension = false;
    searchKeywords.push_back(std::move(record));
    return true;
}

bool CFileSearch::SetIgnorableDirPath(const char* path)
{
    if (!path || path[0] == '\0') {
        return false;
    }
    std::string entry = path;
    if (entry.back() == '/') {
        entry.pop_back();
    }
    ignorableDirPaths.push_back(std::move(entry));
    return true;
}

unsigned long CFileSearch::GetNumberOfSearchKeywords() const
{
    return searchKeywords.size();
}

unsigned long CFileSearch::GetNumberOfIgnorableDirPaths() const
{
    return ignorableDirPaths.size();
}

bool CFileSearch::GetSearchExtension(unsigned long index, std::string* extension) const
{
    if (!extension) {
        return false;
    }
    extension->clear();
    if (index >= searchKeywords.size() || !searchKeywords[index].isExtension) {
        return false;
    }
    *extension = searchKeywords[index].keyword;
    return true;
}

bool CFileSearch::GetSearchPackageType(unsigned long index, std::string* packageType) const
{
    if (!packageType) {
        return false;
    }
    packageType->clear();
    if (index >= searchKeywords.size() || searchKeywords[index].isExtension) {
        return false;
    }
    *packageType = searchKeywords[index].keyword;
    return true;
}

bool CFileSearch::GetIgnorableDirPath(unsigned long index, std::string* path) const
{
    if (!path) {
        return false;
    }
    path->clear();
    if (index >= ignorableDirPaths.size()) {
        return false;
    }
    *path = ignorableDirPaths[index];
    return true;
}

long CFileSearch::GetKeywordIndex(const char* keyword, bool isExtension) const
{
    if (!keyword) {
        return -1;
    }
    const std::string wanted = isExtension ? NormalExtension(keyword) : std::string(keyword);
    for (size_t index = 0; index < searchKeywords.size(); ++index) {
        const SKeywordAndPaths& record = searchKeywords[index];
        if (record.isExtension == isExtension && record.keyword == wanted) {
            return static_cast<long>(index);
        }
    }
    return -1;
}

long CFileSearch::GetNumberOfPaths(unsigned long keywordIndex) const
{
    if (keywordIndex >= searchKeywords.size()) {
        return -1;
    }
    return static_cast<long>(searchKeywords[keywordIndex].paths.size());
}

std::string CFileSearch::GetPath(unsigned long keywordIndex, unsigned long pathIndex) const
{
    std::string path;
    GetPath(keywordIndex, pathIndex, &path);
    return path;
}

bool CFileSearch::GetPath(unsigned long keywordIndex, unsigned long pathIndex, std::string* path) const
{
    if (!path) {
        return false;
    }
    path->clear();
    if (keywordIndex >= searchKeywords.size()) {
        return false;
    }
    const std::vector<std::string>& paths = searchKeywords[keywordIndex].paths;
    if (pathIndex >= paths.size()) {
        return false;
    }
    *path = paths[pathIndex];
    return true;
}

bool CFileSearch::RemoveIgnorableDirPath(unsigned long index)
{
    if (index >= ignorableDirPaths.size()) {
        return false;
    }
    ignorableDirPaths.erase(ignorableDirPaths.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CFileSearch::RemoveSearchKeywordAndPaths(unsigned long index)
{
    if (index >= searchKeywords.size()) {
        return false;
    }
    searchKeywords.erase(searchKeywords.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void CFileSearch::ResetAll()
{
    searchKeywords.clear();
    ignorableDirPaths.clear();
}

// --- The search

namespace {

// Path buffers hold the longest path a search examines and its terminator.
constexpr uint32_t kPathBufferSize = CFileSearch::kMaxPathLength + 1;

const uint8_t* AsBytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// The path `ref` holds, written into a zero-filled buffer; empty when it
// cannot be made or does not fit.
std::string MakePath(const FSRef& ref)
{
    char buffer[kPathBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    if (FSRefMakePath(&ref, reinterpret_cast<uint8_t*>(buffer), sizeof buffer) != noErr) {
        return std::string();
    }
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The four bytes of a type code, most significant first, up to the first
// zero byte.
std::string TypeCodeText(unsigned long typeCode)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((typeCode >> shift) & 0xff);
        if (byte == '\0') {
            break;
        }
        text.push_back(byte);
    }
    return text;
}

// Whether one of `paths` has the base name `baseName`. The held paths are
// split the same way as the new one, extension asked for, so that a name
// ending in a dot is the same name on both sides.
bool HoldsBaseName(const std::vector<std::string>& paths, const std::string& baseName)
{
    std::string heldBaseName;
    std::string heldExtension;
    for (const std::string& held : paths) {
        if (CFileSearch::SplitPath(&held, nullptr, &heldBaseName, &heldExtension, false) && heldBaseName == baseName) {
            return true;
        }
    }
    return false;
}

// Closes a listing however the loop over it ends.
class IteratorCloser {
public:
    explicit IteratorCloser(FSIterator iterator) : iterator(iterator) {}
    ~IteratorCloser() { FSCloseIterator(iterator); }
    IteratorCloser(const IteratorCloser&) = delete;
    IteratorCloser& operator=(const IteratorCloser&) = delete;

private:
    FSIterator iterator;
};

}  // namespace

bool CFileSearch::SearchFiles(const char* directoryPath, long depth, bool uniqueBaseNames)
{
    if (!directoryPath || directoryPath[0] == '\0') {
        return false;
    }
    if (!IsOKToKeepSearching(directoryPath, depth)) {
        return true;
    }

    FSRef directory;
    Boolean isDirectory = false;
    if (FSPathMakeRef(AsBytes(directoryPath), &directory, &isDirectory) != noErr || !isDirectory) {
        return false;
    }
    FSIterator iterator = nullptr;
    if (FSOpenIterator(&directory, kFSIterateFlat, &iterator) != noErr) {
        return false;
    }
    const IteratorCloser closer(iterator);

    for (;;) {
        FSRef item;
        ItemCount count = 0;
        if (FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &item, nullptr, nullptr) !=
                noErr ||
            count == 0) {
            break;
        }
        // The answer is not examined: a failed query leaves the type code 0.
        LSItemInfoRecord info{};
        LSCopyItemInfoForRef(&item, kLSRequestAllInfo, &info);
        const unsigned long typeCode = info.filetype;
        SearchSubDirAndFile(&item, typeCode, depth, uniqueBaseNames);
    }
    return true;
}

void CFileSearch::SearchSubDirAndFile(FSRef* item, const unsigned long& typeCode, long depth, bool uniqueBaseNames)
{
    if (!item) {
        return;
    }
    const std::string path = MakePath(*item);
    if (path.empty()) {
        return;
    }
    if (!IsOKToKeepSearching(path.c_str(), depth)) {
        return;
    }
    if (IsIgnorable(path)) {
        return;
    }

    FSRef resolved;
    Boolean isDirectory = false;
    if (FSPathMakeRef(AsBytes(path.c_str()), &resolved, &isDirectory) != noErr) {
        return;
    }

    if (typeCode != 0) {
        const std::string typeText = TypeCodeText(typeCode);
        AddPath(path, &typeText, uniqueBaseNames);
    } else {
        AddPath(path, nullptr, uniqueBaseNames);
    }
    // A folder is recorded first, then entered, bundles like any other.
    if (isDirectory) {
        SearchFiles(path.c_str(), depth + 1, uniqueBaseNames);
    }
}

bool CFileSearch::IsIgnorable(const std::string& path) const
{
    // Each entry is compared in the form the item's own path was made in, so
    // that a trailing slash, a link on the way or a relative entry still
    // names the same folder.
    for (const std::string& entry : ignorableDirPaths) {
        FSRef ref;
        if (FSPathMakeRef(AsBytes(entry.c_str()), &ref, nullptr) != noErr) {
            continue;
        }
        const std::string entryPath = MakePath(ref);
        if (!entryPath.empty() && entryPath == path) {
            return true;
        }
    }
    return false;
}

void CFileSearch::AddPath(const std::string& path, const std::string* typeCode, bool uniqueBaseNames)
{
    std::string baseName;
    std::string extension;
    if (!SplitPath(&path, nullptr, &baseName, &extension, false)) {
        return;
    }
    const std::string normalExtension = NormalExtension(extension);

    for (SKeywordAndPaths& record : searchKeywords) {
        if (!record.isExtension && !typeCode) {
            continue;
        }
        const std::string& candidate = record.isExtension ? normalExtension : *typeCode;
        if (candidate != record.keyword) {
            continue;
        }
        if (uniqueBaseNames && HoldsBaseName(record.paths, baseName)) {
            continue;
        }
        record.paths.push_back(path);
    }
}

bool CFileSearch::IsOKToKeepSearching(const char* path, long depth) const
{
    if (!path || depth < 0 || depth > kMaxDepth) {
        return false;
    }
    if (strnlen(path, kMaxPathLength + 1) > kMaxPathLength) {
        return false;
    }
    return CountStoredPaths() <= kMaxStoredPaths;
}

size_t CFileSearch::CountStoredPaths() const
{
    size_t total = 0;
    for (const SKeywordAndPaths& record : searchKeywords) {
        total += record.paths.size();
    }
    return total;
}
