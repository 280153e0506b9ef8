// The service hub of a data folder: services opened on first use, one client per database
// instance name, and stores that cannot be opened kept aside instead of stopping the game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "services/auth/AuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/hub/ServiceHub.h"
#include "tests/unit/engine/TempDir.h"

namespace bv::services {
namespace {

namespace fs = std::filesystem;

// Runs a ServiceHub over a temporary folder and checks three things: what callers get back, what
// the log says and which files are left. Results arrive as callbacks run by the process-wide
// MainThreadQueue, so the helpers start a call and then drain through Settle before they look at
// the result. Damage is planted in the folder before the store concerned is opened, and a restart
// is played by destroying the hub and building another on the same folder.
class ServiceHubTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    LogCaptureFixture log;
    // Declared after dir because the constructor needs the folder's path; members are destroyed in
    // reverse order, so the hub also goes before the folder.
    std::unique_ptr<ServiceHub> hub = std::make_unique<ServiceHub>(dir.Path());

    // The queue outlives each test, so callbacks left by an earlier one are run off before this
    // test starts.
    void SetUp() override { MainThreadQueue::Instance().Drain(); }
    void TearDown() override {
        // The hub is destroyed before the drain, so whatever it queued up to then runs here and
        // not inside a later test.
        hub.reset();
        MainThreadQueue::Instance().Drain();
    }

    // Drains until `done` holds; durable writes report from the store's writer thread.
    template <class Condition>
    bool Settle(Condition done) {
        // Draining comes before the check, so a callback that is already queued succeeds without
        // sleeping. 5000 rounds of at least 1 ms give a slow writer thread about five seconds or
        // more before the result is false.
        for (int i = 0; i < 5000; ++i) {
            MainThreadQueue::Instance().Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Write(const std::shared_ptr<DatabaseService>& db, const std::string& path, const std::string& json) {
        // The outer optional says whether the callback ran, the inner one carries its error: empty
        // means still waiting, while a held empty optional means the write succeeded.
        std::optional<std::optional<DatabaseError>> done;
        db->Reference(path).SetRawJsonValue(json, [&](const std::optional<DatabaseError>& e) { done = e; });
        // Must be fatal, since the next line dereferences done. It leaves only Write, not the
        // calling test.
        ASSERT_TRUE(Settle([&] { return done.has_value(); }));
        ASSERT_FALSE(*done) << (*done)->message;
    }
    std::string Read(const std::shared_ptr<DatabaseService>& db, const std::string& path) {
        std::optional<std::string> read;
        db->Reference(path).GetValue([&](const DataSnapshot& s, const auto&) { read = s.rawJson; });
        EXPECT_TRUE(Settle([&] { return read.has_value(); }));
        // The fallback is not valid JSON, so a timeout can't be mistaken for a stored value.
        return read.value_or("<no answer>");
    }
    std::optional<AuthUser> SignInAnonymously() {
        bool called = false;
        std::optional<AuthUser> user;
        hub->Auth().SignInAnonymously(
            [&](const std::optional<AuthUser>& u, const std::optional<AuthError>& e) {
                // Tracked apart from user, because a callback without a user is also an answer.
                called = true;
                user = u;
                EXPECT_FALSE(e) << e->message;
            });
        EXPECT_FALSE(called);  // later, from the queue
        EXPECT_TRUE(Settle([&] { return called; }));
        return user;
    }
    // The files of the data folder whose names start with `prefix`.
    std::vector<fs::path> FilesStartingWith(const std::string& prefix) {
        std::vector<fs::path> found;
        // Looks at the top level only and in no fixed order, so callers check the count before
        // they use the first entry.
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    void Plant(const std::string& name, const std::string& contents) {
        // Replaces an existing file of that name. The temporary stream closes at the end of the
        // statement, so the bytes are written before a hub opens the file.
        std::ofstream(dir / name, std::ios::binary) << contents;
    }
};

TEST_F(ServiceHubTest, AnonymousSignInArrivesFromTheQueueAndBecomesTheCurrentUser) {
    auto user = SignInAnonymously();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->uid.empty());
    EXPECT_TRUE(user->anonymous);
    ASSERT_TRUE(hub->Auth().CurrentUser());
    EXPECT_EQ(hub->Auth().CurrentUser()->uid, user->uid);
}

TEST_F(ServiceHubTest, AnInstanceNameGivesOneClientAndNamesOfOneUrlShareTheData) {
    auto leader = hub->Database("leader", "embedded://leader");
    ASSERT_TRUE(leader);
    EXPECT_EQ(hub->Database("leader", "embedded://leader"), leader);
    auto global = hub->Database("leaderGlobal", "embedded://leader");
    ASSERT_TRUE(global);
    // The instance name picks the client and the URL picks the data: two names give two clients,
    // yet the write through one is read through the other.
    EXPECT_NE(global, leader);
    Write(leader, "u1", R"({"XP":3})");
    EXPECT_EQ(Read(global, "u1"), R"({"XP":3})");
    EXPECT_EQ(hub->Database("other", "embedded://bad name"), nullptr);
}

TEST_F(ServiceHubTest, ACorruptDatabaseFileIsKeptAsideAndAFreshOneKeepsNewWrites) {
    const std::string garbage = "this is not an SQLite database, just bytes\n";
    Plant("db-profile.sqlite", garbage);
    auto db = hub->Database("profile", "embedded://profile");
    ASSERT_TRUE(db);
    auto aside = FilesStartingWith("db-profile.sqlite.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::ReadFile(aside[0]), garbage);
    EXPECT_TRUE(log.capture.Contains("Database db-profile.sqlite could not be opened"));
    Write(db, "u1", R"({"Coin":50})");

    // The fresh file is the instance's file from now on.
    hub.reset();
    // Reading through a new hub shows that the value reached the disk, and the unchanged count of
    // one shows that the fresh file was not set aside in turn.
    hub = std::make_unique<ServiceHub>(dir.Path());
    EXPECT_EQ(Read(hub->Database("profile", "embedded://profile"), "u1"), R"({"Coin":50})");
    EXPECT_EQ(FilesStartingWith("db-profile.sqlite.corrupt-").size(), 1u);
}

TEST_F(ServiceHubTest, ADatabaseFileThatCannotBeOpenedAtAllRunsInMemoryAndIsLeftAlone) {
    fs::create_directory(dir / "db-game.sqlite");  // in the way, and no file could replace it
    auto game = hub->Database("game", "embedded://game");
    ASSERT_TRUE(game);
    EXPECT_EQ(hub->Database("game", "embedded://game"), game);
    EXPECT_TRUE(log.capture.Contains("runs in memory for this run"));
    Write(game, "games/g1/state", "2");
    // A second name for the same URL sees the value, so the in-memory store is shared just as a
    // file would be.
    EXPECT_EQ(Read(hub->Database("game2", "embedded://game"), "games/g1/state"), "2");
    EXPECT_TRUE(fs::is_directory(dir / "db-game.sqlite"));
    EXPECT_TRUE(FilesStartingWith("db-game.sqlite.corrupt-").empty());
}

TEST_F(ServiceHubTest, ASignInStoreThatCannotBeOpenedRunsInAScratchFolder) {
    fs::create_directory(dir / "auth.sqlite");
    auto user = SignInAnonymously();
    ASSERT_TRUE(user);
    EXPECT_TRUE(log.capture.Contains("The sign-in service could not be opened"));
    EXPECT_TRUE(log.capture.Contains("it runs for this run only"));
    EXPECT_TRUE(fs::is_directory(dir / "auth.sqlite"));
}

// A null sibling skips the sibling checks. Otherwise it must name a file that open itself creates,
// as the test requires it to have contents. The plain function pointer accepts only lambdas
// without captures.
struct CorruptStoreCase {
    const char* name;
    const char* file;
    void (*open)(ServiceHub&);
    const char* sibling;  // another file of the same backend, which stays where it is
};

class CorruptStoreTest : public ServiceHubTest, public ::testing::WithParamInterface<CorruptStoreCase> {};

TEST_P(CorruptStoreTest, IsKeptAsideWithItsBytesAndAFreshStoreOpensBesideTheOtherFiles) {
    const CorruptStoreCase& c = GetParam();
    c.open(*hub);  // a healthy first run makes every file of the backend
    hub.reset();
    // Read between the two hubs: the first has closed its files and the second has not yet touched
    // them.
    const std::string sibling = c.sibling ? test::ReadFile(dir / c.sibling) : "";
    // The space after the second escape matters, since a hex escape takes in every hex digit that
    // follows it.
    const std::string garbage = "\x01\x02 not what this file should hold";
    Plant(c.file, garbage);

    hub = std::make_unique<ServiceHub>(dir.Path());
    c.open(*hub);
    auto aside = FilesStartingWith(std::string(c.file) + ".corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::ReadFile(aside[0]), garbage);
    // The damaged bytes now sit under the longer name, so a file at the original path is the fresh
    // store.
    EXPECT_TRUE(fs::exists(dir / c.file));
    EXPECT_TRUE(log.capture.Contains("and opened a fresh one"));
    if (c.sibling) {
        // With empty contents, the comparison below would prove little.
        EXPECT_FALSE(sibling.empty());
        EXPECT_EQ(test::ReadFile(dir / c.sibling), sibling);
        EXPECT_TRUE(FilesStartingWith(std::string(c.sibling) + ".corrupt-").empty());
    }
}

// The name field becomes the end of each test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Backends, CorruptStoreTest,
    ::testing::Values(
        CorruptStoreCase{"Users", "auth.sqlite", [](ServiceHub& h) { h.Auth(); }, "brainvoy-identity.key"},
        CorruptStoreCase{"IdentityKey", "brainvoy-identity.key", [](ServiceHub& h) { h.Auth(); },
                         "brainvoy-social.key"},
        CorruptStoreCase{"Identity", "identity.sqlite", [](ServiceHub& h) { h.Identity(); }, "auth.sqlite"},
        CorruptStoreCase{"Social", "social.sqlite", [](ServiceHub& h) { h.Social(); }, "auth.sqlite"},
        CorruptStoreCase{"Push", "push.sqlite", [](ServiceHub& h) { h.Push(); }, nullptr}),
    [](const auto& info) { return info.param.name; });

TEST_F(ServiceHubTest, SignInWorksAfterItsStoreWasReplaced) {
    // Nothing has called Auth yet, so the sign-in below is what first meets the bad file. It goes
    // on to use the replacement, where the table's cases only open it.
    Plant("auth.sqlite", std::string(4096, 'x'));
    auto user = SignInAnonymously();
    ASSERT_TRUE(user);
    EXPECT_EQ(FilesStartingWith("auth.sqlite.corrupt-").size(), 1u);
}

}  // namespace
}  // namespace bv::services
