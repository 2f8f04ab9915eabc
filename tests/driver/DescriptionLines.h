// Reads back what `zoqiinfo --describe` wrote, as the scanner reads it, and
// runs both forms of the probe on copies of one plug-in for the tests that
// set them side by side.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace zoqtest {

struct SDescription {
    // Lines longer than this are only checked to be JSON objects and stand
    // in `lines` as {"large": SIZE}.
    static constexpr size_t kLargeLine = size_t{4} << 20;

    std::vector<nlohmann::json> lines;  // every complete line, parsed
    bool cut = false;                   // a last line without its line feed was left out
    bool wellFormed = true;             // every complete line is one JSON object
    std::string text;                   // the whole file

    // The result line's code, or -1 when there is none.
    int Result() const;
    // Whether the last line is the end line.
    bool Ended() const;
    // The lines that hold `key`, in order.
    std::vector<nlohmann::json> With(const std::string& key) const;
    // Where the first line holding `key` (with `value`, when given) stands,
    // or -1.
    int Position(const std::string& key, const nlohmann::json& value = nullptr) const;
};

SDescription ReadDescription(const std::filesystem::path& file);

// One run of one form: what the probe printed and left.
struct SProbeRun {
    RunResult run;
    bool wrote = false;        // an info file stands at the output path
    std::string info;          // its bytes
    SDescription description;  // the describing form only
};

// Runs `zoqiinfo PLUGIN OUTPUT`, or with `describe` the describing form,
// writing into `folder`.
SProbeRun ProbePlugin(const std::filesystem::path& plugin, const std::filesystem::path& folder, bool describe);

// Whether `run` ended by `signal`, or by a sanitizer's report of it (the
// sanitizers' handlers exit instead of dying of the signal).
bool DiedOf(const RunResult& run, int signal, const char* sanitizerWord);

}  // namespace zoqtest
