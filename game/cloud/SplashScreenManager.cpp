/*
 * Drives sign-in as a small state machine fed by a start-up coroutine, by sign-in calls and by
 * service callbacks. SignInProcess settles what happens to a kept session; a new sign-in records
 * its method through Begin and then sends a credential or an anonymous request to the auth
 * service. A new user comes back through the state listener, AuthStateChanged, which passes it to
 * Accept, while failures go to SignInEnded. Accept starts the syncs and MenuHandOver, which waits
 * on isLinking, profileMerged_ and the slider. Begin must run before the auth request, because
 * Accept stores and forwards whatever method_ holds.
 */
#include "game/cloud/SplashScreenManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "engine/UiComponents.h"
#include "game/automation/ScriptRunner.h"
#include "game/cloud/FBConnection.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/rewards/GetServerTime.h"
#include "game/screens/SplashScreen.h"
#include "services/auth/InProcessAuthService.h"
#include "services/hub/ServiceHub.h"
#include "services/identity/InProcessIdentityService.h"
#include "services/net/ServerConnection.h"
#include "services/social/InProcessSocialService.h"

SplashScreenManager* SplashScreenManager::instance = nullptr;

namespace {

constexpr const char* kAuthenticatedKey = "Authenticated";
constexpr double kSplashSeconds = 2.0;
// The auth service's answer when the credential is the one the user just signed in with.
constexpr const char* kAlreadyLinkedToUser = "This credential is already linked to the user.";

// An absent key reads as an empty string, which SignInProcess treats like any other unknown
// method: it leads to the method choice.
std::string Stored() {
    auto& prefs = bv::PreferenceStore::Current();
    return prefs.HasKey(kAuthenticatedKey) ? prefs.GetString(kAuthenticatedKey) : std::string();
}

void Store(const std::string& method) {
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetString(kAuthenticatedKey, method);
    prefs.Flush();
}

// Used for the log text alone; the caller tests for 0 itself. A number outside 0 to 6, negative
// ones included, falls to the last name.
std::string DependencyStatusName(int status) {
    switch (status) {
        case 0:
            return "Available";
        case 1:
            return "UnavailableDisabled";
        case 2:
            return "UnavailableInvalid";
        case 3:
            return "UnavailableMissing";
        case 4:
            return "UnavailablePermission";
        case 5:
            return "UnavailableUpdaterequired";
        case 6:
            return "UnavailableUpdating";
        default:
            return "UnavailableOther";
    }
}

// Strips the trailing dots only, so "Loading..." and "Loading.." both become "Loading" and compare
// equal in RotateLoadingText. A text made of dots alone becomes empty.
std::string WithoutDots(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// An empty subject matches any link of that provider. A caller that needs one particular account
// must therefore make sure its subject is not empty, as FacebookSignIn does.
bool LinkedTo(const bv::services::AuthUser& user, const std::string& provider, const std::string& subject) {
    for (const auto& link : user.providers)
        if (link.provider == provider && (subject.empty() || link.subject == subject))
            return true;
    return false;
}

// A kept session fits the stored method when its user is of that method's kind.
bool FitsMethod(const bv::services::AuthUser& user, const std::string& method) {
    // Both conditions count: an anonymous user that carries a provider link is no longer a plain
    // guest and does not fit.
    if (method == "Guest")
        return user.anonymous && user.providers.empty();
    if (method == "Google")
        return LinkedTo(user, bv::backend::kGoogleProvider, "");
    if (method == "Facebook")
        return LinkedTo(user, bv::backend::kFacebookProvider, "");
    return false;
}

std::string UserLine(const bv::services::AuthUser& user) {
    return user.displayName + " (" + user.uid + ")";
}

}  // namespace

void SplashScreenManager::Awake() {
    // A duplicate leaves here before it touches the configuration. Its auth pointer is still null,
    // so OnDestroy has no listener to remove for it.
    if (!bv::ClaimSingleInstance(instance, this))
        return;
    configuration.webClientId = bv::Settings::OAuthWebClientId.Get();
    configuration.requestIdToken = true;
    configuration.useGameSignIn = false;
}

void SplashScreenManager::OnDestroy() {
    // The listener holds a plain this pointer, unlike the result callbacks with their checked
    // references, so it has to be removed before the object goes away. An id of 0 means none was
    // registered.
    if (auth && authListener_)
        auth->RemoveStateChangedListener(authListener_);
    authListener_ = 0;
    auth = nullptr;
    bv::ReleaseSingleInstance(instance, this);
}

// Names here differ by case alone: "loadingTxt" is the text on screen, "LoadingTxt" carries the
// list of entries it draws from. Outside the start-up scene the lookups may find nothing, and
// SignInEnded uses the missing AuthenticationSection to tell that case.
void SplashScreenManager::FindScreenElements() {
    bv::Node& scene = bv::Engine::Current().SceneRoot();
    AuthenticationSection = scene.Find("AuthenticationSection");
    SplashScreen = scene.Find("SplashScreen");
    BlockerScreen = scene.Find("BlockerScreen");
    if (bv::Node* node = scene.Find("loadingTxt"))
        loadingTxt = node->Get<bv::Text>();
    if (bv::Node* node = scene.Find("LoadingSlider"))
        LoadingSlider = node->Get<bv::Slider>();
    if (bv::Node* node = scene.Find("LoadingTxt"))
        if (auto* list = node->Get<LoadingTextList>())
            LoadingTxt = list->entries;
}

void SplashScreenManager::Show(const bv::Ref<bv::Node>& node, bool show) {
    if (node)
        node->SetActive(show);
}

void SplashScreenManager::Start() {
    FindScreenElements();
    isSignedIn = false;
    isLinking = false;
    bv::Log::Info("Authenticated : " + Stored());

    // The coroutine may start before auth is set: its first wait holds it until both the pointer
    // and the dependency answer are there.
    StartTask(SignInProcess());

    bv::Log::Info("Setting up Firebase Auth");
    auth = &bv::services::ServiceHub::Current().Auth();
    authListener_ = auth->AddStateChangedListener([this] { AuthStateChanged(); });

    bv::Ref<SplashScreenManager> self(this);
    auth->CheckDependencies([self](int status) {
        SplashScreenManager* me = self.Get();
        if (!me)
            return;
        if (status == 0) {
            me->auth = &bv::services::ServiceHub::Current().Auth();
        } else {
            bv::Log::Error("Could not resolve all Firebase dependencies: " + DependencyStatusName(status));
        }
        // Set for a failed check as well, otherwise SignInProcess would wait forever behind the
        // blocker. The AuthStateChanged call that follows runs while the phase is still SettingUp,
        // so it records the kept user without accepting it.
        me->authReady_ = true;
        // A user the service already holds (kept from an earlier run) counts as the sign-in
        // before any method is tried again.
        me->AuthStateChanged();
    });

    InvokeRepeating("RotateLoadingText", 1, 1, [this] { RotateLoadingText(); });
}

bv::Task SplashScreenManager::SignInProcess() {
    Show(BlockerScreen, true);
    // The dependency check answers once the service has restored a kept user, so a stored
    // method is never tried over a session that is already back.
    co_await bv::Until([this] { return auth != nullptr && authReady_; });
    Show(BlockerScreen, false);

    const std::string stored = Stored();
    const bool known = stored == "Facebook" || stored == "Google" || stored == "Guest";
    std::optional<bv::services::AuthUser> kept = auth->CurrentUser();
    // Example: with "Google" stored and an anonymous user kept, FitsMethod is false, so the
    // session is signed out and the silent Google sign-in below runs. With no known method stored,
    // any kept session is dropped, and the method choice appears.
    if (kept && !(known && FitsMethod(*kept, stored))) {
        bv::Log::Info("The kept session of " + kept->uid + " does not fit the stored method \"" + stored +
                      "\"; signing it out");
        auth->SignOut();
        kept.reset();
    }
    if (!known) {
        ShowMethodChoice();
        co_return;
    }

    Show(AuthenticationSection, false);
    StartSplashScreen();
    // Ends the SettingUp phase. Until then AuthStateChanged ignores users beyond recording them,
    // so this must come before any sign-in request below.
    Begin(stored);
    if (stored == "Facebook") {
        GameManager::instance->auth = Auth::Facebook;
        // Not accepted yet: FacebookSignIn first compares this user's linked account with the one
        // the social login reports. The blocker stays up while that login runs.
        keptSocialUser_ = kept;
        Show(BlockerScreen, true);
        if (FBConnection::Instance)
            FBConnection::Instance->LoginWithReadPermission();
    } else if (stored == "Google") {
        GameManager::instance->auth = Auth::Google;
        // Accept is called directly because AuthStateChanged has already recorded this uid and
        // would see no change to act on. The guest branch does the same.
        if (kept) {
            Accept(*kept);
        } else {
            // Without asking: the provider's kept grant.
            OnGoogleSignInSilent();
        }
    } else {
        GameManager::instance->auth = Auth::Guest;
        if (kept)
            Accept(*kept);
        else
            GuestSignIn();
    }
}

// A phase of SignedIn is kept, so that a further attempt which fails while the earlier user is
// still signed in does not throw that user back to the method choice; SignInEnded checks for
// exactly this.
void SplashScreenManager::Begin(const std::string& method) {
    method_ = method;
    if (phase_ != Phase::SignedIn)
        phase_ = Phase::SigningIn;
}

void SplashScreenManager::ShowMethodChoice() {
    // The phase, method and flags are reset before SignOut, so a state change it triggers meets a
    // manager that already considers nobody signed in.
    phase_ = Phase::Choosing;
    isSignedIn = false;
    isLinking = false;
    method_.clear();
    keptSocialUser_.reset();
    // A hand-over left running could still open the main menu over the method choice.
    if (handOverTask_)
        StopTask(handOverTask_);
    handOverTask_ = 0;
    if (GameManager::instance)
        GameManager::instance->auth = Auth::None;
    if (auth)
        auth->SignOut();
    Show(SplashScreen, false);
    // The fill task is stopped before the slider is set to 1, or its next frame would overwrite
    // the value.
    if (fillTask_)
        StopTask(fillTask_);
    fillTask_ = 0;
    if (LoadingSlider)
        LoadingSlider->SetValue(1);
    Show(BlockerScreen, false);
    Show(AuthenticationSection, true);
}

void SplashScreenManager::SignInEnded() {
    // A sign-in started elsewhere (the matchmaking screen) leaves that screen's user alone.
    if (!AuthenticationSection) {
        // Realigns the flag with the service. If the failed attempt left no user, isSignedIn turns
        // false and FacebookSignIn and GuestSignIn accept a new try.
        isSignedIn = auth && auth->CurrentUser().has_value();
        return;
    }
    // A late failure must not undo a sign-in that stands. When the service has no user any more,
    // as after the SignOut in FacebookSignIn, the method choice is shown even in the SignedIn
    // phase.
    if (phase_ == Phase::SignedIn && auth && auth->CurrentUser())
        return;
    ShowMethodChoice();
}

void SplashScreenManager::StartSplashScreen() {
    if (!SplashScreen)
        return;
    Show(SplashScreen, true);
    if (loadingTxt && !LoadingTxt.empty())
        loadingTxt->text = WithoutDots(LoadingTxt[bv::Random::Range(0, int(LoadingTxt.size()))]);
    // Two fill tasks would write to the same slider in turn, so an earlier one is stopped first.
    if (fillTask_)
        StopTask(fillTask_);
    fillTask_ = StartTask(FillProgressBar());
}

// MenuHandOver waits until the slider reaches 1, so the loop must end on exactly that value. With
// 0.5 s elapsed the bar shows 0.25; if the last frame brings elapsed to 2.1 s, 1.05 is clamped to
// 1. That frame also ends the loop.
bv::Task SplashScreenManager::FillProgressBar() {
    double elapsed = 0;
    if (LoadingSlider)
        LoadingSlider->SetValue(0);
    while (elapsed < kSplashSeconds) {
        co_await bv::NextFrame();
        elapsed += bv::Engine::Current().GetScheduler().DeltaTime();
        if (LoadingSlider)
            LoadingSlider->SetValue(float(std::min(elapsed / kSplashSeconds, 1.0)));
    }
}

void SplashScreenManager::RotateLoadingText() {
    // The text goes away with its scene while this manager lives on, so the repeating call cancels
    // itself here.
    if (!loadingTxt) {
        CancelInvoke("RotateLoadingText");
        return;
    }
    // One entry cannot change; the list is the screen designer's and holds two at least.
    if (LoadingTxt.size() < 2)
        return;
    std::string shown = WithoutDots(loadingTxt->text);
    std::string next;
    // Draws again until the entry differs from the one shown. The comparison ignores trailing
    // dots, because the shown text carries the ".." added below. The list must hold two entries
    // that differ without their dots, or the loop finds no way out.
    do {
        next = LoadingTxt[bv::Random::Range(0, int(LoadingTxt.size()))];
    } while (WithoutDots(next) == shown);
    loadingTxt->text = next + "..";
}

void SplashScreenManager::SignInWithGoogle() {
    GoogleIdentity().SignIn(GoogleResultHandler());
}

void SplashScreenManager::OnGoogleSignInSilent() {
    bv::Log::Info("Calling SignIn Silently");
    GoogleIdentity().SignInSilently(GoogleResultHandler());
}

// Shared by the silent and the interactive sign-in, so both begin the same way. The two flags are
// set again each time because configuration is a public member; the ID token is what
// OnGoogleResult builds its credential from.
bv::services::IdentityService& SplashScreenManager::GoogleIdentity() {
    Begin("Google");
    auto& identity = bv::services::ServiceHub::Current().Identity();
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    identity.Configure(configuration);
    return identity;
}

bv::services::IdentityCallback SplashScreenManager::GoogleResultHandler() {
    return [self = bv::Ref<SplashScreenManager>(this)](const bv::services::IdentityOutcome& outcome) {
        if (SplashScreenManager* me = self.Get())
            me->OnGoogleResult(outcome);
    };
}

void SplashScreenManager::OnGoogleResult(const bv::services::IdentityOutcome& outcome) {
    // Failure is tested before cancellation, so an outcome that reports both is logged as an
    // error. Either way SignInEnded decides which screen follows.
    if (outcome.Failed()) {
        if (outcome.statusCode != bv::services::IdentityStatusCode::Success || !outcome.message.empty()) {
            bv::Log::Info(std::string("Got Error: ") + bv::services::IdentityStatusName(outcome.statusCode) +
                          " " + outcome.message);
        } else {
            bv::Log::Info("Got Unexpected Exception?!?" + outcome.message);
        }
        SignInEnded();
        return;
    }
    if (outcome.Canceled()) {
        bv::Log::Info("Canceled");
        SignInEnded();
        return;
    }
    bv::Log::Info("Welcome: " + outcome.displayName + "!");
    bv::services::Credential credential = bv::services::GoogleCredential(outcome.idToken);
    bv::Ref<SplashScreenManager> self(this);
    // Success here only stores the method and asks for the link. Accept is reached through the
    // state listener, which sees the new uid. This path does not set isLinking, so the hand-over
    // does not wait for the link.
    auth->SignInWithCredential(credential,
                               [self, credential](const std::optional<bv::services::AuthUser>& user,
                                                  const std::optional<bv::services::AuthError>& error) {
                                   SplashScreenManager* me = self.Get();
                                   if (!me)
                                       return;
                                   if (error && error->canceled) {
                                       bv::Log::Error("SignInWithCredentialAsync was canceled.");
                                       me->SignInEnded();
                                   } else if (error || !user) {
                                       bv::Log::Error("SignInWithCredentialAsync encountered an error: " +
                                                      (error ? error->message : ""));
                                       me->SignInEnded();
                                   } else {
                                       bv::Log::Info("User signed in successfully: " + UserLine(*user));
                                       Store("Google");
                                       me->LinkAccount(credential, false);
                                   }
                               });
}

void SplashScreenManager::FacebookSignIn(const std::string& accessToken) {
    if (isSignedIn || !auth)
        return;
    Begin("Facebook");
    // The session kept from the last run is this social account's: it is the sign-in.
    std::optional<bv::services::AuthUser> kept = std::move(keptSocialUser_);
    // Moving from an optional leaves it engaged with a moved-from value, so it is emptied
    // explicitly. The kept session can therefore be used for one login only.
    keptSocialUser_.reset();
    std::optional<bv::services::AuthUser> current = auth->CurrentUser();
    const std::string account = FBConnection::Instance ? FBConnection::Instance->GetFBID() : std::string();
    // The kept user must still be the current one and be linked to the account just logged in. The
    // account must not be empty, since LinkedTo would then match any Facebook link and could
    // accept another person's session.
    if (kept && current && current->uid == kept->uid && !account.empty() &&
        LinkedTo(*current, bv::backend::kFacebookProvider, account)) {
        Accept(*current);
        return;
    }
    auth->SignOut();
    // Raised before the request because the state listener may start the hand-over before the link
    // request is made. Each ending, in the callback below or in LinkAccount, has to clear it, or
    // MenuHandOver stays in its first wait.
    isLinking = true;
    bv::services::Credential credential = bv::services::FacebookCredential(accessToken);
    bv::Log::Info(std::string("Credential valid: ") + (credential.IsValid() ? "True" : "False") +
                  ", auth instance: default");
    bv::Ref<SplashScreenManager> self(this);
    auth->SignInWithCredential(credential,
                               [self, credential](const std::optional<bv::services::AuthUser>& user,
                                                  const std::optional<bv::services::AuthError>& error) {
                                   SplashScreenManager* me = self.Get();
                                   if (!me)
                                       return;
                                   if (error && error->canceled) {
                                       bv::Log::Error("SignInWithCredentialAsync was canceled.");
                                       me->isLinking = false;
                                       me->SignInEnded();
                                   } else if (error || !user) {
                                       bv::Log::Error("SignInWithCredentialAsync encountered an error: " +
                                                      (error ? error->message : ""));
                                       me->isLinking = false;
                                       me->SignInEnded();
                                   } else {
                                       Store("Facebook");
                                       me->LinkAccount(credential, true);
                                       bv::Log::Info("User signed in successfully: " + UserLine(*user));
                                   }
                               });
}

void SplashScreenManager::GuestSignIn() {
    // guestPending_ covers the time between the request and its answer, when isSignedIn is still
    // false, so a second press does not start a second anonymous sign-in.
    if (isSignedIn || guestPending_ || !auth)
        return;
    Begin("Guest");
    guestPending_ = true;
    bv::Ref<SplashScreenManager> self(this);
    auth->SignInAnonymously([self](const std::optional<bv::services::AuthUser>& user,
                                   const std::optional<bv::services::AuthError>& error) {
        SplashScreenManager* me = self.Get();
        if (!me)
            return;
        // Cleared before the outcome is looked at, so a failed or cancelled attempt can be
        // repeated. On success the listener, not this callback, leads to Accept.
        me->guestPending_ = false;
        if (error && error->canceled) {
            bv::Log::Error("SignInAnonymouslyAsync was canceled.");
            me->SignInEnded();
        } else if (error || !user) {
            bv::Log::Error("SignInAnonymouslyAsync encountered an error: " + (error ? error->message : ""));
            me->SignInEnded();
        } else {
            Store("Guest");
            bv::Log::Info("User signed in successfully: " + UserLine(*user));
        }
    });
}

void SplashScreenManager::LoginFailed() {
    SignInEnded();
}

// Runs after a sign-in has already succeeded, so a refused link does not undo it: the error is
// logged, isLinking is cleared and the hand-over goes on. isGifted reaches GameManager only when
// the link holds; Facebook passes true and Google false.
void SplashScreenManager::LinkAccount(const bv::services::Credential& credential, bool isGifted) {
    bv::Ref<SplashScreenManager> self(this);
    auth->LinkWithCredential(credential, [self, isGifted](
                                             const std::optional<bv::services::AuthUser>& user,
                                             const std::optional<bv::services::AuthError>& error) {
        SplashScreenManager* me = self.Get();
        if (!me)
            return;
        if (error && error->canceled) {
            bv::Log::Error("LinkWithCredentialAsync was canceled.");
            me->isLinking = false;
            return;
        }
        // Signing in with a credential links it to its user, so linking that same credential again
        // is refused although the link it asks for holds: that answer counts as linked.
        bool alreadyLinked = error && error->message == kAlreadyLinkedToUser && me->auth &&
                             me->auth->CurrentUser().has_value();
        // With the "already linked" answer user may be empty, which is why that case also demands
        // a current user: the log line below reads it instead.
        if ((error || !user) && !alreadyLinked) {
            bv::Log::Error("LinkWithCredentialAsync encountered an error: " + (error ? error->message : ""));
            me->isLinking = false;
            return;
        }
        me->isLinking = false;
        GameManager::instance->FBSignInGift = isGifted;
        const bv::services::AuthUser& linked = user ? *user : *me->auth->CurrentUser();
        bv::Log::Info("Credentials successfully linked to Firebase user: " + UserLine(linked));
    });
}

void SplashScreenManager::AuthStateChanged() {
    if (!auth)
        return;
    std::optional<bv::services::AuthUser> current = auth->CurrentUser();
    auto uidOf = [](const std::optional<bv::services::AuthUser>& u) { return u ? u->uid : std::string(); };
    // Comparing uids, with an empty string for nobody, drops repeated notifications, so Accept
    // does not run twice for one session. Going from "u1" to nobody and back to "u1" does count as
    // a new sign-in, because the sign-out was recorded in between.
    if (uidOf(current) == uidOf(user))
        return;
    if (!current && user)
        bv::Log::Info("Signed out " + user->uid);
    user = current;
    // A user kept from the last run is judged against the stored method once set-up has ended.
    if (!current || phase_ == Phase::SettingUp)
        return;
    Accept(*current);
}

void SplashScreenManager::Accept(const bv::services::AuthUser& signedIn) {
    bv::Log::Info("Signed in " + signedIn.uid);
    phase_ = Phase::SignedIn;
    // signedIn must not refer into keptSocialUser_, which is emptied here while signedIn is still
    // needed below. The callers pass local copies.
    keptSocialUser_.reset();
    if (!method_.empty())
        Store(method_);
    GameManager* game = GameManager::instance;
    game->PlayerId = signedIn.uid;
    ProfileManager::TakeAccountIdentity(game->Player, signedIn.displayName, signedIn.photoUrl);
    game->RebuildLeaderboardEntry();
    // Lowered before the sync is requested; a true left from an earlier sign-in would let the
    // hand-over pass before this user's profile has arrived.
    profileMerged_ = false;
    bv::Ref<SplashScreenManager> self(this);
    game->Profile.SyncProfileData(signedIn.uid, false, [self] {
        if (SplashScreenManager* me = self.Get())
            me->profileMerged_ = true;
    });
    game->Profile.SyncLeaderBoardData(signedIn.uid);
    game->Profile.LoadGlobalLeaderboard();

    // Only the newest sign-in may lead on, so a hand-over still waiting for the previous one is
    // replaced.
    if (handOverTask_)
        StopTask(handOverTask_);
    isSignedIn = true;
    handOverTask_ = StartTask(MenuHandOver(method_));
}

// The method is taken by value, so the coroutine owns its copy and a later change to method_
// cannot alter a hand-over that is already waiting.
bv::Task SplashScreenManager::MenuHandOver(std::string method) {
    co_await bv::While([this] { return isLinking; });
    if (method == "Facebook") {
        co_await bv::Until([] { return FBConnection::Instance && FBConnection::Instance->isSignedIn(); });
        co_await bv::Until(
            [] { return FBConnection::Instance && FBConnection::Instance->FriendListRetrieved; });
    }
    auto& scheduler = bv::Engine::Current().GetScheduler();
    // The deadline is set only now, so time spent on linking or on the social friends list does
    // not use it up. Entered at 12.0 s, the wait ends at 17.0 s at the latest.
    const double giveUp = scheduler.Time() + ProfileWaitSeconds;
    co_await bv::Until([this, &scheduler, giveUp] { return profileMerged_ || scheduler.Time() >= giveUp; });
    if (!profileMerged_)
        bv::Log::Error("The cloud profile did not answer in time; the menu opens with the local one");
    auto& engine = bv::Engine::Current();
    // A sign-in the matchmaking screen asked for hands it the friends list instead of the menu.
    if (MatchMakingManager::Instance) {
        co_await bv::Until([] {
            return !MatchMakingManager::Instance ||
                   (FBConnection::Instance && FBConnection::Instance->FriendsList);
        });
        // Checked again because the wait above also ends when the matchmaking screen has gone, in
        // which case there is nobody to hand the list to.
        if (MatchMakingManager::Instance && FBConnection::Instance && FBConnection::Instance->FriendsList)
            MatchMakingManager::Instance->LoadFriendsList(*FBConnection::Instance->FriendsList);
        co_return;
    }
    if (engine.ActiveSceneName() != "01_MainMenu") {
        // A missing slider counts as finished, so a scene without a bar goes straight on to the
        // menu.
        co_await bv::While([this] { return LoadingSlider && LoadingSlider->Value() < 1; });
        LevelManager::instance->LoadLevel("01_MainMenu");
    }
}

void SplashScreenManager::RegisterScriptCommands() {
    // `settle [MAX_FRAMES]`: the sign-in's services answer on their own threads, so in virtual
    // time a script would see them at whatever frame they happen to land. This steps one frame at
    // a time, each after the sign-in services (auth, identity, social) ran everything asked of
    // them, until nothing is left to deliver: every link of a sign-in chain takes one frame, the
    // same frames on every run.
    RegisterNewDeviceCommand();
    ScriptRunner::RegisterCommand(
        "settle", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
            int maxFrames = 600;
            if (line.words.size() > 1) {
                // std::stoi throws on text without a leading number and on values out of range;
                // both become -1 and share the usage message with 0 and negative counts. It stops
                // at the first non-digit, so "12x" is read as 12.
                try {
                    maxFrames = std::stoi(line.words[1]);
                } catch (...) {
                    maxFrames = -1;
                }
                if (maxFrames <= 0) {
                    error = "usage: settle [MAX_FRAMES]";
                    return false;
                }
            }
            for (int frame = 0; frame < maxFrames; ++frame) {
                // Waiting first leaves the services' finished results in the main-thread queue, so
                // an empty queue then means nothing is left to deliver. The test comes before the
                // step: if all is quiet at once, no frame passes.
                WaitForSignInServices();
                // The network time's worker too: its answer is taken in on the next frame.
                bool timeArrived = GetServerTime::Fetching();
                GetServerTime::WaitForExchange();
                if (bv::MainThreadQueue::Instance().Empty() && !timeArrived)
                    return true;
                runner.Step(1);
            }
            error = "expected the services to settle within " + std::to_string(maxFrames) +
                    " frames, found work left";
            return false;
        });
}

void SplashScreenManager::RegisterNewDeviceCommand() {
    // `new-device`: the game closes and starts again as on a new phone signed in to the same hosted
    // services: an empty preference store and none of this device's sign-ins, the cloud unchanged.
    ScriptRunner::RegisterCommand("new-device",
                                  [](ScriptRunner& runner, const ScriptRunner::Line&, std::string&) {
                                      // The path is copied while the store is still open; the same
                                      // path is used below to delete the file and open a new
                                      // store.
                                      auto path = bv::PreferenceStore::Current().Path();
                                      // Objects go before the services: OnDestroy removes its
                                      // listener through a plain pointer to the auth service,
                                      // which must still exist then.
                                      runner.GetEngine().DestroyAll();
                                      bv::HttpClient::Shutdown();
                                      bv::services::ServiceHub::CloseAsNewDevice(bv::Paths::DataDir());
                                      std::error_code ec;
                                      // The error_code overload reports through ec instead of
                                      // throwing, and a file that does not exist is not an error,
                                      // so a device that never saved preferences works too.
                                      std::filesystem::remove(path, ec);
                                      bv::PreferenceStore::Open(path);
                                      runner.GetEngine().LoadScene(0);
                                      return true;
                                  });
}

// The casts pick out the in-process implementations, which have WaitIdle; a service of another
// type is passed over without waiting. Results are not delivered here, so the caller still has to
// step a frame, as settle does.
void SplashScreenManager::WaitForSignInServices() {
    auto& hub = bv::services::ServiceHub::Current();
    if (auto* server = hub.Server())
        server->WaitIdle();
    if (auto* a = dynamic_cast<bv::services::InProcessAuthService*>(&hub.Auth()))
        a->WaitIdle();
    if (auto* i = dynamic_cast<bv::services::InProcessIdentityService*>(&hub.Identity()))
        i->WaitIdle();
    if (auto* s = dynamic_cast<bv::services::InProcessSocialService*>(&hub.Social()))
        s->WaitIdle();
}
