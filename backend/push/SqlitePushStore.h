/*
 * Declares the SQLite form of PushStore, whose methods work on one connection that Open has set up
 * before a caller gets the object.
 */
#pragma once
// The push devices and notifications of one server, in push.sqlite in the data folder (WAL,
// synchronous=FULL).
#include <memory>

#include "backend/common/Sqlite.h"
#include "backend/push/PushStore.h"

namespace bv::backend {

class SqlitePushStore : public PushStore {
  public:
    // Answers nullptr, with error handed to the database calls for the reason, when the file can't
    // be opened or a table can't be created.
    static std::unique_ptr<SqlitePushStore> Open(const std::string& file, std::string* error);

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
    // Private, because a store made without Open would have no open database and no tables behind
    // its methods.
    SqlitePushStore() = default;
    SqliteDb db_;
};

}  // namespace bv::backend
