/*
 * Turns each push store operation into one parameterised SQL statement and the rows that come back
 * into plain structs. After Open has connected and prepared the schema, the statements go through
 * Run, which logs a failure, so the methods only turn it into nullopt, an empty value or false.
 * Nothing about devices or deliveries is held in memory: races between servers are settled inside
 * the statements, by conflict clauses and row updates.
 */
#include "backend/push/PgPushStore.h"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "backend/common/PgSchema.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// A NULL column reads as 0. std::stoll throws on text that is not a number, so this is for integer
// columns such as send_after and seq.
int64_t ToInt(const std::optional<std::string>& text) {
    return text ? std::stoll(*text) : 0;
}

// A JSON array of push IDs; an ID that is not UTF-8 (from a request path) matches nothing.
std::string Ids(const std::vector<std::string>& ids) {
    // The default error handler would throw on a bad byte; replacing it keeps the parameter valid
    // JSON. One text parameter thus carries a list of any length.
    return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::unique_ptr<PgPushStore> PgPushStore::Open(const std::string& url, std::string* error) {
    std::unique_ptr<PgPushStore> s(new PgPushStore());
    // The schema is touched only on an open connection, and whichever step fails leaves its reason
    // in `error`.
    if (!s->db_.Open(url, error) || !UpgradePgSchema(s->db_, error))
        return nullptr;
    return s;
}

PgRows PgPushStore::Run(const char* sql, const std::vector<std::string>& params) {
    PgRows rows = db_.RunReconnecting(sql, params);
    if (!rows.ok)
        Log::Error("Push store: " + rows.error);
    return rows;
}

std::optional<PushDevice> PgPushStore::FindDevice(const std::string& playerId) {
    PgRows found = Run(
        "SELECT player_id, app_id, subscribed, external_user_id FROM bv_push_devices WHERE player_id = $1",
        {playerId});
    // A failed query and an unknown device look the same to the caller; only the log tells them
    // apart.
    if (!found.ok || found.rows.empty())
        return std::nullopt;
    const auto& row = found.rows[0];
    // PostgreSQL returns booleans as the text "t" or "f". PutDevice writes no external user ID, so
    // a NULL there becomes "".
    return PushDevice{row[0].value_or(""), row[1].value_or(""), row[2].value_or("f") == "t",
                      row[3].value_or("")};
}

std::string PgPushStore::DeviceOwner(const std::string& playerId) {
    PgRows found = Run("SELECT owner FROM bv_push_owners WHERE player_id = $1", {playerId});
    // "" can also mean that the query failed, so it does not prove the device free; ClaimDevice
    // decides that.
    if (!found.ok || found.rows.empty())
        return {};
    return found.rows[0][0].value_or("");
}

// The caller compares the result with its own name: the first claim, by "a", returns "a"; a later
// one by "b" inserts nothing and also returns "a".
std::optional<std::string> PgPushStore::ClaimDevice(const std::string& playerId, const std::string& owner) {
    // One statement: the inserted owner, else the one that was there (a CTE does not see its own insert).
    PgRows claimed = Run(
        "WITH taken AS (INSERT INTO bv_push_owners(player_id, owner) VALUES ($1, $2) ON CONFLICT (player_id) "
        "DO NOTHING RETURNING owner) SELECT owner FROM taken UNION ALL SELECT owner FROM bv_push_owners "
        "WHERE player_id = $1",
        {playerId, owner});
    // No row can come back even without an error: when another server's claim commits while this
    // statement runs, the insert conflicts, but the statement's snapshot is too old to show that
    // row.
    if (!claimed.ok || claimed.rows.empty())
        return std::nullopt;
    return claimed.rows[0][0].value_or("");
}

// Registering again resets the subscription but leaves created_at and the external user ID as they
// were.
bool PgPushStore::PutDevice(const std::string& playerId, const std::string& appId) {
    return Run("INSERT INTO bv_push_devices(player_id, app_id, subscribed, created_at) VALUES ($1, $2, "
               "false, "
               "extract(epoch FROM now())::bigint) ON CONFLICT (player_id) DO UPDATE SET app_id = "
               "excluded.app_id, subscribed = false",
               {playerId, appId})
        .ok;
}

bool PgPushStore::SetSubscribed(const std::string& playerId, bool subscribed) {
    // An UPDATE that matches no row still succeeds, so true does not show that the device exists.
    return Run("UPDATE bv_push_devices SET subscribed = $2 WHERE player_id = $1",
               {playerId, subscribed ? "t" : "f"})
        .ok;
}

bool PgPushStore::SetExternalUserId(const std::string& playerId, const std::string& externalUserId) {
    return Run("UPDATE bv_push_devices SET external_user_id = $2 WHERE player_id = $1",
               {playerId, externalUserId})
        .ok;
}

// DISTINCT reduces recipients a, a, b to two deliveries and two signals. PostgreSQL sends the
// signals at commit, so a listener that wakes up finds the deliveries already there.
bool PgPushStore::InsertNotification(const StoredNotification& n,
                                     const std::vector<std::string>& recipients) {
    // One statement: the notification, its deliveries and the signals commit together or not at all.
    return Run("WITH n AS (INSERT INTO bv_push_notifications(id, app_id, body, title, data, send_after, "
               "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING seq), "
               "r AS (SELECT DISTINCT p FROM jsonb_array_elements_text($8::jsonb) AS p), "
               "d AS (INSERT INTO bv_push_deliveries(notification_seq, player_id) SELECT n.seq, r.p FROM n, "
               "r "
               "ON CONFLICT DO NOTHING) "
               "SELECT pg_notify('bv_push', p) FROM r",
               {n.id, n.appId, n.body, n.title, n.dataJson, std::to_string(n.sendAfter),
                std::to_string(n.createdAt), Ids(recipients)})
        .ok;
}

std::vector<std::pair<std::string, PushMessage>> PgPushStore::TakeDue(
    const std::vector<std::string>& playerIds, int64_t nowSeconds) {
    std::vector<std::pair<std::string, PushMessage>> due;
    if (playerIds.empty())
        return due;
    // A row another server is taking is waited for and then seen as taken: each delivery goes once.
    PgRows taken =
        Run("UPDATE bv_push_deliveries d SET taken = true FROM bv_push_notifications n "
            "WHERE n.seq = d.notification_seq AND NOT d.taken AND n.send_after <= $2 "
            "AND d.player_id IN (SELECT jsonb_array_elements_text($1::jsonb)) "
            "RETURNING d.player_id, n.id, n.body, n.title, n.data, n.send_after, n.seq",
            {Ids(playerIds), std::to_string(nowSeconds)});
    if (!taken.ok)
        return due;
    // RETURNING promises no order, so the rows are sorted here. Send times and sequences (200, 5),
    // (100, 9), (100, 7) come out as (100, 7), (100, 9), (200, 5); the row index breaks ties
    // between devices that share a notification.
    std::vector<std::tuple<int64_t, int64_t, size_t>> order;  // send time, sequence, row
    for (size_t i = 0; i < taken.rows.size(); ++i)
        order.emplace_back(ToInt(taken.rows[i][5]), ToInt(taken.rows[i][6]), i);
    std::sort(order.begin(), order.end());
    for (const auto& [sendAfter, seq, i] : order) {
        const auto& row = taken.rows[i];
        due.push_back({row[0].value_or(""),
                       {row[1].value_or(""), row[2].value_or(""), row[3].value_or(""),
                        row[4].value_or("null"), sendAfter}});
    }
    return due;
}

// An unknown notification ID makes the subquery NULL, which matches no delivery, and the call
// still returns true.
bool PgPushStore::MarkOpened(const std::string& playerId, const std::string& notificationId) {
    return Run("UPDATE bv_push_deliveries SET opened = true WHERE player_id = $1 AND notification_seq = "
               "(SELECT seq FROM bv_push_notifications WHERE id = $2)",
               {playerId, notificationId})
        .ok;
}

}  // namespace bv::backend
