#pragma once
// DatabaseService over a database instance of brainvoy-server (REST and event streams, see
// server/DatabaseApi.h), with the same results and events as the embedded one.
//
// Listeners: all listeners of one path share one event stream. Its values are kept in a local
// cache (an in-memory instance of the same database engine) and the listeners are registered on
// that cache once the stream's first value has arrived, so value, child-added, child-changed and
// child-removed events are built by the engine that builds them embedded: the current state
// first, then exactly the changes. A dropped stream is opened again after a growing pause (0.25 s
// doubling to 8 s); its first value then replaces the cached one, so the listeners see what
// changed while it was away. A stream the server refuses ("Permission denied") or cancels gives
// each of its listeners one error event and ends. A new sign-in (token) reopens every stream.
//
// All calls on the main thread; network work on the connection's worker; every result and event
// posted to MainThreadQueue (never inside the call).
#include <map>
#include <memory>
#include <string>

#include "backend/database/Database.h"
#include "services/database/DatabaseService.h"
#include "services/net/ServerConnection.h"

namespace bv::services {

class NetworkDatabaseService : public DatabaseService {
  public:
    NetworkDatabaseService(std::shared_ptr<ServerConnection> connection, std::string instance);
    ~NetworkDatabaseService() override;

    void SetRawJsonValue(const std::string& path, const std::string& json, WriteCallback done) override;
    void GetValue(const std::string& path, ReadCallback done) override;
    void GetQuery(const std::string& path, const backend::QuerySpec& query, ReadCallback done) override;
    ListenerHandle Listen(const std::string& path, ListenerKind kind, EventCallback onEvent) override;
    void RemoveListener(const ListenerHandle& handle) override;
    std::string NewPushKey() override;

    // "/<instance>/<percent-encoded path>.json"
    std::string Target(const std::vector<std::string>& segments) const;
    static std::string TargetOf(const std::string& instance, const std::vector<std::string>& segments);

    struct Streams;

  private:
    std::shared_ptr<ServerConnection> connection_;
    std::string instance_;
    std::shared_ptr<Streams> streams_;  // worker-side state
};

}  // namespace bv::services
