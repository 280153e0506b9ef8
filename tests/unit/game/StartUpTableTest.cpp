// Every start-up, as a table: the stored method against the session the authentication service
// kept from the last run against what the player does with the screen that comes up. Each row
// plays the earlier runs through the game's own sign-in screens on the embedded services, then
// starts once more and must end, within 10 s of game time, in the main menu with a signed-in user
// or in the method choice with nobody signed in; the menu never shows without a user, and from
// the method choice a guest sign-in still works.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "backend/auth/AuthBackend.h"
#include "engine/Settings.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "services/auth/AuthService.h"
#include "services/common/SecretFile.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

enum class Session { None, Valid, OtherUser, ExpiredSocial };
enum class Action { Accept, Cancel, Another };
enum class End { Menu, Choice };
// Whose user the menu must hold: the account of the stored method from the earlier runs, or a
// user this start made (a new guest, or the account picked on the screen).
enum class Who { Earlier, New };

struct Row {
    const char* stored;  // "" when no method is stored
    Session session;
    Action action;
    End end;
    Who who;
};

std::string SessionName(Session s) {
    switch (s) {
        case Session::None:
            return "NoSession";
        case Session::Valid:
            return "ValidSession";
        case Session::OtherUser:
            return "OtherUsersSession";
        case Session::ExpiredSocial:
            return "ExpiredSocialToken";
    }
    return "";
}

std::string ActionName(Action a) {
    switch (a) {
        case Action::Accept:
            return "Accept";
        case Action::Cancel:
            return "Cancel";
        case Action::Another:
            return "Another";
    }
    return "";
}

bv::services::AuthService& AuthOf() {
    return bv::services::ServiceHub::Current().Auth();
}

class StartUpTableTest : public SignInFixture, public ::testing::WithParamInterface<Row> {
  protected:
    std::string googleUser, socialUser, guestUser, socialAccount;

    std::optional<std::string> CurrentUid() {
        auto user = AuthOf().CurrentUser();
        return user ? std::optional<std::string>(user->uid) : std::nullopt;
    }
    // Signs in with `method` from the method choice and returns the user once the menu is open.
    std::string SignInFromTheChoice(const std::string& method) {
        EXPECT_TRUE(Visible("AuthenticationSection"));
        if (method == "Google") {
            SignInWithNewGoogleAccount();
        } else if (method == "Facebook") {
            LogInToSocialNetwork();
            socialAccount = FBConnection::Instance->GetFBID();
        } else {
            EXPECT_TRUE(Tap("GuestBtn"));
            Settle();
        }
        Frames(10);
        Settle();
        EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu") << method;
        return CurrentUid().value_or("");
    }
    // The next start shows the method choice again (no stored method: the kept session goes).
    void ForgetTheMethodAndRestart() {
        Prefs().DeleteKey("Authenticated");
        Prefs().Flush();
        Restart();
    }
    void SignInAs(const std::string& method) {
        std::string uid = SignInFromTheChoice(method);
        (method == "Google" ? googleUser : method == "Facebook" ? socialUser : guestUser) = uid;
    }
    // The social network's kept login, replaced by one of the same account that ran out.
    void ExpireTheSocialLogin() {
        bv::backend::AuthConfig config{dir.Path().string(), bv::Settings::OAuthWebClientId.Get(),
                                       bv::Settings::SocialAppId.Get(),
                                       [] { return int64_t{1'000'000'000}; }};
        std::string error;
        auto issuer = bv::backend::AuthBackend::Open(config, &error);
        ASSERT_TRUE(issuer) << error;
        std::string token = issuer->IssueAccessToken(socialAccount, "Player 1", "", 3600);
        ASSERT_TRUE(bv::services::SecretFile::Write((dir / "social-token").string(), token));
    }
    // Plays the earlier runs that leave `row.session` behind, with `row.stored` stored.
    void Prepare(const Row& row) {
        const std::string stored = row.stored;
        StartSettled();
        std::string last;
        switch (row.session) {
            case Session::None:
            case Session::Valid:
                last = stored.empty() ? (row.session == Session::Valid ? "Guest" : "") : stored;
                break;
            case Session::OtherUser:
                last = stored == "Guest" ? "Google" : "Guest";
                break;
            case Session::ExpiredSocial:
                last = "Facebook";
                break;
        }
        // The stored method's account exists (and the provider remembers it) before the last run.
        if ((stored == "Google" || stored == "Facebook") && last != stored) {
            SignInAs(stored);
            ForgetTheMethodAndRestart();
        }
        if (!last.empty())
            SignInAs(last);
        engine.reset();
        bv::HttpClient::Shutdown();
        bv::services::ServiceHub::Close();
        if (row.session == Session::None)
            std::filesystem::remove(dir / "auth-session");
        if (row.session == Session::ExpiredSocial)
            ExpireTheSocialLogin();
        if (stored.empty()) {
            Prefs().DeleteKey("Authenticated");
        } else {
            Prefs().SetString("Authenticated", stored);
        }
        Prefs().Flush();
    }
    // Steps `frames` frames, each after the services answered, checking that the menu never
    // shows without a signed-in user.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            SplashScreenManager::WaitForSignInServices();
            Frames(1);
            if (engine->ActiveSceneName() == "01_MainMenu")
                ASSERT_TRUE(CurrentUid().has_value()) << "the menu is open with nobody signed in";
        }
    }
    void PickAnAccount(const std::string& prefix) {
        if (!Tap(prefix + "Account0"))
            ASSERT_TRUE(Tap(prefix + "NewAccount"));
        Run(2);
        ASSERT_TRUE(Tap(prefix + "Continue"));
    }
    // What the player does with what came up: a provider's screen or the method choice.
    void Act(Action action) {
        for (const char* prefix : {"Social", "Identity"}) {
            if (!Visible(std::string(prefix) + "Dialog"))
                continue;
            if (action == Action::Accept) {
                PickAnAccount(prefix);
                return;
            }
            ASSERT_TRUE(Tap(std::string(prefix) + "Cancel"));
            Run(3);
            if (action == Action::Another) {
                ASSERT_TRUE(Tap(std::string(prefix) == "Social" ? "GuestBtn" : "FacebookBtn"));
                Run(3);
                if (Visible("SocialDialog"))
                    PickAnAccount("Social");
            }
            return;
        }
        if (!Visible("AuthenticationSection"))
            return;
        if (action == Action::Accept) {
            ASSERT_TRUE(Tap("GuestBtn"));
        } else if (action == Action::Another) {
            ASSERT_TRUE(Tap("GoogleBtn"));
            Run(3);
            PickAnAccount("Identity");
        }
    }
};

TEST_P(StartUpTableTest, EndsSignedInInTheMenuOrSignedOutInTheChoice) {
    const Row row = GetParam();
    Prepare(row);
    const std::string earlier = std::string(row.stored) == "Google"     ? googleUser
                                : std::string(row.stored) == "Facebook" ? socialUser
                                                                        : guestUser;

    StartGame();
    Run(30);
    ASSERT_NO_FATAL_FAILURE(Act(row.action));
    Run(600 - 30);

    SplashScreenManager* splash = SplashScreenManager::instance;
    ASSERT_NE(splash, nullptr);
    if (row.end == End::Menu) {
        ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
        ASSERT_TRUE(CurrentUid().has_value());
        EXPECT_EQ(GameManager::instance->PlayerId, *CurrentUid());
        EXPECT_TRUE(splash->isSignedIn);
        if (row.who == Who::Earlier)
            EXPECT_EQ(*CurrentUid(), earlier);
        else
            EXPECT_NE(*CurrentUid(), earlier);
        return;
    }
    ASSERT_EQ(engine->ActiveSceneName(), "00_Splash");
    EXPECT_TRUE(Visible("AuthenticationSection"));
    EXPECT_FALSE(Visible("SplashScreen"));
    EXPECT_FALSE(CurrentUid().has_value());
    EXPECT_FALSE(splash->isSignedIn);
    // Nothing is left blocking the choice: a guest sign-in opens the menu.
    ASSERT_TRUE(Tap("GuestBtn"));
    Run(60);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    EXPECT_TRUE(CurrentUid().has_value());
}

using S = Session;
using A = Action;
constexpr End M = End::Menu;
constexpr End C = End::Choice;
constexpr Who E = Who::Earlier;
constexpr Who N = Who::New;

// Without a stored method the kept session is signed out and the choice shows: accept is a guest
// sign-in, another method is a Google one. A stored method signs in again without a screen, with
// the kept session when it is of that method's kind; only a social login that ran out asks.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartUpTableTest,
    ::testing::Values(
        Row{"", S::None, A::Accept, M, N}, Row{"", S::None, A::Cancel, C, N},
        Row{"", S::None, A::Another, M, N}, Row{"", S::Valid, A::Accept, M, N},
        Row{"", S::Valid, A::Cancel, C, N}, Row{"", S::Valid, A::Another, M, N},
        Row{"", S::OtherUser, A::Accept, M, N}, Row{"", S::OtherUser, A::Cancel, C, N},
        Row{"", S::OtherUser, A::Another, M, N}, Row{"", S::ExpiredSocial, A::Accept, M, N},
        Row{"", S::ExpiredSocial, A::Cancel, C, N}, Row{"", S::ExpiredSocial, A::Another, M, N},

        Row{"Guest", S::None, A::Accept, M, N}, Row{"Guest", S::None, A::Cancel, M, N},
        Row{"Guest", S::None, A::Another, M, N}, Row{"Guest", S::Valid, A::Accept, M, E},
        Row{"Guest", S::Valid, A::Cancel, M, E}, Row{"Guest", S::Valid, A::Another, M, E},
        Row{"Guest", S::OtherUser, A::Accept, M, N}, Row{"Guest", S::OtherUser, A::Cancel, M, N},
        Row{"Guest", S::OtherUser, A::Another, M, N}, Row{"Guest", S::ExpiredSocial, A::Accept, M, N},
        Row{"Guest", S::ExpiredSocial, A::Cancel, M, N}, Row{"Guest", S::ExpiredSocial, A::Another, M, N},

        Row{"Google", S::None, A::Accept, M, E}, Row{"Google", S::None, A::Cancel, M, E},
        Row{"Google", S::None, A::Another, M, E}, Row{"Google", S::Valid, A::Accept, M, E},
        Row{"Google", S::Valid, A::Cancel, M, E}, Row{"Google", S::Valid, A::Another, M, E},
        Row{"Google", S::OtherUser, A::Accept, M, E}, Row{"Google", S::OtherUser, A::Cancel, M, E},
        Row{"Google", S::OtherUser, A::Another, M, E}, Row{"Google", S::ExpiredSocial, A::Accept, M, E},
        Row{"Google", S::ExpiredSocial, A::Cancel, M, E}, Row{"Google", S::ExpiredSocial, A::Another, M, E},

        Row{"Facebook", S::None, A::Accept, M, E}, Row{"Facebook", S::None, A::Cancel, M, E},
        Row{"Facebook", S::None, A::Another, M, E}, Row{"Facebook", S::Valid, A::Accept, M, E},
        Row{"Facebook", S::Valid, A::Cancel, M, E}, Row{"Facebook", S::Valid, A::Another, M, E},
        Row{"Facebook", S::OtherUser, A::Accept, M, E}, Row{"Facebook", S::OtherUser, A::Cancel, M, E},
        Row{"Facebook", S::OtherUser, A::Another, M, E}, Row{"Facebook", S::ExpiredSocial, A::Accept, M, E},
        Row{"Facebook", S::ExpiredSocial, A::Cancel, C, N},
        Row{"Facebook", S::ExpiredSocial, A::Another, M, N}),
    [](const auto& info) {
        const Row& r = info.param;
        return std::string(*r.stored ? r.stored : "NoMethod") + "_" + SessionName(r.session) + "_" +
               ActionName(r.action);
    });

}  // namespace
