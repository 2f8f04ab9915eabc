// Reads an info file back into instrument records. This is the one reader of
// the format: the scanner uses it on every probe's output, and the writer's
// tests use it to check what the writer produced. It accepts exactly what the
// writer can write and refuses everything else with a message that names the
// line at fault, so a truncated or foreign file is never taken for a result.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "driver/SZOQiInfo.h"

class CInfoFileReader {
public:
    // Reads and parses the file at `file`. On success `instruments` holds the
    // records in file order; on failure it is left empty and Error() tells
    // why. A null `instruments` answers false.
    bool ReadFile(const std::filesystem::path& file, SZOQiInfoList* instruments);

    // Parses the whole content of an info file, as ReadFile does.
    bool Parse(std::string_view text, SZOQiInfoList* instruments);

    // Why the last ReadFile or Parse failed; empty after a success.
    const std::string& Error() const { return error; }

private:
    bool NextLine(std::string_view* line);
    bool ReadNumber(const char* what, long long lowest, long long highest, long long* number);
    bool ReadName(const char* what, std::string* name);
    bool ReadInstrument(SZOQiInfo* instrument);
    bool ReadParameter(SZOQiParameterInfo* parameter);
    bool Fail(const std::string& message);

    std::string_view rest;  // the text not yet read
    unsigned long lineNumber = 0;
    std::string error;
};
