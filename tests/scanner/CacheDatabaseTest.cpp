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

#include "TestSupport.h"
#include "scanner/CCacheDatabase.h"
#include "scanner/CJsonCacheFile.h"

namespace fs = std::filesystem;

namespace {

// The baseline that rows are stored under. Tests change one field of a copy to see whether a row
// is still served. The limit of 30000 ms is what the timed-out cases are measured against: 30001
// is larger, 5000 smaller.
SCacheConditions Conditions()
{
    SCacheConditions conditions;
    conditions.probePath = "/opt/zoq/bin/zoqiinfo";
    conditions.probe = {81920, 1700000000123456789};
    conditions.scannerVersion = "0.2.0";
    conditions.timeLimitMs = 30000;
    return conditions;
}

// The second number has no exact double: it would be rounded to 1690000000000000000. Code that
// passed it through floating point, in the database or in the JSON cache, would therefore miss
// every lookup made with this fingerprint.
const SFileFingerprint kPrint{4096, 1690000000000000001};

// The smallest result worth storing. The exit code is optional, and it is set here because 0 must
// come back as 0 and not as absent; the test for crashed plug-ins resets it to cover the other
// case.
SProbeResult Result(const std::string& path, ProbeStatus status = ProbeStatus::Probed)
{
    SProbeResult result;
    result.path = path;
    result.status = status;
    result.exitCode = 0;
    result.duration = std::chrono::milliseconds(42);
    return result;
}

// The instruments cover the shapes that are easy to lose in storage: a parameter with two nested
// unit names, one with a negative id and no units, and an instrument without any parameters.
SProbeResult ProbedComponent(const std::string& path)
{
    SProbeResult result = Result(path);
    result.kind = PluginKind::Component;
    result.instruments = {{"Synth", {{4201, "Cutoff", {"Voice", "Filter"}}, {-5, "Odd", {}}}}, {"Empty", {}}};
    return result;
}

// Compares field by field but leaves out `cached`, which differs between a fresh result and a
// stored one by design of the lookup. The sizes are checked with ASSERT before the loops, because
// the loops run over `want` and would otherwise index past the end of a shorter `got`.
void ExpectSameResult(const SProbeResult& got, const SProbeResult& want)
{
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.exitCode, want.exitCode);
    EXPECT_EQ(got.signal, want.signal);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.duration, want.duration);
    EXPECT_EQ(got.limit, want.limit);
    ASSERT_EQ(got.instruments.size(), want.instruments.size());
    for (size_t i = 0; i < want.instruments.size(); ++i) {
        EXPECT_EQ(got.instruments[i].name, want.instruments[i].name);
        ASSERT_EQ(got.instruments[i].parameters.size(), want.instruments[i].parameters.size());
        for (size_t k = 0; k < want.instruments[i].parameters.size(); ++k) {
            EXPECT_EQ(got.instruments[i].parameters[k].id, want.instruments[i].parameters[k].id);
            EXPECT_EQ(got.instruments[i].parameters[k].name, want.instruments[i].parameters[k].name);
            EXPECT_EQ(got.instruments[i].parameters[k].unitNames, want.instruments[i].parameters[k].unitNames);
        }
    }
}

// `importAs` matters when the file is a JSON cache: its entries are then served under these
// conditions. A failed ASSERT leaves only this helper, so the calling test still runs on.
void OpenCache(CCacheDatabase* cache, const fs::path& file, const SCacheConditions& importAs = Conditions())
{
    std::string error;
    ASSERT_TRUE(cache->Open(file, importAs, &error)) << error;
}

// The `false` says that the result was not caused by the run itself; with `true`, Store would
// answer success and keep nothing.
void StoreOrFail(CCacheDatabase* cache, const SProbeResult& result, const SCacheConditions& made = Conditions(),
                 const SFileFingerprint& print = kPrint)
{
    std::string error;
    ASSERT_TRUE(cache->Store(result, print, made, false, &error)) << error;
}

// The first column of every row `sql` gives, read as a user's tool reads
// the file: through a connection of its own.
std::vector<std::string> Query(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<std::string> values;
    // Opened without the create flag, so a missing file is reported as an error instead of being
    // made empty by the check itself.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(statement, 0);
        // Taking the bytes with their length keeps stray bytes and embedded zeros as stored.
        // SQLite answers a null pointer for NULL and for an empty blob, and a std::string may not
        // be built from that, hence the "".
        values.emplace_back(bytes ? static_cast<const char*>(bytes) : "", sqlite3_column_bytes(statement, 0));
    }
    // The statement has to be finalized first: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// Runs `sql` (several statements) through a connection of its own, making
// the file when it is missing.
void Execute(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Tests compare whole listings, so a leftover temporary file, or a -wal or -shm file of SQLite's,
// shows up by its name.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(CacheDatabase, KeepsAResultWholeAndShowsItToSql)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    SProbeResult probed = ProbedComponent("/lib/Synth.zoq3");
    SProbeResult crashed = Result("/lib/Crash.so", ProbeStatus::Crashed);
    // A process ended by a signal has no exit code. This row is the counterpart of the probed one:
    // no code, but a signal, an error text and a limit that must all survive.
    crashed.exitCode.reset();
    crashed.signal = "SIGSEGV";
    crashed.error = "the plug-in crashed while loading";
    crashed.limit = ProbeLimit::Memory;
    {
        // This object is closed at the end of the block, so the lookups below are answered from
        // the file and not from anything it held in memory.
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
    // Write-ahead logging is recorded in the file itself, which is why a separate connection sees
    // it without having set it.
    EXPECT_EQ(Query(file, "pragma journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(Query(file, "pragma user_version"),
              std::vector<std::string>{std::to_string(CCacheDatabase::kSchemaVersion)});

    // A row this scanner cannot read is a miss with a reason, not a crash.
    Execute(file, "update plugins set status = 'bogus' where path = '/lib/Crash.so'");
    std::string error;
    // The row was changed through another connection while `cache` was open, so the lookup must
    // read the file's present content. The reason names the plug-in, so a user can find the bad
    // row.
    EXPECT_FALSE(cache.Lookup(crashed.path, kPrint, Conditions(), &error));
    EXPECT_NE(error.find("/lib/Crash.so"), std::string::npos) << error;
}

TEST(CacheDatabase, PathsThatDifferOnlyInStrayBytesStayTwoRows)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    // Neither 0xff nor 0xfe can occur in UTF-8. Code that replaced such bytes with a substitute
    // character would turn both paths into one, and the second store would overwrite the first.
    const std::string first = "/lib/Synth\xff.so";
    const std::string second = "/lib/Synth\xfe.so";
    const std::string accented = "/lib/Synth\xc3\xa9.so";  // well-formed UTF-8
    StoreOrFail(&cache, Result(first, ProbeStatus::Probed));
    StoreOrFail(&cache, Result(second, ProbeStatus::Crashed));
    StoreOrFail(&cache, Result(accented, ProbeStatus::Listed));

    EXPECT_EQ(cache.Lookup(first, kPrint, Conditions())->status, ProbeStatus::Probed);
    EXPECT_EQ(cache.Lookup(second, kPrint, Conditions())->status, ProbeStatus::Crashed);
    EXPECT_EQ(cache.Lookup(accented, kPrint, Conditions())->path, accented);
    // SQLite sorts text before blobs, so the well-formed path comes first. Only paths that are not
    // valid UTF-8 are kept as blobs.
    EXPECT_EQ(Query(dir / "cache.db", "select typeof(path) from plugins order by path"),
              (std::vector<std::string>{"text", "blob", "blob"}));
    // A path with an accent is stored as ordinary text, so a user can find it with a plain string
    // in SQL.
    EXPECT_EQ(Query(dir / "cache.db", "select status from plugins where path = '" + accented + "'"),
              std::vector<std::string>{"listed"});
}

TEST(CacheDatabase, ServesARowOnlyUnderTheConditionsThatMadeIt)
{
    struct Case {
        std::string name;
        ProbeStatus stored;
        // Applied between the store and the lookup, to copies: it may change the conditions, the
        // plug-in's fingerprint or neither.
        std::function<void(SCacheConditions*, SFileFingerprint*)> now;
        bool served;
    };
    auto same = [](SCacheConditions*, SFileFingerprint*) {};
    // The time limit is the one condition that is not compared for equality. A probed result holds
    // whatever the limit, so 60000 still serves it. A timeout at 30000 says nothing about 30001,
    // so that is a miss, but it does settle 5000: what did not finish in the longer time would not
    // finish in the shorter.
    std::vector<Case> cases = {
        {"same conditions", ProbeStatus::Probed, same, true},
        {"plug-in changed", ProbeStatus::Probed, [](auto*, auto* print) { print->modified += 1; }, false},
        {"plug-in grew", ProbeStatus::Probed, [](auto*, auto* print) { print->size += 1; }, false},
        {"probe moved", ProbeStatus::Probed, [](auto* now, auto*) { now->probePath += "2"; }, false},
        {"probe rebuilt", ProbeStatus::Probed, [](auto* now, auto*) { now->probe.modified += 1; }, false},
        {"probe resized", ProbeStatus::Probed, [](auto* now, auto*) { now->probe.size += 1; }, false},
        {"other scanner", ProbeStatus::Probed, [](auto* now, auto*) { now->scannerVersion = "0.3.0"; }, false},
        {"other memory limit", ProbeStatus::Probed, [](auto* now, auto*) { now->memoryLimitMib = 256; }, false},
        {"other isolation", ProbeStatus::Probed, [](auto* now, auto*) { now->isolation = "isolate"; }, false},
        {"larger limit, probed", ProbeStatus::Probed, [](auto* now, auto*) { now->timeLimitMs = 60000; }, true},
        {"larger limit, timed out", ProbeStatus::TimedOut, [](auto* now, auto*) { now->timeLimitMs = 30001; }, false},
        {"same limit, timed out", ProbeStatus::TimedOut, same, true},
        {"smaller limit, timed out", ProbeStatus::TimedOut, [](auto* now, auto*) { now->timeLimitMs = 5000; }, true},
    };
    // With `retryFailed` set, only these outcomes are served again; a row with any other status is
    // a miss, so its plug-in gets another probe.
    const std::set<ProbeStatus> settled = {ProbeStatus::Probed, ProbeStatus::Listed, ProbeStatus::Ignored,
                                           ProbeStatus::NotInstrument};
    // Going over the whole list of statuses means that a status added later is tested too, and is
    // expected to be retried unless it is added to `settled`. Failed is left out because Store
    // keeps no such row, so there would be nothing to look up.
    for (ProbeStatus status : kAllProbeStatuses) {
        if (status != ProbeStatus::Failed) {
            cases.push_back({"retry failed, " + std::string(ProbeStatusName(status)), status,
                             [](auto* now, auto*) { now->retryFailed = true; }, settled.contains(status)});
        }
    }

    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case has a path of its own, so no case can be answered by a row that another one
        // stored.
        const std::string path = "/lib/P" + std::to_string(i) + ".so";
        StoreOrFail(&cache, Result(path, cases[i].stored));
        SCacheConditions now = Conditions();
        SFileFingerprint print = kPrint;
        cases[i].now(&now, &print);
        EXPECT_EQ(cache.Lookup(path, print, now).has_value(), cases[i].served) << cases[i].name;
    }
}

TEST(CacheDatabase, KeepsNoResultOfTheRunItself)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    std::string error;
    StoreOrFail(&cache, Result("/lib/Known.so", ProbeStatus::Probed));
    // A failed probe, or a result the caller knows came from this run, leaves
    // the earlier row as it was and adds none.
    EXPECT_TRUE(cache.Store(Result("/lib/Known.so", ProbeStatus::Failed), kPrint, Conditions(), false, &error));
    // Not keeping a result counts as success. A caller must not take `true` to mean that a row was
    // written.
    EXPECT_TRUE(cache.Store(Result("/lib/Known.so", ProbeStatus::UnreadableInfo), kPrint, Conditions(), true, &error));
    // The same two refusals for a path without a row: here the danger is a new row, not an
    // overwritten one.
    EXPECT_TRUE(cache.Store(Result("/lib/New.so", ProbeStatus::Failed), kPrint, Conditions(), false, &error));
    EXPECT_TRUE(cache.Store(Result("/lib/New.so", ProbeStatus::Listed), kPrint, Conditions(), true, &error));

    EXPECT_EQ(cache.Lookup("/lib/Known.so", kPrint, Conditions())->status, ProbeStatus::Probed);
    EXPECT_FALSE(cache.Lookup("/lib/New.so", kPrint, Conditions()));
}

TEST(CacheDatabase, TakesAJsonCacheOverOnce)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.json";
    CJsonCacheFile::Entries entries;
    for (ProbeStatus status : {ProbeStatus::Probed, ProbeStatus::TimedOut, ProbeStatus::Failed}) {
        SProbeResult result = ProbedComponent("/lib/" + std::string(ProbeStatusName(status)) + ".zoq3");
        result.status = status;
        entries[result.path] = {kPrint, result};
    }
    std::string error;
    ASSERT_TRUE(CJsonCacheFile::Write(file, entries, &error)) << error;
    // A mode that a newly made file would hardly get by default, so finding it at the end shows
    // that it was carried over from the JSON file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        CCacheDatabase cache;
        OpenCache(&cache, file);
        std::optional<SProbeResult> probed = cache.Lookup("/lib/probed.zoq3", kPrint, Conditions());
        ASSERT_TRUE(probed);
        ExpectSameResult(*probed, entries["/lib/probed.zoq3"].result);
        // The limit a timed-out entry was cut at is not known: probed again.
        EXPECT_FALSE(cache.Lookup("/lib/timed-out.zoq3", kPrint, Conditions()));
        // A failed probe is not taken over either, in line with Store, which never keeps one.
        EXPECT_FALSE(cache.Lookup("/lib/failed.zoq3", kPrint, Conditions()));
        StoreOrFail(&cache, Result("/lib/New.so"));
    }
    // An SQLite file starts with these 15 characters and a zero byte. The length is given so that
    // the zero is compared too. The database has taken the place of the JSON file under the same
    // name, whatever its extension says.
    EXPECT_EQ(zoqtest::ReadFile(file).substr(0, 16), std::string("SQLite format 3\0", 16));
    // Checked after the cache is closed: neither the old JSON content nor any working file may
    // stay beside the database.
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"cache.json"});
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    CCacheDatabase again;
    OpenCache(&again, file);
    // New.so was never in the JSON cache. It would be gone if the second open had taken the
    // entries over again instead of opening the database.
    EXPECT_TRUE(again.Lookup("/lib/New.so", kPrint, Conditions()));
    EXPECT_TRUE(again.Lookup("/lib/probed.zoq3", kPrint, Conditions()));
}

TEST(CacheDatabase, NeverWritesAFileThatIsNotItsCache)
{
    zoqtest::TempDir dir;
    // Plain text, JSON of another version, JSON cut off in the middle, and a binary header. The
    // header's literal is split because E is a hexadecimal digit and would be read as part of
    // \x7f; its length is given because it ends in zero bytes.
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
    // A valid SQLite file without the cache's application id: being a database is not enough to be
    // taken for the cache.
    Execute(dir / "other.db", "create table notes(text); insert into notes values('mine')");
    // This one does carry the application id, but its schema number is 99. It must be left alone
    // rather than rebuilt, unlike the older schema in the next test.
    Execute(dir / "newer.db", "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                                  "; pragma user_version = 99; create table plugins(future)");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    const std::set<std::string> before = Listing(dir.path());
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before) {
        // Only regular files are read for comparison: reading the FIFO would block, and a folder
        // has no bytes. Those two are covered by the listing.
        if (fs::is_regular_file(dir / name)) {
            bytes[name] = zoqtest::ReadFile(dir / name);
        }
    }
    for (const std::string& name : before) {
        CCacheDatabase cache;
        std::string error;
        EXPECT_FALSE(cache.Open(dir / name, Conditions(), &error)) << name;
        EXPECT_NE(error.find((dir / name).string()), std::string::npos) << error;
        EXPECT_FALSE(cache.IsOpen());
    }
    // Opening must also leave nothing beside the files, such as a journal or a half-made database.
    EXPECT_EQ(Listing(dir.path()), before);
    for (const auto& [name, content] : bytes) {
        EXPECT_EQ(zoqtest::ReadFile(dir / name), content) << name;
    }
}

TEST(CacheDatabase, BringsACacheOfAnOlderSchemaUpToDate)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    // The user_version is not set and so stays 0, while the table has the cache's name but few of
    // its columns. The store below can only work if Open has replaced that table.
    Execute(file, "pragma application_id = " + std::to_string(CCacheDatabase::kApplicationId) +
                      "; create table plugins(path, outdated)");
    CCacheDatabase cache;
    OpenCache(&cache, file);
    StoreOrFail(&cache, Result("/lib/A.so"));
    EXPECT_TRUE(cache.Lookup("/lib/A.so", kPrint, Conditions()));
    EXPECT_EQ(Query(file, "pragma user_version"),
              std::vector<std::string>{std::to_string(CCacheDatabase::kSchemaVersion)});
}

// Runs `work` in a child process and answers its pid; the child ends with
// 0 when `work` answered true.
pid_t InChild(const std::function<bool()>& work)
{
    // Callers fork before they open any cache of their own, and `work` opens one inside the child,
    // because an SQLite connection must not be carried across a fork.
    pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and static destructors inherited from the test program,
        // which belong to the parent.
        _exit(work() ? 0 : 1);
    }
    return child;
}

// Waits for the child and folds both ways of ending into one number, as a shell does: an exit code
// stays as it is, and death by SIGKILL, signal 9, gives 137.
int ExitOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs inside a child, where a failed gtest check would not reach the parent's results. It
// therefore answers a bool, which InChild turns into the exit code, and prints the reason to
// stderr. It stops at the first failure, so the text belongs to the store that failed.
bool StoreMany(const fs::path& file, const std::string& prefix, int count)
{
    CCacheDatabase cache;
    std::string error;
    bool stored = cache.Open(file, Conditions(), &error);
    for (int i = 0; stored && i < count; ++i) {
        stored = cache.Store(Result(prefix + std::to_string(i) + ".so"), kPrint, Conditions(), false, &error);
    }
    if (!stored) {
        fprintf(stderr, "%s\n", error.c_str());
    }
    return stored;
}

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

    CCacheDatabase cache;
    OpenCache(&cache, file);
    // Both children have ended, so the count is final: 600 rows. The two prefixes keep the paths
    // apart, so fewer rows would mean that one scanner's work was lost and not merely overwritten.
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{std::to_string(2 * kRows)});
    for (int i = 0; i < kRows; ++i) {
        EXPECT_TRUE(cache.Lookup("/one/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
        EXPECT_TRUE(cache.Lookup("/two/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
    }
}

TEST(CacheDatabase, ScannersOpeningOneJsonCacheAtOnceTakeItOverOnce)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.json";
    CJsonCacheFile::Entries entries;
    entries["/lib/Old.so"] = {kPrint, Result("/lib/Old.so")};
    std::string error;
    ASSERT_TRUE(CJsonCacheFile::Write(file, entries, &error)) << error;

    std::vector<pid_t> children;
    for (int k = 0; k < 4; ++k) {
        children.push_back(InChild([&, k] { return StoreMany(file, "/w" + std::to_string(k) + "/P", 50); }));
    }
    for (pid_t child : children) {
        EXPECT_EQ(ExitOf(child), 0);
    }
    // One row from the JSON cache and 4 × 50 from the children make 201. A child that took the
    // JSON over a second time, after others had begun to store, would wipe out their rows and
    // lower the count.
    EXPECT_EQ(Query(file, "select count(*) from plugins"), std::vector<std::string>{"201"});
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"cache.json"});
}

TEST(CacheDatabase, WorkerThreadsShareOneObject)
{
    zoqtest::TempDir dir;
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int k = 0; k < 4; ++k) {
        // `k` is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, k] {
            for (int i = 0; i < 100; ++i) {
                const std::string path = "/t" + std::to_string(k) + "/P" + std::to_string(i) + ".so";
                std::string error;
                bool stored = cache.Store(Result(path), kPrint, Conditions(), false, &error);
                // The condition covers both calls: a failure is counted when the store fails or
                // when the row just stored cannot be read back by the same thread.
                failures += stored && cache.Lookup(path, kPrint, Conditions()) ? 0 : 1;
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Query(dir / "cache.db", "select count(*) from plugins"), std::vector<std::string>{"400"});
}

TEST(CacheDatabase, AKilledScanLosesOnlyTheProbesInFlight)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    // The child sends each index through this pipe only after Store has returned true, so whatever
    // the parent reads is a row that the cache has promised to keep.
    int acknowledged[2];
    ASSERT_EQ(pipe(acknowledged), 0);
    pid_t child = InChild([&] {
        close(acknowledged[0]);
        CCacheDatabase cache;
        std::string error;
        if (!cache.Open(file, Conditions(), &error)) {
            return false;
        }
        // There is no end condition: the child stops only on an error or by being killed, so the
        // kill lands while it is still storing.
        for (int i = 0;; ++i) {
            if (!cache.Store(Result("/k/P" + std::to_string(i) + ".so"), kPrint, Conditions(), false, &error) ||
                write(acknowledged[1], &i, sizeof i) != sizeof i) {
                return false;
            }
        }
    });
    // With the parent's copy of the writing end closed, read answers 0 if the child dies early.
    // Left open, it would keep the loop below waiting for ever.
    close(acknowledged[1]);
    int last = -1;
    int value = 0;
    // Goes on until index 300 has arrived, which is 301 rows, or until the pipe ends. The child
    // may be well ahead of `last` by the time it is killed.
    while (last < 300 && read(acknowledged[0], &value, sizeof value) == sizeof value) {
        last = value;
    }
    kill(child, SIGKILL);
    // 137 shows that the child was still running and was ended by the signal, not by a failed
    // store.
    EXPECT_EQ(ExitOf(child), 128 + SIGKILL);
    close(acknowledged[0]);
    ASSERT_GE(last, 300);

    CCacheDatabase cache;
    OpenCache(&cache, file);
    EXPECT_EQ(Query(file, "pragma integrity_check"), std::vector<std::string>{"ok"});
    // Only the acknowledged rows are demanded. Later ones may or may not be there, as their
    // message had not been read when the child was killed.
    for (int i = 0; i <= last; ++i) {
        EXPECT_TRUE(cache.Lookup("/k/P" + std::to_string(i) + ".so", kPrint, Conditions())) << i;
    }
}

TEST(CacheDatabase, ForgetsPluginsThatAreGoneFromTheScannedFolders)
{
    zoqtest::TempDir dir;
    const std::string scanned = (dir / "A").string();
    const std::vector<std::string> present = {scanned + "/Kept.so", scanned + "/Unlisted.so"};
    // The cases are a file directly in the folder, one in a subfolder, and a path that is not
    // UTF-8 and is therefore stored as a blob, which a comparison against text alone would pass
    // over.
    const std::vector<std::string> gone = {scanned + "/Gone.so", scanned + "/Sub/Gone.bundle",
                                           scanned + "/Stray\xff.so"};
    // AB begins with the same characters as the scanned folder A. A prefix test without the
    // separator would forget its row as well. Neither file exists, so only their place keeps these
    // rows.
    const std::vector<std::string> elsewhere = {(dir / "AB/Gone.so").string(), (dir / "B/Gone.so").string()};
    for (const std::string& path : present) {
        zoqtest::WriteFile(path, "module");
    }
    CCacheDatabase cache;
    OpenCache(&cache, dir / "cache.db");
    for (const auto* paths : {&present, &gone, &elsewhere}) {
        for (const std::string& path : *paths) {
            StoreOrFail(&cache, Result(path));
        }
    }
    // Unlisted.so exists but was not found (say, its folder could not be
    // read): it keeps its row.
    std::string error;
    // The arguments are the folders that were scanned and the plug-ins found in them. A row goes
    // only when its path lies below such a folder and its file is missing from the disk.
    ASSERT_TRUE(cache.ForgetMissing({scanned}, {scanned + "/Kept.so"}, &error)) << error;
    for (const auto* paths : {&present, &elsewhere}) {
        for (const std::string& path : *paths) {
            EXPECT_TRUE(cache.Lookup(path, kPrint, Conditions())) << path;
        }
    }
    for (const std::string& path : gone) {
        EXPECT_FALSE(cache.Lookup(path, kPrint, Conditions())) << path;
    }
}

TEST(CacheDatabase, WaitsForAnotherWriterUntilInterruptedOrOutOfTime)
{
    zoqtest::TempDir dir;
    const fs::path file = dir / "cache.db";
    std::atomic<int> asked{0};
    // Three ways to wait. `patient` would wait an hour, but its callback answers true at the sixth
    // call and so ends the wait; `hasty` has no callback and gives up after 20 ms; `waiting` has
    // an hour and nothing to stop it.
    CCacheDatabase patient([&] { return ++asked > 5; }, std::chrono::hours(1));
    CCacheDatabase hasty({}, std::chrono::milliseconds(20));
    CCacheDatabase waiting({}, std::chrono::hours(1));
    // All are opened before the lock is taken, since opening may itself need to write the schema.
    for (CCacheDatabase* cache : {&patient, &hasty, &waiting}) {
        OpenCache(cache, file);
    }

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing a row, and holds it until
    // COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string error;
    EXPECT_FALSE(patient.Store(Result("/lib/A.so"), kPrint, Conditions(), false, &error));
    EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
    // No callback is set here, so only the time limit can end this wait.
    EXPECT_FALSE(hasty.Store(Result("/lib/A.so"), kPrint, Conditions(), false, &error));

    // The other writer finishes while this one waits: the store goes through.
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(waiting.Store(Result("/lib/A.so"), kPrint, Conditions(), false, &error)) << error;
    // The thread uses `other`, so it must have ended before the connection is closed.
    finisher.join();
    sqlite3_close(other);
    // The row is the one `waiting` stored. That `hasty` can read it shows that its own timed-out
    // store left the connection usable.
    EXPECT_TRUE(hasty.Lookup("/lib/A.so", kPrint, Conditions()));
}

}  // namespace
