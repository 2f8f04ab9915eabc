// The cache database keeps each result whole, serves it only under the
// conditions that made it, takes a JSON cache over once, never writes a file
// that is not a cache, and loses no row to another scanner or to a kill.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "OldJsonCache.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "scanner/cache/CCacheDatabase.h"
#include "scanner/cache/CJsonCacheFile.h"

namespace fs = std::filesystem;

namespace {

// The first column of every row a query gives, as a user's tool reads the file.
constexpr auto Query = scantest::QueryCache;

// The baseline that stores and lookups share unless a test changes its own copy. Fields not set
// here, such as the memory limit, the isolation and retryFailed, keep their defaults. Some tests
// spell the same numbers out in SQL text, so a change here has to be made there too.
SCacheConditions Conditions()
{
    SCacheConditions conditions;
    conditions.probePath = "/opt/zoq/bin/zoqiinfo";
    conditions.probe = {81920, 1700000000123456789};
    conditions.scannerVersion = "0.2.0";
    conditions.timeLimitMs = 30000;
    return conditions;
}

// The size and modification time that stand for an unchanged plug-in. The rows written by hand for
// schema 3 and for the JSON cache repeat both numbers as literals, and have to agree with them.
const SFileFingerprint kPrint{4096, 1690000000000000001};

// A result with no signal, error, instrument text or description of its own. The exit code is 0
// whatever the status, so a test that needs a believable crash sets those fields itself.
SProbeResult Result(const std::string& path, EProbeStatus status = EProbeStatus::Probed)
{
    SProbeResult result;
    result.path = path;
    result.status = status;
    result.exitCode = 0;
    result.duration = std::chrono::milliseconds(42);
    return result;
}

// A description of a module of one instrument and one effect whose
// controller failed, its names beyond ASCII.
const std::string kDescription =
    "{\"description\":1,\"kind\":\"component\"}\n"
    "{\"class\":0,\"id\":\"5A4F51C0FFEE0001\",\"category\":\"Audio Module Class\",\"subCategories\":\"Instrument\","
    "\"name\":\"Synth\",\"instrument\":true}\n"
    "{\"class\":1,\"id\":\"5A4F51C0FFEE0002\",\"category\":\"Audio Module Class\",\"subCategories\":\"Fx\","
    "\"name\":\"\u00c9cho \u266a\",\"instrument\":false}\n"
    "{\"reading\":0}\n{\"parameters\":0,\"list\":[{\"id\":4201,\"name\":\"Cutoff\",\"units\":[\"Voice\"]}]}\n"
    "{\"result\":0}\n{\"reading\":1}\n{\"failed\":1,\"step\":\"controller\",\"error\":\"it threw\"}\n{\"end\":true}\n";

// The info text is a list of counts and values, one to a line: 2 instruments; Synth with 2
// parameters, 4201 Cutoff under the 2 units Voice and Filter, and -5 Odd under 0 units; then Empty
// with 0 parameters. It covers a negative id, an empty unit path and an instrument without
// parameters.
SProbeResult ProbedComponent(const std::string& path)
{
    SProbeResult result = Result(path);
    result.kind = EPluginKind::Component;
    result.info = "2\nSynth\n2\n4201\nCutoff\n2\nVoice\nFilter\n-5\nOdd\n0\nEmpty\n0\n";
    result.description = kDescription;
    return result;
}

// Leaves out the cached flag, which Lookup sets on what it serves and the stored result does not
// carry. A new field of the result that the cache should keep needs a line here, or its loss goes
// unnoticed.
void ExpectSameResult(const SProbeResult& got, const SProbeResult& want)
{
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.exitCode, want.exitCode);
    EXPECT_EQ(got.signal, want.signal);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.duration, want.duration);
    EXPECT_EQ(got.info, want.info);
    EXPECT_EQ(got.limit, want.limit);
    EXPECT_EQ(got.description, want.description);
    EXPECT_EQ(got.standardOutput, want.standardOutput);
    EXPECT_EQ(got.standardError, want.standardError);
}

// A failed ASSERT returns from this helper alone, not from the test that called it, so the test's
// later checks still run and may fail as well.
void OpenCache(CCacheDatabase* cache, const fs::path& file, const SCacheConditions& importAs = Conditions())
{
    std::string error;
    ASSERT_TRUE(cache->Open(file, importAs, &error)) << error;
}

// The defaults are the conditions and fingerprint most lookups ask with, so a row stored this way
// is expected to be served until one side is changed. The false passed to Store says that the
// result may be kept.
void StoreOrFail(CCacheDatabase* cache, const SProbeResult& result, const SCacheConditions& made = Conditions(),
                 const SFileFingerprint& print = kPrint)
{
    std::string error;
    ASSERT_TRUE(cache->Store(result, print, made, false, &error)) << error;
}

// Runs `sql` (several statements) through a connection of its own, making
// the file when it is missing.
void Execute(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // sqlite3_exec runs the statements one after another and stops at the first that fails; its
    // message is read from the connection, so this has to come before the close.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Gives two lowercase digits for a byte, for use in an SQL x'' literal: the letter O, byte 0x4f,
// gives 4 from the high half and f from the low half. The loop variable is unsigned because a
// negative char would index before the start of the digits.
std::string Hex(const std::string& bytes)
{
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

// The journal of a database that holds one row of a table `stale`, as a
// scanner that was killed leaves it (FILE-wal, not yet moved into FILE).
std::string StaleJournal(const fs::path& folder)
{
    const fs::path file = folder / "stale.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "pragma journal_mode=wal; create table stale(x); insert into stale values('stale')", nullptr,
                 nullptr, nullptr);
    // The journal has to be read while the connection is open: closing the last connection moves
    // its content into the database and deletes it.
    std::string journal = zoqtest::ReadFile(file.string() + "-wal");
    sqlite3_close(db);
    // Leaves nothing of the database behind, so the folder's listing is not disturbed and the
    // returned bytes are all that is left of the table.
    fs::remove(file);
    return journal;
}

// Names of the entries directly in the folder, without descending. A set makes the comparison
// independent of the order in which the directory is read.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Stores one plug-in that was probed and one that crashed, which between them fill the optional
// fields, and reads them back through a second object and through plain SQL. The rows are then
// damaged one column at a time to see which misses give a reason.
TEST(CacheDatabase, KeepsAResultWholeAndShowsItToSql)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    SProbeResult probed = ProbedComponent("/lib/Synth.zoq3");
    SProbeResult crashed = Result("/lib/Crash.so", EProbeStatus::Crashed);
    // A process ended by a signal has no exit code, so this row also checks that an absent code
    // comes back absent and not as 0.
    crashed.exitCode.reset();
    crashed.signal = "SIGSEGV";
    crashed.error = "the plug-in crashed while loading";
    crashed.limit = EProbeLimit::Memory;
    crashed.description = "{\"description\":1,\"kind\":\"legacy\"}\n";
    // The length is given because the text holds a zero byte: 7 letters, the zero, the byte 0xff
    // and the newline make 10. Without it the string would end after "loading", and the bytes that
    // text handling might spoil would not be tested.
    crashed.standardOutput = std::string("loading\0\xff\n", 10);
    crashed.standardError = "Assertion `voices > 0' failed.\n";
    {
        // This object goes out of scope before the second one is opened, so what the lookups below
        // find has come from the file and not from memory.
        CCacheDatabase cache;
        OpenCache(&cache, file);
        StoreOrFail(&cache, probed);
        StoreOrFail(&cache, crashed);
    }
    CCacheDatabase cache;
    OpenCache(&cache, file);
    for (const SProbeResult* want : {&probed, &crashed}) {
        std::optional<SProbeResult> got = cache.Lookup(want->path, kPrint, Conditions());
        ASSERT_TRUE(got) << want->path;
        EXPECT_TRUE(got->cached);
        ExpectSameResult(*got, *want);
    }

    EXPECT_EQ(Query(file, "select path || ' ' || status from plugins order by path"),
              (std::vector<std::string>{"/lib/Crash.so crashed", "/lib/Synth.zoq3 probed"}));
    EXPECT_EQ(Query(file, "select status from plugins where path = '/lib/Synth.zoq3'"),
              std::vector<std::string>{"probed"});
    // The journal mode is kept in the file itself, so a separate connection sees the mode the
    // cache chose.
    EXPECT_EQ(Query(file, "pragma journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(Query(file, "pragma user_version"),
              std::vector<std::string>{std::to_string(CCacheDatabase::kSchemaVersion)});

    EXPECT_EQ(Query(file, "select stderr from plugins where path = '/lib/Crash.so'"),
              std::vector<std::string>{crashed.standardError});

    // A row this scanner cannot read is a miss with a reason, not a crash.
    Execute(file, "update results set status = 'bogus' where path = '/lib/Crash.so'");
    // The damage is written to the table `results`, since `plugins` is a view over it. Fingerprint
    // and conditions still match, so the status is the one thing that can cause the miss.
    std::string error;
    EXPECT_FALSE(cache.Lookup(crashed.path, kPrint, Conditions(), &error));
    EXPECT_NE(error.find("/lib/Crash.so"), std::string::npos) << error;
    // So is a description that is none, and a row made without one is never
    // taken for a plug-in without classes.
    Execute(file, "update results set description = x'7b7d0a' where path = '/lib/Synth.zoq3'");
    EXPECT_FALSE(cache.Lookup(probed.path, kPrint, Conditions(), &error));
    EXPECT_NE(error.find("unreadable description for /lib/Synth.zoq3"), std::string::npos) << error;
    Execute(file, "update results set description = NULL where path = '/lib/Synth.zoq3'");
    // The text of the miss before would still be there, and the check is that a row without a
    // description gives no reason at all.
    error.clear();
    EXPECT_FALSE(cache.Lookup(probed.path, kPrint, Conditions(), &error));
    EXPECT_EQ(error, "");
}

// Two paths that are not valid UTF-8 and differ in one byte would become the same key if stray
// bytes were replaced, and the second store would overwrite the first. Different statuses show
// which row a lookup got.
TEST(CacheDatabase, PathsThatDifferOnlyInStrayBytesStayTwoRows)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    const std::string first = "/lib/Synth\xff.so";
    const std::string second = "/lib/Synth\xfe.so";
    const std::string accented = "/lib/Synth\xc3\xa9.so";  // well-formed UTF-8
    StoreOrFail(&cache, Result(first, EProbeStatus::Probed));
    StoreOrFail(&cache, Result(second, EProbeStatus::Crashed));
    StoreOrFail(&cache, Result(accented, EProbeStatus::Listed));

    EXPECT_EQ(cache.Lookup(first, kPrint, Conditions())->status, EProbeStatus::Probed);
    EXPECT_EQ(cache.Lookup(second, kPrint, Conditions())->status, EProbeStatus::Crashed);
    EXPECT_EQ(cache.Lookup(accented, kPrint, Conditions())->path, accented);
    // The accented path is valid UTF-8 and is kept as text; the other two are kept as blobs.
    // SQLite sorts text before blobs, so the text comes first.
    EXPECT_EQ(Query(dir / "cache.db", "select typeof(path) from plugins order by path"),
              (std::vector<std::string>{"text", "blob", "blob"}));
    // In SQLite a blob is never equal to a text, so this comparison with an ordinary string
    // literal finds the row because the path was kept as text.
    EXPECT_EQ(Query(dir / "cache.db", "select status from plugins where path = '" + accented + "'"),
              std::vector<std::string>{"listed"});
}

// A table of cases run against one database. Each case changes the baseline once for the store and
// once for the lookup, and says whether the row should still be served.
TEST(CacheDatabase, ServesARowOnlyUnderTheConditionsThatMadeIt)
{
    using Change = std::function<void(SCacheConditions*, SFileFingerprint*)>;
    struct SCase {
        std::string name;
        // The status the row is stored with; it matters because a limit counts for some outcomes
        // and not for others.
        EProbeStatus stored;
        // Applied to the baseline just before the lookup, so it describes the scan that asks.
        Change now;
        bool served;
        // Applied to the baseline before the store, so it describes the scan that made the row. It
        // does nothing by default, and stands after the required fields so that many cases can
        // leave it out.
        Change made = [](SCacheConditions*, SFileFingerprint*) {};
        EProbeLimit cut = EProbeLimit::None;  // the limit the stored probe reached
    };
    auto same = [](SCacheConditions*, SFileFingerprint*) {};
    // Builds a change that can stand on either side of a case, as the limit of the scan that asks
    // or of the one that made the row. The number is copied into the inner lambda, since the
    // parameter is gone by the time the change runs. A value of 0 means no limit.
    auto memory = [](uint64_t mib) {
        return [mib](SCacheConditions* c, SFileFingerprint*) { c->memoryLimitMib = mib; };
    };
    // The limit rules are one-sided. A probe that timed out at 30000 ms says nothing about 30001
    // ms, so it is a miss there, but at 5000 ms it would time out as well and is served. In the
    // same way a crash at a memory limit of 256 MiB is a miss under 512 or no limit, and is served
    // under 128.
    std::vector<SCase> cases = {
        {"same conditions", EProbeStatus::Probed, same, true},
        {"plug-in changed", EProbeStatus::Probed, [](auto*, auto* print) { print->modified += 1; }, false},
        {"plug-in grew", EProbeStatus::Probed, [](auto*, auto* print) { print->size += 1; }, false},
        {"probe moved", EProbeStatus::Probed, [](auto* now, auto*) { now->probePath += "2"; }, false},
        {"probe rebuilt", EProbeStatus::Probed, [](auto* now, auto*) { now->probe.modified += 1; }, false},
        {"probe resized", EProbeStatus::Probed, [](auto* now, auto*) { now->probe.size += 1; }, false},
        {"other scanner", EProbeStatus::Probed, [](auto* now, auto*) { now->scannerVersion = "0.3.0"; }, false},
        {"other isolation", EProbeStatus::Probed, [](auto* now, auto*) { now->isolation = "isolate"; }, false},
        {"isolation dropped", EProbeStatus::Probed, same, false,
         [](auto* made, auto*) { made->isolation = "isolate"; }},
        // A limit counts only where it may have cut the probe short.
        {"larger time limit, probed", EProbeStatus::Probed, [](auto* now, auto*) { now->timeLimitMs = 60000; }, true},
        {"larger time limit, crashed", EProbeStatus::Crashed, [](auto* now, auto*) { now->timeLimitMs = 60000; }, true},
        {"larger time limit, timed out", EProbeStatus::TimedOut, [](auto* now, auto*) { now->timeLimitMs = 30001; },
         false},
        {"same time limit, timed out", EProbeStatus::TimedOut, same, true},
        {"smaller time limit, timed out", EProbeStatus::TimedOut, [](auto* now, auto*) { now->timeLimitMs = 5000; },
         true},
        {"memory limit set, probed", EProbeStatus::Probed, memory(256), true},
        {"memory limit lifted, probed", EProbeStatus::Probed, memory(0), true, memory(256)},
        {"memory limit lifted, not-instrument", EProbeStatus::NotInstrument, memory(0), true, memory(256)},
        {"memory limit set, crashed", EProbeStatus::Crashed, memory(256), true},
        {"smaller memory limit, crashed", EProbeStatus::Crashed, memory(256), true, memory(512)},
        {"same memory limit, crashed", EProbeStatus::Crashed, memory(256), true, memory(256)},
        // The default memory limit follows --jobs: a row the limit did not
        // cut stands under any other.
        {"larger memory limit, crashed", EProbeStatus::Crashed, memory(512), true, memory(256)},
        {"larger memory limit, timed out", EProbeStatus::TimedOut, memory(512), true, memory(256), EProbeLimit::Time},
        {"larger memory limit, crashed at it", EProbeStatus::Crashed, memory(512), false, memory(256),
         EProbeLimit::Memory},
        {"memory limit lifted, crashed at it", EProbeStatus::Crashed, memory(0), false, memory(256),
         EProbeLimit::Memory},
        {"larger memory limit, cannot-load at it", EProbeStatus::CannotLoad, memory(512), false, memory(256),
         EProbeLimit::Memory},
        {"smaller memory limit, crashed at it", EProbeStatus::Crashed, memory(128), true, memory(256),
         EProbeLimit::Memory},
    };
    // The outcomes that stand even when the scan is asked to retry failures; a row with another
    // status is probed again then.
    const std::set<EProbeStatus> settled = {EProbeStatus::Probed, EProbeStatus::Listed, EProbeStatus::Ignored,
                                            EProbeStatus::NotInstrument};
    // The cases come from the table of status names, so a status added there is tested without
    // further work, and is expected to be retried unless it is also listed as settled.
    for (const auto& [status, name] : kProbeStatusNames) {
        // A failed probe is not kept by Store, so its lookup would miss whatever retryFailed did
        // and the case would prove nothing.
        if (status != EProbeStatus::Failed) {
            cases.push_back({"retry failed, " + std::string(name), status,
                             [](auto* now, auto*) { now->retryFailed = true; }, settled.contains(status)});
        }
    }

    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    for (size_t i = 0; i < cases.size(); ++i) {
        // Every case has a path of its own, so its row cannot replace or answer for that of
        // another case in the shared database.
        const std::string path = "/lib/P" + std::to_string(i) + ".so";
        SCacheConditions made = Conditions();
        SFileFingerprint print = kPrint;
        cases[i].made(&made, &print);
        SProbeResult stored = Result(path, cases[i].stored);
        stored.limit = cases[i].cut;
        StoreOrFail(&cache, stored, made, print);
        SCacheConditions now = Conditions();
        // The fingerprint is set back to the baseline, or a change made for the store would carry
        // over into the lookup.
        print = kPrint;
        cases[i].now(&now, &print);
        EXPECT_EQ(cache.Lookup(path, print, now).has_value(), cases[i].served) << cases[i].name;
    }
}

// Two objects on one file stand for two scanners. The first holds a read open while the second
// writes, which must neither block the writer nor change what the reader sees until the read ends.
TEST(CacheDatabase, LookupsShareOneReadThatHoldsNoWriterBack)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    // The first argument, a callback that can interrupt a wait, is left empty; the second keeps a
    // wait for the lock to 100 ms, so a blocked writer would not stall the test for long.
    CCacheDatabase other({}, std::chrono::milliseconds(100));
    OpenCache(&cache, dir / "cache.db");
    OpenCache(&other, dir / "cache.db");
    StoreOrFail(&cache, Result("/lib/A.so"));
    std::string error;
    ASSERT_TRUE(cache.BeginLookups(&error)) << error;
    EXPECT_TRUE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
    // Another scanner writes meanwhile; its row is seen once the read ends.
    StoreOrFail(&other, Result("/lib/B.so"));
    // The row is in the file by now, but the open read still sees the database as it was before
    // that write.
    EXPECT_FALSE(cache.Lookup("/lib/B.so", kPrint, Conditions()));
    cache.EndLookups();
    // Besides ending the old view, this shows that the row did reach the file during the read: a
    // row still waiting inside the other object could not be seen from here.
    EXPECT_TRUE(cache.Lookup("/lib/B.so", kPrint, Conditions()));
    StoreOrFail(&cache, Result("/lib/C.so"));
    // The object that held the read can write again after EndLookups, and the other one sees its
    // row.
    EXPECT_TRUE(other.Lookup("/lib/C.so", kPrint, Conditions()));
}

// Results that describe the run and not the plug-in must not be remembered. Store skips them and
// still answers true, since there is no error for the caller to report.
TEST(CacheDatabase, KeepsNoResultOfTheRunItself)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    std::string error;
    StoreOrFail(&cache, Result("/lib/Known.so", EProbeStatus::Probed));
    // A failed probe, or a result the caller knows came from this run, leaves
    // the earlier row as it was and adds none.
    EXPECT_TRUE(cache.Store(Result("/lib/Known.so", EProbeStatus::Failed), kPrint, Conditions(), false, &error));
    // The same conditions and fingerprint are used as for the first store, so if this had replaced
    // the row, the lookup below would find the new status.
    EXPECT_TRUE(cache.Store(Result("/lib/Known.so", EProbeStatus::UnreadableInfo), kPrint, Conditions(), true, &error));
    EXPECT_TRUE(cache.Store(Result("/lib/New.so", EProbeStatus::Failed), kPrint, Conditions(), false, &error));
    EXPECT_TRUE(cache.Store(Result("/lib/New.so", EProbeStatus::Listed), kPrint, Conditions(), true, &error));

    EXPECT_EQ(cache.Lookup("/lib/Known.so", kPrint, Conditions())->status, EProbeStatus::Probed);
    EXPECT_FALSE(cache.Lookup("/lib/New.so", kPrint, Conditions()));
}

// Also past what other scanners left beside it: the journal of a database
// that was there before, and the files of a take-over that was killed.
TEST(CacheDatabase, TakesAJsonCacheOverOnce)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.json";
    CJsonCacheFile::Entries entries;
    // One entry worth keeping, one that reached the time limit and one whose probe failed. The
    // query below finds the first two: the failed entry is left behind in the take-over, as Store
    // would leave it.
    for (EProbeStatus status : {EProbeStatus::Probed, EProbeStatus::TimedOut, EProbeStatus::Failed}) {
        SProbeResult result = ProbedComponent("/lib/" + std::string(NameOf(status)) + ".zoq3");
        result.status = status;
        entries[result.path] = {kPrint, result};
    }
    std::string error;
    ASSERT_TRUE(cachetest::WriteOldJsonCache(file, entries, &error)) << error;
    // This is the name SQLite would look for beside a database called cache.json. If the file
    // became a database with the journal still there, SQLite could read the journal into it and
    // the table `stale` would appear.
    zoqtest::WriteFile(dir / "cache.json-wal", StaleJournal(dir.path()));
    // Names as a take-over gives its working files, with the companions SQLite keeps beside a
    // database. Both forms of the ending, digits and mixed letters, have to be cleared away.
    for (const char* leftover : {"cache.json.import-99999999", "cache.json.import-99999999-wal",
                                 "cache.json.import-99999999-shm", "cache.json.import-Ab3dEf"}) {
        zoqtest::WriteFile(dir / leftover, "left by a killed scanner");
    }
    // An unusual mode, readable by the group and closed to others, so that a database made with
    // default permissions in place of the JSON file would be noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        CCacheDatabase cache;
        OpenCache(&cache, file);
        EXPECT_EQ(Query(file, "select path || ' ' || status || ' ' || ifnull(description, 'none') from plugins"
                              " order by path"),
                  (std::vector<std::string>{"/lib/probed.zoq3 probed none", "/lib/timed-out.zoq3 timed-out none"}));
        EXPECT_EQ(Query(file, "select name from sqlite_schema where name = 'stale'"), std::vector<std::string>{});
        // Its rows hold no description: every plug-in is probed once more.
        EXPECT_FALSE(cache.Lookup("/lib/probed.zoq3", kPrint, Conditions()));
        EXPECT_FALSE(cache.Lookup("/lib/timed-out.zoq3", kPrint, Conditions()));
        // This one misses for another reason than the two above: it has no row at all.
        EXPECT_FALSE(cache.Lookup("/lib/failed.zoq3", kPrint, Conditions()));
        StoreOrFail(&cache, Result("/lib/New.so"));
        // Replaces the row that was taken over without a description; the second object below has
        // to be given this complete version.
        StoreOrFail(&cache, ProbedComponent("/lib/probed.zoq3"));
    }
    // An SQLite file begins with these 15 characters and a zero byte. The length is given so that
    // the zero is part of the comparison.
    EXPECT_EQ(zoqtest::ReadFile(file).substr(0, 16), std::string("SQLite format 3\0", 16));
    // The object was closed at the end of the block, so the database's own journal and shared
    // memory file are gone as well as the leftovers.
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"cache.json"});
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The file is a database now, so this open has to take it as it is. A second take-over would
    // lose the row stored since the first.
    CCacheDatabase again;
    OpenCache(&again, file);
    EXPECT_TRUE(again.Lookup("/lib/New.so", kPrint, Conditions()));
    std::optional<SProbeResult> probed = again.Lookup("/lib/probed.zoq3", kPrint, Conditions());
    ASSERT_TRUE(probed);
    ExpectSameResult(*probed, ProbedComponent("/lib/probed.zoq3"));
}

// Tries to open files of many kinds that are not this cache, and checks that Open refuses them
// with an error naming the path and that the folder is left byte for byte as it was.
TEST(CacheDatabase, NeverWritesAFileThatIsNotItsCache)
{
    zoqtest::TempDir dir;
    // Plain text, JSON of another version, JSON of the right version that breaks off, and binary
    // data: each has to be refused, though the second and third begin much like a JSON cache.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "remember the milk\n"},
        {"other.json", "{\"version\": 7, \"plugins\": []}"},
        {"cut.json", "{\"version\": 1, \"plugins\": [{\"size\": 1"},
        {"binary", std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\0",
                               10)},
    };
    for (const auto& [name, content] : files) {
        zoqtest::WriteFile(dir / name, content);
    }
    // A journal left beside a file that is no database is never read into it.
    const std::string journal = StaleJournal(dir.path());
    // With an empty journal the files written below would be harmless, and the test would pass
    // without having tried anything.
    ASSERT_FALSE(journal.empty());
    for (const auto& [name, content] : files) {
        zoqtest::WriteFile(dir / (name + "-wal"), journal);
    }
    // A sound SQLite database that lacks the cache's application id, so it belongs to some other
    // program.
    Execute(dir / "other.db", "create table notes(text); insert into notes values('mine')");
    Execute(dir / "newer.db", "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                                  "; pragma user_version = 99; create table plugins(future)");
    // Neither a folder nor a named pipe can be a cache. Opening a pipe for reading waits until
    // something writes to it, so a scanner that opened it without looking first would hang here.
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    const std::set<std::string> before = Listing(dir.path());
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before) {
        // The folder and the pipe are left out, as reading the pipe would block; for those two the
        // listing is the check.
        if (fs::is_regular_file(dir / name)) {
            bytes[name] = zoqtest::ReadFile(dir / name);
        }
    }
    for (const std::string& name : before) {
        // The journals are not opened as caches themselves. They are still in the recorded bytes,
        // so a change to one would show at the end.
        if (name.ends_with("-wal")) {
            continue;
        }
        CCacheDatabase cache;
        std::string error;
        EXPECT_FALSE(cache.Open(dir / name, Conditions(), &error)) << name;
        EXPECT_NE(error.find((dir / name).string()), std::string::npos) << error;
        EXPECT_FALSE(cache.IsOpen());
    }
    // Shows that a refused open neither removes an entry nor leaves one behind, such as a new
    // journal or a working file of a take-over.
    EXPECT_EQ(Listing(dir.path()), before);
    for (const auto& [name, content] : bytes) {
        EXPECT_EQ(zoqtest::ReadFile(dir / name), content) << name;
    }
}

// Schema 4 kept the file clock's times under the table's name: its rows
// stand, their times in Unix nanoseconds, and the table is behind the view.
// What a killed take-over left beside it goes on the way.
TEST(CacheDatabase, KeepsTheRowsOfSchema4WithTheirTimesAsUnixTime)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    const SCacheConditions made = Conditions();
    // The table is written out in full because the current code no longer makes this form. The
    // values come from the baseline, so the row matches a lookup under the same conditions, and it
    // has a description, without which it would be a miss.
    Execute(file, "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                      "; pragma user_version = 4; create table plugins (path BLOB PRIMARY KEY NOT NULL, size "
                      "INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, kind TEXT NOT NULL, status TEXT NOT NULL, "
                      "exit_code INTEGER, signal TEXT, error TEXT, duration_ms INTEGER NOT NULL, instruments BLOB NOT "
                      "NULL, probe_path BLOB NOT NULL, probe_size INTEGER NOT NULL, probe_mtime_ns INTEGER NOT NULL, "
                      "scanner_version TEXT NOT NULL, time_limit_ms INTEGER NOT NULL, memory_limit_mib INTEGER NOT "
                      "NULL, isolation TEXT NOT NULL, limit_reached TEXT, description BLOB, stdout BLOB NOT NULL, "
                      "stderr BLOB NOT NULL); insert into plugins values ('/lib/A.so', " +
                      std::to_string(kPrint.size) + ", " + std::to_string(kPrint.modified) +
                      ", 'legacy', 'not-instrument', 8, NULL, NULL, 42, x'', '" + made.probePath + "', " +
                      std::to_string(made.probe.size) + ", " + std::to_string(made.probe.modified) + ", '" +
                      made.scannerVersion + "', 30000, 0, '', NULL, x'" +
                      Hex("{\"description\":1,\"kind\":\"legacy\"}\n") + "', x'', x'')");
    zoqtest::WriteFile(dir / "cache.db.import-12345", "left by a killed scanner");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    // The caller still gives the fingerprint in the file clock's time, so a hit shows that the
    // converted times are compared on the same footing.
    EXPECT_TRUE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
    using namespace std::chrono;
    // Where the file clock starts is up to the standard library, so the expected value is worked
    // out by conversion and not written as a constant.
    auto unixNs = [](int64_t fileClock) {
        const auto time = file_clock::to_sys(file_clock::time_point(nanoseconds(fileClock)));
        return std::to_string(duration_cast<nanoseconds>(time.time_since_epoch()).count());
    };
    // Both times are checked, the plug-in's and the probe's: converting one and not the other
    // would turn every row into a miss.
    EXPECT_EQ(Query(file, "select mtime_ns || ' ' || probe_mtime_ns from results"),
              std::vector<std::string>{unixNs(kPrint.modified) + " " + unixNs(made.probe.modified)});
    EXPECT_EQ(Query(file, "select type from sqlite_schema where name = 'plugins'"), std::vector<std::string>{"view"});
    // The cache is still open, so its journal and shared memory file belong here; what has to be
    // gone is the import leftover.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"cache.db", "cache.db-shm", "cache.db-wal"}));
}

// The file has the cache's application id but no user_version, which SQLite then reports as 0, and
// a table whose columns do not fit. Open has to replace that table, or the store that follows
// would fail.
TEST(CacheDatabase, BringsACacheOfAnOlderSchemaUpToDate)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    Execute(file, "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                      "; create table plugins(path, outdated)");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    StoreOrFail(&cache, Result("/lib/A.so"));
    EXPECT_TRUE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
    EXPECT_EQ(Query(file, "pragma user_version"),
              std::vector<std::string>{std::to_string(CCacheDatabase::kSchemaVersion)});
}

// The cache of the scanner before descriptions (schema 3) holds rows a
// plug-in's classes are missing from: they are dropped, and each plug-in is
// probed once more.
TEST(CacheDatabase, DropsTheRowsOfTheScannerBeforeDescriptions)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    // This older form ends at limit_reached and has no columns for a description or for the
    // probe's output. The numbers typed here equal those of the baseline conditions and
    // fingerprint, so the miss below cannot come from a changed plug-in or probe.
    Execute(file, "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                      "; pragma user_version = 3; create table plugins (path BLOB PRIMARY KEY NOT NULL, size "
                      "INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, kind TEXT NOT NULL, status TEXT NOT NULL, "
                      "exit_code INTEGER, signal TEXT, error TEXT, duration_ms INTEGER NOT NULL, instruments BLOB NOT "
                      "NULL, probe_path BLOB NOT NULL, probe_size INTEGER NOT NULL, probe_mtime_ns INTEGER NOT NULL, "
                      "scanner_version TEXT NOT NULL, time_limit_ms INTEGER NOT NULL, memory_limit_mib INTEGER NOT "
                      "NULL, isolation TEXT NOT NULL, limit_reached TEXT); insert into plugins values ('/lib/A.so', "
                      "4096, 1690000000000000001, 'legacy', 'not-instrument', 8, NULL, NULL, 42, x'', "
                      "'/opt/zoq/bin/zoqiinfo', 81920, 1700000000123456789, '0.2.0', 30000, 0, '', NULL)");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    EXPECT_FALSE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
    // The row is really removed and not just passed over by Lookup, so a user's own query does not
    // see it either.
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{"0"});
    StoreOrFail(&cache, Result("/lib/A.so", EProbeStatus::NotInstrument));
    EXPECT_TRUE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
}

// Runs `work` in a child process and answers its pid; the child ends with
// 0 when `work` answered true.
pid_t InChild(const std::function<bool()>& work)
{
    // The calling test should have no cache open at this point, because an SQLite connection must
    // not be carried across a fork. The tests here open theirs inside the child, or in the parent
    // after the children have ended.
    pid_t child = fork();
    if (child == 0) {
        // _exit leaves without running the exit handlers or flushing the output buffers copied
        // from the parent, which would otherwise print the test's buffered text twice.
        _exit(work() ? 0 : 1);
    }
    return child;
}

// Waits for the child and folds both ways of ending into one number, as a shell does: a normal
// exit gives its code, and a child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
int ExitOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The work of one scanner in a child process: open, store `count` rows, then push through the ones
// that had to wait. It stops at the first failure and answers false, which InChild turns into exit
// code 1.
bool StoreMany(const fs::path& file, const std::string& prefix, int count)
{
    CCacheDatabase cache;
    std::string error;
    bool stored = cache.Open(file, Conditions(), &error);
    for (int i = 0; stored && i < count; ++i) {
        stored = cache.Store(Result(prefix + std::to_string(i) + ".so"), kPrint, Conditions(), false, &error);
    }
    // Rows that met the other's write wait for the end, as in a scan.
    stored = stored && cache.StoreWaiting(std::chrono::seconds(10), &error).lost == 0;
    if (!stored) {
        // A failed expectation in a child would not reach the parent's test result, so the reason
        // goes to standard error and the exit code carries the verdict.
        fprintf(stderr, "%s\n", error.c_str());
    }
    return stored;
}

// Two processes write to the same file at once, under paths that do not overlap, so the right
// outcome is the sum of both: 2 * 300 = 600 rows.
TEST(CacheDatabase, ScannersSharingOneFileLoseNoRow)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    constexpr int kRows = 300;
    // Both start on a missing file, so both also make it at once.
    pid_t first = InChild([&] { return StoreMany(file, "/one/P", kRows); });
    pid_t second = InChild([&] { return StoreMany(file, "/two/P", kRows); });
    EXPECT_EQ(ExitOf(first), 0);
    EXPECT_EQ(ExitOf(second), 0);

    // Opened after both children have ended, so the rows are read from the file as they left it.
    CCacheDatabase cache;
    OpenCache(&cache, file);
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{std::to_string(2 * kRows)});
    for (int i = 0; i < kRows; ++i) {
        EXPECT_TRUE(cache.Lookup("/one/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
        EXPECT_TRUE(cache.Lookup("/two/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
    }
}

// Four processes find the same JSON file and each may try to turn it into a database. If one
// replaced a database that another had already made, rows stored in between would be lost.
TEST(CacheDatabase, ScannersOpeningOneJsonCacheAtOnceTakeItOverOnce)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.json";
    CJsonCacheFile::Entries entries;
    // A single old entry is enough to tell the outcomes apart: it has to arrive, and no process
    // may lose it for the others.
    entries["/lib/Old.so"] = {kPrint, Result("/lib/Old.so")};
    std::string error;
    ASSERT_TRUE(cachetest::WriteOldJsonCache(file, entries, &error)) << error;

    std::vector<pid_t> children;
    for (int k = 0; k < 4; ++k) {
        children.push_back(InChild([&, k] { return StoreMany(file, "/w" + std::to_string(k) + "/P", 50); }));
    }
    for (pid_t child : children) {
        EXPECT_EQ(ExitOf(child), 0);
    }
    // Four children with 50 rows each and the one old entry make 201.
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{"201"});
    // No working file of any of the four may stay behind, whether its take-over won or came too
    // late.
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"cache.json"});
}

// Four threads store and look up through the same object without any lock of their own, so the
// object has to order the calls itself.
TEST(CacheDatabase, WorkerThreadsShareOneObject)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int k = 0; k < 4; ++k) {
        workers.emplace_back([&, k] {
            for (int i = 0; i < 100; ++i) {
                const std::string path = "/t" + std::to_string(k) + "/P" + std::to_string(i) + ".so";
                std::string error;
                bool stored = cache.Store(Result(path), kPrint, Conditions(), false, &error);
                // Counts a failure unless the store succeeded and the row can be read back at once
                // by the thread that wrote it. The counter is atomic because the workers share it.
                failures += stored && cache.Lookup(path, kPrint, Conditions()) ? 0 : 1;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures, 0);
    // 4 threads with 100 paths each; a lower count would mean that a store reported success and
    // its row was lost.
    EXPECT_EQ(Query(dir / "cache.db", "select count(*) from plugins"), std::vector<std::string>{"400"});
}

// A child stores rows without end and reports each one through a pipe after Store has returned.
// The parent kills it in the middle of its work and then expects every reported row to be in the
// file.
TEST(CacheDatabase, AKilledScanLosesOnlyTheProbesInFlight)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    int acknowledged[2];
    ASSERT_EQ(pipe(acknowledged), 0);
    pid_t child = InChild([&] {
        close(acknowledged[0]);
        CCacheDatabase cache;
        std::string error;
        if (!cache.Open(file, Conditions(), &error)) {
            return false;
        }
        // The loop has no end of its own: the child leaves it by being killed, or by a failed
        // store or report.
        for (int i = 0;; ++i) {
            if (!cache.Store(Result("/k/P" + std::to_string(i) + ".so"), kPrint, Conditions(), false, &error) ||
                write(acknowledged[1], &i, sizeof i) != sizeof i) {
                return false;
            }
        }
    });
    // The parent has to close its copy of the writing end. Otherwise a child that died early would
    // leave the read below waiting for ever, as the pipe would still count as open for writing.
    close(acknowledged[1]);
    int last = -1;
    int value = 0;
    // Goes on until number 300 has arrived, that is 301 rows, or until the pipe ends because the
    // child is gone.
    while (last < 300 && read(acknowledged[0], &value, sizeof value) == sizeof value) {
        last = value;
    }
    kill(child, SIGKILL);
    // Confirms that the child was still at work when the signal came and did not stop by itself on
    // an error.
    EXPECT_EQ(ExitOf(child), 128 + SIGKILL);
    close(acknowledged[0]);
    // If the pipe ended early, too few rows would have been reported for the loop below to mean
    // much.
    ASSERT_GE(last, 300);

    CCacheDatabase cache;
    OpenCache(&cache, file);
    EXPECT_EQ(Query(file, "pragma integrity_check"), std::vector<std::string>{"ok"});
    // Rows after the last number read may or may not be there, since the child went on until the
    // signal arrived, so they are not checked.
    for (int i = 0; i <= last; ++i) {
        EXPECT_TRUE(cache.Lookup("/k/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
    }
}

// Also the rows of files inside a bundle that was found (an older scanner
// stored the executable it was given under its own path): they still exist,
// but are never served.
TEST(CacheDatabase, ForgetsPluginsThatAreGoneFromTheScannedFolders)
{
    zoqtest::TempDir dir;
    const std::string scanned = (dir / "A").string();
    const std::string bundle = scanned + "/Synth.bundle";
    const std::string unscannedBundle = (dir / "B/Other.bundle").string();
    // Synth.bundle.so begins with the bundle's path without lying inside it, so matching bare
    // prefixes would drop it by mistake. The last path lies inside a bundle that was found, but
    // outside the scanned folder, and keeps its row.
    const std::vector<std::string> present = {scanned + "/Kept.so", scanned + "/Unlisted.so", bundle,
                                              scanned + "/Synth.bundle.so", unscannedBundle + "/Contents/Other.so"};
    // The first three are not on the disk, one of them with a stray byte in its name. The last two
    // are, and are dropped because they lie inside the bundle that was found.
    const std::vector<std::string> dropped = {scanned + "/Gone.so", scanned + "/Sub/Gone.bundle",
                                              scanned + "/Stray\xff.so", bundle + "/Contents/x86_64-linux/Synth.so",
                                              bundle + "/Contents/Inner.bundle"};
    // Missing files outside the scanned folder. AB begins with the same letters as the folder A,
    // so it shows that whole folder names are compared.
    const std::vector<std::string> elsewhere = {(dir / "AB/Gone.so").string(), (dir / "B/Gone.so").string()};
    // These files are made on disk; the entries left out are the bundle itself, which exists as
    // the folder around two of them, and the paths that are meant to be gone.
    for (const std::string& path : {present[0], present[1], present[3], present[4], dropped[3], dropped[4]}) {
        zoqtest::WriteFile(path, "module");
    }
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    for (const auto* paths : {&present, &dropped, &elsewhere}) {
        for (const std::string& path : *paths) {
            StoreOrFail(&cache, Result(path));
        }
    }
    // Unlisted.so exists but was not found (say, its folder could not be
    // read): it keeps its row.
    std::string error;
    // The first list holds the folders that were scanned, the second the plug-ins found. A row can
    // go only when its path is under a folder of the first list.
    ASSERT_TRUE(cache.ForgetMissing({scanned}, {scanned + "/Kept.so", bundle, unscannedBundle}, &error)) << error;
    for (const auto* paths : {&present, &elsewhere}) {
        for (const std::string& path : *paths) {
            EXPECT_TRUE(cache.Lookup(path, kPrint, Conditions())) << path;
        }
    }
    for (const std::string& path : dropped) {
        EXPECT_FALSE(cache.Lookup(path, kPrint, Conditions())) << path;
    }
}

// A host that holds the write lock (BEGIN IMMEDIATE) holds no store back:
// the rows wait, and go in with the next store that gets the lock, or at the
// end, which waits for it until interrupted or out of time.
TEST(CacheDatabase, RowsWaitForAnotherWriterWithoutHoldingTheStoresBack)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    std::atomic<int> asked{0};
    // The callback turns true at its sixth call, so this object gives up by being interrupted,
    // long before its hour is over.
    CCacheDatabase patient([&] { return ++asked > 5; }, std::chrono::hours(1));
    CCacheDatabase hasty({}, std::chrono::hours(1));
    CCacheDatabase waiting({}, std::chrono::hours(1));
    CCacheDatabase next({}, std::chrono::hours(1));
    // The caches are opened before the lock is taken, because opening may itself have to write to
    // the file.
    for (CCacheDatabase* cache : {&patient, &hasty, &waiting, &next}) {
        OpenCache(cache, file);
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Takes the write lock at once and keeps it until COMMIT, without changing anything; readers
    // are not held up by it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Each store answers at once, though every object would wait an hour.
    std::string error;
    for (CCacheDatabase* cache : {&patient, &hasty, &waiting, &next}) {
        EXPECT_TRUE(cache->Store(Result("/lib/A.so"), kPrint, Conditions(), false, &error)) << error;
    }
    // This object now has two rows waiting, which the counts at the end rely on.
    EXPECT_TRUE(next.Store(Result("/lib/B.so"), kPrint, Conditions(), false, &error)) << error;
    // A row that waits is not served, not even by the object that holds it: Lookup answers from
    // the file.
    EXPECT_FALSE(next.Lookup("/lib/A.so", kPrint, Conditions()));

    // One row was waiting, and the interruption ends the wait with that row given up, so it counts
    // in both numbers.
    CCacheDatabase::SWaited waited = patient.StoreWaiting(std::chrono::hours(1), &error);
    EXPECT_EQ(waited.rows, 1u);
    EXPECT_EQ(waited.lost, 1u);
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    error.clear();
    // Here the time given runs out and not the object's own hour. The message counts in whole
    // seconds, so 20 ms appears as 1 s.
    EXPECT_EQ(hasty.StoreWaiting(std::chrono::milliseconds(20), &error).lost, 1u);
    EXPECT_NE(error.find("still held 1 s after the probes ended"), std::string::npos) << error;

    // The other writer finishes while the end waits: the row goes through.
    std::thread finisher([&] {
        // Long enough for StoreWaiting to begin while the lock is held, and tiny beside the hour
        // it may wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    error.clear();
    waited = waiting.StoreWaiting(std::chrono::hours(1), &error);
    // The thread uses the other connection, so it has to end before that connection is closed.
    finisher.join();
    sqlite3_close(other);
    EXPECT_EQ(waited.rows, 1u);
    EXPECT_EQ(waited.lost, 0u);
    EXPECT_EQ(error, "");
    // The rows that waited go in with the next store that gets the lock.
    EXPECT_TRUE(next.Store(Result("/lib/C.so"), kPrint, Conditions(), false, &error)) << error;
    // Looked up through an object that gave up its own row, so what it finds has come through the
    // file from the others.
    for (const char* path : {"/lib/A.so", "/lib/B.so", "/lib/C.so"}) {
        EXPECT_TRUE(hasty.Lookup(path, kPrint, Conditions())) << path;
    }
    // The two rows that had to wait are counted here although the store of C has already written
    // them. C got the lock straight away and is not counted.
    waited = next.StoreWaiting(std::chrono::hours(1), &error);
    EXPECT_EQ(waited.rows, 2u);
    EXPECT_EQ(waited.lost, 0u);
}

// Instruments were once kept as JSON and are now the info text. An old table is emptied on
// opening, a new row holds the text byte for byte, and text that cannot be read back is a miss.
TEST(CacheDatabase, KeepsTheInstrumentsAsTheInfoTextAndRebuildsTheJsonSchema)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    // A cache of schema 1, which kept the instruments as JSON.
    Execute(file, "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                      "; pragma user_version = 1; create table plugins(path blob primary key, instruments blob);"
                      " insert into plugins values ('/lib/Old.so', '[{\"name\": \"Old\", \"parameters\": []}]')");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{"0"});

    const SProbeResult probed = ProbedComponent("/lib/Synth.zoq3");
    StoreOrFail(&cache, probed);
    StoreOrFail(&cache, Result("/lib/Nothing.so"));
    // Nothing.so sorts before Synth.zoq3, so its row comes first. Without instruments the column
    // is an empty blob and not NULL, which would have made the whole joined value NULL.
    EXPECT_EQ(Query(file, "select typeof(instruments) || ' ' || instruments from results order by path"),
              (std::vector<std::string>{"blob ", "blob " + probed.info}));

    // Instruments that are no info file are a miss with a reason.
    Execute(file, "update results set instruments = x'310a' where path = '/lib/Synth.zoq3'");
    std::string error;
    // The description and the conditions are untouched, so the instrument column alone can be the
    // cause of this miss.
    EXPECT_FALSE(cache.Lookup("/lib/Synth.zoq3", kPrint, Conditions(), &error));
    EXPECT_NE(error.find("unreadable instruments"), std::string::npos) << error;
}

// The JSON is written out by hand, so the reader is held to the form that is already on users'
// disks and not to whatever the helper that writes old caches produces.
TEST(CacheDatabase, TakesOverAJsonCacheAsEarlierScannersWroteIt)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.json";
    // Size and time are those of the baseline fingerprint, and the two instruments are the ones in
    // ProbedComponent, so the info text made from this JSON can be compared with the text given
    // there.
    zoqtest::WriteFile(file, R"({"version": 1, "plugins": [{"size": 4096, "mtimeNs": 1690000000000000001,
        "result": {"path": "/lib/Synth.zoq3", "kind": "component", "status": "probed", "exitCode": 0,
                   "signal": null, "durationMs": 42, "cached": false, "instruments": [
                     {"name": "Synth", "parameters": [{"id": 4201, "name": "Cutoff", "unitPath": ["Voice", "Filter"]},
                                                      {"id": -5, "name": "Odd", "unitPath": []}]},
                     {"name": "Empty", "parameters": []}]}}]})");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    // The comparison is made inside SQL and gives 1 when the bytes are equal. Passing the expected
    // text as hex avoids quoting its line breaks, and the cast makes both sides blobs.
    EXPECT_EQ(Query(file, "select status || ' ' || exit_code || ' ' || duration_ms || ' ' || kind || ' ' ||"
                          " (instruments = cast(x'" +
                              Hex(ProbedComponent("/lib/Synth.zoq3").info) +
                              "' as blob)) || ' ' || ifnull(description, 'none') from results"),
              std::vector<std::string>{"probed 0 42 component 1 none"});
    // The row was taken over correctly but has no description, so the plug-in still has to be
    // probed once more.
    EXPECT_FALSE(cache.Lookup("/lib/Synth.zoq3", kPrint, Conditions()));
}

}  // namespace
