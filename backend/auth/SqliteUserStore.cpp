/*
 * Keeps users, provider links and sessions in one SQLite file through statements prepared once at
 * opening and reused by each call. Writes bind their values and run. Lookups bind, step, copy the
 * columns out and then pass the statement to Finish, which records whether the store failed and
 * resets it. Since the statements and the failure flag are shared by the calls, one call must end
 * before the next begins, and Failed must be read before another lookup.
 */
#include "backend/auth/SqliteUserStore.h"

namespace bv::backend {

// Returns a store only when the file, the schema and all the statements are ready. On an early
// return the half-built store is destroyed; db_ is declared before the statements, so they are
// released while the connection still exists.
std::unique_ptr<SqliteUserStore> SqliteUserStore::Open(const std::string& file, std::string* error) {
    std::unique_ptr<SqliteUserStore> s(new SqliteUserStore());
    if (!s->db_.Open(file, "FULL", error))
        return nullptr;
    // The primary key on (provider, subject) ties a provider account to at most one user, while
    // one user may have many links. links_by_uid serves the reverse search that FindUser makes. IF
    // NOT EXISTS lets an existing file pass through unchanged.
    const char* schema =
        "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, display_name TEXT NOT NULL, photo_url TEXT "
        "NOT NULL,"
        " anonymous INTEGER NOT NULL, created_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS links(provider TEXT NOT NULL, subject TEXT NOT NULL, uid TEXT NOT NULL,"
        " PRIMARY KEY(provider, subject));"
        "CREATE INDEX IF NOT EXISTS links_by_uid ON links(uid);"
        "CREATE TABLE IF NOT EXISTS sessions(token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
        " created_at INTEGER NOT NULL);";
    // The tables must exist before the statements below are prepared, because SQLite resolves
    // table and column names when it compiles a statement.
    if (!s->db_.Exec(schema, error))
        return nullptr;
    s->insertUser_ = s->db_.Prepare(
        "INSERT INTO users(uid, display_name, photo_url, anonymous, created_at) VALUES(?1, ?2, ?3, ?4, ?5)",
        error);
    s->updateUser_ = s->db_.Prepare(
        "UPDATE users SET display_name = ?2, photo_url = ?3, anonymous = ?4 WHERE uid = ?1", error);
    s->findUser_ =
        s->db_.Prepare("SELECT display_name, photo_url, anonymous FROM users WHERE uid = ?1", error);
    s->findLinks_ =
        s->db_.Prepare("SELECT provider, subject FROM links WHERE uid = ?1 ORDER BY provider", error);
    s->findLink_ = s->db_.Prepare("SELECT uid FROM links WHERE provider = ?1 AND subject = ?2", error);
    s->insertLink_ = s->db_.Prepare("INSERT INTO links(provider, subject, uid) VALUES(?1, ?2, ?3)", error);
    s->insertSession_ =
        s->db_.Prepare("INSERT INTO sessions(token_hash, uid, created_at) VALUES(?1, ?2, ?3)", error);
    s->findSession_ = s->db_.Prepare("SELECT uid FROM sessions WHERE token_hash = ?1", error);
    s->deleteSession_ = s->db_.Prepare("DELETE FROM sessions WHERE token_hash = ?1", error);
    // The statements are checked together here, so a new one must be added to this list or its
    // failure to compile goes unnoticed by Open.
    for (auto* st : {&s->insertUser_, &s->updateUser_, &s->findUser_, &s->findLinks_, &s->findLink_,
                     &s->insertLink_, &s->insertSession_, &s->findSession_, &s->deleteSession_})
        if (!st->Valid())
            return nullptr;
    return s;
}

bool SqliteUserStore::Begin() {
    // IMMEDIATE takes SQLite's write lock at once rather than at the first write, so what a lookup
    // inside the transaction finds can't be changed by another connection before the insert that
    // relies on it.
    return db_.Exec("BEGIN IMMEDIATE");
}
bool SqliteUserStore::Commit() {
    return db_.Exec("COMMIT");
}
void SqliteUserStore::Rollback() {
    db_.Exec("ROLLBACK");
}

bool SqliteUserStore::InsertUser(const AuthUser& user, int64_t now) {
    return insertUser_.Bind(1, user.uid)
        .Bind(2, user.displayName)
        .Bind(3, user.photoUrl)
        .Bind(4, int64_t{user.anonymous ? 1 : 0})
        .Bind(5, now)
        .Run();
}

// The uid selects the row and is parameter 1 although it comes last in the SQL. Neither created_at
// nor the user's provider links are touched.
bool SqliteUserStore::UpdateUser(const AuthUser& user) {
    return updateUser_.Bind(1, user.uid)
        .Bind(2, user.displayName)
        .Bind(3, user.photoUrl)
        .Bind(4, int64_t{user.anonymous ? 1 : 0})
        .Run();
}

void SqliteUserStore::Finish(SqliteStatement& statement) {
    // Overwrites the result of the previous lookup, success included. Writes don't come through
    // here, so they leave the flag as it was.
    failed_ = statement.Failed();
    statement.Reset();
}

std::optional<AuthUser> SqliteUserStore::FindUser(const std::string& uid) {
    findUser_.Bind(1, uid);
    // No row means either an unknown uid or a failed step; Finish tells the two apart for Failed.
    if (!findUser_.Step()) {
        Finish(findUser_);
        return std::nullopt;
    }
    AuthUser user;
    user.uid = uid;
    user.displayName = findUser_.ColumnText(0);
    user.photoUrl = findUser_.ColumnText(1);
    user.anonymous = findUser_.ColumnInt(2) != 0;
    // The columns are copied before this reset because SQLite's column values don't outlive it.
    // failed_ is left for the links query below to settle.
    findUser_.Reset();
    findLinks_.Bind(1, uid);
    while (findLinks_.Step())
        user.providers.push_back({findLinks_.ColumnText(0), findLinks_.ColumnText(1)});
    Finish(findLinks_);
    // A failure partway through the links would leave a shortened provider list, so the whole user
    // is withheld.
    if (failed_)
        return std::nullopt;
    return user;
}

std::optional<std::string> SqliteUserStore::FindLinkedUser(const std::string& provider,
                                                           const std::string& subject) {
    findLink_.Bind(1, provider).Bind(2, subject);
    std::optional<std::string> uid;
    if (findLink_.Step())
        uid = findLink_.ColumnText(0);
    // The primary key allows one row at most, so a single step is enough, and the reset ends the
    // read that the step began.
    Finish(findLink_);
    return uid;
}

bool SqliteUserStore::InsertLink(const std::string& uid, const std::string& provider,
                                 const std::string& subject) {
    return insertLink_.Bind(1, provider).Bind(2, subject).Bind(3, uid).Run();
}

bool SqliteUserStore::InsertSession(const std::string& tokenHash, const std::string& uid, int64_t now) {
    return insertSession_.Bind(1, tokenHash).Bind(2, uid).Bind(3, now).Run();
}

std::optional<std::string> SqliteUserStore::FindSessionUser(const std::string& tokenHash) {
    findSession_.Bind(1, tokenHash);
    std::optional<std::string> uid;
    if (findSession_.Step())
        uid = findSession_.ColumnText(0);
    Finish(findSession_);
    return uid;
}

bool SqliteUserStore::DeleteSession(const std::string& tokenHash) {
    return deleteSession_.Bind(1, tokenHash).Run();
}

}  // namespace bv::backend
