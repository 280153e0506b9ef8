/*
 * Keeps accounts and grants in one SQLite file, with a freshly prepared statement for each query.
 * Lookups set failed_ after stepping, so that an empty answer can be told from a read error;
 * writes report failure through their return value alone. Export reads both tables out in the form
 * PgIdentityStore::Import takes in.
 */
#include "backend/identity/SqliteIdentityStore.h"

#include "backend/common/PlayerName.h"
#include "engine/Log.h"

namespace bv::backend {

std::unique_ptr<SqliteIdentityStore> SqliteIdentityStore::Open(const std::string& file, std::string* error) {
    std::unique_ptr<SqliteIdentityStore> s(new SqliteIdentityStore());
    // An existing file keeps its rows, since the tables are created only when absent.
    // AUTOINCREMENT never hands out a seq twice, so sorting by seq is creation order.
    if (!s->db_.Open(file, "FULL", error) ||
        !s->db_.Exec("CREATE TABLE IF NOT EXISTS accounts ("
                     " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
                     " display_name TEXT NOT NULL, created_at INTEGER NOT NULL,"
                     " last_sign_in_at INTEGER NOT NULL DEFAULT 0);"
                     "CREATE TABLE IF NOT EXISTS grants ("
                     " hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, created_at INTEGER NOT NULL);",
                     error))
        return nullptr;
    return s;
}

std::vector<IdentityAccount> SqliteIdentityStore::ListAccounts() {
    std::vector<IdentityAccount> accounts;
    auto select = db_.Prepare("SELECT id, display_name, last_sign_in_at FROM accounts ORDER BY seq");
    while (select.Valid() && select.Step())
        accounts.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2)});
    // Step answers false at the end of the rows and on an error alike, so the error is asked for
    // after the loop. A read that breaks midway returns the accounts read so far, with failed_
    // set.
    failed_ = !select.Valid() || select.Failed();
    if (failed_)
        Log::Error("The identity accounts could not be read: " + db_.LastError());
    return accounts;
}

bool SqliteIdentityStore::InsertAccount(const std::string& id, std::string* name, int64_t now) {
    // One connection behind the backend's lock: nobody else names an account meanwhile.
    if (name->empty()) {
        auto count = db_.Prepare("SELECT count(*) FROM accounts");
        auto names = db_.Prepare("SELECT display_name FROM accounts WHERE display_name LIKE 'Player %'");
        if (!count.Valid() || !count.Step() || !names.Valid())
            return false;
        // With 2 accounts, one of them "Player 3", the search starts at 3 and gives "Player 4".
        // The list must be complete: cut short by an error, it could make a used name look free,
        // hence the check after the loop.
        std::vector<std::string> taken;
        while (names.Step())
            taken.push_back(names.ColumnText(0));
        if (names.Failed())
            return false;
        *name = FirstFreePlayerName(static_cast<size_t>(count.ColumnInt(0)), taken);
    }
    auto insert = db_.Prepare("INSERT INTO accounts (id, display_name, created_at) VALUES (?, ?, ?)");
    // Parameters count from 1, while result columns count from 0. An ID already in the table
    // breaks its UNIQUE rule and gives false.
    return insert.Valid() && insert.Bind(1, id).Bind(2, *name).Bind(3, now).Run();
}

std::optional<IdentityAccount> SqliteIdentityStore::FindAccount(const std::string& id) {
    auto select = db_.Prepare("SELECT id, display_name, last_sign_in_at FROM accounts WHERE id = ?");
    bool found = select.Valid() && select.Bind(1, id).Step();
    // An unknown ID leaves failed_ false; a statement that can't be prepared or stepped sets it.
    // Both return nullopt.
    failed_ = !select.Valid() || select.Failed();
    if (!found)
        return std::nullopt;
    return IdentityAccount{select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2)};
}

bool SqliteIdentityStore::TouchAccount(const std::string& id, int64_t now) {
    auto touch = db_.Prepare("UPDATE accounts SET last_sign_in_at = ? WHERE id = ?");
    return touch.Valid() && touch.Bind(1, now).Bind(2, id).Run();
}

bool SqliteIdentityStore::InsertGrant(const std::string& hash, const std::string& accountId, int64_t now) {
    auto insert = db_.Prepare("INSERT INTO grants (hash, account_id, created_at) VALUES (?, ?, ?)");
    return insert.Valid() && insert.Bind(1, hash).Bind(2, accountId).Bind(3, now).Run();
}

std::optional<std::string> SqliteIdentityStore::GrantAccount(const std::string& hash) {
    auto select = db_.Prepare("SELECT account_id FROM grants WHERE hash = ?");
    bool found = select.Valid() && select.Bind(1, hash).Step();
    // Must be settled before the return below: a grant missing from a readable table is revoked,
    // but one that couldn't be looked up may still be good.
    failed_ = !select.Valid() || select.Failed();
    if (!found)
        return std::nullopt;
    return select.ColumnText(0);
}

bool SqliteIdentityStore::DeleteGrant(const std::string& hash) {
    auto remove = db_.Prepare("DELETE FROM grants WHERE hash = ?");
    return remove.Valid() && remove.Bind(1, hash).Run();
}

// Appends to *records, so pass it in empty, and drop its contents on false: they may be only part
// of the file. Accounts come in seq order, which Import carries over. failed_ is not touched.
bool SqliteIdentityStore::Export(IdentityRecords* records) {
    auto accounts =
        db_.Prepare("SELECT id, display_name, created_at, last_sign_in_at FROM accounts ORDER BY seq");
    while (accounts.Valid() && accounts.Step())
        records->accounts.push_back(
            {accounts.ColumnText(0), accounts.ColumnText(1), accounts.ColumnInt(2), accounts.ColumnInt(3)});
    auto grants = db_.Prepare("SELECT hash, account_id, created_at FROM grants");
    while (grants.Valid() && grants.Step())
        records->grants.push_back({grants.ColumnText(0), grants.ColumnText(1), grants.ColumnInt(2)});
    return accounts.Valid() && !accounts.Failed() && grants.Valid() && !grants.Failed();
}

}  // namespace bv::backend
