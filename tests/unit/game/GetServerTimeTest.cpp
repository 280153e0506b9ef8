// The game's network time against real UDP servers on loopback: GETServerTime filling
// ServerDateTime, the zero date and its stored value when no server answers, the main menu's
// fetch task, the conversions on GetServerTime, and the single-instance rule.
#include "game/rewards/GetServerTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "game/core/GameManager.h"
#include "services/time/SntpClient.h"
#include "tests/unit/game/GameFixture.h"
#include "tests/unit/services/TimeTestServers.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr std::uint32_t kNewYear2024 = 3'913'056'000;  // 2024-01-01 00:00:00 UTC since 1900
constexpr std::int32_t kNewYear2024Unix = 1'704'067'200;
constexpr std::int32_t kNoTime = std::numeric_limits<std::int32_t>::min();
const DateTime kZeroDate{sys_days{year{1} / January / 1}};

class GetServerTimeTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        GetServerTime::UseClient(std::make_shared<bv::services::SntpClient>(
            bv::services::SntpClient::Options{.port = servers.Port(), .receiveTimeout = 150ms}));
        StartGame();
    }
    void TearDown() override {
        GetServerTime::UseClient(nullptr);
        bv::Settings::TimeServers.Reset();
        GameFixture::TearDown();
    }
    int SocketExceptions() const {
        int n = 0;
        for (const auto& line : log.Lines())
            n += line.starts_with("Socket Exception :");
        return n;
    }

    // Steps frames, each after a millisecond of real time, until the exchange's worker is done
    // (at most 5 s of real time), and then one frame more: the worker may finish between a frame
    // and the check, and the fetch task takes the answer on the frame after. Returns the frames
    // stepped until the worker was done, or 0 when it never ended.
    int FramesUntilFetched() {
        for (int frame = 1; frame <= 5000; ++frame) {
            std::this_thread::sleep_for(1ms);
            Frames(1);
            if (!GetServerTime::Fetching()) {
                Frames(1);
                return frame;
            }
        }
        return 0;
    }

    bv::LogCapture log;
    bv::test::SameTimePort servers{4};
};

// The exchange runs on a worker thread: with every server silent (the real 3000 ms receive
// timeout, so the exchange takes 12 s) five seconds of frames go by at once and the menu's task
// is still waiting for its answer.
TEST_F(GetServerTimeTest, FourSilentServersLeaveTheFramesRunning) {
    GetServerTime::UseClient(std::make_shared<bv::services::SntpClient>(
        bv::services::SntpClient::Options{.port = servers.Port(), .receiveTimeout = 3000ms}));
    bv::Settings::TimeServers.Set({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"});
    int checks = 0;
    GameManager::instance->StartTask(GetServerTime::FetchServerTime([&] { ++checks; }));
    Frames(300);
    EXPECT_TRUE(GetServerTime::Fetching());
    EXPECT_EQ(GameManager::instance->ServerDateTime, 0);
    EXPECT_EQ(checks, 0);
    // A second fetch meanwhile waits for the same exchange rather than asking again.
    for (int i = 0; i < 2000 && servers.silent[0]->Received() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    GameManager::instance->StartTask(GetServerTime::FetchServerTime([&] { ++checks; }));
    Frames(2);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(servers.silent[0]->Received(), 1);
}

// The game's end does not leave the exchange behind: a worker still waiting on silent servers
// is stopped and joined with the game, logs nothing more, and asks no later server.
TEST_F(GetServerTimeTest, TheGamesEndStopsAnExchangeStillWaiting) {
    GetServerTime::UseClient(std::make_shared<bv::services::SntpClient>(
        bv::services::SntpClient::Options{.port = servers.Port(), .receiveTimeout = 3000ms}));
    bv::Settings::TimeServers.Set({"127.0.0.2", "127.0.0.3"});
    GameManager::instance->StartTask(GetServerTime::FetchServerTime([] {}));
    Frames(1);
    for (int i = 0; i < 2000 && servers.silent[0]->Received() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(servers.silent[0]->Received(), 1);
    ASSERT_TRUE(GetServerTime::Fetching());

    engine.reset();

    EXPECT_FALSE(GetServerTime::Fetching());
    EXPECT_EQ(SocketExceptions(), 0);
    EXPECT_EQ(servers.silent[1]->Received(), 0);
}

// Three silent servers and a fourth that answers: the frames go on while the first three time
// out one after the other, then the answer is stored and the daily check runs, in that order.
TEST_F(GetServerTimeTest, TheDailyCheckRunsWhenALaterServerAnswers) {
    servers.responder->AnswerWith(kNewYear2024, 0);
    bv::Settings::TimeServers.Set({"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.1"});
    std::int32_t seenByCheck = 0;
    GameManager::instance->StartTask(
        GetServerTime::FetchServerTime([&] { seenByCheck = GameManager::instance->ServerDateTime; }));
    int frames = FramesUntilFetched();
    ASSERT_GT(frames, 0);
    // Three 150 ms timeouts: the frames came back while the exchange waited (how many depends on
    // the machine's load, so only that they ran is checked).
    EXPECT_GT(frames, 1);
    Frames(1);
    EXPECT_EQ(seenByCheck, kNewYear2024Unix);
    EXPECT_EQ(SocketExceptions(), 3);
    EXPECT_EQ(servers.responder->Requests(), 1);
}

TEST_F(GetServerTimeTest, GETServerTimeStoresTheFirstAnsweringServersTimeInWholeUnixSeconds) {
    servers.responder->AnswerWith(kNewYear2024, 0xFFFF'FFFF);
    bv::Settings::TimeServers.Set({"no-such-host.invalid", "127.0.0.2", "127.0.0.1", "127.0.0.3"});

    GameManager::instance->GETServerTime();

    EXPECT_EQ(GameManager::instance->ServerDateTime, kNewYear2024Unix);  // .999 s cut off
    EXPECT_EQ(GetServerTime::networkDateTime, sys_days{2024y / January / 1} + 999ms);
    EXPECT_EQ(SocketExceptions(), 2);
    EXPECT_EQ(servers.silent[1]->Received(), 0);
}

TEST_F(GetServerTimeTest, NoAnsweringServerLeavesTheZeroDateAndTheSmallestTimestamp) {
    servers.responder->AnswerWith(kNewYear2024, 0);
    bv::Settings::TimeServers.Set({"127.0.0.1"});
    GameManager::instance->GETServerTime();
    ASSERT_EQ(GameManager::instance->ServerDateTime, kNewYear2024Unix);

    // A later fetch starts from the zero date again, whatever the last one found.
    bv::Settings::TimeServers.Set({"no-such-host.invalid", "127.0.0.2", "127.0.0.3", "127.0.0.9"});
    EXPECT_EQ(GetServerTime::GetNetworkTime(), kZeroDate);
    EXPECT_EQ(GetServerTime::networkDateTime, kZeroDate);

    GameManager::instance->GETServerTime();
    EXPECT_EQ(GameManager::instance->ServerDateTime, kNoTime);
    EXPECT_EQ(SocketExceptions(), 8);
}

TEST_F(GetServerTimeTest, TheFetchTaskRunsTheDailyRewardCheckOnceTheTimeIsKnown) {
    servers.responder->AnswerWith(kNewYear2024, 0);
    bv::Settings::TimeServers.Set({"127.0.0.1"});
    int checks = 0;
    GameManager::instance->StartTask(GetServerTime::FetchServerTime([&] { ++checks; }));
    ASSERT_TRUE(FramesUntilFetched());

    EXPECT_EQ(GameManager::instance->ServerDateTime, kNewYear2024Unix);
    EXPECT_TRUE(log.Contains(std::to_string(kNewYear2024Unix)));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(servers.responder->Requests(), 1);
}

TEST_F(GetServerTimeTest, WithoutANetworkTimeTheFetchTaskWaitsAndSkipsTheCheck) {
    bv::Settings::TimeServers.Set({"no-such-host.invalid"});
    int checks = 0;
    GameManager::instance->StartTask(GetServerTime::FetchServerTime([&] { ++checks; }));
    ASSERT_TRUE(FramesUntilFetched());
    Frames(120);
    EXPECT_EQ(GameManager::instance->ServerDateTime, kNoTime);
    EXPECT_TRUE(log.Contains(std::to_string(kNoTime)));
    EXPECT_EQ(checks, 0);

    // The wait tests the value once per frame; a positive time lets the check run.
    GameManager::instance->ServerDateTime = kNewYear2024Unix;
    Frames(1);
    EXPECT_EQ(checks, 1);
}

TEST_F(GetServerTimeTest, TheConversionsOnThisClassMatchTheGames) {
    struct Case {
        DateTime time;
        std::int32_t seconds;
    };
    const Case cases[] = {
        {DateTime{}, 0},
        {DateTime{sys_days{2024y / January / 1}} + 999ms, kNewYear2024Unix},
        {DateTime{} - 1500ms, -1},
        {kZeroDate, kNoTime},
        {DateTime{} + seconds{std::numeric_limits<std::int32_t>::max()},
         std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(GetServerTime::DateTimeToUnixTimestamp(c.time), c.seconds);
        EXPECT_EQ(GetServerTime::DateTimeToUnixTimestamp(c.time), DateTimeToUnixTimestamp(c.time));
    }
    EXPECT_EQ(GetServerTime::UnixTimeStampToDateTime(kNewYear2024Unix),
              DateTime{sys_days{2024y / January / 1}});
}

TEST_F(GetServerTimeTest, AStartUpSceneLoadedAgainKeepsTheFirstInstance) {
    Frames(2);
    GetServerTime* first = GetServerTime::_instance;
    ASSERT_NE(first, nullptr);
    auto copies = [this] {
        std::vector<GetServerTime*> found;
        engine->SceneRoot().GetAllInChildren(found);
        engine->PersistentRoot().GetAllInChildren(found);
        return found.size();
    };
    engine->LoadScene(0);
    EXPECT_EQ(copies(), 2u);  // the new scene's copy, not started yet
    Frames(2);
    EXPECT_EQ(GetServerTime::_instance, first);
    EXPECT_EQ(copies(), 1u);
}

}  // namespace
