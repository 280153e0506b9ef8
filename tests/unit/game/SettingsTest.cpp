// The settings panel on the main menu of a signed-in game: what it shows, the sound and music
// switches (stored at once, restored after a restart, muting the music), the notification switch
// stored only on closing, the document links and the sign-out.
#include "game/menus/Settings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/AudioSource.h"
#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/SoundCheck.h"
#include "game/menus/SoundManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "services/auth/AuthService.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Drives a whole game through its named buttons. Music and Profile look up the manager's instance
// on each call, because Restart and sign-out replace the managers and a kept reference would point
// at the old ones.
class SettingsPanelTest : public SignInFixture {
  protected:
    // A guest on the main menu with the panel open from its settings button.
    void OpenPanel() {
        // Starts a game only when there is none, so tests can call this again after Close or
        // Restart, or after starting one themselves. A failed ASSERT in here leaves only this
        // helper, not the calling test.
        if (!engine) {
            StartSettled();
            ASSERT_TRUE(Tap("GuestBtn"));
            Settle();
        }
        ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
        Frames(1);
        ASSERT_TRUE(Tap("SettingsBtn"));
        ASSERT_NE(Panel(), nullptr);
    }
    // Null once the panel has gone, which is how a test sees that it closed. Close uses the result
    // unchecked, so the panel must be open by then.
    Settings* Panel() {
        bv::Node* node = engine->Find("Settings");
        return node ? node->Get<Settings>() : nullptr;
    }
    // 0 while the switch is on, 1 while it is off.
    float Mark(const std::string& button) { return Settings::OffMarkAlpha(*engine->Find(button)); }
    bv::AudioSource& Music() { return *SoundManager::instance->audioSource; }
    Player& Profile() { return GameManager::instance->Player; }
    // Reads the saved JSON instead of the live Player, so a change made in memory but not saved
    // shows as a mismatch.
    std::string StoredProfileString(const std::string& field) {
        return bv::Json::parse(Prefs().GetString("Player")).at(field).get<std::string>();
    }
    void Close() {
        Panel()->OnClose();
        Frames(30);
    }

    bv::LogCapture log;
};

TEST_F(SettingsPanelTest, TheSettingsButtonOpensThePanelWithTheGuestNameAndTheSwitches) {
    OpenPanel();
    EXPECT_TRUE(Visible("Settings"));
    EXPECT_EQ(engine->Find("UserName")->Get<bv::Text>()->text, Profile().GuestName.value_or("?"));
    EXPECT_FALSE(Visible("ProfilePic"));
    EXPECT_EQ(Mark("SoundButton"), 0);
    EXPECT_EQ(Mark("MusicButton"), 0);
    EXPECT_EQ(Mark("VibrateButton"), 0);  // a first start switches notifications on
    // The fallback of -1 keeps a missing key from passing as 0 or 1.
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 1);
    EXPECT_FALSE(Panel()->wasNotificationChanged);

    Close();
    EXPECT_EQ(Panel(), nullptr);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
}

TEST_F(SettingsPanelTest, AGoogleOrSocialPlayerSeesTheProfileName) {
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    Profile().Name = "Ada Lovelace";
    for (auto [method, shown] : {std::pair{"Google", "Ada Lovelace"}, std::pair{"Guest", ""}}) {
        // Written before the panel opens and followed by Close, so each round checks a newly
        // opened panel. For Guest the expected name falls back to GuestName.
        Prefs().SetString("Authenticated", method);
        OpenPanel();
        const std::string expected = *shown ? shown : Profile().GuestName.value_or("?");
        EXPECT_EQ(engine->Find("UserName")->Get<bv::Text>()->text, expected) << method;
        Close();
    }
}

TEST_F(SettingsPanelTest, SoundAndMusicSwitchesAreStoredAtOnceAndRestoredAfterARestart) {
    OpenPanel();
    bv::Node* effectNode = engine->SceneRoot().CreateChild("Click");
    auto* effect = effectNode->Add<bv::AudioSource>();
    effectNode->Add<SoundCheck>();
    // Without these two checks the later mute checks would prove little, since the music could
    // have been silent from the start.
    ASSERT_TRUE(Music().IsPlaying());
    ASSERT_FALSE(Music().Mute());

    ASSERT_TRUE(Tap("SoundButton"));
    EXPECT_EQ(Prefs().GetInt("Sound"), 0);
    EXPECT_EQ(Mark("SoundButton"), 1);
    EXPECT_TRUE(effect->Mute());

    ASSERT_TRUE(Tap("MusicButton"));
    EXPECT_EQ(Prefs().GetInt("Music"), 0);
    EXPECT_EQ(Mark("MusicButton"), 1);
    EXPECT_TRUE(Music().Mute());  // the playing music goes silent at once

    Restart();  // the stored sign-in opens the menu again once the splash bar is full
    ASSERT_TRUE(StepUntil([this] { return engine->ActiveSceneName() == "01_MainMenu"; }));
    EXPECT_FALSE(SoundManager::isSoundEnabled);
    EXPECT_FALSE(SoundManager::isMusicEnabled);
    EXPECT_TRUE(Music().Mute());
    OpenPanel();
    EXPECT_EQ(Mark("SoundButton"), 1);
    EXPECT_EQ(Mark("MusicButton"), 1);

    ASSERT_TRUE(Tap("MusicButton"));
    EXPECT_EQ(Prefs().GetInt("Music"), 1);
    EXPECT_EQ(Mark("MusicButton"), 0);
    EXPECT_FALSE(Music().Mute());
}

TEST_F(SettingsPanelTest, TheNotificationSwitchIsStoredAndPublishedOnlyOnClosing) {
    OpenPanel();
    // The push ID has its own preference key, and the profile holds a copy. Switching off changes
    // only that copy, so the second round below gets push-4711 back without setting it again.
    Prefs().SetString("OneSignalId", "push-4711");
    ASSERT_TRUE(Tap("VibrateButton"));
    EXPECT_FALSE(OneSignalManager::instance->isEnabled);
    EXPECT_EQ(Mark("VibrateButton"), 1);
    // The tap reaches OneSignalManager and the mark at once, but the stored value stays at the old
    // 1 until Close.
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 1);

    Close();
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 0);
    EXPECT_EQ(Profile().OneSignalId.value_or("none"), "");
    EXPECT_EQ(StoredProfileString("OneSignalId"), "");

    OpenPanel();
    ASSERT_TRUE(Tap("VibrateButton"));
    EXPECT_TRUE(OneSignalManager::instance->isEnabled);
    EXPECT_EQ(Mark("VibrateButton"), 0);
    Close();
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 1);
    EXPECT_EQ(Profile().OneSignalId.value_or(""), "push-4711");
    EXPECT_EQ(StoredProfileString("OneSignalId"), "push-4711");
}

TEST_F(SettingsPanelTest, TogglingNotificationsTwiceStillCountsAsAChange) {
    OpenPanel();
    Prefs().SetString("OneSignalId", "push-1");
    ASSERT_TRUE(Tap("VibrateButton"));
    // The second tap returns the switch to on, yet wasNotificationChanged stays set, so Close
    // stores and publishes again. Comparing the final value with the stored one instead would find
    // no difference and leave push-1 out of the profile.
    ASSERT_TRUE(Tap("VibrateButton"));
    EXPECT_TRUE(Panel()->wasNotificationChanged);
    Close();
    // Stored again and published: the push ID is copied into the profile.
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 1);
    EXPECT_EQ(StoredProfileString("OneSignalId"), "push-1");
}

TEST_F(SettingsPanelTest, LeavingThePanelAnotherWayDropsTheNotificationChange) {
    OpenPanel();
    ASSERT_TRUE(Tap("VibrateButton"));
    // Loading another scene removes the panel without OnClose, the step that stores the switch, so
    // the preference keeps its 1.
    LevelManager::instance->LoadLevel("05_Category");
    Frames(2);
    EXPECT_EQ(Prefs().GetInt("Notification", -1), 1);
}

TEST_F(SettingsPanelTest, TheDocumentLinksOpenTheConfiguredAddresses) {
    // bv::Settings is the engine's configuration, not the panel class Settings. Its values are
    // static, so they are reset at the end or later tests would see them.
    bv::Settings::PrivacyPolicyUrl.Set("https://brainvoy.local/privacy");
    bv::Settings::TermsUrl.Set("https://brainvoy.local/terms");
    OpenPanel();
    ASSERT_TRUE(Tap("PrivacyPolicyBtn"));
    EXPECT_TRUE(log.Contains("Open URL: https://brainvoy.local/privacy"));
    ASSERT_TRUE(Tap("TermsBtn"));
    EXPECT_TRUE(log.Contains("Open URL: https://brainvoy.local/terms"));
    bv::Settings::PrivacyPolicyUrl.Reset();
    bv::Settings::TermsUrl.Reset();
}

TEST_F(SettingsPanelTest, SignOutGoesToTheStartUpSceneAndKeepsTheLocalProfile) {
    OpenPanel();
    Profile().Coin = 321;
    // Sign-out leads to a new GameManager that loads the stored profile, so 321 survives only
    // because it is saved here.
    GameManager::instance->SavePlayer();

    ASSERT_TRUE(Tap("LogOutBtn"));
    ASSERT_TRUE(Tap("SignOutConfirmBtn"));
    EXPECT_TRUE(log.Contains("Authenticated : Guest"));
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
    EXPECT_FALSE(Prefs().HasKey("Authenticated"));
    EXPECT_EQ(MainMenuManager::instance, nullptr);
    Settle();
    EXPECT_FALSE(bv::services::ServiceHub::Current().Auth().CurrentUser().has_value());
    EXPECT_TRUE(Visible("AuthenticationSection"));
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_EQ(Profile().Coin, 321);
    ASSERT_NE(SoundManager::instance, nullptr);  // the start-up scene made a new one
    EXPECT_TRUE(Music().IsPlaying());
}

}  // namespace
