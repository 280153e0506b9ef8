// The game database layer over the embedded "game" instance (a real SQLite file per test).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "game/cloud/DatabaseAPI.h"
#include "game/cloud/Leaderboard.h"
#include "services/database/InProcessDatabaseService.h"
#include "tests/unit/game/CloudFixture.h"

namespace {

using APIs::AggregateError;
using APIs::DatabaseAPI;
using APIs::DatabaseEvent;
using APIs::DataSnapshot;

// Each test works on its own empty database, reached through the static DatabaseAPI. Callbacks run
// only while the main-thread queue is drained, so the helpers here wait for them and tests that
// call the API directly must drain or settle themselves.
class DatabaseAPITest : public CloudFixture {
  protected:
    // The base must run first: it sets the new data folder and closes the old service hub, so the
    // database opened afterwards belongs to this test.
    void SetUp() override {
        CloudFixture::SetUp();
        DatabaseAPI::InitializeDatabase();
        ASSERT_TRUE(DatabaseAPI::reference.Valid());
    }

    // Writes and waits for the callback.
    void Post(const std::string& path, const std::string& json) {
        // The callback sets a local by reference, so the helper stays in scope and drains until
        // the write has reported back. A test can therefore rely on the value being stored in the
        // next statement.
        bool done = false;
        DatabaseAPI::PostJSON(
            path, json, [&] { done = true; }, [](const auto&) { FAIL() << "write failed"; });
        ASSERT_TRUE(Settle([&] { return done; }));
    }
    std::optional<DataSnapshot> Read(const std::string& path) {
        // Stays empty until the callback runs, which tells "no answer yet" from a snapshot of a
        // missing node. Reading a missing node is a success whose snapshot says Exists() is false.
        std::optional<DataSnapshot> read;
        DatabaseAPI::GetJSON(
            path, [&](const DataSnapshot& s) { read = s; }, [](const auto&) { FAIL(); });
        EXPECT_TRUE(Settle([&] { return read.has_value(); }));
        return read;
    }
};

TEST_F(DatabaseAPITest, NullRemovesTheNodeAndTheValueListenerThenReportsItMissing) {
    Post("matchmaking/p1", R"({"id":"p1","opponent":""})");
    std::vector<DataSnapshot> values;
    auto handle = DatabaseAPI::ListenForValueChanged(
        "matchmaking/p1", [&](const DatabaseEvent& e) { values.push_back(e.snapshot); },
        [](const AggregateError&) { FAIL(); });
    // Writing JSON null is how a node is deleted; the write still succeeds and calls its callback.
    Post("matchmaking/p1", "null");

    // Two events are expected: the value stored before the listener was added, then the removal.
    ASSERT_TRUE(Settle([&] { return values.size() == 2; }));
    EXPECT_TRUE(values[0].Exists());
    EXPECT_EQ(values[0].Key(), "p1");
    EXPECT_FALSE(values[1].Exists());
    EXPECT_EQ(values[1].GetRawJsonValue(), "");
    EXPECT_FALSE(Read("matchmaking/p1")->Exists());
    DatabaseAPI::StopListeningForValueChanged(handle);
}

TEST_F(DatabaseAPITest, ATrailingSlashAddressesTheNodeItself) {
    EXPECT_EQ(DatabaseAPI::GetReferenceFromPath("games/g1/state/").Path(),
              DatabaseAPI::GetReferenceFromPath("games/g1/state").Path());
    bool written = false;
    // Writes through the path with the slash and reads back without it, so both forms must reach
    // one node. The empty braces pass no fallback.
    DatabaseAPI::PostObject("games/g1/state/", 2, [&] { written = true; }, {});
    ASSERT_TRUE(Settle([&] { return written; }));
    EXPECT_EQ(Read("games/g1/state")->GetRawJsonValue(), "2");

    std::optional<int> state;
    std::optional<bool> exists;
    DatabaseAPI::GetObject<int>("games/g1/state/", [&](const int& v) { state = v; }, {});
    DatabaseAPI::CheckIfNodeExists("games/g1/state", [&](bool e) { exists = e; }, {});
    // The two reads are separate requests, so the wait covers both results.
    ASSERT_TRUE(Settle([&] { return state && exists; }));
    EXPECT_EQ(*state, 2);
    EXPECT_TRUE(*exists);
}

TEST_F(DatabaseAPITest, AValueListenerDeliversTheStoredValueAtOnce) {
    Post("games/g1/turn", R"("p2")");
    std::vector<std::string> values;
    auto handle = DatabaseAPI::ListenForValueChanged(
        "games/g1/turn", [&](const DatabaseEvent& e) { values.push_back(e.snapshot.GetRawJsonValue()); }, {});
    // A single drain is enough, with no waiting: the stored value is already queued when the
    // listen call returns.
    bv::MainThreadQueue::Instance().Drain();
    // The raw value is JSON text, so a string keeps its quotes.
    EXPECT_EQ(values, std::vector<std::string>{R"("p2")"});
    DatabaseAPI::StopListeningForValueChanged(handle);
}

TEST_F(DatabaseAPITest, AChildAddedListenerDeliversExistingChildrenBeforeALaterOne) {
    Post("games/g1/PlayerInfo/a", R"({"name":"A"})");
    Post("games/g1/PlayerInfo/b", R"({"name":"B"})");
    std::vector<std::string> added;
    auto handle = DatabaseAPI::ListenForChildAdded(
        "games/g1/PlayerInfo/", [&](const DatabaseEvent& e) { added.push_back(e.snapshot.Key()); }, {});
    bv::MainThreadQueue::Instance().Drain();
    // Children that already exist arrive as additions too, in key order.
    EXPECT_EQ(added, (std::vector<std::string>{"a", "b"}));

    Post("games/g1/PlayerInfo/c", R"({"name":"C"})");
    // Post() waited for its write callback, and the listener's event has arrived by then, so no
    // further wait is needed.
    EXPECT_EQ(added, (std::vector<std::string>{"a", "b", "c"}));
    DatabaseAPI::StopListeningForChildAdded(handle);
}

TEST_F(DatabaseAPITest, CreatingAChildIsAnAdditionAndRewritingItAChange) {
    std::vector<std::string> events;
    auto added = DatabaseAPI::ListenForChildAdded(
        "games/g1",
        [&](const DatabaseEvent& e) { events.push_back("added " + e.snapshot.GetRawJsonValue()); }, {});
    auto changed = DatabaseAPI::ListenForChildChanged(
        "games/g1",
        [&](const DatabaseEvent& e) { events.push_back("changed " + e.snapshot.GetRawJsonValue()); }, {});
    // The node does not exist when the listeners are added, so neither has a first event to
    // deliver. Writing 0 creates the child and fires only the addition; writing 1 replaces it and
    // fires only the change.
    Post("games/g1/state", "0");
    Post("games/g1/state", "1");
    EXPECT_EQ(events, (std::vector<std::string>{"added 0", "changed 1"}));
    DatabaseAPI::StopListeningForChildAdded(added);
    DatabaseAPI::StopListeningForChildChanged(changed);
}

TEST_F(DatabaseAPITest, AStoppedListenerHearsNothingMoreAndStoppingTwiceIsHarmless) {
    std::vector<std::string> removed;
    Post("games/g1/quiz1", "1");
    auto handle = DatabaseAPI::ListenForChildRemoved(
        "games/g1", [&](const DatabaseEvent& e) { removed.push_back(e.snapshot.Key()); }, {});
    Post("games/g1/quiz1", "null");
    EXPECT_EQ(removed, std::vector<std::string>{"quiz1"});

    DatabaseAPI::StopListeningForChildRemoved(handle);
    DatabaseAPI::StopListeningForChildRemoved(handle);
    // A default handle, which never belonged to a listener, is accepted as well.
    DatabaseAPI::StopListeningForChildRemoved(APIs::ListenerHandle{});
    // Creates and removes another child after the stop. A listener still active would have
    // recorded "quiz2" by the end of the second write.
    Post("games/g1/quiz2", "2");
    Post("games/g1/quiz2", "null");
    EXPECT_EQ(removed, std::vector<std::string>{"quiz1"});
}

// One failing write. The name becomes part of the test's name, so it may hold only letters and
// digits; push chooses PushJSON over PostJSON, and log is the start of the expected log line,
// before the error text.
struct FailedWriteCase {
    const char* name;
    bool push;
    const char* path;
    const char* json;
    const char* log;
};

// DatabaseAPITest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FailedWriteTest : public DatabaseAPITest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteTest, LogsAndCallsTheFallbackWithTheErrorButNotTheCallback) {
    const FailedWriteCase& c = GetParam();
    bool called = false;
    // The outer optional records that the fallback ran, the inner one is the error it was given. A
    // fallback called without an error would therefore pass the wait and fail at the check of
    // *failed.
    std::optional<std::optional<AggregateError>> failed;
    auto fallback = [&](const std::optional<AggregateError>& e) { failed = e; };
    if (c.push) {
        DatabaseAPI::PushJSON(
            c.path, c.json, [&] { called = true; }, fallback);
    } else {
        DatabaseAPI::PostJSON(
            c.path, c.json, [&] { called = true; }, fallback);
    }
    ASSERT_TRUE(Settle([&] { return failed.has_value(); }));
    EXPECT_FALSE(called);
    ASSERT_TRUE(*failed);
    ASSERT_EQ((*failed)->errors.size(), 1u);
    EXPECT_FALSE((*failed)->errors[0].message.empty());
    EXPECT_TRUE(log.capture.Contains(std::string(c.log) + (*failed)->Text()));
    EXPECT_FALSE(log.capture.Contains("JSON pushed successfully"));
    // Reads the common root of all the paths, so a write that was only partly made would show up
    // too.
    EXPECT_FALSE(Read("games")->Exists());
}

// Each operation is tried with both causes of failure: JSON text that breaks off, and a path
// segment holding a character the database refuses, "." or "$".
INSTANTIATE_TEST_SUITE_P(Cases, FailedWriteTest,
                         ::testing::Values(FailedWriteCase{"PostMalformedJson", false, "games/g1/state",
                                                           "{\"turn\":", "PostJSON encountered an error: "},
                                           FailedWriteCase{"PostRefusedSegment", false, "games/g.1/state",
                                                           "1", "PostJSON encountered an error: "},
                                           FailedWriteCase{"PushMalformedJson", true, "games/g1/quiz", "[1,",
                                                           "PushJSON encountered an error: "},
                                           FailedWriteCase{"PushRefusedSegment", true, "games/g$1/quiz", "{}",
                                                           "PushJSON encountered an error: "}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DatabaseAPITest, PushWritesUnderOrderedGeneratedKeysAndReportsSuccessOnlyOnceWritten) {
    int done = 0;
    DatabaseAPI::PushObject("games/g1/quiz", Leaderboard{"Ana", 7, "FR", std::nullopt}, [&] { ++done; }, {});
    // Checked before anything is drained: starting the push must not yet log success.
    EXPECT_FALSE(log.capture.Contains("JSON pushed successfully"));
    DatabaseAPI::PushJSON("games/g1/quiz", R"({"second":true})", [&] { ++done; }, {});
    ASSERT_TRUE(Settle([&] { return done == 2; }));
    EXPECT_TRUE(log.capture.Contains("JSON pushed successfully"));

    auto quiz = Read("games/g1/quiz")->Value();
    ASSERT_EQ(quiz.size(), 2u);
    // Generated keys sort in the order of the pushes, so the first member is the record pushed
    // first although its key is not known here.
    auto first = quiz.begin();
    // The tree keeps members in key order and holds no nulls.
    EXPECT_EQ(first.value().dump(), R"({"Country":"FR","Name":"Ana","XP":7})");
    EXPECT_EQ((++first).value().dump(), R"({"second":true})");
}

TEST_F(DatabaseAPITest, ARecordReadBackAsAnotherTypeGoesToTheFallback) {
    Post("games/g1/state", "2");
    std::optional<std::optional<AggregateError>> failed;
    bool called = false;
    // The stored 2 is valid JSON but not a string. The read itself works and the conversion fails,
    // and that too must end in the fallback and not in the callback.
    DatabaseAPI::GetObject<std::string>(
        "games/g1/state", [&](const std::string&) { called = true; },
        [&](const std::optional<AggregateError>& e) { failed = e; });
    ASSERT_TRUE(Settle([&] { return failed.has_value(); }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(*failed);

    std::optional<Leaderboard> entry;
    // A null for an optional field and a member the record does not know are both tolerated.
    Post("leader/u1", R"({"Name":"Ana","XP":7,"Country":"FR","Link":null,"Extra":1})");
    DatabaseAPI::GetObject<Leaderboard>("leader/u1", [&](const Leaderboard& l) { entry = l; }, {});
    ASSERT_TRUE(Settle([&] { return entry.has_value(); }));
    EXPECT_EQ(entry->XP, 7);
    EXPECT_EQ(entry->Country, "FR");
}

TEST_F(DatabaseAPITest, AListenerCancelledByTheDatabaseReportsOneErrorAndStaysRemovable) {
    // Asks the hub for the same name and URL as the game's own database, so cancelling on this
    // backend reaches the listener added through DatabaseAPI.
    auto service = bv::services::ServiceHub::Current().Database("game", bv::Settings::GameDatabaseUrl.Get());
    auto* inProcess = dynamic_cast<bv::services::InProcessDatabaseService*>(service.get());
    ASSERT_NE(inProcess, nullptr);
    int events = 0;
    std::vector<AggregateError> errors;
    auto handle = DatabaseAPI::ListenForValueChanged(
        "games/g1", [&](const DatabaseEvent&) { ++events; },
        [&](const AggregateError& e) { errors.push_back(e); });
    // Lets the first event arrive before the cancellation. It is delivered even though nothing is
    // stored at the path, and it is the one event counted below.
    bv::MainThreadQueue::Instance().Drain();
    // Cancelling at "games" also ends listeners deeper in the tree, here the one on "games/g1".
    inProcess->Backend()->CancelListeners("games", "Permission denied");
    ASSERT_TRUE(Settle([&] { return !errors.empty(); }));
    EXPECT_EQ(events, 1);
    ASSERT_EQ(errors[0].errors.size(), 1u);
    EXPECT_EQ(errors[0].errors[0].message, "Permission denied");
    EXPECT_TRUE(log.capture.Contains("Permission denied"));
    // The handle stays valid for stopping after the database has dropped the listener, even twice.
    DatabaseAPI::StopListeningForValueChanged(handle);
    DatabaseAPI::StopListeningForValueChanged(handle);
}

TEST_F(DatabaseAPITest, WithoutInitializationEveryOperationFailsToItsFallback) {
    // Undoes the initialization from SetUp(), leaving a reference that is not valid.
    DatabaseAPI::reference = {};
    int failures = 0;
    std::vector<AggregateError> listenErrors;
    DatabaseAPI::PostJSON(
        "games/g1", "1", [] { FAIL(); }, [&](const auto& e) { failures += e ? 1 : 0; });
    DatabaseAPI::GetJSON(
        "games/g1", [](const DataSnapshot&) { FAIL(); }, [&](const auto& e) { failures += e ? 1 : 0; });
    auto handle = DatabaseAPI::ListenForChildAdded(
        "games", [](const DatabaseEvent&) { FAIL(); },
        [&](const AggregateError& e) { listenErrors.push_back(e); });
    // A caller can count on its fallback never running before the call returns, even when the
    // failure is known at once.
    EXPECT_EQ(failures, 0);  // later, never inside the call
    bv::MainThreadQueue::Instance().Drain();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(listenErrors.size(), 1u);
    // Even a listen that failed returns a handle that can be passed to the stop call.
    DatabaseAPI::StopListeningForChildAdded(handle);
}

TEST(StringSerializationAPITest, ConvertsRecordsNumbersAndStringsAndRefusesOtherShapes) {
    using APIs::StringSerializationAPI;
    EXPECT_EQ(StringSerializationAPI::Serialize(2), "2");
    EXPECT_EQ(StringSerializationAPI::Serialize(std::string("p\"1")), R"("p\"1")");
    // Unset optional fields are written as null, in the order the record declares them; the
    // database drops those nulls and sorts the rest when it stores them.
    EXPECT_EQ(StringSerializationAPI::Serialize(Leaderboard{}),
              R"({"Name":null,"XP":0,"Country":null,"Link":null})");
    EXPECT_EQ(StringSerializationAPI::Deserialize<std::string>(R"("p1")"), "p1");
    EXPECT_EQ(StringSerializationAPI::Deserialize<int>("42"), 42);
    // Members missing from the text are allowed and leave their fields at the default.
    EXPECT_EQ(StringSerializationAPI::Deserialize<Leaderboard>(R"({"XP":5})").XP, 5);
    // Bare p1 is not JSON; a string needs its quotes. The lines below show that types are not
    // converted either: a quoted "42" is no int, and an array is no record.
    EXPECT_THROW(StringSerializationAPI::Deserialize<std::string>("p1"), StringSerializationAPI::Error);
    EXPECT_THROW(StringSerializationAPI::Deserialize<int>(R"("42")"), StringSerializationAPI::Error);
    EXPECT_THROW(StringSerializationAPI::Deserialize<Leaderboard>("[1]"), StringSerializationAPI::Error);
    EXPECT_THROW(StringSerializationAPI::Deserialize<Leaderboard>(R"({"XP":"many"})"),
                 StringSerializationAPI::Error);
}

}  // namespace
