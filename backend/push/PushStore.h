#pragma once
// Where the push service keeps devices, notifications and their deliveries: a SQLite file in the
// data folder (SqlitePushStore) or PostgreSQL shared by several servers (PgPushStore). Not
// thread-safe: PushBackend serialises access.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/push/PushTypes.h"

namespace bv::backend {

struct StoredNotification {
    std::string id;  // a UUID
    std::string appId;
    std::string body;
    std::string title;
    std::string dataJson;
    int64_t sendAfter = 0;
    int64_t createdAt = 0;
};

class PushStore {
  public:
    virtual ~PushStore() = default;

    virtual std::optional<PushDevice> FindDevice(const std::string& playerId) = 0;
    // Registers the push ID for the application, unsubscribed (an existing one is reset).
    virtual bool PutDevice(const std::string& playerId, const std::string& appId) = 0;
    // The player a device belongs to; "" for none (or a store failure: nobody's then).
    virtual std::string DeviceOwner(const std::string& playerId) = 0;
    // Gives the device to `owner` when it belongs to nobody; answers whose it is now (nullopt when
    // the store failed). Once given, a device never changes hands.
    virtual std::optional<std::string> ClaimDevice(const std::string& playerId, const std::string& owner) = 0;
    virtual bool SetSubscribed(const std::string& playerId, bool subscribed) = 0;
    virtual bool SetExternalUserId(const std::string& playerId, const std::string& externalUserId) = 0;
    // The notification and one delivery per recipient, all or nothing.
    virtual bool InsertNotification(const StoredNotification& notification,
                                    const std::vector<std::string>& recipients) = 0;
    // Marks as taken and answers the deliveries of these devices due at nowSeconds, each once
    // (even with several servers taking at the same time), oldest first: (push ID, message).
    virtual std::vector<std::pair<std::string, PushMessage>> TakeDue(
        const std::vector<std::string>& playerIds, int64_t nowSeconds) = 0;
    virtual bool MarkOpened(const std::string& playerId, const std::string& notificationId) = 0;
};

}  // namespace bv::backend
