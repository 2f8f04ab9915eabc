#pragma once

#include <string>

// Path helpers shared by every route of the probe, and the home of the
// directory search. Paths are byte strings in which only "/" separates
// components; a leading ":" is accepted in place of a leading "/".
class CFileSearch
{
public:
    CFileSearch() = default;
    virtual ~CFileSearch() = default;

    // Cuts `path` into directory (up to and including the last "/"), base
    // name and extension (from the name's last ".", dot included, unless that
    // dot is the name's first or last byte). Every output may be null and is
    // cleared first, so all are empty after a failure. With `nameOnly` false
    // the path must start with "/" or ":" and contain a "/"; with `nameOnly`
    // true the whole input is taken as a bare file name. A name that ends in
    // a dot keeps that dot in its base name only when the extension is asked
    // for as well.
    static bool SplitPath(const std::string* path, std::string* directory,
                          std::string* baseName, std::string* extension,
                          bool nameOnly);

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
};
