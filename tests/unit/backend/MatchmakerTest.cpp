// The matchmaking service over a real database instance: scripted queues, what it pairs, what it
// answers and writes, and what it removes.
#include "backend/matchmaking/Matchmaker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bv::backend {
namespace {

using nlohmann::json;

// Drives the matchmaking service through the database alone: tests write queue entries under
// "matchmaking", and the service reacts by replacing two entries with a shared game ID and
// creating that game under "games". Scripted cases run their steps on a hand-moved clock and then
// compare the queue, the games and the service's counters with the expected outcome. Two more
// tests cover a client listening for its answer while the service starts and stops, and the
// removal of games that nobody plays any more.
constexpr const char* kAnyone = R"({"friendId":"","timestamp":0})";

// The timestamp is 0 while the test clock starts at 1000, yet such entries are paired normally, so
// their age has to come from when the service saw them and not from this field.
std::string Naming(const std::string& friendId) {
    return json{{"friendId", friendId}, {"timestamp", 0}}.dump();
}

// Waiting only moves the clock. Stale entries are therefore noticed at the next write or sweep,
// not at the moment they become too old.
struct Step {
    enum Op { Write, Wait, Sweep } op;
    std::string key;
    std::string json;
    double seconds = 0;
};

Step Write(std::string key, std::string value) {
    return {Step::Write, std::move(key), std::move(value)};
}
Step Wait(double seconds) {
    return {Step::Wait, "", "", seconds};
}
Step DoSweep() {
    return {Step::Sweep, "", "", 0};
}

// The pairs name the longer-waiting player first, since the order decides both the player list and
// who takes the turn.
struct Case {
    const char* name;
    std::vector<Step> before;  // written before the service starts
    std::vector<Step> steps;
    std::vector<std::pair<std::string, std::string>> pairs;  // {older, newer} sharing a game
    std::vector<std::string> waiting;                        // entries left as they were written
    std::vector<std::string> removed;                        // entries gone
    // Needed when a game outlives its answers: the sweep case expects no answered pair but still
    // one game.
    int gamesMade = -1;                                      // -1: one per pair
};

class MatchmakerTest : public ::testing::TestWithParam<Case> {};

// The word "missing" without quotes is not valid JSON, so it cannot be confused with a stored
// string, which would carry quotes.
std::string Read(Database& db, const std::string& path) {
    ReadResult r = db.Get(path);
    return r.snapshot.exists ? r.snapshot.json : "missing";
}

// The clock variable is the one the service reads, so a wait is visible to it at once. A failed
// assertion here ends this helper, not the calling test.
void RunStep(Database& db, const Step& step, double& now, Matchmaker* matchmaker) {
    switch (step.op) {
        case Step::Write:
            ASSERT_TRUE(db.Set("matchmaking/" + step.key, step.json).ok);
            break;
        case Step::Wait:
            now += step.seconds;
            break;
        case Step::Sweep:
            // Steps run before the service starts pass a null pointer, so a sweep is not allowed
            // among them.
            ASSERT_NE(matchmaker, nullptr);
            matchmaker->Sweep();
            break;
    }
}

TEST_P(MatchmakerTest, PairsAnswersAndRemoves) {
    const Case& c = GetParam();
    auto db = Database::OpenInMemory();
    // Declared before the service, whose clock refers to it, so it outlives the service.
    double now = 1000;
    for (const Step& step : c.before)
        RunStep(*db, step, now, nullptr);
    MatchmakerOptions options;
    options.clock = [&now] { return now; };
    // Fixes the choice of who begins, so that the turn can be compared with the older player.
    options.olderTakesTurn = [] { return true; };
    auto matchmaker = Matchmaker::Start(db, options);
    for (const Step& step : c.steps)
        RunStep(*db, step, now, matchmaker.get());

    std::set<std::string> games;
    for (const auto& [older, newer] : c.pairs) {
        SCOPED_TRACE(older + " + " + newer);
        // Parsing without exceptions yields a discarded value for "missing", so the assertion
        // below reports the problem instead of the test throwing.
        json answer = json::parse(Read(*db, "matchmaking/" + older), nullptr, false);
        ASSERT_TRUE(answer.is_string()) << Read(*db, "matchmaking/" + older);
        std::string gameId = answer.get<std::string>();
        EXPECT_FALSE(gameId.empty());
        // Both players must find exactly the same answer, or they would join different games.
        EXPECT_EQ(Read(*db, "matchmaking/" + newer), answer.dump());
        // insert reports false for an ID seen before, which would mean that two pairs share a
        // game.
        EXPECT_TRUE(games.insert(gameId).second) << "one game per pair";

        json info = json::parse(Read(*db, "games/" + gameId + "/gameInfo"), nullptr, false);
        ASSERT_TRUE(info.is_object());
        EXPECT_EQ(info["gameId"], gameId);
        EXPECT_EQ(info["playersIds"], json::array({older, newer}));
        // The turn is stored as a JSON string, so the expected text needs the quotes that dump()
        // adds.
        EXPECT_EQ(Read(*db, "games/" + gameId + "/turn"), json(older).dump());
    }
    // An entry that still waits is an object, while an answered one has become a string, so the
    // type alone tells them apart.
    for (const auto& key : c.waiting)
        EXPECT_TRUE(json::parse(Read(*db, "matchmaking/" + key), nullptr, false).is_object()) << key;
    for (const auto& key : c.removed)
        EXPECT_EQ(Read(*db, "matchmaking/" + key), "missing") << key;
    const size_t made = c.gamesMade < 0 ? c.pairs.size() : static_cast<size_t>(c.gamesMade);
    // With no games the parent node does not exist at all, so it must be handled before parsing;
    // otherwise the number of children is the number of games.
    EXPECT_EQ(Read(*db, "games") == "missing" ? 0u : json::parse(Read(*db, "games")).size(), made);
    EXPECT_EQ(matchmaker->Stats().gamesCreated, made);
    EXPECT_EQ(matchmaker->Stats().waiting, c.waiting.size());
}

// In the sweep case a and b pair at once; after 20 + 11 = 31 seconds their answers and entry c are
// removed, while d is 11 seconds old and stays. A removed and rewritten entry starts afresh: 25 +
// 25 seconds pass, but its age is 25. Waiting time beats key order, as c meets a while b waits. A
// friend request is matched only when both sides name each other, so ann keeps waiting for bob
// while bob, who accepts anyone, goes to cy.
INSTANTIATE_TEST_SUITE_P(
    Queues, MatchmakerTest,
    ::testing::Values(
        Case{"OneWaitsAlone", {}, {Write("a", kAnyone)}, {}, {"a"}, {}},
        Case{"TwoForAnyoneMeet",
             {},
             {Write("a", kAnyone), Wait(1), Write("b", kAnyone)},
             {{"a", "b"}},
             {},
             {}},
        Case{"TheLongestWaitingTwoMeetFirst",
             {},
             {Write("c", kAnyone), Wait(1), Write("a", kAnyone), Wait(1), Write("b", kAnyone)},
             {{"c", "a"}},
             {"b"},
             {}},
        Case{"FriendsNamingEachOtherMeet",
             {},
             {Write("ann", Naming("bob")), Wait(2), Write("bob", Naming("ann"))},
             {{"ann", "bob"}},
             {},
             {}},
        Case{"AFriendEntryNeverTakesAStranger",
             {},
             {Write("ann", Naming("bob")), Write("bob", kAnyone), Wait(1), Write("cy", kAnyone)},
             {{"bob", "cy"}},
             {"ann"},
             {}},
        Case{"AFriendWhoNamesSomeoneElseIsNotPaired",
             {},
             {Write("ann", Naming("bob")), Write("bob", Naming("cy")), Write("cy", kAnyone)},
             {},
             {"ann", "bob", "cy"},
             {}},
        Case{"NamingOneselfFindsNobody", {}, {Write("ann", Naming("ann"))}, {}, {"ann"}, {}},
        Case{"EntriesAlreadyQueuedAreServedAtStart",
             {Write("a", kAnyone), Write("b", kAnyone)},
             {},
             {{"a", "b"}},
             {},
             {}},
        Case{"AStaleEntryIsRemovedBeforeAnyPairing",
             {},
             {Write("gone", kAnyone), Wait(31), Write("new", kAnyone)},
             {},
             {"new"},
             {"gone"}},
        Case{"ASweepRemovesStaleEntriesAndUntakenAnswers",
             {},
             {Write("a", kAnyone), Write("b", kAnyone), Write("c", Naming("zz")), Wait(20),
              Write("d", Naming("yy")), Wait(11), DoSweep()},
             {},
             {"d"},
             {"a", "b", "c"},
             1},
        Case{"AnEntryWrittenAgainIsYoungAgain",
             {},
             {Write("a", kAnyone), Wait(25), Write("a", "null"), Write("a", kAnyone), Wait(25), DoSweep()},
             {},
             {"a"},
             {}},
        Case{"MalformedEntriesAreRemovedAtOnce",
             {},
             {Write("n", "12"), Write("arr", "[1,2]"), Write("bad", R"({"friendId":5})"),
              Write("none", R"({"timestamp":0})"), Write("ok", kAnyone)},
             {},
             {"ok"},
             {"n", "arr", "bad", "none"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Matchmaker, AWaitingClientHearsItsAnswerAndNoPassRunsAfterTheServiceStops) {
    auto db = Database::OpenInMemory();
    std::vector<std::string> heard;
    // Registered before the service starts and before the entry exists, so its first delivery
    // reports a missing node.
    ListenResult own = db->Listen("matchmaking/a", EventKind::Value, [&](const DatabaseEvent& e) {
        heard.push_back(e.snapshot.exists ? e.snapshot.json : "missing");
    });
    ASSERT_TRUE(own.status.ok);
    {
        // The inner block limits the service's lifetime; releasing it at the closing brace is what
        // stops it.
        auto matchmaker = Matchmaker::Start(db);
        db->Set("matchmaking/a", kAnyone);
        db->Set("matchmaking/b", kAnyone);
        EXPECT_EQ(db->ListenerCount(), 4u);  // this one and the service's: children added, changed, removed
    }
    // The three deliveries are the missing node at registration, the client's own entry, and the
    // game ID that replaced it once b arrived.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], "missing");
    EXPECT_TRUE(json::parse(heard[1]).is_object());
    EXPECT_TRUE(json::parse(heard[2]).is_string());

    // Stopped: new entries wait, and the service left no listener behind.
    EXPECT_EQ(db->ListenerCount(), 1u);
    // Two entries for anyone would be paired at once by a running service, so c still being an
    // object shows that no pass took place.
    db->Set("matchmaking/c", kAnyone);
    db->Set("matchmaking/d", kAnyone);
    EXPECT_TRUE(json::parse(Read(*db, "matchmaking/c")).is_object());
}

// A game node nothing changed for the limit is over and goes at a sweep; any write below it (an
// answer, a rematch) counts as play. Games already in the database when the service starts (a
// restarted server) are watched too; one the players removed themselves is simply forgotten.
TEST(Matchmaker, AGameUnchangedForTheLimitIsRemovedAtASweep) {
    auto db = Database::OpenInMemory();
    double now = 1000;
    const std::string earlier =
        R"({"gameInfo":{"gameId":"earlier","playersIds":["x","y"],"localPlayerId":""}})";
    // Both games are written before the service starts, so no change event tells it about them; it
    // has to pick them up when it starts.
    ASSERT_TRUE(db->Set("games/earlier", earlier).ok);
    ASSERT_TRUE(db->Set("games/gone", earlier).ok);
    MatchmakerOptions options;
    options.clock = [&now] { return now; };
    // The limit is set explicitly so that the waits below do not depend on a default.
    options.gameIdleSeconds = 900;
    auto matchmaker = Matchmaker::Start(db, options);
    ASSERT_TRUE(db->Set("matchmaking/a", kAnyone).ok);
    ASSERT_TRUE(db->Set("matchmaking/b", kAnyone).ok);
    // The second entry was answered during its own write, so the new game's ID can be read from
    // a's answer without a sweep.
    const std::string game = "games/" + json::parse(Read(*db, "matchmaking/a")).get<std::string>();
    ASSERT_TRUE(db->Set("matchmaking/a", "null").ok && db->Set("matchmaking/b", "null").ok);
    // Deleted while the service is watching it, so a later sweep must neither bring it back nor
    // count it as removed.
    ASSERT_TRUE(db->Set("games/gone", "null").ok);

    // One second short of the limit, so both remaining games must survive this sweep.
    now += 899;
    matchmaker->Sweep();
    EXPECT_NE(Read(*db, "games/earlier"), "missing");
    EXPECT_NE(Read(*db, game), "missing");
    // Writes two levels below the game node, which shows that a change deep inside a game keeps it
    // alive.
    ASSERT_TRUE(db->Set(game + "/Play/a", R"({"que":0,"op":1,"time":8,"score":9})").ok);  // play goes on

    now += 2;
    matchmaker->Sweep();
    EXPECT_EQ(Read(*db, "games/earlier"), "missing") << "901 s untouched";
    EXPECT_NE(Read(*db, game), "missing") << "changed 2 s ago";
    now += 899;
    matchmaker->Sweep();
    EXPECT_NE(Read(*db, game), "missing");
    now += 2;
    matchmaker->Sweep();
    EXPECT_EQ(Read(*db, game), "missing");
    // The last game takes its parent with it, because a node without children does not exist.
    EXPECT_EQ(Read(*db, "games"), "missing");
    // Counts the earlier game and the paired one; the game deleted by the test itself is not
    // included.
    EXPECT_EQ(matchmaker->Stats().gamesRemoved, 2u);
}

}  // namespace
}  // namespace bv::backend
