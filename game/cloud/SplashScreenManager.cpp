#include "game/cloud/SplashScreenManager.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "engine/UiComponents.h"
#include "game/automation/ScriptRunner.h"
#include "game/cloud/FBConnection.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/rewards/GetServerTime.h"
#include "game/screens/SplashScreen.h"
#include "services/auth/InProcessAuthService.h"
#include "services/hub/ServiceHub.h"
#include "services/identity/InProcessIdentityService.h"
#include "services/social/InProcessSocialService.h"

SplashScreenManager* SplashScreenManager::instance = nullptr;

namespace {

constexpr const char* kAuthenticatedKey = "Authenticated";
constexpr double kSplashSeconds = 2.0;
// The auth service's answer when the credential is the one the user just signed in with.
constexpr const char* kAlreadyLinkedToUser = "This credential is already linked to the user.";

std::string Stored() {
    auto& prefs = bv::PreferenceStore::Current();
    return prefs.HasKey(kAuthenticatedKey) ? prefs.GetString(kAuthenticatedKey) : std::string();
}

void Store(const std::string& method) {
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetString(kAuthenticatedKey, method);
    prefs.Flush();
}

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

std::string WithoutDots(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string UserLine(const bv::services::AuthUser& user) {
    return user.displayName + " (" + user.uid + ")";
}

}  // namespace

void SplashScreenManager::Awake() {
    if (!bv::ClaimSingleInstance(instance, this))
        return;
    configuration.webClientId = bv::Settings::OAuthWebClientId.Get();
    configuration.requestIdToken = true;
    configuration.useGameSignIn = false;
}

void SplashScreenManager::OnDestroy() {
    if (auth && authListener_)
        auth->RemoveStateChangedListener(authListener_);
    authListener_ = 0;
    auth = nullptr;
    bv::ReleaseSingleInstance(instance, this);
}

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

    auto& prefs = bv::PreferenceStore::Current();
    if (prefs.HasKey(kAuthenticatedKey)) {
        std::string method = prefs.GetString(kAuthenticatedKey);
        if (method == "Facebook") {
            GameManager::instance->auth = Auth::Facebook;
            Show(AuthenticationSection, false);
            Show(BlockerScreen, true);
            if (FBConnection::Instance)
                FBConnection::Instance->LoginWithReadPermission();
        } else if (method == "Google") {
            GameManager::instance->auth = Auth::Google;
            Show(AuthenticationSection, false);
            // Without asking: the kept session, else the provider's kept grant.
            if (!isSignedIn) {
                googleAtStartUp_ = true;
                OnGoogleSignInSilent();
            }
        } else if (method == "Guest") {
            GameManager::instance->auth = Auth::Guest;
            Show(AuthenticationSection, false);
            GuestSignIn();
        }
        StartSplashScreen();
    } else {
        if (LoadingSlider)
            LoadingSlider->SetValue(1);
        Show(SplashScreen, false);
        GameManager::instance->auth = Auth::None;
        auth->SignOut();
        Show(AuthenticationSection, true);
    }
}

void SplashScreenManager::StartSplashScreen() {
    if (!SplashScreen)
        return;
    Show(SplashScreen, true);
    if (loadingTxt && !LoadingTxt.empty())
        loadingTxt->text = WithoutDots(LoadingTxt[bv::Random::Range(0, int(LoadingTxt.size()))]);
    if (fillTask_)
        StopTask(fillTask_);
    fillTask_ = StartTask(FillProgressBar());
}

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
    if (!loadingTxt) {
        CancelInvoke("RotateLoadingText");
        return;
    }
    // One entry cannot change; the list is the screen designer's and holds two at least.
    if (LoadingTxt.size() < 2)
        return;
    std::string shown = WithoutDots(loadingTxt->text);
    std::string next;
    do {
        next = LoadingTxt[bv::Random::Range(0, int(LoadingTxt.size()))];
    } while (WithoutDots(next) == shown);
    loadingTxt->text = next + "..";
}

void SplashScreenManager::SignInWithGoogle() {
    auto& identity = bv::services::ServiceHub::Current().Identity();
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    identity.Configure(configuration);
    bv::Ref<SplashScreenManager> self(this);
    identity.SignIn([self](const bv::services::IdentityOutcome& outcome) {
        if (SplashScreenManager* me = self.Get())
            me->OnGoogleResult(outcome);
    });
}

void SplashScreenManager::OnGoogleSignInSilent() {
    bv::Log::Info("Calling SignIn Silently");
    auto& identity = bv::services::ServiceHub::Current().Identity();
    configuration.useGameSignIn = false;
    configuration.requestIdToken = true;
    identity.Configure(configuration);
    bv::Ref<SplashScreenManager> self(this);
    identity.SignInSilently([self](const bv::services::IdentityOutcome& outcome) {
        if (SplashScreenManager* me = self.Get())
            me->OnGoogleResult(outcome);
    });
}

void SplashScreenManager::OnGoogleResult(const bv::services::IdentityOutcome& outcome) {
    if (outcome.Failed()) {
        if (outcome.statusCode != bv::services::IdentityStatusCode::Success || !outcome.message.empty()) {
            bv::Log::Info(std::string("Got Error: ") + bv::services::IdentityStatusName(outcome.statusCode) +
                          " " + outcome.message);
        } else {
            bv::Log::Info("Got Unexpected Exception?!?" + outcome.message);
        }
        GoogleSignInEnded();
        return;
    }
    if (outcome.Canceled()) {
        bv::Log::Info("Canceled");
        GoogleSignInEnded();
        return;
    }
    bv::Log::Info("Welcome: " + outcome.displayName + "!");
    bv::services::Credential credential = bv::services::GoogleCredential(outcome.idToken);
    bv::Ref<SplashScreenManager> self(this);
    auth->SignInWithCredential(credential,
                               [self, credential](const std::optional<bv::services::AuthUser>& user,
                                                  const std::optional<bv::services::AuthError>& error) {
                                   SplashScreenManager* me = self.Get();
                                   if (!me)
                                       return;
                                   if (error && error->canceled) {
                                       bv::Log::Error("SignInWithCredentialAsync was canceled.");
                                       me->GoogleSignInEnded();
                                   } else if (error || !user) {
                                       bv::Log::Error("SignInWithCredentialAsync encountered an error: " +
                                                      (error ? error->message : ""));
                                       me->GoogleSignInEnded();
                                   } else {
                                       me->googleAtStartUp_ = false;
                                       bv::Log::Info("User signed in successfully: " + UserLine(*user));
                                       Store("Google");
                                       me->LinkAccount(credential, false);
                                   }
                               });
}

void SplashScreenManager::GoogleSignInEnded() {
    if (!googleAtStartUp_ || isSignedIn)
        return;
    googleAtStartUp_ = false;
    GameManager::instance->auth = Auth::None;
    Show(SplashScreen, false);
    if (fillTask_)
        StopTask(fillTask_);
    if (LoadingSlider)
        LoadingSlider->SetValue(1);
    Show(AuthenticationSection, true);
}

void SplashScreenManager::FacebookSignIn(const std::string& accessToken) {
    if (isSignedIn)
        return;
    auth->SignOut();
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
                                   } else if (error || !user) {
                                       bv::Log::Error("SignInWithCredentialAsync encountered an error: " +
                                                      (error ? error->message : ""));
                                       me->isLinking = false;
                                   } else {
                                       Store("Facebook");
                                       me->LinkAccount(credential, true);
                                       bv::Log::Info("User signed in successfully: " + UserLine(*user));
                                   }
                               });
}

void SplashScreenManager::GuestSignIn() {
    if (isSignedIn || guestPending_)
        return;
    guestPending_ = true;
    bv::Ref<SplashScreenManager> self(this);
    auth->SignInAnonymously([self](const std::optional<bv::services::AuthUser>& user,
                                   const std::optional<bv::services::AuthError>& error) {
        SplashScreenManager* me = self.Get();
        if (!me)
            return;
        me->guestPending_ = false;
        if (error && error->canceled) {
            bv::Log::Error("SignInAnonymouslyAsync was canceled.");
        } else if (error || !user) {
            bv::Log::Error("SignInAnonymouslyAsync encountered an error: " + (error ? error->message : ""));
        } else {
            Store("Guest");
            bv::Log::Info("User signed in successfully: " + UserLine(*user));
        }
    });
}

void SplashScreenManager::LoginFailed() {
    GameManager::instance->auth = Auth::None;
    if (auth)
        auth->SignOut();
    Show(SplashScreen, false);
    if (fillTask_)
        StopTask(fillTask_);
    if (LoadingSlider)
        LoadingSlider->SetValue(1);
    Show(AuthenticationSection, true);
}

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
    if (uidOf(current) == uidOf(user))
        return;
    bool signedIn = current.has_value();
    if (!signedIn && user)
        bv::Log::Info("Signed out " + user->uid);
    user = current;
    if (!signedIn)
        return;

    bv::Log::Info("Signed in " + user->uid);
    GameManager* game = GameManager::instance;
    game->PlayerId = user->uid;
    if (!user->displayName.empty())
        game->Player.Name = user->displayName;
    game->Player.ProfileLink = user->photoUrl;
    game->Profile.SyncProfileData(user->uid, false);
    game->Profile.SyncLeaderBoardData(user->uid);
    game->Profile.LoadGlobalLeaderboard();

    StartTask(MenuHandOver());
    isSignedIn = true;
}

bv::Task SplashScreenManager::MenuHandOver() {
    co_await bv::While([this] { return isLinking; });
    if (Stored() == "Facebook") {
        co_await bv::Until([] { return FBConnection::Instance && FBConnection::Instance->isSignedIn(); });
        co_await bv::Until(
            [] { return FBConnection::Instance && FBConnection::Instance->FriendListRetrieved; });
    }
    auto& engine = bv::Engine::Current();
    // The matchmaking screen takes the friends list itself when it asked for the sign-in.
    if (engine.ActiveSceneName() == "02_MatchMaking")
        co_return;
    if (engine.ActiveSceneName() != "01_MainMenu") {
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
    ScriptRunner::RegisterCommand(
        "settle", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
            int maxFrames = 600;
            if (line.words.size() > 1) {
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

void SplashScreenManager::WaitForSignInServices() {
    auto& hub = bv::services::ServiceHub::Current();
    if (auto* a = dynamic_cast<bv::services::InProcessAuthService*>(&hub.Auth()))
        a->WaitIdle();
    if (auto* i = dynamic_cast<bv::services::InProcessIdentityService*>(&hub.Identity()))
        i->WaitIdle();
    if (auto* s = dynamic_cast<bv::services::InProcessSocialService*>(&hub.Social()))
        s->WaitIdle();
}
