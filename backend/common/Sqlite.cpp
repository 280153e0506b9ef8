/*
 * Wraps a SQLite connection and its prepared statements so that each handle is released by its one
 * owner. A database is opened, then prepares statements, which are bound, stepped and reset for
 * reuse. Errors in binding or stepping are remembered in the statement until Reset, so a chain of
 * calls can be checked once at its end. Errors are read back from the connection, which holds only
 * its latest one.
 */
#include "backend/common/Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace bv::backend {

SqliteStatement::~SqliteStatement() {
    if (stmt_)
        sqlite3_finalize(stmt_);
}

// The source is left with null handles, so its destructor finalizes nothing and the statement
// keeps one owner.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      failed_(other.failed_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before the
    // statement runs. A failed bind is only noted, which lets calls be chained; Step then refuses
    // to run.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        failed_ = true;
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        failed_ = true;
    return *this;
}

bool SqliteStatement::Step() {
    if (failed_)
        return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // The end of the rows and an error both return false; failed_ tells them apart.
    if (rc != SQLITE_DONE)
        failed_ = true;
    return false;
}

bool SqliteStatement::Run() {
    while (Step()) {
    }
    // Read before Reset, which clears the flag and readies the statement for its next bindings.
    bool ok = !failed_;
    Reset();
    return ok;
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values. Without this, a parameter left unbound next time would
    // silently reuse the old value instead of being NULL.
    sqlite3_clear_bindings(stmt_);
    failed_ = false;
}

std::string SqliteStatement::Error() const {
    return db_ ? sqlite3_errmsg(db_) : "no statement";
}

std::string SqliteStatement::ColumnText(int column) const {
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. NULL comes back as an empty string, and zero bytes inside the text are kept.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text)
        return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t SqliteStatement::ColumnInt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

SqliteDb::~SqliteDb() {
    Close();
}

void SqliteDb::Close() {
    if (db_) {
        // The v2 form puts off the real close until the last statement is finalized, so a
        // SqliteStatement may outlive its SqliteDb.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDb::Open(const std::string& path, std::string_view synchronous, std::string* error) {
    Close();
    // Names, friend lists and user IDs are the owner's alone: the file is made (or kept) 0600, and
    // SQLite gives its journal files the same mode.
    if (!path.empty() && path != ":memory:") {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The mode given to open counts only for a file it creates, so an existing file gets it
        // through fchmod.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually sets the handle even on failure; the message is read from it before Close
    // releases it.
    if (rc != SQLITE_OK) {
        if (error)
            *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // Any value other than exactly "FULL" means NORMAL.
    const char* syncPragma = synchronous == "FULL" ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
    if (!Exec("PRAGMA journal_mode=WAL", error) || !Exec(syncPragma, error)) {
        Close();
        return false;
    }
    return true;
}

bool SqliteDb::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = message ? message : "sqlite error";
        // The message is allocated by SQLite and must go back to it; freeing null does nothing.
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDb::Prepare(const char* sql, std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        if (error)
            *error = sqlite3_errmsg(db_);
        // The caller gets an empty statement, for which Valid() is false.
        return {};
    }
    return SqliteStatement(db_, stmt);
}

std::string SqliteDb::LastError() const {
    return db_ ? sqlite3_errmsg(db_) : "database not open";
}

bool SqliteDb::LastErrorMayPass() const {
    if (!db_)
        return false;
    // Extended codes carry the basic one in their low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. The code describes the connection's latest call, so ask before
    // making another.
    switch (sqlite3_errcode(db_) & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return true;
        default:
            return false;
    }
}

}  // namespace bv::backend
