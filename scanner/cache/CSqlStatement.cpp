/*
 * Carries one SQLite statement through its cycle: Prepare once, then bind, Step and Reset for each
 * run. Binds report no error themselves; a failure is kept in a flag that Step turns into an error
 * code and Reset clears.
 */
#include "scanner/cache/CSqlStatement.h"

#include <sqlite3.h>

CSqlStatement::~CSqlStatement()
{
    Finalize();
}

bool CSqlStatement::Prepare(sqlite3* db, const char* sql, std::string* error)
{
    Finalize();
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        Finalize();
        return false;
    }
    return true;
}

void CSqlStatement::Finalize()
{
    // SQLite ignores a null statement, so this may run twice or before Prepare.
    sqlite3_finalize(statement);
    statement = nullptr;
}

void CSqlStatement::Bound(int code)
{
    bindFailed = bindFailed || code != SQLITE_OK;
}

void CSqlStatement::BindInt(int index, int64_t value)
{
    Bound(sqlite3_bind_int64(statement, index, value));
}

void CSqlStatement::BindNull(int index)
{
    Bound(sqlite3_bind_null(statement, index));
}

void CSqlStatement::BindText(int index, std::string_view text)
{
    // SQLITE_TRANSIENT has SQLite copy the bytes, so `text` need not outlive the call.
    Bound(sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void CSqlStatement::BindBlob(int index, std::string_view bytes)
{
    // A null pointer would bind NULL, not an empty blob.
    Bound(sqlite3_bind_blob64(statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

int CSqlStatement::Step()
{
    if (bindFailed) {
        // Without this the statement would run with NULL for the parameter that failed.
        return SQLITE_NOMEM;
    }
    return sqlite3_step(statement);
}

void CSqlStatement::Reset()
{
    sqlite3_reset(statement);
    // Bindings survive sqlite3_reset, so they are cleared separately.
    sqlite3_clear_bindings(statement);
    bindFailed = false;
}

bool CSqlStatement::IsNull(int column) const
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

int64_t CSqlStatement::Int(int column) const
{
    return sqlite3_column_int64(statement, column);
}

std::string CSqlStatement::Bytes(int column) const
{
    // Asking for the blob first leaves a text value's bytes as they are.
    const void* data = sqlite3_column_blob(statement, column);
    int size = sqlite3_column_bytes(statement, column);
    // NULL and a zero-length blob both give a null pointer and come back empty; IsNull tells them
    // apart.
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}
