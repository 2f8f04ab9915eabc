#include "scanner/cache/CCacheDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "driver/CInfoFile.h"
#include "platform/Utf8.h"
#include "scanner/cache/CFolderLock.h"
#include "scanner/document/CDescriptionReader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCreateTable = R"(CREATE TABLE plugins (
  path BLOB PRIMARY KEY NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  kind TEXT NOT NULL,
  status TEXT NOT NULL,
  exit_code INTEGER,
  signal TEXT,
  error TEXT,
  duration_ms INTEGER NOT NULL,
  instruments BLOB NOT NULL,
  probe_path BLOB NOT NULL,
  probe_size INTEGER NOT NULL,
  probe_mtime_ns INTEGER NOT NULL,
  scanner_version TEXT NOT NULL,
  time_limit_ms INTEGER NOT NULL,
  memory_limit_mib INTEGER NOT NULL,
  isolation TEXT NOT NULL,
  limit_reached TEXT,
  description BLOB,
  stdout BLOB NOT NULL,
  stderr BLOB NOT NULL))";

// The columns after the path, in the order of the lookup's result columns
// (from 0) and of the store's parameters (from 2; the path is 1).
constexpr const char* kColumns = "size, mtime_ns, kind, status, exit_code, signal, error, duration_ms, instruments, "
                                 "probe_path, probe_size, probe_mtime_ns, scanner_version, time_limit_ms, "
                                 "memory_limit_mib, isolation, limit_reached, description, stdout, stderr";
enum EColumn {
    kSize,
    kModified,
    kKind,
    kStatus,
    kExitCode,
    kSignal,
    kError,
    kDuration,
    kInstruments,
    kProbePath,
    kProbeSize,
    kProbeModified,
    kScannerVersion,
    kTimeLimit,
    kMemoryLimit,
    kIsolation,
    kLimit,
    kDescription,
    kStandardOutput,
    kStandardError,
    kColumnCount
};

constexpr const char* kMarksSql = "SELECT (SELECT application_id FROM pragma_application_id), "
                                  "(SELECT user_version FROM pragma_user_version), "
                                  "(SELECT count(*) FROM sqlite_schema)";

const std::string kLookupSql = std::string("SELECT ") + kColumns + " FROM plugins WHERE path = ?1";
const std::string kUpsertSql = [] {
    std::string sql = std::string("INSERT OR REPLACE INTO plugins (path, ") + kColumns + ") VALUES (?1";
    for (int parameter = 2; parameter <= kColumnCount + 1; ++parameter) {
        sql += ", ?" + std::to_string(parameter);
    }
    return sql + ")";
}();

// A row as read, its instruments (the info text) and its description not yet
// checked: a row that is not served costs no parsing.
struct SRow {
    SFileFingerprint fingerprint;
    SCacheConditions made;
    SProbeResult result;
    std::string instruments;
    bool described = false;  // made by a scanner that keeps the probe's description
};

// A path is text when it is UTF-8, else a blob: one stored form per path.
void BindPath(CSqlStatement* statement, int index, const std::string& path)
{
    if (IsUtf8(path)) {
        statement->BindText(index, path);
    } else {
        statement->BindBlob(index, path);
    }
}

void BindOptionalText(CSqlStatement* statement, int index, const std::string& text)
{
    if (text.empty()) {
        statement->BindNull(index);
    } else {
        statement->BindText(index, text);
    }
}

bool ReadRow(const CSqlStatement& row, SRow* out)
{
    out->fingerprint = {static_cast<uintmax_t>(row.Int(kSize)), row.Int(kModified)};
    out->made.probePath = row.Bytes(kProbePath);
    out->made.probe = {static_cast<uintmax_t>(row.Int(kProbeSize)), row.Int(kProbeModified)};
    out->made.scannerVersion = row.Bytes(kScannerVersion);
    out->made.timeLimitMs = row.Int(kTimeLimit);
    out->made.memoryLimitMib = static_cast<uint64_t>(row.Int(kMemoryLimit));
    out->made.isolation = row.Bytes(kIsolation);
    SProbeResult& result = out->result;
    if (!ParseName(row.Bytes(kKind), &result.kind) || !ParseName(row.Bytes(kStatus), &result.status)) {
        return false;
    }
    if (!row.IsNull(kExitCode)) {
        result.exitCode = static_cast<int>(row.Int(kExitCode));
    }
    result.signal = row.Bytes(kSignal);
    result.error = row.Bytes(kError);
    result.duration = std::chrono::milliseconds(row.Int(kDuration));
    if (!ParseName(row.Bytes(kLimit), &result.limit)) {
        return false;
    }
    out->instruments = row.Bytes(kInstruments);
    out->described = !row.IsNull(kDescription);
    result.description = row.Bytes(kDescription);
    result.standardOutput = row.Bytes(kStandardOutput);
    result.standardError = row.Bytes(kStandardError);
    return true;
}

// Whether a limit of `now` MiB leaves a probe more memory than one of
// `made` MiB did; 0 is no limit, the largest.
bool MoreMemory(uint64_t now, uint64_t made)
{
    return made != 0 && (now == 0 || now > made);
}

// A row belongs to its plug-in, probe, scanner and isolation. The limits
// count only where they may have cut the probe short: a larger one may let
// it end otherwise. Rows that a limit cannot have made stand whatever the
// limits, so a change of the default memory limit keeps a warm cache.
bool Serves(const SRow& row, const SFileFingerprint& fingerprint, const SCacheConditions& now)
{
    const SCacheConditions& made = row.made;
    // A row made without the probe's description (taken over from the JSON
    // form) would be a plug-in without classes: its plug-in is probed again.
    if (!row.described || !(row.fingerprint == fingerprint) || made.probePath != now.probePath ||
        !(made.probe == now.probe) || made.scannerVersion != now.scannerVersion || made.isolation != now.isolation) {
        return false;
    }
    const EProbeStatus status = row.result.status;
    if (status == EProbeStatus::TimedOut && now.timeLimitMs > made.timeLimitMs) {
        return false;
    }
    if (!IsSettled(status) && MoreMemory(now.memoryLimitMib, made.memoryLimitMib)) {
        return false;
    }
    return !now.retryFailed || IsSettled(status);
}

bool IsAtOrUnder(std::string_view path, std::string_view folder)
{
    if (!path.starts_with(folder)) {
        return false;
    }
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

bool IsGone(const std::string& path)
{
    std::error_code failure;
    return fs::symlink_status(path, failure).type() == fs::file_type::not_found;
}

// A new empty file beside `target`, with `mode`, for a database that is to
// replace it.
bool MakeTemporaryBeside(const fs::path& target, mode_t mode, fs::path* temporary, std::string* error)
{
    std::string name = target.string() + ".import-XXXXXX";
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        *error = "cannot create a file beside " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    fchmod(descriptor, mode & 07777);
    close(descriptor);
    *temporary = name;
    return true;
}

}  // namespace

CCacheDatabase::CCacheDatabase(std::function<bool()> interrupted, std::chrono::milliseconds busyTimeout)
    : interrupted(std::move(interrupted)), busyTimeout(busyTimeout), wait(this->interrupted, busyTimeout)
{}

CCacheDatabase::~CCacheDatabase()
{
    Close();
}

void CCacheDatabase::Close()
{
    begin.Finalize();
    commit.Finalize();
    lookup.Finalize();
    upsert.Finalize();
    // Closing the last connection moves the journal into the file and
    // removes it.
    sqlite3_close_v2(db);
    db = nullptr;
}

bool CCacheDatabase::Open(const fs::path& path, const SCacheConditions& importAs, std::string* error)
{
    Close();
    file = path;
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        *error = path.string() + " is not a regular file; it is left as it is";
        return false;
    }
    // Another scanner may take the same JSON file over meanwhile: then the
    // file is a database at the next try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EOutcome opened = OpenDatabase(path, error);
        if (opened != EOutcome::NotDatabase) {
            return opened == EOutcome::Done;
        }
        if (TakeOverJson(path, importAs, error) == EOutcome::Failed) {
            return false;
        }
    }
    *error = path.string() + " kept changing while it was opened";
    return false;
}

CCacheDatabase::EOutcome CCacheDatabase::OpenDatabase(const fs::path& path, std::string* error)
{
    file = path;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        Fail("cannot open it", error);
        Close();
        return EOutcome::Failed;
    }
    sqlite3_busy_handler(db, OnBusy, this);
    EOutcome checked = CheckFile(error);
    if (checked == EOutcome::Done && (!Configure(error) || !EnsureSchema(error) || !PrepareStatements(error))) {
        checked = EOutcome::Failed;
    }
    if (checked != EOutcome::Done) {
        Close();
    }
    return checked;
}

// Only reads: a file that is not this scanner's cache is never written.
CCacheDatabase::EOutcome CCacheDatabase::CheckFile(std::string* error)
{
    // One statement reads all three from one state of the file, also while
    // another scanner makes it.
    CSqlStatement marks;
    int code = marks.Prepare(db, kMarksSql, error) ? marks.Step() : sqlite3_errcode(db);
    if ((code & 0xFF) == SQLITE_NOTADB) {
        *error = file.string() + " is not a database";
        return EOutcome::NotDatabase;
    }
    if (code != SQLITE_ROW) {
        Fail("cannot read it", error);
        return EOutcome::Failed;
    }
    const int64_t application = marks.Int(0);
    const int64_t version = marks.Int(1);
    const int64_t tables = marks.Int(2);
    if (application == 0 && tables == 0) {
        return EOutcome::Done;  // a new or empty database: made ours below
    }
    if (application != kApplicationId) {
        *error = file.string() + " is a database of another program; it is left as it is";
        return EOutcome::Failed;
    }
    if (version > kSchemaVersion) {
        *error = file.string() + " is a cache of a newer scanner (schema " + std::to_string(version) +
                 "); it is left as it is";
        return EOutcome::Failed;
    }
    return EOutcome::Done;
}

bool CCacheDatabase::Configure(std::string* error)
{
    if (sqlite3_db_readonly(db, "main") == 1) {
        *error = file.string() + " cannot be written";
        return false;
    }
    // Switching needs the file to itself, and SQLite answers busy at once
    // rather than wait while another scanner reads it: this waits instead.
    CSqlStatement mode;
    if (!mode.Prepare(db, "PRAGMA journal_mode=WAL", error)) {
        return false;
    }
    wait.Restart();
    int code = SQLITE_BUSY;
    while ((code = mode.Step()) == SQLITE_BUSY && wait.Again()) {
        mode.Reset();
    }
    if (code != SQLITE_ROW) {
        return Fail("cannot switch it to a write-ahead journal", error);
    }
    if (mode.Bytes(0) != "wal") {
        *error = file.string() + " cannot have a write-ahead journal here (it stays in mode " + mode.Bytes(0) + ")";
        return false;
    }
    return Execute("PRAGMA synchronous=NORMAL", error) && begin.Prepare(db, "BEGIN IMMEDIATE", error) &&
           commit.Prepare(db, "COMMIT", error);
}

// Under the write lock, so that scanners opening a new file at once make
// its table once, and nothing changed the file since it was checked.
bool CCacheDatabase::EnsureSchema(std::string* error)
{
    if (!Begin(error)) {
        return false;
    }
    int64_t application = 0;
    int64_t version = 0;
    const bool known = CheckFile(error) == EOutcome::Done;
    if (!known || QueryInt("PRAGMA application_id", &application) != SQLITE_OK ||
        QueryInt("PRAGMA user_version", &version) != SQLITE_OK) {
        if (known) {
            Fail("cannot read it", error);
        }
        Rollback();
        return false;
    }
    if (application != kApplicationId || version != kSchemaVersion) {
        // Rows of an older schema are only a cache: they are dropped.
        const std::string make = std::string("DROP TABLE IF EXISTS plugins; ") + kCreateTable +
                                 "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                                 "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
        if (!Execute(make.c_str(), error)) {
            Rollback();
            return false;
        }
    }
    return Commit(error);
}

bool CCacheDatabase::PrepareStatements(std::string* error)
{
    return lookup.Prepare(db, kLookupSql.c_str(), error) && upsert.Prepare(db, kUpsertSql.c_str(), error);
}

CCacheDatabase::EOutcome CCacheDatabase::TakeOverJson(const fs::path& path, const SCacheConditions& importAs,
                                                      std::string* error)
{
    // A link is followed: its target is replaced, and the link stays.
    std::error_code failure;
    const fs::path target = fs::canonical(path, failure);
    struct stat about {};
    if (failure || stat(target.c_str(), &about) != 0) {
        return EOutcome::Changed;  // gone meanwhile: opened anew
    }
    CFolderLock guard;
    if (!guard.Acquire(target.parent_path(), &wait, error)) {
        return EOutcome::Failed;
    }
    CJsonCacheFile::Entries entries;
    if (!CJsonCacheFile::Read(target, &entries, error)) {
        // Another scanner may have taken it over while this one waited.
        CCacheDatabase probe(interrupted, busyTimeout);
        std::string ignored;
        if (probe.OpenDatabase(target, &ignored) == EOutcome::NotDatabase) {
            *error += "; it is neither a scan cache database nor a JSON scan cache, and is left as it is";
            return EOutcome::Failed;
        }
        return EOutcome::Changed;
    }
    fs::path temporary;
    if (!MakeTemporaryBeside(target, about.st_mode, &temporary, error)) {
        return EOutcome::Failed;
    }
    bool replaced = BuildFromJson(temporary, entries, importAs, error);
    if (replaced) {
        fs::rename(temporary, target, failure);
        replaced = !failure;
        if (failure) {
            *error = "cannot replace " + target.string() + ": " + failure.message();
        }
    }
    if (!replaced) {
        fs::remove(temporary, failure);
        return EOutcome::Failed;
    }
    return EOutcome::Done;
}

bool CCacheDatabase::BuildFromJson(const fs::path& temporary, const CJsonCacheFile::Entries& entries,
                                   const SCacheConditions& importAs, std::string* error)
{
    CCacheDatabase built(interrupted, busyTimeout);
    if (built.OpenDatabase(temporary, error) != EOutcome::Done || !built.Begin(error)) {
        return false;
    }
    // Its scanners had no memory limit and no isolation.
    SCacheConditions made = importAs;
    made.memoryLimitMib = 0;
    made.isolation.clear();
    SCacheConditions timedOut = made;
    timedOut.timeLimitMs = 0;  // the limit it was cut at is not known
    for (const auto& [path, entry] : entries) {
        if (entry.result.status == EProbeStatus::Failed) {
            continue;
        }
        const bool cut = entry.result.status == EProbeStatus::TimedOut;
        if (!built.WriteRow(entry.result, entry.fingerprint, cut ? timedOut : made, false, error)) {
            built.Rollback();
            return false;
        }
    }
    if (!built.Commit(error) || !built.Checkpoint(error)) {
        return false;
    }
    built.Close();
    return true;
}

// Moves the whole journal into the file, so that the file alone holds
// every row and can be renamed.
bool CCacheDatabase::Checkpoint(std::string* error)
{
    int64_t busy = 1;
    if (QueryInt("PRAGMA wal_checkpoint(TRUNCATE)", &busy) != SQLITE_OK || busy != 0) {
        return Fail("cannot move its journal into it", error);
    }
    return true;
}

std::optional<SProbeResult> CCacheDatabase::Lookup(const std::string& path, const SFileFingerprint& fingerprint,
                                                   const SCacheConditions& conditions, std::string* error)
{
    SRow row;
    bool read = false;
    // Only the read holds the lock: lookups on several threads check and
    // parse their rows side by side.
    {
        std::lock_guard guard(lock);
        if (db == nullptr) {
            return std::nullopt;
        }
        lookup.Reset();
        BindPath(&lookup, 1, path);
        const int code = lookup.Step();
        read = code == SQLITE_ROW && ReadRow(lookup, &row);
        if (code != SQLITE_ROW && code != SQLITE_DONE && error != nullptr) {
            Fail("cannot look up " + path, error);
        } else if (code == SQLITE_ROW && !read && error != nullptr) {
            *error = file.string() + " holds a row for " + path + " that this scanner cannot read";
        }
        // A statement left stepped would hold its snapshot of the file.
        lookup.Reset();
    }
    if (!read || !Serves(row, fingerprint, conditions)) {
        return std::nullopt;
    }
    CInfoFile reader;
    if (!row.instruments.empty() && !reader.Check(row.instruments)) {
        if (error != nullptr) {
            *error = file.string() + " holds unreadable instruments for " + path + ": " + reader.Error();
        }
        return std::nullopt;
    }
    SPluginDescription outline;
    std::string unreadable;
    if (CDescriptionReader::Outline(row.result.description, &outline, &unreadable) != row.result.description.size()) {
        if (error != nullptr) {
            *error = file.string() + " holds an unreadable description for " + path + ": " + unreadable;
        }
        return std::nullopt;
    }
    row.result.info = std::move(row.instruments);
    row.result.path = path;
    row.result.cached = true;
    return std::move(row.result);
}

bool CCacheDatabase::BeginLookups(std::string* error)
{
    std::lock_guard guard(lock);
    if (db == nullptr) {
        *error = "the cache is not open";
        return false;
    }
    // A deferred transaction reads at its first lookup, and only reads.
    return Execute("BEGIN", error);
}

void CCacheDatabase::EndLookups()
{
    std::lock_guard guard(lock);
    Rollback();
}

bool CCacheDatabase::Store(const SProbeResult& result, const SFileFingerprint& fingerprint,
                           const SCacheConditions& conditions, bool resultOfTheRun, std::string* error)
{
    if (result.status == EProbeStatus::Failed || resultOfTheRun) {
        return true;
    }
    std::lock_guard guard(lock);
    if (db == nullptr) {
        *error = "the cache is not open";
        return false;
    }
    if (!Begin(error)) {
        return false;
    }
    if (!WriteRow(result, fingerprint, conditions, true, error) || !Commit(error)) {
        Rollback();
        return false;
    }
    return true;
}

bool CCacheDatabase::WriteRow(const SProbeResult& result, const SFileFingerprint& fingerprint,
                              const SCacheConditions& conditions, bool described, std::string* error)
{
    CSqlStatement& row = upsert;
    row.Reset();
    BindPath(&row, 1, result.path);
    row.BindInt(2 + kSize, static_cast<int64_t>(fingerprint.size));
    row.BindInt(2 + kModified, fingerprint.modified);
    row.BindText(2 + kKind, NameOf(result.kind));
    row.BindText(2 + kStatus, NameOf(result.status));
    if (result.exitCode) {
        row.BindInt(2 + kExitCode, *result.exitCode);
    } else {
        row.BindNull(2 + kExitCode);
    }
    BindOptionalText(&row, 2 + kSignal, result.signal);
    BindOptionalText(&row, 2 + kError, result.error);
    row.BindInt(2 + kDuration, result.duration.count());
    row.BindBlob(2 + kInstruments, result.info);
    BindPath(&row, 2 + kProbePath, conditions.probePath);
    row.BindInt(2 + kProbeSize, static_cast<int64_t>(conditions.probe.size));
    row.BindInt(2 + kProbeModified, conditions.probe.modified);
    row.BindText(2 + kScannerVersion, conditions.scannerVersion);
    row.BindInt(2 + kTimeLimit, conditions.timeLimitMs);
    row.BindInt(2 + kMemoryLimit, static_cast<int64_t>(conditions.memoryLimitMib));
    row.BindText(2 + kIsolation, conditions.isolation);
    BindOptionalText(&row, 2 + kLimit, std::string(NameOf(result.limit)));
    if (described) {
        row.BindBlob(2 + kDescription, result.description);
    } else {
        row.BindNull(2 + kDescription);
    }
    row.BindBlob(2 + kStandardOutput, result.standardOutput);
    row.BindBlob(2 + kStandardError, result.standardError);
    const bool written = row.Step() == SQLITE_DONE || Fail("cannot store " + result.path, error);
    row.Reset();
    return written;
}

bool CCacheDatabase::ForgetMissing(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                                   std::string* error)
{
    std::lock_guard guard(lock);
    if (db == nullptr) {
        *error = "the cache is not open";
        return false;
    }
    CSqlStatement drop;
    std::vector<int64_t> gone;
    if (!drop.Prepare(db, "DELETE FROM plugins WHERE rowid = ?1", error) || !Begin(error)) {
        return false;
    }
    bool dropped = FindGone(folders, found, &gone, error);
    for (size_t i = 0; dropped && i < gone.size(); ++i) {
        drop.Reset();
        drop.BindInt(1, gone[i]);
        dropped = drop.Step() == SQLITE_DONE || Fail("cannot drop the rows of missing plug-ins", error);
    }
    drop.Reset();
    if (!dropped || !Commit(error)) {
        Rollback();
        return false;
    }
    return true;
}

// Each row is read once, and only a plug-in that was not found is looked at
// on disk: the cost is that of reading the keys.
bool CCacheDatabase::FindGone(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                              std::vector<int64_t>* rows, std::string* error)
{
    const std::unordered_set<std::string_view> present(found.begin(), found.end());
    CSqlStatement keys;
    if (!keys.Prepare(db, "SELECT rowid, path FROM plugins", error)) {
        return false;
    }
    int code = SQLITE_OK;
    while ((code = keys.Step()) == SQLITE_ROW) {
        const std::string path = keys.Bytes(1);
        for (const std::string& folder : folders) {
            if (IsAtOrUnder(path, folder) && !present.contains(path) && IsGone(path)) {
                rows->push_back(keys.Int(0));
                break;
            }
        }
    }
    return code == SQLITE_DONE || Fail("cannot read it", error);
}

bool CCacheDatabase::Begin(std::string* error)
{
    wait.Restart();
    const bool begun =
        begin.Step() == SQLITE_DONE ||
        Fail(wait.WasInterrupted() ? "interrupted while another scanner wrote to it" : "cannot write to it", error);
    begin.Reset();
    return begun;
}

bool CCacheDatabase::Commit(std::string* error)
{
    const bool committed = commit.Step() == SQLITE_DONE || Fail("cannot commit to it", error);
    commit.Reset();
    return committed;
}

void CCacheDatabase::Rollback()
{
    if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool CCacheDatabase::Execute(const char* sql, std::string* error)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail("cannot change it", error);
}

int CCacheDatabase::QueryInt(const char* sql, int64_t* value)
{
    CSqlStatement query;
    std::string ignored;
    if (!query.Prepare(db, sql, &ignored)) {
        return sqlite3_errcode(db) & 0xFF;
    }
    const int code = query.Step();
    if (code != SQLITE_ROW) {
        return code & 0xFF;
    }
    *value = query.Int(0);
    return SQLITE_OK;
}

bool CCacheDatabase::Fail(const std::string& what, std::string* error) const
{
    *error = file.string() + ": " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    return false;
}

int CCacheDatabase::OnBusy(void* self, int attempts)
{
    auto* database = static_cast<CCacheDatabase*>(self);
    if (attempts == 0) {
        database->wait.Restart();
    }
    return database->wait.Again() ? 1 : 0;
}
