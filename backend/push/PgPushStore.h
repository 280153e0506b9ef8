#pragma once
// The push devices and notifications of every server sharing one PostgreSQL database (tables
// bv_push_devices, bv_push_owners, bv_push_notifications, bv_push_deliveries of the server's
// schema, see PgSchema). A post notifies channel "bv_push" once per recipient with its push ID, so the server
// holding that device's stream delivers it at once, whichever server took the post. Every change
// is one statement, so a connection found broken is opened again and the statement run once more.
#include <memory>

#include "backend/common/Postgres.h"
#include "backend/push/PushStore.h"

namespace bv::backend {

inline constexpr const char* kPushChannel = "bv_push";

class PgPushStore : public PushStore {
  public:
    // Connects and creates or upgrades the schema; nullptr with the reason when it can't.
    static std::unique_ptr<PgPushStore> Open(const std::string& url, std::string* error);

    std::optional<PushDevice> FindDevice(const std::string& playerId) override;
    bool PutDevice(const std::string& playerId, const std::string& appId) override;
    std::string DeviceOwner(const std::string& playerId) override;
    std::optional<std::string> ClaimDevice(const std::string& playerId, const std::string& owner) override;
    bool SetSubscribed(const std::string& playerId, bool subscribed) override;
    bool SetExternalUserId(const std::string& playerId, const std::string& externalUserId) override;
    bool InsertNotification(const StoredNotification& notification,
                            const std::vector<std::string>& recipients) override;
    std::vector<std::pair<std::string, PushMessage>> TakeDue(const std::vector<std::string>& playerIds,
                                                             int64_t nowSeconds) override;
    bool MarkOpened(const std::string& playerId, const std::string& notificationId) override;

  private:
    PgPushStore() = default;
    PgRows Run(const char* sql, const std::vector<std::string>& params);

    PgConnection db_;
};

}  // namespace bv::backend
