// One plug-in of a finished scan document, as the HTML report shows it: the
// entry's fields, the end of the probe's output, and each instrument's and
// each class's parameters cut at the number the reader keeps, with the count
// of all of them. A legacy plug-in's description is shown as its one class.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

    struct SClass {
        std::string name;
        std::string id;        // empty for a legacy plug-in
        std::string category;  // a legacy plug-in's category answer, as a number
        std::string subCategories;
        bool instrument = false;
        bool read = false;                   // its parameters are listed (not null)
        std::vector<SParameter> parameters;  // the first ones, as many as are kept
        size_t parameterCount = 0;           // all the document lists
        std::string failureStep;             // both empty when nothing failed
        std::string failure;
        bool legacy = false;  // a legacy plug-in's description

        // What the report filters it by: "instrument" or "other".
        std::string_view Kind() const { return instrument ? kInstrument : kOther; }
    };

    static constexpr std::string_view kInstrument = "instrument";
    static constexpr std::string_view kOther = "other";

    std::string path;
    std::string pathBytes;  // empty unless the path is not UTF-8: its bytes in hexadecimal
    std::string kind;
    std::string status;
    std::optional<long long> exitCode;
    std::string signal;  // empty when null
    std::string limit;   // empty when null
    std::string error;   // empty when absent
    long long durationMs = 0;
    bool cached = false;
    std::string standardOutput;  // the end of what the probe wrote there
    std::string standardError;
    std::vector<SInstrument> instruments;
    std::vector<SClass> classes;  // in the document's order

    // The kinds of its classes, instrument first, each once; a plug-in
    // without classes whose info file lists instruments is an instrument.
    std::vector<std::string_view> Kinds() const;
};
