#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with bound parameters.
// SQL text is always a constant of the caller; values only ever travel as bound parameters.
// Not thread-safe: each connection belongs to one thread at a time (its owner's lock).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace bv::backend {

class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Valid() const { return stmt_ != nullptr; }
    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, int64_t value);
    // One step: true when a row is ready, false when done. An error is reported by Failed()/Error().
    bool Step();
    // Steps to the end (for writes); false on error.
    bool Run();
    void Reset();
    bool Failed() const { return failed_; }
    std::string Error() const;

    std::string ColumnText(int column) const;
    int64_t ColumnInt(int column) const;

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

class SqliteDb {
  public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when missing) the file in WAL mode with the given synchronous level
    // ("NORMAL" or "FULL"). Returns false and fills error when the file can't be used.
    bool Open(const std::string& path, std::string_view synchronous, std::string* error);
    bool IsOpen() const { return db_ != nullptr; }
    void Close();

    // Runs constant SQL with no parameters (schema, pragmas, BEGIN/COMMIT).
    bool Exec(const char* sql, std::string* error = nullptr);
    SqliteStatement Prepare(const char* sql, std::string* error = nullptr);
    std::string LastError() const;
    // True when the last error is a fault of the disk or of a lock that may pass (disk full,
    // I/O error, read-only or unopenable file, busy), not of the data: the same write may succeed later.
    bool LastErrorMayPass() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace bv::backend
