/*
 * Keeps accounts and grants in PostgreSQL over one connection. A lone statement goes through Run,
 * which logs an error and sets failed_, the flag Failed() answers from. Naming an account and
 * importing records take several statements, so they begin a transaction with Run and then use db_
 * directly: on a reopened connection the transaction and its lock would be gone. Once begun, each
 * ends in COMMIT or, after an error, ROLLBACK.
 */
#include "backend/identity/PgIdentityStore.h"

#include <nlohmann/json.hpp>

#include "backend/common/PgSchema.h"
#include "backend/common/PlayerName.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// Held while a server names a new account, so the names two servers choose at once differ (two
// keys: apart from the server's one-key locks; class 7201 is the providers' naming).
constexpr const char* kNamingLock = "SELECT pg_advisory_xact_lock(7201, 1)";

// SQL NULL reads as 0; text that doesn't start with a number makes std::stoll throw.
int64_t ToInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

}  // namespace

std::unique_ptr<PgIdentityStore> PgIdentityStore::Open(const std::string& url, std::string* error) {
    std::unique_ptr<PgIdentityStore> s(new PgIdentityStore());
    if (!s->db_.Open(url, error) || !UpgradePgSchema(s->db_, error))
        return nullptr;
    return s;
}

// Each call overwrites failed_, so Failed() has to be asked before the next statement.
PgRows PgIdentityStore::Run(const char* sql, const std::vector<std::string>& params) {
    PgRows rows = db_.RunReconnecting(sql, params);
    failed_ = !rows.ok;
    if (!rows.ok)
        Log::Error("Identity store: " + rows.error);
    return rows;
}

std::vector<IdentityAccount> PgIdentityStore::ListAccounts() {
    std::vector<IdentityAccount> accounts;
    PgRows rows = Run("SELECT id, display_name, last_sign_in_at FROM bv_identity_accounts ORDER BY seq", {});
    for (const auto& row : rows.rows)
        accounts.push_back({row[0].value_or(""), row[1].value_or(""), ToInt(row[2])});
    return accounts;
}

bool PgIdentityStore::InsertAccount(const std::string& id, std::string* name, int64_t now) {
    const char* insert = "INSERT INTO bv_identity_accounts(id, display_name, created_at) VALUES ($1, $2, $3)";
    if (!name->empty())
        return Run(insert, {id, *name, std::to_string(now)}).ok;
    if (!Run("BEGIN", {}).ok)
        return false;
    // The lock comes first: a second server waits here until the first one's transaction ends, so
    // the count and names it then reads include the account just committed. COMMIT or ROLLBACK
    // frees the lock.
    std::vector<PgRows> found = db_.RunAll(
        {{kNamingLock, {}},
         {"SELECT count(*) FROM bv_identity_accounts", {}},
         {"SELECT display_name FROM bv_identity_accounts WHERE display_name LIKE 'Player %'", {}}});
    bool ok = found.size() == 3 && found[0].ok && found[1].ok && found[2].ok && !found[1].rows.empty();
    if (ok) {
        // With 3 accounts, one of them "Player 4", the search starts at 4 and gives "Player 5".
        std::vector<std::string> taken;
        for (const auto& row : found[2].rows)
            taken.push_back(row[0].value_or(""));
        *name = FirstFreePlayerName(static_cast<size_t>(ToInt(found[1].rows[0][0])), taken);
        ok = db_.Run(insert, {id, *name, std::to_string(now)}).ok && db_.Run("COMMIT").ok;
    }
    // After an error PostgreSQL refuses further statements until the rollback, so later calls on
    // this connection depend on it.
    if (!ok) {
        Log::Error("Identity store: a new account could not be named");
        db_.Exec("ROLLBACK", nullptr);
    }
    return ok;
}

std::optional<IdentityAccount> PgIdentityStore::FindAccount(const std::string& id) {
    PgRows found =
        Run("SELECT id, display_name, last_sign_in_at FROM bv_identity_accounts WHERE id = $1", {id});
    if (found.rows.empty())
        return std::nullopt;
    const auto& row = found.rows[0];
    return IdentityAccount{row[0].value_or(""), row[1].value_or(""), ToInt(row[2])};
}

bool PgIdentityStore::TouchAccount(const std::string& id, int64_t now) {
    return Run("UPDATE bv_identity_accounts SET last_sign_in_at = $2 WHERE id = $1",
               {id, std::to_string(now)})
        .ok;
}

bool PgIdentityStore::InsertGrant(const std::string& hash, const std::string& accountId, int64_t now) {
    return Run("INSERT INTO bv_identity_grants(hash, account_id, created_at) VALUES ($1, $2, $3)",
               {hash, accountId, std::to_string(now)})
        .ok;
}

std::optional<std::string> PgIdentityStore::GrantAccount(const std::string& hash) {
    PgRows found = Run("SELECT account_id FROM bv_identity_grants WHERE hash = $1", {hash});
    if (found.rows.empty())
        return std::nullopt;
    return found.rows[0][0];
}

// Deleting no row still counts as success, so revoking a grant twice answers true both times.
bool PgIdentityStore::DeleteGrant(const std::string& hash) {
    return Run("DELETE FROM bv_identity_grants WHERE hash = $1", {hash}).ok;
}

bool PgIdentityStore::Import(const IdentityRecords& records) {
    // Each table travels as one JSON parameter. An account becomes ["id", "Ann", 100, 0], which
    // the SQL takes apart by position: e->>1 is the name, e->>3 the last sign-in.
    nlohmann::json accounts = nlohmann::json::array(), grants = nlohmann::json::array();
    for (const auto& a : records.accounts)
        accounts.push_back({a.id, a.displayName, a.createdAt, a.lastSignInAt});
    for (const auto& g : records.grants)
        grants.push_back({g.hash, g.accountId, g.createdAt});
    // By default dump throws on invalid UTF-8; here the bad bytes are replaced, so one odd name
    // can't stop the move.
    auto text = [](const nlohmann::json& rows) {
        return rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (!Run("BEGIN", {}).ok)
        return false;
    // Accounts go first, because a grant is added only if its account is in the table by then.
    // ORDER BY n hands out seq in the records' order, which ListAccounts sorts by.
    std::vector<PgRows> done = db_.RunAll({
        {"INSERT INTO bv_identity_accounts(id, display_name, created_at, last_sign_in_at) SELECT e->>0, "
         "e->>1, "
         "(e->>2)::bigint, (e->>3)::bigint FROM jsonb_array_elements($1::jsonb) WITH ORDINALITY AS r(e, n) "
         "ORDER BY n ON CONFLICT (id) DO NOTHING",
         {text(accounts)}},
        {"INSERT INTO bv_identity_grants(hash, account_id, created_at) SELECT e->>0, e->>1, (e->>2)::bigint "
         "FROM jsonb_array_elements($1::jsonb) AS e WHERE EXISTS (SELECT 1 FROM bv_identity_accounts WHERE "
         "id = "
         "e->>1) ON CONFLICT (hash) DO NOTHING",
         {text(grants)}},
        {"COMMIT", {}},
    });
    for (const auto& rows : done)
        if (!rows.ok) {
            Log::Error("Identity store: the accounts could not be moved in: " + rows.error);
            db_.Exec("ROLLBACK", nullptr);
            return false;
        }
    return true;
}

}  // namespace bv::backend
