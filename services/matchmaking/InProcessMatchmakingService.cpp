/*
 * Starts the matchmaker on demand and reports its state, keeping it for later calls.
 */
#include "services/matchmaking/InProcessMatchmakingService.h"

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"

namespace bv::services {

InProcessMatchmakingService::InProcessMatchmakingService(
    std::function<std::shared_ptr<backend::Database>()> gameDatabase, backend::MatchmakerOptions options)
    : gameDatabase_(std::move(gameDatabase)), options_(std::move(options)) {}

void InProcessMatchmakingService::Connect(std::function<void(const MatchmakingStatus& status)> done) {
    MatchmakingStatus status;
    // A failed opening leaves matchmaker_ null, so the next Connect asks for the database again.
    if (!matchmaker_) {
        std::shared_ptr<backend::Database> database = gameDatabase_ ? gameDatabase_() : nullptr;
        if (database) {
            matchmaker_ = backend::Matchmaker::Start(std::move(database), options_);
        } else {
            status.error = "The game database could not be opened";
            Log::Error("Matchmaking: " + status.error);
        }
    }
    if (matchmaker_) {
        // Sweeping comes before Stats, so entries it removes are not reported as waiting.
        matchmaker_->Sweep();
        backend::MatchmakerStats stats = matchmaker_->Stats();
        status.serving = true;
        status.waiting = stats.waiting;
        status.gamesCreated = stats.gamesCreated;
    }
    // Posted even though the status is known already, so `done` never runs inside Connect; an
    // empty `done` is allowed.
    MainThreadQueue::Instance().Post([done = std::move(done), status] {
        if (done)
            done(status);
    });
}

}  // namespace bv::services
