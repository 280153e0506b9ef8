#pragma once
// The push notification service: devices registered per application with their push IDs,
// subscription state and external user IDs; notifications posted to push IDs and handed to each
// recipient device once their send time has come.
//
// A post is JSON in the service's form:
//   {"app_id": "...", "contents": {"en": "text"}, "headings": {"en": "title"} (optional),
//    "include_player_ids": ["<push ID>", ...], "send_after": "<date>" (optional), "data": {...} (optional)}
// send_after may be seconds since 1970, an ISO 8601 time ("2024-05-01T12:00:00Z", a zone offset
// is applied, none means UTC), or a long date and time in English as phones write it
// ("Wednesday, 01 May 2024 12:00:00", "Wednesday, May 1, 2024 12:00:00 PM", optionally ending in
// "GMT"/"UTC"), read as UTC. A post with no English content, no recipients, a date that can't be
// read or only unknown or unsubscribed recipients fails with "errors"; unknown push IDs are
// listed under "errors" → "invalid_player_ids".
//
// Delivery is pull: a device asks TakeDue with its clock, and gets each notification once.
// Devices registered for a player (a server's signed-in user) belong to that player: nobody else
// registers, changes or reads them (Owner tells who; the server checks it).
// Kept in push.sqlite in the data folder (WAL, synchronous=FULL), or in PostgreSQL shared by
// several servers (OpenShared). Thread-safe and synchronous.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/push/PushStore.h"
#include "backend/push/PushTypes.h"

namespace bv::backend {

class PushBackend {
  public:
    static std::shared_ptr<PushBackend> Open(const std::string& dataDir, std::string* error);
    static std::shared_ptr<PushBackend> OpenShared(const std::string& url, std::string* error);

    // Registers a device for an application. A known push ID keeps its state; an empty or malformed
    // one gets a new push ID; a well-formed one the service does not know is registered as it is
    // (the device keeps its ID when the service lost its data).
    // With an owner: a device of no one becomes the owner's; a device of another owner is left to
    // it and the owner gets a new push ID instead.
    std::optional<PushDevice> RegisterDevice(const std::string& appId, const std::string& playerId,
                                             std::string* error, const std::string& owner = {});
    // The player a device belongs to; "" for a device of no one or an unknown one.
    std::string Owner(const std::string& playerId);
    std::optional<PushDevice> Device(const std::string& playerId);
    Status SetSubscribed(const std::string& playerId, bool subscribed);
    Status SetExternalUserId(const std::string& playerId, const std::string& externalUserId);

    PushPostResult Post(const std::string& notificationJson, int64_t nowSeconds);
    // The notifications for this device whose send time is at or before nowSeconds and that it has
    // not taken yet, oldest first; each is taken once.
    std::vector<PushMessage> TakeDue(const std::string& playerId, int64_t nowSeconds);
    // The same for several devices at once: (push ID, message), oldest first.
    std::vector<std::pair<std::string, PushMessage>> TakeDue(const std::vector<std::string>& playerIds,
                                                             int64_t nowSeconds);
    Status MarkOpened(const std::string& playerId, const std::string& notificationId);

  private:
    explicit PushBackend(std::unique_ptr<PushStore> store) : store_(std::move(store)) {}

    std::mutex mutex_;
    std::unique_ptr<PushStore> store_;
};

// The send time of a post (see above); nullopt when the text is not a date this service reads.
std::optional<int64_t> ParsePushDate(const std::string& text);

}  // namespace bv::backend
