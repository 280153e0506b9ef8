/*
 * Stores push devices, their owners, notifications and deliveries in one SQLite database, through
 * statements prepared on the shared connection db_. A notification is a single row, and a
 * recipient gets a row in deliveries that points to it by seq and carries the taken and opened
 * flags. TakeDue hands out deliveries whose time has come and sets taken; MarkOpened sets opened
 * independently of that. Owners sit in a table apart from devices, so registering a device again
 * does not touch its owner.
 */
#include "backend/push/SqlitePushStore.h"

#include "engine/Log.h"

namespace bv::backend {

// The tables are created with IF NOT EXISTS, so opening an existing file keeps its rows, but a
// column added to this text would not reach a table that is already there. On failure the partly
// set up store is destroyed with the unique_ptr.
std::unique_ptr<SqlitePushStore> SqlitePushStore::Open(const std::string& file, std::string* error) {
    std::unique_ptr<SqlitePushStore> s(new SqlitePushStore());
    if (!s->db_.Open(file, "FULL", error) ||
        !s->db_.Exec(
            "CREATE TABLE IF NOT EXISTS devices ("
            " player_id TEXT PRIMARY KEY, app_id TEXT NOT NULL, subscribed INTEGER NOT NULL,"
            " external_user_id TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS notifications ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, app_id TEXT NOT NULL,"
            " body TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT NULL, send_after INTEGER NOT NULL,"
            " created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS deliveries ("
            " notification_seq INTEGER NOT NULL, player_id TEXT NOT NULL,"
            " taken INTEGER NOT NULL DEFAULT 0, opened INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (notification_seq, player_id));"
            "CREATE TABLE IF NOT EXISTS device_owners (player_id TEXT PRIMARY KEY, owner TEXT NOT NULL);",
            error))
        return nullptr;
    return s;
}

std::optional<PushDevice> SqlitePushStore::FindDevice(const std::string& playerId) {
    auto select = db_.Prepare(
        "SELECT player_id, app_id, subscribed, external_user_id FROM devices WHERE player_id = ?");
    // No row and a failed statement both end as nullopt, so the caller cannot tell an unknown
    // device from a database error.
    if (!select.Valid() || !select.Bind(1, playerId).Step())
        return std::nullopt;
    return PushDevice{select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2) != 0,
                      select.ColumnText(3)};
}

bool SqlitePushStore::PutDevice(const std::string& playerId, const std::string& appId) {
    // The conflict branch rewrites app_id and subscribed only: external_user_id and created_at
    // survive a second registration. strftime yields text, which the INTEGER affinity of
    // created_at turns into a number.
    auto insert = db_.Prepare(
        "INSERT INTO devices (player_id, app_id, subscribed, created_at) VALUES (?, ?, 0, "
        "strftime('%s','now'))"
        " ON CONFLICT (player_id) DO UPDATE SET app_id = excluded.app_id, subscribed = 0");
    return insert.Valid() && insert.Bind(1, playerId).Bind(2, appId).Run();
}

std::string SqlitePushStore::DeviceOwner(const std::string& playerId) {
    auto select = db_.Prepare("SELECT owner FROM device_owners WHERE player_id = ?");
    if (!select.Valid() || !select.Bind(1, playerId).Step())
        return {};
    return select.ColumnText(0);
}

std::optional<std::string> SqlitePushStore::ClaimDevice(const std::string& playerId,
                                                        const std::string& owner) {
    // The insert is ignored when the device already has an owner, so the read after it answers the
    // first claimer. With A stored, a claim by B changes nothing and returns A.
    auto own = db_.Prepare("INSERT OR IGNORE INTO device_owners (player_id, owner) VALUES (?, ?)");
    auto holder = db_.Prepare("SELECT owner FROM device_owners WHERE player_id = ?");
    if (!own.Valid() || !own.Bind(1, playerId).Bind(2, owner).Run() || !holder.Valid() ||
        !holder.Bind(1, playerId).Step())
        return std::nullopt;
    return holder.ColumnText(0);
}

bool SqlitePushStore::SetSubscribed(const std::string& playerId, bool subscribed) {
    // An UPDATE that matches no row is no error in SQLite, so true does not prove that the device
    // exists.
    auto update = db_.Prepare("UPDATE devices SET subscribed = ? WHERE player_id = ?");
    return update.Valid() && update.Bind(1, int64_t{subscribed ? 1 : 0}).Bind(2, playerId).Run();
}

bool SqlitePushStore::SetExternalUserId(const std::string& playerId, const std::string& externalUserId) {
    auto update = db_.Prepare("UPDATE devices SET external_user_id = ? WHERE player_id = ?");
    return update.Valid() && update.Bind(1, externalUserId).Bind(2, playerId).Run();
}

bool SqlitePushStore::InsertNotification(const StoredNotification& n,
                                         const std::vector<std::string>& recipients) {
    // IMMEDIATE takes the write lock at the start, so a database locked by another writer shows up
    // here, before there is anything to undo.
    if (!db_.Exec("BEGIN IMMEDIATE"))
        return false;
    auto insert = db_.Prepare(
        "INSERT INTO notifications (id, app_id, body, title, data, send_after, created_at) VALUES (?, ?, ?, "
        "?, ?, ?, ?)");
    bool ok = insert.Valid() && insert.Bind(1, n.id)
                                    .Bind(2, n.appId)
                                    .Bind(3, n.body)
                                    .Bind(4, n.title)
                                    .Bind(5, n.dataJson)
                                    .Bind(6, n.sendAfter)
                                    .Bind(7, n.createdAt)
                                    .Run();
    // The insert above assigned seq, so it is looked up by the unique id. OR IGNORE lets a
    // recipient listed twice end in one delivery, since (notification_seq, player_id) is the
    // primary key.
    auto deliver = db_.Prepare(
        "INSERT OR IGNORE INTO deliveries (notification_seq, player_id) VALUES ((SELECT seq FROM "
        "notifications WHERE id = ?), ?)");
    for (const auto& playerId : recipients)
        ok = ok && deliver.Valid() && deliver.Bind(1, n.id).Bind(2, playerId).Run();
    // A failed COMMIT can leave the transaction open, and then the next BEGIN would fail, so it is
    // rolled back like a failed insert.
    if (!ok || !db_.Exec("COMMIT")) {
        db_.Exec("ROLLBACK");
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, PushMessage>> SqlitePushStore::TakeDue(
    const std::vector<std::string>& playerIds, int64_t nowSeconds) {
    std::vector<std::pair<std::string, PushMessage>> due;
    // The time limit is inclusive: a notification with send_after 100 is due at 100 but not at 99.
    // The order holds within one device; the result as a whole follows the order of playerIds.
    auto select = db_.Prepare(
        "SELECT n.seq, n.id, n.body, n.title, n.data, n.send_after FROM deliveries d"
        " JOIN notifications n ON n.seq = d.notification_seq"
        " WHERE d.player_id = ? AND d.taken = 0 AND n.send_after <= ? ORDER BY n.send_after, n.seq");
    auto take = db_.Prepare("UPDATE deliveries SET taken = 1 WHERE notification_seq = ? AND player_id = ?");
    if (!select.Valid() || !take.Valid())
        return due;
    for (const auto& playerId : playerIds) {
        // The seqs are gathered first and marked after the select is reset, so deliveries is not
        // updated under a query still reading it.
        std::vector<int64_t> seqs;
        select.Bind(1, playerId).Bind(2, nowSeconds);
        while (select.Step()) {
            seqs.push_back(select.ColumnInt(0));
            due.push_back({playerId,
                           {select.ColumnText(1), select.ColumnText(2), select.ColumnText(3),
                            select.ColumnText(4), select.ColumnInt(5)}});
        }
        select.Reset();
        for (int64_t seq : seqs)
            if (!take.Bind(1, seq).Bind(2, playerId).Run()) {
                Log::Error("A delivered notification could not be marked as taken");
                break;
            }
    }
    return due;
}

bool SqlitePushStore::MarkOpened(const std::string& playerId, const std::string& notificationId) {
    // An unknown notification ID makes the subquery NULL, which equals nothing, so no row changes.
    auto update = db_.Prepare(
        "UPDATE deliveries SET opened = 1 WHERE player_id = ?"
        " AND notification_seq = (SELECT seq FROM notifications WHERE id = ?)");
    return update.Valid() && update.Bind(1, playerId).Bind(2, notificationId).Run();
}

}  // namespace bv::backend
