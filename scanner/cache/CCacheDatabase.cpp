#include "scanner/cache/CCacheDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "driver/CInfoFile.h"
#include "platform/Utf8.h"
#include "scanner/cache/CFolderLock.h"
#include "scanner/document/CDescriptionReader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCreateTable = R"(CREATE TABLE results (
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

// What hosts read: the table's names and forms may change with the schema,
// the view's only grow.
constexpr const char* kCreateView = R"(CREATE VIEW plugins AS SELECT
  path, kind, status, exit_code, signal, error, limit_reached, duration_ms,
  CAST(instruments AS TEXT) AS instruments, CAST(description AS TEXT) AS description,
  size, mtime_ns, strftime('%Y-%m-%dT%H:%M:%SZ', mtime_ns / 1000000000, 'unixepoch') AS modified,
  probe_path, scanner_version, time_limit_ms, memory_limit_mib, isolation, stdout, stderr
  FROM results)";

// SQLite's own mark at the start of every database file.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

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

const std::string kLookupSql = std::string("SELECT ") + kColumns + " FROM results WHERE path = ?1";
const std::string kUpsertSql = [] {
    std::string sql = std::string("INSERT OR REPLACE INTO results (path, ") + kColumns + ") VALUES (?1";
    for (int parameter = 2; parameter <= kColumnCount + 1; ++parameter) {
        sql += ", ?" + std::to_string(parameter);
    }
    return sql + ")";
}();

// The scanner's fingerprints count on the file clock; the file keeps Unix
// time, which any tool reads. The two differ by a fixed offset.
int64_t UnixOffsetNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(file_clock::to_sys(file_clock::time_point{}).time_since_epoch()).count();
}

int64_t ToUnixNs(int64_t fileClockNs)
{
    int64_t unixNs = 0;
    return __builtin_add_overflow(fileClockNs, UnixOffsetNs(), &unixNs) ? INT64_MAX : unixNs;
}

int64_t FromUnixNs(int64_t unixNs)
{
    int64_t fileClock = 0;
    return __builtin_sub_overflow(unixNs, UnixOffsetNs(), &fileClock) ? INT64_MIN : fileClock;
}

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
    out->fingerprint = {static_cast<uintmax_t>(row.Int(kSize)), FromUnixNs(row.Int(kModified))};
    out->made.probePath = row.Bytes(kProbePath);
    out->made.probe = {static_cast<uintmax_t>(row.Int(kProbeSize)), FromUnixNs(row.Int(kProbeModified))};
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
// limits, so a change of the default memory limit (which follows --jobs)
// keeps a warm cache.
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
    const EProbeLimit cut = row.result.limit;
    if ((status == EProbeStatus::TimedOut || cut == EProbeLimit::Time) && now.timeLimitMs > made.timeLimitMs) {
        return false;
    }
    if (cut == EProbeLimit::Memory && MoreMemory(now.memoryLimitMib, made.memoryLimitMib)) {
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

// Whether `path` lies below one of `found`: inside a bundle the search
// found, where nothing is a plug-in of its own.
bool IsInsideFound(std::string_view path, const std::unordered_set<std::string_view>& found)
{
    for (size_t end = path.rfind('/'); end != std::string_view::npos && end > 0; end = path.rfind('/', end - 1)) {
        if (found.contains(path.substr(0, end))) {
            return true;
        }
    }
    return false;
}

bool IsGone(const std::string& path)
{
    std::error_code failure;
    return fs::symlink_status(path, failure).type() == fs::file_type::not_found;
}

enum class EForm {
    Missing,
    Empty,
    Database,
    Other
};

// What `path` holds, read before SQLite opens it: SQLite would take the
// pages of a journal beside a file of another kind for the file's own. Read
// through SQLite's own file layer, which keeps the file open while a
// connection of this process has it: closing a descriptor of our own would
// drop that connection's locks, and another scanner would then take its
// journal for abandoned.
EForm FormOf(const fs::path& path)
{
    sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    std::vector<std::max_align_t> storage(static_cast<size_t>(files->szOsFile) / sizeof(std::max_align_t) + 1);
    auto* handle = reinterpret_cast<sqlite3_file*>(storage.data());
    int opened = 0;
    if (files->xOpen(files, path.c_str(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &opened) != SQLITE_OK) {
        if (handle->pMethods != nullptr) {
            handle->pMethods->xClose(handle);
        }
        std::error_code failure;
        return fs::exists(fs::symlink_status(path, failure)) ? EForm::Other : EForm::Missing;
    }
    sqlite3_int64 size = 0;
    std::string start(kSqliteHeader.size(), '\0');
    EForm form = EForm::Other;
    if (handle->pMethods->xFileSize(handle, &size) == SQLITE_OK && size == 0) {
        form = EForm::Empty;
    } else if (handle->pMethods->xRead(handle, start.data(), static_cast<int>(start.size()), 0) == SQLITE_OK &&
               start == kSqliteHeader) {
        form = EForm::Database;
    }
    handle->pMethods->xClose(handle);
    return form;
}

// The files of a take-over of `target` that a scanner left when it was
// killed; "CACHE.import-" and any suffix, the -wal and -shm of one too.
std::vector<fs::path> ImportLeftovers(const fs::path& target)
{
    std::vector<fs::path> found;
    const std::string prefix = target.filename().string() + ".import-";
    std::error_code failure;
    for (fs::directory_iterator it(target.parent_path(), failure), end; !failure && it != end; it.increment(failure)) {
        if (it->path().filename().string().starts_with(prefix)) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Under the folder's lock, which every take-over holds while its files
// exist: whatever is found then was left by a scanner that died.
void RemoveImportLeftovers(const fs::path& target)
{
    for (const fs::path& leftover : ImportLeftovers(target)) {
        std::error_code ignored;
        fs::remove(leftover, ignored);
    }
}

// Journals beside a JSON cache belong to no database of it: the database
// that replaces it must not read them.
void RemoveStrayJournals(const fs::path& target)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        fs::remove(target.string() + suffix, ignored);
    }
}

// A new empty file at `name`, with `mode`, for a database that is to
// replace the cache.
bool MakeImportFile(const fs::path& name, mode_t mode, std::string* error)
{
    int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = "cannot create " + name.string() + ": " + std::strerror(errno);
        return false;
    }
    fchmod(descriptor, mode & 07777);
    close(descriptor);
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
    if (db != nullptr && !waiting.empty()) {
        std::string ignored;
        WriteWaiting(false, &ignored);
    }
    waiting.clear();
    waitingDrops.clear();
    begin.Finalize();
    commit.Finalize();
    lookup.Finalize();
    upsert.Finalize();
    // Closing the last connection moves the journal into the file and
    // removes it.
    sqlite3_close_v2(db);
    db = nullptr;
}

fs::path CCacheDatabase::ImportPath(const fs::path& file)
{
    std::error_code failure;
    fs::path target = fs::canonical(file, failure);
    if (failure) {
        target = fs::absolute(file, failure);
    }
    return target.string() + ".import-" + std::to_string(getpid());
}

bool CCacheDatabase::Open(const fs::path& path, const SCacheConditions& importAs, std::string* error)
{
    Close();
    file = path;
    waited = {};
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        *error = path.string() + " is not a regular file; it is left as it is";
        return false;
    }
    // Another scanner may take the same JSON file over meanwhile: then the
    // file is a database at the next try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (FormOf(path) != EForm::Other) {
            const EOutcome opened = OpenDatabase(path, false, error);
            if (opened == EOutcome::Done) {
                SweepImports(path);
            }
            if (opened != EOutcome::Changed) {
                return opened == EOutcome::Done;
            }
            continue;
        }
        if (TakeOverJson(path, importAs, error) == EOutcome::Failed) {
            return false;
        }
    }
    *error = path.string() + " kept changing while it was opened";
    return false;
}

// What a killed take-over left is removed by the next scanner that opens
// the cache, when no take-over runs in the folder.
void CCacheDatabase::SweepImports(const fs::path& path)
{
    std::error_code failure;
    const fs::path target = fs::canonical(path, failure);
    if (failure || ImportLeftovers(target).empty()) {
        return;
    }
    CBoundedWait once({}, std::chrono::milliseconds(0));
    CFolderLock guard;
    std::string ignored;
    if (guard.Acquire(target.parent_path(), &once, &ignored)) {
        RemoveImportLeftovers(target);
    }
}

CCacheDatabase::EOutcome CCacheDatabase::OpenDatabase(const fs::path& path, bool forImport, std::string* error)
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
    if (checked == EOutcome::NotDatabase) {
        *error += "; it is left as it is";
        checked = EOutcome::Failed;
    }
    // Replaced by a file of another kind since it was looked at: nothing of
    // it is written.
    if (checked == EOutcome::Done && FormOf(path) == EForm::Other) {
        checked = EOutcome::Changed;
    }
    if (checked == EOutcome::Done &&
        (!Configure(forImport, error) || !EnsureSchema(error) || !PrepareStatements(error))) {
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

// A take-over's database is one file without a journal while it is built,
// so that nothing else of it is ever left beside the cache; it gets its
// write-ahead journal once it is the cache.
bool CCacheDatabase::Configure(bool forImport, std::string* error)
{
    if (sqlite3_db_readonly(db, "main") == 1) {
        *error = file.string() + " cannot be written";
        return false;
    }
    if (forImport) {
        return Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL", error) &&
               begin.Prepare(db, "BEGIN IMMEDIATE", error) && commit.Prepare(db, "COMMIT", error);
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

// A cache of this schema is only read here, so that one whose write lock
// another program holds still opens. Any other is changed under the write
// lock, so that scanners opening a new file at once make its table once,
// and nothing changed the file since it was checked.
bool CCacheDatabase::EnsureSchema(std::string* error)
{
    int64_t application = 0;
    int64_t version = 0;
    if (QueryInt("PRAGMA application_id", &application) == SQLITE_OK &&
        QueryInt("PRAGMA user_version", &version) == SQLITE_OK && application == kApplicationId &&
        version == kSchemaVersion) {
        return true;
    }
    if (!Begin(error)) {
        return false;
    }
    const bool known = CheckFile(error) == EOutcome::Done;
    if (!known || QueryInt("PRAGMA application_id", &application) != SQLITE_OK ||
        QueryInt("PRAGMA user_version", &version) != SQLITE_OK) {
        if (known) {
            Fail("cannot read it", error);
        }
        Rollback();
        return false;
    }
    if ((application != kApplicationId || version != kSchemaVersion) && !MakeSchema(version, error)) {
        Rollback();
        return false;
    }
    return Commit(error);
}

// Schema 4 differs in names and in the clock of its times only: its rows
// are kept, unless its table is not the one schema 4 made (a damaged file),
// when it is only a cache, as are the rows of an older schema: they are
// dropped.
bool CCacheDatabase::MakeSchema(int64_t version, std::string* error)
{
    const std::string mark = std::string(kCreateView) + "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                             "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (version == 4) {
        const std::string offset = std::to_string(UnixOffsetNs());
        const std::string keep = "SAVEPOINT keep; ALTER TABLE plugins RENAME TO results; UPDATE results SET mtime_ns = "
                                 "mtime_ns + " +
                                 offset + ", probe_mtime_ns = probe_mtime_ns + " + offset + "; " + mark;
        // SQLite checks a view's columns only when it is used: the statements
        // of the cache are what tell the table is the one they need.
        std::string ignored;
        if (sqlite3_exec(db, keep.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && PrepareStatements(&ignored)) {
            return Execute("RELEASE keep", error);
        }
        sqlite3_exec(db, "ROLLBACK TO keep; RELEASE keep", nullptr, nullptr, nullptr);
    }
    // Before schema 4 `plugins` is a table, when there is one.
    const std::string make =
        std::string("DROP TABLE IF EXISTS plugins; DROP TABLE IF EXISTS results; ") + kCreateTable + "; " + mark;
    return Execute(make.c_str(), error);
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
    RemoveImportLeftovers(target);
    CJsonCacheFile::Entries entries;
    if (!CJsonCacheFile::Read(target, &entries, error)) {
        // Another scanner may have taken it over while this one waited.
        if (FormOf(target) == EForm::Other) {
            *error += "; it is neither a scan cache database nor a JSON scan cache, and is left as it is";
            return EOutcome::Failed;
        }
        return EOutcome::Changed;
    }
    const fs::path temporary = ImportPath(target);
    if (!MakeImportFile(temporary, about.st_mode, error)) {
        return EOutcome::Failed;
    }
    bool replaced = BuildFromJson(temporary, entries, importAs, error);
    if (replaced) {
        RemoveStrayJournals(target);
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
    if (built.OpenDatabase(temporary, true, error) != EOutcome::Done || !built.Begin(error)) {
        return false;
    }
    // Its scanners had no memory limit and no isolation.
    SCacheConditions made = importAs;
    made.memoryLimitMib = 0;
    made.isolation.clear();
    SCacheConditions timedOut = made;
    timedOut.timeLimitMs = 0;  // the limit it was cut at is not known
    for (const auto& [path, entry] : entries) {
        // A take-over is long; one that is interrupted leaves the file as it was.
        if (interrupted && interrupted()) {
            built.Rollback();
            *error = temporary.string() + ": the take-over was interrupted";
            return false;
        }
        if (entry.result.status == EProbeStatus::Failed) {
            continue;
        }
        const bool cut = entry.result.status == EProbeStatus::TimedOut;
        if (!built.WriteRow(entry.result, entry.fingerprint, cut ? timedOut : made, false, error)) {
            built.Rollback();
            return false;
        }
    }
    if (!built.Commit(error)) {
        return false;
    }
    built.Close();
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
    waiting.push_back({result, fingerprint, conditions});
    if (!WriteWaiting(false, error)) {
        return false;
    }
    waited.rows += waiting.empty() ? 0 : 1;
    return true;
}

// Writes every waiting row and drop in one transaction; when the write lock
// is busy (and `waitForWriter` is false, at once), they wait on.
bool CCacheDatabase::WriteWaiting(bool waitForWriter, std::string* error)
{
    this->waitForWriter = waitForWriter;
    wait.Restart();
    const int code = begin.Step();
    begin.Reset();
    this->waitForWriter = true;
    if ((code & 0xFF) == SQLITE_BUSY && !wait.WasInterrupted()) {
        return true;
    }
    if (code != SQLITE_DONE) {
        return Fail(wait.WasInterrupted() ? "interrupted while another scanner wrote to it" : "cannot write to it",
                    error);
    }
    bool written = DropRows(waitingDrops, error);
    size_t next = 0;
    for (; written && next < waiting.size(); ++next) {
        const SWaiting& row = waiting[next];
        written = WriteRow(row.result, row.fingerprint, row.conditions, true, error);
    }
    if (!written || !Commit(error)) {
        Rollback();
        // What failed is dropped, not tried again with every later row.
        if (written) {
            waiting.clear();
        } else if (next == 0) {
            waitingDrops.clear();
        } else {
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(next - 1));
        }
        return false;
    }
    waiting.clear();
    waitingDrops.clear();
    return true;
}

CCacheDatabase::SWaited CCacheDatabase::StoreWaiting(std::chrono::milliseconds bound, std::string* error)
{
    std::lock_guard guard(lock);
    if (db != nullptr && (!waiting.empty() || !waitingDrops.empty())) {
        std::string why;
        wait = CBoundedWait(interrupted, bound);
        if (!WriteWaiting(true, &why) || !waiting.empty()) {
            *error = why.empty()
                         ? "still held " + std::to_string(std::chrono::ceil<std::chrono::seconds>(bound).count()) +
                               " s after the probes ended"
                         : why;
        }
        wait = CBoundedWait(interrupted, busyTimeout);
    }
    SWaited counts = waited;
    counts.lost = std::min(waiting.size(), counts.rows);
    waiting.clear();
    waitingDrops.clear();
    return counts;
}

bool CCacheDatabase::WriteRow(const SProbeResult& result, const SFileFingerprint& fingerprint,
                              const SCacheConditions& conditions, bool described, std::string* error)
{
    CSqlStatement& row = upsert;
    row.Reset();
    BindPath(&row, 1, result.path);
    row.BindInt(2 + kSize, static_cast<int64_t>(fingerprint.size));
    row.BindInt(2 + kModified, ToUnixNs(fingerprint.modified));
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
    row.BindInt(2 + kProbeModified, ToUnixNs(conditions.probe.modified));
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
    // Read outside a write, which another program may hold; dropped with
    // the next write that gets the lock.
    std::vector<std::string> gone;
    if (!FindGone(folders, found, &gone, error)) {
        return false;
    }
    waitingDrops.insert(waitingDrops.end(), gone.begin(), gone.end());
    return WriteWaiting(false, error);
}

bool CCacheDatabase::DropRows(const std::vector<std::string>& paths, std::string* error)
{
    if (paths.empty()) {
        return true;
    }
    CSqlStatement drop;
    bool dropped = drop.Prepare(db, "DELETE FROM results WHERE path = ?1", error);
    for (size_t i = 0; dropped && i < paths.size(); ++i) {
        drop.Reset();
        BindPath(&drop, 1, paths[i]);
        dropped = drop.Step() == SQLITE_DONE || Fail("cannot drop the rows of missing plug-ins", error);
    }
    drop.Reset();
    return dropped;
}

// Each row is read once, and only a plug-in that was not found is looked at
// on disk: the cost is that of reading the keys. A row inside a bundle that
// was found (left by a scanner that took the bundle's executable for a
// plug-in) is never served, and goes too.
bool CCacheDatabase::FindGone(const std::vector<std::string>& folders, const std::vector<std::string>& found,
                              std::vector<std::string>* paths, std::string* error)
{
    const std::unordered_set<std::string_view> present(found.begin(), found.end());
    CSqlStatement keys;
    if (!keys.Prepare(db, "SELECT path FROM results", error)) {
        return false;
    }
    int code = SQLITE_OK;
    while ((code = keys.Step()) == SQLITE_ROW) {
        std::string path = keys.Bytes(0);
        for (const std::string& folder : folders) {
            if (IsAtOrUnder(path, folder) && !present.contains(path) &&
                (IsInsideFound(path, present) || IsGone(path))) {
                paths->push_back(std::move(path));
                break;
            }
        }
    }
    const bool read = code == SQLITE_DONE || Fail("cannot read it", error);
    keys.Reset();
    return read;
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
    if (!database->waitForWriter) {
        return 0;
    }
    if (attempts == 0) {
        database->wait.Restart();
    }
    return database->wait.Again() ? 1 : 0;
}
