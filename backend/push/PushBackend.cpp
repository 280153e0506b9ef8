/*
 * Checks what devices and posts ask for and passes it to a store, either SQLite in the data folder
 * or a shared PostgreSQL database, which holds all lasting state. A post is parsed, checked and
 * matched against the registered devices before anything is stored; TakeDue hands it out later.
 * One mutex serialises this process's use of the store. It is not recursive, and Owner and Device
 * lock it themselves, so other methods must call them before taking it.
 */
#include "backend/push/PushBackend.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "backend/common/SecureRandom.h"
#include "backend/push/PgPushStore.h"
#include "backend/push/SqlitePushStore.h"

namespace bv::backend {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Returns "" when no random bytes can be had; both callers treat that as a failure instead of
// storing an empty ID.
std::string NewUuid() {
    std::vector<uint8_t> bytes;
    if (!SecureRandomBytes(16, bytes))
        return {};
    // The upper four bits are replaced: 0xAB becomes 0x4B, so the third group starts with 4.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    // The upper two bits become 10: 0xFF turns into 0xBF, so the fourth group starts with 8, 9, a
    // or b.
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    // 32 hex digits, 4 dashes and the closing null character.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Checks the shape only: 8-4-4-4-12 hex digits in either case, of whatever UUID version, so IDs
// made elsewhere pass too.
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

// A braced single text becomes a JSON array, so the callers' messages give {"errors": ["text"]}.
PushPostResult Failure(OrderedJson errors) {
    OrderedJson response;
    response["errors"] = std::move(errors);
    return {false, response.dump()};
}

}  // namespace

std::shared_ptr<PushBackend> PushBackend::Open(const std::string& dataDir, std::string* error) {
    std::error_code ec;
    // `ec` keeps this call from throwing; whether the folder can be used shows when the store
    // opens.
    std::filesystem::create_directories(dataDir, ec);
    auto store = SqlitePushStore::Open(dataDir + "/push.sqlite", error);
    if (!store)
        return nullptr;
    return std::shared_ptr<PushBackend>(new PushBackend(std::move(store)));
}

std::shared_ptr<PushBackend> PushBackend::OpenShared(const std::string& url, std::string* error) {
    auto store = PgPushStore::Open(url, error);
    if (!store)
        return nullptr;
    return std::shared_ptr<PushBackend>(new PushBackend(std::move(store)));
}

std::optional<PushDevice> PushBackend::Device(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    return store_->FindDevice(playerId);
}

std::string PushBackend::Owner(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    return store_->DeviceOwner(playerId);
}

// Settles on a push ID, reuses or writes its record, then claims it for the owner. The early look
// at the owner only avoids needless work on someone else's device; the claim is what decides,
// since another server may act between the two.
std::optional<PushDevice> PushBackend::RegisterDevice(const std::string& appId, const std::string& playerId,
                                                      std::string* error, const std::string& owner) {
    if (appId.empty()) {
        if (error)
            *error = "A device registers for an application ID.";
        return std::nullopt;
    }
    auto failed = [error]() -> std::optional<PushDevice> {
        if (error)
            *error = "The device could not be registered.";
        return std::nullopt;
    };
    std::string wanted = playerId;
    // Without an owner this check and the claim below are both skipped.
    if (IsUuid(wanted) && !owner.empty()) {
        std::string holder = Owner(wanted);
        if (!holder.empty() && holder != owner)
            wanted.clear();  // someone else's device: never handed over
    }
    std::optional<PushDevice> device;
    // A device known under another application is not reused: it goes through PutDevice below,
    // which moves it to this application.
    if (IsUuid(wanted))
        if (auto known = Device(wanted); known && known->appId == appId)
            device = known;
    // Locked only now because Owner and Device above take the same mutex.
    std::unique_lock lock(mutex_);
    if (!device) {
        // A cleared or malformed ID gets a new one here, while a well-formed unknown ID is kept.
        // New records start unsubscribed.
        device = PushDevice{IsUuid(wanted) ? wanted : NewUuid(), appId, false, {}};
        if (device->playerId.empty() || !store_->PutDevice(device->playerId, appId))
            return failed();
    }
    if (!owner.empty()) {
        // Runs for a known device too: one without an owner is taken now, and the owner's own
        // device simply returns the same owner.
        std::optional<std::string> holder = store_->ClaimDevice(device->playerId, owner);
        if (!holder)
            return failed();
        if (*holder != owner) {
            // Another owner took it a moment ago.
            lock.unlock();
            // The mutex had to be released first, as this call locks it again. The empty ID forces
            // a fresh random one, so the retry does not compete for the same device.
            return RegisterDevice(appId, "", error, owner);
        }
    }
    return device;
}

Status PushBackend::SetSubscribed(const std::string& playerId, bool subscribed) {
    // The store may report success for an update that matches no device, as PgPushStore does, so
    // an unknown ID is caught here.
    if (!Device(playerId))
        return Status::Error("Unknown push ID.");
    std::lock_guard lock(mutex_);
    if (!store_->SetSubscribed(playerId, subscribed))
        return Status::Error("The subscription could not be stored.");
    return Status::Ok();
}

Status PushBackend::SetExternalUserId(const std::string& playerId, const std::string& externalUserId) {
    if (externalUserId.size() > 128)
        return Status::Error("An external user ID has at most 128 characters.");
    if (!Device(playerId))
        return Status::Error("Unknown push ID.");
    std::lock_guard lock(mutex_);
    if (!store_->SetExternalUserId(playerId, externalUserId))
        return Status::Error("The external user ID could not be stored.");
    return Status::Ok();
}

PushPostResult PushBackend::Post(const std::string& notificationJson, int64_t nowSeconds) {
    // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
    nlohmann::json post = nlohmann::json::parse(notificationJson, nullptr, false);
    if (post.is_discarded() || !post.is_object())
        return Failure({"The notification is not a JSON object."});
    if (!post.contains("app_id") || !post["app_id"].is_string() || post["app_id"].get<std::string>().empty())
        return Failure({"app_id not found."});
    const std::string appId = post["app_id"];
    // A missing key gives null, which fails the object test below. The reference keeps the
    // conditional's temporary value alive until the end of the method.
    const auto& contents = post.contains("contents") ? post["contents"] : nlohmann::json();
    if (!contents.is_object() || !contents.contains("en") || !contents["en"].is_string() ||
        contents["en"].get<std::string>().empty())
        return Failure({"Message Notifications must have English language content"});
    const auto& ids = post.contains("include_player_ids") ? post["include_player_ids"] : nlohmann::json();
    if (!ids.is_array() || ids.empty())
        return Failure(
            {"You must include which players, segments, or tags you wish to send this notification to."});
    // With send_after missing or null, the notification is due at once.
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
    // A title of the wrong form is dropped and the post goes on, whereas bad contents reject it.
    if (post.contains("headings") && post["headings"].is_object() && post["headings"].contains("en") &&
        post["headings"]["en"].is_string())
        title = post["headings"]["en"];
    std::string data = post.contains("data") ? post["data"].dump() : "null";

    std::vector<std::string> recipients, invalid;
    bool anyKnown = false;
    for (const auto& id : ids) {
        // An entry that is not text is looked up by its JSON form, so the number 5 can be reported
        // as "5".
        std::string playerId = id.is_string() ? id.get<std::string>() : id.dump();
        auto device = Device(playerId);
        // A device of another application counts as unknown, so a post reaches only its own
        // application's devices.
        if (!device || device->appId != appId) {
            invalid.push_back(playerId);
            continue;
        }
        // Set before the subscription test to keep two failures apart. With A subscribed, B
        // unsubscribed and X unknown, the recipients are A, the invalid list is X, and B is not
        // mentioned.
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

    // Taken after the loop, since each Device call above locks the mutex itself.
    std::lock_guard lock(mutex_);
    StoredNotification stored{NewUuid(), appId,     contents["en"].get<std::string>(), title, data,
                              sendAfter, nowSeconds};
    if (stored.id.empty() || !store_->InsertNotification(stored, recipients))
        return Failure({"The notification could not be stored."});
    const std::string& id = stored.id;
    OrderedJson response{{"id", id}, {"recipients", recipients.size()}};
    // Some unknown IDs do not fail the post: it is stored, and the response carries both the ID
    // and the errors.
    if (!invalid.empty())
        response["errors"] = {{"invalid_player_ids", invalid}};
    return {true, response.dump()};
}

std::vector<PushMessage> PushBackend::TakeDue(const std::string& playerId, int64_t nowSeconds) {
    std::vector<PushMessage> due;
    // All the pairs belong to the one device asked for, so their push IDs can be dropped.
    for (auto& [id, message] : TakeDue(std::vector<std::string>{playerId}, nowSeconds))
        due.push_back(std::move(message));
    return due;
}

std::vector<std::pair<std::string, PushMessage>> PushBackend::TakeDue(
    const std::vector<std::string>& playerIds, int64_t nowSeconds) {
    std::lock_guard lock(mutex_);
    return store_->TakeDue(playerIds, nowSeconds);
}

// The only error is a failed write; with PgPushStore, a pair that matches no delivery still gives
// Ok.
Status PushBackend::MarkOpened(const std::string& playerId, const std::string& notificationId) {
    std::lock_guard lock(mutex_);
    if (!store_->MarkOpened(playerId, notificationId))
        return Status::Error("The opened notification could not be stored.");
    return Status::Ok();
}

}  // namespace bv::backend
