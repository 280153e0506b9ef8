// What the game relies on of the database, sign-in and matchmaking, run unchanged against the
// embedded services and against brainvoy-server started on loopback by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../unit/engine/TempDir.h"
#include "TestPostgres.h"
#include "backend/auth/AuthBackend.h"
#include "backend/database/DatabaseRegistry.h"
#include "backend/push/PushBackend.h"
#include "engine/MainThreadQueue.h"
#include "server/BrainvoyServer.h"
#include "services/auth/InProcessAuthService.h"
#include "services/auth/NetworkAuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/database/InProcessDatabaseService.h"
#include "services/database/NetworkDatabaseService.h"
#include "services/matchmaking/InProcessMatchmakingService.h"
#include "services/matchmaking/NetworkMatchmakingService.h"
#include "services/net/ServerConnection.h"
#include "services/push/PushRelay.h"
#include "services/push/ServerPushRelay.h"

namespace bv::services {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the main-thread queue until `done` holds (true) or 10 s pass (false).
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = Clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true without
    // draining the queue.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        // Queued work runs here, on the test's own thread, between two looks at `done`.
        MainThreadQueue::Instance().Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// Lets what is under way arrive, for checks that nothing more comes.
void Settle() {
    // Waits the full 300 ms each time: that nothing more comes cannot be confirmed early. A
    // shorter span could miss a late event.
    auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until) {
        MainThreadQueue::Instance().Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One game's view of the services.
struct Device {
    std::shared_ptr<ServerConnection> connection;  // server only
    std::unique_ptr<AuthService> auth;
    // Keeps one service per database name, so a listener added through one Db("game") call can be
    // removed through a later one on the same object.
    std::map<std::string, std::shared_ptr<DatabaseService>> databases;
    std::unique_ptr<MatchmakingService> matchmaking;
    std::shared_ptr<PushRelay> push;
    // Set by the world that makes the device; it is what decides whether Db gives an embedded or a
    // networked service.
    std::function<std::shared_ptr<DatabaseService>(const std::string&)> open;

    DatabaseService& Db(const std::string& name) {
        // The look-up inserts a null entry for a new name, and the reference lets the line below
        // fill it in place.
        auto& db = databases[name];
        if (!db)
            db = open(name);
        return *db;
    }
    std::string SignIn() {
        std::optional<AuthUser> user;
        auth->SignInAnonymously(
            [&](const std::optional<AuthUser>& u, const std::optional<AuthError>&) { user = u; });
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
        // give. A failed sign-in comes back as an empty uid, which callers check.
        EXPECT_TRUE(PumpUntil([&] { return user.has_value(); }));
        return user ? user->uid : std::string();
    }
};

// Both worlds: the embedded backends in a folder, or a server on loopback over that folder.
class World {
  public:
    virtual ~World() = default;
    virtual std::unique_ptr<Device> NewDevice(const std::string& sessionFile) = 0;
};

// The devices of this world share one registry, one auth backend and one push backend, which is
// how one device's writes reach another. What tells them apart is the session file.
class EmbeddedWorld : public World {
  public:
    explicit EmbeddedWorld(const std::string& dir)
        : registry_(std::make_shared<backend::DatabaseRegistry>(dir)) {
        std::string error;
        auth_ = backend::AuthBackend::Open({dir, "brainvoy-web-client", "brainvoy-social-app", {}}, &error);
        push_ = backend::PushBackend::Open(dir, &error);
    }
    std::unique_ptr<Device> NewDevice(const std::string& sessionFile) override {
        auto d = std::make_unique<Device>();
        d->auth = std::make_unique<InProcessAuthService>(auth_, sessionFile);
        // The lambdas below hold their own share of the registry instead of `this`, so they do not
        // depend on the world's address or lifetime.
        auto registry = registry_;
        d->open = [registry](const std::string& name) {
            return std::make_shared<InProcessDatabaseService>(registry->Instance(name));
        };
        // Asks for the same database name, "game", under which the tests write their queue
        // entries.
        d->matchmaking =
            std::make_unique<InProcessMatchmakingService>([registry] { return registry->Instance("game"); });
        d->push = std::make_shared<LocalPushRelay>(push_);
        return d;
    }

  private:
    std::shared_ptr<backend::DatabaseRegistry> registry_;
    std::shared_ptr<backend::AuthBackend> auth_;
    std::shared_ptr<backend::PushBackend> push_;
};

class ServerWorld : public World {
  public:
    // store: "" for the SQLite files in dir, else a PostgreSQL URL.
    explicit ServerWorld(const std::string& dir, const std::string& store = "") {
        server::ServerSettings settings;
        // Port 0 lets the system pick a free one, so two servers can run side by side; the address
        // is read from Url() after the start.
        settings.port = 0;
        settings.accessLog = "";
        settings.store = store;
        std::string error;
        server_ = server::BrainvoyServer::Start(settings, dir, &error);
        // A constructor cannot use ASSERT, which returns a value-less statement from a test
        // function, so a failed start is recorded here and the constructor still completes.
        EXPECT_TRUE(server_) << error;
    }
    std::unique_ptr<Device> NewDevice(const std::string& sessionFile) override {
        // A fresh connection for each device: two devices here share the server but no client
        // state.
        return DeviceOn(std::make_shared<ServerConnection>(server_->Url()), sessionFile);
    }
    // A game talking through `connection` (which may list several servers).
    static std::unique_ptr<Device> DeviceOn(std::shared_ptr<ServerConnection> connection,
                                            const std::string& sessionFile) {
        auto d = std::make_unique<Device>();
        // The parameter is empty after this move; what follows must use d->connection. Auth,
        // databases, matchmaking and push then talk through that one connection, so they see the
        // same server address.
        d->connection = std::move(connection);
        d->auth = std::make_unique<NetworkAuthService>(d->connection, sessionFile);
        d->open = [shared = d->connection](const std::string& name) {
            return std::make_shared<NetworkDatabaseService>(shared, name);
        };
        d->matchmaking = std::make_unique<NetworkMatchmakingService>(d->connection);
        d->push = std::make_shared<ServerPushRelay>(d->connection);
        return d;
    }
    server::BrainvoyServer& Server() { return *server_; }

  private:
    std::unique_ptr<server::BrainvoyServer> server_;
};

class ServiceContractTest : public ::testing::TestWithParam<std::string> {
  protected:
    // The parameter picks the world, then device `a` signs in. The test bodies never ask which
    // world they run in, and that is what makes them a contract for all three.
    void SetUp() override {
        MainThreadQueue::Instance().Drain();
        if (GetParam() == "embedded") {
            world = std::make_unique<EmbeddedWorld>(dir.Path().string());
        } else if (GetParam() == "server") {
            world = std::make_unique<ServerWorld>(dir.Path().string());
        } else {
            std::string url = test::FreshPostgresDatabase();
            // A skip leaves `world` and `a` null. TearDown still runs, and its resets do nothing
            // on null pointers.
            if (url.empty())
                GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
            world = std::make_unique<ServerWorld>(dir.Path().string(), url);
        }
        // The file name matters: the sign-in test makes a second and third device on "session-a"
        // to play a restarted game.
        a = world->NewDevice((dir / "session-a").string());
        uidA = a->SignIn();
        // A fatal failure in SetUp keeps the test body from running with an unusable uid.
        ASSERT_FALSE(uidA.empty());
    }
    // Devices go before the world whose backends or server they use. The drain between them runs
    // what their end left queued while the world still stands, and Clear empties the queue so that
    // nothing from this test runs in the next.
    void TearDown() override {
        b.reset();
        a.reset();
        MainThreadQueue::Instance().Drain();
        world.reset();
        MainThreadQueue::Instance().Clear();
    }
    // Returns once the write is acknowledged, so consecutive calls are strictly one after another.
    // The ASSERTs leave this helper alone: the calling test goes on after a failure.
    void Write(Device& d, const std::string& instance, const std::string& path, const std::string& json) {
        bool done = false;
        std::optional<DatabaseError> error;
        d.Db(instance).Reference(path).SetRawJsonValue(json, [&](const std::optional<DatabaseError>& e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        ASSERT_FALSE(error) << error->message;
    }
    // Gives an empty snapshot when no answer comes in time. The error argument is not looked at,
    // so a test judges by the snapshot's content.
    DataSnapshot Read(Device& d, const std::string& instance, const std::string& path) {
        std::optional<DataSnapshot> snapshot;
        d.Db(instance).Reference(path).GetValue(
            [&](const DataSnapshot& s, const std::optional<DatabaseError>&) { snapshot = s; });
        EXPECT_TRUE(PumpUntil([&] { return snapshot.has_value(); }));
        return snapshot.value_or(DataSnapshot{});
    }

    // Declared first and therefore destroyed last, after the world that keeps its files in this
    // folder.
    test::TempDir dir;
    std::unique_ptr<World> world;
    std::unique_ptr<Device> a;
    std::unique_ptr<Device> b;
    std::string uidA;
};

// Records events as plain text so that a whole sequence can be compared in one expectation. The
// callback holds `this`: a Seen must stay where it is for as long as its listener is registered.
struct Seen {
    std::vector<std::string> events;  // "kind key json"
    std::vector<std::string> errors;
    EventCallback Callback() {
        return [this](const DatabaseEvent& e) {
            // An error event goes to its own list and adds nothing to `events`, so counts of
            // events are not disturbed by it.
            if (e.error) {
                errors.push_back(e.error->message);
                return;
            }
            // Indexed by the numeric value of the event kind, so the order must follow the enum: 0
            // is "value", 3 is "removed".
            static const char* kNames[] = {"value", "added", "changed", "removed"};
            // A node Name holding "Anna" becomes `value Name "Anna"`; a node that does not exist
            // becomes `value Name -`.
            events.push_back(std::string(kNames[static_cast<int>(e.kind)]) + " " + e.snapshot.key + " " +
                             (e.snapshot.exists ? e.snapshot.rawJson : "-"));
        };
    }
};

TEST_P(ServiceContractTest, AValueListenerSeesTheCurrentValueThenEachChange) {
    // The trailing slash is deliberate input: the key must still come out as "Name", and the
    // writes below, made without the slash, must reach this listener.
    auto node = a->Db("profile").Reference(uidA + "/Name/");
    Seen seen;
    auto handle = node.ListenForValueChanged(seen.Callback());
    // The first event has to be in before the writes begin; otherwise the listener might start
    // with "Anna" and the missing value would never be seen.
    ASSERT_TRUE(PumpUntil([&] { return seen.events.size() == 1; }));
    EXPECT_EQ(seen.events[0], "value Name -");  // missing: delivered too
    Write(*a, "profile", uidA + "/Name", "\"Anna\"");
    Write(*a, "profile", uidA + "/Name", "\"Anna\"");  // unchanged: no event
    Write(*a, "profile", uidA + "/Name", "\"Bo\"");
    Write(*a, "profile", uidA + "/Name", "null");
    // One initial event and three changes: four writes follow the first event, but the repeated
    // "Anna" adds none.
    ASSERT_TRUE(PumpUntil([&] { return seen.events.size() == 4; }));
    EXPECT_EQ(seen.events, (std::vector<std::string>{"value Name -", "value Name \"Anna\"",
                                                     "value Name \"Bo\"", "value Name -"}));
    node.RemoveListener(handle);
    Write(*a, "profile", uidA + "/Name", "\"Cy\"");
    // Gives an event that should not come the time to come; without it the count would be checked
    // too early to mean anything.
    Settle();
    EXPECT_EQ(seen.events.size(), 4u);

    Seen late;
    auto again = a->Db("profile").Reference(uidA + "/Name").ListenForValueChanged(late.Callback());
    ASSERT_TRUE(PumpUntil([&] { return late.events.size() == 1; }));
    EXPECT_EQ(late.events[0], "value Name \"Cy\"");  // a value written before the listener
    // The handle came from another reference object to the same node, here written without the
    // slash; `node` must be able to remove it too.
    node.RemoveListener(again);
}

TEST_P(ServiceContractTest, ChildListenersSeeExistingChildrenThenAddedChangedRemoved) {
    // Both children exist before any listener does, so the two "added" events must come from the
    // stored state and not from a write.
    Write(*a, "profile", uidA + "/Missions/m1", "1");
    Write(*a, "profile", uidA + "/Missions/m2", "{\"p\":2}");
    auto node = a->Db("profile").Reference(uidA + "/Missions");
    Seen added, changed, removed;
    auto h1 = node.ListenForChildAdded(added.Callback());
    auto h2 = node.ListenForChildChanged(changed.Callback());
    auto h3 = node.ListenForChildRemoved(removed.Callback());
    ASSERT_TRUE(PumpUntil([&] { return added.events.size() == 2; }));
    EXPECT_EQ(added.events, (std::vector<std::string>{"added m1 1", "added m2 {\"p\":2}"}));
    Write(*a, "profile", uidA + "/Missions/m3", "3");
    Write(*a, "profile", uidA + "/Missions/m3", "4");
    // A write below a child counts as a change of the child itself: the event names m2 and carries
    // its whole new value, {"p":5}.
    Write(*a, "profile", uidA + "/Missions/m2/p", "5");
    // Writing null deletes the child. The removed event then carries the last value it had, 1.
    Write(*a, "profile", uidA + "/Missions/m1", "null");
    // Waits for the last expected events, then settles so that surplus ones would show in the
    // exact comparisons. m3 is added once with 3 and changed once to 4; its second write must not
    // appear as another addition.
    ASSERT_TRUE(PumpUntil([&] { return removed.events.size() == 1 && changed.events.size() == 2; }));
    Settle();
    EXPECT_EQ(added.events, (std::vector<std::string>{"added m1 1", "added m2 {\"p\":2}", "added m3 3"}));
    EXPECT_EQ(changed.events, (std::vector<std::string>{"changed m3 4", "changed m2 {\"p\":5}"}));
    EXPECT_EQ(removed.events, (std::vector<std::string>{"removed m1 1"}));
    node.RemoveListener(h1);
    node.RemoveListener(h2);
    node.RemoveListener(h3);
}

TEST_P(ServiceContractTest, ReadsAndQueriesAnswerAsTheTreeHolds) {
    Write(*a, "leader", uidA, R"({"Name":"A","XP":5,"Country":"FR","Link":""})");
    b = world->NewDevice((dir / "session-b").string());
    std::string uidB = b->SignIn();
    // Each player's record is written by that player's own device, while the queries below read
    // both from `a`.
    Write(*b, "leader", uidB, R"({"Name":"B","XP":9,"Country":"DE","Link":""})");
    DataSnapshot mine = Read(*a, "leader", uidA + "/XP");
    EXPECT_TRUE(mine.Exists());
    EXPECT_EQ(mine.Key(), "XP");
    EXPECT_EQ(mine.GetRawJsonValue(), "5");
    DataSnapshot missing = Read(*a, "leader", uidA + "/Nothing");
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.GetRawJsonValue(), "");

    struct Case {
        std::function<DatabaseQuery(DatabaseReference)> query;
        std::vector<std::string> names;
    };
    // With XP 5 for A and 9 for B, the order by XP is A, B, and the last one of it is B. No record
    // has the country JP, so that query must answer with a snapshot that does not exist, not with
    // an error.
    const Case cases[] = {
        {[](DatabaseReference r) { return r.OrderByChild("XP"); }, {"A", "B"}},
        {[](DatabaseReference r) { return r.OrderByChild("XP").LimitToLast(1); }, {"B"}},
        {[](DatabaseReference r) { return r.OrderByChild("Country").EqualTo("FR"); }, {"A"}},
        {[](DatabaseReference r) { return r.OrderByChild("Country").EqualTo("JP"); }, {}},
    };
    for (const auto& c : cases) {
        std::optional<DataSnapshot> result;
        c.query(a->Db("leader").Root())
            .GetValue([&](const DataSnapshot& s, const std::optional<DatabaseError>&) { result = s; });
        ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
        std::vector<std::string> names;
        auto value = result->Value();
        // A result that does not exist has no children to walk. The names are collected in the
        // order the value iterates, so the comparison covers order as well as content.
        if (result->Exists())
            for (auto& [key, entry] : value.items())
                names.push_back(entry["Name"]);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(result->Exists(), !c.names.empty());
    }
}

TEST_P(ServiceContractTest, TwoPlayersInTheQueueAreGivenOneGame) {
    b = world->NewDevice((dir / "session-b").string());
    std::string uidB = b->SignIn();
    std::vector<std::string> answers(2);
    std::vector<ListenerHandle> handles;
    Device* devices[] = {a.get(), b.get()};
    std::string uids[] = {uidA, uidB};
    // The first player connects, enters and listens before the second does, so the pairing can
    // come about only in the second round.
    for (int i = 0; i < 2; ++i) {
        bool connected = false;
        devices[i]->matchmaking->Connect([&](const MatchmakingStatus& s) {
            EXPECT_TRUE(s.serving) << s.error;
            connected = true;
        });
        // The queue entry is written after Connect has answered, so matchmaking is known to be
        // serving by then.
        ASSERT_TRUE(PumpUntil([&] { return connected; }));
        Write(*devices[i], "game", "matchmaking/" + uids[i], R"({"friendId":"","timestamp":0})");
        // Listening starts after the write. That is enough because a value listener first delivers
        // the current value, so an answer already in place is still seen.
        handles.push_back(devices[i]
                              ->Db("game")
                              .Reference("matchmaking/" + uids[i])
                              .ListenForValueChanged([&answers, i](const DatabaseEvent& e) {
                                  // The same node holds first the player's own entry, an object
                                  // beginning with '{', and later the game's ID as a JSON string.
                                  // The leading quote tells the answer from the entry: "\"g1\"" is
                                  // parsed to g1.
                                  if (e.snapshot.exists && e.snapshot.rawJson.front() == '"')
                                      answers[i] =
                                          nlohmann::json::parse(e.snapshot.rawJson).get<std::string>();
                              }));
    }
    ASSERT_TRUE(PumpUntil([&] { return !answers[0].empty() && !answers[1].empty(); }));
    EXPECT_EQ(answers[0], answers[1]);
    for (int i = 0; i < 2; ++i) {
        // Each player reads the game through their own device, so this also checks that both are
        // allowed to.
        auto info = Read(*devices[i], "game", "games/" + answers[i] + "/gameInfo");
        ASSERT_TRUE(info.Exists());
        auto ids = info.Value()["playersIds"];
        EXPECT_EQ(ids.size(), 2u);
        EXPECT_NE(std::find(ids.begin(), ids.end(), uids[i]), ids.end());
        auto turn = Read(*devices[i], "game", "games/" + answers[i] + "/turn").Value();
        // Which of the two begins is left open; the turn must just belong to one of them.
        EXPECT_TRUE(turn == uidA || turn == uidB);
        devices[i]->Db("game").RemoveListener(handles[i]);
    }
}

TEST_P(ServiceContractTest, SignInIsKeptForTheNextStartAndSignOutEndsIt) {
    int changes = 0;
    a->auth->AddStateChangedListener([&] { ++changes; });
    // Dropping the device and making a new one on the same session file stands for closing and
    // restarting the game.
    a.reset();
    MainThreadQueue::Instance().Drain();
    a = world->NewDevice((dir / "session-a").string());
    int restored = 0;
    a->auth->AddStateChangedListener([&] { ++restored; });
    // -1 marks "not answered yet"; the wait takes any value from 0 up as an answer, and the check
    // after it demands 0.
    int status = -1;
    a->auth->CheckDependencies([&](int s) { status = s; });
    ASSERT_TRUE(PumpUntil([&] { return status >= 0; }));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(a->auth->CurrentUser());  // known by the time the check answers
    EXPECT_EQ(a->auth->CurrentUser()->uid, uidA);
    // Restoring the saved session is announced to listeners exactly once.
    EXPECT_EQ(restored, 1);
    a->auth->SignOut();
    // The user is gone as soon as SignOut returns, while the notice to listeners may still need
    // the queue to be pumped. It is the second one after the restore.
    EXPECT_FALSE(a->auth->CurrentUser());
    ASSERT_TRUE(PumpUntil([&] { return restored == 2; }));

    a.reset();
    MainThreadQueue::Instance().Drain();
    a = world->NewDevice((dir / "session-a").string());
    status = -1;
    a->auth->CheckDependencies([&](int s) { status = s; });
    ASSERT_TRUE(PumpUntil([&] { return status >= 0; }));
    // A third start on the same file proves that the sign-out reached the stored session and not
    // just the running device.
    EXPECT_FALSE(a->auth->CurrentUser());
}

TEST_P(ServiceContractTest, ANotificationReachesItsDeviceOnceItIsDue) {
    b = world->NewDevice((dir / "session-b").string());
    ASSERT_FALSE(b->SignIn().empty());
    std::string error;
    // Registers without an earlier push ID and gets a new one; the later call passes that ID in
    // and must get it back.
    auto device = b->push->RegisterDevice("brainvoy-push", "", &error);
    ASSERT_TRUE(device) << error;
    EXPECT_FALSE(device->playerId.empty());
    ASSERT_TRUE(b->push->SetSubscribed(device->playerId, true).ok);
    auto again = b->push->RegisterDevice("brainvoy-push", device->playerId, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->playerId, device->playerId);  // a device keeps its push ID

    auto post = [&](const std::string& to) {
        return a->push->Post(nlohmann::json{{"app_id", "brainvoy-push"},
                                            {"contents", {{"en", "Your lives are full"}}},
                                            {"include_player_ids", {to}}}
                                 .dump(),
                             std::time(nullptr));
    };
    // An ID that no device registered: the post must be refused, and the response must say so in
    // its "errors".
    backend::PushPostResult unknown = post("00000000-0000-4000-8000-000000000000");
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.response.find("errors"), std::string::npos);
    backend::PushPostResult sent = post(device->playerId);
    ASSERT_TRUE(sent.ok) << sent.response;

    std::vector<backend::PushMessage> due;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // TakeDue answers directly, so the loop polls it instead of pumping the queue. One second is
    // added to the current time so that a message posted within this second already counts as due.
    while (due.empty() && Clock::now() < deadline) {
        due = b->push->TakeDue(device->playerId, std::time(nullptr) + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].body, "Your lives are full");
    EXPECT_TRUE(b->push->MarkOpened(device->playerId, due[0].notificationId).ok);
    // Leaves time for a second copy to turn up before the inbox is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(b->push->TakeDue(device->playerId, std::time(nullptr) + 1).empty());  // taken once
}

// Two servers on one PostgreSQL (and one data folder for the accounts): what a game does on one is
// seen by the games on the other, in the order PostgreSQL committed it.
class TwoServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainThreadQueue::Instance().Drain();
        std::string url = test::FreshPostgresDatabase();
        if (url.empty())
            GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        // Both servers get the same folder and the same database URL, which are the state they
        // have in common; each has its own port.
        servers[0] = std::make_unique<ServerWorld>(dir.Path().string(), url);
        servers[1] = std::make_unique<ServerWorld>(dir.Path().string(), url);
    }
    void TearDown() override {
        // Devices close first, then the servers. A test may already have stopped server 0, in
        // which case its reset does nothing.
        devices.clear();
        MainThreadQueue::Instance().Drain();
        servers[0].reset();
        servers[1].reset();
        MainThreadQueue::Instance().Clear();
    }
    // A signed-in game on server 0 or 1.
    Device& NewDevice(int server, std::string* uid) {
        // The number of devices so far names the session file, read before the new one is added:
        // the first gets "session-0", the next "session-1".
        devices.push_back(
            servers[server]->NewDevice((dir / ("session-" + std::to_string(devices.size()))).string()));
        *uid = devices.back()->SignIn();
        // Stays valid when more devices are added: the vector may move its pointers, but not the
        // devices they own.
        return *devices.back();
    }

    test::TempDir dir;
    std::unique_ptr<ServerWorld> servers[2];
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(TwoServersTest, AListenerOnTheOtherServerSeesTheWritesInTheirOrder) {
    std::string uidA, uidB;
    Device& a = NewDevice(0, &uidA);
    Device& b = NewDevice(1, &uidB);
    ASSERT_FALSE(uidA.empty() || uidB.empty());
    Seen added, scores;
    auto log = b.Db("leader").Reference(uidA + "/log");
    auto score = b.Db("leader").Reference(uidA + "/Score");
    auto addedHandle = log.ListenForChildAdded(added.Callback());
    auto scoreHandle = score.ListenForValueChanged(scores.Callback());
    // The score listener's first event shows its stream is running. The empty log has no children
    // to report, so it offers nothing to wait for.
    ASSERT_TRUE(PumpUntil([&] { return scores.events.size() == 1; }));  // nothing there yet

    constexpr int kWrites = 40;
    std::vector<std::string> expected;
    for (int i = 0; i < kWrites; ++i) {
        // Keys run from k100 to k139, all of one width, so sorting them as text gives the order
        // they were written in.
        std::string key = "k" + std::to_string(100 + i);
        bool done = false;
        a.Db("leader").Reference(uidA + "/log/" + key).SetRawJsonValue(std::to_string(i), [&](const auto& e) {
            EXPECT_FALSE(e);
            done = true;
        });
        // The next write starts after this acknowledgement, which makes the loop order the commit
        // order the other server must reproduce.
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        done = false;
        a.Db("leader").Reference(uidA + "/Score").SetRawJsonValue(std::to_string(i), [&](const auto& e) {
            EXPECT_FALSE(e);
            done = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        expected.push_back("added " + key + " " + std::to_string(i));
    }
    ASSERT_TRUE(PumpUntil([&] { return added.events.size() >= expected.size(); }));
    // Just the final score, 39, is awaited: the check below allows values to be skipped but not to
    // go back. The log, by contrast, must show all 40 additions.
    ASSERT_TRUE(
        PumpUntil([&] { return scores.events.back() == "value Score " + std::to_string(kWrites - 1); }));
    Settle();
    EXPECT_EQ(added.events, expected);
    // Each score seen is later than the one before: never an older value after a newer one.
    for (size_t i = 2; i < scores.events.size(); ++i) {
        // "value Score " is 12 characters long, so "value Score 17" gives 17. The loop starts at 2
        // because event 0 is "value Score -", which holds no number to parse.
        int before = std::stoi(scores.events[i - 1].substr(12));
        int now = std::stoi(scores.events[i].substr(12));
        EXPECT_LT(before, now) << "event " << i;
    }
    EXPECT_TRUE(added.errors.empty() && scores.errors.empty());
    b.Db("leader").RemoveListener(addedHandle);
    b.Db("leader").RemoveListener(scoreHandle);
}

TEST_F(TwoServersTest, PlayersOnBothServersAreEachPairedExactlyOnce) {
    constexpr int kPlayers = 24;
    // Sized in advance, so the pointers to its elements passed to NewDevice stay valid.
    std::vector<std::string> uids(kPlayers);
    std::vector<Device*> players;
    for (int i = 0; i < kPlayers; ++i) {
        // Even players sit on server 0 and odd ones on server 1, twelve on each, so pairs across
        // servers can arise.
        players.push_back(&NewDevice(i % 2, &uids[i]));
        ASSERT_FALSE(uids[i].empty());
    }
    std::vector<std::string> answers(kPlayers);
    std::vector<int> answersSeen(kPlayers, 0);
    std::vector<ListenerHandle> handles;
    for (int i = 0; i < kPlayers; ++i) {
        // Listeners are in place before anyone enters, so an answer that is later replaced by
        // another can be counted.
        handles.push_back(players[i]
                              ->Db("game")
                              .Reference("matchmaking/" + uids[i])
                              .ListenForValueChanged([&, i](const DatabaseEvent& e) {
                                  if (e.snapshot.exists && e.snapshot.rawJson.front() == '"') {
                                      std::string id =
                                          nlohmann::json::parse(e.snapshot.rawJson).get<std::string>();
                                      // Counts changes of the ID, not events: an answer delivered
                                      // twice stays at 1, while a second game raises it to 2.
                                      if (id != answers[i])
                                          ++answersSeen[i];
                                      answers[i] = id;
                                  }
                              }));
    }
    // Everyone enters at once, without waiting for the others' acknowledgements.
    int acknowledged = 0;
    for (int i = 0; i < kPlayers; ++i)
        players[i]
            ->Db("game")
            .Reference("matchmaking/" + uids[i])
            .SetRawJsonValue(R"({"friendId":"","timestamp":0})", [&](const std::optional<DatabaseError>& e) {
                EXPECT_FALSE(e);
                ++acknowledged;
            });
    ASSERT_TRUE(PumpUntil([&] {
        return acknowledged == kPlayers &&
               std::all_of(answers.begin(), answers.end(), [](const std::string& a) { return !a.empty(); });
    }));
    // Leaves time for a second, wrong answer to arrive before the counts are checked.
    Settle();

    std::map<std::string, std::vector<std::string>> games;  // game ID -> players answered with it
    for (int i = 0; i < kPlayers; ++i) {
        EXPECT_EQ(answersSeen[i], 1) << "player " << i << " was given more than one game";
        games[answers[i]].push_back(uids[i]);
    }
    // 24 players make 12 games. Together with the size check of 2 in the loop, this rules out a
    // player left over or three in one game.
    EXPECT_EQ(games.size(), static_cast<size_t>(kPlayers / 2));
    for (const auto& [gameId, ids] : games) {
        ASSERT_EQ(ids.size(), 2u) << gameId;
        // Finds the device belonging to the game's first player by the position of the uid, so the
        // game is read by someone who takes part in it.
        Device& player = *players[std::find(uids.begin(), uids.end(), ids[0]) - uids.begin()];
        std::optional<DataSnapshot> info;
        player.Db("game")
            .Reference("games/" + gameId + "/gameInfo")
            .GetValue([&](const DataSnapshot& s, const std::optional<DatabaseError>&) { info = s; });
        ASSERT_TRUE(PumpUntil([&] { return info.has_value(); }));
        ASSERT_TRUE(info->Exists()) << gameId;
        auto listed = info->Value()["playersIds"];
        EXPECT_EQ(listed.size(), 2u);
        for (const auto& id : ids)
            EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << gameId;
    }
    for (int i = 0; i < kPlayers; ++i)
        players[i]->Db("game").RemoveListener(handles[i]);
}

TEST_F(TwoServersTest, AGameWhoseServerStopsGoesOnOnTheOtherWithNothingLost) {
    // Lists server 0 first and server 1 second; the test relies on this one connection to carry
    // the game over when the first address stops answering.
    auto both = std::make_shared<ServerConnection>(
        std::vector<std::string>{servers[0]->Server().Url(), servers[1]->Server().Url()});
    // Stored with the others so that TearDown destroys it before the servers.
    devices.push_back(ServerWorld::DeviceOn(both, (dir / "session-both").string()));
    Device& a = *devices.back();
    std::string uidA = a.SignIn(), uidB;
    Device& b = NewDevice(1, &uidB);
    ASSERT_FALSE(uidA.empty() || uidB.empty());
    Seen own, watched;
    auto score = a.Db("leader").Reference(uidA + "/Score");
    auto ownHandle = score.ListenForValueChanged(own.Callback());
    auto watchedHandle = a.Db("leader").Reference(uidB + "/Score").ListenForValueChanged(watched.Callback());
    // Both streams must be running before the stop, since their survival is what is tested.
    ASSERT_TRUE(PumpUntil([&] { return own.events.size() == 1 && watched.events.size() == 1; }));

    // Writes one after another, each acknowledged; server 0 stops half-way.
    constexpr int kWrites = 20;
    for (int i = 0; i < kWrites; ++i) {
        // Server 0 is destroyed just before write 10. Writes 0 to 9 are acknowledged by then, and
        // the later ones must succeed without the test reconnecting anything.
        if (i == kWrites / 2)
            servers[0].reset();
        bool done = false;
        score.SetRawJsonValue(std::to_string(i), [&](const std::optional<DatabaseError>& e) {
            EXPECT_FALSE(e) << "write " << i << ": " << e->message;
            done = true;
        });
        // The wait's 10 s also have to cover the move to the other server.
        ASSERT_TRUE(PumpUntil([&] { return done; })) << "write " << i;
    }
    // The stream of another player's node came back on server 1 with what changed meanwhile.
    bool written = false;
    // `b` has been on server 1 from the start, so this write does not depend on the move. If `a`
    // sees the 7, its listener was taken over along with the connection.
    b.Db("leader").Reference(uidB + "/Score").SetRawJsonValue("7", [&](const auto&) { written = true; });
    ASSERT_TRUE(PumpUntil(
        [&] { return written && !watched.events.empty() && watched.events.back() == "value Score 7"; }));
    // The last write is 19. Events in between are not counted, since the stream may have been down
    // for some of them.
    ASSERT_TRUE(PumpUntil([&] { return own.events.back() == "value Score " + std::to_string(kWrites - 1); }));
    EXPECT_TRUE(own.errors.empty() && watched.errors.empty());
    EXPECT_EQ(both->Address(), servers[1]->Server().Url());

    std::optional<DataSnapshot> kept;
    // Read through `b`, on the server that stayed up: the final value is stored there and not
    // merely remembered by the game that wrote it.
    b.Db("leader").Reference(uidA + "/Score").GetValue([&](const DataSnapshot& s, const auto&) { kept = s; });
    ASSERT_TRUE(PumpUntil([&] { return kept.has_value(); }));
    EXPECT_EQ(kept->rawJson, std::to_string(kWrites - 1));
    a.Db("leader").RemoveListener(ownHandle);
    a.Db("leader").RemoveListener(watchedHandle);
}

// The names choose the branch in SetUp, where anything but "embedded" and "server" means
// PostgreSQL. They also become the test name's suffix, so they must hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, ServiceContractTest, ::testing::Values("embedded", "server", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bv::services
