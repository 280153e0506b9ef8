// The push relay over HTTP: notifications reach their device through its stream, and nobody
// challenges in another player's name.
#include <thread>

#include "ServerFixture.h"
#include "backend/auth/AuthBackend.h"

namespace bv::test {
namespace {

class PushApiTest : public ServerFixture {
  protected:
    std::string Register() {
        Reply r = Http("POST", url + "/push/v1/devices", R"({"app_id":"brainvoy-push","player_id":""})");
        EXPECT_EQ(r.status, 200) << r.body;
        auto d = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_EQ(Http("PUT", url + "/push/v1/devices/" + d.value("id", "") + "/subscription",
                       R"({"subscribed":true})")
                      .status,
                  200);
        return d.value("id", "");
    }
    static std::string Challenge(const std::string& to, const std::string& sender) {
        return nlohmann::json{{"app_id", "brainvoy-push"},
                              {"contents", {{"en", "You have a challenge from Anna\n[" + sender + "]"}}},
                              {"include_player_ids", {to}}}
            .dump();
    }
    // A guest linked to the social account `socialId` (the server's own social issuer signs it).
    Guest SocialPlayer(const std::string& socialId) {
        std::string error;
        auto auth = backend::AuthBackend::Open(
            {dir.Path().string(), settings.googleClientId, settings.socialAppId, {}}, &error);
        EXPECT_TRUE(auth) << error;
        std::string token = auth->IssueAccessToken(socialId, "Anna Berg", "");
        Reply r = Http("POST", url + "/auth/v1/signInWithCredential",
                       nlohmann::json{{"provider", "facebook"}, {"token", token}}.dump());
        EXPECT_EQ(r.status, 200) << r.body;
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        return {body.value("token", ""), body["user"].value("uid", "")};
    }
};

TEST_F(PushApiTest, AChallengeCarriesOnlyTheSendersOwnSocialId) {
    std::string bob = Register();
    Guest guest = SignIn();
    Guest anna = SocialPlayer("100000000000123");
    struct Case {
        const char* what;
        std::string token, sender;
        long status;
    };
    const Case cases[] = {
        {"signed out", "", "100000000000123", 403},
        {"a guest naming someone", guest.token, "100000000000123", 403},
        {"a player naming another", anna.token, "100000000000999", 403},
        {"a player naming nobody", anna.token, "", 403},
        {"a player naming itself", anna.token, "100000000000123", 200},
    };
    for (const auto& c : cases) {
        Reply r = Http("POST", url + "/push/v1/notifications", Challenge(bob, c.sender), c.token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
    RawConnection stream(server->Port());
    stream.Send("GET /push/v1/devices/" + bob +
                "/stream HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n");
    ASSERT_TRUE(stream.ReadUntil("event: notification"));
    EXPECT_TRUE(stream.ReadUntil("[100000000000123]"));
    // Taken once: nothing more arrives for it.
    EXPECT_FALSE(stream.ReadUntil("100000000000999", std::chrono::milliseconds(600)));
}

TEST_F(PushApiTest, APlainNotificationReachesADeviceThatConnectsLater) {
    std::string bob = Register();
    Guest guest = SignIn();
    Reply r = Http("POST", url + "/push/v1/notifications",
                   nlohmann::json{{"app_id", "brainvoy-push"},
                                  {"contents", {{"en", "Your lives are full"}}},
                                  {"include_player_ids", {bob}}}
                       .dump(),
                   guest.token);
    ASSERT_EQ(r.status, 200) << r.body;
    RawConnection stream(server->Port());
    stream.Send("GET /push/v1/devices/" + bob +
                "/stream HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n");
    EXPECT_TRUE(stream.ReadUntil("Your lives are full"));
}

}  // namespace
}  // namespace bv::test
