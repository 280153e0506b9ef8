// Two servers, each with its own data folder, on one PostgreSQL and one signing key file: a
// session, a sign-out, a credential and a push notification made through one hold on the other,
// over real HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../unit/engine/TempDir.h"
#include "../unit/server/HttpTestClient.h"
#include "TestPostgres.h"
#include "backend/auth/AuthBackend.h"
#include "backend/common/Postgres.h"
#include "server/BrainvoyServer.h"

namespace bv::test {
namespace {

using nlohmann::json;

struct Session {
    std::string token;
    std::string uid;
};

class SharedAccountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = FreshPostgresDatabase();
        if (store.empty())
            GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        keyFile = (dir / "signing.key").string();
        std::ofstream(keyFile) << "a secret of more than thirty-two bytes, shared";
        ::chmod(keyFile.c_str(), 0600);
        for (int i = 0; i < 2; ++i) {
            server::ServerSettings settings;
            settings.port = 0;
            settings.accessLog = "";
            settings.store = store;
            settings.signingKeyFile = keyFile;
            std::string error;
            servers[i] = server::BrainvoyServer::Start(
                settings, (dir / ("data-" + std::to_string(i))).string(), &error);
            ASSERT_TRUE(servers[i]) << error;
        }
    }
    std::string Url(int i) const { return servers[i]->Url(); }
    static Session Answer(const Reply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        auto body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("user"))
            return {};
        return {body.value("token", ""), body["user"].value("uid", "")};
    }
    Session SignIn(int i) { return Answer(Http("POST", Url(i) + "/auth/v1/signInAnonymously")); }
    std::string UserOn(int i, const std::string& token, long* status) {
        Reply r = Http("GET", Url(i) + "/auth/v1/user", "", token);
        *status = r.status;
        auto body = json::parse(r.body, nullptr, false);
        return body.is_object() && body.contains("user") ? body["user"].value("uid", "") : "";
    }

    TempDir dir;
    std::string store;
    std::string keyFile;
    std::unique_ptr<server::BrainvoyServer> servers[2];
};

TEST_F(SharedAccountsTest, ASessionFromOneServerHoldsOnTheOtherUntilASignOutOnEither) {
    Session anna = SignIn(0);
    ASSERT_FALSE(anna.token.empty());
    long status = 0;
    EXPECT_EQ(UserOn(1, anna.token, &status), anna.uid);
    const std::string path = "/game/matchmaking/" + anna.uid + ".json";
    ASSERT_EQ(Http("PUT", Url(1) + path, R"({"friendId":"","timestamp":0})", anna.token).status, 200);
    RawConnection stream(servers[1]->Port());
    stream.Send("GET " + path +
                " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + anna.token +
                "\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil("event: put")) << stream.Received();

    ASSERT_EQ(Http("POST", Url(0) + "/auth/v1/signOut", "", anna.token).status, 200);
    // Server 1 remembered the session for its requests; the sign-out reaches it at once.
    EXPECT_TRUE(stream.ReadUntil("event: auth_revoked", std::chrono::seconds(3))) << stream.Received();
    EXPECT_TRUE(stream.ClosedByPeer(std::chrono::seconds(3)));
    EXPECT_EQ(Http("GET", Url(1) + path, "", anna.token).status, 401);
    UserOn(1, anna.token, &status);
    EXPECT_EQ(status, 401);

    Session bo = SignIn(1);
    EXPECT_EQ(UserOn(0, bo.token, &status), bo.uid);
    ASSERT_EQ(Http("POST", Url(1) + "/auth/v1/signOut", "", bo.token).status, 200);
    UserOn(0, bo.token, &status);
    EXPECT_EQ(status, 401);
}

TEST_F(SharedAccountsTest, ACredentialIsTheSameUserOnEveryServerSharingTheSigningKey) {
    struct Case {
        const char* what;
        std::string keyFile;  // the issuer's: "" for a key of its own data folder
        long status;
    };
    const Case cases[] = {{"an issuer reading the shared key file", keyFile, 200},
                          {"an issuer with a key of its own", "", 400}};
    for (const auto& c : cases) {
        TempDir issuerDir;
        std::string error;
        auto issuer = backend::AuthBackend::Open(
            {issuerDir.Path().string(), "brainvoy-web-client", "brainvoy-social-app", {}, "", c.keyFile},
            &error);
        ASSERT_TRUE(issuer) << error;
        std::string body =
            json{{"provider", "google"}, {"token", issuer->IssueIdToken("g-42", "Ada", "")}}.dump();
        Reply first = Http("POST", Url(1) + "/auth/v1/signInWithCredential", body);
        Reply second = Http("POST", Url(0) + "/auth/v1/signInWithCredential", body);
        EXPECT_EQ(first.status, c.status) << c.what << ": " << first.body;
        EXPECT_EQ(second.status, c.status) << c.what << ": " << second.body;
        if (c.status == 200)
            EXPECT_EQ(Answer(first).uid, Answer(second).uid) << c.what;
    }
}

// One account signing in on two devices at once, each through its own server, the first time:
// one user for both, and neither is refused.
TEST_F(SharedAccountsTest, AnAccountSigningInThroughBothServersAtOnceIsOneUser) {
    std::string error;
    auto issuer = backend::AuthBackend::Open(
        {(dir / "issuer").string(), "brainvoy-web-client", "brainvoy-social-app", {}, "", keyFile}, &error);
    ASSERT_TRUE(issuer) << error;
    constexpr int kAccounts = 12;
    std::vector<std::string> bodies;
    for (int i = 0; i < kAccounts; ++i)
        bodies.push_back(
            json{{"provider", "google"}, {"token", issuer->IssueIdToken("g-" + std::to_string(i), "Ada", "")}}
                .dump());
    std::vector<Reply> replies[2];
    std::vector<std::thread> devices;
    for (int s = 0; s < 2; ++s)
        devices.emplace_back([&, s] {
            for (const auto& body : bodies)
                replies[s].push_back(Http("POST", Url(s) + "/auth/v1/signInWithCredential", body));
        });
    for (auto& d : devices)
        d.join();
    for (int i = 0; i < kAccounts; ++i) {
        Session first = Answer(replies[0][i]);
        Session second = Answer(replies[1][i]);
        EXPECT_FALSE(first.uid.empty()) << "account " << i;
        EXPECT_EQ(first.uid, second.uid) << "account " << i;
    }
}

TEST_F(SharedAccountsTest, ANotificationPostedThroughOneServerReachesADeviceStreamingFromTheOther) {
    // The device's player, signed in through one server, reaches its device through the other.
    Session owner = SignIn(1);
    Reply registered = Http("POST", Url(1) + "/push/v1/devices",
                            R"({"app_id":"brainvoy-push","player_id":""})", owner.token);
    ASSERT_EQ(registered.status, 200) << registered.body;
    std::string device = json::parse(registered.body).value("id", "");
    // The subscription set through one server is the device's on both.
    ASSERT_EQ(Http("PUT", Url(0) + "/push/v1/devices/" + device + "/subscription", R"({"subscribed":true})",
                   owner.token)
                  .status,
              200);
    RawConnection stream(servers[1]->Port());
    stream.Send("GET /push/v1/devices/" + device +
                "/stream HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
                owner.token + "\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil("\r\n\r\n")) << stream.Received();

    Session sender = SignIn(0);
    for (const char* text : {"Your lives are full", "A friend beat your score"}) {
        std::string post =
            json{{"app_id", "brainvoy-push"}, {"contents", {{"en", text}}}, {"include_player_ids", {device}}}
                .dump();
        Reply sent = Http("POST", Url(0) + "/push/v1/notifications", post, sender.token);
        ASSERT_EQ(sent.status, 200) << sent.body;
        EXPECT_TRUE(stream.ReadUntil(text, std::chrono::seconds(3))) << stream.Received();
    }
    // Each once, though both servers look for due notifications: a copy would come within this wait.
    (void)stream.ReadUntil("text that never comes", std::chrono::milliseconds(600));
    size_t count = 0;
    for (size_t at = stream.Received().find("event: notification"); at != std::string::npos;
         at = stream.Received().find("event: notification", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << stream.Received();
}

// PostgreSQL drops every connection of both servers, and a session ends while they are away (its
// announcement missed): when they are back, its stream is revoked and the servers serve on.
TEST_F(SharedAccountsTest, AfterLostConnectionsAMissedSignOutStillEndsTheSession) {
    Session anna = SignIn(0);
    Session bo = SignIn(0);
    const std::string path = "/game/matchmaking/" + anna.uid + ".json";
    ASSERT_EQ(Http("PUT", Url(0) + path, R"({"friendId":"","timestamp":0})", anna.token).status, 200);
    RawConnection stream(servers[1]->Port());
    stream.Send("GET " + path +
                " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + anna.token +
                "\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil("event: put")) << stream.Received();

    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    ASSERT_TRUE(admin.Exec("DELETE FROM bv_sessions WHERE token_hash = $1", &error,
                           {backend::AuthBackend::SessionHash(anna.token)}))
        << error;
    ASSERT_TRUE(
        admin.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                   "current_database() AND pid <> pg_backend_pid()",
                   &error))
        << error;
    EXPECT_TRUE(stream.ReadUntil("event: auth_revoked", std::chrono::seconds(5))) << stream.Received();
    long status = 0;
    UserOn(1, anna.token, &status);
    EXPECT_EQ(status, 401);
    // The accounts reconnect by themselves: the other session is still good on both.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(UserOn(i, bo.token, &status), bo.uid) << "server " << i;
        EXPECT_EQ(status, 200) << "server " << i;
    }
}

// An account store that can't be asked is not a signed-out session: the game keeps its session.
TEST_F(SharedAccountsTest, AnUnreachableAccountStoreIsNotTakenForASignOut) {
    Session anna = SignIn(0);
    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    ASSERT_TRUE(admin.Exec("ALTER TABLE bv_sessions RENAME TO bv_sessions_away", &error)) << error;
    long status = 0;
    UserOn(1, anna.token, &status);
    EXPECT_EQ(status, 503);
    ASSERT_TRUE(admin.Exec("ALTER TABLE bv_sessions_away RENAME TO bv_sessions", &error)) << error;
    EXPECT_EQ(UserOn(1, anna.token, &status), anna.uid);
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace bv::test
