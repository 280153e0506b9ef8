#pragma once
// Runs the start-up scene "00_Splash": brings up the authentication service, signs the player in
// again with the method stored under "Authenticated" ("Facebook", "Google", "Guest") or shows the
// authentication section, and once the service reports a signed-in user starts the profile and
// leaderboard sync and opens "01_MainMenu" when the linking, the social friends list, the cloud
// profile and the 2-second splash bar are done. A later social sign-in (from matchmaking) comes
// through FacebookSignIn too.
//
// Every start ends in the main menu with a signed-in user or in the method choice with nobody
// signed in. A session the service kept from an earlier run counts as the sign-in only when it
// fits the stored method (an anonymous user for "Guest", a user linked to the provider for
// "Google" and "Facebook"; a social one once the social login names the same account); any other
// kept session is signed out first. A failed or cancelled sign-in on the start-up screen brings
// the method choice back. The method is stored when the service reports its user, before the
// hand-over reads it. The hand-over waits for the sign-in's cloud profile at most
// ProfileWaitSeconds, so the menu shows the merged counters.
//
// Persistent: a later copy destroys itself on creation; the sign-out reset destroys it and the
// next start-up scene's copy starts again from the beginning. At start it finds the screen's
// elements by name in the scene (the start-up screen builds them in the same scene build); a
// missing element is skipped. Every service result is applied on the main thread, and one that
// arrives after this manager is gone is dropped. Sign-in tokens never reach the log.
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "game/core/BaseManager.h"
#include "services/auth/AuthService.h"
#include "services/identity/IdentityService.h"

namespace bv {
class Node;
class Slider;
class Text;
}  // namespace bv

class SplashScreenManager : public BaseManager {
  public:
    static SplashScreenManager* instance;
    // The longest the menu waits for the sign-in's cloud profile (game seconds).
    static constexpr double ProfileWaitSeconds = 5.0;

    // True once a sign-in completed in this run; blocks a second social or guest sign-in. The
    // matchmaking screen clears it before it starts a social sign-in.
    bool isSignedIn = false;
    // From the start of a social sign-in until its link request ended.
    bool isLinking = false;
    bv::services::AuthService* auth = nullptr;
    std::optional<bv::services::AuthUser> user;
    bv::services::IdentityConfiguration configuration;

    // The screen's elements (found by these names at start).
    bv::Ref<bv::Node> AuthenticationSection;  // the method choice
    bv::Ref<bv::Node> SplashScreen;           // logo and progress
    bv::Ref<bv::Text> loadingTxt;             // the text under the bar
    bv::Ref<bv::Slider> LoadingSlider;        // 0..1
    std::vector<std::string> LoadingTxt;      // at least two entries
    bv::Ref<bv::Node> BlockerScreen;          // may be absent

    // Shows the splash, draws a loading text and fills the bar over 2 s of game time.
    void StartSplashScreen();
    void SignInWithGoogle();
    void OnGoogleSignInSilent();
    // Signs in with a social network access token (FBConnection's login succeeded).
    void FacebookSignIn(const std::string& accessToken);
    void GuestSignIn();
    // Back to the method choice (the social login was cancelled); "Authenticated" stays.
    void LoginFailed();
    void LinkAccount(const bv::services::Credential& credential, bool isGifted);
    void AuthStateChanged();

    // Adds the automation commands `settle` (step until the sign-in services delivered everything)
    // and `new-device` (start again as a new phone on the same hosted services).
    static void RegisterScriptCommands();
    // Blocks until the embedded auth, identity and social services ran all work asked of them;
    // their results then wait in the main-thread queue (tests, automation).
    static void WaitForSignInServices();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    static void RegisterNewDeviceCommand();
    // Where the sign-in stands. Every path ends in one of two places: the main menu with a
    // signed-in user (SignedIn, then the hand-over), or the method choice with nobody signed in
    // (Choosing).
    enum class Phase { SettingUp, Choosing, SigningIn, SignedIn };

    void FindScreenElements();
    bv::Task SignInProcess();
    bv::Task FillProgressBar();
    bv::Task MenuHandOver(std::string method);
    void RotateLoadingText();
    void OnGoogleResult(const bv::services::IdentityOutcome& outcome);
    // Starts a Google sign-in (Begin) and configures the identity service for an ID token.
    bv::services::IdentityService& GoogleIdentity();
    bv::services::IdentityCallback GoogleResultHandler();
    // A sign-in this manager started is under way with `method`.
    void Begin(const std::string& method);
    // The user is signed in: store the method, name the profile, start the sync and the hand-over.
    void Accept(const bv::services::AuthUser& signedIn);
    // A sign-in failed or was cancelled: on the start-up screen, back to the method choice.
    void SignInEnded();
    // The method choice with nobody signed in (the first start, or after a failed sign-in).
    void ShowMethodChoice();
    void Show(const bv::Ref<bv::Node>& node, bool show);

    Phase phase_ = Phase::SettingUp;
    std::string method_;  // the method of the sign-in under way or done; empty when unknown
    // A kept session of a social network user, signed in again only once the social login
    // confirmed the same account.
    std::optional<bv::services::AuthUser> keptSocialUser_;
    int authListener_ = 0;
    bool authReady_ = false;      // the dependency check has answered
    bool guestPending_ = false;   // an anonymous sign-in is under way
    bool profileMerged_ = false;  // the sign-in's cloud profile has been applied
    bv::TaskId fillTask_ = 0;
    bv::TaskId handOverTask_ = 0;
};
