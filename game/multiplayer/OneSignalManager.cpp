/*
 * Connects the push client to the game's challenge mode. Awake claims the single instance,
 * OnEnable reads the stored notification switch, Start hands it to the push client, and Update
 * passes on later flips, so OnEnable must have run before Start. A challenge carries its sender's
 * social network ID inside the message text: SendPushNotification appends it in square brackets,
 * and the received and opened handlers cut it out again. A received challenge becomes a dialog on
 * the current canvas, while an opened one starts a task that waits for scenes and the friend list
 * before it challenges the sender back.
 */
#include "game/multiplayer/OneSignalManager.h"

#include <chrono>
#include <ctime>

#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "engine/SingleInstance.h"
#include "game/cloud/FBConnection.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/multiplayer/ChallangePopUp.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/multiplayer/MultiplayerManager.h"
#include "services/hub/ServiceHub.h"
#include "services/push/PushService.h"

// OnEnable, OnDisable, Start and Update compare this with their own object, so a later copy
// neither registers observers nor talks to the push client before it is gone.
OneSignalManager* OneSignalManager::instance = nullptr;

namespace {

using bv::services::PushPermissionStatus;

constexpr const char* kNotificationKey = "Notification";
constexpr const char* kOneSignalIdKey = "OneSignalId";

std::string StateText(const bv::services::PushState& state) {
    return std::string("permission ") + bv::services::PushPermissionName(state.permission.status) +
           ", subscribed " + (state.subscription.subscribed ? "True" : "False");
}

}  // namespace

bv::services::PushService& OneSignalManager::Push() {
    return bv::services::ServiceHub::Current().Push();
}

std::string OneSignalManager::GetStringBetweenCharacters(const std::string& input, char charFrom,
                                                         char charTo) {
    // With "a[42]b" and the brackets as delimiters, from is 1 and to is 4, so two characters
    // starting at index 2 give "42". An empty pair "[]" gives the same empty result as a missing
    // delimiter.
    size_t from = input.find(charFrom);
    if (from == std::string::npos)
        return {};
    size_t to = input.find(charTo, from + 1);
    if (to == std::string::npos)
        return {};
    return input.substr(from + 1, to - from - 1);
}

std::string OneSignalManager::FullDateTime(long long utcSeconds) {
    // The tables are indexed directly by tm_wday and tm_mon, which both count from 0, with Sunday
    // as day 0; their order must not change.
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    // gmtime_r keeps the text in UTC whatever zone the device is set to.
    gmtime_r(&t, &tm);
    // Hours 0 and 12 both have remainder 0 and are shown as 12: hour 0 gives 12 AM, hour 12 gives
    // 12 PM and hour 15 gives 3 PM.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[96];
    std::snprintf(text, sizeof text, "%s, %s %d, %d %d:%02d:%02d %s", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                  tm.tm_mday, tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return text;
}

double OneSignalManager::UtcNow() const {
    // Takes off the offset measured in Awake: with an offset of 7200, a clock reading of 10000
    // becomes 2800.
    return bv::DeviceClock::Now() - utcOffset_;
}

void OneSignalManager::Awake() {
    if (!bv::ClaimSingleInstance(instance, this))
        return;
    // Both clocks are read back to back, so their difference is the zone offset plus a negligible
    // delay. It is taken once and kept for the life of the manager.
    double utc = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    utcOffset_ = bv::DeviceClock::SystemLocalSeconds() - utc;
}

void OneSignalManager::OnEnable() {
    if (instance != this)
        return;
    auto& push = Push();
    permissionObserver_ = push.AddPermissionObserver([](const auto& change) {
        // The player's first decision gets its own message; a later switch between allowed and
        // denied logs only the status line below.
        if (change.from.status == PushPermissionStatus::NotDetermined) {
            if (change.to.status == PushPermissionStatus::Authorized)
                bv::Log::Info("Thanks for accepting notifications!");
            else if (change.to.status == PushPermissionStatus::Denied)
                bv::Log::Info(
                    "Notifications not accepted. You can turn them on later under your device settings.");
        }
        bv::Log::Info(std::string("stateChanges.to.status: ") +
                      bv::services::PushPermissionName(change.to.status));
    });
    subscriptionObserver_ = push.AddSubscriptionObserver([](const auto& change) {
        bv::Log::Info(std::string("Subscription changed: subscribed ") +
                      (change.to.subscribed ? "True" : "False"));
    });
    auto& prefs = bv::PreferenceStore::Current();
    // Testing for the key keeps a stored 0 apart from a missing value: a stored 0 stays off, and
    // only a first run writes the default of 1. A stored value other than 1 counts as off.
    if (prefs.HasKey(kNotificationKey)) {
        isEnabled = prefs.GetInt(kNotificationKey) == 1;
    } else {
        prefs.SetInt(kNotificationKey, 1);
        prefs.Flush();
        isEnabled = true;
    }
}

void OneSignalManager::OnDisable() {
    if (instance != this)
        return;
    Push().RemovePermissionObserver(permissionObserver_);
    Push().RemoveSubscriptionObserver(subscriptionObserver_);
}

void OneSignalManager::Start() {
    if (instance != this)
        return;
    auto& push = Push();
    // The handlers stay with the push client and may be called after this object is destroyed, so
    // each tests the reference before using it.
    bv::Ref<OneSignalManager> self(this);
    bv::services::PushHandlers handlers;
    handlers.received = [self](const bv::services::PushNotification& notification) {
        if (self)
            self->HandleNotificationReceived(notification);
    };
    handlers.opened = [self](const bv::services::PushOpenedResult& result) {
        if (self)
            self->HandleNotificationOpened(result);
    };
    push.SetRequiresUserPrivacyConsent(true);
    // Both handlers must be set before this call, because the struct is moved into the client.
    push.Initialize(bv::Settings::PushAppId.Get(), std::move(handlers));
    push.ProvideUserConsent(true);
    bv::Log::Info("User accepted consent");
    push.SetInFocusDisplaying(bv::services::PushDisplay::Notification);
    push.PromptForPushNotifications([](bool accepted) {
        bv::Log::Info(std::string("User push notification permission response : ") +
                      (accepted ? "True" : "False"));
    });
    // Recorded together with the call below, so the first Update does not send the same value
    // again.
    subscriptionWanted_ = isEnabled;
    push.SetSubscription(isEnabled);
}

void OneSignalManager::Update() {
    // The settings switch flips isEnabled; the device stops (or starts again) receiving with it.
    if (instance == this && subscriptionWanted_ != isEnabled) {
        // Storing the value first limits each flip to one call. If the switch is turned off and on
        // again between two updates, the values match and nothing is sent.
        subscriptionWanted_ = isEnabled;
        Push().SetSubscription(isEnabled);
    }
}

void OneSignalManager::OnDestroy() {
    bv::ReleaseSingleInstance(instance, this);
}

void OneSignalManager::SetOneSignalUserId() {
    bv::services::PushState state = Push().GetPermissionSubscriptionState();
    bv::Log::Info(std::string("Permission : ") + bv::services::PushPermissionName(state.permission.status));
    bv::Log::Info("Set One Signal User Id : " + state.subscription.userId);
    // Returning here leaves an ID stored earlier, in the preferences and in the profile, as it
    // was.
    if (!state.subscription.subscribed || !isEnabled)
        return;
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetString(kOneSignalIdKey, state.subscription.userId);
    prefs.Flush();
    GameManager* game = GameManager::instance;
    // An absent profile ID compares as empty. The profile is saved only when the ID differs, so
    // repeated calls with the same ID cause one save.
    if (game && game->Player.OneSignalId.value_or("") != state.subscription.userId) {
        game->Player.OneSignalId = state.subscription.userId;
        game->SavePlayer();
    }
}

void OneSignalManager::SetExternalUserId(const std::string& externalId) {
    bv::services::PushState state = Push().GetPermissionSubscriptionState();
    bv::Log::Info(StateText(state));
    if (!state.subscription.subscribed)
        return;
    Push().SetExternalUserId(externalId, [](const bv::Json& results) {
        bv::Log::Info("External user id updated with results: " + results.dump());
        for (const char* channel : {"push", "email"}) {
            if (results.contains(channel) && results[channel].contains("success"))
                bv::Log::Info(std::string("External user id updated for ") + channel +
                              " with results: " + results[channel]["success"].dump());
        }
    });
}

void OneSignalManager::SendPushNotification(const std::string& id, const std::string& message) {
    if (!isEnabled) {
        bv::Log::Info("Notifications are off; no challenge sent");
        return;
    }
    bv::Log::Info("Send Push Notif to " + id);
    std::string fbid = FBConnection::Instance ? FBConnection::Instance->GetFBID() : std::string();
    bv::Json notification = bv::Json::object();
    // For the message "You have a challenge from Ana" and the ID 42, the text ends in a new line
    // with "[42]", which the receiver reads back as 42. The message must begin with ChallengeText,
    // or the receiver does not treat it as a challenge.
    notification["contents"] = {{"en", message + "\n[" + fbid + "]"}};
    notification[fbid] = nullptr;
    notification["include_player_ids"] = bv::Json::array({id});
    notification["send_after"] = FullDateTime(static_cast<long long>(UtcNow()));
    Push().PostNotification(
        notification,
        [](const bv::Json& response) {
            // The default value makes an answer without an id log an empty string.
            bv::Log::Info("Notification posted successful with id: " + response.value("id", std::string()));
        },
        [](const bv::Json& response) { bv::Log::Info("Notification failed to post:\n" + response.dump()); });
}

void OneSignalManager::HandleNotificationReceived(const bv::services::PushNotification& notification) {
    const std::string& body = notification.body;
    if (!isEnabled) {
        bv::Log::Info("Notifications are off; a notification is not shown");
        return;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the phrase further inside a text does not count.
    if (body.rfind(ChallengeText, 0) == 0) {
        std::string challenger = GetStringBetweenCharacters(body, '[', ']');
        bv::Node* canvas = bv::Engine::Current().SceneRoot().Find("Canvas");
        if (canvas) {
            bv::Node* dialog = bv::Engine::Current().Instantiate(ChallangePopUp::Resource, *canvas);
            // A scene without a canvas, or a dialog that could not be created, skips the pop-up,
            // and the logging below still runs.
            if (auto* popUp = dialog ? dialog->GetInChildren<ChallangePopUp>() : nullptr)
                popUp->OnSetup(body, challenger);
        }
    }
    bv::Log::Info("Notification received: " + body + " (" + notification.displayType + ")");
    bv::Log::Info(notification.additionalData.is_null()
                      ? std::string("No additional data")
                      : "Additional data: " + notification.additionalData.dump());
}

void OneSignalManager::HandleNotificationOpened(const bv::services::PushOpenedResult& result) {
    const std::string& body = result.notification.body;
    // The long waits happen inside the task, so this handler does not block on them.
    if (isEnabled && body.rfind(ChallengeText, 0) == 0)
        StartTask(StartMultiplayerGame(GetStringBetweenCharacters(body, '[', ']')));
    bv::Log::Info("Notification opened: " + body);
    if (!result.notification.additionalData.is_null())
        bv::Log::Info("Additional data: " + result.notification.additionalData.dump());
    if (!result.actionId.empty())
        bv::Log::Info("Pressed button: " + result.actionId);
}

void OneSignalManager::StartMultiplayer(const std::string& id) {
    StartTask(StartMultiplayerGame(id));
}

// The ID is taken by value because the task outlives the caller's string, which is a temporary
// when a notification was opened.
bv::Task OneSignalManager::StartMultiplayerGame(std::string id) {
    bv::Log::Info("Opening multiplayer scene");
    // Holds the task while scene 0 is active; the managers used next are looked up only after
    // that.
    co_await bv::While([] { return bv::Engine::Current().ActiveSceneIndex() == 0; });
    // Set before the scene is loaded, so the matchmaking scene's code finds the mode already
    // chosen.
    if (GameManager::instance)
        GameManager::instance->SelectedGameType = GameType::ChallangeMode;
    if (LevelManager::instance)
        LevelManager::instance->LoadLevel("02_MatchMaking");
    co_await bv::Until([] { return MultiplayerManager::Instance != nullptr; });
    bv::Log::Info("MI MultiplayerManager");
    bv::Log::Info(std::string("MMM ") + (MatchMakingManager::Instance ? "MatchMakingManager" : "none"));
    co_await bv::Seconds(0.25);
    FBConnection* fb = FBConnection::Instance;
    if (!fb || !fb->isSignedIn())
        co_return;
    // The wait also ends when the connection object disappears, which would otherwise leave the
    // task waiting forever. The pointer is then read again, since the earlier one may no longer be
    // valid.
    co_await bv::Until([] { return !FBConnection::Instance || FBConnection::Instance->FriendListRetrieved; });
    fb = FBConnection::Instance;
    if (!fb || !fb->FriendsList)
        co_return;
    // Empty entries are skipped and the search stops at the first match. If no friend has this ID,
    // the matchmaking screen stays open without a challenge.
    for (const auto& user : *fb->FriendsList) {
        if (!user || user->facebook_user_id != id)
            continue;
        MatchMakingManager* screen = MatchMakingManager::Instance;
        // The screen may be gone after the waits, and a challenge already started there must not
        // be started a second time.
        if (screen && !screen->ChallangeStarted) {
            bv::Log::Info("User" + id);
            screen->SendFriendChallange(id, user->facebook_name, user->UserImage);
        }
        break;
    }
}
