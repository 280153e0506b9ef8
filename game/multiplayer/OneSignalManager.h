#pragma once
// The push notification manager: it sets the push client up, keeps the player's push ID in the
// profile, sends challenge notifications and turns a received or opened challenge into a friend
// search.
//
// A challenge notification's text is "You have a challenge from " + the sender's name, a line
// break, and the sender's social network ID in square brackets; the receiver takes the ID from
// the text. In the foreground a challenge shows "Dialogs/ChallangePopUp" over the current screen;
// opened from the notification it opens the matchmaking screen and starts the friend search there
// (once the start-up has been left, when the player is signed in to the social network and the
// challenger is a friend).
//
// "Notification" (1 on, 0 off) is written as 1 when missing; isEnabled follows it and the settings
// screen flips it. While it is off nothing is sent, the push ID is not stored, the device is
// unsubscribed (nothing reaches it) and a challenge that still arrives shows nothing.
//
// Persistent: created in the start-up scene, a later copy destroys itself on creation. Main thread
// only; the push client's results arrive on the main thread.
#include <string>

#include "engine/Task.h"
#include "game/core/BaseManager.h"

namespace bv::services {
struct PushNotification;
struct PushOpenedResult;
class PushService;
}  // namespace bv::services

class OneSignalManager : public BaseManager {
  public:
    static OneSignalManager* instance;
    static constexpr const char* ChallengeText = "You have a challenge from";

    // The player allows push notifications (the settings screen toggles it).
    bool isEnabled = false;

    void SetOneSignalUserId();
    void SetExternalUserId(const std::string& externalId);
    void SendPushNotification(const std::string& id, const std::string& message);
    void StartMultiplayer(const std::string& id);
    // The text between the first `charFrom` and the next `charTo` after it; "" when either is missing.
    static std::string GetStringBetweenCharacters(const std::string& input, char charFrom, char charTo);
    // A time in the form phones write as their full date and time ("Wednesday, May 1, 2024
    // 12:00:00 PM"), from seconds since 1970 (UTC).
    static std::string FullDateTime(long long utcSeconds);

    void HandleNotificationReceived(const bv::services::PushNotification& notification);
    void HandleNotificationOpened(const bv::services::PushOpenedResult& result);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    static bv::services::PushService& Push();
    bv::Task StartMultiplayerGame(std::string id);
    double UtcNow() const;

    int permissionObserver_ = 0;
    int subscriptionObserver_ = 0;
    bool subscriptionWanted_ = true;  // what the push client was last told
    double utcOffset_ = 0;            // device clock minus UTC
};
