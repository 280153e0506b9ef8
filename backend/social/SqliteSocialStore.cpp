/*
 * Keeps the social network's records in five tables of one SQLite file. Open creates the tables,
 * and later calls prepare their statements on that same connection, bind the values, then step or
 * run them. Lookups finish with Check, which overwrites the shared failed_ flag behind Failed(),
 * so a caller must read the flag before making another lookup. Inserts and updates tell of failure
 * through their return values. Rows become structs in AccountOf and AppRequestOf, which read
 * columns by position, so a SELECT that feeds them must keep their column order.
 */
#include "backend/social/SqliteSocialStore.h"

#include <nlohmann/json.hpp>

#include "backend/common/PlayerName.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// Needs id, name, first_name and plays as the first four columns; a query may add others after
// them, as FindAccount does with origin.
SocialAccount AccountOf(const SqliteStatement& row) {
    return {row.ColumnText(0), row.ColumnText(1), row.ColumnText(2), row.ColumnInt(3) != 0};
}

// A row of id, sender, recipients (a JSON array), message, title, data, created_at.
StoredAppRequest AppRequestOf(const SqliteStatement& row) {
    StoredAppRequest request{row.ColumnText(0), row.ColumnText(1), {}, row.ColumnText(3), row.ColumnText(4),
                             row.ColumnText(5), row.ColumnInt(6)};
    // The false turns off exceptions: text that isn't JSON parses to a discarded value, which is
    // no array, so the request still comes back, with no recipients.
    nlohmann::json to = nlohmann::json::parse(row.ColumnText(2), nullptr, false);
    if (to.is_array())
        for (const auto& id : to)
            if (id.is_string())
                request.recipients.push_back(id.get<std::string>());
    return request;
}

}  // namespace

// Uses new because std::make_unique can't reach the private constructor. A failure at either step
// destroys the half-opened store and answers null.
std::unique_ptr<SqliteSocialStore> SqliteSocialStore::Open(const std::string& file, std::string* error) {
    std::unique_ptr<SqliteSocialStore> s(new SqliteSocialStore());
    // IF NOT EXISTS lets an existing file keep its rows. The seq columns record creation order,
    // which the ORDER BY seq queries rely on, and the UNIQUE and PRIMARY KEY rules are what the OR
    // IGNORE and ON CONFLICT clauses below react to.
    if (!s->db_.Open(file, "FULL", error) ||
        !s->db_.Exec(
            "CREATE TABLE IF NOT EXISTS accounts ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
            " first_name TEXT NOT NULL, plays INTEGER NOT NULL, origin TEXT NOT NULL,"
            " created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS friendships ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL, b TEXT NOT NULL, UNIQUE (a, b));"
            "CREATE TABLE IF NOT EXISTS login_keys ("
            " hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS friend_requests ("
            " sender TEXT NOT NULL, recipient TEXT NOT NULL, created_at INTEGER NOT NULL,"
            " PRIMARY KEY (sender, recipient));"
            "CREATE TABLE IF NOT EXISTS app_requests ("
            " id TEXT PRIMARY KEY, sender TEXT NOT NULL, recipients TEXT NOT NULL,"
            " message TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT NULL,"
            " created_at INTEGER NOT NULL);",
            error))
        return nullptr;
    return s;
}

// Call it after the last step, since an error while stepping shows only then. A good statement
// clears the flag left by an earlier bad one.
bool SqliteSocialStore::Check(const SqliteStatement& statement) {
    failed_ = !statement.Valid() || statement.Failed();
    if (failed_)
        Log::Error("Social store: " + db_.LastError());
    return !failed_;
}

std::optional<StoredSocialAccount> SqliteSocialStore::FindAccount(const std::string& id) {
    auto select = db_.Prepare("SELECT id, name, first_name, plays, origin FROM accounts WHERE id = ?");
    // An invalid statement is never bound or stepped; it counts as not found here, and Check then
    // marks it as a failure.
    bool found = select.Valid() && select.Bind(1, id).Step();
    Check(select);
    if (!found)
        return std::nullopt;
    return StoredSocialAccount{AccountOf(select), select.ColumnText(4)};
}

// Runs one query per ID, which gives the answer the order of the IDs; an ID listed twice gives its
// account twice.
std::vector<SocialAccount> SqliteSocialStore::FindAccounts(const std::vector<std::string>& ids) {
    std::vector<SocialAccount> accounts;
    for (const auto& id : ids) {
        auto found = FindAccount(id);
        // Missing accounts are skipped, but a store failure drops what was gathered, so a partial
        // list is never taken for the full one.
        if (failed_)
            return {};
        if (found)
            accounts.push_back(std::move(found->account));
    }
    return accounts;
}

std::vector<SocialAccount> SqliteSocialStore::AccountsOf(const std::string& origin) {
    std::vector<SocialAccount> accounts;
    auto select =
        db_.Prepare("SELECT id, name, first_name, plays FROM accounts WHERE origin = ? ORDER BY seq");
    if (select.Valid())
        select.Bind(1, origin);
    // Step ends the loop both at the last row and on an error; Check tells the two apart, and
    // after an error the rows read so far are still returned.
    while (select.Valid() && select.Step())
        accounts.push_back(AccountOf(select));
    Check(select);
    return accounts;
}

bool SqliteSocialStore::InsertAccount(SocialAccount* account, const std::string& origin, int64_t now) {
    // One connection behind the backend's lock: nobody else names an account meanwhile.
    if (account->name.empty()) {
        auto names = db_.Prepare("SELECT name FROM accounts WHERE origin = ?");
        std::vector<std::string> taken;
        if (names.Valid())
            names.Bind(1, origin);
        while (names.Valid() && names.Step())
            taken.push_back(names.ColumnText(0));
        // With an incomplete list of names, a name already in use could look free, so nothing is
        // inserted.
        if (!Check(names))
            return false;
        // Written into the caller's account, so the caller learns the chosen name; it stays there
        // even if the insert below fails.
        account->name = FirstFreePlayerName(taken.size(), taken);
        // The first word of the name: "Player 7" gives "Player". Without a space, find answers
        // npos and the whole name is used.
        if (account->firstName.empty())
            account->firstName = account->name.substr(0, account->name.find(' '));
    }
    auto insert = db_.Prepare(
        "INSERT INTO accounts (id, name, first_name, plays, origin, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    return insert.Valid() && insert.Bind(1, account->id)
                                 .Bind(2, account->name)
                                 .Bind(3, account->firstName)
                                 .Bind(4, int64_t{account->plays ? 1 : 0})
                                 .Bind(5, origin)
                                 .Bind(6, now)
                                 .Run();
}

bool SqliteSocialStore::UpsertAccount(const SocialAccount& account, const std::string& origin, int64_t now) {
    // On a known ID only the name, first name and plays flag change; origin, created_at and seq
    // keep their first values. The literal 'device' must match kDeviceOrigin. For such a row the
    // WHERE turns the update into a no-op, which SQLite doesn't count as an error.
    auto upsert = db_.Prepare(
        "INSERT INTO accounts (id, name, first_name, plays, origin, created_at) VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (id) DO UPDATE SET name = excluded.name, first_name = excluded.first_name,"
        " plays = excluded.plays WHERE accounts.origin <> 'device'");
    return upsert.Valid() && upsert.Bind(1, account.id)
                                 .Bind(2, account.name)
                                 .Bind(3, account.firstName)
                                 .Bind(4, int64_t{account.plays ? 1 : 0})
                                 .Bind(5, origin)
                                 .Bind(6, now)
                                 .Run();
}

// For "1" and "2" this writes the rows (1, 2) and (2, 1). Being one statement, it adds both or
// neither, and a row already there keeps its seq and so its place in FriendIds.
bool SqliteSocialStore::AddFriendship(const std::string& a, const std::string& b) {
    auto insert = db_.Prepare("INSERT OR IGNORE INTO friendships (a, b) VALUES (?, ?), (?, ?)");
    return insert.Valid() && insert.Bind(1, a).Bind(2, b).Bind(3, b).Bind(4, a).Run();
}

// Looking at column a alone is enough, because AddFriendship stores both directions.
std::vector<std::string> SqliteSocialStore::FriendIds(const std::string& id) {
    std::vector<std::string> ids;
    auto linked = db_.Prepare("SELECT b FROM friendships WHERE a = ? ORDER BY seq");
    if (linked.Valid())
        linked.Bind(1, id);
    while (linked.Valid() && linked.Step())
        ids.push_back(linked.ColumnText(0));
    Check(linked);
    return ids;
}

// Records the request, then looks for the opposite one. If 7 asks 9, row (7, 9) is stored, (9, 7)
// isn't found and the answer is false; when 9 later asks 7, (7, 9) is found and both become
// friends. Requests aren't deleted, so asking again still answers true.
std::optional<bool> SqliteSocialStore::RequestFriendship(const std::string& sender,
                                                         const std::string& recipient, int64_t now) {
    auto ask =
        db_.Prepare("INSERT OR IGNORE INTO friend_requests (sender, recipient, created_at) VALUES (?, ?, ?)");
    auto answered = db_.Prepare("SELECT 1 FROM friend_requests WHERE sender = ? AND recipient = ?");
    if (!ask.Valid() || !ask.Bind(1, sender).Bind(2, recipient).Bind(3, now).Run() || !answered.Valid())
        return std::nullopt;
    bool both = answered.Bind(1, recipient).Bind(2, sender).Step();
    // A friendship that couldn't be written answers nullopt, not true.
    if (!Check(answered) || (both && !AddFriendship(sender, recipient)))
        return std::nullopt;
    return both;
}

// A plain INSERT: a hash already stored breaks the primary key, so a key can't be moved to another
// account.
bool SqliteSocialStore::InsertLoginKey(const std::string& hash, const std::string& accountId, int64_t now) {
    auto insert = db_.Prepare("INSERT INTO login_keys (hash, account_id, created_at) VALUES (?, ?, ?)");
    return insert.Valid() && insert.Bind(1, hash).Bind(2, accountId).Bind(3, now).Run();
}

std::optional<std::string> SqliteSocialStore::LoginKeyAccount(const std::string& hash) {
    auto select = db_.Prepare("SELECT account_id FROM login_keys WHERE hash = ?");
    bool found = select.Valid() && select.Bind(1, hash).Step();
    Check(select);
    if (!found)
        return std::nullopt;
    return select.ColumnText(0);
}

bool SqliteSocialStore::InsertAppRequest(const StoredAppRequest& request) {
    auto insert = db_.Prepare(
        "INSERT INTO app_requests (id, sender, recipients, message, title, data, created_at) VALUES (?, ?, "
        "?, ?, ?, ?, ?)");
    // Recipients are stored as JSON text such as ["2","5"], the form that json_each in
    // AppRequestsTo and the parser in AppRequestOf read.
    return insert.Valid() && insert.Bind(1, request.id)
                                 .Bind(2, request.sender)
                                 .Bind(3, nlohmann::json(request.recipients).dump())
                                 .Bind(4, request.message)
                                 .Bind(5, request.title)
                                 .Bind(6, request.data)
                                 .Bind(7, request.createdAt)
                                 .Run();
}

std::vector<StoredAppRequest> SqliteSocialStore::AppRequestsTo(const std::string& recipient) {
    std::vector<StoredAppRequest> requests;
    // json_each compares whole elements, so "12" doesn't match a request sent to "123". EXISTS
    // gives a request once even if it lists the recipient twice. The table has no seq, so its
    // implicit rowid gives the order.
    auto select = db_.Prepare(
        "SELECT id, sender, recipients, message, title, data, created_at FROM app_requests WHERE EXISTS"
        " (SELECT 1 FROM json_each(app_requests.recipients) WHERE value = ?) ORDER BY rowid");
    if (select.Valid())
        select.Bind(1, recipient);
    while (select.Valid() && select.Step())
        requests.push_back(AppRequestOf(select));
    Check(select);
    return requests;
}

// Appends to the records, and keeps reading the other tables after one fails; on false they may be
// partly filled and shouldn't be used.
bool SqliteSocialStore::Export(SocialRecords* records) {
    bool ok = true;
    auto accounts =
        db_.Prepare("SELECT id, name, first_name, plays, origin, created_at FROM accounts ORDER BY seq");
    while (accounts.Valid() && accounts.Step())
        records->accounts.push_back({AccountOf(accounts), accounts.ColumnText(4), accounts.ColumnInt(5)});
    // Once ok is false, the later Checks are skipped, so failed_ keeps the failure.
    ok = ok && Check(accounts);
    auto friendships = db_.Prepare("SELECT a, b FROM friendships ORDER BY seq");
    while (friendships.Valid() && friendships.Step())
        records->friendships.emplace_back(friendships.ColumnText(0), friendships.ColumnText(1));
    ok = ok && Check(friendships);
    auto keys = db_.Prepare("SELECT hash, account_id, created_at FROM login_keys");
    while (keys.Valid() && keys.Step())
        records->loginKeys.push_back({keys.ColumnText(0), keys.ColumnText(1), keys.ColumnInt(2)});
    ok = ok && Check(keys);
    auto requests = db_.Prepare("SELECT sender, recipient, created_at FROM friend_requests");
    while (requests.Valid() && requests.Step())
        records->friendRequests.push_back(
            {requests.ColumnText(0), requests.ColumnText(1), requests.ColumnInt(2)});
    ok = ok && Check(requests);
    auto apps = db_.Prepare(
        "SELECT id, sender, recipients, message, title, data, created_at FROM app_requests ORDER BY rowid");
    while (apps.Valid() && apps.Step())
        records->appRequests.push_back(AppRequestOf(apps));
    return ok && Check(apps);
}

}  // namespace bv::backend
