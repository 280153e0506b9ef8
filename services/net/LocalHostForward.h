#pragma once
// Answers the addresses under a local host prefix (HttpClient::RegisterLocalHost) from
// brainvoy-server: "<prefix><rest>" is fetched as GET "<serverPath><rest>" through the connection,
// so the pictures that the providers' tokens and the leaderboard name ("https://graph.brainvoy.local/
// <id>/picture") download from the server that made them. An "access_token" query member travels
// as the request's bearer token instead of in the address. Registered while this object lives;
// the handler runs on HttpClient's workers and waits there (at most 30 s) for the server's answer.
#include <memory>
#include <string>

#include "services/net/ServerConnection.h"

namespace bv::services {

class LocalHostForward {
  public:
    LocalHostForward(std::weak_ptr<ServerConnection> connection, std::string prefix, std::string serverPath);
    ~LocalHostForward();
    LocalHostForward(const LocalHostForward&) = delete;
    LocalHostForward& operator=(const LocalHostForward&) = delete;

  private:
    int id_ = 0;
};

}  // namespace bv::services
