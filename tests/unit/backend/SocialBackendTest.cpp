// The embedded social network: friends from the friends file with paging, tokens the auth
// service accepts, graph errors, generated portraits and app requests.
#include "backend/social/SocialBackend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/LogCaptureFixture.h"
#include "engine/Resources.h"
#include "tests/integration/TestPostgres.h"
#include "tests/unit/engine/TempDir.h"

namespace bv::backend {
namespace {

using nlohmann::json;

// On the data folder's SQLite file, and on PostgreSQL as servers sharing it use it.
class SocialBackendTest : public ::testing::TestWithParam<std::string> {
  protected:
    // Chooses the store before any service opens. The auth service lives in the temporary folder
    // for both parameters; the parameter decides only where the social network keeps its data.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            store = test::FreshPostgresDatabase();
            if (store.empty())
                GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        }
        std::string error;
        // The clock is a lambda that reads the member now, so a test that changes now moves time
        // for tokens already issued.
        auth = AuthBackend::Open({dir.Path().string(), "web-client", "social-app", [this] { return now; }},
                                 &error);
        ASSERT_TRUE(auth) << error;
    }
    void WriteFriendsFile(const std::string& text) { std::ofstream(dir / "social-friends.json") << text; }
    // 120 friends who play ("Friend 1" ... with IDs 9001 ...), two who don't, and one broken entry.
    void WriteManyFriends() {
        json friends = json::array();
        for (int i = 1; i <= 120; ++i)
            friends.push_back(
                {{"id", std::to_string(9000 + i)}, {"name", "Friend " + std::to_string(i) + " Doe"}});
        friends.push_back({{"id", "8001"}, {"name", "Nora Noapp"}, {"plays", false}});
        friends.push_back({{"id", "8002"}, {"name", "Otto Noapp"}, {"first_name", "Ot"}, {"plays", false}});
        // Entry 123 of the list, after 120 players and 2 who don't play. The warning about the
        // broken entry names it by this position, counted from 1.
        friends.push_back({{"id", "not digits"}, {"name", "Broken"}});
        WriteFriendsFile(json{{"friends", friends}}.dump());
    }
    // Reads the friends file while opening, so a test has to write that file first. It may be
    // called again within a test to reopen the same store with another portraits folder.
    void Open(std::string portraits = {}) {
        std::string error;
        SocialConfig config{dir.Path().string(), "https://graph.test/", portraits};
        // Lets go of the earlier service before a new one opens on the same store.
        social.reset();
        social = store.empty() ? SocialBackend::Open(config, auth, &error)
                               : SocialBackend::OpenShared(store, config, auth, &error);
        ASSERT_TRUE(social) << error;
    }
    // Makes an account without a given name, logs it in and returns the access token. Tests that
    // need the account's ID get it back through CheckToken.
    std::string LoginNewPlayer() {
        auto account = social->CreateDeviceAccount("", nullptr);
        EXPECT_TRUE(account);
        SocialLogin login = social->Login(account->id, {"public_profile", "email", "user_friends"});
        EXPECT_TRUE(login.status.ok) << login.status.message;
        return login.accessToken;
    }
    // Requests a path and checks the status on the way. Parsing is told not to throw, so a body
    // that isn't JSON comes back as a discarded value and fails the caller's checks without ending
    // the test by an exception.
    json GraphJson(const std::string& path, const std::string& token, int status = 200) {
        GraphResponse response = social->Graph(path, token);
        EXPECT_EQ(response.status, status) << path << ": " << response.body;
        return json::parse(response.body, nullptr, false);
    }

    // Members are destroyed in reverse order: the services go first, then the clock value, the
    // folder and the log capture they use. Keep log and dir at the top and now above auth, whose
    // clock reads it.
    LogCaptureFixture log;
    test::TempDir dir;
    std::string store;  // "" for the data folder's file
    int64_t now = 1'700'000'000;
    std::shared_ptr<AuthBackend> auth;
    std::shared_ptr<SocialBackend> social;
};

TEST_P(SocialBackendTest, FriendsFromTheFileComeInPagesOfTheLimitAskedFor) {
    WriteManyFriends();
    Open();
    EXPECT_TRUE(log.capture.Contains("social-friends.json: friend 123 needs an \"id\" of 1 to 20 digits"));
    std::string token = LoginNewPlayer();

    // With 120 friends who play, a limit of 100 gives one full page and a second one of 20.
    json first = GraphJson("me/friends?fields=id,name,first_name&limit=100", token);
    ASSERT_EQ(first["data"].size(), 100u);
    EXPECT_EQ(first["data"][0], (json{{"id", "9001"}, {"name", "Friend 1 Doe"}, {"first_name", "Friend"}}));
    EXPECT_EQ(first["data"][99]["id"], "9100");
    // The total counts the friends who play across both pages; the two who don't and the broken
    // entry are left out.
    EXPECT_EQ(first["summary"]["total_count"], 120);
    EXPECT_FALSE(first["paging"].contains("previous"));
    ASSERT_TRUE(first["paging"]["next"].is_string());

    // The link to the next page is absolute and starts with the base address from the
    // configuration, while Graph takes a path, so the base is cut off before the link is followed.
    std::string next = first["paging"]["next"];
    ASSERT_EQ(next.rfind("https://graph.test/", 0), 0u) << next;
    json second = GraphJson(next.substr(std::string("https://graph.test/").size()), token);
    ASSERT_EQ(second["data"].size(), 20u);
    EXPECT_EQ(second["data"][0]["id"], "9101");
    EXPECT_EQ(second["data"][19]["id"], "9120");
    EXPECT_FALSE(second["paging"].contains("next"));
    EXPECT_TRUE(second["paging"].contains("previous"));
    EXPECT_EQ(second["data"][0].size(), 3u);  // the fields asked for travel with the next page
}

TEST_P(SocialBackendTest, TheAccessTokenSignsInToTheAuthServiceAndNamesThePicture) {
    Open();
    auto account = social->CreateDeviceAccount("Anna Berg", nullptr);
    ASSERT_TRUE(account);
    SocialLogin login = social->Login(account->id, {"public_profile"});
    ASSERT_TRUE(login.status.ok);
    EXPECT_EQ(login.userId, account->id);
    // A token lasts 60 days, counted from the fixture's clock.
    EXPECT_EQ(login.expiresAt, now + 60 * 24 * 3600);

    // The auth service accepts the social token as a credential and takes the name and picture
    // address from the social account, which is why both services must work on the same token.
    AuthResult user = auth->SignInWithCredential({kFacebookProvider, login.accessToken});
    ASSERT_TRUE(user.status.ok) << user.status.message;
    EXPECT_EQ(user.user.displayName, "Anna Berg");
    EXPECT_EQ(user.user.photoUrl, "https://graph.test/" + account->id + "/picture");
    EXPECT_EQ(GraphJson("me?fields=id,first_name,last_name", login.accessToken),
              (json{{"id", account->id}, {"first_name", "Anna"}, {"last_name", "Berg"}}));
    EXPECT_EQ(social->CheckToken(login.accessToken).userId, account->id);
}

TEST_P(SocialBackendTest, GraphRefusalsAreJsonErrors) {
    Open();
    std::string token = LoginNewPlayer();
    struct Case {
        std::string path;
        std::string token;
        int status;
        int code;
    };
    // An empty or altered token gives code 190, and a field, limit, cursor or width that isn't
    // accepted gives 100. The two picture paths are asked without a token and still fail for their
    // own reasons, not with 190, because pictures need no login.
    const Case cases[] = {
        {"me/friends?limit=10", "", 400, 190},
        {"me/friends?limit=10", token + "x", 400, 190},
        {"me/friends?fields=id,email", token, 400, 100},
        {"me/friends?limit=0", token, 400, 100},
        {"me/friends?limit=10&after=%%%", token, 400, 100},
        {"me/photos", token, 400, 2500},
        {"12345/picture", "", 404, 803},
        {"me/picture?width=5000", "", 400, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        json body = GraphJson(c.path, c.token, c.status);
        EXPECT_EQ(body["error"]["code"], c.code);
        EXPECT_TRUE(body["error"]["message"].is_string());
    }
    // One day past the 60 a token lasts, so the token that worked above is now refused like an
    // altered one.
    now += 61 * 24 * 3600;
    EXPECT_EQ(GraphJson("me", token, 400)["error"]["code"], 190);
}

TEST_P(SocialBackendTest, PortraitsArePngsOfTheSizeAskedForAndStablePerUser) {
    WriteManyFriends();
    // First with portraits from a folder, then with an empty path, where the service draws them
    // itself. Size, stability and difference between users must hold both ways.
    for (std::string portraits : {std::string(BRAINVOY_SOURCE_DIR "/assets/DummyPics"), std::string()}) {
        SCOPED_TRACE(portraits.empty() ? "drawn" : "from the portraits folder");
        Open(portraits);
        GraphResponse picture = social->Graph("9001/picture?width=512&height=512", "");
        ASSERT_EQ(picture.status, 200) << picture.body;
        EXPECT_EQ(picture.contentType, "image/png");
        // A view into the response body without a copy, so picture has to stay alive while it is
        // decoded.
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(picture.body.data()), picture.body.size());
        PicturePtr decoded = Resources::DecodePicture(bytes, "portrait");
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 512);
        EXPECT_EQ(decoded->height, 512);
        // The same request gives the same bytes, so a player's portrait doesn't change between
        // calls, while another user's differs.
        EXPECT_EQ(social->Graph("9001/picture?width=512&height=512", "").body, picture.body);
        EXPECT_NE(social->Graph("9002/picture?width=512&height=512", "").body, picture.body);
    }
}

TEST_P(SocialBackendTest, AFriendsFileThatIsNotJsonGivesNoFriendsAndStaysAsItWas) {
    WriteFriendsFile("{ not json");
    Open();
    EXPECT_TRUE(log.capture.Contains("social-friends.json is not an object"));
    std::string token = LoginNewPlayer();
    EXPECT_TRUE(GraphJson("me/friends", token)["data"].empty());
    // The unreadable file must be left byte for byte, so that its owner can still correct it by
    // hand.
    std::ifstream in(dir / "social-friends.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");
}

TEST_P(SocialBackendTest, FriendshipsAddedLaterAreListedAfterTheFileFriends) {
    WriteFriendsFile(R"({"friends": [{"id": "9001", "name": "Anna"}]})");
    Open();
    std::string token = LoginNewPlayer();
    std::string me = social->CheckToken(token).userId;
    auto bob = social->CreateAccount({"", "Bob Stone", "", true}, nullptr);
    ASSERT_TRUE(bob);
    ASSERT_TRUE(social->AddFriendship(me, bob->id).ok);
    // An account can't be its own friend.
    EXPECT_FALSE(social->AddFriendship(me, me).ok);
    // The order is part of the check: the friend from the file comes first, then the one added
    // through AddFriendship.
    json friends = GraphJson("me/friends?fields=id", token)["data"];
    EXPECT_EQ(friends, (json{{{"id", "9001"}}, {{"id", bob->id}}}));
}

TEST_P(SocialBackendTest, AppRequestsGoToFriendsWhoDoNotPlayYet) {
    WriteManyFriends();
    Open();
    std::string token = LoginNewPlayer();
    Status status;
    // The filter app_non_users leaves the two friends marked as not playing, out of 122 usable
    // entries.
    auto candidates = social->RequestCandidates(token, "app_non_users", &status);
    ASSERT_TRUE(status.ok);
    ASSERT_EQ(candidates.size(), 2u);
    // The file gives this friend a first_name of its own, which wins over the first word of the
    // name, "Otto".
    EXPECT_EQ(candidates[1].firstName, "Ot");

    AppRequestResult sent = social->SendAppRequest(token, {"join us", "Invite", "", {"8001", "8002"}});
    ASSERT_TRUE(sent.status.ok) << sent.status.message;
    EXPECT_FALSE(sent.requestId.empty());
    EXPECT_EQ(sent.to, (std::vector<std::string>{"8001", "8002"}));

    // Each recipient reads it once among its own requests, and only its own.
    const std::string me = social->CheckToken(token).userId;
    // Friends from the file have accounts that can log in, so the recipient's side can be read
    // with a token of its own.
    std::string nora = social->Login("8001", {}).accessToken;
    json received = GraphJson("me/apprequests", nora)["data"];
    ASSERT_EQ(received.size(), 1u) << received.dump();
    EXPECT_EQ(received[0]["id"], sent.requestId);
    EXPECT_EQ(received[0]["from"]["id"], me);
    EXPECT_EQ(received[0]["message"], "join us");
    // The fixture's clock, 1700000000 seconds, written as a UTC date.
    EXPECT_EQ(received[0]["created_time"], "2023-11-14T22:13:20+0000");
    EXPECT_TRUE(GraphJson("me/apprequests", token)["data"].empty());
    // Reading another user's requests is refused with status 403, even for the player who sent
    // them.
    EXPECT_EQ(GraphJson("8001/apprequests", token, 403)["error"]["code"], 200);

    // 777 is no friend of the sender, and "bad" is no token; either one makes the whole request
    // fail.
    EXPECT_FALSE(social->SendAppRequest(token, {"join us", "Invite", "", {"777"}}).status.ok);
    EXPECT_FALSE(social->SendAppRequest("bad", {"join us", "Invite", "", {"8001"}}).status.ok);
    social->RequestCandidates(token, "everyone", &status);
    EXPECT_FALSE(status.ok);
}

// Runs each test once per store and uses the parameter itself as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Stores, SocialBackendTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bv::backend
