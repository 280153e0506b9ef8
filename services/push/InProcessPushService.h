#pragma once
// PushService over the push service in this process.
//
// The device's push ID is kept in deviceFile (plain text, not a secret) and registered again with
// that ID at each start, so it never changes for its player. Over a relay that is not Ready yet
// (no player signed in to the server), registration waits until it is, and it runs again for each
// player that signs in (the server may then give another player's session a push ID of its own). Initialize
// needs a current Engine: it adds a node "PushService" under the persistent root that asks the service for
// due notifications every 0.25 s of real time, comparing their send time with `clock` (default: the device
// clock moved to UTC). Destroying every object (a sign-out reset) stops the asking until Initialize runs
// again.
//
// A due notification goes to the received handler, and with PushDisplay::Notification (the
// default) it also shows a banner "PushNotification" at the top of the screen for 6 s: its text
// "PushNotificationText", and the button "PushNotificationOpen" that runs the opened handler.
// Notifications whose send time came before this run started are shown only in the banner (the
// game was not running when they arrived), one after another.
//
// The permission prompt is answered by `permissionAnswer` (the embedded system's dialog).
// Backend calls run on a worker thread; results come back through MainThreadQueue. Main thread only.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "backend/push/PushBackend.h"
#include "engine/Object.h"
#include "services/common/SerialWorker.h"
#include "services/push/PushRelay.h"
#include "services/push/PushService.h"

namespace bv {
class Node;
}

namespace bv::services {

struct InProcessPushOptions {
    std::string deviceFile;
    bool permissionAnswer = true;
    std::function<double()> clock;  // UTC seconds; empty: the device clock moved to UTC
};

class InProcessPushService : public PushService {
  public:
    InProcessPushService(std::shared_ptr<backend::PushBackend> backend, InProcessPushOptions options);
    // Over another relay: brainvoy-server's (ServerPushRelay).
    InProcessPushService(std::shared_ptr<PushRelay> relay, InProcessPushOptions options);
    ~InProcessPushService() override;

    void Initialize(const std::string& appId, PushHandlers handlers) override;
    void SetRequiresUserPrivacyConsent(bool required) override;
    void ProvideUserConsent(bool granted) override;
    void SetInFocusDisplaying(PushDisplay display) override;
    void PromptForPushNotifications(std::function<void(bool accepted)> done) override;
    int AddPermissionObserver(
        std::function<void(const PushStateChange<PushPermissionState>&)> observer) override;
    void RemovePermissionObserver(int id) override;
    int AddSubscriptionObserver(
        std::function<void(const PushStateChange<PushSubscriptionState>&)> observer) override;
    void RemoveSubscriptionObserver(int id) override;
    PushState GetPermissionSubscriptionState() const override;
    void SetSubscription(bool enable) override;
    void SetExternalUserId(const std::string& externalId,
                           std::function<void(const Json& results)> done) override;
    void PostNotification(const Json& notification, std::function<void(const Json& response)> onSuccess,
                          std::function<void(const Json& response)> onFailure) override;

    // Blocks until the worker has run everything asked of it so far (tests, shutdown).
    void WaitIdle() { worker_.WaitIdle(); }

  private:
    struct State {
        std::string appId;
        PushHandlers handlers;
        bool initialized = false;
        bool consentRequired = false;
        bool consentGiven = false;
        bool registering = false;
        bool registerAgain = false;  // the relay became ready for another player meanwhile
        PushDisplay display = PushDisplay::Notification;
        PushPermissionState permission;
        PushSubscriptionState subscription;
        std::map<int, std::function<void(const PushStateChange<PushPermissionState>&)>> permissionObservers;
        std::map<int, std::function<void(const PushStateChange<PushSubscriptionState>&)>>
            subscriptionObservers;
        int nextObserverId = 1;
        double startedAt = 0;
        double sincePoll = 0;
        bool polling = false;
        std::deque<PushNotification> tray;  // waiting for the banner
        Ref<Node> banner;
        double bannerShown = 0;
        Ref<Node> driver;
    };
    // Registers the device (again, for the player now signed in, when `again`).
    void Register(bool again = false);
    // Derives `subscribed`; tells the service and the observers what changed since `before`.
    void UpdateSubscription(const PushSubscriptionState& before);
    void Tick(double realSeconds);
    void Arrived(const backend::PushMessage& message);
    void ShowNextBanner();
    double Now() const;

    std::shared_ptr<PushRelay> relay_;
    InProcessPushOptions options_;
    double utcOffset_ = 0;  // device clock minus UTC
    std::shared_ptr<State> state_;
    SerialWorker worker_;  // last: joined first
};

}  // namespace bv::services
