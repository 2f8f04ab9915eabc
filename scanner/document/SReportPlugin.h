// One plug-in of a finished scan document, as the HTML report shows it: the
// entry's fields, and each instrument's parameters cut at the number the
// reader keeps, with the count of all of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct SReportPlugin {
    struct SParameter {
        long long id = 0;
        std::string name;
        std::vector<std::string> unitPath;  // outermost unit first
    };
    struct SInstrument {
        std::string name;
        std::vector<SParameter> parameters;  // the first ones, as many as are kept
        size_t parameterCount = 0;           // all the document lists
    };

    std::string path;
    std::string kind;
    std::string status;
    std::optional<long long> exitCode;
    std::string signal;  // empty when null
    std::string limit;   // empty when null
    std::string error;   // empty when absent
    long long durationMs = 0;
    bool cached = false;
    std::vector<SInstrument> instruments;
};
