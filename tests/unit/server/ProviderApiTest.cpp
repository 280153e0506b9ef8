// The identity provider and the social network over HTTP: an account is reached only through the
// secret its creation answered, and the server accepts the tokens its providers issue.
#include <nlohmann/json.hpp>

#include "ServerFixture.h"
#include "tests/integration/TestPostgres.h"

namespace bv::test {
namespace {

using nlohmann::json;

// On the data folder's SQLite files, and on PostgreSQL as servers sharing it use it.
class ProviderApiTest : public ServerFixture, public ::testing::WithParamInterface<std::string> {
  protected:
    // The store has to be chosen before the base SetUp runs, as the server starts with these
    // settings. On a skip the function returns at once, so no server is started and GoogleTest
    // doesn't run the test body.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            settings.store = FreshPostgresDatabase();
            if (settings.store.empty())
                GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        }
        ServerFixture::SetUp();
    }
    // Parsing doesn't throw here: a body that is not a JSON object comes back as an empty one.
    // Callers can then use value() on the result, and a bad answer shows up as a failed
    // expectation. A wrong status is reported but doesn't stop the test.
    json Post(const std::string& path, const json& body, long status, const std::string& token = "") {
        Reply r = Http("POST", url + path, body.dump(), token);
        EXPECT_EQ(r.status, status) << path << " " << body.dump() << ": " << r.body;
        json answer = json::parse(r.body, nullptr, false);
        return answer.is_object() ? answer : json::object();
    }
    // A social account of the server with its login's access token.
    std::pair<std::string, std::string> SocialAccount() {
        json created = Post("/social/v1/accounts", json::object(), 200);
        json login = Post("/social/v1/login", {{"login_key", created.value("login_key", "")}}, 200);
        // The two fallbacks differ on purpose of the comparison: if both answers lacked the ID,
        // equal fallbacks would let the check pass.
        EXPECT_EQ(login.value("user_id", ""), created["account"].value("id", "?"));
        return {login.value("user_id", ""), login.value("access_token", "")};
    }
    // An answer of the wrong shape gives an empty list after the failed status is reported, so a
    // test that expects no friends relies on the status check as well.
    std::vector<std::string> FriendsOf(const std::string& token) {
        Reply r = Http("GET", url + "/social/v1/graph/me/friends?fields=id,name&limit=10", "", token);
        EXPECT_EQ(r.status, 200) << r.body;
        std::vector<std::string> ids;
        json body = json::parse(r.body, nullptr, false);
        if (body.is_object() && body["data"].is_array())
            for (const auto& f : body["data"])
                ids.push_back(f.value("id", ""));
        return ids;
    }
};

TEST_P(ProviderApiTest, AnIdentityAccountSignsInThroughItsGrantAndTheServerAcceptsItsToken) {
    const std::string client = settings.googleClientId;
    // The name is sent with a space at either end and comes back without them, 9 characters
    // instead of 11. The sign-ins below show the trimmed form too.
    json created = Post("/identity/v1/accounts", {{"displayName", " Anna Berg "}, {"clientId", client}}, 200);
    const std::string id = created["account"].value("accountId", "");
    const std::string grant = created.value("grant", "");
    ASSERT_FALSE(grant.empty());
    EXPECT_EQ(created["account"].value("displayName", ""), "Anna Berg");

    // The grant signs the account in again but isn't repeated in the answer, so a client has to
    // keep the one it got at creation. The ID token from this answer is then exchanged for a
    // session of the game server, whose provider subject is the account ID.
    json again = Post("/identity/v1/signIn", {{"grant", grant}, {"clientId", client}}, 200);
    EXPECT_EQ(again["account"].value("accountId", ""), id);
    EXPECT_FALSE(again.contains("grant"));
    json user = Post("/auth/v1/signInWithCredential",
                     {{"provider", "google"}, {"token", again.value("idToken", "")}}, 200);
    EXPECT_EQ(user["user"].value("displayName", ""), "Anna Berg");
    EXPECT_EQ(user["user"]["providers"][0].value("subject", ""), id);

    struct Case {
        const char* what;
        const char* path;
        json body;
        long status;
        int code;
    };
    // The account ID is visible to others, so it must not work in place of the grant, and a valid
    // grant must not work for another client ID. A code of -1 means that only the status and the
    // presence of an error text are checked.
    const Case refusals[] = {
        {"an unknown grant", "/identity/v1/signIn", {{"grant", "made-up"}, {"clientId", client}}, 401, 4},
        {"the account's ID for a grant",
         "/identity/v1/signIn",
         {{"grant", id}, {"clientId", client}},
         401,
         4},
        {"another client ID", "/identity/v1/signIn", {{"grant", grant}, {"clientId", "other"}}, 400, 10},
        {"no client ID", "/identity/v1/signIn", {{"grant", grant}}, 400, -1},
        {"a name with a line break",
         "/identity/v1/accounts",
         {{"displayName", "a\nb"}, {"clientId", client}},
         400,
         5},
    };
    for (const auto& c : refusals) {
        json answer = Post(c.path, c.body, c.status);
        EXPECT_FALSE(answer.value("error", "").empty()) << c.what;
        // A missing code reads as -1, which can't equal an expected code of 0 or more.
        if (c.code >= 0)
            EXPECT_EQ(answer.value("code", -1), c.code) << c.what;
    }

    Reply photo = Http("GET", url + "/identity/v1/photos/" + id + "?width=64&height=64");
    EXPECT_EQ(photo.status, 200);
    // A PNG file starts with the byte 0x89 and the letters PNG. The hex escape ends before the P
    // because that is not a hex digit.
    EXPECT_EQ(photo.body.substr(0, 4), "\x89PNG");
    EXPECT_EQ(Http("GET", url + "/identity/v1/photos/1234567?width=64").status, 404);
    // The account exists here, so it is the width of 5000 that is refused, with the same 404 as an
    // unknown account.
    EXPECT_EQ(Http("GET", url + "/identity/v1/photos/" + id + "?width=5000").status, 404);
}

TEST_P(ProviderApiTest, SocialAccountsBecomeFriendsWhenBothAskAndTheServerAcceptsTheirTokens) {
    auto [anna, annaToken] = SocialAccount();
    auto [bob, bobToken] = SocialAccount();
    json user = Post("/auth/v1/signInWithCredential", {{"provider", "facebook"}, {"token", annaToken}}, 200);
    EXPECT_EQ(user["user"]["providers"][0].value("subject", ""), anna);

    // The fallback is the opposite of what is expected, here and in the second request, so an
    // answer without `friends` fails the test. The first request only records a wish; the second,
    // from the other side, makes the friendship, and both lists then show it.
    EXPECT_FALSE(Post("/social/v1/friendRequests", {{"to", bob}}, 200, annaToken).value("friends", true));
    EXPECT_TRUE(FriendsOf(annaToken).empty()) << "one side asking is not a friendship";
    EXPECT_TRUE(Post("/social/v1/friendRequests", {{"to", anna}}, 200, bobToken).value("friends", false));
    EXPECT_EQ(FriendsOf(annaToken), std::vector<std::string>{bob});
    EXPECT_EQ(FriendsOf(bobToken), std::vector<std::string>{anna});

    struct Case {
        const char* what;
        const char* path;
        json body;
        std::string token;
        long status;
    };
    // These run after the two accounts have become friends, so the refused app request fails
    // because of its recipient and not because the sender has no friends. As with the grant, the
    // public account ID doesn't work as a login key.
    const Case refusals[] = {
        {"an unknown login key", "/social/v1/login", {{"login_key", "made-up"}}, "", 401},
        {"an account ID for a login key", "/social/v1/login", {{"login_key", anna}}, "", 401},
        {"a friend request with no token", "/social/v1/friendRequests", {{"to", bob}}, "", 401},
        {"a friend request to oneself", "/social/v1/friendRequests", {{"to", anna}}, annaToken, 400},
        {"a friend request to nobody", "/social/v1/friendRequests", {{"to", "999"}}, annaToken, 400},
        {"an app request to a stranger",
         "/social/v1/appRequests",
         {{"message", "Hi"}, {"to", {"999"}}},
         annaToken,
         400},
    };
    for (const auto& c : refusals)
        EXPECT_FALSE(Post(c.path, c.body, c.status, c.token).value("error", "").empty()) << c.what;

    // This recipient is a friend by now, which is what sets it apart from the refused one above.
    // The braces round `bob` make a JSON array of one element, the form in which the answer lists
    // the recipients.
    json sent = Post("/social/v1/appRequests", {{"message", "Play!"}, {"title", "Brainvoy"}, {"to", {bob}}},
                     200, annaToken);
    EXPECT_EQ(sent["to"], json::array({bob}));
    EXPECT_EQ(Http("GET", url + "/social/v1/graph/me/friends", "", "").status, 400);
    EXPECT_EQ(Http("GET", url + "/social/v1/token", "", bobToken).status, 200);
    // One extra character is enough to make the token fail, while the unchanged token passed just
    // before.
    EXPECT_EQ(Http("GET", url + "/social/v1/token", "", bobToken + "x").status, 401);
    Reply picture = Http("GET", url + "/social/v1/graph/" + bob + "/picture?width=32&height=32");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body.substr(0, 4), "\x89PNG");
}

// The parameter is also the end of the test name, so it may hold only letters, digits and
// underscores. SetUp compares it with "postgresql": a new spelling here without the same change
// there would quietly run the tests on the default store.
INSTANTIATE_TEST_SUITE_P(Stores, ProviderApiTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bv::test
