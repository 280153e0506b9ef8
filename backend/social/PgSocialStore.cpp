/*
 * Keeps accounts, friendships, login keys and requests in PostgreSQL, turning text rows into the
 * social types and back. Single statements go through Run, which may reconnect and records the
 * outcome in failed_. Work that must happen as a whole goes through Transaction, or through
 * InsertAccount's own BEGIN and COMMIT, where the statements after BEGIN stay on the same
 * connection. Advisory locks make servers take turns where one reads before it writes: when naming
 * an account and when two players ask each other for friendship. Lists of IDs and imported records
 * travel as one JSON parameter that the SQL unpacks.
 */
#include "backend/social/PgSocialStore.h"

#include <nlohmann/json.hpp>

#include "backend/common/PgSchema.h"
#include "backend/common/PlayerName.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// Held while a server names a new account, so the names two servers choose at once differ. The
// providers' locks have two keys (class 7201: naming, 7202: a pair of accounts), a space of their
// own apart from the server's one-key locks.
constexpr const char* kNamingLock = "SELECT pg_advisory_xact_lock(7201, 2)";

// NULL counts as 0; text that is not a number makes stoll throw, so this is for integer columns
// only.
int64_t ToInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

// The row must start with id, name, first_name, plays in that order; further columns are ignored.
// PostgreSQL writes a boolean as t or f, and a NULL plays counts as true.
SocialAccount AccountOf(const std::vector<std::optional<std::string>>& row) {
    return {row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or("t") == "t"};
}

// A JSON array of IDs; an ID that is not UTF-8 (from a request) matches nothing.
std::string Ids(const std::vector<std::string>& ids) {
    // The replace handler puts U+FFFD in place of invalid bytes; with the default handler dump
    // would throw on them.
    return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::unique_ptr<PgSocialStore> PgSocialStore::Open(const std::string& url, std::string* error) {
    std::unique_ptr<PgSocialStore> s(new PgSocialStore());
    if (!s->db_.Open(url, error) || !UpgradePgSchema(s->db_, error))
        return nullptr;
    return s;
}

PgRows PgSocialStore::Run(const char* sql, const std::vector<std::string>& params) {
    PgRows rows = db_.RunReconnecting(sql, params);
    // A later success clears the flag, so Failed() has to be asked right after the call it is
    // about. It is what tells an empty answer from a failed query.
    failed_ = !rows.ok;
    if (!rows.ok)
        Log::Error("Social store: " + rows.error);
    return rows;
}

std::optional<std::vector<PgRows>> PgSocialStore::Transaction(
    const std::vector<PgConnection::Statement>& statements) {
    // BEGIN may reconnect, as nothing is pending yet. The statements after it must not: on a new
    // connection they would run outside the transaction.
    if (!Run("BEGIN", {}).ok)
        return std::nullopt;
    std::vector<PgConnection::Statement> all = statements;
    all.push_back({"COMMIT", {}});
    std::vector<PgRows> rows = db_.RunAll(all);
    for (const auto& r : rows)
        if (!r.ok) {
            failed_ = true;
            Log::Error("Social store: " + r.error);
            // PostgreSQL refuses further statements in a failed transaction until it is rolled
            // back, so without this the connection would stay unusable for the next call.
            db_.Exec("ROLLBACK", nullptr);
            return std::nullopt;
        }
    // Drops the answer to COMMIT, so the index of a result equals the index of the statement
    // passed in.
    rows.pop_back();
    return rows;
}

std::optional<StoredSocialAccount> PgSocialStore::FindAccount(const std::string& id) {
    PgRows found =
        Run("SELECT id, name, first_name, plays, origin FROM bv_social_accounts WHERE id = $1", {id});
    // Both an unknown ID and a failed query have no rows; failed_ tells them apart.
    if (found.rows.empty())
        return std::nullopt;
    return StoredSocialAccount{AccountOf(found.rows[0]), found.rows[0][4].value_or("")};
}

std::vector<SocialAccount> PgSocialStore::FindAccounts(const std::vector<std::string>& ids) {
    std::vector<SocialAccount> accounts;
    if (ids.empty())
        return accounts;
    // WITH ORDINALITY numbers the IDs so that the accounts come back in the order asked for.
    // Unknown IDs drop out in the join and repeated ones repeat: b, x, b with x unknown gives b,
    // b.
    PgRows found =
        Run("SELECT a.id, a.name, a.first_name, a.plays FROM jsonb_array_elements_text($1::jsonb) WITH "
            "ORDINALITY AS w(id, n) JOIN bv_social_accounts a ON a.id = w.id ORDER BY w.n",
            {Ids(ids)});
    for (const auto& row : found.rows)
        accounts.push_back(AccountOf(row));
    return accounts;
}

std::vector<SocialAccount> PgSocialStore::AccountsOf(const std::string& origin) {
    std::vector<SocialAccount> accounts;
    PgRows found =
        Run("SELECT id, name, first_name, plays FROM bv_social_accounts WHERE origin = $1 ORDER BY seq",
            {origin});
    for (const auto& row : found.rows)
        accounts.push_back(AccountOf(row));
    return accounts;
}

bool PgSocialStore::InsertAccount(SocialAccount* account, const std::string& origin, int64_t now) {
    const char* insert =
        "INSERT INTO bv_social_accounts(id, name, first_name, plays, origin, created_at) VALUES ($1, $2, $3, "
        "$4, $5, $6)";
    // A lambda, because the naming branch fills in name and firstName later and the values must be
    // read after that.
    auto values = [&] {
        return std::vector<std::string>{
            account->id, account->name,      account->firstName, account->plays ? "t" : "f",
            origin,      std::to_string(now)};
    };
    // A name that is already given needs neither the lock nor a search, so one statement does.
    if (!account->name.empty())
        return Run(insert, values()).ok;
    if (!Run("BEGIN", {}).ok)
        return false;
    // The lock is a statement of its own ahead of the SELECT: at the default isolation level the
    // SELECT then sees the names committed by the server that held the lock before. It is released
    // when the transaction ends.
    std::vector<PgRows> found =
        db_.RunAll({{kNamingLock, {}}, {"SELECT name FROM bv_social_accounts WHERE origin = $1", {origin}}});
    bool ok = found.size() == 2 && found[0].ok && found[1].ok;
    if (ok) {
        std::vector<std::string> taken;
        for (const auto& row : found[1].rows)
            taken.push_back(row[0].value_or(""));
        // Only names of the same origin are compared, so accounts of different origins may share a
        // name.
        account->name = FirstFreePlayerName(taken.size(), taken);
        // The first name is the part before the first space: "Anna 3" gives "Anna". Without a
        // space, find answers npos and the whole name is taken.
        if (account->firstName.empty())
            account->firstName = account->name.substr(0, account->name.find(' '));
        // db_.Run is used here rather than the reconnecting Run, so the insert can't land on a new
        // connection without the lock.
        ok = db_.Run(insert, values()).ok && db_.Run("COMMIT").ok;
    }
    if (!ok) {
        Log::Error("Social store: a new account could not be named");
        db_.Exec("ROLLBACK", nullptr);
    }
    return ok;
}

// An existing account takes the new name, first name and plays but keeps its origin and
// created_at. One whose stored origin is 'device' is left as it is, and the call still succeeds.
bool PgSocialStore::UpsertAccount(const SocialAccount& account, const std::string& origin, int64_t now) {
    return Run("INSERT INTO bv_social_accounts(id, name, first_name, plays, origin, created_at) VALUES ($1, "
               "$2, $3, $4, $5, $6) ON CONFLICT (id) DO UPDATE SET name = excluded.name, first_name = "
               "excluded.first_name, plays = excluded.plays WHERE bv_social_accounts.origin <> 'device'",
               {account.id, account.name, account.firstName, account.plays ? "t" : "f", origin,
                std::to_string(now)})
        .ok;
}

// A friendship is two rows, one for each direction, so FriendIds needs to look at column a only.
// Adding it again keeps the old rows and their place in the order.
bool PgSocialStore::AddFriendship(const std::string& a, const std::string& b) {
    return Run("INSERT INTO bv_social_friendships(a, b) VALUES ($1, $2), ($2, $1) ON CONFLICT DO NOTHING",
               {a, b})
        .ok;
}

std::vector<std::string> PgSocialStore::FriendIds(const std::string& id) {
    std::vector<std::string> ids;
    PgRows found = Run("SELECT b FROM bv_social_friendships WHERE a = $1 ORDER BY seq", {id});
    for (const auto& row : found.rows)
        ids.push_back(row[0].value_or(""));
    return ids;
}

// Records the request and answers whether the opposite one exists as well. When A asks B, only (A,
// B) is stored and the answer is false; when B then asks A, (A, B) is found, both friendship rows
// are written and the answer is true. Requests are not deleted here, so asking again still answers
// true.
std::optional<bool> PgSocialStore::RequestFriendship(const std::string& sender, const std::string& recipient,
                                                     int64_t now) {
    // The pair's lock makes two servers taking the two requests at once take turns: the second
    // one sees the first's request (each statement reads what committed before it began).
    auto rows = Transaction({
        {"SELECT pg_advisory_xact_lock(7202, hashtext(least($1, $2) || ' ' || greatest($1, $2)))",
         {sender, recipient}},
        {"INSERT INTO bv_social_friend_requests(sender, recipient, created_at) VALUES ($1, $2, $3) ON "
         "CONFLICT DO NOTHING",
         {sender, recipient, std::to_string(now)}},
        {"INSERT INTO bv_social_friendships(a, b) SELECT x, y FROM (VALUES ($1, $2), ($2, $1)) AS f(x, y) "
         "WHERE EXISTS (SELECT 1 FROM bv_social_friend_requests WHERE sender = $2 AND recipient = $1) ON "
         "CONFLICT DO NOTHING",
         {sender, recipient}},
        {"SELECT EXISTS (SELECT 1 FROM bv_social_friend_requests WHERE sender = $2 AND recipient = $1)",
         {sender, recipient}},
    });
    // Index 3 is the closing SELECT EXISTS, the fourth statement of the list.
    if (!rows || (*rows)[3].rows.empty())
        return std::nullopt;
    return (*rows)[3].rows[0][0].value_or("f") == "t";
}

// A hash that is already stored makes the insert fail rather than move the key to another account.
bool PgSocialStore::InsertLoginKey(const std::string& hash, const std::string& accountId, int64_t now) {
    return Run("INSERT INTO bv_social_login_keys(hash, account_id, created_at) VALUES ($1, $2, $3)",
               {hash, accountId, std::to_string(now)})
        .ok;
}

std::optional<std::string> PgSocialStore::LoginKeyAccount(const std::string& hash) {
    PgRows found = Run("SELECT account_id FROM bv_social_login_keys WHERE hash = $1", {hash});
    if (found.rows.empty())
        return std::nullopt;
    return found.rows[0][0];
}

bool PgSocialStore::InsertAppRequest(const StoredAppRequest& request) {
    return Run("INSERT INTO bv_social_app_requests(id, sender, recipients, message, title, data, created_at) "
               "VALUES ($1, $2, $3::jsonb, $4, $5, $6, $7)",
               {request.id, request.sender, Ids(request.recipients), request.message, request.title,
                request.data, std::to_string(request.createdAt)})
        .ok;
}

std::vector<StoredAppRequest> PgSocialStore::AppRequestsTo(const std::string& recipient) {
    std::vector<StoredAppRequest> requests;
    // The @> operator matches whole elements of the array: recipients ["5", "9"] are found for "9"
    // but not for "99". The array is read as text to be parsed again below.
    PgRows found = Run(
        "SELECT id, sender, recipients::text, message, title, data, created_at FROM bv_social_app_requests "
        "WHERE recipients @> jsonb_build_array($1::text) ORDER BY seq",
        {recipient});
    for (const auto& row : found.rows) {
        StoredAppRequest request{row[0].value_or(""), row[1].value_or(""), {},           row[3].value_or(""),
                                 row[4].value_or(""), row[5].value_or(""), ToInt(row[6])};
        // With exceptions off, bad JSON gives a discarded value that is no array, so the request
        // is kept with an empty recipient list.
        nlohmann::json to = nlohmann::json::parse(row[2].value_or("[]"), nullptr, false);
        if (to.is_array())
            for (const auto& id : to)
                if (id.is_string())
                    request.recipients.push_back(id.get<std::string>());
        requests.push_back(std::move(request));
    }
    return requests;
}

bool PgSocialStore::Import(const SocialRecords& records) {
    using nlohmann::json;
    // Each record becomes a JSON array whose positions the SQL below reads by number (e->>0, e->>1
    // and so on), so the order of fields here and there must change together.
    json accounts = json::array(), friendships = json::array(), keys = json::array(), asks = json::array(),
         apps = json::array();
    for (const auto& a : records.accounts)
        accounts.push_back(
            {a.account.id, a.account.name, a.account.firstName, a.account.plays, a.origin, a.createdAt});
    // A pair is inserted only in the direction given, unlike in AddFriendship, so the records have
    // to list both directions for both players to see it.
    for (const auto& [a, b] : records.friendships)
        friendships.push_back({a, b});
    for (const auto& k : records.loginKeys)
        keys.push_back({k.from, k.to, k.createdAt});
    for (const auto& r : records.friendRequests)
        asks.push_back({r.from, r.to, r.createdAt});
    for (const auto& r : records.appRequests)
        apps.push_back({r.id, r.sender, r.recipients, r.message, r.title, r.data, r.createdAt});
    // Accounts go in first because the friendship and login key statements look up their IDs in
    // that table. Where the SQL orders by n, the rows are inserted in the order of the records.
    auto text = [](const json& rows) { return rows.dump(-1, ' ', false, json::error_handler_t::replace); };
    // Rows naming an account the file does not hold are left out rather than refusing the move.
    auto rows = Transaction({
        {"INSERT INTO bv_social_accounts(id, name, first_name, plays, origin, created_at) SELECT e->>0, "
         "e->>1, "
         "e->>2, (e->>3)::boolean, e->>4, (e->>5)::bigint FROM jsonb_array_elements($1::jsonb) WITH "
         "ORDINALITY AS r(e, n) ORDER BY n ON CONFLICT (id) DO NOTHING",
         {text(accounts)}},
        {"INSERT INTO bv_social_friendships(a, b) SELECT e->>0, e->>1 FROM jsonb_array_elements($1::jsonb) "
         "WITH ORDINALITY AS r(e, n) WHERE EXISTS (SELECT 1 FROM bv_social_accounts WHERE id = e->>0) AND "
         "EXISTS (SELECT 1 FROM bv_social_accounts WHERE id = e->>1) ORDER BY n ON CONFLICT DO NOTHING",
         {text(friendships)}},
        {"INSERT INTO bv_social_login_keys(hash, account_id, created_at) SELECT e->>0, e->>1, "
         "(e->>2)::bigint "
         "FROM jsonb_array_elements($1::jsonb) AS e WHERE EXISTS (SELECT 1 FROM bv_social_accounts WHERE id "
         "= "
         "e->>1) ON CONFLICT (hash) DO NOTHING",
         {text(keys)}},
        {"INSERT INTO bv_social_friend_requests(sender, recipient, created_at) SELECT e->>0, e->>1, "
         "(e->>2)::bigint FROM jsonb_array_elements($1::jsonb) AS e ON CONFLICT DO NOTHING",
         {text(asks)}},
        {"INSERT INTO bv_social_app_requests(id, sender, recipients, message, title, data, created_at) "
         "SELECT "
         "e->>0, e->>1, e->2, e->>3, e->>4, e->>5, (e->>6)::bigint FROM jsonb_array_elements($1::jsonb) WITH "
         "ORDINALITY AS r(e, n) ORDER BY n ON CONFLICT (id) DO NOTHING",
         {text(apps)}},
    });
    return rows.has_value();
}

}  // namespace bv::backend
