// Standard output carries the document alone when --output is not given:
// a name for it other than "-" or fd:1 (/dev/stdout, /proc/self/fd/1) given
// to --events or --report must not mix their lines into it, nor, when
// standard output is a file, put them in the document's place. Each such
// command line is either refused as naming one file twice (status 2) or
// leaves standard output one whole document.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "ScannerTestSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ScanStandardOutput, NoOtherFileSharesItWithTheDocument)
{
    zoqtest::TempDir dir;
    scantest::CopyLegacy("ScanGood", dir / "tree");
    const std::string tree = (dir / "tree").string();
    const std::vector<std::vector<std::string>> cases{
        {"--events", "/dev/stdout"},
        {"--events", "/proc/self/fd/1"},
        {"--report", "/dev/stdout"},
        {"--events", "-", "--output", "/dev/stdout"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> arguments{"--quiet"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(tree);
        std::string line;
        for (const std::string& word : options) {
            line += word + " ";
        }
        SCOPED_TRACE(line);
        zoqtest::RunResult run = scantest::Scan(arguments);
        if (run.exitCode == 2) {
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json document = json::parse(run.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << "standard output is no one document:\n" << run.out.substr(0, 400);
        EXPECT_EQ(run.out.find("\"event\""), std::string::npos) << "events on standard output";
        EXPECT_EQ(run.out.find("<!DOCTYPE"), std::string::npos) << "the report on standard output";
    }
}

}  // namespace
