// The sign-out asks first, from the hub and from the settings panel: only the confirmation signs
// out; cancelling, the dialog's close button and the back key leave the player signed in.
#include "game/menus/SignOutConfirm.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/BackKey.h"
#include "game/core/GameManager.h"
#include "services/auth/AuthService.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// One path through the dialog: where it is opened, how it is answered and whether the session must
// end.
struct Case {
    const char* name;
    const char* opener;  // the button that asks for the sign-out
    const char* answer;  // the dialog's button, or "back" for the back key
    bool signsOut;
};

class SignOutConfirmTest : public SignInFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(SignOutConfirmTest, OnlyTheConfirmationSignsOut) {
    const Case c = GetParam();
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    // A recognisable balance, saved before the dialog opens, for the check at the end that signing
    // out leaves the local profile alone.
    GameManager::instance->Player.Coin = 321;
    GameManager::instance->SavePlayer();
    auto& auth = bv::services::ServiceHub::Current().Auth();
    // Copied as a string, because a confirmed sign-out leaves no current user to read it from.
    const std::string user = auth.CurrentUser()->uid;
    Frames(1);
    // This button sits in the settings panel, which has to be opened and given its frames before
    // the tap.
    if (std::string(c.opener) == "LogOutBtn") {
        ASSERT_TRUE(Tap("SettingsBtn"));
        Frames(15);
    }

    ASSERT_TRUE(Tap(c.opener));
    Frames(15);
    bv::Node* dialog = engine->Find("SignOutConfirm");
    ASSERT_NE(dialog, nullptr);
    // Asking alone must change nothing: the dialog is up while the scene and the stored sign-in
    // are still there.
    EXPECT_TRUE(dialog->ActiveInHierarchy());
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    EXPECT_TRUE(Prefs().HasKey("Authenticated"));

    if (std::string(c.answer) == "back") {
        // Press must report true, meaning that something took the key.
        ASSERT_TRUE(bv::BackKey::Press());
    } else {
        // Searched inside the dialog, so a button of the same name elsewhere in the scene cannot
        // be hit.
        bv::Node* button = dialog->Find(c.answer);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->Get<bv::Button>()->Click());
    }
    // The frames let the dialog and any scene change run; Settle then waits for the sign-in
    // services to finish what the answer started.
    Frames(30);
    Settle();

    if (c.signsOut) {
        EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
        EXPECT_FALSE(Prefs().HasKey("Authenticated"));
        EXPECT_FALSE(auth.CurrentUser().has_value());
        EXPECT_TRUE(Visible("AuthenticationSection"));
    } else {
        // A closed dialog must be gone from the scene, not merely hidden.
        EXPECT_EQ(engine->Find("SignOutConfirm"), nullptr);
        EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
        EXPECT_EQ(Prefs().GetString("Authenticated"), "Guest");
        // Stops here when there is no user, since the next line reads the user's ID.
        ASSERT_TRUE(auth.CurrentUser().has_value());
        EXPECT_EQ(auth.CurrentUser()->uid, user);
    }
    EXPECT_EQ(GameManager::instance->Player.Coin, 321);  // the local profile stays either way
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SignOutConfirmTest,
                         ::testing::Values(Case{"HubConfirm", "SignOutBtn", "SignOutConfirmBtn", true},
                                           Case{"HubCancel", "SignOutBtn", "SignOutCancelBtn", false},
                                           Case{"HubClose", "SignOutBtn", "CloseBtn", false},
                                           Case{"HubBackKey", "SignOutBtn", "back", false},
                                           Case{"SettingsConfirm", "LogOutBtn", "SignOutConfirmBtn", true},
                                           Case{"SettingsCancel", "LogOutBtn", "SignOutCancelBtn", false},
                                           Case{"SettingsBackKey", "LogOutBtn", "back", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
