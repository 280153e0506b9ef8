/*
 * Plays sign-in from the splash screen through to the main menu: a test starts the game, taps
 * nodes or calls the splash manager directly, lets the services settle, then checks the active
 * scene, the game's player state, the authentication service's user and the stored "Authenticated"
 * preference. The fixture supplies the engine, the data directory and the stepping helpers. Tests
 * that need a later start with altered files drop the engine first, then close the service hub,
 * and only then delete files. The managers and services are reached through globals, so each test
 * fetches them after the start they belong to.
 */
#include "game/cloud/SplashScreenManager.h"
#include "game/menus/MainMenuManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/Settings.h"
#include "engine/UiComponents.h"
#include "game/cloud/FBConnection.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "services/auth/AuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/identity/IdentityService.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

using SplashScreenManagerTest = SignInFixture;

// Looks the service up in the current hub at each call instead of keeping it, because some tests
// close the hub and start again.
bv::services::AuthService& AuthOf() {
    return bv::services::ServiceHub::Current().Auth();
}

// Reads the loading bar, where 1 is full. The node is dereferenced unchecked, so call it only
// while the scene with the slider is active.
float Bar(bv::Engine& engine) {
    return engine.Find("LoadingSlider")->Get<bv::Slider>()->Value();
}

TEST_F(SplashScreenManagerTest, FirstStartShowsTheMethodChoiceWithAFullBar) {
    StartSettled();
    SplashScreenManager* splash = SplashScreenManager::instance;
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(Visible("AuthenticationSection"));
    EXPECT_FALSE(Visible("SplashScreen"));
    EXPECT_FALSE(Visible("BlockerScreen"));
    EXPECT_FLOAT_EQ(Bar(*engine), 1);
    EXPECT_EQ(GameManager::instance->auth, Auth::None);
    EXPECT_FALSE(AuthOf().CurrentUser().has_value());
    EXPECT_FALSE(splash->isSignedIn);
    EXPECT_GE(splash->LoadingTxt.size(), 2u);
    // 300 frames are 5 s at 60 frames per second, far beyond the 2 s the bar takes to fill, so a
    // full bar without a user must not open the menu.
    Frames(300);
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
}

TEST_F(SplashScreenManagerTest, AStoredGuestIsTheSameUserAfterARestartAndWaitsForTheFullBar) {
    bv::LogCapture log;
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");  // the bar was already full
    std::string guest = GameManager::instance->PlayerId;
    ASSERT_FALSE(guest.empty());
    EXPECT_TRUE(log.Contains("Signed in " + guest));

    // Emptied so that the check for a missing "User signed in successfully" covers the second
    // start alone.
    log.Clear();
    Restart();
    EXPECT_EQ(GameManager::instance->auth, Auth::Guest);
    EXPECT_EQ(GameManager::instance->PlayerId, guest);
    EXPECT_TRUE(SplashScreenManager::instance->isSignedIn);
    EXPECT_FALSE(log.Contains("User signed in successfully"));  // no second anonymous user
    EXPECT_FALSE(Visible("AuthenticationSection"));
    EXPECT_TRUE(Visible("SplashScreen"));

    // The bar fills over 2 s (120 frames) from the frame the splash started.
    int left = static_cast<int>(std::lround((1 - Bar(*engine)) * 120));
    // More than 100 frames left means the restart used up little of the bar, so the wait can still
    // be observed. With the bar at 0.05, for example, left is 0.95 * 120 = 114.
    ASSERT_GT(left, 100);
    // Stops two frames short of the computed end, and the four frames further down go two past it,
    // which leaves room for rounding. With left at 114, the splash must still show after 112
    // frames and the menu must be open after 116.
    Frames(left - 2);
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
    EXPECT_LT(Bar(*engine), 1);
    Frames(4);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

TEST_F(SplashScreenManagerTest, TheLoadingTextNeverShowsTheSameEntryTwiceInARow) {
    StartSettled();
    SplashScreenManager* splash = SplashScreenManager::instance;
    // Started by hand, since a first start without a user shows the method choice instead of the
    // splash.
    splash->StartSplashScreen();
    bv::Text* text = engine->Find("loadingTxt")->Get<bv::Text>();
    std::string shown = text->text;
    EXPECT_EQ(shown.find('.'), std::string::npos);
    for (int second = 0; second < 40; ++second) {
        Frames(60);
        // Guards the substr below: on a shorter text the unsigned size() - 2 would wrap around and
        // substr would throw.
        ASSERT_GE(text->text.size(), 2u);
        EXPECT_EQ(text->text.substr(text->text.size() - 2), "..");
        // The first text has no dots while later ones end in "..", so the first is given them
        // before the comparison. Without that, "Loading" followed by "Loading.." would pass as two
        // different entries.
        EXPECT_NE(text->text, shown.back() == '.' ? shown : shown + "..");
        shown = text->text;
    }
}

TEST_F(SplashScreenManagerTest, AStoredGoogleMethodSignsInSilentlyWhenTheSessionIsGone) {
    StartSettled();
    SignInWithNewGoogleAccount();
    std::string user = GameManager::instance->PlayerId;
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Authenticated"), "Google");
    EXPECT_EQ(*GameManager::instance->Player.Name, "Player 1");
    EXPECT_FALSE(GameManager::instance->FBSignInGift);  // only a social sign-in gives the gift

    // A lost session (the provider's grant stays): the sign-in asks the provider without a screen.
    engine.reset();
    bv::services::ServiceHub::Close();
    std::filesystem::remove(dir / "auth-session");
    bv::LogCapture log;
    StartSettled();
    EXPECT_TRUE(log.Contains("Calling SignIn Silently"));
    EXPECT_TRUE(log.Contains("Welcome: Player 1!"));
    EXPECT_EQ(engine->Find("IdentityDialog"), nullptr);
    EXPECT_EQ(GameManager::instance->PlayerId, user);
    // Five frames more than the 120 the bar needs, as this start has to wait for the bar before
    // the menu opens.
    Frames(125);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

TEST_F(SplashScreenManagerTest, AFailedGoogleSignInAtStartUpBringsTheMethodChoiceBack) {
    StartSettled();
    SignInWithNewGoogleAccount();
    engine.reset();
    bv::services::ServiceHub::Close();
    std::filesystem::remove(dir / "auth-session");
    // With the grant gone as well as the session, the silent sign-in has nothing to go on and ends
    // in SignInRequired.
    std::filesystem::remove(dir / "identity-grant");
    bv::LogCapture log;
    StartSettled();
    EXPECT_TRUE(log.Contains("Got Error: SignInRequired"));
    EXPECT_TRUE(Visible("AuthenticationSection"));
    EXPECT_FALSE(Visible("SplashScreen"));
    EXPECT_EQ(GameManager::instance->auth, Auth::None);
    // The failure resets the method in memory but leaves the stored one as it was.
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Authenticated"), "Google");
    Frames(200);
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
}

TEST_F(SplashScreenManagerTest, ASocialSignInCountsTheRefusedRelinkAsLinkedAndGivesTheGift) {
    StartSettled();
    LogInToSocialNetwork();
    // The main menu pays the gift when it first shows.
    EXPECT_FALSE(GameManager::instance->FBSignInGift);
    EXPECT_EQ(GameManager::instance->Player.Coin, 40 + MainMenuManager::SignInGiftCoins);
    EXPECT_FALSE(SplashScreenManager::instance->isLinking);
    EXPECT_EQ(GameManager::instance->auth, Auth::None);  // chosen on screen, not from the store
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

TEST_F(SplashScreenManagerTest, AGuestWhoConnectsTheSocialNetworkLaterBecomesTheSocialUser) {
    bv::LogCapture log;
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    std::string guest = GameManager::instance->PlayerId;
    GameManager::instance->Player.Coin = 777;
    SplashScreenManager* splash = SplashScreenManager::instance;

    // Blocked while signed in, as the matchmaking screen finds it before it clears the flag.
    splash->FacebookSignIn("not-a-token");
    Settle();
    // The uid is unchanged, so the call made while isSignedIn was set did not replace the guest.
    EXPECT_EQ(AuthOf().CurrentUser()->uid, guest);

    // Only the flag is cleared; the guest is still the service's user, which is why the log must
    // later show that guest being signed out.
    splash->isSignedIn = false;
    FBConnection::Instance->LoginWithReadPermission();
    Settle();
    ASSERT_TRUE(Tap("SocialNewAccount"));
    Settle();
    ASSERT_TRUE(Tap("SocialContinue"));
    Settle();
    EXPECT_TRUE(log.Contains("Signed out " + guest));
    ASSERT_TRUE(AuthOf().CurrentUser().has_value());
    EXPECT_NE(AuthOf().CurrentUser()->uid, guest);
    EXPECT_EQ(GameManager::instance->PlayerId, AuthOf().CurrentUser()->uid);
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Authenticated"), "Facebook");
    EXPECT_EQ(GameManager::instance->Player.Coin, 777);  // the profile stays, merged into the new user's
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

TEST_F(SplashScreenManagerTest, ALinkRefusedForAnotherUsersCredentialLeavesTheGiftAlone) {
    StartSettled();
    SignInWithNewGoogleAccount();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    std::string googleUser = GameManager::instance->PlayerId;

    // A second user, then the first user's Google credential offered to it.
    SplashScreenManager* splash = SplashScreenManager::instance;
    std::optional<bv::services::Credential> credential;
    auto& identity = bv::services::ServiceHub::Current().Identity();
    identity.SignInSilently([&](const bv::services::IdentityOutcome& outcome) {
        ASSERT_TRUE(outcome.Succeeded());
        credential = bv::services::GoogleCredential(outcome.idToken);
    });
    Settle();
    // An ASSERT inside the callback leaves only the callback, so the test itself has to stop here
    // if no credential arrived.
    ASSERT_TRUE(credential.has_value());
    AuthOf().SignOut();
    splash->isSignedIn = false;
    splash->GuestSignIn();
    Settle();
    ASSERT_NE(AuthOf().CurrentUser()->uid, googleUser);

    bv::LogCapture log;
    // Both flags are set beforehand so the outcome is visible: the refused link must clear
    // isLinking and leave the gift flag true.
    GameManager::instance->FBSignInGift = true;
    splash->isLinking = true;
    splash->LinkAccount(*credential, false);
    Settle();
    EXPECT_TRUE(
        log.Contains("LinkWithCredentialAsync encountered an error: This credential is already "
                     "associated with a different user account."));
    EXPECT_FALSE(splash->isLinking);
    EXPECT_TRUE(GameManager::instance->FBSignInGift);
}

TEST_F(SplashScreenManagerTest, ASocialSignInFromMatchmakingHandsThatScreenTheFriends) {
    WriteFriends(2);
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Frames(2);
    ASSERT_EQ(engine->ActiveSceneName(), "02_MatchMaking");
    // A fatal failure inside the helper returns only from the helper; this wrapper ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(LogInToSocialNetwork());
    Frames(10);
    Settle();
    EXPECT_EQ(engine->ActiveSceneName(), "02_MatchMaking");
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Authenticated"), "Facebook");
    ASSERT_TRUE(FBConnection::Instance->FriendsList.has_value());
    bv::Node* rows = engine->Find("FriendParent");
    ASSERT_NE(rows, nullptr);
    int shown = 0;
    // Counts only rows that are active in the hierarchy, so hidden ones do not add to the two
    // friends written at the start.
    for (const auto& row : rows->Children())
        shown += row->Name() == "FriendRow" && row->ActiveInHierarchy();
    EXPECT_EQ(shown, 2);
}

TEST_F(SplashScreenManagerTest, ASignInWithTheMenuOpenDoesNotReloadIt) {
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    int loads = 0;
    // Installed once the menu is open, so the count covers only loads caused by the second
    // sign-in.
    LevelManager::instance->OnNewLevelLoaded = [&](const std::string&) { ++loads; };
    SplashScreenManager* splash = SplashScreenManager::instance;
    AuthOf().SignOut();
    splash->isSignedIn = false;
    splash->GuestSignIn();
    Settle();
    // 180 frames are 3 s, longer than the bar's 2 s, so a load held back until the bar is full
    // would be counted too.
    Frames(180);
    EXPECT_TRUE(splash->isSignedIn);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

// The leaderboard entry published at the first sign-in carries the account's name and picture,
// and the hub shows that picture.
TEST_F(SplashScreenManagerTest, TheFirstSignInPublishesTheAccountsNameAndPicture) {
    // Both methods run the same checks, and each pass ends by wiping the data directory so that
    // the next one begins as a first start.
    for (const char* method : {"Google", "Facebook"}) {
        SCOPED_TRACE(method);
        StartSettled();
        if (std::string(method) == "Google")
            SignInWithNewGoogleAccount();
        else
            LogInToSocialNetwork();
        auto user = AuthOf().CurrentUser();
        ASSERT_TRUE(user.has_value());
        EXPECT_EQ(user->displayName, "Player 1");
        EXPECT_NE(user->photoUrl, "");
        const Leaderboard& own = GameManager::instance->Leaderboard;
        EXPECT_EQ(own.Name, "Player 1");
        // A missing link compares as "", which cannot match because the picture address was just
        // checked to be non-empty.
        EXPECT_EQ(own.Link.value_or(""), user->photoUrl);
        std::optional<std::string> published;
        auto leader =
            bv::services::ServiceHub::Current().Database("leader", bv::Settings::LeaderDatabaseUrl.Get());
        // Each try issues a fresh read and settles. An entry that does not yet contain the name
        // counts as not published, so polling goes on until the name is there.
        ASSERT_TRUE(StepUntil([&] {
            leader->Reference(user->uid).GetValue(
                [&](const auto& snapshot, const auto&) { published = snapshot.GetRawJsonValue(); });
            Settle();
            return published && published->find("Player 1") != std::string::npos;
        }));
        auto entry = bv::FromJsonText<Leaderboard>(*published);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->Name, "Player 1");
        EXPECT_EQ(entry->Link.value_or(""), user->photoUrl);
        // The hub shows the account's picture.
        EXPECT_TRUE(StepUntil([] { return GameManager::instance->PlayerPic != nullptr; }));
        // The engine, the HTTP client and the hub are shut down before their directory is removed
        // and created anew.
        engine.reset();
        bv::HttpClient::Shutdown();
        bv::services::ServiceHub::Close();
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
    }
}

TEST_F(SplashScreenManagerTest, TheSignedInAccountNamesTheProfile) {
    StartSettled();
    LogInToSocialNetwork();
    const Player& player = GameManager::instance->Player;
    EXPECT_EQ(*player.Name, "Player 1");
    ASSERT_TRUE(player.ProfileLink.has_value());
    EXPECT_NE(player.ProfileLink->find("/picture"), std::string::npos);
    // The guest name is a field of its own and keeps its value beside the account's name.
    EXPECT_EQ(*player.GuestName, "Guesta1b2c3");
}

}  // namespace
