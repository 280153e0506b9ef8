// The social network client over the embedded network: login through its chooser, cancellation,
// the kept token, friends with paging from the friends file, pictures through the game's
// HttpClient and the app request dialog.
#include "services/social/InProcessSocialService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/HttpClient.h"
#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/services/ServiceScreen.h"

namespace bv::services {
namespace {

// The network's address prefix, given to the backend and used in picture requests. The final slash
// matters: paths are appended directly, and the paging link is cut at exactly this length.
constexpr const char* kHost = "https://graph.brainvoy.test/";

// Runs the client against a social backend that reads its friends from a file and shares an auth
// backend with the tests. Logins and requests go through dialogs on the test screen: a test calls
// the client, steps frames until a widget shows, taps it and waits for the callback. Picture
// downloads take a separate way through HttpClient and need Await.
class InProcessSocialServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Json friends = Json::array();
        // Makes 120 friends with IDs 9001 to 9120, enough to need a second page of 100.
        for (int i = 1; i <= 120; ++i)
            friends.push_back({{"id", std::to_string(9000 + i)}, {"name", "Friend " + std::to_string(i)}});
        // These two do not play the game: the friends list leaves them out, while the app request
        // dialog offers them.
        friends.push_back({{"id", "8001"}, {"name", "Nora Noapp"}, {"plays", false}});
        friends.push_back({{"id", "8002"}, {"name", "Otto Noapp"}, {"plays", false}});
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the backend opens.
        std::ofstream(dir / "social-friends.json") << Json{{"friends", friends}}.dump();

        std::string error;
        auth = backend::AuthBackend::Open({dir.Path().string(), "web-client", "social-app", {}}, &error);
        ASSERT_TRUE(auth) << error;
        social = backend::SocialBackend::Open(
            {dir.Path().string(), kHost, BRAINVOY_SOURCE_DIR "/assets/DummyPics"}, auth, &error);
        ASSERT_TRUE(social) << error;
        Restart();
    }
    void TearDown() override {
        service.reset();
        MainThreadQueue::Instance().Drain();
    }
    // Stands for relaunching the game: a new client on the same backend and token file. It returns
    // after Init has called back, which is when a kept token has been restored.
    void Restart() {
        // The old client is gone before the new one uses the token file.
        service.reset();
        service = std::make_unique<InProcessSocialService>(social, (dir / "social-token").string());
        screen.settle = [this] { service->WaitIdle(); };
        bool ready = false;
        service->Init([&] { ready = true; });
        ASSERT_TRUE(screen.Until([&] { return ready; }));
        ASSERT_TRUE(service->IsInitialized());
    }
    // Expects a network without accounts, because it taps row 0 for the account it has just
    // created.
    LoginResult LoginWithNewAccount() {
        std::optional<LoginResult> out;
        service->LogInWithReadPermissions({"public_profile", "email", "user_friends"},
                                          [&](const LoginResult& r) { out = r; });
        EXPECT_TRUE(screen.Until([&] { return screen.Visible("SocialNewAccount") != nullptr; }));
        EXPECT_TRUE(screen.Tap("SocialNewAccount"));
        EXPECT_TRUE(screen.Until([&] { return screen.Visible("SocialAccount0") != nullptr; }));
        EXPECT_TRUE(screen.Tap("SocialAccount0"));
        EXPECT_TRUE(screen.Tap("SocialContinue"));
        EXPECT_TRUE(screen.Until([&] { return out.has_value(); }));
        // A login that never answered becomes a default result instead of a read from an empty
        // optional.
        return out.value_or(LoginResult{});
    }
    // Takes the query without the host prefix and steps the screen until the answer is in.
    SocialResult GraphGet(const std::string& query) {
        std::optional<SocialResult> out;
        service->Graph(query, [&](const SocialResult& r) { out = r; });
        EXPECT_TRUE(screen.Until([&] { return out.has_value(); }));
        return out.value_or(SocialResult{});
    }
    // HttpClient's own workers answer; wait for them in real time, applying results on this thread.
    void Await(const HttpClient::RequestPtr& request) {
        // Gives up after 10000 rounds of at least a millisecond each, so a stuck download fails
        // the test after ten seconds or more instead of hanging it.
        for (int i = 0; i < 10000 && !request->Done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The drain belongs inside the loop, since results are applied on this thread.
            MainThreadQueue::Instance().Drain();
        }
        ASSERT_TRUE(request->Done());
    }

    LogCaptureFixture log;
    test::TempDir dir;
    test::ServiceScreen screen;
    std::shared_ptr<backend::AuthBackend> auth;
    std::shared_ptr<backend::SocialBackend> social;
    std::unique_ptr<InProcessSocialService> service;
};

TEST_F(InProcessSocialServiceTest, LoginThroughTheChooserGivesATokenTheAuthServiceAccepts) {
    EXPECT_FALSE(service->IsLoggedIn());
    LoginResult result = LoginWithNewAccount();
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.failed);
    ASSERT_TRUE(result.accessToken);
    EXPECT_TRUE(service->IsLoggedIn());
    EXPECT_EQ(service->CurrentAccessToken()->userId, result.accessToken->userId);
    // The expiry is compared with the auth backend's clock.
    EXPECT_GT(result.accessToken->expirationTime, auth->Now());

    // The token goes directly to the auth backend, which accepts it as a Facebook credential and
    // takes the account's name from it.
    auto user = auth->SignInWithCredential({backend::kFacebookProvider, result.accessToken->tokenString});
    ASSERT_TRUE(user.status.ok) << user.status.message;
    EXPECT_EQ(user.user.displayName, "Player 1");
    // The access token is a credential and must stay out of the log.
    EXPECT_FALSE(log.capture.Contains(result.accessToken->tokenString));
}

TEST_F(InProcessSocialServiceTest, CancellingTheChooserIsACancelledLogin) {
    std::optional<LoginResult> out;
    service->LogInWithReadPermissions({"public_profile"}, [&](const LoginResult& r) { out = r; });
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("SocialCancel") != nullptr; }));
    ASSERT_TRUE(screen.Tap("SocialCancel"));
    ASSERT_TRUE(screen.Until([&] { return out.has_value(); }));
    EXPECT_TRUE(out->cancelled);
    // Canceling yields no token and leaves the client logged out.
    EXPECT_FALSE(out->accessToken);
    EXPECT_FALSE(service->IsLoggedIn());
    screen.Frames(1);
    EXPECT_EQ(screen.engine.Find("SocialDialog"), nullptr);
}

TEST_F(InProcessSocialServiceTest, TheQuickStatusFindsTheKeptTokenUntilLogOut) {
    std::optional<LoginResult> status;
    service->GetLoginStatus([&](const LoginResult& r) { status = r; });
    ASSERT_TRUE(screen.Until([&] { return status.has_value(); }));
    EXPECT_TRUE(status->failed);
    // Having no kept token sets failed but leaves error empty, so callers must check both.
    EXPECT_TRUE(status->error.empty());

    // Falls back to an empty token if the login failed, so the test goes on to report that instead
    // of reading an empty optional.
    std::string userId = LoginWithNewAccount().accessToken.value_or(AccessToken{}).userId;
    Restart();
    EXPECT_TRUE(service->IsLoggedIn());  // restored by Init
    // Cleared so that the wait below cannot end on the previous answer.
    status.reset();
    service->GetLoginStatus([&](const LoginResult& r) { status = r; });
    ASSERT_TRUE(screen.Until([&] { return status.has_value(); }));
    EXPECT_FALSE(status->failed);
    ASSERT_TRUE(status->accessToken);
    EXPECT_EQ(status->accessToken->userId, userId);

    service->LogOut();
    // The logout counts at once, without stepping a frame.
    EXPECT_FALSE(service->IsLoggedIn());
    status.reset();
    service->GetLoginStatus([&](const LoginResult& r) { status = r; });
    ASSERT_TRUE(screen.Until([&] { return status.has_value(); }));
    EXPECT_TRUE(status->failed);
}

TEST_F(InProcessSocialServiceTest, FriendsComeFromTheFriendsFileInPagesOfAHundred) {
    LoginWithNewAccount();
    SocialResult first = GraphGet("me/friends?fields=id,name,first_name&limit=100");
    ASSERT_TRUE(first.error.empty()) << first.error;
    ASSERT_EQ(first.resultDictionary["data"].size(), 100u);
    // The first name is the part before the space: "Friend 1" gives "Friend".
    EXPECT_EQ(first.resultDictionary["data"][0]["first_name"], "Friend");
    // The dictionary must be the parsed form of the raw text, with nothing added or lost.
    EXPECT_EQ(first.resultDictionary, Json::parse(first.rawResult));
    std::string next = first.resultDictionary["paging"]["next"];
    // The link to the next page is a full address, while Graph takes the part after the host, so
    // the prefix is cut off.
    SocialResult second = GraphGet(next.substr(std::string(kHost).size()));
    // 120 playing friends less the 100 on the first page leave 20. The two who do not play are not
    // counted.
    EXPECT_EQ(second.resultDictionary["data"].size(), 20u);

    service->LogOut();
    SocialResult refused = GraphGet("me/friends?fields=id,name,first_name&limit=100");
    EXPECT_FALSE(refused.error.empty());
    // After logout the query gives an error and no friend data.
    EXPECT_FALSE(refused.resultDictionary.contains("data"));
}

TEST_F(InProcessSocialServiceTest, PicturesDownloadThroughTheGamesHttpClientWithoutANetwork) {
    // No login comes before this, so pictures are served without one. 9001 is the first friend in
    // the file.
    auto picture = HttpClient::GetPicture(std::string(kHost) + "9001/picture?width=512&height=512");
    Await(picture);
    ASSERT_TRUE(picture->Ok()) << picture->Error();
    ASSERT_TRUE(picture->Picture());
    EXPECT_EQ(picture->Picture()->width, 512);
    EXPECT_EQ(picture->Picture()->height, 512);

    // No friend has this ID, so the request completes with status 404.
    auto missing = HttpClient::GetPicture(std::string(kHost) + "424242/picture?width=512&height=512");
    Await(missing);
    EXPECT_FALSE(missing->Ok());
    EXPECT_EQ(missing->Status(), 404);
}

TEST_F(InProcessSocialServiceTest, TheAppRequestDialogSendsCancelsOrRefuses) {
    std::optional<SocialResult> refused;
    // The third field is the filter that limits the dialog to friends who do not play.
    service->AppRequest({"join us", {}, {"app_non_users"}, {}, {}, "", "Invite"},
                        [&](const SocialResult& r) { refused = r; });
    ASSERT_TRUE(screen.Until([&] { return refused.has_value(); }));
    EXPECT_FALSE(refused->error.empty());  // not logged in

    LoginWithNewAccount();
    std::optional<SocialResult> sent;
    service->AppRequest(
        {"join us in amazing world of Brainvoy!", {}, {"app_non_users"}, {}, {}, "", "Invite to Brainvoy!"},
        [&](const SocialResult& r) { sent = r; });
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("SocialRequestSend") != nullptr; }));
    // The filter leaves the two friends who do not play, in file order, and no third row.
    EXPECT_EQ(screen.TextOf("SocialRequestFriend0"), "Nora Noapp");
    EXPECT_EQ(screen.TextOf("SocialRequestFriend1"), "Otto Noapp");
    EXPECT_EQ(screen.Visible("SocialRequestFriend2"), nullptr);
    EXPECT_FALSE(screen.Tap("SocialRequestSend"));  // nobody chosen yet
    // Choosing the second row alone must put 8002 and nothing else in the result.
    ASSERT_TRUE(screen.Tap("SocialRequestFriend1"));
    ASSERT_TRUE(screen.Tap("SocialRequestSend"));
    ASSERT_TRUE(screen.Until([&] { return sent.has_value(); }));
    ASSERT_TRUE(sent->error.empty()) << sent->error;
    EXPECT_FALSE(sent->cancelled);
    EXPECT_TRUE(sent->resultDictionary["request"].is_string());
    EXPECT_EQ(sent->resultDictionary["to"], Json::array({"8002"}));

    std::optional<SocialResult> cancelled;
    // Without a filter this time; the dialog is canceled before anyone is chosen.
    service->AppRequest({"again", {}, {}, {}, {}, "", "Invite"},
                        [&](const SocialResult& r) { cancelled = r; });
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("SocialRequestCancel") != nullptr; }));
    ASSERT_TRUE(screen.Tap("SocialRequestCancel"));
    ASSERT_TRUE(screen.Until([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(cancelled->cancelled);
    // A canceled dialog gives no request ID.
    EXPECT_FALSE(cancelled->resultDictionary.contains("request"));
}

}  // namespace
}  // namespace bv::services
