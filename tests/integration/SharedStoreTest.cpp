// Several servers' copies of the database instances on one PostgreSQL (the throw-away cluster the
// test run starts): writes reach every copy in commit order, survive a restart and a lost feed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestPostgres.h"
#include "backend/auth/PgUserStore.h"
#include "backend/common/PgSchema.h"
#include "backend/common/Postgres.h"
#include "backend/database/Database.h"
#include "backend/database/SharedStore.h"

namespace bv::backend {
namespace {

bool WaitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SharedStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        url = test::FreshPostgresDatabase();
        if (url.empty())
            GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        std::string error;
        ASSERT_TRUE(admin.Open(url, &error)) << error;
    }
    std::shared_ptr<SharedStore> OpenStore() {
        std::string error;
        auto store = SharedStore::Open(url, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    std::shared_ptr<Database> OpenInstance(const std::shared_ptr<SharedStore>& store,
                                           const std::string& name) {
        std::string error;
        auto db = Database::OpenShared(store, name, &error);
        EXPECT_TRUE(db) << error;
        return db;
    }
    static void SetAndWait(Database& db, const std::string& path, const std::string& json) {
        std::mutex m;
        std::optional<Status> result;
        db.Set(path, json, [&](const Status& s) {
            std::lock_guard lock(m);
            result = s;
        });
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard lock(m);
            return result.has_value();
        }));
        ASSERT_TRUE(result->ok) << result->message;
    }
    // The writes go in without waiting for each other, so the store commits them in one batch
    // (or few).
    static void SetAllAndWait(Database& db, const std::vector<std::pair<std::string, std::string>>& writes) {
        std::mutex m;
        size_t done = 0;
        std::vector<std::string> errors;
        for (const auto& [path, json] : writes)
            db.Set(path, json, [&](const Status& s) {
                std::lock_guard lock(m);
                ++done;
                if (!s.ok)
                    errors.push_back(s.message);
            });
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard lock(m);
            return done == writes.size();
        }));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    PgConnection admin;
    std::string url;
};

// Child keys in the order a listener saw them added.
struct AddedKeys {
    std::mutex mutex;
    std::vector<std::string> keys;
    EventHandler Handler() {
        return [this](const DatabaseEvent& e) {
            std::lock_guard lock(mutex);
            keys.push_back(e.snapshot.key);
        };
    }
    std::vector<std::string> Copy() {
        std::lock_guard lock(mutex);
        return keys;
    }
};

TEST_F(SharedStoreTest, ListenersOnEveryServerSeeAllWritesInOneCommitOrder) {
    auto server1 = OpenStore();
    auto server2 = OpenStore();
    ASSERT_TRUE(server1 && server2);
    auto game1 = OpenInstance(server1, "game");
    auto game2 = OpenInstance(server2, "game");
    AddedKeys seen1, seen2;
    game1->Listen("log", EventKind::ChildAdded, seen1.Handler());
    game2->Listen("log", EventKind::ChildAdded, seen2.Handler());

    constexpr int kEach = 200;
    std::thread writer1([&] {
        for (int i = 0; i < kEach; ++i)
            game1->Set("log/a" + std::to_string(1000 + i), std::to_string(i));
    });
    std::thread writer2([&] {
        for (int i = 0; i < kEach; ++i)
            game2->Set("log/b" + std::to_string(1000 + i), std::to_string(i));
    });
    writer1.join();
    writer2.join();
    game1->Flush();
    game2->Flush();
    ASSERT_TRUE(WaitFor([&] { return seen1.Copy().size() == 2 * kEach && seen2.Copy().size() == 2 * kEach; }))
        << seen1.Copy().size() << " and " << seen2.Copy().size() << " of " << 2 * kEach;
    // Both servers saw the same interleaving, and each writer's own order within it.
    EXPECT_EQ(seen1.Copy(), seen2.Copy());
    std::vector<std::string> fromA;
    for (const auto& key : seen2.Copy())
        if (key[0] == 'a')
            fromA.push_back(key);
    ASSERT_EQ(fromA.size(), static_cast<size_t>(kEach));
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_EQ(game1->Get("log").snapshot.json, game2->Get("log").snapshot.json);
}

TEST_F(SharedStoreTest, AServerStartedLaterLoadsTheTreeTheWritesLeft) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> writes;
        std::string path;
        std::string expected;  // "" for a missing node
    };
    const std::vector<Case> cases = {
        {{{"p/a", R"({"x":1,"y":{"z":"t"}})"}}, "p/a", R"({"x":1,"y":{"z":"t"}})"},
        // A leaf that becomes an object, an object that becomes a leaf.
        {{{"q", "5"}, {"q/r/s", "true"}}, "q", R"({"r":{"s":true}})"},
        {{{"w", R"({"k":{"m":1}})"}, {"w/k", "\"leaf\""}}, "w", R"({"k":"leaf"})"},
        // Removal by null and by an object of nulls; a sibling sharing a prefix stays.
        {{{"r/ab", "1"}, {"r/a", "2"}, {"r/a", "null"}}, "r", R"({"ab":1})"},
        {{{"s/x", "1"}, {"s", R"({"x":null})"}}, "s", ""},
        {{{"", R"({"root":{"k":"v"}})"}, {"root/k", "\"w\""}}, "", R"({"root":{"k":"w"}})"},
        // Keys and values the statements' parameters must quote: quotes, backslashes, other scripts.
        {{{"u/ключ", R"({"a\"b":"c\\d \n","e":"ü"})"}}, "u/ключ", R"({"a\"b":"c\\d \n","e":"ü"})"},
    };
    for (bool together : {false, true}) {
        for (const auto& c : cases) {
            {
                auto store = OpenStore();
                auto db = OpenInstance(store, "profile");
                if (together)
                    SetAllAndWait(*db, c.writes);
                else
                    for (const auto& [path, json] : c.writes)
                        SetAndWait(*db, path, json);
                EXPECT_EQ(db->Get(c.path).snapshot.json, c.expected) << "live, at " << c.path;
            }
            auto restarted = OpenStore();
            auto db = OpenInstance(restarted, "profile");
            ReadResult read = db->Get(c.path);
            EXPECT_EQ(read.snapshot.exists, !c.expected.empty())
                << c.path << (together ? " (one batch)" : "");
            EXPECT_EQ(read.snapshot.json, c.expected)
                << "loaded, at " << c.path << (together ? " (one batch)" : "");
            // Instances are apart: the same path elsewhere holds nothing.
            EXPECT_FALSE(OpenInstance(restarted, "leader")->Get(c.path).snapshot.exists);
        }
    }
}

// Two servers write the same subtrees at once (a node, its children, deeper than the locked depth,
// an ancestor replaced by a leaf, removals) and subtrees of their own. Every write is accepted, both
// servers end with one tree, and that tree is what the stored leaves hold and what replaying the
// change log in sequence order builds.
TEST_F(SharedStoreTest, ConcurrentWritesOfTwoServersLeaveTheLeavesTheChangeLogDescribes) {
    auto server1 = OpenStore();
    auto server2 = OpenStore();
    ASSERT_TRUE(server1 && server2);
    auto game1 = OpenInstance(server1, "game");
    auto game2 = OpenInstance(server2, "game");
    const std::vector<std::string> shapes = {
        R"({"a":%,"b":{"c":%}})", "%", "null", R"({"b":{"d":{"e":{"f":%}}}})", R"({"b":null,"x":%})",
    };
    const std::vector<std::string> places = {"m/p0",     "m/p1", "m/p0/b", "m/p0/b/d/e",
                                             "m/p1/b/c", "m",    "m/p2/q"};
    std::atomic<int> failed{0};
    auto writeAll = [&](Database& db, unsigned seed, const std::string& own) {
        std::mt19937 random(seed);
        for (int i = 0; i < 600; ++i) {
            std::string value = shapes[random() % shapes.size()];
            for (size_t at; (at = value.find('%')) != std::string::npos;)
                value.replace(at, 1, std::to_string(i));
            const std::string& place = places[random() % places.size()];
            // "m" replaced by a leaf now and then only, so the deeper writes have a tree to meet.
            const std::string path = place == "m" && i % 5 ? own + "/" + std::to_string(i % 7) : place;
            // Now and then a value too long for a batch's notification to carry the changes.
            if (path == "m" || i % 50 == 0)
                value = path == "m" ? std::to_string(i) : "\"" + std::string(4000, 'v') + "\"";
            db.Set(path, value, [&failed](const Status& s) {
                if (!s.ok)
                    ++failed;
            });
            if (i % 20 == 19)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        db.Flush();
    };
    std::thread writer1([&] { writeAll(*game1, 1, "s1"); });
    std::thread writer2([&] { writeAll(*game2, 2, "s2"); });
    writer1.join();
    writer2.join();
    EXPECT_EQ(failed.load(), 0);
    ASSERT_TRUE(WaitFor([&] { return server1->AppliedSequence() == server2->AppliedSequence(); }));
    const std::string tree = game1->Get("").snapshot.json;
    EXPECT_EQ(game2->Get("").snapshot.json, tree);

    auto later = OpenStore();
    EXPECT_EQ(OpenInstance(later, "game")->Get("").snapshot.json, tree) << "the stored leaves";
    PgRows log = admin.Run("SELECT path, value FROM bv_changes WHERE instance = 'game' ORDER BY seq");
    ASSERT_TRUE(log.ok) << log.error;
    EXPECT_EQ(log.rows.size(), 1200u);
    auto replay = Database::OpenInMemory();
    for (const auto& row : log.rows)
        replay->Set(row[0].value_or(""), row[1].value_or(""));
    EXPECT_EQ(replay->Get("").snapshot.json, tree) << "the change log";
}

TEST_F(SharedStoreTest, AFeedThatLostItsConnectionCatchesUpWithNoDuplicate) {
    auto server1 = OpenStore();
    auto server2 = OpenStore();
    ASSERT_TRUE(server1 && server2);
    auto game1 = OpenInstance(server1, "game");
    auto game2 = OpenInstance(server2, "game");
    AddedKeys seen;
    game2->Listen("log", EventKind::ChildAdded, seen.Handler());
    SetAndWait(*game1, "log/k1000", "0");
    ASSERT_TRUE(WaitFor([&] { return seen.Copy().size() == 1; }));

    // Every connection but the admin's goes: both servers lose their feed, writer and reader.
    std::string error;
    ASSERT_TRUE(admin.Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()",
        &error, {}))
        << error;
    // Writes while the other server's feed is away; the first ones may be refused while the
    // writer reconnects, so each is repeated until acknowledged.
    std::vector<std::string> expected = {"k1000"};
    for (int i = 1; i <= 50; ++i) {
        std::string key = "k" + std::to_string(1000 + i);
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::mutex m;
            std::optional<Status> result;
            game1->Set("log/" + key, std::to_string(i), [&](const Status& s) {
                std::lock_guard lock(m);
                result = s;
            });
            ASSERT_TRUE(WaitFor([&] {
                std::lock_guard lock(m);
                return result.has_value();
            }));
            if (result->ok)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        expected.push_back(key);
    }
    ASSERT_TRUE(WaitFor([&] { return seen.Copy().size() >= expected.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(seen.Copy(), expected);
    EXPECT_TRUE(server2->Connected());
}

TEST_F(SharedStoreTest, ASchemaFromANewerServerIsRefusedAndNothingIsChanged) {
    { ASSERT_TRUE(OpenStore()); }
    PgConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(url, &error)) << error;
    ASSERT_TRUE(db.Exec("UPDATE bv_schema SET version = $1", &error, {std::to_string(kPgSchemaVersion + 1)}))
        << error;
    EXPECT_FALSE(SharedStore::Open(url, &error));
    EXPECT_NE(error.find("newer brainvoy-server"), std::string::npos) << error;
    PgRows version = db.Run("SELECT version FROM bv_schema");
    ASSERT_TRUE(version.ok && version.rows.size() == 1);
    EXPECT_EQ(version.rows[0][0].value_or(""), std::to_string(kPgSchemaVersion + 1));
}

// A database as a server of the first version left it (instances only) gains the account and
// push tables, and keeps its data.
TEST_F(SharedStoreTest, AFirstVersionDatabaseIsUpgradedKeepingItsData) {
    {
        auto store = OpenStore();
        auto db = OpenInstance(store, "leader");
        SetAndWait(*db, "anna/XP", "12");
    }
    std::string error;
    ASSERT_TRUE(
        admin.Exec("DROP TABLE bv_sessions, bv_links, bv_users, bv_push_deliveries, bv_push_notifications, "
                   "bv_push_devices, bv_push_owners, bv_identity_grants, bv_identity_accounts, "
                   "bv_social_friendships, bv_social_login_keys, bv_social_friend_requests, "
                   "bv_social_app_requests, bv_social_accounts",
                   &error))
        << error;
    ASSERT_TRUE(admin.Exec("UPDATE bv_schema SET version = 1", &error)) << error;

    auto users = PgUserStore::Open(url, &error);
    ASSERT_TRUE(users) << error;
    PgRows version = admin.Run("SELECT version FROM bv_schema");
    ASSERT_TRUE(version.ok && version.rows.size() == 1);
    EXPECT_EQ(version.rows[0][0].value_or(""), std::to_string(kPgSchemaVersion));
    AuthUser user;
    user.uid = "u1";
    ASSERT_TRUE(users->InsertUser(user, 1) && users->InsertSession("hash-1", "u1", 1));
    EXPECT_EQ(users->FindSessionUser("hash-1").value_or(""), "u1");
    auto store = OpenStore();
    auto db = OpenInstance(store, "leader");
    EXPECT_EQ(db->Get("anna/XP").snapshot.json, "12");
}

TEST_F(SharedStoreTest, AnUnreachableStoreIsAClearError) {
    std::string error;
    EXPECT_FALSE(SharedStore::Open("postgresql:///nothing?host=/nonexistent-folder", &error));
    EXPECT_NE(error.find("PostgreSQL connection failed"), std::string::npos) << error;
}

}  // namespace
}  // namespace bv::backend
