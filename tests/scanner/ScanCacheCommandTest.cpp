// Whole scans with --cache: what the cache serves, what it never keeps,
// and that its file survives other scanners, kills and files that are not
// a cache.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "scanner/find/SFileFingerprint.h"

namespace fs = std::filesystem;
using nlohmann::json;

// The scanner test support's helpers are used unqualified.
namespace scantest {
namespace {

// One entry of the old JSON cache as earlier scanners wrote it: a probed
// legacy plug-in with its fingerprint and instruments.
json OldCacheEntry(const std::string& path, uint64_t size, int64_t mtimeNs, json instruments)
{
    // The fixed fields describe a successful probe, so entries made here differ only in path,
    // fingerprint and instruments. The instruments are moved in, which leaves the parameter empty
    // afterwards.
    json result = {
        {"path", path},      {"kind", "legacy"}, {"status", "probed"}, {"exitCode", 0},
        {"signal", nullptr}, {"durationMs", 3},  {"cached", false},    {"instruments", std::move(instruments)}};
    // Size and time stand beside the result, not in it. The caller picks them, so an entry can
    // match the plug-in on disk or, with a size one too large, stand for an earlier state of it.
    return {{"size", size}, {"mtimeNs", mtimeNs}, {"result", std::move(result)}};
}

// `count` copies of the test plug-in `fixture`, in folders Name0, ... (a
// bundle keeps the name of its executable).
std::vector<std::string> Copies(const std::string& fixture, const fs::path& folder, const std::string& name, int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // Each copy needs a parent folder of its own because the bundle's name is the same for all
        // of them. Copies("ScanSlow", f, "One", 8) gives f/One0/ScanSlow.bundle up to
        // f/One7/ScanSlow.bundle, returned in that order.
        fs::path copy = folder / (name + std::to_string(i)) / (fixture + ".bundle");
        zoqtest::CopyBundle("fixtures/scanner/" + fixture + ".bundle", copy);
        paths.push_back(copy.string());
    }
    return paths;
}

// Drops order and repeats, for comparing paths that parallel probes or a query without an order
// give in any sequence. A path that came twice does not show in the result, so tests that care
// about repeats compare counts as well.
std::set<std::string> AsSet(const std::vector<std::string>& values)
{
    return {values.begin(), values.end()};
}

// Blocks until the child ends and reaps it. A normal end gives the exit code, an end by a signal
// 128 plus its number as a shell does: SIGKILL, 9, gives 137. One number therefore tells both
// kinds of end apart.
int Wait(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Builds a whole command line, program first, for Run and Start; Scan is given the options alone.
// What the test adds comes last, so its folders follow the options.
std::vector<std::string> ScanArguments(const fs::path& probe, const fs::path& cache,
                                       const std::vector<std::string>& rest)
{
    std::vector<std::string> arguments{(zoqtest::BinDir() / "zoqiscan").string(), "--probe", probe.string(), "--cache",
                                       cache.string()};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

// Every column of every row of the cache file `cache`, by path, as its bytes.
std::map<std::string, std::string> Rows(const fs::path& cache)
{
    // Stays empty when the file cannot be opened or has no `plugins` to query, so a caller has to
    // check the size before it compares two results, or two failures would look equal.
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // Opened read-only, so that looking at a cache can neither create the file nor change what the
    // test is about to compare.
    if (sqlite3_open_v2(cache.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "select path, * from plugins", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            // Column 0 is the path selected in front of the star and serves as the key. The star
            // brings the path again among the values, which does no harm to a comparison.
            for (int column = 1; column < sqlite3_column_count(statement); ++column) {
                // The blob is fetched before its length is asked for, the order SQLite wants,
                // since fetching may convert the value. Numbers arrive as their text. An empty
                // blob also gives a null pointer and so reads like NULL.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
                row.append(bytes == nullptr ? "(null)" : std::string(bytes, sqlite3_column_bytes(statement, column)));
                // The separator keeps column borders visible: without it "ab" and "c" would make
                // the same row text as "a" and "bc".
                row += '\x1f';
            }
            const auto* path = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            rows[std::string(path, sqlite3_column_bytes(statement, 0))] = row;
        }
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // Both calls accept null, and a connection whose opening failed has to be closed too, so
    // neither depends on the checks above.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> LinesAfter(const fs::path& file, size_t skipped)
{
    std::vector<std::string> lines = Lines(file);
    // The count is capped at the number of lines, so a log shorter than expected gives an empty
    // list instead of an iterator past the end.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, lines.size())));
    return lines;
}

// A plug-in given by its path, or by its executable's, is the one the scan
// of its folder found: the same row is replaced, and no other row of the
// cache is touched, those of its own folder included.
TEST(ScanCacheCommand, APluginGivenByItsPathRefreshesExactlyItsRow)
{
    zoqtest::TempDir dir;
    // Symbolic links in the temporary folder's own path are resolved first, since the paths built
    // from it are compared as plain strings with those in the log, the output and the cache.
    const fs::path root = fs::canonical(dir.path());
    const fs::path cache = root / "cache.db";
    const fs::path log = root / "probed.log";
    const fs::path again = root / "again";
    // A probe run after `again` is made says so on its standard error, which its row keeps.
    const fs::path probe =
        ScriptedProbe(root, log, "*) if [ -e '" + again.string() + "' ]; then echo probed again >&2; fi;;");
    CopyLegacy("ScanGood", root / "tree");
    CopyLegacy("ScanNotSynth", root / "tree");
    fs::create_directories(root / "tree/Empty.bundle");
    // A second ScanGood under another folder shares its name with the one to be refreshed, so a
    // row picked by name instead of by full path would show as a change here.
    CopyLegacy("ScanGood", root / "other");
    auto first = zoqtest::Run(ScanArguments(probe, cache, {(root / "tree").string(), (root / "other").string()}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::map<std::string, std::string> before = Rows(cache);
    ASSERT_EQ(before.size(), 4u);
    // Made only after the rows were recorded, so no row in `before` can hold the text that marks a
    // new probe.
    zoqtest::WriteFile(again, "");

    const std::string good = (root / "tree/ScanGood.bundle").string();
    // The second form names the executable inside the bundle. The log, the folders and the
    // plug-in's path must still show the bundle, otherwise the cache would gain a fifth row for
    // the same plug-in.
    for (const std::string& given : {good, good + "/Contents/x86_64-linux/ScanGood.so"}) {
        SCOPED_TRACE(given);
        const size_t probed = Lines(log).size();
        auto run = zoqtest::Run(ScanArguments(probe, cache, {"--rescan", given}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(LinesAfter(log, probed), std::vector<std::string>{good});
        const json document = ParseOutput(run);
        EXPECT_EQ(document["folders"], json::array({good}));
        ASSERT_EQ(document["plugins"].size(), 1u);
        EXPECT_EQ(document["plugins"][0]["path"], good);
        EXPECT_EQ(document["plugins"][0]["status"], "probed");
        EXPECT_EQ(document["plugins"][0]["cached"], false);
        std::map<std::string, std::string> after = Rows(cache);
        // Equal sizes together with each old path being found below mean that the two sets of
        // paths are the same, so no row was added or lost.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [path, row] : before) {
            ASSERT_EQ(after.count(path), 1u) << path;
            if (path == good) {
                EXPECT_NE(after[path].find("probed again"), std::string::npos) << "the row was not replaced";
            } else {
                EXPECT_EQ(after[path], row) << path;
            }
        }
    }
    // Without --rescan its row is served.
    const size_t probed = Lines(log).size();
    auto served = zoqtest::Run(ScanArguments(probe, cache, {good}));
    ASSERT_EQ(served.exitCode, 0) << served.err;
    EXPECT_EQ(ParseOutput(served)["plugins"][0]["cached"], true);
    // The flag in the output is only what the scanner says; the unchanged length of the log shows
    // that no probe ran.
    EXPECT_EQ(Lines(log).size(), probed);
}

// The names in `folder` beginning with `prefix`.
std::set<std::string> NamesStartingWith(const fs::path& folder, const std::string& prefix)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

// Maps each path below the folder to its content, to compare a folder before and after a run.
// Folders map to an empty string. The file test follows symbolic links, so a link shows its
// target's text and a dangling one an empty string, and writing through either would show up.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        contents[name] = entry.is_regular_file() ? zoqtest::ReadFile(entry.path()) : "";
    }
    return contents;
}

TEST(ScanCacheCommand, ScannersSharingOneCacheKeepEveryRowOfBoth)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    fs::path probe = LoggingProbe(dir.path(), dir / "probed.log");
    // Slow probes, two at a time: the scans overlap for most of their time.
    std::vector<std::string> all = Copies("ScanSlow", dir / "one", "One", 8);
    std::vector<std::string> second = Copies("ScanSlow", dir / "two", "Two", 8);
    all.insert(all.end(), second.begin(), second.end());
    std::vector<pid_t> scans;
    // Both scans are started before either is waited for; waiting inside this loop would run them
    // one after the other and never have two writers on the cache.
    for (const char* folder : {"one", "two"}) {
        scans.push_back(Start(ScanArguments(probe, cache, {"--jobs", "2", (dir / folder).string()})));
        ASSERT_GT(scans.back(), 0);
    }
    for (pid_t scan : scans) {
        EXPECT_EQ(Wait(scan), 0);
    }
    // The sixteen paths of both folders must be there. A scanner that wrote the cache back as it
    // had read it would drop rows the other had added meanwhile.
    EXPECT_EQ(AsSet(QueryCache(cache, "select path from plugins")), AsSet(all));
    EXPECT_EQ(QueryCache(cache, "select distinct status from plugins"), std::vector<std::string>{"probed"});
}

TEST(ScanCacheCommand, AKilledScanKeepsTheRowsOfEveryProbeItFinished)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    const fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    constexpr int kPlugins = 24;
    Copies("ScanSlow", dir / "tree", "Slow", kPlugins);
    pid_t scan = Start(ScanArguments(probe, cache, {"--jobs", "4", (dir / "tree").string()}));
    ASSERT_GT(scan, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t seen = 0;
    // Polls the cache itself rather than the log, because a line in the log only says that a probe
    // started, while a row says that its result was stored. The time limit keeps a scan that
    // stores nothing from hanging the test.
    while ((seen = QueryCache(cache, "select path from plugins").size()) < 6 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(scan, SIGKILL);
    EXPECT_EQ(Wait(scan), 128 + SIGKILL);
    // Nothing may still be at work on the tree when the log is counted below, or a line added late
    // would be taken for one of the next scan's probes.
    EXPECT_TRUE(WaitUntilGone((dir / "tree").string(), 5).empty());
    ASSERT_GE(seen, 6u);
    // With all 24 rows stored before the kill there would be nothing left for the next scan to
    // probe, and the checks below would prove nothing.
    ASSERT_LT(seen, static_cast<size_t>(kPlugins)) << "the scan ended before it was killed";

    // Every row committed before the kill is whole; the next scan probes
    // exactly the plug-ins without one.
    EXPECT_EQ(QueryCache(cache, "pragma integrity_check"), std::vector<std::string>{"ok"});
    std::set<std::string> kept = AsSet(QueryCache(cache, "select path from plugins"));
    // More rows than were seen are fine: the scan may commit another between the last query and
    // the signal. Fewer would mean that a committed row was lost.
    EXPECT_GE(kept.size(), seen);
    const size_t probedBefore = Lines(log).size();
    auto rest = zoqtest::Run(ScanArguments(probe, cache, {"--jobs", "4", (dir / "tree").string()}));
    ASSERT_EQ(rest.exitCode, 0) << rest.err;
    std::vector<std::string> probed = Lines(log);
    // The log is appended to by both scans, so only the lines from `probedBefore` on belong to
    // this one. If 7 rows were kept, 17 names are expected here, and a set smaller than the number
    // of lines gives away a repeated probe.
    std::set<std::string> probedNow(probed.begin() + static_cast<std::ptrdiff_t>(probedBefore), probed.end());
    EXPECT_EQ(probedNow.size(), probed.size() - probedBefore) << "a plug-in was probed twice";
    for (const auto& [path, plugin] : ByPath(ParseOutput(rest))) {
        // The two checks go together: a plug-in with a row must be served and not probed, one
        // without a row probed and not served. Either alone would accept a scan that probes a
        // plug-in and still calls it cached.
        EXPECT_EQ(plugin["cached"], kept.contains(path)) << path;
        EXPECT_EQ(probedNow.contains(path), !kept.contains(path)) << path;
        EXPECT_EQ(plugin["status"], "probed") << path;
    }
    EXPECT_EQ(QueryCache(cache, "select count(*) from plugins"), std::vector<std::string>{std::to_string(kPlugins)});
}

TEST(ScanCacheCommand, NothingOfARunWithABrokenProbeIsServed)
{
    struct Case {
        const char* name;
        // Null stands for the case where the first run gets a different program as its probe. In
        // the other cases both runs use the same script, so a change of probe cannot be what keeps
        // the results from being served.
        const char* broken;  // the probe's shell code while it is broken
    };
    // /bin/false answers 1, the code of a listed plug-in; 10 is a probe that
    // could not write its info file; 42 a code the probe never gives. An
    // empty bundle answers at once, but only through a probe.
    const Case cases[] = {
        {"another probe", nullptr},
        {"info file not written", "exit 10"},
        {"unknown code", "exit 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoqtest::TempDir dir;
        const fs::path cache = dir / "cache.db";
        const fs::path log = dir / "probed.log";
        const fs::path broken = dir / "broken";
        CopyLegacy("ScanGood", dir / "tree");
        fs::create_directories(dir / "tree/Empty.bundle");
        const fs::path probe =
            c.broken == nullptr
                ? LoggingProbe(dir.path(), log)
                : ScriptedProbe(dir.path(), log, "*) if [ -e '" + broken.string() + "' ]; then " + c.broken + "; fi;;");
        // While this file exists the scripted probe ends with the case's code; removing it after
        // the first run mends the probe without touching the script. The first case does not look
        // at it.
        zoqtest::WriteFile(broken, "");
        auto bad = zoqtest::Run(
            ScanArguments(c.broken == nullptr ? fs::path("/bin/false") : probe, cache, {(dir / "tree").string()}));
        // A probe that fails for each plug-in does not fail the scan: it still ends with 0, and
        // only the results tell.
        ASSERT_EQ(bad.exitCode, 0) << bad.err;
        fs::remove(broken);

        const size_t before = Lines(log).size();
        auto good = zoqtest::Run(ScanArguments(probe, cache, {(dir / "tree").string()}));
        ASSERT_EQ(good.exitCode, 0) << good.err;
        // Two plug-ins, two new lines. The count is relative because a scripted probe may have
        // logged during the broken run, while /bin/false logs nothing.
        EXPECT_EQ(Lines(log).size(), before + 2) << "a plug-in was served from the broken run";
        auto plugins = ByPath(ParseOutput(good));
        EXPECT_EQ(plugins[(dir / "tree/ScanGood.bundle").string()]["status"], "probed");
        // An empty bundle ends as cannot-load even with a working probe, so its status alone would
        // not show where the answer came from; the log count and the flag below do.
        EXPECT_EQ(plugins[(dir / "tree/Empty.bundle").string()]["status"], "cannot-load");
        EXPECT_EQ(plugins[(dir / "tree/Empty.bundle").string()]["cached"], false);
    }
}

TEST(ScanCacheCommand, FaultsThatMayPassAreProbedAgainOnRequestOrUnderALargerLimit)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    const fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    for (const char* name : {"ScanGood", "ScanCrash", "ScanHang"}) {
        CopyLegacy(name, dir / "tree");
    }
    const std::string tree = (dir / "tree").string();
    // Runs one scan over the same cache and gives the names of the bundles it probed, taken from
    // the lines the log gained. The options are taken by value because the folder is appended to
    // them.
    auto scan = [&](std::vector<std::string> options) {
        options.push_back(tree);
        size_t before = Lines(log).size();
        auto run = zoqtest::Run(ScanArguments(probe, cache, options));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> probed = Lines(log);
        std::set<std::string> names;
        for (size_t i = before; i < probed.size(); ++i) {
            names.insert(fs::path(probed[i]).filename().string());
        }
        return names;
    };
    using Names = std::set<std::string>;
    const Names faults = {"ScanCrash.bundle", "ScanHang.bundle"};
    // Fills the cache: all three are probed, and ScanHang is cut at 1 s, the limit the later scans
    // are measured against.
    EXPECT_EQ(scan({"--timeout", "1"}).size(), 3u);
    // Without a request even the crash and the time-out are served from their rows, so a faulty
    // plug-in does not cost its time in each scan.
    EXPECT_EQ(scan({"--timeout", "1"}), Names{});
    EXPECT_EQ(scan({"--timeout", "1", "--retry-failed"}), faults);
    // The time limit a probe was cut at: a smaller one serves the row, a
    // larger one may let the probe end.
    EXPECT_EQ(scan({"--timeout", "0.5"}), Names{});
    // 1.5 s is more than the 1 s ScanHang was cut at, so it gets another try. ScanCrash ended by
    // itself, and a longer limit is no reason to run it again.
    EXPECT_EQ(scan({"--timeout", "1.5"}), Names{"ScanHang.bundle"});
    // Ordered by path the rows are ScanCrash, ScanGood and ScanHang, which gives the order of the
    // statuses.
    EXPECT_EQ(QueryCache(cache, "select status from plugins order by path"),
              (std::vector<std::string>{"crashed", "probed", "timed-out"}));
}

TEST(ScanCacheCommand, AFileThatIsNoCacheIsLeftAsItIsWithAWarning)
{
    zoqtest::TempDir dir;
    // This name is decided by a name rule, so an empty folder is enough to get a result and the
    // test needs no working plug-in.
    fs::create_directories(dir / "tree/Cadenza.bundle");
    fs::create_directories(dir / "files");
    const fs::path text = dir / "files/notes.txt";
    zoqtest::WriteFile(text, "remember the milk\n");
    const fs::path database = dir / "files/other.db";
    sqlite3* db = nullptr;
    // A sound SQLite database with someone else's table: being able to open the file must not be
    // enough for the scanner to take it as its cache.
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "create table notes(text); insert into notes values('mine')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    for (const fs::path& file : {text, database}) {
        SCOPED_TRACE(file);
        const std::string bytes = zoqtest::ReadFile(file);
        // Counts the folder's entries, to notice a journal or another side file left next to a
        // database whose own bytes did not change.
        const auto listing = std::distance(fs::directory_iterator(dir / "files"), fs::directory_iterator());
        auto run = Scan({"--cache", file.string(), (dir / "tree").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ParseOutput(run)["plugins"][0]["status"], "listed");
        EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("without a cache"), std::string::npos) << run.err;
        size_t warnings = 0;
        // Counts how often the program's name starts a message. Each search begins one character
        // past the last hit, as it would otherwise find the same one forever.
        for (size_t at = run.err.find("zoqiscan:"); at != std::string::npos; at = run.err.find("zoqiscan:", at + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, 1u) << run.err;
        EXPECT_EQ(zoqtest::ReadFile(file), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "files"), fs::directory_iterator()), listing);
    }
}

// Its rows hold no description, so none is served: each plug-in is probed
// once more, and served from then on.
TEST(ScanCacheCommand, AJsonCacheIsTakenOverAndItsPluginsProbedOnceMore)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.json";
    const fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    CopyLegacy("ScanGood", dir / "tree");
    CopyLegacy("ScanNotSynth", dir / "tree");
    // An earlier scanner knew ScanGood as it is now, with an instrument of
    // its own naming, and ScanNotSynth as it was before a change; the file
    // as such scanners wrote it.
    const std::string good = (dir / "tree/ScanGood.bundle").string();
    const std::string changed = (dir / "tree/ScanNotSynth.bundle").string();
    json plugins = json::array();
    for (const std::string& path : {good, changed}) {
        SFileFingerprint print;
        ASSERT_TRUE(SFileFingerprint::Take(path, &print));
        // ScanGood's entry carries its present size and time, so its fingerprint would allow
        // serving it. ScanNotSynth's size is one byte off, which makes it a changed file. Both
        // must be probed all the same.
        plugins.push_back(OldCacheEntry(path, print.size + (path == changed ? 1 : 0), print.modified,
                                        json::parse(R"([{"name": "Known Before", "parameters": [
                                                {"id": 7, "name": "Level", "unitPath": []}]}])")));
    }
    zoqtest::WriteFile(cache, json{{"version", 1}, {"plugins", plugins}}.dump(1));

    auto run = Scan({"--probe", probe.string(), "--cache", cache.string(), (dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> probed = Lines(log);
    // Sorted because the probes may log in either order. ScanGood sorts before ScanNotSynth, which
    // is the order expected below.
    std::sort(probed.begin(), probed.end());
    EXPECT_EQ(probed, (std::vector<std::string>{good, changed}));
    auto found = ByPath(ParseOutput(run));
    EXPECT_EQ(found[good]["cached"], false);
    // The old entry's made-up instrument name must not come through, which shows that the result
    // is the new probe's and not the imported one.
    EXPECT_NE(found[good]["instruments"][0]["name"], "Known Before");
    EXPECT_EQ(found[good]["description"]["name"], found[good]["instruments"][0]["name"]);
    EXPECT_EQ(found[changed]["status"], "not-instrument");
    // The first 15 characters of any SQLite database file. The cache was converted under its old
    // name, although that still ends in .json.
    EXPECT_EQ(zoqtest::ReadFile(cache).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(QueryCache(cache, "select status from plugins order by path"),
              (std::vector<std::string>{"probed", "not-instrument"}));

    // With the log gone, a single probe in the second scan would be enough to make it non-empty.
    fs::remove(log);
    auto again = Scan({"--probe", probe.string(), "--cache", cache.string(), (dir / "tree").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(log), std::vector<std::string>{});
    EXPECT_EQ(ByPath(ParseOutput(again))[good]["cached"], true);
}

TEST(ScanCacheCommand, TheSqliteProgramShowsPathsAndStatuses)
{
    if (zoqtest::Run({"/bin/sh", "-c", "command -v sqlite3"}).exitCode != 0) {
        GTEST_SKIP() << "no sqlite3 program (scripts/install-deps.sh installs it)";
    }
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    CopyLegacy("ScanGood", dir / "tree");
    CopyLegacy("ScanCrash", dir / "tree");
    fs::create_directories(dir / "tree/Empty.bundle");
    ASSERT_EQ(Scan({"--cache", cache.string(), (dir / "tree").string()}).exitCode, 0);

    auto shown = zoqtest::Run({"/bin/sh", "-c", "sqlite3 '" + cache.string() + "' 'select path, status from plugins'"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string tree = (dir / "tree").string();
    std::vector<std::string> lines;
    std::istringstream text(shown.out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // The sqlite3 program puts a bar between columns by default. The query asks for no order, so
    // the lines are compared as a set.
    EXPECT_EQ(AsSet(lines),
              (std::set<std::string>{tree + "/Empty.bundle|cannot-load", tree + "/ScanCrash.bundle|crashed",
                                     tree + "/ScanGood.bundle|probed"}))
        << shown.out;
    // The scan's cache is still whole after a user's look.
    auto again = Scan({"--cache", cache.string(), (dir / "tree").string()});
    // All three rows are served, the crashed and the unloadable plug-in included, so nothing the
    // other program did made the scanner discard its cache.
    EXPECT_EQ(ParseOutput(again)["summary"]["cached"], 3);
}

// Each would replace or write what the other wrote: nothing is written.
TEST(ScanCacheCommand, OneFileNamedTwiceIsAUsageErrorThatWritesNothing)
{
    zoqtest::TempDir dir;
    CopyLegacy("ScanGood", dir / "tree");
    const fs::path out = dir / "out";
    fs::create_directories(out / "sub");
    zoqtest::WriteFile(out / "x.json", "{\"mine\": true}\n");
    fs::create_symlink("x.json", out / "link.json");
    // The target does not exist yet, so the two names can only be matched by following the link's
    // text, not by comparing existing files.
    fs::create_symlink("later.json", out / "dangling.json");
    const std::string x = (out / "x.json").string();
    // The same file reached in five ways: twice by one spelling under different options, through a
    // detour over a subfolder, through a link, and through a link to a file still to be made.
    const std::vector<std::vector<std::string>> cases = {
        {"-c", x, "-o", x},
        {"-o", x, "--report", x},
        {"--cache", x, "--report", (out / "sub/../x.json").string()},
        {"-c", (out / "link.json").string(), "-o", x},
        {"-c", (out / "dangling.json").string(), "--output", (out / "later.json").string()},
    };
    const auto before = Contents(out);
    // Copied on purpose, since the folder is appended for the run while the list of cases stays
    // constant.
    for (std::vector<std::string> arguments : cases) {
        SCOPED_TRACE(arguments[1] + " " + arguments[3]);
        arguments.push_back((dir / "tree").string());
        auto run = Scan(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("the same file"), std::string::npos) << run.err;
        // Compares the whole folder, so it catches an overwritten x.json as well as a later.json
        // newly made through the dangling link.
        EXPECT_EQ(Contents(out), before);
    }
}

// A host that holds the cache's write lock for longer than the scan costs
// no result: those that met the lock wait and are stored once it frees,
// also when that is more than 10 s after the probes ended (the default
// --timeout, 30 s, bounds the wait).
TEST(ScanCacheCommand, ResultsThatMeetAHostsWriteLockWaitAndAreAllKept)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    const fs::path log = dir / "probed.log";
    fs::path probe = LoggingProbe(dir.path(), log);
    const std::vector<std::string> slow = Copies("ScanSlow", dir / "tree", "Slow", 4);
    fs::create_directories(dir / "empty");
    // Scanning an empty folder creates the cache without any rows, so that the host has a database
    // to lock before the real scan starts.
    ASSERT_EQ(Scan({"--cache", cache.string(), (dir / "empty").string()}).exitCode, 0);

    sqlite3* host = nullptr;
    ASSERT_EQ(sqlite3_open(cache.c_str(), &host), SQLITE_OK);
    // Takes the write lock at once; a plain BEGIN would wait for the first write and lock nothing
    // here. Nothing is written, so the commit below only frees the lock.
    ASSERT_EQ(sqlite3_exec(host, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    zoqtest::RunResult run;
    // The scan has to run beside this thread, which holds the lock. `run` is written there and may
    // be read only after the join.
    std::thread scan([&] {
        run = zoqtest::Run(ScanArguments(probe, cache, {"--jobs", "4", (dir / "tree").string()}));
    });
    // Held until every probe ran, and 11 s past.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Lines(log).size() < slow.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::seconds(11));
    // Must come before the join: the scan is waiting for this very lock, and joining first would
    // keep it waiting until it gave up.
    EXPECT_EQ(sqlite3_exec(host, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    scan.join();
    sqlite3_close(host);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(AsSet(QueryCache(cache, "select path from plugins")), AsSet(slow));
    const size_t told = run.err.find("held by another program: ");
    ASSERT_NE(told, std::string::npos) << run.err;
    unsigned waited = 0;
    unsigned kept = 0;
    // The skipped set takes "s " or a single space, so both "1 result waited" and "4 results
    // waited" match. It stores nothing, which is why 2 is the full count of values read.
    ASSERT_EQ(std::sscanf(run.err.c_str() + told, "held by another program: %u result%*[s ]waited for it, %u kept",
                          &waited, &kept),
              2)
        << run.err;
    EXPECT_EQ(waited, kept);
    EXPECT_EQ(run.err.find("lost"), std::string::npos) << run.err;
    // First and last occurrence being the same place means that there is exactly one.
    EXPECT_EQ(run.err.find("zoqiscan:"), run.err.rfind("zoqiscan:")) << "more than one warning: " << run.err;
}

// What a host reads: the view, also while a scan writes, with the plug-in's
// time as Unix time.
TEST(ScanCacheCommand, AHostReadsTheViewDuringAScanWithUnixTimes)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.db";
    const std::vector<std::string> slow = Copies("ScanSlow", dir / "tree", "Slow", 12);
    const timespec when[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
    for (const auto& entry : fs::recursive_directory_iterator(slow[0])) {
        // Sets the time of a link itself instead of its target's, so no file outside the bundle is
        // touched.
        ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
    }
    // The recursive walk covers what lies inside the bundle but not the bundle's own folder, which
    // therefore gets its time separately.
    ASSERT_EQ(utimensat(AT_FDCWD, slow[0].c_str(), when, 0), 0);

    pid_t scan = Start(ScanArguments(zoqtest::BinDir() / "zoqiinfo", cache, {"--jobs", "2", (dir / "tree").string()}));
    ASSERT_GT(scan, 0);
    int answered = 0;
    int refused = 0;
    int status = 0;
    // Returns 0 as long as the scan runs. The call that sees it end also reaps it and fills
    // `status`, so the scan must not be waited for again.
    while (waitpid(scan, &status, WNOHANG) == 0) {
        sqlite3* host = nullptr;
        sqlite3_stmt* query = nullptr;
        // A missing file or view is no failure at first, as the scan may not have created them
        // yet. Once a query has been answered, each step failing here counts as a refusal. The
        // busy limit of 1000 ms lets a query outlast a short lock.
        if (fs::exists(cache) && sqlite3_open_v2(cache.c_str(), &host, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_busy_timeout(host, 1000) == SQLITE_OK &&
            sqlite3_prepare_v2(host, "select count(*) from plugins where status = 'probed'", -1, &query, nullptr) ==
                SQLITE_OK) {
            (sqlite3_step(query) == SQLITE_ROW ? answered : refused) += 1;
        } else if (answered > 0) {
            ++refused;  // the view was there already
        }
        sqlite3_finalize(query);
        sqlite3_close(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(answered, 0) << "no query answered while the scan ran";
    EXPECT_EQ(refused, 0);
    // 1600000000 s and 123456789 ns make 1600000000123456789 in the first column. The second gives
    // the same moment in UTC with the fraction left out.
    EXPECT_EQ(QueryCache(cache, "select mtime_ns || ' ' || modified from plugins where path = '" + slow[0] + "'"),
              std::vector<std::string>{"1600000000123456789 2020-09-13T12:26:40Z"});
}

// A scanner killed while it takes a JSON cache over leaves nothing of the
// take-over (its watchdog removes it), and what one left whose watchdog
// died too goes with the next take-over.
TEST(ScanCacheCommand, AKilledTakeOverLeavesNoImportFiles)
{
    zoqtest::TempDir dir;
    const fs::path cache = dir / "cache.json";
    fs::create_directories(dir / "tree");
    // Enough entries that the take-over takes a while.
    json plugins = json::array();
    for (int i = 0; i < 100000; ++i) {
        const std::string path = "/lib/Plugin" + std::to_string(i) + ".so";
        plugins.push_back(OldCacheEntry(path, 4096, 1690000000000000001, json::array()));
    }
    zoqtest::WriteFile(cache, json{{"version", 1}, {"plugins", plugins}}.dump());
    // Kept for comparison after each signal. The second round starts from the same file, so the
    // first must leave it untouched.
    const std::string bytes = zoqtest::ReadFile(cache);
    for (int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        pid_t scan = Start(ScanArguments(zoqtest::BinDir() / "zoqiinfo", cache, {(dir / "tree").string()}));
        ASSERT_GT(scan, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The import file's appearance is the sign that the take-over has begun; a signal sent
        // earlier would interrupt nothing. Polled each millisecond, because the signal has to
        // arrive before the take-over ends.
        while (NamesStartingWith(dir.path(), "cache.json.import-").empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(scan, signal);
        Wait(scan);
        ASSERT_EQ(zoqtest::ReadFile(cache), bytes) << "the take-over ended before it was interrupted";
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Clean-up after SIGKILL cannot be done by the scanner itself and may come after its end
        // has been seen, so it is given up to 10 s.
        while (!NamesStartingWith(dir.path(), "cache.json.import-").empty() &&
               std::chrono::steady_clock::now() < gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The dot at the end of the prefix leaves out the cache itself and takes in anything named
        // after it, whatever its suffix.
        EXPECT_EQ(NamesStartingWith(dir.path(), "cache.json."), std::set<std::string>{});
    }

    for (const char* leftover : {"cache.json.import-1", "cache.json.import-1-wal", "cache.json.import-x1Y2z3"}) {
        zoqtest::WriteFile(dir / leftover, "left by a scanner killed with its watchdog");
    }
    auto run = Scan({"--cache", cache.string(), (dir / "tree").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Without the dot the prefix includes the cache, which must now be the only name left: the
    // take-over's own files and the three leftovers are gone.
    EXPECT_EQ(NamesStartingWith(dir.path(), "cache.json"), std::set<std::string>{"cache.json"});
    // None of the 100000 paths lies in the scanned folder, yet all are kept: a scan does not drop
    // rows for plug-ins outside the folders it was given.
    EXPECT_EQ(QueryCache(cache, "select count(*) from plugins"), std::vector<std::string>{"100000"});
}

}  // namespace
}  // namespace scantest
