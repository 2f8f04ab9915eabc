// Isolated scans of plug-ins reached through links that lie in a folder the
// isolation makes private (/tmp): what the scanner's search found through a
// link the probe must find too, and a library folder of the loader's path
// named through a link must still load. A plug-in the probe cannot see is
// reported, and cached, as one that does not load.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct SLinkCase {
    const char* name;
    // Lays the case out below `root`; answers the folder to scan and the
    // environment of the scan.
    fs::path (*layOut)(const fs::path& root, std::vector<std::string>* environment);
};

fs::path ScannedThroughALink(const fs::path& root, std::vector<std::string>*)
{
    zoqtest::CopyBundle("fixtures/scanner/ScanGood.bundle", root / "real/ScanGood.bundle");
    fs::create_directory_symlink(root / "real", root / "scanned");
    return root / "scanned";
}

fs::path ALinkInTheScannedFolder(const fs::path& root, std::vector<std::string>*)
{
    zoqtest::CopyBundle("fixtures/scanner/ScanGood.bundle", root / "elsewhere/ScanGood.bundle");
    fs::create_directories(root / "scanned");
    fs::create_directory_symlink(root / "elsewhere/ScanGood.bundle", root / "scanned/ScanGood.bundle");
    return root / "scanned";
}

fs::path ALibraryFolderThroughALink(const fs::path& root, std::vector<std::string>* environment)
{
    zoqtest::CopyBundle("fixtures/describe/LegacyNeedsLibrary.bundle", root / "scanned/LegacyNeedsLibrary.bundle");
    fs::create_directories(root / "libraries");
    fs::copy_file(zoqtest::BinDir().parent_path() / "fixture-libraries/libZoqFixtureAbsent.so.1",
                  root / "libraries/libZoqFixtureAbsent.so.1");
    fs::create_directory_symlink(root / "libraries", root / "library-link");
    environment->push_back("LD_LIBRARY_PATH=" + (root / "library-link").string());
    return root / "scanned";
}

const SLinkCase kCases[] = {
    {"a scanned folder named through a link", ScannedThroughALink},
    {"a link in the scanned folder to a bundle beside it", ALinkInTheScannedFolder},
    {"a library folder named through a link", ALibraryFolderThroughALink},
};

TEST(ScanIsolatedLinks, WhatTheSearchFindsThroughALinkTheProbeFinds)
{
    zoqtest::TempDir temp;
    const fs::path root = fs::canonical(temp.path());
    if (root.string().rfind("/tmp/", 0) != 0) {
        GTEST_SKIP() << "the test's folder is not below /tmp, which the isolation makes private";
    }
    for (const SLinkCase& linkCase : kCases) {
        SCOPED_TRACE(linkCase.name);
        const fs::path caseRoot = root / std::to_string(&linkCase - kCases);
        fs::create_directories(caseRoot);
        std::vector<std::string> environment;
        fs::path scanned = linkCase.layOut(caseRoot, &environment);
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {(zoqtest::BinDir() / "zoqiscan").string(), "--quiet", "--isolate", "--containment",
                                 "namespace", scanned.string()});
        zoqtest::RunResult run = zoqtest::Run(argv, {}, 60000);
        if (run.exitCode == 1) {
            GTEST_SKIP() << "no namespaces for the probes here: " << run.err;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        json document = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << run.out;
        if (document["containment"]["files"] != "read-only") {
            GTEST_SKIP() << "no private /tmp for the probes here";
        }
        ASSERT_EQ(document["plugins"].size(), 1u) << run.out;
        const json& plugin = document["plugins"][0];
        EXPECT_EQ(plugin["status"], "probed") << plugin.dump();
    }
}

}  // namespace
