/*
 * Drives the game's social network connection end to end: signing in, fetching the friends who
 * play, downloading their pictures, inviting the others, restarting with a kept login and signing
 * out. Most tests write a friends file first, then start the game, log in through the fixture and
 * read the results from the shared FBConnection::Instance. The friends file has to exist before
 * the login, because the login itself triggers the friends request. Messages are checked through a
 * log capture, whose place in the test decides which part of the run counts. Two tests skip the
 * login and call OnFriends or LoadImgFromId directly.
 */
#include "game/cloud/FBConnection.h"

#include <gtest/gtest.h>

#include "engine/PictureOps.h"
#include "engine/Settings.h"

#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "services/social/SocialService.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

using FBConnectionTest = SignInFixture;

// Builds the result a friends request would deliver, so OnFriends can be tested without a request.
// A non-empty error also sets the failed flag, and the parse is told not to throw, so malformed
// text would give a discarded value instead of ending the test.
bv::services::SocialResult Answer(const std::string& raw, const std::string& error = "") {
    bv::services::SocialResult result;
    result.error = error;
    result.failed = !error.empty();
    result.rawResult = raw;
    result.resultDictionary = bv::Json::parse(raw, nullptr, false);
    return result;
}

TEST_F(FBConnectionTest, LoggedOutThereIsNoIdNoFriendsRequestAndNoInvitation) {
    bv::LogCapture log;
    StartSettled();
    FBConnection* fb = FBConnection::Instance;
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(log.Contains("FBAwake"));
    EXPECT_TRUE(log.Contains("FBStart"));
    EXPECT_FALSE(fb->isSignedIn());
    EXPECT_EQ(fb->GetFBID(), "");
    EXPECT_FALSE(fb->FriendListRetrieved);

    // Both calls are made while logged out. Settling afterwards gives a wrongly started request or
    // dialog time to show up before its absence is checked.
    fb->FetchFBFriends();
    fb->Invite();
    Settle();
    EXPECT_FALSE(fb->FriendListRetrieved);
    EXPECT_FALSE(fb->FriendsList.has_value());
    EXPECT_EQ(engine->Find("SocialRequestDialog"), nullptr);
    EXPECT_FALSE(log.Contains("Invite"));
}

TEST_F(FBConnectionTest, LoginSignsInToTheGameAndListsTheFirstHundredFriendsWhoPlay) {
    // 130 friends who play and 5 who don't: more than the 100 that the list is expected to hold.
    WriteFriends(130, 5);
    bv::LogCapture log;
    StartSettled();
    LogInToSocialNetwork();
    FBConnection* fb = FBConnection::Instance;
    ASSERT_TRUE(fb->isSignedIn());
    EXPECT_FALSE(fb->GetFBID().empty());
    // No login is kept on a first start, so this message is expected even though the later login
    // succeeds. The capture begins before the start in order to see it.
    EXPECT_TRUE(log.Contains("Failure: Access Token could not be retrieved"));
    EXPECT_TRUE(log.Contains("Access token expires"));
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Authenticated"), "Facebook");

    ASSERT_TRUE(fb->FriendListRetrieved);
    ASSERT_TRUE(fb->FriendsList.has_value());
    ASSERT_EQ(fb->FriendsList->size(), 100u);
    const Facebook_UserData& first = *fb->FriendsList->front();
    EXPECT_EQ(first.facebook_user_id, "100000000000001");
    EXPECT_EQ(first.facebook_name, "Friend 1");
    EXPECT_EQ(first.facebook_first_name, "Friend");
    EXPECT_EQ(first.facebook_last_name, "");
    EXPECT_EQ(first.facebook_email, "");
    // IDs count up from 100000000000001, so the hundredth friend ends in 100. Together with the
    // front entry this shows that the file's order is kept.
    EXPECT_EQ(fb->FriendsList->back()->facebook_user_id, "100000000000100");
    EXPECT_TRUE(log.Contains("=== count : 100"));
    EXPECT_FALSE(log.Contains("=== count : 101"));

    // The token itself never reaches the log.
    auto token = bv::services::ServiceHub::Current().Social().CurrentAccessToken();
    ASSERT_TRUE(token.has_value());
    // Goes through each captured line rather than one expected message, since the token could slip
    // into any of them.
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find(token->tokenString), std::string::npos) << line;
}

TEST_F(FBConnectionTest, EachFriendsPictureFollowsAsThePortraitsCornerAtTheDrawnSize) {
    WriteFriends(3);
    StartSettled();
    LogInToSocialNetwork();
    FBConnection* fb = FBConnection::Instance;
    ASSERT_TRUE(fb->FriendsList.has_value());
    ASSERT_EQ(fb->FriendsList->size(), 3u);
    // The list is ready before its pictures are, so this polls until no friend has an empty
    // UserImage.
    ASSERT_TRUE(StepUntil([&] {
        for (const auto& user : *fb->FriendsList)
            if (!user->UserImage)
                return false;
        return true;
    }));
    for (const auto& user : *fb->FriendsList) {
        EXPECT_EQ(user->UserImage->width, FBConnection::DrawnPictureSide);
        EXPECT_EQ(user->UserImage->height, FBConnection::DrawnPictureSide);
        EXPECT_EQ(user->UserImage->name, user->facebook_user_id);
    }
    // The portrait as downloaded: its 500 x 500 top-left corner, shrunk, is what the friend holds.
    const auto& first = *fb->FriendsList->front();
    // Fetches the same portrait a second time, independently of FBConnection, to work out the
    // expected pixels. Of the 512 pixel width, the crop from 0 to 500 drops the last 12 columns
    // before shrinking.
    auto full = bv::HttpClient::GetPicture(bv::Settings::SocialGraphHost.Get() + first.facebook_user_id +
                                           "/picture?width=512&height=512");
    ASSERT_TRUE(StepUntil([&] { return full->Done(); }));
    ASSERT_TRUE(full->Ok());
    EXPECT_EQ(full->Picture()->width, 512);
    bv::Picture expected =
        bv::ShrinkPicture(bv::CropPicture(*full->Picture(), 0, 0, 500, 500), FBConnection::DrawnPictureSide);
    EXPECT_EQ(first.UserImage->rgba, expected.rgba);
}

TEST_F(FBConnectionTest, TheKeptLoginIsUsedQuietlyAfterARestart) {
    StartSettled();
    LogInToSocialNetwork();
    std::string id = FBConnection::Instance->GetFBID();
    ASSERT_FALSE(id.empty());

    // Starts capturing only after the first login, so the messages checked below can come only
    // from the restart.
    bv::LogCapture log;
    Restart();
    EXPECT_TRUE(log.Contains("Success: " + id));
    EXPECT_FALSE(log.Contains("Failure: Access Token could not be retrieved"));
    EXPECT_EQ(engine->Find("SocialDialog"), nullptr);
    EXPECT_TRUE(FBConnection::Instance->FriendListRetrieved);
}

TEST_F(FBConnectionTest, FriendsAnswersThatAreNotAListKeepWhatWasThere) {
    StartSettled();
    FBConnection* fb = FBConnection::Instance;
    bv::LogCapture log;

    // An answer without "data" still counts as retrieved, but the list stays unset rather than
    // becoming an empty one.
    fb->OnFriends(Answer(R"({"summary":{"total_count":0}})"));
    EXPECT_TRUE(fb->FriendListRetrieved);
    EXPECT_FALSE(fb->FriendsList.has_value());

    // Three entries give two friends: the object without an ID is kept with an empty ID, and the
    // bare number 3 is skipped.
    fb->OnFriends(Answer(R"({"data":[{"id":"7","name":"Ana Lima","first_name":"Ana"},{"name":"No Id"},3]})"));
    ASSERT_TRUE(fb->FriendsList.has_value());
    ASSERT_EQ(fb->FriendsList->size(), 2u);
    EXPECT_EQ((*fb->FriendsList)[1]->facebook_name, "No Id");
    EXPECT_EQ((*fb->FriendsList)[1]->facebook_user_id, "");

    struct Case {
        const char* raw;
        const char* error;
        const char* logged;
    };
    // An error, a "data" that is an object and a missing "data" are each logged differently, yet
    // none may replace the two friends from above.
    const Case cases[] = {
        {R"({"error":{"message":"Invalid OAuth access token."}})", "Invalid OAuth access token.",
         "Error fetching friends : Invalid OAuth access token."},
        {R"({"data":{"id":"7"}})", "", "The friends answer's data is not a list"},
        {R"({"paging":{}})", "", "=== friends : {\"paging\":{}}"},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so finding it true again proves that this very answer set it.
        fb->FriendListRetrieved = false;
        fb->OnFriends(Answer(c.raw, c.error));
        EXPECT_TRUE(fb->FriendListRetrieved) << c.raw;
        EXPECT_TRUE(log.Contains(c.logged)) << c.raw;
        ASSERT_TRUE(fb->FriendsList.has_value());
        EXPECT_EQ(fb->FriendsList->size(), 2u) << c.raw;
    }
}

TEST_F(FBConnectionTest, APictureThatCannotBeDownloadedIsLoggedAndNotHandedOn) {
    WriteFriends(1);
    StartSettled();
    FBConnection* fb = FBConnection::Instance;
    bv::LogCapture log;
    int calls = 0;
    bv::PicturePtr picture;
    fb->LoadImgFromId("100000000000001", [&](bv::PicturePtr p) { ++calls, picture = p; });
    fb->LoadImgFromId("999999", [&](bv::PicturePtr) { ++calls; });
    // The two downloads may finish in either order, so the wait needs both the one callback and
    // the logged error.
    ASSERT_TRUE(StepUntil([&] { return calls == 1 && log.Contains("LoadImgEnumerator Error: "); }));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, FBConnection::DrawnPictureSide);
    // Four bytes per pixel: red, green, blue and alpha.
    EXPECT_EQ(picture->rgba.size(),
              size_t(FBConnection::DrawnPictureSide) * FBConnection::DrawnPictureSide * 4);
    EXPECT_TRUE(log.Contains(" Id: 999999"));
    // Gives a late callback for the failed download ten more frames to arrive. The count must stay
    // at 1.
    Frames(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(FBConnectionTest, InvitationsGoToFriendsWhoDoNotPlayYet) {
    WriteFriends(1, 2);
    StartSettled();
    LogInToSocialNetwork();
    FBConnection* fb = FBConnection::Instance;
    bv::LogCapture log;

    fb->Invite();
    Settle();
    ASSERT_TRUE(Visible("SocialRequestDialog"));
    // Rows are numbered from 0, so two invitable friends means that row 1 exists and row 2
    // doesn't.
    EXPECT_NE(engine->Find("SocialRequestFriend1"), nullptr);  // the two who don't play
    EXPECT_EQ(engine->Find("SocialRequestFriend2"), nullptr);
    ASSERT_TRUE(Tap("SocialRequestCancel"));
    Settle();
    EXPECT_TRUE(log.Contains("Invite cancelled"));

    // Cancelling must leave the connection able to open a new dialog, so the second round goes
    // through to sending.
    fb->Invite();
    Settle();
    ASSERT_TRUE(Tap("SocialRequestFriend0"));
    ASSERT_TRUE(Tap("SocialRequestSend"));
    Settle();
    EXPECT_TRUE(log.Contains("Request sent"));
    // The capture spans both rounds, so this also shows that a cancelled invitation is not
    // reported as an error.
    EXPECT_FALSE(log.Contains("Invite Error"));
}

TEST_F(FBConnectionTest, SignOutLogsOutAndKeepsTheList) {
    WriteFriends(3);
    StartSettled();
    LogInToSocialNetwork();
    FBConnection* fb = FBConnection::Instance;
    ASSERT_TRUE(fb->FriendsList.has_value());
    fb->SignOut();
    // Checked without settling: signing out has to take effect before SignOut returns.
    EXPECT_FALSE(fb->isSignedIn());
    EXPECT_EQ(fb->GetFBID(), "");
    EXPECT_TRUE(fb->FriendListRetrieved);
    EXPECT_EQ(fb->FriendsList->size(), 3u);
}

TEST_F(FBConnectionTest, TheResetSignsOutOfTheSocialNetwork) {
    StartSettled();
    LogInToSocialNetwork();
    ASSERT_TRUE(FBConnection::Instance->isSignedIn());
    GameManager::instance->ResetGame();
    Settle();
    // Reads Instance again after the reset rather than using a pointer taken before it, as the
    // reset takes the game back to the splash scene.
    ASSERT_NE(FBConnection::Instance, nullptr);
    EXPECT_FALSE(FBConnection::Instance->isSignedIn());
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
}

}  // namespace
