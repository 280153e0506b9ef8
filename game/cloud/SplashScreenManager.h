#pragma once
// Runs the start-up scene "00_Splash": brings up the authentication service, signs the player in
// again with the method stored under "Authenticated" ("Facebook", "Google", "Guest") or shows the
// authentication section, and once the service reports a signed-in user starts the profile and
// leaderboard sync and opens "01_MainMenu" when the linking, the social friends list and the
// 2-second splash bar are done. A later social sign-in (from matchmaking) comes through
// FacebookSignIn too.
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

    // Adds the automation command `settle` (step until the sign-in services delivered everything).
    static void RegisterScriptCommands();
    // Blocks until the embedded auth, identity and social services ran all work asked of them;
    // their results then wait in the main-thread queue (tests, automation).
    static void WaitForSignInServices();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void FindScreenElements();
    bv::Task SignInProcess();
    bv::Task FillProgressBar();
    bv::Task MenuHandOver();
    void RotateLoadingText();
    void OnGoogleResult(const bv::services::IdentityOutcome& outcome);
    // A failed or cancelled Google sign-in started from the stored method brings the method
    // choice back instead of leaving the splash with no way forward.
    void GoogleSignInEnded();
    void Show(const bv::Ref<bv::Node>& node, bool show);

    int authListener_ = 0;
    bool authReady_ = false;        // the dependency check has answered
    bool googleAtStartUp_ = false;  // the running Google sign-in came from the stored method
    bool guestPending_ = false;     // an anonymous sign-in is under way
    bv::TaskId fillTask_ = 0;
};
