// One prepared statement of a database connection, compiled once and run
// many times, so that running it costs no parsing. Owned by the object that
// owns the connection, used under that object's lock, finalized before the
// connection closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class CSqlStatement {
public:
    CSqlStatement() = default;
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    // Compiles `sql` for `db`. False, with the connection's message in
    // `error`, when it does not compile.
    bool Prepare(sqlite3* db, const char* sql, std::string* error);
    void Finalize();

    // Parameters count from 1. A failed bind makes the next Step fail.
    void BindInt(int index, int64_t value);
    void BindNull(int index);
    void BindText(int index, std::string_view text);
    void BindBlob(int index, std::string_view bytes);

    // Runs the statement one step: SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Makes the statement ready to run again, with no parameters bound.
    void Reset();

    // Columns count from 0; read after Step answered SQLITE_ROW.
    bool IsNull(int column) const;
    int64_t Int(int column) const;
    // The bytes of a text or blob value, as stored.
    std::string Bytes(int column) const;

private:
    void Bound(int code);

    sqlite3_stmt* statement = nullptr;
    bool bindFailed = false;
};
