// The push relay over HTTP: notifications reach their device through its stream, a device is its
// player's alone, and nobody challenges in another player's name.
#include <thread>

#include "ServerFixture.h"
#include "backend/auth/AuthBackend.h"

namespace bv::test {
namespace {

// Registers devices, posts notifications to them and reads them back from the device's event
// stream. Register gives a device that is already subscribed, Challenge builds a message that
// names its sender, and SocialPlayer makes a player who has a social ID to be named by. Posting
// and receiving are separate connections, so a test can post before the stream opens, to check
// that the message is kept, or after, to check live delivery. The tests tell a missing session
// from a session that belongs to the wrong player by the status.
class PushApiTest : public ServerFixture {
  protected:
    // A subscribed device of the player signed in with `token`; `playerId` is the ID it asks for.
    std::string Register(const std::string& token, const std::string& playerId = "") {
        // The ID asked for is only a wish: the answer holds the ID that was given, and the
        // subscription and the caller use that one.
        Reply r = Http("POST", url + "/push/v1/devices",
                       nlohmann::json{{"app_id", "brainvoy-push"}, {"player_id", playerId}}.dump(), token);
        EXPECT_EQ(r.status, 200) << r.body;
        auto d = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_EQ(Http("PUT", url + "/push/v1/devices/" + d.value("id", "") + "/subscription",
                       R"({"subscribed":true})", token)
                      .status,
                  200);
        return d.value("id", "");
    }
    static std::string DeviceStream(const std::string& id, const std::string& token) {
        return StreamRequest("/push/v1/devices/" + id + "/stream", token);
    }
    static std::string Challenge(const std::string& to, const std::string& sender) {
        // The sender's ID stands in brackets on the last line of the text, where the server finds
        // it to compare with the session. The double braces after "contents" make an object with
        // the key "en"; single braces would make an array of two strings.
        return nlohmann::json{{"app_id", "brainvoy-push"},
                              {"contents", {{"en", "You have a challenge from Anna\n[" + sender + "]"}}},
                              {"include_player_ids", {to}}}
            .dump();
    }
    // A guest linked to the social account `socialId` (the server's own social issuer signs it).
    Guest SocialPlayer(const std::string& socialId) {
        std::string error;
        // This opens the auth backend on the server's own data folder and with its app IDs, so the
        // token it issues is one that the server accepts. The sign-in itself still goes over HTTP.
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
    Guest bobsPlayer = SignIn();
    std::string bob = Register(bobsPlayer.token);
    Guest guest = SignIn();
    Guest anna = SocialPlayer("100000000000123");
    struct Case {
        const char* what;
        std::string token, sender;
        long status;
    };
    // The refused cases come first, and only the last is accepted, so a single notification should
    // be waiting for the device. A challenge without a session gets 403 here, not the 401 that
    // registering a device without one gets.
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
    // The stream opens after the posts, so what it delivers was kept for the device in the
    // meantime.
    RawConnection stream(server->Port());
    stream.Send(DeviceStream(bob, bobsPlayer.token));
    ASSERT_TRUE(stream.ReadUntil("event: notification"));
    EXPECT_TRUE(stream.ReadUntil("[100000000000123]"));
    // Taken once: nothing more arrives for it.
    EXPECT_FALSE(stream.ReadUntil("100000000000999", std::chrono::milliseconds(600)));
}

TEST_F(PushApiTest, APlainNotificationReachesADeviceThatConnectsLater) {
    Guest bobsPlayer = SignIn();
    std::string bob = Register(bobsPlayer.token);
    // The sender has no social account. The text carries no ID in brackets, so the rule for
    // challenges doesn't stop it.
    Guest guest = SignIn();
    Reply r = Http("POST", url + "/push/v1/notifications",
                   nlohmann::json{{"app_id", "brainvoy-push"},
                                  {"contents", {{"en", "Your lives are full"}}},
                                  {"include_player_ids", {bob}}}
                       .dump(),
                   guest.token);
    ASSERT_EQ(r.status, 200) << r.body;
    RawConnection stream(server->Port());
    stream.Send(DeviceStream(bob, bobsPlayer.token));
    EXPECT_TRUE(stream.ReadUntil("Your lives are full"));
}

TEST_F(PushApiTest, ADeviceIsItsPlayersAlone) {
    Guest bob = SignIn(), eve = SignIn();
    std::string device = Register(bob.token);
    const std::string at = url + "/push/v1/devices/" + device;
    struct Case {
        const char* what;
        std::string method, address, body, token;
        long status;
    };
    // A missing or made-up session gives 401, and a valid session without a right to the device
    // gives 403. An unknown device also gives 403, so the status doesn't tell a player whether
    // someone else's device exists. The last case shows that the owner can do what the others were
    // refused.
    const Case cases[] = {
        {"a registration signed out", "POST", url + "/push/v1/devices", R"({"app_id":"brainvoy-push"})", "",
         401},
        {"a made-up session", "PUT", at + "/subscription", R"({"subscribed":false})", "made-up", 401},
        {"another player unsubscribing", "PUT", at + "/subscription", R"({"subscribed":false})", eve.token,
         403},
        {"another player naming it", "PUT", at + "/external_user_id", R"({"external_user_id":"x"})",
         eve.token, 403},
        {"another player opening", "POST", at + "/opened", R"({"notification_id":"n"})", eve.token, 403},
        {"an unknown device", "PUT",
         url + "/push/v1/devices/00000000-0000-4000-8000-000000000000/subscription", R"({"subscribed":true})",
         bob.token, 403},
        {"its player", "PUT", at + "/external_user_id", R"({"external_user_id":"bob"})", bob.token, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Http(c.method, c.address, c.body, c.token).status, c.status) << c.what;

    // Registering someone else's push ID gives a push ID of one's own; the device stays its player's.
    std::string evesDevice = Register(eve.token, device);
    // An empty ID would also differ from the device's, so the comparison below needs this check
    // first.
    EXPECT_FALSE(evesDevice.empty());
    EXPECT_NE(evesDevice, device);
    // The owner gets the same ID back, so registering again doesn't make a second device.
    EXPECT_EQ(Register(bob.token, device), device);

    RawConnection refused(server->Port());
    refused.Send(DeviceStream(device, eve.token));
    EXPECT_TRUE(refused.ReadUntil("403"));
    // The refusal must not be followed by a stream, so the test listens a little longer for the
    // content type of one.
    EXPECT_FALSE(refused.ReadUntil("text/event-stream", std::chrono::milliseconds(300)));

    // The notification for Bob's device goes to Bob's stream; Bob's sign-out ends that stream.
    RawConnection stream(server->Port());
    stream.Send(DeviceStream(device, bob.token));
    // Waiting for the response headers means that the stream is open before the notification is
    // posted, so this checks live delivery and not a kept message.
    ASSERT_TRUE(stream.ReadUntil("text/event-stream"));
    // Sending to a device doesn't need its owner's session: the other player may post to it but
    // can't read its stream.
    ASSERT_EQ(Http("POST", url + "/push/v1/notifications",
                   nlohmann::json{{"app_id", "brainvoy-push"},
                                  {"contents", {{"en", "Your lives are full"}}},
                                  {"include_player_ids", {device}}}
                       .dump(),
                   eve.token)
                  .status,
              200);
    EXPECT_TRUE(stream.ReadUntil("Your lives are full"));
    // The session that opened the stream ends here, and the server has to close the connection
    // itself, as the client keeps its side open.
    Http("POST", url + "/auth/v1/signOut", "", bob.token);
    EXPECT_TRUE(stream.ClosedByPeer(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace bv::test
