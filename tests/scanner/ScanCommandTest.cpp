// Whole scans, run as a user runs zoqiscan, over a temporary tree of test
// plug-ins that behave well and badly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "scanner/contain/CProbeLauncher.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using scantest::ByPath;
using scantest::CopyLegacy;
using scantest::Lines;
using scantest::LoggingProbe;
using scantest::ParseOutput;
using scantest::Scan;
using scantest::ScriptedProbe;
using scantest::Start;

const char* const kLegacyFixtures[] = {"ScanGood", "ScanNotSynth", "ScanCrash", "ScanAbort", "ScanHang"};

// A component module with one instrument whose parameter lies two units deep.
const char* const kOrganConfig = R"({"classes": [
  {"name": "Organ", "controllerClass": "OrganController"},
  {"name": "OrganController", "kind": "controller", "category": "Component Controller Class", "subCategories": "",
   "units": [{"id": 0, "parent": -1, "name": "Root"}, {"id": 1, "parent": 0, "name": "Voice"},
             {"id": 2, "parent": 1, "name": "Filter"}],
   "parameters": [{"id": 0, "title": "Cutoff", "unit": 2}]}]})";

void AddOrgan(const fs::path& folder)
{
    zoqtest::CopyBundle("fixtures/component/Fixture.zoq3", folder / "Organ.zoq3");
    zoqtest::WriteFile(folder / "Organ.zoq3/Contents/Resources/fixture.json", kOrganConfig);
}

// Every kind of plug-in the scan must tell apart. Listed, ignored and fixed
// names are decided before anything is loaded, so empty bundles serve.
void BuildMixedTree(const fs::path& root)
{
    for (const char* name : kLegacyFixtures) {
        CopyLegacy(name, root / "legacy");
    }
    fs::copy_file(zoqtest::PluginDir() / "fixtures/scanner/ScanGood.bundle/Contents/x86_64-linux/ScanGood.so",
                  root / "legacy/Single.so");
    fs::create_directories(root / "legacy/names/Cadenza.bundle");
    fs::create_directories(root / "legacy/names/grainverb.bundle");
    fs::create_directories(root / "legacy/names/Aurelia.bundle");
    fs::create_symlink(root / "nowhere", root / "legacy/Dangling.bundle");
    zoqtest::WriteFile(root / "legacy/readme.txt", "not a plug-in");
    AddOrgan(root / "components");
}

TEST(ScanCommand, EveryPluginGetsItsStatusAndNothingIsLeftRunning)
{
    zoqtest::TempDir dir;
    fs::path tree = fs::canonical(dir.path()) / "tree";
    BuildMixedTree(tree);
    auto run = Scan({"--timeout", "3", "--jobs", "4", (tree / "legacy").string(), (tree / "components").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json document = ParseOutput(run);
    auto plugins = ByPath(document);

    struct Expected {
        const char* path;
        const char* kind;
        const char* status;
        json exitCode;
        json signal;
    };
    const Expected expected[] = {
        {"legacy/ScanGood.bundle", "legacy", "probed", 0, nullptr},
        {"legacy/Single.so", "legacy", "probed", 0, nullptr},
        {"legacy/ScanNotSynth.bundle", "legacy", "not-instrument", 8, nullptr},
        {"legacy/ScanCrash.bundle", "legacy", "crashed", nullptr, "SIGSEGV"},
        {"legacy/ScanAbort.bundle", "legacy", "crashed", nullptr, "SIGABRT"},
        {"legacy/ScanHang.bundle", "legacy", "timed-out", nullptr, nullptr},
        {"legacy/names/Cadenza.bundle", "legacy", "listed", 1, nullptr},
        {"legacy/names/grainverb.bundle", "legacy", "ignored", 3, nullptr},
        {"legacy/names/Aurelia.bundle", "legacy", "probed", 2, nullptr},
        {"components/Organ.zoq3", "component", "probed", 0, nullptr},
    };
    for (const auto& e : expected) {
        std::string path = (tree / e.path).string();
        ASSERT_EQ(plugins.count(path), 1u) << path << " missing from\n" << run.out;
        const json& plugin = plugins[path];
        EXPECT_EQ(plugin["kind"], e.kind) << path;
        EXPECT_EQ(plugin["status"], e.status) << path << ": " << plugin.dump();
        EXPECT_EQ(plugin["exitCode"], e.exitCode) << path;
        EXPECT_EQ(plugin["signal"], e.signal) << path;
        EXPECT_EQ(plugin["cached"], false) << path;
    }
    // Nothing else: not the executable inside a bundle, not the broken link,
    // not the text file.
    EXPECT_EQ(plugins.size(), std::size(expected)) << run.out;
    EXPECT_EQ(document["summary"]["total"], std::size(expected));
    EXPECT_EQ(document["summary"]["byStatus"]["crashed"], 2);

    // Instruments as read back from the info files.
    json good = plugins[(tree / "legacy/ScanGood.bundle").string()]["instruments"];
    EXPECT_EQ(good.dump(), json::parse(R"([{"name": "ScanGood", "parameters": [
        {"id": 10004202, "name": "Bypass", "unitPath": []},
        {"id": 4201, "name": "Cutoff", "unitPath": []},
        {"id": 4202, "name": "Resonance", "unitPath": []}]}])")
                               .dump());
    json organ = plugins[(tree / "components/Organ.zoq3").string()]["instruments"];
    EXPECT_EQ(organ.dump(), json::parse(R"([{"name": "Organ", "parameters": [
        {"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]}]}])")
                                .dump());
    EXPECT_EQ(plugins[(tree / "legacy/names/Aurelia.bundle").string()]["instruments"][0]["parameters"].size(), 1u);

    // The hanging plug-in was killed at its limit, and neither it nor the
    // process it started is still there.
    long long hung = plugins[(tree / "legacy/ScanHang.bundle").string()]["durationMs"];
    EXPECT_GE(hung, 3000);
    EXPECT_LT(hung, 10000);
    EXPECT_TRUE(scantest::WaitUntilGone(tree.string(), 5).empty());
    EXPECT_NE(run.err.find("timed-out"), std::string::npos) << run.err;  // the summary
}

// The fixtures of the describing form: each entry carries every class of a
// module (effects and other categories too) or a legacy plug-in's
// description, names as the plug-in wrote them beside the info file's
// cleaned instruments; a class that crashes or throws costs the instruments
// nothing and says so; a plug-in that fails says why in its error and its
// output, and the terminal's summary names it with its reason.
TEST(ScanCommand, EachPluginIsDescribedAndAFailedOneSaysWhy)
{
    zoqtest::TempDir dir;
    const fs::path tree = fs::canonical(dir.path()) / "tree";
    for (const char* name : {"MixedClasses.zoq3", "CrashingEffect.zoq3", "ThrowingEffect.zoq3", "LegacyEffect.bundle",
                             "LegacyNeedsLibrary.bundle"}) {
        zoqtest::CopyBundle(std::string("fixtures/describe/") + name, tree / name);
    }
    zoqtest::CopyBundle("fixtures/hostile/HostileAssert.bundle", tree / "HostileAssert.bundle");
    auto run = Scan({"--jobs", "4", tree.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto plugins = ByPath(ParseOutput(run));
    auto entry = [&](const char* name) { return plugins[(tree / name).string()]; };

    const json mixed = entry("MixedClasses.zoq3");
    EXPECT_EQ(mixed["status"], "probed");
    ASSERT_EQ(mixed["classes"].size(), 3u) << mixed.dump();
    EXPECT_EQ(mixed["classes"][0]["name"], "\u00c9cho");
    EXPECT_FALSE(mixed["classes"][0]["instrument"]);
    EXPECT_FALSE(mixed["classes"][0]["parameters"].empty());  // an effect, read after the result
    EXPECT_EQ(mixed["classes"][1]["name"], "Gr\u00fcne Synth");
    EXPECT_TRUE(mixed["classes"][1]["instrument"]);
    EXPECT_EQ(mixed["classes"][1]["id"].get<std::string>().size(), 32u);
    EXPECT_EQ(mixed["classes"][2]["category"], "Component Controller Class");
    EXPECT_TRUE(mixed["classes"][2]["parameters"].is_null());
    ASSERT_EQ(mixed["instruments"].size(), 1u);
    EXPECT_EQ(mixed["instruments"][0]["name"], "Gr  ne Synth");  // the info file's, cleaned
    EXPECT_EQ(mixed["instruments"][0]["parameters"].size(), mixed["classes"][1]["parameters"].size());

    const json crashing = entry("CrashingEffect.zoq3");
    EXPECT_EQ(crashing["status"], "probed");
    EXPECT_EQ(crashing["exitCode"], 0);
    EXPECT_TRUE(crashing["signal"].is_null());
    EXPECT_FALSE(crashing["instruments"].empty());
    EXPECT_EQ(crashing["classes"][0]["failure"]["step"], "reading");
    // A sanitizer's handler reports the crash and ends the probe with a code.
    const std::string crashEnd = CProbeLauncher::kSanitizedBuild ? "the probe exited with" : "ended by SIGSEGV";
    EXPECT_NE(crashing["classes"][0]["failure"]["error"].get<std::string>().find(crashEnd), std::string::npos);
    EXPECT_NE(crashing["error"].get<std::string>().find("class 0 (\"Echo\")"), std::string::npos) << crashing;
    EXPECT_FALSE(crashing["classes"][1]["parameters"].empty());
    EXPECT_EQ(entry("ThrowingEffect.zoq3")["classes"][0]["failure"]["step"], "exception");

    const json effect = entry("LegacyEffect.bundle");
    EXPECT_EQ(effect["status"], "not-instrument");
    EXPECT_EQ(effect["description"]["category"], 1);
    EXPECT_FALSE(effect["description"]["instrument"]);
    EXPECT_FALSE(effect["description"]["parameters"].empty());

    const json missing = entry("LegacyNeedsLibrary.bundle");
    EXPECT_EQ(missing["status"], "cannot-load");
    const std::string why = missing["error"];
    EXPECT_EQ(why.rfind("zoqiinfo: ", 0), 0u) << why;
    EXPECT_NE(why.find("libZoqFixtureAbsent.so.1"), std::string::npos) << why;
    EXPECT_NE(missing["output"]["stderr"].get<std::string>().find(why), std::string::npos);

    const json aborted = entry("HostileAssert.bundle");
    EXPECT_EQ(aborted["signal"], "SIGABRT");
    EXPECT_NE(aborted["output"]["stderr"].get<std::string>().find("Assertion `voices > 0' failed."), std::string::npos)
        << aborted;

    const size_t failed = run.err.find("failed:\n");
    ASSERT_NE(failed, std::string::npos) << run.err;
    EXPECT_NE(run.err.find((tree / "LegacyNeedsLibrary.bundle").string(), failed), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("libZoqFixtureAbsent.so.1", failed), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Assertion `voices > 0' failed.", failed), std::string::npos) << run.err;
}

TEST(ScanCommand, TheCacheSparesUnchangedPlugins)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    for (const char* name : {"ScanGood", "ScanHang"}) {
        CopyLegacy(name, tree);
    }
    // An empty bundle: a quick answer that needs a probe (a listed name needs none).
    fs::create_directories(tree / "Empty.bundle");
    fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    fs::path cache = dir / "cache.json";
    std::vector<std::string> arguments{"--probe", probe.string(), "--cache", cache.string(), "--timeout",
                                       "2",       tree.string()};

    auto first = Scan(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(Lines(log).size(), 3u);

    // A second scan probes nothing, the hanging plug-in included, and
    // reports what the first found.
    auto second = Scan(arguments);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(Lines(log).size(), 3u);
    auto before = ByPath(ParseOutput(first));
    auto after = ByPath(ParseOutput(second));
    ASSERT_EQ(after.size(), 3u);
    for (auto& [path, plugin] : after) {
        EXPECT_EQ(plugin["cached"], true) << path;
        EXPECT_EQ(plugin["status"], before[path]["status"]) << path;
        EXPECT_EQ(plugin["instruments"], before[path]["instruments"]) << path;
    }

    // Touching the executable inside one bundle re-probes that bundle only.
    fs::path executable = tree / "ScanGood.bundle/Contents/x86_64-linux/ScanGood.so";
    fs::last_write_time(executable, fs::last_write_time(executable) + std::chrono::seconds(5));
    auto third = Scan(arguments);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    auto probed = Lines(log);
    ASSERT_EQ(probed.size(), 4u);
    EXPECT_NE(probed.back().find("ScanGood.bundle"), std::string::npos);
    EXPECT_EQ(ByPath(ParseOutput(third))[probed.back()]["cached"], false);

    // --rescan probes everything again.
    arguments.insert(arguments.begin(), "--rescan");
    ASSERT_EQ(Scan(arguments).exitCode, 0);
    EXPECT_EQ(Lines(log).size(), 7u);
}

// Waits up to `seconds` until no file in `folder` has a name that starts
// with `prefix`; answers whether none is left.
bool WaitUntilNoFileStarts(const fs::path& folder, const std::string& prefix, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found = found || entry.path().filename().string().rfind(prefix, 0) == 0;
        }
        if (!found || std::chrono::steady_clock::now() >= deadline) {
            return !found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

size_t CachedCount(const fs::path& cache)
{
    std::vector<std::string> count = scantest::QueryCache(cache, "select count(*) from plugins");
    return count.empty() ? 0 : std::stoul(count[0]);
}

TEST(ScanCommand, AScanKilledHalfWayKeepsWhatItFinished)
{
    // Killed outright or interrupted: either way the finished probes stay in
    // the cache, no probe is left running and no half-written output.
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        zoqtest::TempDir dir;
        fs::path tree = dir / "tree";
        // In path order: three quick answers, then one that hangs. Empty
        // bundles answer at once, but need a probe, as a listed name would not.
        fs::create_directories(tree / "Alpha.bundle");
        fs::create_directories(tree / "Beta.bundle");
        CopyLegacy("ScanGood", tree);
        CopyLegacy("ScanHang", tree);
        fs::path cache = dir / "cache.json";
        fs::path log = dir / "probed.log";
        fs::path probe = LoggingProbe(dir.path(), log);
        std::vector<std::string> arguments{(zoqtest::BinDir() / "zoqiscan").string(),
                                           "--jobs",
                                           "1",
                                           "--timeout",
                                           "60",
                                           "--probe",
                                           probe.string(),
                                           "--cache",
                                           cache.string(),
                                           "--output",
                                           (dir / "out.json").string(),
                                           tree.string()};
        pid_t scan = Start(arguments);
        ASSERT_GT(scan, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Three finished, and the hanging one under way.
        while ((CachedCount(cache) < 3 || Lines(log).size() < 4) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(CachedCount(cache), 3u);
        ASSERT_EQ(Lines(log).size(), 4u);
        kill(scan, signal);
        int status = 0;
        waitpid(scan, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_TRUE(scantest::WaitUntilGone(tree.string(), 5).empty());
        EXPECT_EQ(CachedCount(cache), 3u);  // the probe cut short is not kept
        EXPECT_TRUE(WaitUntilNoFileStarts(dir.path(), "out.json", 5)) << "output left behind";

        // The next scan probes only what the first did not finish.
        arguments[4] = "2";
        auto rest = zoqtest::Run(arguments);
        ASSERT_EQ(rest.exitCode, 0) << rest.err;
        auto probed = Lines(log);
        ASSERT_EQ(probed.size(), 5u);
        EXPECT_EQ(probed[3], probed[4]);
        EXPECT_NE(probed[4].find("ScanHang"), std::string::npos);
    }
}

TEST(ScanCommand, UsageErrorsAnswerTwoAndHelpZero)
{
    const std::vector<std::vector<std::string>> wrong = {
        {"--jobs", "0"},
        {"--jobs", "many"},
        {"--timeout", "0"},
        {"--timeout", "-1"},
        {"--no-such-option"},
        {"--probe", "/nonexistent/probe"},
        {"--output"},
        {"--timeout", "nan"},
        {"--timeout", "inf"},
        {"--timeout", "-nan"},
        // Only the words of the modes; the numbers they stand for inside are none.
        {"--containment", "0"},
        {"--containment", "3"},
        {"--containment", "namespaces"},
        // Standard output carries the document unless --output takes it.
        {"--events", "-"},
        {"--events", "fd:1"},
        // The events' file is written from the start: no other output may be it.
        {"--events", "same.json", "-o", "same.json"},
        {"--events", "same.html", "--report", "./same.html"},
    };
    for (const auto& arguments : wrong) {
        auto run = Scan(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_FALSE(run.err.empty()) << arguments[0];
        EXPECT_EQ(run.err.find("->"), std::string::npos) << run.err;  // no internal mapping shown
    }
    auto help = Scan({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--jobs", "--timeout", "--output", "--cache", "--rescan", "--retry-failed", "--probe"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST(ScanCommand, ResultsGoWholeToTheOutputFileAndMissingFoldersArePassedOver)
{
    zoqtest::TempDir dir;
    fs::create_directories(dir / "tree/Cadenza.bundle");
    fs::path output = dir / "results.json";
    zoqtest::WriteFile(output, "old results");
    const std::string missing = (dir / "missing").string();
    auto run = Scan({"--output", output.string(), missing, (dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("zoqiscan: cannot search " + missing + ": No such file or directory\n", 0), 0u) << run.err;
    json document = json::parse(zoqtest::ReadFile(output));
    EXPECT_EQ(document["folders"], json::array({missing, (dir / "tree").string()}));
    EXPECT_EQ(document["skippedFolders"],
              json::parse(R"([{"path": ")" + missing + R"(", "reason": "No such file or directory"}])"));
    ASSERT_EQ(document["plugins"].size(), 1u);
    EXPECT_EQ(document["plugins"][0]["status"], "listed");
    // Only the results file itself: no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // Results that cannot be written are a failure of the scan.
    auto unwritable = Scan({"--output", (dir / "no/such/folder/out.json").string(), (dir / "tree").string()});
    EXPECT_EQ(unwritable.exitCode, 1);
}

// Without arguments the scan covers the usual folders, all of them listed;
// one that does not exist is normal, neither warned of nor skipped.
TEST(ScanCommand, WithoutArgumentsTheUsualFoldersAreListedAndMissingOnesPassedOverQuietly)
{
    for (const char* system : {"/usr/lib/zoq3", "/usr/local/lib/zoq3", "/usr/lib/zoq", "/usr/local/lib/zoq"}) {
        if (fs::exists(system)) {
            GTEST_SKIP() << system << " exists: a scan of the usual folders would probe what it holds";
        }
    }
    zoqtest::TempDir dir;
    const fs::path home = fs::canonical(dir.path());
    fs::create_directories(home / ".zoq3/Cadenza.bundle");
    auto run = zoqtest::Run({"/usr/bin/env", "HOME=" + home.string(), (zoqtest::BinDir() / "zoqiscan").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("zoqiscan: "), std::string::npos) << run.err;
    const json document = ParseOutput(run);
    const std::string h = home.string();
    EXPECT_EQ(document["folders"], json::array({h + "/.zoq3", "/usr/lib/zoq3", "/usr/local/lib/zoq3", h + "/.zoq",
                                                "/usr/lib/zoq", "/usr/local/lib/zoq"}));
    EXPECT_EQ(document["skippedFolders"], json::array());
    ASSERT_EQ(document["plugins"].size(), 1u);
    EXPECT_EQ(document["plugins"][0]["path"], h + "/.zoq3/Cadenza.bundle");
}

// An argument that exists and is no folder and no plug-in is a mistake of
// the command line: nothing is probed and no output is made.
TEST(ScanCommand, AnArgumentThatIsNeitherAFolderNorAPluginStopsTheScan)
{
    zoqtest::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "tree/Empty.bundle");  // would need a probe
    zoqtest::WriteFile(root / "tree/readme.txt", "not a plug-in");
    ASSERT_EQ(mkfifo((root / "tree/pipe").c_str(), 0600), 0);
    const fs::path log = root / "probed.log";
    const fs::path probe = LoggingProbe(root, log);
    const fs::path output = root / "out.json";
    for (const char* name : {"readme.txt", "pipe"}) {
        SCOPED_TRACE(name);
        const std::string wrong = (root / "tree" / name).string();
        auto run = Scan({"--probe", probe.string(), "--output", output.string(), (root / "tree").string(), wrong});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("zoqiscan: " + wrong + ": neither a folder nor a plug-in", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(Lines(log), std::vector<std::string>{});
    }
    auto empty = Scan({"--output", output.string(), ""});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "zoqiscan: an empty argument names no folder or plug-in\n");
    EXPECT_FALSE(fs::exists(output));
}

// What a pattern matches is left out, counted under it; what the cache
// holds of it stays.
TEST(ScanCommand, WhatAnExclusionMatchesIsLeftOutAndCounted)
{
    zoqtest::TempDir dir;
    const fs::path tree = fs::canonical(dir.path()) / "tree";
    CopyLegacy("ScanGood", tree / "keep");
    fs::copy_file(zoqtest::PluginDir() / "fixtures/scanner/ScanGood.bundle/Contents/x86_64-linux/ScanGood.so",
                  tree / "keep/Single.so");
    CopyLegacy("ScanNotSynth", tree / "old");
    fs::create_directories(tree / "old/sub/Empty.bundle");
    const fs::path log = dir / "probed.log";
    const fs::path probe = LoggingProbe(dir.path(), log);
    const fs::path cache = dir / "cache.db";
    auto all = Scan({"--probe", probe.string(), "--cache", cache.string(), tree.string()});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    ASSERT_EQ(ParseOutput(all)["plugins"].size(), 4u);
    fs::remove(log);

    auto run = Scan({"--probe", probe.string(), "--cache", cache.string(), "--rescan", "--exclude", "*/old",
                     "--exclude=*.so", "--exclude", "/nowhere/*", tree.string(), (tree / "keep/Single.so").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json document = ParseOutput(run);
    ASSERT_EQ(document["plugins"].size(), 1u);
    EXPECT_EQ(document["plugins"][0]["path"], (tree / "keep/ScanGood.bundle").string());
    EXPECT_EQ(Lines(log), std::vector<std::string>{(tree / "keep/ScanGood.bundle").string()});
    EXPECT_EQ(document["excluded"], json::parse(R"([{"pattern": "*/old", "plugins": 0, "folders": 1},
                                                    {"pattern": "*.so", "plugins": 1, "folders": 0},
                                                    {"pattern": "/nowhere/*", "plugins": 0, "folders": 0}])"));
    EXPECT_EQ(document["summary"]["total"], 1);
    EXPECT_EQ(scantest::QueryCache(cache, "select count(*) from plugins"), std::vector<std::string>{"4"});
    EXPECT_EQ(ParseOutput(Scan({tree.string()}))["excluded"], json::array());
}

// Outputs that are not regular files are written, never replaced: a FIFO's
// reader gets the whole document, a link keeps its place (its target is
// replaced, keeping its mode, or written when it is standard output), and a
// device node stays the device it was. The node is one made here, never the
// system's own.
TEST(ScanCommand, AnOutputThatIsNoRegularFileIsWrittenNotReplaced)
{
    zoqtest::TempDir dir;
    fs::create_directories(dir / "tree/Cadenza.bundle");
    const std::string tree = (dir / "tree").string();
    auto listsCadenza = [](const std::string& text) {
        const json document = json::parse(text);
        return document.at("plugins").size() == 1 && document["plugins"][0]["status"] == "listed";
    };

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<std::string> reader = std::async(std::launch::async, [&] { return zoqtest::ReadFile(fifo); });
    auto run = Scan({"--quiet", "--output", fifo.string(), tree});
    // A reader still waiting (the scan never opened the FIFO) is let go; it
    // may reach its open only after the scan ended, so it is let go until it
    // returns.
    while (reader.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(listsCadenza(reader.get()));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    fs::create_directory(dir / "real");
    zoqtest::WriteFile(dir / "real/scan.json", "old results");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "real/scan.json", mode);
    fs::create_symlink("real/scan.json", dir / "link.json");
    run = Scan({"--quiet", "--output", (dir / "link.json").string(), tree});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_TRUE(listsCadenza(zoqtest::ReadFile(dir / "real/scan.json")));
    EXPECT_EQ(fs::status(dir / "real/scan.json").permissions(), mode);

    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    run = Scan({"--quiet", "--output", (dir / "stdout").string(), tree});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_TRUE(listsCadenza(run.out));

    const fs::path device = dir / "null";
    if (!zoqtest::MakeMemoryDevice(device, zoqtest::EMemoryDevice::Null)) {
        GTEST_SKIP() << "this user cannot make a device node";
    }
    struct stat before {};
    ASSERT_EQ(stat(device.c_str(), &before), 0);
    for (const char* option : {"--output", "--report"}) {
        SCOPED_TRACE(option);
        run = Scan({"--quiet", option, device.string(), tree});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        struct stat after {};
        ASSERT_EQ(stat(device.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

TEST(ScanCommand, AnOutputThatCannotBeWrittenStopsTheScanBeforeAnyProbe)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    CopyLegacy("ScanHang", tree);
    fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    // A missing folder, and a folder where the file should be, for the
    // results and for the report.
    for (const char* option : {"--output", "--report"}) {
        for (const fs::path& output : {dir / "no/such/folder/out.json", tree}) {
            SCOPED_TRACE(std::string(option) + " " + output.string());
            auto run = zoqtest::Run({(zoqtest::BinDir() / "zoqiscan").string(), "--probe", probe.string(), "--timeout",
                                     "30", option, output.string(), tree.string()},
                                    {}, 20000);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(output.parent_path().string()), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(log)) << "a probe ran";
        }
    }
}

// The report is made from the finished document, whether the document goes
// to a file or to standard output, and holds a row for every plug-in.
TEST(ScanCommand, TheReportShowsEveryPluginOfTheDocument)
{
    zoqtest::TempDir dir;
    CopyLegacy("ScanGood", dir / "tree");
    CopyLegacy("ScanCrash", dir / "tree");
    fs::create_directories(dir / "tree/Cadenza.bundle");
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "document in a file" : "document on standard output");
        const fs::path report = dir / "report.html";
        std::vector<std::string> arguments{"--quiet", "--report", report.string(), (dir / "tree").string()};
        if (toFile) {
            arguments.insert(arguments.begin(), {"--output", (dir / "scan.json").string()});
        }
        auto run = Scan(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json document = json::parse(toFile ? zoqtest::ReadFile(dir / "scan.json") : run.out);
        const std::string html = zoqtest::ReadFile(report);
        for (const auto& plugin : document.at("plugins")) {
            EXPECT_NE(html.find("data-plugin=\"" + plugin.at("path").get<std::string>() + "\""), std::string::npos)
                << plugin.at("path");
        }
        fs::remove(report);
    }
}

TEST(ScanCommand, AnInfoFileTooLargeToTakeCostsOnlyItsPlugin)
{
    struct Case {
        const char* size;     // of the info file, sparse so that it costs no disk
        const char* limit;    // of the scanner's address space, in KiB, or null
        const char* status;   // of the plug-in that wrote it
        const char* because;  // in its error
    };
    const Case cases[] = {
        {"300M", nullptr, "unreadable-info", "256 MiB"},  // above the size limit: not read
        {"200M", "150000", "failed", "memory"},           // below it, but more than the scanner can hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
#if defined(__SANITIZE_ADDRESS__)
        if (c.limit != nullptr) {
            continue;  // the address sanitizer cannot run under a limit of address space
        }
#endif
        zoqtest::TempDir dir;
        fs::path tree = dir / "tree";
        CopyLegacy("ScanGood", tree);
        fs::create_directories(tree / "Large.bundle");
        fs::path probe = ScriptedProbe(dir.path(), dir / "probed.log",
                                       std::string("*Large.bundle) truncate -s ") + c.size + " \"$2\"; exit 0;;");
        std::string command = (c.limit != nullptr ? std::string("ulimit -v ") + c.limit + " && " : "") + "exec '" +
                              (zoqtest::BinDir() / "zoqiscan").string() + "' --jobs 2 --probe '" + probe.string() +
                              "' '" + tree.string() + "'";
        auto run = zoqtest::Run({"/bin/sh", "-c", command}, {}, 20000);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto plugins = ByPath(ParseOutput(run));
        json large = plugins[(tree / "Large.bundle").string()];
        EXPECT_EQ(large["status"], c.status);
        EXPECT_NE(large.value("error", "").find(c.because), std::string::npos) << large.dump();
        EXPECT_EQ(plugins[(tree / "ScanGood.bundle").string()]["status"], "probed");
    }
}

// Plug-in `n` of a numbered tree, in path order: b00.bundle, b01.bundle, ...
std::string Numbered(int n)
{
    return std::string("b") + (n < 10 ? "0" : "") + std::to_string(n) + ".bundle";
}

TEST(ScanCommand, TheDocumentIsWholeAndSortedWhateverOrderTheProbesEndIn)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    // The first scan caches 0, 1 and 12 to 23; the second probes 2 to 11 in
    // between, and the earlier of those end last: 2 to 5 wait for a signal.
    auto cachedOne = [](int n) { return n < 2 || n >= 12; };
    for (int n = 0; n < 24; ++n) {
        if (cachedOne(n)) {
            fs::create_directories(tree / Numbered(n));
        }
    }
    fs::path log = dir / "probed.log";
    fs::path go = dir / "go";
    fs::path probe = ScriptedProbe(dir.path(), log,
                                   "*b0[2-5].bundle) while [ ! -e '" + go.string() +
                                       "' ]; do sleep 0.02; done;;\n*b0[6-9].bundle) sleep 0.2;;");
    fs::path cache = dir / "cache.json";
    std::vector<std::string> arguments{(zoqtest::BinDir() / "zoqiscan").string(),
                                       "--jobs",
                                       "10",
                                       "--probe",
                                       probe.string(),
                                       "--cache",
                                       cache.string(),
                                       tree.string()};
    ASSERT_EQ(zoqtest::Run(arguments).exitCode, 0);
    for (int n = 2; n < 12; ++n) {
        fs::create_directories(tree / Numbered(n));
    }

    // No reader sees a part of the document: while probes still run,
    // standard output holds nothing.
    fs::path out = dir / "out.json";
    pid_t scan = Start(arguments, out.string());
    ASSERT_GT(scan, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lines(log).size() < 24 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Lines(log).size(), 24u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fs::file_size(out), 0u);
    zoqtest::WriteFile(go, "");
    int status = 0;
    waitpid(scan, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    json document = json::parse(zoqtest::ReadFile(out), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << zoqtest::ReadFile(out);
    EXPECT_EQ(document["formatVersion"], 3);
    EXPECT_FALSE(document["scannerVersion"].get<std::string>().empty());
    ASSERT_EQ(document["plugins"].size(), 24u);
    for (int n = 0; n < 24; ++n) {
        const json& entry = document["plugins"][n];
        EXPECT_EQ(entry["path"], (tree / Numbered(n)).string());
        EXPECT_EQ(entry["cached"], cachedOne(n)) << n;
    }
    EXPECT_EQ(document["summary"]["total"], 24);
    EXPECT_EQ(document["summary"]["cached"], 14);
}

TEST(ScanCommand, PathsThatAreNotUtf8AreScannedAndCached)
{
    zoqtest::TempDir dir;
    // A listed name behind a folder name in Latin-1, which JSON cannot carry
    // as it stands.
    fs::create_directories(dir / "tree/Pi\xE9"
                                 "ces/Cadenza.bundle");
    fs::path cache = dir / "cache.json";
    auto run = Scan({"--cache", cache.string(), (dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json document = ParseOutput(run);
    ASSERT_EQ(document["plugins"].size(), 1u);
    EXPECT_EQ(document["plugins"][0]["status"], "listed");
    EXPECT_NE(document["plugins"][0]["path"].get<std::string>().find("Pi\uFFFD"
                                                                     "ces"),
              std::string::npos);
    // The cache keeps the path's own bytes, and serves its row.
    const std::string path = (dir / "tree/Pi\xE9"
                                    "ces/Cadenza.bundle")
                                 .string();
    EXPECT_EQ(scantest::QueryCache(cache, "select path || ' ' || status from plugins"),
              std::vector<std::string>{path + " listed"});
    auto again = Scan({"--cache", cache.string(), (dir / "tree").string()});
    EXPECT_EQ(ParseOutput(again)["plugins"][0]["cached"], true) << again.out;
}

TEST(ScanCommand, NameRulesDecideWithoutStartingAProbe)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    for (const char* name : {"Cadenza.bundle", "grainverb.bundle", "Aurelia.bundle", "Liar.bundle"}) {
        fs::create_directories(tree / name);
    }
    CopyLegacy("ScanGood", tree);
    fs::path log = dir / "probed.log";
    // A probe that answers "listed" for a name no rule lists.
    fs::path probe = ScriptedProbe(dir.path(), log, "*Liar.bundle) exit 1;;");
    auto run = Scan({"--probe", probe.string(), tree.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto plugins = ByPath(ParseOutput(run));

    std::vector<std::string> probed = Lines(log);
    std::sort(probed.begin(), probed.end());
    EXPECT_EQ(probed, (std::vector<std::string>{(tree / "Liar.bundle").string(), (tree / "ScanGood.bundle").string()}));
    struct Expected {
        const char* name;
        const char* status;
        int exitCode;
    };
    for (const Expected& e : {Expected{"Cadenza.bundle", "listed", 1}, Expected{"grainverb.bundle", "ignored", 3},
                              Expected{"Aurelia.bundle", "probed", 2}}) {
        const json& plugin = plugins[(tree / e.name).string()];
        EXPECT_EQ(plugin["status"], e.status) << plugin.dump();
        EXPECT_EQ(plugin["exitCode"], e.exitCode) << plugin.dump();
        EXPECT_EQ(plugin["durationMs"], 0) << plugin.dump();
        EXPECT_FALSE(plugin.contains("error")) << plugin.dump();
    }
    EXPECT_EQ(
        plugins[(tree / "Aurelia.bundle").string()]["instruments"],
        json::parse(R"([{"name": "Aurelia", "parameters": [{"id": 10004202, "name": "Bypass", "unitPath": []}]}])"));
    const json& liar = plugins[(tree / "Liar.bundle").string()];
    EXPECT_EQ(liar["status"], "exited");
    EXPECT_EQ(liar["exitCode"], 1);
    EXPECT_NE(liar.value("error", "").find("gives no reason"), std::string::npos) << liar.dump();
}

// Runs zoqiscan with `arguments` as the unprivileged user nobody when the
// test runs as root, who reads every folder whatever its permissions.
// Nothing when the user cannot be changed.
std::optional<zoqtest::RunResult> ScanAsUnprivileged(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{(zoqtest::BinDir() / "zoqiscan").string()};
    if (geteuid() == 0) {
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    zoqtest::RunResult run = zoqtest::Run(argv, {}, 30000);
    if (geteuid() == 0 && run.exitCode != 0 &&
        (run.err.find("zoqiscan: ") == std::string::npos ||
         run.err.find("cannot find the probe") != std::string::npos)) {
        return std::nullopt;  // setpriv itself failed, or the build lies where that user cannot reach it
    }
    return run;
}

TEST(ScanCommand, SkippedFoldersAreListedInTheDocumentAndEachWarnedOf)
{
    zoqtest::TempDir dir;
    fs::path tree = fs::canonical(dir.path()) / "tree";
    fs::create_directories(tree / "open/Empty.bundle");
    fs::create_directories(tree / "first/locked/Hidden.bundle");
    fs::create_directories(tree / "second/locked/Hidden.bundle");
    // Readable by anyone, as the unprivileged user must read it.
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), readable);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        fs::permissions(entry.path(), readable);
    }
    fs::permissions(tree, readable);

    auto open = ScanAsUnprivileged({tree.string()});
    if (!open) {
        GTEST_SKIP() << "cannot run the scan as an unprivileged user, and root reads every folder";
    }
    ASSERT_EQ(open->exitCode, 0) << open->err;
    EXPECT_EQ(ParseOutput(*open)["skippedFolders"], json::array());

    for (const char* locked : {"first/locked", "second/locked"}) {
        fs::permissions(tree / locked, fs::perms::none);
    }
    auto run = ScanAsUnprivileged({tree.string()});
    for (const char* locked : {"first/locked", "second/locked"}) {
        fs::permissions(tree / locked, readable);
    }
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitCode, 0) << run->err;
    json document = ParseOutput(*run);
    EXPECT_EQ(document["skippedFolders"],
              json::parse(R"([{"path": ")" + (tree / "first/locked").string() +
                          R"(", "reason": "Permission denied"}, {"path": ")" + (tree / "second/locked").string() +
                          R"(", "reason": "Permission denied"}])"));
    EXPECT_EQ(document["plugins"].size(), 1u);
    // One warning a folder, each line of it the scanner's own.
    std::istringstream err(run->err);
    std::vector<std::string> warnings;
    for (std::string line; std::getline(err, line);) {
        if (line.find("locked") != std::string::npos) {
            warnings.push_back(line);
        }
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "zoqiscan: passed over " + (tree / "first/locked").string() + ": Permission denied",
                            "zoqiscan: passed over " + (tree / "second/locked").string() + ": Permission denied"}))
        << run->err;
}

TEST(ScanCommand, APluginWithManyParametersIsReportedWhole)
{
    constexpr int kCount = 100000;
    zoqtest::TempDir dir;
    fs::path bundle = dir / "tree/LegacyMain.bundle";
    zoqtest::CopyBundle("fixtures/LegacyMain.bundle", bundle);
    zoqtest::WriteFile(bundle / "Contents/Resources/config",
                       "count " + std::to_string(kCount) + "\nautomatable 0 " + std::to_string(kCount - 1) + "\n");
    fs::create_directories(bundle / "Contents/Resources/log");  // a folder: the plug-in logs nothing
    auto run = Scan({(dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json document = ParseOutput(run);
    ASSERT_EQ(document["plugins"].size(), 1u);
    const json& plugin = document["plugins"][0];
    ASSERT_EQ(plugin["status"], "probed") << plugin.dump().substr(0, 1000);
    const json& parameters = plugin["instruments"][0]["parameters"];
    ASSERT_EQ(parameters.size(), static_cast<size_t>(kCount) + 1);  // the bypass first
    EXPECT_EQ(parameters.back()["name"], "Param " + std::to_string(kCount - 1));
}

// Reads a scan's events from a FIFO, one JSON object a line, as a host does.
class CEventReader {
public:
    explicit CEventReader(const fs::path& fifo) : fd(open(fifo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~CEventReader() { close(fd); }

    // The next event; null at the end of the stream or after 60 s.
    json Next()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                json event = json::parse(pending.substr(0, end));
                pending.erase(0, end + 1);
                all.push_back(event);
                return event;
            }
            pollfd ready{fd, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 100) < 0) {
                return nullptr;
            }
            char text[65536];
            ssize_t n = read(fd, text, sizeof text);
            if (n == 0) {
                EXPECT_EQ(pending, "") << "a line cut short";
                return nullptr;
            }
            if (n > 0) {
                pending.append(text, static_cast<size_t>(n));
            }
        }
    }

    // Every event up to the end of the stream.
    std::vector<json> Rest()
    {
        while (!Next().is_null()) {
        }
        return all;
    }

    int fd;
    std::string pending;
    std::vector<json> all;
};

pid_t StartWithEvents(const fs::path& fifo, std::vector<std::string> arguments)
{
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    arguments.insert(arguments.begin(), {(zoqtest::BinDir() / "zoqiscan").string(), "--events", fifo.string()});
    return Start(arguments);
}

TEST(ScanCommand, AHostFollowsTheScanByItsEventsAndCancelsIt)
{
    zoqtest::TempDir dir;
    fs::path tree = dir / "tree";
    // In path order: a quick answer, a good plug-in, then one that hangs.
    fs::create_directories(tree / "Alpha.bundle");
    CopyLegacy("ScanGood", tree);
    CopyLegacy("ScanHang", tree);
    zoqtest::WriteFile(dir / "out.json", "old");
    pid_t scan = StartWithEvents(dir / "events",
                                 {"--jobs", "1", "--timeout", "60", "-o", (dir / "out.json").string(), tree.string()});
    ASSERT_GT(scan, 0);
    CEventReader events(dir / "events");
    json start = events.Next();
    ASSERT_EQ(start["event"], "start") << start;
    EXPECT_EQ(start["total"], 3);
    EXPECT_EQ(start["folders"], json::array({tree.string()}));
    EXPECT_TRUE(start["containment"].contains("processes"));
    std::vector<json> results;
    for (json event = events.Next(); !event.is_null(); event = events.Next()) {
        if (event["event"] == "result") {
            results.push_back(event);
        }
        if (event["event"] == "probing" && event["path"] == (tree / "ScanHang.bundle").string()) {
            break;
        }
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["done"], 2);
    EXPECT_EQ(results[1]["total"], 3);
    EXPECT_EQ(results[1]["plugin"]["path"], (tree / "ScanGood.bundle").string());
    EXPECT_EQ(results[1]["plugin"]["status"], "probed");
    kill(scan, SIGINT);
    auto rest = events.Rest();
    int status = 0;
    waitpid(scan, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back()["event"], "end");
    EXPECT_EQ(rest.back()["outcome"], "interrupted");
    EXPECT_EQ(rest.back()["summary"]["total"], 2);
    EXPECT_EQ(zoqtest::ReadFile(dir / "out.json"), "old");
}

// A plug-in with enough parameters that writing the document and the report
// takes a while; the interrupt comes as the writing starts. Whether it comes
// in time is the machine's affair: either the old outputs stand and the scan
// ends by the signal, or the new ones stand whole and it ends as usual.
TEST(ScanCommand, AnInterruptWhileTheResultsAreWrittenLeavesTheOldOnes)
{
    constexpr int kCount = 300000;
    zoqtest::TempDir dir;
    fs::path bundle = dir / "tree/LegacyMain.bundle";
    zoqtest::CopyBundle("fixtures/LegacyMain.bundle", bundle);
    zoqtest::WriteFile(bundle / "Contents/Resources/config", "count " + std::to_string(kCount) + "\n");
    fs::create_directories(bundle / "Contents/Resources/log");
    for (int i = 0; i < 300; ++i) {
        fs::create_directories(dir / "tree/more" / std::to_string(i) / "Cadenza.bundle");
    }
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        zoqtest::WriteFile(dir / "out.json", "old");
        zoqtest::WriteFile(dir / "out.html", "old");
        fs::remove(dir / "events");
        pid_t scan = StartWithEvents(dir / "events", {"-o", (dir / "out.json").string(), "--report",
                                                      (dir / "out.html").string(), (dir / "tree").string()});
        ASSERT_GT(scan, 0);
        CEventReader events(dir / "events");
        json event;
        do {
            event = events.Next();
        } while (!event.is_null() && event["event"] != "writing");
        ASSERT_FALSE(event.is_null());
        kill(scan, signal);
        auto all = events.Rest();
        int status = 0;
        waitpid(scan, &status, 0);
        ASSERT_EQ(all.back()["event"], "end");
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(all.back()["outcome"], "interrupted");
            EXPECT_EQ(zoqtest::ReadFile(dir / "out.json"), "old");
            EXPECT_EQ(zoqtest::ReadFile(dir / "out.html"), "old");
        } else {
            std::cout << "the writing was over before the interrupt came\n";
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(all.back()["outcome"], "complete");
            EXPECT_EQ(json::parse(zoqtest::ReadFile(dir / "out.json"))["summary"]["total"], 301);
            EXPECT_NE(zoqtest::ReadFile(dir / "out.html").find("</html>"), std::string::npos);
        }
        EXPECT_TRUE(WaitUntilNoFileStarts(dir.path(), ".out.", 5)) << "a new file left behind";
    }
}

// Whether the process `pid` comes to wait in an open (of a FIFO, for its
// reader) within 30 s.
bool WaitUntilOpening(pid_t pid)
{
    const std::string opening = std::to_string(SYS_openat) + " ";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (zoqtest::ReadFile("/proc/" + std::to_string(pid) + "/syscall").rfind(opening, 0) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// An interrupt before the probes start ends the scan as one while they run
// does: while the scan waits for the reader of its events, and during the
// search, which stops, with the events' end and the outputs as they were.
// The search is held by its warnings of missing folders, too many for the
// events' FIFO, which is not read until the interrupt has been sent.
TEST(ScanCommand, AnInterruptBeforeTheProbesEndsTheScanAsLaterOnes)
{
    zoqtest::TempDir dir;
    CopyLegacy("ScanGood", dir / "tree");
    const fs::path output = dir / "out.json";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        zoqtest::WriteFile(output, "old");
        fs::remove(dir / "events");
        EXPECT_EQ(mkfifo((dir / "events").c_str(), 0600), 0);
        const std::string scanner = (zoqtest::BinDir() / "zoqiscan").string();
        pid_t scan =
            Start({scanner, "-o", output.string(), "--events", (dir / "events").string(), (dir / "tree").string()});
        ASSERT_GT(scan, 0);
        EXPECT_TRUE(WaitUntilOpening(scan)) << "the scan never waited for the events' reader";
        kill(scan, signal);
        int status = 0;
        waitpid(scan, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(zoqtest::ReadFile(output), "old");
        EXPECT_TRUE(WaitUntilNoFileStarts(dir.path(), ".out.", 5)) << "a new file left behind";

        fs::remove(dir / "events");
        EXPECT_EQ(mkfifo((dir / "events").c_str(), 0600), 0);
        std::vector<std::string> arguments{
            scanner, "-o", output.string(), "--events", (dir / "events").string(), (dir / "tree").string()};
        const std::string longName = "/" + std::string(200, 'x');
        const size_t missing = 60;
        for (size_t i = 0; i < missing; ++i) {
            std::string path = (dir / ("missing" + std::to_string(i))).string();
            while (path.size() < 5000) {
                path += longName;
            }
            arguments.push_back(path);
        }
        scan = Start(arguments);
        ASSERT_GT(scan, 0);
        CEventReader events(dir / "events");
        const int capacity = fcntl(events.fd, F_GETPIPE_SZ);
        ASSERT_LT(static_cast<size_t>(capacity), missing * 5000 / 2) << "the warnings would not fill the FIFO";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int waiting = 0; waiting < capacity / 2 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(ioctl(events.fd, FIONREAD, &waiting), 0);
        }
        kill(scan, signal);
        const std::vector<json> all = events.Rest();
        waitpid(scan, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        size_t warned = 0;
        for (const json& event : all) {
            EXPECT_NE(event["event"], "start");
            warned += event["event"] == "warning" ? 1 : 0;
        }
        EXPECT_GT(warned, 0u);
        EXPECT_LT(warned, missing) << "the search did not stop";
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back()["event"], "end");
        EXPECT_EQ(all.back()["outcome"], "interrupted");
        EXPECT_EQ(all.back()["summary"]["total"], 0);
        EXPECT_EQ(zoqtest::ReadFile(output), "old");
        EXPECT_TRUE(WaitUntilNoFileStarts(dir.path(), ".out.", 5)) << "a new file left behind";
    }
}

TEST(ScanCommand, PathsThatDifferOnlyInBytesThatAreNotUtf8StayApart)
{
    zoqtest::TempDir dir;
    fs::create_directories(dir / "tree/bad\xFF.bundle");
    fs::create_directories(dir / "tree/bad\xFE.bundle");
    fs::create_directories(dir / "tree/good.bundle");
    auto run = Scan(
        {"--events", (dir / "events").string(), "--report", (dir / "report.html").string(), (dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    json document = ParseOutput(run);
    ASSERT_EQ(document["plugins"].size(), 3u);
    auto hex = [](const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", c);
            out += digits;
        }
        return out;
    };
    const std::string folder = (dir / "tree/").string();
    std::set<std::string> expected{hex(folder + "bad\xFE.bundle"), hex(folder + "bad\xFF.bundle")};
    std::set<std::string> inDocument;
    for (const auto& plugin : document["plugins"]) {
        if (plugin.contains("pathBytes")) {
            inDocument.insert(plugin["pathBytes"].get<std::string>());
            EXPECT_EQ(plugin["path"], folder + "bad\uFFFD.bundle");
        } else {
            EXPECT_EQ(plugin["path"], folder + "good.bundle");
        }
    }
    EXPECT_EQ(inDocument, expected);
    std::set<std::string> inEvents;
    for (const auto& line : Lines(dir / "events")) {
        json event = json::parse(line);
        if (event["event"] == "result" && event["plugin"].contains("pathBytes")) {
            inEvents.insert(event["plugin"]["pathBytes"].get<std::string>());
        }
    }
    EXPECT_EQ(inEvents, expected);
    // Each row of the report keyed apart: by the bytes where the text is not
    // the path.
    const std::string report = zoqtest::ReadFile(dir / "report.html");
    std::set<std::string> keys;
    const std::string key = "data-plugin=\"";
    for (size_t at = report.find(key); at != std::string::npos; at = report.find(key, at)) {
        at += key.size();
        keys.insert(report.substr(at, report.find('"', at) - at));
    }
    for (const auto& bytes : expected) {
        EXPECT_NE(report.find("bytes: " + bytes), std::string::npos) << bytes;
    }
    expected.insert(folder + "good.bundle");
    EXPECT_EQ(keys, expected);
}

// Runs zoqiscan with `arguments`, its standard output and standard error on
// one terminal; answers all it wrote there.
std::string ScanOnATerminal(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{(zoqtest::BinDir() / "zoqiscan").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    int terminal = -1;
    pid_t scan = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (scan == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) {  // EIO once the scan has ended
        text.append(chunk, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(scan, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
}

TEST(ScanCommand, TheSummaryCountsInWordsAndSaysWhereTheDocumentWentOnATerminal)
{
    zoqtest::TempDir dir;
    fs::create_directories(dir / "tree/Cadenza.bundle");
    const std::string tree = (dir / "tree").string();
    const std::string note = "the document went to standard output";

    std::string onTerminal = ScanOnATerminal({tree});
    EXPECT_NE(onTerminal.find("\"formatVersion\""), std::string::npos) << "scripts rely on standard output";
    EXPECT_NE(onTerminal.find("1 plug-in, 1 probed now"), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find(note), std::string::npos) << onTerminal;

    // Into a file, or into a pipe: nothing to say.
    std::string toFile = ScanOnATerminal({"-o", (dir / "out.json").string(), tree});
    EXPECT_EQ(toFile.find(note), std::string::npos) << toFile;
    auto piped = Scan({tree});
    EXPECT_NE(piped.err.find("1 plug-in, "), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find(note), std::string::npos) << piped.err;
    fs::create_directories(dir / "tree/more/Cadenza.bundle");
    EXPECT_NE(Scan({tree}).err.find("2 plug-ins, "), std::string::npos);
}

// How a standard stream of the scan is given: a broken pipe (its reader has
// gone), a file, or not open at all.
enum class EStream {
    BrokenPipe,
    File,
    Closed
};

// Runs zoqiscan with `arguments`, standard output and standard error as
// `out` and `err` say (a file goes to `dir`/stdout or `dir`/stderr); answers
// its wait status.
int ScanWithStreams(const fs::path& dir, const std::vector<std::string>& arguments, EStream out, EStream err)
{
    std::vector<std::string> argv{(zoqtest::BinDir() / "zoqiscan").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    for (auto [stream, name, to] : {std::tuple{out, "stdout", 0}, std::tuple{err, "stderr", 1}}) {
        if (stream == EStream::BrokenPipe) {
            int ends[2];
            EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
            close(ends[0]);
            fds[to] = ends[1];
        } else if (stream == EStream::File) {
            fds[to] = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
    }
    pid_t scan = fork();
    if (scan == 0) {
        for (int to = 0; to < 2; ++to) {
            if (fds[to] < 0) {
                close(1 + to);
            } else {
                dup2(fds[to], 1 + to);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    for (int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    int status = 0;
    waitpid(scan, &status, 0);
    return status;
}

// A reader of the document or of the messages that goes away costs the scan
// only what it was to read: a document that cannot reach standard output is
// a failure (the cache keeps its rows), while messages that cannot be told
// are dropped. No message lands in a file the scan writes, where standard
// error was not open.
TEST(ScanCommand, AReaderOfStandardOutputOrErrorThatGoesAwayCostsOnlyItsOwn)
{
    zoqtest::TempDir dir;
    CopyLegacy("ScanGood", dir / "tree");
    fs::create_directories(dir / "tree/Cadenza.bundle");
    const std::string missing = (dir / "missing").string();  // warned of
    struct SCase {
        EStream out;
        EStream err;
        bool toFile;  // the document goes to --output
        int exitCode;
    };
    const SCase cases[] = {
        {EStream::BrokenPipe, EStream::File, false, 1},       {EStream::Closed, EStream::File, false, 1},
        {EStream::File, EStream::BrokenPipe, true, 0},        {EStream::File, EStream::Closed, true, 0},
        {EStream::BrokenPipe, EStream::BrokenPipe, false, 1},
    };
    int round = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(round);
        const fs::path cache = dir / ("cache" + std::to_string(++round) + ".db");
        const fs::path output = dir / ("out" + std::to_string(round) + ".json");
        std::vector<std::string> arguments{"--cache", cache.string(), (dir / "tree").string(), missing};
        if (c.toFile) {
            arguments.insert(arguments.begin(), {"-o", output.string()});
        }
        const int status = ScanWithStreams(dir.path(), arguments, c.out, c.err);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_EQ(scantest::QueryCache(cache, "select path from plugins").size(), 2u);
        if (c.toFile) {
            json document = json::parse(zoqtest::ReadFile(output), nullptr, false);
            ASSERT_FALSE(document.is_discarded()) << zoqtest::ReadFile(output).substr(0, 1000);
            EXPECT_EQ(document["summary"]["total"], 2);
        }
        if (c.err == EStream::File) {
            EXPECT_NE(zoqtest::ReadFile(dir / "stderr").find("zoqiscan: cannot write standard output: "),
                      std::string::npos)
                << zoqtest::ReadFile(dir / "stderr");
        }
    }
    // A failure before the scan starts, told to a standard error that has gone.
    const int status = ScanWithStreams(dir.path(), {"-o", (dir / "no/such/folder.json").string(), missing},
                                       EStream::File, EStream::BrokenPipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// The mask of signals /proc/self/status shows on the line `name` of
// `status`, or all of them when there is no such line.
uint64_t SignalMask(const std::string& status, const std::string& name)
{
    const size_t line = status.find(name + ":\t");
    return line == std::string::npos ? ~uint64_t{0} : std::stoull(status.substr(line + name.size() + 2), nullptr, 16);
}

// Whatever the scanner does with its own signals (it catches SIGPIPE, SIGINT,
// SIGTERM and SIGHUP), a probe starts with each standard signal at its
// default and no signal blocked, in every mode that holds it.
TEST(ScanCommand, ProbesStartWithEverySignalAtItsDefault)
{
    zoqtest::TempDir dir;
    CopyLegacy("ScanGood", dir / "tree");
    const fs::path probe =
        ScriptedProbe(dir.path(), dir / "probed.log", "*) grep -E '^Sig(Ign|Blk):' /proc/self/status >&2 ;;");
    for (const char* mode : {"namespace", "subreaper", "none"}) {
        SCOPED_TRACE(mode);
        auto run = Scan({"--containment", mode, "--probe", probe.string(), (dir / "tree").string()});
        if (run.exitCode == 1 && run.out.empty()) {
            std::cout << "skipped: --containment " << mode << " cannot be had here: " << run.err;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json document = ParseOutput(run);
        ASSERT_EQ(document["plugins"].size(), 1u);
        const std::string told = document["plugins"][0]["output"]["stderr"];
        EXPECT_EQ(SignalMask(told, "SigBlk"), 0u) << told;
        EXPECT_EQ(SignalMask(told, "SigIgn"), 0u) << told;
    }
}

}  // namespace
