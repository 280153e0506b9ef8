/*
 * Keeps users, provider links and sessions in PostgreSQL tables. Apart from ROLLBACK, statements
 * pass through Run, which logs errors, notes in failed_ whether the latest one failed, and decides
 * whether a lost connection may be reopened. The caller groups writes between Begin and Commit or
 * Rollback. The Find methods return nullopt both for a missing row and for a failed query, so
 * failed_ is what tells them apart.
 */
#include "backend/auth/PgUserStore.h"

#include "backend/common/PgSchema.h"
#include "engine/Log.h"

namespace bv::backend {

std::unique_ptr<PgUserStore> PgUserStore::Open(const std::string& url, std::string* error) {
    std::unique_ptr<PgUserStore> s(new PgUserStore());
    // The schema is brought up to date before the store is handed out, so the queries below can
    // rely on its tables.
    if (!s->db_.Open(url, error) || !UpgradePgSchema(s->db_, error))
        return nullptr;
    return s;
}

PgRows PgUserStore::Run(const char* sql, const std::vector<std::string>& params) {
    // Inside a transaction a broken connection is the transaction's end: never run on without it.
    PgRows rows = inTransaction_ ? db_.Run(sql, params) : db_.RunReconnecting(sql, params);
    // Describes the latest statement only: a later success clears an earlier failure, so it has to
    // be read before the next query.
    failed_ = !rows.ok;
    if (!rows.ok)
        Log::Error("Account store: " + rows.error);
    return rows;
}

// True means the statement ran, not that it changed a row: an UPDATE whose uid matches nothing
// also succeeds.
bool PgUserStore::Write(const char* sql, const std::vector<std::string>& params) {
    return Run(sql, params).ok;
}

bool PgUserStore::Begin() {
    // The flag is still false while BEGIN is sent, so a dropped connection can be reopened at this
    // point. Once it is true, reconnecting would lose the earlier writes and run the rest outside
    // the transaction.
    inTransaction_ = Write("BEGIN", {});
    return inTransaction_;
}

bool PgUserStore::Commit() {
    inTransaction_ = false;
    return Write("COMMIT", {});
}

void PgUserStore::Rollback() {
    inTransaction_ = false;
    // A broken connection needs no ROLLBACK, as PostgreSQL drops the open transaction with it.
    // Exec is called directly, so failed_ keeps the error that led here.
    if (db_.Healthy())
        db_.Exec("ROLLBACK", nullptr);
}

bool PgUserStore::InsertUser(const AuthUser& user, int64_t now) {
    // Writes the user row alone; the entries in user.providers need their own InsertLink calls.
    return Write(
        "INSERT INTO bv_users(uid, display_name, photo_url, anonymous, created_at) VALUES ($1, $2, $3, $4, "
        "$5)",
        {user.uid, user.displayName, user.photoUrl, user.anonymous ? "t" : "f", std::to_string(now)});
}

bool PgUserStore::UpdateUser(const AuthUser& user) {
    return Write("UPDATE bv_users SET display_name = $2, photo_url = $3, anonymous = $4 WHERE uid = $1",
                 {user.uid, user.displayName, user.photoUrl, user.anonymous ? "t" : "f"});
}

std::optional<AuthUser> PgUserStore::FindUser(const std::string& uid) {
    PgRows found = Run("SELECT display_name, photo_url, anonymous FROM bv_users WHERE uid = $1", {uid});
    if (!found.ok || found.rows.empty())
        return std::nullopt;
    AuthUser user;
    user.uid = uid;
    user.displayName = found.rows[0][0].value_or("");
    user.photoUrl = found.rows[0][1].value_or("");
    // PostgreSQL sends booleans as "t" and "f" in text form; a NULL counts as anonymous.
    user.anonymous = found.rows[0][2].value_or("t") == "t";
    // Byte order, as the SQLite store sorts.
    PgRows links =
        Run("SELECT provider, subject FROM bv_links WHERE uid = $1 ORDER BY provider COLLATE \"C\"", {uid});
    // A user returned without its links would look unlinked, and the one-link-per-provider check
    // in LinkWithCredential would let a second one through.
    if (!links.ok)
        return std::nullopt;
    for (const auto& row : links.rows)
        user.providers.push_back({row[0].value_or(""), row[1].value_or("")});
    return user;
}

std::optional<std::string> PgUserStore::FindLinkedUser(const std::string& provider,
                                                       const std::string& subject) {
    PgRows found = Run("SELECT uid FROM bv_links WHERE provider = $1 AND subject = $2", {provider, subject});
    if (!found.ok || found.rows.empty())
        return std::nullopt;
    return found.rows[0][0];
}

bool PgUserStore::InsertLink(const std::string& uid, const std::string& provider,
                             const std::string& subject) {
    return Write("INSERT INTO bv_links(provider, subject, uid) VALUES ($1, $2, $3)",
                 {provider, subject, uid});
}

bool PgUserStore::InsertSession(const std::string& tokenHash, const std::string& uid, int64_t now) {
    return Write("INSERT INTO bv_sessions(token_hash, uid, created_at) VALUES ($1, $2, $3)",
                 {tokenHash, uid, std::to_string(now)});
}

std::optional<std::string> PgUserStore::FindSessionUser(const std::string& tokenHash) {
    PgRows found = Run("SELECT uid FROM bv_sessions WHERE token_hash = $1", {tokenHash});
    if (!found.ok || found.rows.empty())
        return std::nullopt;
    return found.rows[0][0];
}

bool PgUserStore::DeleteSession(const std::string& tokenHash) {
    // The deletion and the notice are one statement, so listeners hear of a sign-out only if the
    // deletion commits. An unknown hash yields no row and no notice, yet still counts as success,
    // which makes a repeated sign-out harmless.
    return Write(
        "WITH gone AS (DELETE FROM bv_sessions WHERE token_hash = $1 RETURNING token_hash) "
        "SELECT pg_notify('bv_signouts', token_hash) FROM gone",
        {tokenHash});
}

}  // namespace bv::backend
