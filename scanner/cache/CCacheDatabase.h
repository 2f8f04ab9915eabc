// The scanner's cache: what earlier scans found, kept in one SQLite database
// file that any number of scanners may share, so that a plug-in that has not
// changed is not probed again. A row is served only while the plug-in, the
// probe, the scanner and the settings that change a result are as they were
// when the row was made (see Lookup).
//
// The file: WAL journal, synchronous=NORMAL, PRAGMA application_id
// kApplicationId and user_version kSchemaVersion, one table:
//
//   CREATE TABLE plugins (
//     path BLOB PRIMARY KEY NOT NULL,   -- the plug-in's path (see below)
//     size INTEGER NOT NULL,            -- its fingerprint (SFileFingerprint)
//     mtime_ns INTEGER NOT NULL,
//     kind TEXT NOT NULL,               -- 'legacy' | 'component'
//     status TEXT NOT NULL,             -- the status's name, as in the results
//     exit_code INTEGER,                -- NULL when the probe did not exit
//     signal TEXT,                      -- 'SIGSEGV'...; NULL when none
//     error TEXT,                       -- NULL when there is no reason
//     duration_ms INTEGER NOT NULL,
//     instruments BLOB NOT NULL,        -- the info file's text (CInfoFile); empty when none
//     probe_path BLOB NOT NULL,         -- what made the row: the probe,
//     probe_size INTEGER NOT NULL,
//     probe_mtime_ns INTEGER NOT NULL,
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
// Threads: Open and Close on one thread while no other call runs; Lookup,
// Store and ForgetMissing from any thread once Open succeeded, one at a time
// under the object's own lock (a call waiting for another scanner holds it).
// One object is one connection: never use it in a forked child. Each call
// that writes is one transaction of its own, begun IMMEDIATE: it waits for
// another scanner's write at most the busy timeout, and not at all once
// `interrupted` answers true.
// Threads: [scan thread] Open, Close, BeginLookups, EndLookups; [any thread] Lookup, Store, ForgetMissing.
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
    static constexpr int kSchemaVersion = 4;
    static constexpr int32_t kApplicationId = 0x5A4F5143;  // "ZOQC": marks the file as this scanner's cache

    // `interrupted` (may be empty) is asked, on the waiting call's thread,
    // while a call waits for another scanner; it must not call into this
    // object. `busyTimeout` bounds each such wait.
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
    // out or was interrupted; the file is then left exactly as it was, and
    // the scan goes on without a cache. A cache of an older schema is
    // emptied and brought to this one: its plug-ins are probed once more.
    bool Open(const std::filesystem::path& file, const SCacheConditions& importAs, std::string* error);
    bool IsOpen() const { return db != nullptr; }
    void Close();

    // Called by the scan for each plug-in it found, from any thread. Gives a
    // copy of the result stored for `path`, marked cached, when its row was
    // made for this `fingerprint` by the same probe (path and fingerprint),
    // scanner version and isolation as `conditions` give. The limits count
    // only where they may have cut the probe short, since a larger one may
    // let it end otherwise: a timed-out row is not served under a larger
    // time limit than it was made under, and a row that is not settled
    // (probed, listed, ignored, not-instrument) not under a larger memory
    // limit (0, none, is the largest). With retryFailed only a settled row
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
    // False, with `error`, when the row could not be written; the cache is
    // then as before and stays open for the next store.
    bool Store(const SProbeResult& result, const SFileFingerprint& fingerprint, const SCacheConditions& conditions,
               bool resultOfTheRun, std::string* error);

    // Called by the scan once its search has ended. Drops, in one
    // transaction, the rows of plug-ins at or under one of `folders`
    // (absolute, as scanned) that are not in `found` (the paths the scan
    // found) and no longer exist; a plug-in that exists but was not found
    // (say, in a folder that could not be listed) keeps its row.
    // False, with `error`, when the rows could not be read or dropped; none
    // is dropped then.
    bool ForgetMissing(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                       std::string* error);

private:
    enum class EOutcome {
        Done,
        NotDatabase,
        Changed,
        Failed
    };

    EOutcome OpenDatabase(const std::filesystem::path& path, std::string* error);
    EOutcome CheckFile(std::string* error);
    bool Configure(std::string* error);
    bool EnsureSchema(std::string* error);
    bool PrepareStatements(std::string* error);
    EOutcome TakeOverJson(const std::filesystem::path& path, const SCacheConditions& importAs, std::string* error);
    bool BuildFromJson(const std::filesystem::path& temporary, const CJsonCacheFile::Entries& entries,
                       const SCacheConditions& importAs, std::string* error);
    bool WriteRow(const SProbeResult& result, const SFileFingerprint& fingerprint, const SCacheConditions& conditions,
                  bool described, std::string* error);
    bool FindGone(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                  std::vector<int64_t>* rows, std::string* error);
    bool Checkpoint(std::string* error);
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();
    bool Execute(const char* sql, std::string* error);
    int QueryInt(const char* sql, int64_t* value);
    bool Fail(const std::string& what, std::string* error) const;
    static int OnBusy(void* self, int attempts);

    std::function<bool()> interrupted;
    std::chrono::milliseconds busyTimeout;
    CBoundedWait wait;  // the current wait for another scanner
    std::filesystem::path file;
    sqlite3* db = nullptr;
    CSqlStatement begin;
    CSqlStatement commit;
    CSqlStatement lookup;
    CSqlStatement upsert;
    std::mutex lock;
};
