// A game's writes while the server's PostgreSQL is down (the server answers 503): a write that
// may be sent twice waits for the store and is acknowledged only once it is stored, in the order
// made; one the store keeps refusing fails with the server's message; a POST is not sent twice.
// The test runs its own cluster, halted and resumed, so the other tests' cluster never stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "../unit/engine/TempDir.h"
#include "PumpMainThread.h"
#include "TestPostgres.h"
#include "backend/common/Postgres.h"
#include "engine/MainThreadQueue.h"
#include "server/BrainvoyServer.h"
#include "services/auth/NetworkAuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/database/NetworkDatabaseService.h"
#include "services/net/ServerConnection.h"

namespace bv::services {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

bool Pump(const std::function<bool()>& done, Clock::duration limit) {
    return test::PumpMainThread(done, limit);
}

// What a write's callback said, once it said it.
struct Outcome {
    bool done = false;
    std::optional<DatabaseError> error;
    WriteCallback Callback() {
        return [this](const std::optional<DatabaseError>& e) {
            error = e;
            done = true;
        };
    }
};

class StoreOutageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MainThreadQueue::Instance().Drain();
        ASSERT_TRUE(Cluster("start"));
        std::ifstream in(dir / "postgresql" / "url");
        std::getline(in, store);
        server::ServerSettings settings;
        settings.accessLog = "";
        settings.port = 0;
        settings.store = store;
        std::string error;
        server = server::BrainvoyServer::Start(settings, (dir / "server").string(), &error);
        ASSERT_TRUE(server) << error;
        connection = std::make_shared<ServerConnection>(server->Url());
        auth = std::make_unique<NetworkAuthService>(connection, (dir / "session").string());
        profile = std::make_shared<NetworkDatabaseService>(connection, "profile");
        auth->SignInAnonymously([this](const std::optional<AuthUser>& u, const std::optional<AuthError>&) {
            if (u)
                uid = u->uid;
        });
        ASSERT_TRUE(Pump([this] { return !uid.empty(); }, seconds(30)));
    }
    void TearDown() override {
        profile.reset();
        auth.reset();
        connection.reset();
        server.reset();
        MainThreadQueue::Instance().Clear();
        Cluster("stop");
    }
    // pg-test-cluster start|halt|resume|stop on this test's own cluster.
    bool Cluster(const std::string& command) {
        std::string line = std::string(BRAINVOY_PG_TEST_CLUSTER) + " " + command + " '" +
                           (dir / "postgresql").string() + "' >/dev/null";
        return std::system(line.c_str()) == 0;
    }
    // The values PostgreSQL holds for the profile instance's leaves whose path is LIKE `pattern`.
    std::vector<std::string> Stored(const std::string& pattern) {
        backend::PgConnection pg;
        std::string error;
        EXPECT_TRUE(pg.Open(store, &error)) << error;
        backend::PgRows rows =
            pg.Run("SELECT value FROM bv_leaves WHERE instance = 'profile' AND path LIKE $1", {pattern});
        EXPECT_TRUE(rows.ok) << rows.error;
        std::vector<std::string> values;
        for (const auto& row : rows.rows)
            values.push_back(row[0].value_or(""));
        return values;
    }

    test::TempDir dir;
    std::string store;
    std::unique_ptr<server::BrainvoyServer> server;
    std::shared_ptr<ServerConnection> connection;
    std::unique_ptr<NetworkAuthService> auth;
    std::shared_ptr<NetworkDatabaseService> profile;
    std::string uid;
};

TEST_F(StoreOutageTest, WritesDuringAShortOutageLandInOrderAndAreAcknowledgedOnlyThen) {
    ASSERT_TRUE(Cluster("halt"));
    Outcome first, second;
    profile->Reference(uid + "/Coin").SetRawJsonValue("41", first.Callback());
    profile->Reference(uid + "/Coin").SetRawJsonValue("42", second.Callback());
    std::optional<ServerReply> posted;
    connection->Request("POST", "/profile/" + uid + "/log.json", "1",
                        [&](const ServerReply& r) { posted = r; });

    // Refused with 503 meanwhile, and neither reported done nor failed.
    std::this_thread::sleep_for(seconds(2));
    MainThreadQueue::Instance().Drain();
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(second.done);
    ASSERT_TRUE(Cluster("resume"));

    ASSERT_TRUE(Pump([&] { return first.done && second.done && posted; }, seconds(60)));
    EXPECT_FALSE(first.error) << first.error->message;
    EXPECT_FALSE(second.error) << second.error->message;
    EXPECT_EQ(Stored(uid + "/Coin"), std::vector<std::string>{"42"});
    // The POST, queued behind the writes, met the store once it was back: sent once, answered.
    EXPECT_TRUE(posted->Ok()) << posted->status << " " << posted->error;
    EXPECT_EQ(Stored(uid + "/log/%"), std::vector<std::string>{"1"});
}

TEST_F(StoreOutageTest, AWriteTheStoreKeepsRefusingFailsWithTheServersMessage) {
    ASSERT_TRUE(Cluster("halt"));
    auto start = Clock::now();
    Outcome write;
    profile->Reference(uid + "/Coin").SetRawJsonValue("7", write.Callback());
    std::optional<ServerReply> posted;
    connection->Request("POST", "/profile/" + uid + "/log.json", "1",
                        [&](const ServerReply& r) { posted = r; });
    ASSERT_TRUE(Pump([&] { return write.done && posted; }, seconds(ServerConnection::kRetrySeconds + 60)));
    ASSERT_TRUE(write.error);
    EXPECT_FALSE(write.error->message.empty());
    EXPECT_GE(Clock::now() - start, seconds(ServerConnection::kRetrySeconds));
    // Not sent again: answered 503 at once (its wait was the write's, before it in the queue).
    EXPECT_EQ(posted->status, 503);
    EXPECT_FALSE(posted->error.empty());

    ASSERT_TRUE(Cluster("resume"));
    EXPECT_TRUE(Stored(uid + "/%").empty());
}

// A new provider account asked for while the store is down is "try again later" (503, the
// provider's message, which the account chooser shows), never a refusal; once the store is back
// the same ask makes the account.
TEST_F(StoreOutageTest, ANewProviderAccountDuringAnOutageIsAskedAgainLater) {
    struct Case {
        const char* path;
        const char* body;
        const char* message;
        const char* made;  // the member of a made account's answer
    };
    const Case cases[] = {
        {"/identity/v1/accounts", R"({"clientId":"brainvoy-web-client"})",
         "The identity provider cannot reach its accounts", "grant"},
        {"/social/v1/accounts", "{}", "The social network cannot reach its accounts", "login_key"},
    };
    auto ask = [&](const Case& c) {
        std::optional<ServerReply> reply;
        connection->Request("POST", c.path, c.body, [&](const ServerReply& r) { reply = r; });
        EXPECT_TRUE(Pump([&] { return reply.has_value(); }, seconds(60)));
        return reply.value_or(ServerReply{});
    };
    ASSERT_TRUE(Cluster("halt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ServerReply refused = ask(c);
        EXPECT_EQ(refused.status, 503) << refused.body;
        EXPECT_NE(refused.error.find(c.message), std::string::npos) << refused.error;
    }
    ASSERT_TRUE(Cluster("resume"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ServerReply made = ask(c);
        EXPECT_EQ(made.status, 200) << made.body;
        EXPECT_NE(made.body.find(c.made), std::string::npos) << made.body;
    }
}

// Every connection of a server that PostgreSQL ended while it was idle (a restart) is known to be
// gone before its next use, so a server opens it again rather than failing a request on it.
TEST(PgConnectionTest, AConnectionTheServerEndedIsKnownGoneBeforeItIsUsed) {
    std::string url = test::FreshPostgresDatabase();
    if (url.empty())
        GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
    backend::PgConnection admin, idle;
    std::string error;
    ASSERT_TRUE(admin.Open(url, &error)) << error;
    ASSERT_TRUE(idle.Open(url, &error)) << error;
    backend::PgRows pid = idle.Run("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid.ok) << pid.error;
    EXPECT_TRUE(idle.Healthy());
    ASSERT_TRUE(admin.Exec("SELECT pg_terminate_backend($1::int)", &error, {pid.rows[0][0].value_or("")}))
        << error;
    EXPECT_TRUE(Pump([&] { return !idle.Healthy(); }, seconds(10)));
    // Opened again before the statement is sent: its first run succeeds.
    backend::PgRows again = idle.RunReconnecting("SELECT 1");
    EXPECT_TRUE(again.ok) << again.error;
    backend::PgRows other = idle.Run("SELECT pg_backend_pid()");
    ASSERT_TRUE(other.ok) << other.error;
    EXPECT_NE(other.rows[0][0], pid.rows[0][0]);
}

}  // namespace
}  // namespace bv::services
