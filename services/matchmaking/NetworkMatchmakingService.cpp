/*
 * Turns the server's status answer into a MatchmakingStatus and hands it to the main thread.
 */
#include "services/matchmaking/NetworkMatchmakingService.h"

#include <nlohmann/json.hpp>

#include "engine/MainThreadQueue.h"

namespace bv::services {

NetworkMatchmakingService::NetworkMatchmakingService(std::shared_ptr<ServerConnection> connection)
    : connection_(std::move(connection)) {}

void NetworkMatchmakingService::Connect(std::function<void(const MatchmakingStatus& status)> done) {
    connection_->Request("GET", "/matchmaking/v1/status", "", [done](const ServerReply& reply) {
        MatchmakingStatus status;
        auto body = nlohmann::json::parse(reply.body, nullptr, false);
        if (reply.Ok() && body.is_object()) {
            // A missing member takes its default: an answer of {} reads as not serving, with zero
            // counts.
            status.serving = body.value("serving", false);
            status.waiting = body.value("waiting", size_t{0});
            status.gamesCreated = body.value("gamesCreated", uint64_t{0});
        } else {
            // A good status with an unusable body carries no error text, so one is supplied here.
            status.error = reply.error.empty() ? "The server sent a malformed status" : reply.error;
        }
        // The reply arrives on the connection's worker, hence the hop to the main thread.
        MainThreadQueue::Instance().Post([done, status] {
            if (done)
                done(status);
        });
    });
}

}  // namespace bv::services
