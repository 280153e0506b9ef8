#pragma once
// MatchmakingService of brainvoy-server: the server serves the queue all the time; Connect asks
// it how it stands (GET /matchmaking/v1/status). Main thread only; the answer comes on the main
// thread, with the reason in `error` when the server can't be reached.
#include <memory>

#include "services/matchmaking/MatchmakingService.h"
#include "services/net/ServerConnection.h"

namespace bv::services {

class NetworkMatchmakingService : public MatchmakingService {
  public:
    explicit NetworkMatchmakingService(std::shared_ptr<ServerConnection> connection);
    void Connect(std::function<void(const MatchmakingStatus& status)> done) override;

  private:
    std::shared_ptr<ServerConnection> connection_;
};

}  // namespace bv::services
