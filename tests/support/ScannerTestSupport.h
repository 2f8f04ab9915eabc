// Helpers of the scanner's tests: running zoqiscan as a user does, stand-in
// probes that note what they are asked, reading its document and its cache,
// and finding processes that a test started.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

namespace scantest {

// The ids of the processes whose command line contains `marker`.
std::vector<int> ProcessesMentioning(const std::string& marker);

// Waits up to `seconds` until no process mentions `marker`; answers the ids
// of those still there.
std::vector<int> WaitUntilGone(const std::string& marker, double seconds);

// Runs the built zoqiscan with `arguments` and waits for it.
zoqtest::RunResult Scan(const std::vector<std::string>& arguments);

// Starts `argv` (argv[0] a program's path) with standard output into the
// file `output` and standard error dropped; answers its pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::string& output = "/dev/null");

// Copies the scanner's test plug-in `name` (ScanGood, ScanHang, ...) into
// `folder` as name.bundle.
void CopyLegacy(const std::string& name, const std::filesystem::path& folder);

// A probe, made in `folder`, that appends every plug-in it is asked about to
// `log`, runs `cases` (the branches of a shell `case "$1" in`, which see the
// plug-in as $1 and the info file as $2 in the describing form too) and
// then the real probe, in the form it was asked in.
std::filesystem::path ScriptedProbe(const std::filesystem::path& folder, const std::filesystem::path& log,
                                    const std::string& cases);
// The same without cases.
std::filesystem::path LoggingProbe(const std::filesystem::path& folder, const std::filesystem::path& log);

// The lines of `file`; none when it is missing.
std::vector<std::string> Lines(const std::filesystem::path& file);

// The scan's standard output as one JSON document (a test failure when it
// is not one), and its plug-ins by path.
nlohmann::json ParseOutput(const zoqtest::RunResult& run);
std::map<std::string, nlohmann::json> ByPath(const nlohmann::json& document);

// The first column of every row `sql` gives on the cache database `file`,
// read as a user's tool reads it: through a connection of its own, also
// while a scanner writes. Nothing when the file cannot be opened or read;
// a missing file is not made.
std::vector<std::string> QueryCache(const std::filesystem::path& file, const std::string& sql);

}  // namespace scantest
