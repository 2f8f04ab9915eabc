#include "filesearch/CFileSearch.h"

#include <utility>

namespace {

void ClearIfGiven(std::string* text)
{
    if (text)
        text->clear();
}

} // namespace

bool CFileSearch::SplitPath(const std::string* path, std::string* directory,
                            std::string* baseName, std::string* extension,
                            bool nameOnly)
{
    ClearIfGiven(directory);
    ClearIfGiven(baseName);
    ClearIfGiven(extension);

    if (!path || path->empty())
        return false;
    if (!nameOnly && (*path)[0] != '/' && (*path)[0] != ':')
        return false;

    std::string name;
    if (nameOnly) {
        name = *path;
    } else {
        const auto slash = path->rfind('/');
        if (slash == std::string::npos)
            return false;
        if (directory)
            directory->assign(*path, 0, slash + 1);
        name.assign(*path, slash + 1);
    }

    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        if (baseName)
            *baseName = name;
        return true;
    }

    if (baseName)
        baseName->assign(name, 0, dot);
    if (!extension)
        return true;

    extension->assign(name, dot);
    if (*extension == ".") {
        // The dot closes the name, so it is part of the name, not an extension.
        if (baseName)
            baseName->push_back('.');
        extension->clear();
    }
    return true;
}

bool CFileSearch::GetDirectoryName(const std::string* path, std::string* directoryName)
{
    if (!path || !directoryName)
        return false;
    directoryName->clear();
    if (path->empty())
        return false;

    const auto last = path->rfind('/');
    if (last == std::string::npos || last == 0)
        return false;
    const auto before = path->rfind('/', last - 1);
    if (before == std::string::npos)
        return false;

    directoryName->assign(*path, before + 1, last - before - 1);
    return true;
}

void CFileSearch::MakeStringAllLower(std::string* text) const
{
    if (!text)
        return;
    std::string lower = *text;
    for (char& c : lower) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return;
        if (byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte + 0x20);
    }
    *text = std::move(lower);
}
