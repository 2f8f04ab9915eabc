// The scanner's cache: what earlier scans found, kept in one SQLite database
// file that any number of scanners may share, so that a plug-in that has not
// changed is not probed again. A row is served only while the plug-in, the
// probe, the scanner and the settings that change a result are as they were
// when the row was made (see Lookup).
//
// The file: WAL journal, synchronous=NORMAL, PRAGMA application_id
// kApplicationId and user_version kSchemaVersion, one table and the view
// `plugins` over it, which is what hosts read (doc/scanning.md, "The cache"):
//
//   CREATE TABLE results (
//     path BLOB PRIMARY KEY NOT NULL,   -- the plug-in's path (see below)
//     size INTEGER NOT NULL,            -- its fingerprint (SFileFingerprint),
//     mtime_ns INTEGER NOT NULL,        --   the time in Unix nanoseconds
//     kind TEXT NOT NULL,               -- 'legacy' | 'component'
//     status TEXT NOT NULL,             -- the status's name, as in the results
//     exit_code INTEGER,                -- NULL when the probe did not exit
//     signal TEXT,                      -- 'SIGSEGV'...; NULL when none
//     error TEXT,                       -- NULL when there is no reason
//     duration_ms INTEGER NOT NULL,
//     instruments BLOB NOT NULL,        -- the info file's text (CInfoFile); empty when none
//     probe_path BLOB NOT NULL,         -- what made the row: the probe,
//     probe_size INTEGER NOT NULL,
//     probe_mtime_ns INTEGER NOT NULL,  --   (Unix nanoseconds)
//     scanner_version TEXT NOT NULL,    -- the scanner,
//     time_limit_ms INTEGER NOT NULL,   -- and its settings (SCacheConditions)
//     memory_limit_mib INTEGER NOT NULL,
//     isolation TEXT NOT NULL,
//     limit_reached TEXT,               -- 'time' | 'memory'; NULL when none was told
//     description BLOB,                 -- the probe's description (SProbeResult); NULL in a
//                                       --   row made without one, which is never served
//     stdout BLOB NOT NULL,             -- the end of the probe's standard output
//     stderr BLOB NOT NULL)             -- and of its standard error
//
// A path is kept byte for byte: one that is well-formed UTF-8 as text, any
// other as a blob of its bytes. Each byte string has exactly one stored form,
// so two paths that differ only in bytes that are not UTF-8 stay two rows,
// while `select path, status from plugins` prints readable paths and
// `where path = '/x/Synth.bundle'` finds its row (a blob never equals text).
//
// The cache writes only a file it made: before SQLite opens a file, the file
// is missing, empty or starts with SQLite's header, so that a journal left
// beside a file of another kind (FILE-wal beside a JSON document) is never
// read into it.
//
// Threads: Open, Close and StoreWaiting on one thread while no other call
// runs; Lookup, Store and ForgetMissing from any thread once Open succeeded,
// one at a time under the object's own lock, which is never held while
// waiting for another writer: Store and ForgetMissing do not wait, and what
// they could not write waits in memory for the next write or StoreWaiting.
// Open waits for another writer at most the busy timeout, StoreWaiting at
// most the bound it is given, and neither at all once `interrupted` answers
// true. One object is one
// connection: never use it in a forked child.
// Threads: [scan thread] Open, Close, BeginLookups, EndLookups, StoreWaiting; [any thread] Lookup, Store, ForgetMissing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scanner/cache/CBoundedWait.h"
#include "scanner/cache/CJsonCacheFile.h"
#include "scanner/cache/CSqlStatement.h"
#include "scanner/cache/SCacheConditions.h"
#include "scanner/document/SProbeResult.h"
#include "scanner/find/SFileFingerprint.h"

struct sqlite3;

class CCacheDatabase {
public:
    // 2: the instruments are the info file's text, no longer JSON.
    // 3: the limit a probe reached is kept with its row.
    // 4: the probe's description and the end of its output are kept with it.
    // 5: times in Unix nanoseconds; the rows in `results`, shown by the view
    //    `plugins`. A cache of schema 4 is brought to 5 keeping its rows; one
    //    older than 4 is emptied.
    static constexpr int kSchemaVersion = 5;
    static constexpr int32_t kApplicationId = 0x5A4F5143;  // "ZOQC": marks the file as this scanner's cache

    // `interrupted` (may be empty) is asked, on the waiting call's thread,
    // while a call waits for another scanner, and between the rows of a
    // take-over; it must not call into this object. `busyTimeout` bounds
    // each such wait.
    explicit CCacheDatabase(std::function<bool()> interrupted = {},
                            std::chrono::milliseconds busyTimeout = std::chrono::seconds(10));
    ~CCacheDatabase();
    CCacheDatabase(const CCacheDatabase&) = delete;
    CCacheDatabase& operator=(const CCacheDatabase&) = delete;

    // Called by the scan before its first lookup. Opens the cache at
    // `file`, creating it when it is missing or empty. A cache in the JSON
    // form of CJsonCacheFile is taken over first: all its rows but the
    // `failed` ones are written, as if made by the probe and scanner of
    // `importAs` under its time limit, with no memory limit and no isolation
    // (the scanners that wrote that form had neither), into a new database
    // beside it, which replaces it by a rename once complete; its timed-out
    // rows count as cut at a time limit of 0, so they are probed again.
    // None of its rows holds the probe's description, so none is served: each
    // plug-in is probed once more, and its row replaced.
    // Scanners that open the same JSON file at once take it over once
    // between them.
    // False, with `error` naming the file, when the file is none of these (a
    // foreign file, another program's database, a newer schema), when it
    // cannot be read or written, or when the wait for another scanner ran
    // out or was interrupted, as a take-over may be; the file is then left
    // exactly as it was, and
    // the scan goes on without a cache. A cache of schema 4 is brought to
    // this one keeping its rows; one older is emptied and brought to this
    // one: its plug-ins are probed once more. A cache of this schema is only
    // read, so it opens while another program holds its write lock.
    // A take-over builds its database in ImportPath(file), one name per
    // process and without a journal, so that what a killed scanner left can
    // be removed (the scanner's watchdog does; so does the next take-over
    // or Open, under the folder's lock).
    bool Open(const std::filesystem::path& file, const SCacheConditions& importAs, std::string* error);
    static std::filesystem::path ImportPath(const std::filesystem::path& file);
    bool IsOpen() const { return db != nullptr; }
    void Close();

    // Called by the scan for each plug-in it found, from any thread. Gives a
    // copy of the result stored for `path`, marked cached, when its row was
    // made for this `fingerprint` by the same probe (path and fingerprint),
    // scanner version and isolation as `conditions` give. The limits count
    // only where they may have cut the probe short, since a larger one may
    // let it end otherwise: a timed-out row is not served under a larger
    // time limit than it was made under, and a row cut at the memory limit
    // (limit_reached 'memory') not under a larger memory limit (0, none, is
    // the largest); every other row stands whatever the limits. With
    // retryFailed only a settled row (probed, listed, ignored, not-instrument)
    // is served. A row made without the probe's description is not served.
    // Nothing otherwise, also when the row, its instruments or its description
    // cannot be read (then `error`, when given, says why) or the cache is not
    // open.
    std::optional<SProbeResult> Lookup(const std::string& path, const SFileFingerprint& fingerprint,
                                       const SCacheConditions& conditions, std::string* error = nullptr);

    // Called by the scan's own thread around a run of lookups, while no
    // Store or ForgetMissing runs: the lookups between share one read of the
    // file, so that none costs a lock of the file of its own. Stores that
    // other scanners commit meanwhile are seen after EndLookups. False, with
    // `error`, when the read cannot begin; each lookup then reads on its
    // own.
    bool BeginLookups(std::string* error);
    void EndLookups();

    // Called by a worker when its probe finished. Stores `result` for the
    // plug-in at result.path, replacing its row, in a transaction of its
    // own; the cost does not grow with the cache's size.
    // A `failed` result, and one the caller marks `resultOfTheRun` (it says
    // something about this run, such as a full temporary folder, not about
    // the plug-in), is not stored, and the plug-in's row is left as it was.
    // When another program holds the cache's write lock, the row waits in
    // memory, without waiting for the lock, and is written with the next
    // store that gets it, or by StoreWaiting.
    // False, with `error`, when the row could not be written; the cache is
    // then as before and stays open for the next store.
    bool Store(const SProbeResult& result, const SFileFingerprint& fingerprint, const SCacheConditions& conditions,
               bool resultOfTheRun, std::string* error);

    // Called by the scan once its search has ended. Drops, in one
    // transaction, the rows of plug-ins at or under one of `folders`
    // (absolute, as scanned) that are not in `found` (the paths the scan
    // found) and either no longer exist or lie below a path of `found` (in
    // a bundle found, whose files are no plug-ins of their own); a plug-in
    // that exists but was not found (say, in a folder that could not be
    // listed) keeps its row.
    // Drops them later, with the waiting rows, when another program holds
    // the write lock. False, with `error`, when the rows could not be read
    // or dropped; none is dropped then.
    bool ForgetMissing(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                       std::string* error);

    // How many rows had to wait for another program's write lock during the
    // run, and how many of them are lost.
    struct SWaited {
        size_t rows = 0;
        size_t lost = 0;
    };

    // Called by the scan once its probes ended: writes the rows that wait
    // (see Store), waiting for the write lock at most `bound` (the scan's
    // choice: a host may hold the lock longer than a short scan runs), and
    // not at all once `interrupted` answers true. Answers the run's counts;
    // `error` says why when rows are lost. Close tries once more without
    // waiting, for an interrupted scan.
    SWaited StoreWaiting(std::chrono::milliseconds bound, std::string* error);

private:
    enum class EOutcome {
        Done,
        NotDatabase,
        Changed,
        Failed
    };

    // A row that waits for the write lock.
    struct SWaiting {
        SProbeResult result;
        SFileFingerprint fingerprint;
        SCacheConditions conditions;
    };

    EOutcome OpenDatabase(const std::filesystem::path& path, bool forImport, std::string* error);
    EOutcome CheckFile(std::string* error);
    bool Configure(bool forImport, std::string* error);
    bool EnsureSchema(std::string* error);
    bool MakeSchema(int64_t version, std::string* error);
    bool PrepareStatements(std::string* error);
    EOutcome TakeOverJson(const std::filesystem::path& path, const SCacheConditions& importAs, std::string* error);
    bool BuildFromJson(const std::filesystem::path& temporary, const CJsonCacheFile::Entries& entries,
                       const SCacheConditions& importAs, std::string* error);
    bool WriteRow(const SProbeResult& result, const SFileFingerprint& fingerprint, const SCacheConditions& conditions,
                  bool described, std::string* error);
    bool FindGone(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                  std::vector<std::string>* paths, std::string* error);
    bool DropRows(const std::vector<std::string>& paths, std::string* error);
    static void SweepImports(const std::filesystem::path& path);
    bool WriteWaiting(bool waitForWriter, std::string* error);
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();
    bool Execute(const char* sql, std::string* error);
    int QueryInt(const char* sql, int64_t* value);
    bool Fail(const std::string& what, std::string* error) const;
    static int OnBusy(void* self, int attempts);

    std::function<bool()> interrupted;
    std::chrono::milliseconds busyTimeout;
    CBoundedWait wait;          // the current wait for another scanner
    bool waitForWriter = true;  // false: a busy file answers at once
    std::filesystem::path file;
    sqlite3* db = nullptr;
    CSqlStatement begin;
    CSqlStatement commit;
    CSqlStatement lookup;
    CSqlStatement upsert;
    std::vector<SWaiting> waiting;          // rows not yet written, oldest first
    std::vector<std::string> waitingDrops;  // paths of missing plug-ins not yet dropped
    SWaited waited;
    std::mutex lock;
};
