/*
 * Keeps one device registered with a push relay, polls it for due notifications and shows them as
 * banners. Public calls change one shared State on the main thread; relay calls that register,
 * store or fetch run on worker_, and their results come back through MainThreadQueue. A queued
 * result that touches the service first locks a weak pointer to State, so it does nothing once the
 * destructor has let State go. After Initialize, and once Register has obtained a push ID, a
 * driver node's Tick polls the relay; messages pass through Arrived to the handlers and a tray,
 * which ShowNextBanner empties one at a time.
 */
#include "services/push/InProcessPushService.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/Behaviour.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/Paths.h"
#include "engine/UiComponents.h"
#include "services/common/ServiceUi.h"

namespace bv::services {
namespace {

constexpr double kPollInterval = 0.25;
constexpr double kBannerSeconds = 6;

// Calls the service once a frame with the real time that passed.
class PushDriver : public Behaviour {
  public:
    std::function<void(double)> tick;
    void Update() override {
        if (tick)
            tick(Engine::Current().GetScheduler().RealDeltaTime());
    }
};

// A missing or empty file gives "", which Register takes as no ID kept yet. Only the first line is
// read, so the newline that Register writes after the ID is not part of it.
std::string ReadDeviceFile(const std::string& path) {
    std::ifstream in(path);
    std::string id;
    std::getline(in, id);
    return id;
}

template <class Observers, class Change>
void Notify(const Observers& observers, const Change& change) {
    // The loop walks the copy and looks each ID up in the live map: an observer removed by an
    // earlier one is skipped, and one added during the round waits for the next change.
    auto copy = observers;  // an observer may add or remove observers
    for (auto& [id, observer] : copy)
        if (observers.count(id) && observer)
            observer(change);
}

}  // namespace

const char* PushPermissionName(PushPermissionStatus status) {
    switch (status) {
        case PushPermissionStatus::NotDetermined:
            return "NotDetermined";
        case PushPermissionStatus::Denied:
            return "Denied";
        case PushPermissionStatus::Authorized:
            return "Authorized";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is not handled.
    return "NotDetermined";
}

InProcessPushService::InProcessPushService(std::shared_ptr<backend::PushBackend> backend,
                                           InProcessPushOptions options)
    : InProcessPushService(std::make_shared<LocalPushRelay>(std::move(backend)), std::move(options)) {}

InProcessPushService::InProcessPushService(std::shared_ptr<PushRelay> relay, InProcessPushOptions options)
    : relay_(std::move(relay)), options_(std::move(options)), state_(std::make_shared<State>()) {
    double utc = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Fixed for the life of the object. If the device clock runs two hours ahead of UTC this is
    // about 7200, and Now() subtracts it again.
    utcOffset_ = DeviceClock::SystemLocalSeconds() - utc;
    std::weak_ptr<State> weak = state_;
    // The hop through MainThreadQueue keeps State on the main thread whichever thread the relay
    // calls from. Before Initialize the Register call returns at once, and Initialize then
    // registers by itself.
    relay_->OnReady([this, weak] {
        MainThreadQueue::Instance().Post([this, weak] {
            if (weak.lock())
                Register(true);
        });
    });
}

// The order matters. The relay's callback is cleared first so it asks for nothing new, then the
// worker runs dry because its jobs use relay_ and options_ through `this`. Moving State into a
// local makes it die at the end of this body, so results still queued for the main thread find
// their weak pointer expired.
InProcessPushService::~InProcessPushService() {
    relay_->OnReady({});
    worker_.WaitIdle();
    auto state = std::move(state_);
    // At shutdown the engine may already be gone, and its nodes with it.
    if (Engine::HasCurrent()) {
        if (Node* driver = state->driver.Get())
            Engine::Current().Destroy(*driver);
        if (Node* banner = state->banner.Get())
            Engine::Current().Destroy(*banner);
    }
}

double InProcessPushService::Now() const {
    // A clock given in the options already counts in UTC, so the offset is not applied to it.
    return options_.clock ? options_.clock() : DeviceClock::Now() - utcOffset_;
}

void InProcessPushService::Initialize(const std::string& appId, PushHandlers handlers) {
    State& state = *state_;
    state.appId = appId;
    state.handlers = std::move(handlers);
    state.initialized = true;
    // Arrived compares send times with this to tell messages of this run from older ones, so a
    // second Initialize moves that border.
    state.startedAt = Now();
    // A second Initialize adds a new driver only when the earlier node is gone; two drivers would
    // count real time twice.
    if (Engine::HasCurrent() && !state.driver) {
        Node& node = *Engine::Current().PersistentRoot().CreateChild("PushService");
        auto* driver = node.Add<PushDriver>();
        std::weak_ptr<State> weak = state_;
        driver->tick = [this, weak](double dt) {
            if (weak.lock())
                Tick(dt);
        };
        state.driver = &node;
    }
    Register();
}

void InProcessPushService::SetRequiresUserPrivacyConsent(bool required) {
    state_->consentRequired = required;
}

void InProcessPushService::ProvideUserConsent(bool granted) {
    state_->consentGiven = granted;
    Log::Info(std::string("Push: user consent ") + (granted ? "given" : "withdrawn"));
    // Consent may come after Initialize; the registration it held back happens here.
    Register();
}

void InProcessPushService::SetInFocusDisplaying(PushDisplay display) {
    state_->display = display;
}

// Without `again`, a device that already has an ID is left alone. A first registration that failed
// leaves the ID empty, so the next call tries once more.
void InProcessPushService::Register(bool again) {
    State& state = *state_;
    if (!state.initialized || (state.consentRequired && !state.consentGiven) || !relay_->Ready() ||
        (!again && !state.subscription.userId.empty()))
        return;
    if (state.registering) {
        // One registration runs at a time. A plain call made meanwhile is dropped, but one with
        // `again` is remembered and runs when the current one ends, since the player may have
        // changed after it was sent.
        state.registerAgain = state.registerAgain || again;
        return;
    }
    state.registering = true;
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, appId = state.appId] {
        // Read anew for each registration, so a second one sends the ID that the first one stored.
        std::string kept = ReadDeviceFile(options_.deviceFile);
        std::string error;
        auto device = relay_->RegisterDevice(appId, kept, &error);
        if (!device)
            Log::Error("Push: the device could not be registered: " + error);
        else if (device->playerId != kept &&
                 !Paths::WriteFileAtomically(options_.deviceFile, device->playerId + "\n"))
            Log::Error("Push: the push ID could not be kept for the next start");
        MainThreadQueue::Instance().Post([this, weak, device] {
            auto state = weak.lock();
            if (!state)
                return;
            state->registering = false;
            if (device) {
                // A copy, because UpdateSubscription compares it with the state changed below.
                PushSubscriptionState before = state->subscription;
                state->subscription.userId = device->playerId;
                state->subscription.pushToken = "embedded-" + device->playerId.substr(0, 8);
                UpdateSubscription(before);
                // A device registered anew (another player's session) starts unsubscribed.
                bool wanted = state->subscription.subscribed;
                // Covers what UpdateSubscription leaves out. Say the device was subscribed and the
                // new player's ID comes back unsubscribed: `subscribed` is true before and after,
                // so nothing was sent, and the relay is told here. Had the flag changed,
                // UpdateSubscription would already have sent it.
                if (wanted == before.subscribed && device->subscribed != wanted)
                    worker_.Post([this, playerId = device->playerId, wanted] {
                        if (!relay_->SetSubscribed(playerId, wanted).ok)
                            Log::Error("Push: the subscription could not be stored");
                    });
            }
            // The flag is cleared before Register runs, and this happens after a failed
            // registration too.
            if (std::exchange(state->registerAgain, false))
                Register(true);
        });
    });
}

// The device counts as subscribed only with a push ID, the permission and the user's own setting
// together; losing one of them ends it.
void InProcessPushService::UpdateSubscription(const PushSubscriptionState& before) {
    State& state = *state_;
    state.subscription.subscribed = !state.subscription.userId.empty() &&
                                    state.permission.status == PushPermissionStatus::Authorized &&
                                    state.subscription.userSubscriptionSetting;
    if (state.subscription.subscribed != before.subscribed) {
        worker_.Post(
            [this, playerId = state.subscription.userId, subscribed = state.subscription.subscribed] {
                if (!relay_->SetSubscribed(playerId, subscribed).ok)
                    Log::Error("Push: the subscription could not be stored");
            });
    }
    // Compares the whole state, not just `subscribed`: a setting switched off while permission is
    // still missing sends nothing to the relay, yet observers hear of it.
    if (!(state.subscription == before))
        Notify(state.subscriptionObservers,
               PushStateChange<PushSubscriptionState>{before, state.subscription});
}

// Only the first prompt decides. Later calls change nothing and report the answer already given.
void InProcessPushService::PromptForPushNotifications(std::function<void(bool accepted)> done) {
    State& state = *state_;
    if (state.permission.status == PushPermissionStatus::NotDetermined) {
        PushPermissionState before = state.permission;
        state.permission = {
            options_.permissionAnswer ? PushPermissionStatus::Authorized : PushPermissionStatus::Denied,
            true};
        Notify(state.permissionObservers, PushStateChange<PushPermissionState>{before, state.permission});
        UpdateSubscription(state.subscription);
    }
    bool accepted = state.permission.status == PushPermissionStatus::Authorized;
    // Posted even when the answer is known, so `done` does not run inside this call.
    MainThreadQueue::Instance().Post([done = std::move(done), accepted] {
        if (done)
            done(accepted);
    });
}

// Both kinds of observer draw IDs from one counter that starts at 1, so an ID belongs to one kind
// only. Removing an unknown ID does nothing.
int InProcessPushService::AddPermissionObserver(
    std::function<void(const PushStateChange<PushPermissionState>&)> observer) {
    int id = state_->nextObserverId++;
    state_->permissionObservers.emplace(id, std::move(observer));
    return id;
}

void InProcessPushService::RemovePermissionObserver(int id) {
    state_->permissionObservers.erase(id);
}

int InProcessPushService::AddSubscriptionObserver(
    std::function<void(const PushStateChange<PushSubscriptionState>&)> observer) {
    int id = state_->nextObserverId++;
    state_->subscriptionObservers.emplace(id, std::move(observer));
    return id;
}

void InProcessPushService::RemoveSubscriptionObserver(int id) {
    state_->subscriptionObservers.erase(id);
}

PushState InProcessPushService::GetPermissionSubscriptionState() const {
    return {state_->permission, state_->subscription};
}

void InProcessPushService::SetSubscription(bool enable) {
    PushSubscriptionState before = state_->subscription;
    state_->subscription.userSubscriptionSetting = enable;
    UpdateSubscription(before);
}

void InProcessPushService::SetExternalUserId(const std::string& externalId,
                                             std::function<void(const Json& results)> done) {
    // Read here because State belongs to the main thread. Without a push ID the relay is not
    // asked, and `done` gets {"push": {"success": false}}.
    std::string playerId = state_->subscription.userId;
    worker_.Post([this, playerId, externalId, done = std::move(done)] {
        bool ok = !playerId.empty() && relay_->SetExternalUserId(playerId, externalId).ok;
        Json results = {{"push", {{"success", ok}}}};
        MainThreadQueue::Instance().Post([done, results] {
            if (done)
                done(results);
        });
    });
}

void InProcessPushService::PostNotification(const Json& notification,
                                            std::function<void(const Json& response)> onSuccess,
                                            std::function<void(const Json& response)> onFailure) {
    Json post = notification;
    // The app ID is filled in only when the caller left it out; anything but a JSON object goes to
    // the relay as it is.
    if (post.is_object() && !post.contains("app_id"))
        post["app_id"] = state_->appId;
    // Taken when the call is made, so a wait in the worker's queue does not shift it. Fractions of
    // a second are cut off.
    auto now = static_cast<int64_t>(Now());
    worker_.Post(
        [this, text = post.dump(), now, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)] {
            backend::PushPostResult result = relay_->Post(text, now);
            // Parsing with exceptions off turns text that is not JSON into a discarded value,
            // which is replaced by an errors object so the callbacks get usable Json.
            Json response = Json::parse(result.response, nullptr, false);
            if (response.is_discarded())
                response = Json{{"errors", Json::array({"The push service gave no answer."})}};
            MainThreadQueue::Instance().Post([ok = result.ok, response, onSuccess, onFailure] {
                if (ok && onSuccess)
                    onSuccess(response);
                else if (!ok && onFailure)
                    onFailure(response);
            });
        });
}

void InProcessPushService::Tick(double realSeconds) {
    State& state = *state_;
    if (Node* banner = state.banner.Get()) {
        state.bannerShown += realSeconds;
        // Running out of time closes the banner without calling the opened handler, and the next
        // waiting one takes its place.
        if (state.bannerShown >= kBannerSeconds) {
            Engine::Current().Destroy(*banner);
            state.banner.Reset();
            ShowNextBanner();
        }
    }
    state.sincePoll += realSeconds;
    // A poll still under way blocks the next one, so a slow relay does not pile up jobs. The time
    // keeps adding up meanwhile, and the next poll starts at the first frame after the answer.
    if (state.sincePoll < kPollInterval || state.polling || state.subscription.userId.empty())
        return;
    // The excess is dropped: with frames of 0.1 s a poll starts at every third frame, after 0.3 s.
    state.sincePoll = 0;
    state.polling = true;
    std::weak_ptr<State> weak = state_;
    worker_.Post([this, weak, playerId = state.subscription.userId, now = static_cast<int64_t>(Now())] {
        auto due = relay_->TakeDue(playerId, now);
        MainThreadQueue::Instance().Post([this, weak, due] {
            auto state = weak.lock();
            if (!state)
                return;
            state->polling = false;
            for (const auto& message : due)
                Arrived(message);
        });
    });
}

void InProcessPushService::Arrived(const backend::PushMessage& message) {
    State& state = *state_;
    PushNotification notification;
    notification.notificationId = message.notificationId;
    notification.body = message.body;
    notification.title = message.title;
    notification.additionalData = Json::parse(message.dataJson, nullptr, false);
    // Data that cannot be parsed becomes null, and the notification is still delivered.
    if (notification.additionalData.is_discarded())
        notification.additionalData = nullptr;
    notification.displayType = state.display == PushDisplay::Notification ? "Notification" : "None";
    // Send times are compared in whole seconds. With a start at 1000.7, a message for 1000 counts
    // as arriving during this run, since floor gives 1000; without the floor it would pass for an
    // older one.
    bool whileRunning = static_cast<double>(message.sendAfter) >= std::floor(state.startedAt);
    if (whileRunning && state.handlers.received)
        state.handlers.received(notification);
    // An older message gets a banner even when the display is set to none, because the received
    // handler was not called for it.
    if (!whileRunning || state.display == PushDisplay::Notification) {
        state.tray.push_back(notification);
        ShowNextBanner();
    }
}

void InProcessPushService::ShowNextBanner() {
    State& state = *state_;
    // Callers need not check anything first: with a banner still showing, the tray keeps its
    // messages until that one closes.
    if (state.banner || state.tray.empty() || !Engine::HasCurrent())
        return;
    PushNotification notification = state.tray.front();
    state.tray.pop_front();
    Node& banner = ui::Panel(Engine::Current().PersistentRoot(), "PushNotification", {0.5f, 0}, {0, 150},
                             {1000, 220}, ui::kPanel, 28);
    std::string text =
        notification.title.empty() ? notification.body : notification.title + "\n" + notification.body;
    ui::Label(banner, "PushNotificationText", {0.5f, 0.5f}, {0, 0}, {940, 190}, text, 36).align =
        Text::Align::Left;
    std::weak_ptr<State> weak = state_;
    Node& open = *banner.CreateChild("PushNotificationOpen");
    open.transform.Stretch();
    // The handler holds its own copy of the notification, which has already left the tray.
    open.Add<Button>()->SetHandler("OnOpenNotification", [this, weak, notification] {
        auto state = weak.lock();
        if (!state)
            return;
        if (Node* shown = state->banner.Get())
            Engine::Current().Destroy(*shown);
        // Must come before the ShowNextBanner call below, which returns early while a banner is
        // set.
        state->banner.Reset();
        worker_.Post([this, playerId = state->subscription.userId, id = notification.notificationId] {
            relay_->MarkOpened(playerId, id);
        });
        if (state->handlers.opened)
            state->handlers.opened({notification, ""});
        ShowNextBanner();
    });
    state.banner = &banner;
    // Starts the time afresh, so each banner gets its full span.
    state.bannerShown = 0;
}

}  // namespace bv::services
