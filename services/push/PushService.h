#pragma once
// The push notification client, as the game sees it: initialisation with the application ID and
// the two notification handlers, privacy consent, the permission prompt, permission and
// subscription state with their observers, the external user ID, and posting a notification.
//
// Handlers: `received` runs for a notification that arrives while the game runs (the foreground);
// `opened` runs when the player taps a notification (one that arrived now or while the game was
// closed). Every call is made on the main thread and every result, event and handler call
// arrives on the main thread.
#include <functional>
#include <string>

#include "engine/JsonRecord.h"

namespace bv::services {

struct PushNotification {
    std::string notificationId;
    std::string body;
    std::string title;
    Json additionalData;      // the post's "data", null when none
    std::string displayType;  // "Notification" (shown in the notification banner) or "None"
};

struct PushOpenedResult {
    PushNotification notification;
    std::string actionId;  // the pressed button's ID; empty for a tap on the notification itself
};

enum class PushPermissionStatus { NotDetermined = 0, Denied = 1, Authorized = 2 };
// "NotDetermined", "Denied", "Authorized".
const char* PushPermissionName(PushPermissionStatus status);

struct PushPermissionState {
    PushPermissionStatus status = PushPermissionStatus::NotDetermined;
    bool hasPrompted = false;
    bool operator==(const PushPermissionState&) const = default;
};

struct PushSubscriptionState {
    bool subscribed = false;              // registered, permitted and wanted by the player
    bool userSubscriptionSetting = true;  // the player's own switch (SetSubscription)
    std::string userId;                   // the push ID; empty until the device registered
    std::string pushToken;
    bool operator==(const PushSubscriptionState&) const = default;
};

struct PushState {
    PushPermissionState permission;
    PushSubscriptionState subscription;
};

template <class T>
struct PushStateChange {
    T from;
    T to;
};

// How a notification that arrives in the foreground is shown besides the received handler.
enum class PushDisplay { None, Notification };

struct PushHandlers {
    std::function<void(const PushNotification&)> received;
    std::function<void(const PushOpenedResult&)> opened;
};

class PushService {
  public:
    virtual ~PushService() = default;

    virtual void Initialize(const std::string& appId, PushHandlers handlers) = 0;
    // With consent required, nothing is registered until ProvideUserConsent(true).
    virtual void SetRequiresUserPrivacyConsent(bool required) = 0;
    virtual void ProvideUserConsent(bool granted) = 0;
    virtual void SetInFocusDisplaying(PushDisplay display) = 0;

    // Asks the player once; later calls answer the decision already made.
    virtual void PromptForPushNotifications(std::function<void(bool accepted)> done) = 0;
    virtual int AddPermissionObserver(
        std::function<void(const PushStateChange<PushPermissionState>&)> observer) = 0;
    virtual void RemovePermissionObserver(int id) = 0;
    virtual int AddSubscriptionObserver(
        std::function<void(const PushStateChange<PushSubscriptionState>&)> observer) = 0;
    virtual void RemoveSubscriptionObserver(int id) = 0;
    virtual PushState GetPermissionSubscriptionState() const = 0;
    virtual void SetSubscription(bool enable) = 0;

    // Results per channel: {"push": {"success": true}} (a channel that failed: {"success": false}).
    virtual void SetExternalUserId(const std::string& externalId,
                                   std::function<void(const Json& results)> done) = 0;
    // `notification` in the service's form (see backend/push/PushBackend.h); "app_id" is added when
    // missing. onSuccess gets a response with the notification's "id"; onFailure one with "errors".
    virtual void PostNotification(const Json& notification,
                                  std::function<void(const Json& response)> onSuccess,
                                  std::function<void(const Json& response)> onFailure) = 0;
};

}  // namespace bv::services
