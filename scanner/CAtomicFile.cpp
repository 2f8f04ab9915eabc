/*
 * Writes a whole file through one CAtomicStream, whose Commit also reports any earlier write
 * failure.
 */
#include "scanner/CAtomicFile.h"

#include "scanner/CAtomicStream.h"

bool CAtomicFile::Write(const std::filesystem::path& target, std::string_view content, std::string* error)
{
    CAtomicStream stream;
    if (!stream.Open(target, error)) {
        return false;
    }
    stream.Write(content);
    return stream.Commit(error);
}
