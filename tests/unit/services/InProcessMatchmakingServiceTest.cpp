// The embedded matchmaking service seen through the game database clients of two players.
#include "services/matchmaking/InProcessMatchmakingService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "services/database/DatabaseReference.h"
#include "services/database/InProcessDatabaseService.h"

namespace bv::services {
namespace {

// Runs the matchmaker on an in-memory database that the players' clients also use. Players enter
// the queue by writing under matchmaking/ and learn their game from a change to that same entry,
// so no call links them to the matchmaker.
class InProcessMatchmakingServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { MainThreadQueue::Instance().Drain(); }
    void TearDown() override { MainThreadQueue::Instance().Drain(); }

    std::shared_ptr<backend::Database> backend = backend::Database::OpenInMemory();
    // The getter reads backend through this when called. backend is declared first, so it exists
    // before the matchmaker and outlives it.
    InProcessMatchmakingService matchmaking{[this] { return backend; }};
};

TEST_F(InProcessMatchmakingServiceTest, TwoClientsInTheQueueHearTheSameGameOnTheMainThread) {
    std::optional<MatchmakingStatus> status;
    matchmaking.Connect([&](const MatchmakingStatus& s) { status = s; });
    EXPECT_FALSE(status);
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->serving);
    EXPECT_EQ(status->waiting, 0u);

    std::vector<std::string> answers;
    std::vector<std::shared_ptr<DatabaseService>> clients;
    std::vector<ListenerHandle> handles;
    for (const std::string id : {"ann", "bob"}) {
        auto client = std::make_shared<InProcessDatabaseService>(backend);
        auto entry = client->Reference("matchmaking/" + id);
        entry.SetRawJsonValue(R"({"friendId":"","timestamp":0})");
        // The listener also sees the object the player wrote. Keeping strings alone picks out the
        // matchmaker's answer, which replaces that object with the game's ID.
        handles.push_back(entry.ListenForValueChanged([&answers](const DatabaseEvent& e) {
            if (e.snapshot.Value().is_string())
                answers.push_back(e.snapshot.Value().get<std::string>());
        }));
        // Destroying a client detaches its listeners, so both are kept until the answers have
        // arrived.
        clients.push_back(client);
    }
    EXPECT_TRUE(answers.empty());
    MainThreadQueue::Instance().Drain();
    ASSERT_EQ(answers.size(), 2u);
    // Both players must get the same ID, and a game must exist under it.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_TRUE(backend->Get("games/" + answers[0] + "/gameInfo").snapshot.exists);

    // The first status was taken before anyone queued, so a second Connect fetches the current
    // count: two players make one game.
    matchmaking.Connect([&](const MatchmakingStatus& s) { status = s; });
    MainThreadQueue::Instance().Drain();
    EXPECT_EQ(status->gamesCreated, 1u);
}

TEST(InProcessMatchmakingService, WithoutADatabaseItSaysWhyItDoesNotServe) {
    MainThreadQueue::Instance().Drain();
    // The getter returns null, which must lead to a status with an error rather than to silence.
    InProcessMatchmakingService matchmaking{[] { return std::shared_ptr<backend::Database>(); }};
    std::optional<MatchmakingStatus> status;
    matchmaking.Connect([&](const MatchmakingStatus& s) { status = s; });
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->serving);
    EXPECT_FALSE(status->error.empty());
}

}  // namespace
}  // namespace bv::services
