// Two servers, each with its own data folder, on one PostgreSQL and one signing key file: a
// session, a sign-out, a credential, a push notification, an identity or social account, a
// friendship and an app request made through one hold on the other, over real HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../unit/engine/TempDir.h"
#include "../unit/server/HttpTestClient.h"
#include "TestPostgres.h"
#include "backend/auth/AuthBackend.h"
#include "backend/common/PgSchema.h"
#include "backend/common/Postgres.h"
#include "server/BrainvoyServer.h"

namespace bv::test {
namespace {

using nlohmann::json;

// Both fields are empty when the answer held no user.
struct Session {
    std::string token;
    std::string uid;
};

// The servers get equal settings but separate data folders, so what one knows of the other's work
// has to come through the shared database or the key file.
class SharedAccountsTest : public ::testing::Test {
  protected:
    // Each test gets a database of its own. Without a cluster the skip leaves SetUp before any
    // server starts.
    void SetUp() override {
        store = FreshPostgresDatabase();
        if (store.empty())
            GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        keyFile = (dir / "signing.key").string();
        // The temporary stream closes at the end of this statement, so the key is on disk before
        // the servers read it.
        std::ofstream(keyFile) << "a secret of more than thirty-two bytes, shared";
        ::chmod(keyFile.c_str(), 0600);
        for (int i = 0; i < 2; ++i) {
            std::string error;
            servers[i] = server::BrainvoyServer::Start(
                Settings(), (dir / ("data-" + std::to_string(i))).string(), &error);
            ASSERT_TRUE(servers[i]) << error;
        }
    }
    // A server of the shared store: any free port, no access log, the shared signing key.
    server::ServerSettings Settings() const {
        server::ServerSettings settings;
        settings.port = 0;
        settings.accessLog = "";
        settings.store = store;
        settings.signingKeyFile = keyFile;
        return settings;
    }
    std::string Url(int i) const { return servers[i]->Url(); }
    // Reads a sign-in answer. With `false` as its last argument, parse returns a discarded value
    // for bad JSON instead of throwing, so a refusal ends as a failed status check and an empty
    // Session.
    static Session Answer(const Reply& r) {
        EXPECT_EQ(r.status, 200) << r.body;
        auto body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("user"))
            return {};
        return {body.value("token", ""), body["user"].value("uid", "")};
    }
    Session SignIn(int i) { return Answer(Http("POST", Url(i) + "/auth/v1/signInAnonymously")); }
    // Leaves the status to the caller without a check of its own, because the tests also ask with
    // sessions that are to be refused (401) or can't be looked up (503). The uid is "" when the
    // answer names no user.
    std::string UserOn(int i, const std::string& token, long* status) {
        Reply r = Http("GET", Url(i) + "/auth/v1/user", "", token);
        *status = r.status;
        auto body = json::parse(r.body, nullptr, false);
        return body.is_object() && body.contains("user") ? body["user"].value("uid", "") : "";
    }

    // Checks the status and hands back the answer's object. Anything else becomes an empty object,
    // so that `value` with a default can be called on it without throwing.
    json Post(int i, const std::string& path, const json& body, long status, const std::string& token = "") {
        Reply r = Http("POST", Url(i) + path, body.dump(), token);
        EXPECT_EQ(r.status, status) << "server " << i << " " << path << ": " << r.body;
        json answer = json::parse(r.body, nullptr, false);
        return answer.is_object() ? answer : json::object();
    }
    // Returns the list under "data". If the key is missing, operator[] adds a null, the array
    // check fails, and the caller gets an empty list.
    json Graph(int i, const std::string& path, const std::string& token) {
        Reply r = Http("GET", Url(i) + "/social/v1/graph/" + path, "", token);
        EXPECT_EQ(r.status, 200) << "server " << i << " " << path << ": " << r.body;
        json answer = json::parse(r.body, nullptr, false);
        return answer.is_object() && answer["data"].is_array() ? answer["data"] : json::array();
    }
    // The ids in the order the server lists them. The limit of 100 is far above the friends any
    // account here has.
    std::vector<std::string> FriendsOf(int i, const std::string& token) {
        std::vector<std::string> ids;
        for (const auto& f : Graph(i, "me/friends?fields=id&limit=100", token))
            ids.push_back(f.value("id", ""));
        return ids;
    }
    // The login key is the lasting secret, and `token` is the access token that one login with it
    // gave.
    struct SocialAccount {
        std::string id;
        std::string loginKey;
        std::string token;
    };
    // A social account made through server i, logged in through it.
    SocialAccount NewSocialAccount(int i) {
        // Creating the account gives an id and a login key but the token is taken from a separate
        // login, so this also exercises the key.
        json created = Post(i, "/social/v1/accounts", json::object(), 200);
        SocialAccount account{created["account"].value("id", ""), created.value("login_key", ""), ""};
        account.token =
            Post(i, "/social/v1/login", {{"login_key", account.loginKey}}, 200).value("access_token", "");
        return account;
    }

    TempDir dir;
    std::string store;
    std::string keyFile;
    // Declared last, so the servers are destroyed before the folder holding their data and the key
    // file.
    std::unique_ptr<server::BrainvoyServer> servers[2];
};

TEST_F(SharedAccountsTest, AnIdentityAccountMadeThroughOneServerSignsInThroughTheOtherAsTheSameUser) {
    const std::string client = "brainvoy-web-client";
    // The account's grant is what a device keeps to sign in again later; the ID token in the same
    // answer is used further down.
    json created =
        Post(0, "/identity/v1/accounts", {{"displayName", "Anna Berg"}, {"clientId", client}}, 200);
    const std::string account = created["account"].value("accountId", "");
    const std::string grant = created.value("grant", "");
    ASSERT_FALSE(grant.empty());

    // Only the grant and the client id go to server 1, so the account's id and name have to come
    // from the shared store.
    json again = Post(1, "/identity/v1/signIn", {{"grant", grant}, {"clientId", client}}, 200);
    EXPECT_EQ(again["account"].value("accountId", ""), account);
    EXPECT_EQ(again["account"].value("displayName", ""), "Anna Berg");
    // Each server gets the ID token that the other one didn't issue first: server 0 takes the one
    // from the creation, server 1 the one from the later sign-in. Both must lead to one user.
    json first = Post(0, "/auth/v1/signInWithCredential",
                      {{"provider", "google"}, {"token", created["idToken"]}}, 200);
    json second =
        Post(1, "/auth/v1/signInWithCredential", {{"provider", "google"}, {"token", again["idToken"]}}, 200);
    EXPECT_FALSE(first["user"].value("uid", "").empty());
    // The defaults differ ("" and "?"), so two answers without a uid don't count as equal.
    EXPECT_EQ(first["user"].value("uid", ""), second["user"].value("uid", "?"));
    // The account was made through server 0, yet its photo is served by server 1.
    EXPECT_EQ(Http("GET", Url(1) + "/identity/v1/photos/" + account + "?width=32&height=32").status, 200);
    // The grant is the only way in, on either server.
    Post(1, "/identity/v1/signIn", {{"grant", account}, {"clientId", client}}, 401);
}

TEST_F(SharedAccountsTest, FriendsAndAnAppRequestMadeThroughOneServerAreSeenThroughTheOtherOnce) {
    // The two accounts are made through different servers, so every step below joins data from
    // both.
    SocialAccount anna = NewSocialAccount(0);
    SocialAccount bo = NewSocialAccount(1);
    // A login key made through one server logs in through the other, as the same account.
    EXPECT_EQ(Post(1, "/social/v1/login", {{"login_key", anna.loginKey}}, 200).value("user_id", ""), anna.id);

    // One request alone makes no friendship. The default is `true`, so an answer without the field
    // fails the check.
    EXPECT_FALSE(
        Post(0, "/social/v1/friendRequests", {{"to", bo.id}}, 200, anna.token).value("friends", true));
    // Bo's request meets Anna's waiting one, made through the other server, and completes the
    // friendship. Here the default is `false`, again the value that fails.
    EXPECT_TRUE(
        Post(1, "/social/v1/friendRequests", {{"to", anna.id}}, 200, bo.token).value("friends", false));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FriendsOf(i, anna.token), std::vector<std::string>{bo.id}) << "server " << i;
        EXPECT_EQ(FriendsOf(i, bo.token), std::vector<std::string>{anna.id}) << "server " << i;
    }

    // Anna's token came from server 0 and is used on server 1.
    json sent = Post(1, "/social/v1/appRequests",
                     {{"message", "Play!"}, {"title", "Brainvoy"}, {"to", {bo.id}}}, 200, anna.token);
    const std::string request = sent.value("request", "");
    ASSERT_FALSE(request.empty());
    for (int i = 0; i < 2; ++i) {
        json received = Graph(i, "me/apprequests", bo.token);
        // Exactly one on each server: the request is neither missing nor doubled. The sender's own
        // list stays empty.
        ASSERT_EQ(received.size(), 1u) << "server " << i << ": " << received.dump();
        EXPECT_EQ(received[0].value("id", ""), request);
        EXPECT_EQ(received[0]["from"].value("id", ""), anna.id);
        EXPECT_EQ(received[0].value("message", ""), "Play!");
        EXPECT_TRUE(Graph(i, "me/apprequests", anna.token).empty()) << "server " << i;
    }
}

// Two players asking each other at the same moment, each through another server: one friendship,
// found by the second request to be answered.
TEST_F(SharedAccountsTest, FriendRequestsCrossingThroughBothServersAtOnceMakeOneFriendship) {
    // Whether two requests really cross depends on timing, so twelve pairs give it several
    // chances.
    constexpr int kPairs = 12;
    std::vector<std::pair<SocialAccount, SocialAccount>> pairs;
    for (int i = 0; i < kPairs; ++i)
        pairs.emplace_back(NewSocialAccount(0), NewSocialAccount(1));
    // Thread `s` alone appends to `replies[s]`, so no lock is needed, and entry `i` belongs to
    // pair `i`.
    std::vector<Reply> replies[2];
    std::vector<std::thread> askers;
    for (int s = 0; s < 2; ++s)
        askers.emplace_back([&, s] {
            // Both threads go through the pairs in the same order, which keeps the two requests of
            // a pair close in time.
            for (const auto& [a, b] : pairs) {
                // Server 0 carries a's request to b, server 1 carries b's to a.
                const SocialAccount& from = s == 0 ? a : b;
                const SocialAccount& to = s == 0 ? b : a;
                replies[s].push_back(Http("POST", Url(s) + "/social/v1/friendRequests",
                                          json{{"to", to.id}}.dump(), from.token));
            }
        });
    // The replies may be read only after both threads have ended.
    for (auto& t : askers)
        t.join();
    for (int i = 0; i < kPairs; ++i) {
        int friendsNow = 0;
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(replies[s][i].status, 200) << replies[s][i].body;
            // Adds up how many of a pair's two answers say "friends". 0 would mean that the
            // requests missed each other and 2 that both claim to have completed the friendship;
            // only 1 is right.
            friendsNow += json::parse(replies[s][i].body).value("friends", false) ? 1 : 0;
        }
        EXPECT_EQ(friendsNow, 1) << "pair " << i;
        // Each friend list is read through the server that did not make that account, and must
        // hold the other one exactly once.
        EXPECT_EQ(FriendsOf(1, pairs[i].first.token), std::vector<std::string>{pairs[i].second.id})
            << "pair " << i;
        EXPECT_EQ(FriendsOf(0, pairs[i].second.token), std::vector<std::string>{pairs[i].first.id})
            << "pair " << i;
    }
}

// Accounts made without a name through both servers at once are each given a name of their own.
TEST_F(SharedAccountsTest, UnnamedAccountsMadeThroughBothServersAtOnceGetDifferentNames) {
    // Two servers with 10 accounts each make 20 names per provider.
    constexpr int kEach = 10;
    // Each thread writes only the vectors of its own server index, so they need no lock.
    std::vector<std::string> names[2][2];  // [provider][server]
    std::vector<std::thread> makers;
    for (int s = 0; s < 2; ++s)
        makers.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                Reply identity = Http("POST", Url(s) + "/identity/v1/accounts",
                                      json{{"clientId", "brainvoy-web-client"}}.dump());
                Reply social = Http("POST", Url(s) + "/social/v1/accounts", "{}");
                auto id = json::parse(identity.body, nullptr, false);
                auto so = json::parse(social.body, nullptr, false);
                // A bad answer is recorded as "", which fails the prefix check below instead of
                // throwing inside a thread.
                names[0][s].push_back(id.is_object() ? id["account"].value("displayName", "") : "");
                names[1][s].push_back(so.is_object() ? so["account"].value("name", "") : "");
            }
        });
    for (auto& t : makers)
        t.join();
    // Names have to differ within a provider; the two providers are not compared with each other.
    for (int provider = 0; provider < 2; ++provider) {
        std::set<std::string> distinct;
        for (int s = 0; s < 2; ++s)
            for (const auto& name : names[provider][s]) {
                // rfind with position 0 can match only at the start, so this is a prefix test.
                EXPECT_EQ(name.rfind("Player ", 0), 0u) << name;
                distinct.insert(name);
            }
        // A set drops duplicates, so two equal names would leave 19 instead of 20.
        EXPECT_EQ(distinct.size(), 2u * kEach) << (provider == 0 ? "identity" : "social");
    }
}

// A provider's store that can't be asked is not a refused grant or login key: the device keeps it.
TEST_F(SharedAccountsTest, AnUnreachableProviderStoreIsNotTakenForARefusedSecret) {
    const std::string client = "brainvoy-web-client";
    // The grant and the login key are made through server 0 and tried through server 1.
    const std::string grant =
        Post(0, "/identity/v1/accounts", {{"clientId", client}}, 200).value("grant", "");
    SocialAccount anna = NewSocialAccount(0);
    // `table` is the one renamed away, while `path` and `body` make a sign-in that is valid as
    // long as the table is there.
    struct Case {
        const char* table;
        std::string path;
        json body;
    };
    const Case cases[] = {
        {"bv_identity_grants", "/identity/v1/signIn", {{"grant", grant}, {"clientId", client}}},
        {"bv_social_login_keys", "/social/v1/login", {{"login_key", anna.loginKey}}},
    };
    // A connection of the test's own, apart from the servers', so it can change tables while they
    // run.
    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Names of this table, never outside input.
        ASSERT_TRUE(admin.Exec(std::string("ALTER TABLE ") + c.table + " RENAME TO bv_away", &error))
            << error;
        // 503 and not 401: a 401 would tell the device that its secret is refused.
        Post(1, c.path, c.body, 503);
        ASSERT_TRUE(admin.Exec(std::string("ALTER TABLE bv_away RENAME TO ") + c.table, &error)) << error;
        // The very same body works once the table is back, so the failure neither used up the
        // secret nor left the server stuck.
        Post(1, c.path, c.body, 200);
    }
}

// A server that kept its providers' accounts in its data folder, started on the shared store:
// the phones' grants and login keys, the friendships and the app requests work through every
// server, and the folder's files are set aside (never moved twice).
TEST_F(SharedAccountsTest, ADataFolderOfProviderAccountsIsMovedIntoTheSharedStore) {
    // A folder that neither server of SetUp has used.
    const std::string folder = (dir / "data-before").string();
    const std::string client = "brainvoy-web-client";
    std::string error;
    // No store is set, so this server keeps its accounts in the folder. The signing key is the
    // shared one.
    server::ServerSettings alone;
    alone.port = 0;
    alone.accessLog = "";
    alone.signingKeyFile = keyFile;
    // Takes the place of the first server from SetUp. Server 1 stays on the shared store and
    // serves the checks below.
    servers[0] = server::BrainvoyServer::Start(alone, folder, &error);
    ASSERT_TRUE(servers[0]) << error;
    json created =
        Post(0, "/identity/v1/accounts", {{"displayName", "Anna Berg"}, {"clientId", client}}, 200);
    const std::string grant = created.value("grant", "");
    SocialAccount anna = NewSocialAccount(0);
    SocialAccount bo = NewSocialAccount(0);
    // One request each way makes the friendship, and the app request after it is the last thing
    // stored before the move.
    Post(0, "/social/v1/friendRequests", {{"to", bo.id}}, 200, anna.token);
    Post(0, "/social/v1/friendRequests", {{"to", anna.id}}, 200, bo.token);
    Post(0, "/social/v1/appRequests", {{"message", "Play!"}, {"to", {bo.id}}}, 200, anna.token);

    // The first pass moves the files. The second starts on the same folder again and must leave
    // the same single friendship and app request.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "moved" : "started again");
        // The old server has to be gone before another one opens the same folder.
        servers[0].reset();
        server::ServerSettings shared = alone;
        shared.store = store;
        servers[0] = server::BrainvoyServer::Start(shared, folder, &error);
        ASSERT_TRUE(servers[0]) << error;
        // Asked of server 1, which has not touched this folder, so a good answer means that the
        // data is in the shared store.
        json again = Post(1, "/identity/v1/signIn", {{"grant", grant}, {"clientId", client}}, 200);
        EXPECT_EQ(again["account"].value("accountId", ""), created["account"].value("accountId", "?"));
        json login = Post(1, "/social/v1/login", {{"login_key", anna.loginKey}}, 200);
        EXPECT_EQ(login.value("user_id", ""), anna.id);
        // Here the friends are read with a token from the new login; the app requests below use
        // Bo's token from before the move.
        EXPECT_EQ(FriendsOf(1, login.value("access_token", "")), std::vector<std::string>{bo.id});
        EXPECT_EQ(Graph(1, "me/apprequests", bo.token).size(), 1u);
    }
    for (const char* file : {"identity.sqlite", "social.sqlite"}) {
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + file)) << file;
        // Counts the files named like "identity.sqlite.moved-" with some ending. A second move on
        // the second start would make it 2.
        size_t kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            kept += entry.path().filename().string().rfind(std::string(file) + ".moved-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(kept, 1u) << file;
    }
}

// A folder file that can't be read refuses the start and is left as it was: nothing a phone
// holds is given up.
TEST_F(SharedAccountsTest, AnUnreadableDataFolderFileRefusesTheStartAndStaysAsItWas) {
    for (const char* file : {"identity.sqlite", "social.sqlite"}) {
        SCOPED_TRACE(file);
        // A new folder for each pass, so the file under test is the only one that can stop the
        // start.
        TempDir folder;
        const std::string path = (folder / file).string();
        // Plain text under the database's name, closed at the end of the statement so that it is
        // complete before the start.
        std::ofstream(path) << "not a database, but somebody's accounts";
        std::string error;
        EXPECT_FALSE(server::BrainvoyServer::Start(Settings(), folder.Path().string(), &error));
        // The message has to name the file, so that whoever runs the server knows which one to
        // look at.
        EXPECT_NE(error.find(file), std::string::npos) << error;
        // Read back and compared whole: the refused start must neither rewrite nor move it.
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  "not a database, but somebody's accounts");
    }
}

// A database as a server of the third version left it (users and sessions, no provider accounts)
// gains the provider tables and keeps its data.
TEST_F(SharedAccountsTest, AThirdVersionDatabaseIsUpgradedKeepingItsData) {
    // This session is the data that has to outlive the upgrade.
    Session anna = SignIn(0);
    // Both servers stop first, so none is using the tables while they are dropped.
    servers[0].reset();
    servers[1].reset();
    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    // One statement drops all seven tables, so references among them don't dictate an order.
    ASSERT_TRUE(
        admin.Exec("DROP TABLE bv_identity_grants, bv_identity_accounts, bv_social_friendships, "
                   "bv_social_login_keys, bv_social_friend_requests, bv_social_app_requests, "
                   "bv_social_accounts",
                   &error))
        << error;
    // The recorded version must go back too, since it is what the check below expects the next
    // start to raise.
    ASSERT_TRUE(admin.Exec("UPDATE bv_schema SET version = 3", &error)) << error;

    servers[0] = server::BrainvoyServer::Start(Settings(), (dir / "data-0").string(), &error);
    ASSERT_TRUE(servers[0]) << error;
    backend::PgRows version = admin.Run("SELECT version FROM bv_schema");
    ASSERT_TRUE(version.ok && version.rows.size() == 1);
    // Compared with the constant instead of a fixed number, so the test still holds when the
    // schema version grows.
    EXPECT_EQ(version.rows[0][0].value_or(""), std::to_string(backend::kPgSchemaVersion));
    long status = 0;
    // Anna's token from before the upgrade still names the same user.
    EXPECT_EQ(UserOn(0, anna.token, &status), anna.uid);
    // Account, grant, login key and login each work again, which needs the provider tables to be
    // back.
    json created = Post(0, "/identity/v1/accounts", {{"clientId", "brainvoy-web-client"}}, 200);
    Post(0, "/identity/v1/signIn", {{"grant", created["grant"]}, {"clientId", "brainvoy-web-client"}}, 200);
    SocialAccount bo = NewSocialAccount(0);
    EXPECT_FALSE(bo.token.empty());
}

TEST_F(SharedAccountsTest, ASessionFromOneServerHoldsOnTheOtherUntilASignOutOnEither) {
    Session anna = SignIn(0);
    ASSERT_FALSE(anna.token.empty());
    long status = 0;
    EXPECT_EQ(UserOn(1, anna.token, &status), anna.uid);
    // A path under Anna's uid, which her session may write and stream.
    const std::string path = "/game/matchmaking/" + anna.uid + ".json";
    ASSERT_EQ(Http("PUT", Url(1) + path, R"({"friendId":"","timestamp":0})", anna.token).status, 200);
    // A raw connection keeps the stream open and collects what arrives while other requests are
    // made.
    RawConnection stream(servers[1]->Port());
    stream.Send("GET " + path +
                " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + anna.token +
                "\r\n\r\n");
    // The first event shows that the stream is running, so the sign-out below meets an open
    // stream.
    ASSERT_TRUE(stream.ReadUntil("event: put")) << stream.Received();

    ASSERT_EQ(Http("POST", Url(0) + "/auth/v1/signOut", "", anna.token).status, 200);
    // Server 1 remembered the session for its requests; the sign-out reaches it at once.
    EXPECT_TRUE(stream.ReadUntil("event: auth_revoked", std::chrono::seconds(3))) << stream.Received();
    // The server ends the connection itself after the event; the client does nothing.
    EXPECT_TRUE(stream.ClosedByPeer(std::chrono::seconds(3)));
    EXPECT_EQ(Http("GET", Url(1) + path, "", anna.token).status, 401);
    UserOn(1, anna.token, &status);
    EXPECT_EQ(status, 401);

    // The other way round: the session starts and ends on server 1, and server 0, which had
    // already accepted it, must refuse it.
    Session bo = SignIn(1);
    EXPECT_EQ(UserOn(0, bo.token, &status), bo.uid);
    ASSERT_EQ(Http("POST", Url(1) + "/auth/v1/signOut", "", bo.token).status, 200);
    UserOn(0, bo.token, &status);
    EXPECT_EQ(status, 401);
}

TEST_F(SharedAccountsTest, ACredentialIsTheSameUserOnEveryServerSharingTheSigningKey) {
    struct Case {
        const char* what;
        // Passed on to AuthBackend::Open, which decides whether the issuer signs with the servers'
        // key.
        std::string keyFile;  // the issuer's: "" for a key of its own data folder
        long status;
    };
    // Apart from the key the two cases are the same, so the 400 comes from the signature not
    // fitting the servers' key.
    const Case cases[] = {{"an issuer reading the shared key file", keyFile, 200},
                          {"an issuer with a key of its own", "", 400}};
    for (const auto& c : cases) {
        TempDir issuerDir;
        std::string error;
        // An issuer without an HTTP server, opened on a folder of its own, so the servers can know
        // it only by the key.
        auto issuer = backend::AuthBackend::Open(
            {issuerDir.Path().string(), "brainvoy-web-client", "brainvoy-social-app", {}, "", c.keyFile},
            &error);
        ASSERT_TRUE(issuer) << error;
        std::string body =
            json{{"provider", "google"}, {"token", issuer->IssueIdToken("g-42", "Ada", "")}}.dump();
        // The first request creates the user through server 1, and the second must find that user
        // through server 0.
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
    // It signs with the shared key, so both servers accept its tokens.
    auto issuer = backend::AuthBackend::Open(
        {(dir / "issuer").string(), "brainvoy-web-client", "brainvoy-social-app", {}, "", keyFile}, &error);
    ASSERT_TRUE(issuer) << error;
    // The accounts are g-0 to g-11, each new to the store, so each one is another chance for two
    // first sign-ins to collide.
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
            // Both threads send the same bodies in the same order, so each account's two sign-ins
            // happen at nearly the same time.
            for (const auto& body : bodies)
                replies[s].push_back(Http("POST", Url(s) + "/auth/v1/signInWithCredential", body));
        });
    for (auto& d : devices)
        d.join();
    for (int i = 0; i < kAccounts; ++i) {
        // Answer also expects status 200, which covers the rule that neither device is refused.
        Session first = Answer(replies[0][i]);
        Session second = Answer(replies[1][i]);
        // Without this, two failed sign-ins would pass as equal, both with an empty uid.
        EXPECT_FALSE(first.uid.empty()) << "account " << i;
        EXPECT_EQ(first.uid, second.uid) << "account " << i;
    }
}

TEST_F(SharedAccountsTest, ANotificationPostedThroughOneServerReachesADeviceStreamingFromTheOther) {
    // The device's player, signed in through one server, reaches its device through the other.
    Session owner = SignIn(1);
    // An empty player_id registers a new device; its id comes back in the answer.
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
    // The blank line that ends the response headers shows that the stream is open before anything
    // is posted.
    ASSERT_TRUE(stream.ReadUntil("\r\n\r\n")) << stream.Received();

    // Sends from another session through server 0, while the device listens on server 1.
    Session sender = SignIn(0);
    for (const char* text : {"Your lives are full", "A friend beat your score"}) {
        std::string post =
            json{{"app_id", "brainvoy-push"}, {"contents", {{"en", text}}}, {"include_player_ids", {device}}}
                .dump();
        Reply sent = Http("POST", Url(0) + "/push/v1/notifications", post, sender.token);
        ASSERT_EQ(sent.status, 200) << sent.body;
        // Waits for each text before posting the next, so a late first message can't be hidden by
        // the second.
        EXPECT_TRUE(stream.ReadUntil(text, std::chrono::seconds(3))) << stream.Received();
    }
    // Each once, though both servers look for due notifications: a copy would come within this wait.
    (void)stream.ReadUntil("text that never comes", std::chrono::milliseconds(600));
    // Counts the events in everything received so far, starting each search one character after
    // the last find. Two posts must give 2; if each server delivered both, it would be 4.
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
    // A second session that is left alone, to tell one ended session from servers that refuse
    // everyone.
    Session bo = SignIn(0);
    const std::string path = "/game/matchmaking/" + anna.uid + ".json";
    ASSERT_EQ(Http("PUT", Url(0) + path, R"({"friendId":"","timestamp":0})", anna.token).status, 200);
    RawConnection stream(servers[1]->Port());
    stream.Send("GET " + path +
                " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + anna.token +
                "\r\n\r\n");
    // The stream must be running before the connections are cut, or there would be nothing to
    // revoke.
    ASSERT_TRUE(stream.ReadUntil("event: put")) << stream.Received();

    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    // Ends the session in the table itself, without a sign-out request to either server. The row
    // is found by the token's hash, not by the token.
    ASSERT_TRUE(admin.Exec("DELETE FROM bv_sessions WHERE token_hash = $1", &error,
                           {backend::AuthBackend::SessionHash(anna.token)}))
        << error;
    // Cuts every connection to this database except the one running the statement, so `admin`
    // stays usable.
    ASSERT_TRUE(
        admin.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                   "current_database() AND pid <> pg_backend_pid()",
                   &error))
        << error;
    // The time covers the servers' reconnecting as well as their finding that the session is gone.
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
    // Signed in through server 0, then asked about through server 1 while the sessions table is
    // away.
    Session anna = SignIn(0);
    backend::PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(store, &error)) << error;
    ASSERT_TRUE(admin.Exec("ALTER TABLE bv_sessions RENAME TO bv_sessions_away", &error)) << error;
    long status = 0;
    UserOn(1, anna.token, &status);
    // A 401 here would make the game drop a session that is still good.
    EXPECT_EQ(status, 503);
    ASSERT_TRUE(admin.Exec("ALTER TABLE bv_sessions_away RENAME TO bv_sessions", &error)) << error;
    // The same token holds again as soon as the table is back, with no new sign-in.
    EXPECT_EQ(UserOn(1, anna.token, &status), anna.uid);
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace bv::test
