#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Files.h"

// Path helpers shared by every route of the probe, and the home of the
// directory search. Paths are byte strings in which only "/" separates
// components; a leading ":" is accepted in place of a leading "/".
//
// The search: register keywords (file extensions and package type codes)
// and folders to leave out, run SearchFiles on a folder, then read back the
// full paths found, keyword by keyword. Results accumulate over searches
// until the keyword is removed or ResetAll is called. An instance is used by
// one thread at a time; nothing is logged and nothing is thrown except a
// failed allocation.
class CFileSearch {
public:
    // One keyword with the paths found for it.
    struct SKeywordAndPaths {
        // An extension keyword in normal form (no leading ".", lower-cased);
        // a package type exactly as registered, normally four characters.
        std::string keyword;
        bool isExtension = false;
        std::vector<std::string> paths;  // in the order found
    };

    // Limits of a search: items are examined at depths 0 to kMaxDepth, with
    // paths of at most kMaxPathLength bytes, while at most kMaxStoredPaths
    // paths are stored under all keywords together.
    static constexpr long kMaxDepth = 19;
    static constexpr size_t kMaxPathLength = 1023;
    static constexpr size_t kMaxStoredPaths = 1023;

    CFileSearch() = default;
    // Releases the ignorable folders, then the keywords with their paths.
    virtual ~CFileSearch() = default;

    // Cuts `path` into directory (up to and including the last "/"), base
    // name and extension (from the name's last ".", dot included, unless that
    // dot is the name's first or last byte). Every output may be null and is
    // cleared first, so all are empty after a failure. With `nameOnly` false
    // the path must start with "/" or ":" and contain a "/"; with `nameOnly`
    // true the whole input is taken as a bare file name. A name that ends in
    // a dot keeps that dot in its base name only when the extension is asked
    // for as well.
    static bool SplitPath(const std::string* path, std::string* directory, std::string* baseName,
                          std::string* extension, bool nameOnly);

    // Names the directory that directly contains the item `path` names: the
    // bytes between the last "/" and the one before it (possibly empty).
    // Answers false, leaving `directoryName` untouched, when either pointer
    // is null; otherwise clears it and answers false when there are not two
    // slashes to cut between.
    static bool GetDirectoryName(const std::string* path, std::string* directoryName);

    // Lower-cases the 26 ASCII capitals, all or nothing: a string holding any
    // byte of 0x80 or above is left entirely unchanged, so multi-byte text is
    // never half folded. A null `text` is ignored.
    void MakeStringAllLower(std::string* text) const;

    // --- Configuration and results. Every index is checked against the
    // current size; an output pointer that is given is cleared first.

    // Adds an extension keyword in normal form: one leading "." dropped, then
    // lower-cased ("." gives the empty keyword, which matches names without
    // an extension). False for null or an extension already registered.
    bool SetSearchExtension(const char* extension);
    // Adds a package-type keyword exactly as passed. False for null or a
    // package type already registered.
    bool SetSearchPackageType(const char* packageType);
    // Adds a folder that the search neither records nor enters, without one
    // trailing "/". False for null or empty text. Duplicates are kept.
    bool SetIgnorableDirPath(const char* path);

    unsigned long GetNumberOfSearchKeywords() const;
    unsigned long GetNumberOfIgnorableDirPaths() const;
    // False when the output is null (untouched), the index is out of range
    // or the keyword there is of the other kind.
    bool GetSearchExtension(unsigned long index, std::string* extension) const;
    bool GetSearchPackageType(unsigned long index, std::string* packageType) const;
    bool GetIgnorableDirPath(unsigned long index, std::string* path) const;
    // The index of the keyword of that kind (an extension compared in normal
    // form), or -1 when there is none or `keyword` is null.
    long GetKeywordIndex(const char* keyword, bool isExtension) const;
    // The number of paths found for a keyword, or -1 when out of range.
    long GetNumberOfPaths(unsigned long keywordIndex) const;
    // A copy of a path found, or the empty string when out of range.
    std::string GetPath(unsigned long keywordIndex, unsigned long pathIndex) const;
    bool GetPath(unsigned long keywordIndex, unsigned long pathIndex, std::string* path) const;
    // Later entries move down by one. False when out of range.
    bool RemoveIgnorableDirPath(unsigned long index);
    bool RemoveSearchKeywordAndPaths(unsigned long index);
    // Removes every keyword with its paths and every ignorable folder.
    void ResetAll();

    // --- The search.

    // Searches the folder at `directoryPath` depth first; its items get the
    // depth `depth` (0 for a whole search). False when the path is null or
    // empty, cannot be resolved, is not a folder or cannot be listed; true
    // otherwise, also when a limit stops it at once or single items fail.
    // Every listing opened is closed before it returns.
    bool SearchFiles(const char* directoryPath, long depth, bool uniqueBaseNames);
    // Examines one listed item: records it under the keywords it matches
    // and, when it is a folder, searches it one level deeper. Skips the item
    // when its path cannot be made, a limit is reached, it is an ignorable
    // folder or it cannot be resolved.
    void SearchSubDirAndFile(FSRef* item, const unsigned long& typeCode, long depth, bool uniqueBaseNames);
    // Appends `path` to every keyword it matches: extension keywords by the
    // path's extension in normal form, package-type keywords by `typeCode`
    // (the item's type code as text, or null when it has none). With
    // `uniqueBaseNames`, a keyword that already holds a path with the same
    // base name is left unchanged.
    void AddPath(const std::string& path, const std::string* typeCode, bool uniqueBaseNames);
    // The limits: false for a null path, a depth outside 0 to kMaxDepth or a
    // path longer than kMaxPathLength; otherwise true while at most
    // kMaxStoredPaths paths are stored under all keywords.
    bool IsOKToKeepSearching(const char* path, long depth) const;

private:
    std::string NormalExtension(const std::string& extension) const;
    bool IsIgnorable(const std::string& path) const;
    size_t CountStoredPaths() const;

    // Members end in reverse order: the ignorable folders go first.
    std::vector<SKeywordAndPaths> searchKeywords;  // both kinds, in the order added
    std::vector<std::string> ignorableDirPaths;    // in the order added
};
