#pragma once
// DatabaseService over a backend instance in this process. Calls go straight to the instance (it
// is fast and thread-safe); every completion and event is posted to MainThreadQueue, and an event
// still in the queue when its listener is removed is dropped there. Destroying the client removes
// its listeners from the instance and drops their queued events.
#include <map>
#include <memory>

#include "backend/database/Database.h"
#include "services/database/DatabaseService.h"

namespace bv::services {

class InProcessDatabaseService : public DatabaseService {
  public:
    explicit InProcessDatabaseService(std::shared_ptr<backend::Database> database);
    ~InProcessDatabaseService() override;

    void SetRawJsonValue(const std::string& path, const std::string& json, WriteCallback done) override;
    void GetValue(const std::string& path, ReadCallback done) override;
    void GetQuery(const std::string& path, const backend::QuerySpec& query, ReadCallback done) override;
    ListenerHandle Listen(const std::string& path, ListenerKind kind, EventCallback onEvent) override;
    void RemoveListener(const ListenerHandle& handle) override;
    std::string NewPushKey() override;

    const std::shared_ptr<backend::Database>& Backend() const { return database_; }

  private:
    std::shared_ptr<backend::Database> database_;
    std::map<uint64_t, std::weak_ptr<ListenerHandle::State>> listeners_;
};

}  // namespace bv::services
