#pragma once
// brainvoy-server's services in one object: the database instances the rules name, the
// authentication and push services (SQLite files in the data folder, or with a store URL all in
// PostgreSQL, shared by every server on it: a session or a post made through one holds on all),
// the identity provider and the social network whose tokens the authentication service accepts
// (server/IdentityApi.h, SocialApi.h; their accounts in the data folder),
// the matchmaking service on the game instance (swept every 5 s), their HTTP APIs, /health
// ({"status":"ok"}), /matchmaking/v1/status ({"serving","waiting","gamesCreated"}) and /metrics
// (Prometheus text), on one HttpServer.
//
// Stop (and the destructor) shuts down gracefully: the listener and every event stream close,
// answers under way go out, and every accepted write is committed before it returns.
#include <memory>
#include <string>

#include "server/ServerSettings.h"

namespace bv::server {

class BrainvoyServer {
  public:
    // nullptr with the reason (unreadable rules, a store that can't be opened, a port taken).
    static std::unique_ptr<BrainvoyServer> Start(const ServerSettings& settings, const std::string& dataDir,
                                                 std::string* error);
    ~BrainvoyServer();

    uint16_t Port() const;
    // "http://127.0.0.1:PORT" (https with TLS).
    std::string Url() const;
    void Stop();

    struct Parts;

  private:
    BrainvoyServer() = default;
    std::unique_ptr<Parts> parts_;
};

}  // namespace bv::server
