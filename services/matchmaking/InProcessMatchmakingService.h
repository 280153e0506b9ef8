#pragma once
// MatchmakingService over the matchmaking component in this process (backend/matchmaking), serving
// the embedded game database. The component starts on the first Connect, on the backend instance
// that `gameDatabase` gives (the same one the game's database client writes to), and runs until
// this object goes; it pairs entries on the thread that writes them (here the main thread). Each
// Connect also sweeps the queue of entries that grew old. Main thread only.
#include <functional>
#include <memory>

#include "backend/matchmaking/Matchmaker.h"
#include "services/matchmaking/MatchmakingService.h"

namespace bv::services {

class InProcessMatchmakingService : public MatchmakingService {
  public:
    // `gameDatabase` gives the backend instance, or nullptr when it cannot be opened.
    InProcessMatchmakingService(std::function<std::shared_ptr<backend::Database>()> gameDatabase,
                                backend::MatchmakerOptions options = {});

    void Connect(std::function<void(const MatchmakingStatus& status)> done) override;

  private:
    std::function<std::shared_ptr<backend::Database>()> gameDatabase_;
    backend::MatchmakerOptions options_;
    std::unique_ptr<backend::Matchmaker> matchmaker_;
};

}  // namespace bv::services
