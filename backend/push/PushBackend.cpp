#include "backend/push/PushBackend.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "backend/common/SecureRandom.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

using OrderedJson = nlohmann::ordered_json;

std::string NewUuid() {
    std::vector<uint8_t> bytes;
    if (!SecureRandomBytes(16, bytes))
        return {};
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool IsUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

PushPostResult Failure(OrderedJson errors) {
    OrderedJson response;
    response["errors"] = std::move(errors);
    return {false, response.dump()};
}

}  // namespace

std::shared_ptr<PushBackend> PushBackend::Open(const std::string& dataDir, std::string* error) {
    std::shared_ptr<PushBackend> push(new PushBackend());
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (!push->db_.Open(dataDir + "/push.sqlite", "FULL", error) ||
        !push->db_.Exec(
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
            " PRIMARY KEY (notification_seq, player_id));",
            error))
        return nullptr;
    return push;
}

std::optional<PushDevice> PushBackend::Device(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    auto select = db_.Prepare(
        "SELECT player_id, app_id, subscribed, external_user_id FROM devices WHERE player_id = ?");
    if (!select.Valid() || !select.Bind(1, playerId).Step())
        return std::nullopt;
    return PushDevice{select.ColumnText(0), select.ColumnText(1), select.ColumnInt(2) != 0,
                      select.ColumnText(3)};
}

std::optional<PushDevice> PushBackend::RegisterDevice(const std::string& appId, const std::string& playerId,
                                                      std::string* error) {
    if (appId.empty()) {
        if (error)
            *error = "A device registers for an application ID.";
        return std::nullopt;
    }
    if (IsUuid(playerId))
        if (auto known = Device(playerId); known && known->appId == appId)
            return known;
    std::lock_guard lock(mutex_);
    PushDevice device{IsUuid(playerId) ? playerId : NewUuid(), appId, false, {}};
    auto insert = db_.Prepare(
        "INSERT INTO devices (player_id, app_id, subscribed, created_at) VALUES (?, ?, 0, "
        "strftime('%s','now'))"
        " ON CONFLICT (player_id) DO UPDATE SET app_id = excluded.app_id, subscribed = 0");
    if (device.playerId.empty() || !insert.Valid() || !insert.Bind(1, device.playerId).Bind(2, appId).Run()) {
        if (error)
            *error = "The device could not be registered.";
        return std::nullopt;
    }
    return device;
}

Status PushBackend::SetSubscribed(const std::string& playerId, bool subscribed) {
    if (!Device(playerId))
        return Status::Error("Unknown push ID.");
    std::lock_guard lock(mutex_);
    auto update = db_.Prepare("UPDATE devices SET subscribed = ? WHERE player_id = ?");
    if (!update.Valid() || !update.Bind(1, int64_t{subscribed ? 1 : 0}).Bind(2, playerId).Run())
        return Status::Error("The subscription could not be stored.");
    return Status::Ok();
}

Status PushBackend::SetExternalUserId(const std::string& playerId, const std::string& externalUserId) {
    if (externalUserId.size() > 128)
        return Status::Error("An external user ID has at most 128 characters.");
    if (!Device(playerId))
        return Status::Error("Unknown push ID.");
    std::lock_guard lock(mutex_);
    auto update = db_.Prepare("UPDATE devices SET external_user_id = ? WHERE player_id = ?");
    if (!update.Valid() || !update.Bind(1, externalUserId).Bind(2, playerId).Run())
        return Status::Error("The external user ID could not be stored.");
    return Status::Ok();
}

PushPostResult PushBackend::Post(const std::string& notificationJson, int64_t nowSeconds) {
    nlohmann::json post = nlohmann::json::parse(notificationJson, nullptr, false);
    if (post.is_discarded() || !post.is_object())
        return Failure({"The notification is not a JSON object."});
    if (!post.contains("app_id") || !post["app_id"].is_string() || post["app_id"].get<std::string>().empty())
        return Failure({"app_id not found."});
    const std::string appId = post["app_id"];
    const auto& contents = post.contains("contents") ? post["contents"] : nlohmann::json();
    if (!contents.is_object() || !contents.contains("en") || !contents["en"].is_string() ||
        contents["en"].get<std::string>().empty())
        return Failure({"Message Notifications must have English language content"});
    const auto& ids = post.contains("include_player_ids") ? post["include_player_ids"] : nlohmann::json();
    if (!ids.is_array() || ids.empty())
        return Failure(
            {"You must include which players, segments, or tags you wish to send this notification to."});
    int64_t sendAfter = nowSeconds;
    if (post.contains("send_after") && !post["send_after"].is_null()) {
        std::optional<int64_t> parsed;
        if (post["send_after"].is_string())
            parsed = ParsePushDate(post["send_after"].get<std::string>());
        else if (post["send_after"].is_number_integer())
            parsed = post["send_after"].get<int64_t>();
        if (!parsed)
            return Failure({"send_after is not a valid date."});
        sendAfter = *parsed;
    }
    std::string title;
    if (post.contains("headings") && post["headings"].is_object() && post["headings"].contains("en") &&
        post["headings"]["en"].is_string())
        title = post["headings"]["en"];
    std::string data = post.contains("data") ? post["data"].dump() : "null";

    std::vector<std::string> recipients, invalid;
    bool anyKnown = false;
    for (const auto& id : ids) {
        std::string playerId = id.is_string() ? id.get<std::string>() : id.dump();
        auto device = Device(playerId);
        if (!device || device->appId != appId) {
            invalid.push_back(playerId);
            continue;
        }
        anyKnown = true;
        if (device->subscribed)
            recipients.push_back(playerId);
    }
    if (!anyKnown) {
        OrderedJson response{{"id", ""}, {"recipients", 0}};
        response["errors"] = {{"invalid_player_ids", invalid}};
        return {false, response.dump()};
    }
    if (recipients.empty())
        return Failure({"All included players are not subscribed"});

    std::lock_guard lock(mutex_);
    std::string id = NewUuid();
    if (id.empty() || !db_.Exec("BEGIN IMMEDIATE"))
        return Failure({"The notification could not be stored."});
    auto insert = db_.Prepare(
        "INSERT INTO notifications (id, app_id, body, title, data, send_after, created_at) VALUES (?, ?, ?, "
        "?, ?, ?, ?)");
    bool ok = insert.Valid() && insert.Bind(1, id)
                                    .Bind(2, appId)
                                    .Bind(3, contents["en"].get<std::string>())
                                    .Bind(4, title)
                                    .Bind(5, data)
                                    .Bind(6, sendAfter)
                                    .Bind(7, nowSeconds)
                                    .Run();
    auto deliver = db_.Prepare(
        "INSERT OR IGNORE INTO deliveries (notification_seq, player_id) VALUES ((SELECT seq FROM "
        "notifications WHERE id = ?), ?)");
    for (const auto& playerId : recipients)
        ok = ok && deliver.Valid() && deliver.Bind(1, id).Bind(2, playerId).Run();
    if (!ok || !db_.Exec("COMMIT")) {
        db_.Exec("ROLLBACK");
        return Failure({"The notification could not be stored."});
    }
    OrderedJson response{{"id", id}, {"recipients", recipients.size()}};
    if (!invalid.empty())
        response["errors"] = {{"invalid_player_ids", invalid}};
    return {true, response.dump()};
}

std::vector<PushMessage> PushBackend::TakeDue(const std::string& playerId, int64_t nowSeconds) {
    std::lock_guard lock(mutex_);
    std::vector<PushMessage> due;
    auto select = db_.Prepare(
        "SELECT n.seq, n.id, n.body, n.title, n.data, n.send_after FROM deliveries d"
        " JOIN notifications n ON n.seq = d.notification_seq"
        " WHERE d.player_id = ? AND d.taken = 0 AND n.send_after <= ? ORDER BY n.send_after, n.seq");
    std::vector<int64_t> seqs;
    if (select.Valid())
        select.Bind(1, playerId).Bind(2, nowSeconds);
    while (select.Valid() && select.Step()) {
        seqs.push_back(select.ColumnInt(0));
        due.push_back({select.ColumnText(1), select.ColumnText(2), select.ColumnText(3), select.ColumnText(4),
                       select.ColumnInt(5)});
    }
    auto take = db_.Prepare("UPDATE deliveries SET taken = 1 WHERE notification_seq = ? AND player_id = ?");
    for (int64_t seq : seqs)
        if (!take.Valid() || !take.Bind(1, seq).Bind(2, playerId).Run()) {
            Log::Error("A delivered notification could not be marked as taken");
            break;
        }
    return due;
}

Status PushBackend::MarkOpened(const std::string& playerId, const std::string& notificationId) {
    std::lock_guard lock(mutex_);
    auto update = db_.Prepare(
        "UPDATE deliveries SET opened = 1 WHERE player_id = ?"
        " AND notification_seq = (SELECT seq FROM notifications WHERE id = ?)");
    if (!update.Valid() || !update.Bind(1, playerId).Bind(2, notificationId).Run())
        return Status::Error("The opened notification could not be stored.");
    return Status::Ok();
}

}  // namespace bv::backend
