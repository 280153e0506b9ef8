// The database client over an in-process instance: results only through the main-thread queue.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/database/DatabaseRegistry.h"
#include "engine/MainThreadQueue.h"
#include "services/database/DatabaseProvider.h"
#include "services/database/DatabaseReference.h"
#include "services/database/InProcessDatabaseService.h"

namespace bv::services {
namespace {

// Pairs an in-memory database with one client. Tests write, read and listen through the client,
// drain the main-thread queue to receive callbacks, and use the backend directly to act as the
// server or to check what was stored.
class InProcessDatabaseServiceTest : public ::testing::Test {
  protected:
    // Clears callbacks that earlier tests left in the process-wide queue.
    void SetUp() override { MainThreadQueue::Instance().Drain(); }
    void TearDown() override { MainThreadQueue::Instance().Drain(); }

    std::shared_ptr<backend::Database> backend = backend::Database::OpenInMemory();
    std::shared_ptr<DatabaseService> service = std::make_shared<InProcessDatabaseService>(backend);
};

TEST_F(InProcessDatabaseServiceTest, ResultsArriveOnlyWhenTheMainThreadDrains) {
    // The trailing slash makes no difference: the read below names the same node without it.
    auto state = service->Root().Child("games/g1/state/");
    // The outer optional tells whether the callback ran, the inner one whether it carried an
    // error. A successful write therefore leaves the outer set and the inner empty.
    std::optional<std::optional<DatabaseError>> written;
    state.SetRawJsonValue("2", [&](const std::optional<DatabaseError>& error) { written = error; });
    std::vector<std::string> values;
    // The listener is attached after the write was issued, so its first and single event already
    // carries 2, with no empty value before it.
    auto handle =
        state.ListenForValueChanged([&](const DatabaseEvent& e) { values.push_back(e.snapshot.rawJson); });
    std::optional<DataSnapshot> read;
    service->Reference("games/g1/state")
        .GetValue([&](const DataSnapshot& s, const std::optional<DatabaseError>&) { read = s; });

    EXPECT_FALSE(written);
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(read);
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);  // no error
    EXPECT_EQ(values, std::vector<std::string>{"2"});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Key(), "state");
    EXPECT_EQ(read->GetRawJsonValue(), "2");
    // The same node is seen as the text "2" through rawJson and as the number 2 through Value.
    EXPECT_EQ(read->Value(), 2);
    state.RemoveListener(handle);
}

TEST_F(InProcessDatabaseServiceTest, AListenerRemovedBeforeTheDrainGetsNothingMore) {
    auto node = service->Reference("matchmaking");
    std::vector<std::string> added;
    auto handle =
        node.ListenForChildAdded([&](const DatabaseEvent& e) { added.push_back(e.snapshot.Key()); });
    node.Child("p1").SetRawJsonValue(R"({"id":"p1"})");
    // Push supplies the child's key, so this entry lands beside p1 without naming one.
    node.Push().SetRawJsonValue(R"({"id":"p2"})");
    EXPECT_TRUE(handle.Active());
    node.RemoveListener(handle);
    // Repeating the removal must do no harm.
    node.RemoveListener(handle);
    EXPECT_FALSE(handle.Active());
    MainThreadQueue::Instance().Drain();
    // Both children were written while the listener was attached, so removal has to drop events
    // that were already on their way.
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(backend->ListenerCount(), 0u);
}

TEST_F(InProcessDatabaseServiceTest, FailuresReachTheCallbackWithAMessage) {
    std::optional<DatabaseError> badJson;
    std::optional<DatabaseError> badPath;
    std::optional<DatabaseEvent> badListen;
    // The object ends after the colon, which makes the JSON incomplete.
    service->Reference("games/g1").SetRawJsonValue("{\"turn\":", [&](const std::optional<DatabaseError>& e) {
        badJson = e;
    });
    // A dot is not allowed in a path segment, and neither is the # used below.
    service->Reference("games/g.1").GetValue([&](const DataSnapshot&, const std::optional<DatabaseError>& e) {
        badPath = e;
    });
    auto handle =
        service->Reference("games/g#1").ListenForValueChanged([&](const DatabaseEvent& e) { badListen = e; });
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(badJson);
    EXPECT_NE(badJson->message.find("Invalid JSON"), std::string::npos);
    ASSERT_TRUE(badPath);
    EXPECT_NE(badPath->message.find("Invalid path"), std::string::npos);
    // A listener has a single callback, so its failure arrives as an event with error set.
    ASSERT_TRUE(badListen && badListen->error);
    EXPECT_FALSE(handle.Active());
    // The rejected write must leave nothing behind, not even the parent node.
    EXPECT_FALSE(backend->Get("games").snapshot.exists);
}

TEST_F(InProcessDatabaseServiceTest, ACancelledListenerHearsTheErrorOnce) {
    std::vector<std::string> seen;
    auto handle = service->Reference("games/g1").ListenForValueChanged([&](const DatabaseEvent& e) {
        seen.push_back(e.error ? "error " + e.error->message : "value " + e.snapshot.rawJson);
    });
    // The cancel names the parent, yet it reaches the listener one level below.
    backend->CancelListeners("games", "Permission denied");
    // This write comes after the cancel and must not produce another event.
    backend->Set("games/g1", "1");
    MainThreadQueue::Instance().Drain();
    // The first entry has no text after "value " because the node did not exist when listening
    // began.
    EXPECT_EQ(seen, (std::vector<std::string>{"value ", "error Permission denied"}));
    EXPECT_FALSE(handle.Active());
}

TEST_F(InProcessDatabaseServiceTest, DestroyingTheClientDetachesItsListeners) {
    int events = 0;
    // The returned handle is dropped; the listener stays attached until its client is destroyed.
    service->Reference("x").ListenForValueChanged([&](const DatabaseEvent&) { ++events; });
    service.reset();
    backend->Set("x", "1");
    MainThreadQueue::Instance().Drain();
    // Not even the initial value is delivered once the client is gone.
    EXPECT_EQ(events, 0);
    EXPECT_EQ(backend->ListenerCount(), 0u);
}

TEST(InProcessDatabaseProvider, NamesTheSameBackendInstanceByUrl) {
    auto registry = std::make_shared<backend::DatabaseRegistry>("");
    InProcessDatabaseProvider provider(registry);
    auto leader = provider.GetInstance("leader", "embedded://leader");
    // A different name with the same URL reaches the same data, which the query below relies on:
    // rows are written through leader and read through global.
    auto global = provider.GetInstance("leaderGlobal", "embedded://leader");
    ASSERT_TRUE(leader && global);
    EXPECT_EQ(provider.GetInstance("leader", "embedded://leader"), leader);
    // A URL whose name climbs out with ".." gives a null client.
    EXPECT_EQ(provider.GetInstance("bad", "embedded://../etc"), nullptr);

    // Keys run from u100 to u139. Three digits each keep text order equal to number order.
    for (int i = 0; i < 40; ++i)
        leader->Reference("u" + std::to_string(100 + i)).SetRawJsonValue(R"({"XP":1,"Country":"FR"})");
    std::optional<DataSnapshot> result;
    // All 40 rows match FR, so the key decides their order. The last 30 of u100 to u139 start at
    // u110.
    global->Root().OrderByChild("Country").EqualTo("FR").LimitToLast(30).GetValue(
        [&](const DataSnapshot& s, const std::optional<DatabaseError>&) { result = s; });
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(result && result->Exists());
    EXPECT_EQ(result->Value().size(), 30u);
    EXPECT_EQ(result->Value().begin().key(), "u110");
}

}  // namespace
}  // namespace bv::services
