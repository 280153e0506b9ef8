#pragma once
// The matchmaking service, as the game sees it. The game itself only writes and reads its queue
// entry in the game database ("matchmaking/{playerId}", answered with a game ID); this service is
// what serves that queue. Connect makes sure it does (an embedded service starts on the first
// call; a server's runs all the time) and reports how it stands.
//
// Every result arrives later, on the main thread (never inside the call). Main thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace bv::services {

struct MatchmakingStatus {
    bool serving = false;  // the queue of the game database is being served
    size_t waiting = 0;    // entries waiting for an opponent
    uint64_t gamesCreated = 0;
    std::string error;  // why it is not serving
};

class MatchmakingService {
  public:
    virtual ~MatchmakingService() = default;

    virtual void Connect(std::function<void(const MatchmakingStatus& status)> done) = 0;
};

}  // namespace bv::services
