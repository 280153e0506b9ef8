// The push client over the push service in this process, with two devices of one backend: a
// stable push ID, permission and subscription, the challenge post, delivery after its send time
// to the other device's handlers, the notification banner and failures for unknown push IDs.
#include "services/push/InProcessPushService.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/services/ServiceScreen.h"

namespace bv::services {
namespace {

// The send times in the tests are chosen against this instant: 12:00:30 lies 30 seconds after it,
// so adding 30 to now reaches it exactly.
constexpr double kStart = 1'714'564'800;  // Wednesday, 1 May 2024 12:00:00 UTC

// Holds one device's client and what its handlers received. The handlers keep a reference to the
// Device, so it must outlive its service.
struct Device {
    std::unique_ptr<InProcessPushService> service;
    std::vector<PushNotification> received;
    std::vector<PushOpenedResult> opened;
};

// Puts two devices on one push backend and one screen. Time for the push clients is the now field,
// which tests move by hand, so delivery depends on that clock and not on how many frames run.
// Posts, registration and prompts are answered while the screen steps frames.
class InProcessPushServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        backend = backend::PushBackend::Open(dir.Path().string(), &error);
        ASSERT_TRUE(backend) << error;
        screen.settle = [this] {
            // Waits for both devices, since work on one can depend on the other. A device that is
            // not started or has been closed has no service and is skipped.
            for (Device* device : {&sender, &receiver})
                if (device->service)
                    device->service->WaitIdle();
        };
    }
    void TearDown() override {
        // Both clients go before the drain, while the Devices their handlers write to still exist.
        sender.service.reset();
        receiver.service.reset();
        MainThreadQueue::Instance().Drain();
    }
    // Starts a device as the game does: initialise, then ask for permission.
    void Start(Device& device, const std::string& name, bool answer = true) {
        // The name selects the push ID file, so starting again under the same name brings back the
        // same ID. The clock is read through this and follows later changes to now.
        device.service = std::make_unique<InProcessPushService>(
            backend,
            InProcessPushOptions{(dir / (name + "-push-id")).string(), answer, [this] { return now; }});
        device.service->Initialize("brainvoy-push",
                                   {[&device](const PushNotification& n) { device.received.push_back(n); },
                                    [&device](const PushOpenedResult& r) { device.opened.push_back(r); }});
        // The permission prompt is answered by the answer option: true grants, false refuses.
        device.service->PromptForPushNotifications({});
        // The ID stays empty until registration has gone through, so this is the sign that the
        // device can be addressed.
        ASSERT_TRUE(screen.Until([&] { return !PushId(device).empty(); }));
        screen.Frames(2);
    }
    std::string PushId(Device& device) {
        return device.service->GetPermissionSubscriptionState().subscription.userId;
    }
    // The challenge form the game posts.
    Json Challenge(const std::string& to, const std::string& sendAfter) {
        // The braces around to make a list with one ID, the form in which recipients are sent.
        return {{"contents", {{"en", "You have a challenge from Anna\n[123]"}}},
                {"123", nullptr},
                {"include_player_ids", {to}},
                {"send_after", sendAfter}};
    }
    struct Posted {
        std::optional<Json> success, failure;
    };
    // The callbacks write into a local, so the method steps the screen until one of them has run
    // before it returns.
    Posted Post(Device& from, const Json& notification) {
        Posted posted;
        from.service->PostNotification(
            notification, [&](const Json& r) { posted.success = r; },
            [&](const Json& r) { posted.failure = r; });
        EXPECT_TRUE(screen.Until([&] { return posted.success || posted.failure; }));
        return posted;
    }

    LogCaptureFixture log;
    test::TempDir dir;
    test::ServiceScreen screen;
    double now = kStart;
    std::shared_ptr<backend::PushBackend> backend;
    Device sender, receiver;
};

TEST_F(InProcessPushServiceTest, AChallengeReachesTheOtherDeviceAfterItsSendTimeAndOpensOnATap) {
    Start(sender, "a");
    Start(receiver, "b");
    // The send time is written out as a long date, 30 seconds after the starting clock.
    Posted posted = Post(sender, Challenge(PushId(receiver), "Wednesday, 01 May 2024 12:00:30"));
    ASSERT_TRUE(posted.success) << posted.failure->dump();
    ASSERT_TRUE((*posted.success)["id"].is_string());

    // Frames pass here but now stands still, so the notification is not yet due.
    screen.Seconds(2);
    EXPECT_TRUE(receiver.received.empty());  // the send time has not come
    // The clock now equals the send time, which is enough for delivery.
    now += 30;
    ASSERT_TRUE(screen.Until([&] { return !receiver.received.empty(); }));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].body, "You have a challenge from Anna\n[123]");
    EXPECT_EQ(receiver.received[0].notificationId, (*posted.success)["id"]);
    EXPECT_TRUE(sender.received.empty());
    // While the game runs, a delivery both calls the received handler and shows the banner.
    EXPECT_EQ(screen.TextOf("PushNotificationText"), "You have a challenge from Anna\n[123]");

    ASSERT_TRUE(screen.Tap("PushNotificationOpen"));
    ASSERT_EQ(receiver.opened.size(), 1u);
    EXPECT_EQ(receiver.opened[0].notification.notificationId, (*posted.success)["id"]);
    EXPECT_EQ(receiver.opened[0].actionId, "");
    // One second of frames gives the banner time to go, and would also reveal a second delivery.
    screen.Seconds(1);
    EXPECT_EQ(screen.Visible("PushNotification"), nullptr);
    EXPECT_EQ(receiver.received.size(), 1u);  // delivered once
}

TEST_F(InProcessPushServiceTest, UnknownPushIdsAndUnreadableDatesFailWithErrors) {
    Start(sender, "a");
    // The ID has a valid shape, but no device registered it.
    Posted unknown = Post(sender, Challenge("00000000-0000-4000-8000-000000000000", "2024-05-01T12:00:00Z"));
    ASSERT_TRUE(unknown.failure);
    EXPECT_FALSE(unknown.success);
    // For unknown IDs, errors is an object that lists them; for the bad date below it is an array.
    EXPECT_EQ((*unknown.failure)["errors"]["invalid_player_ids"][0], "00000000-0000-4000-8000-000000000000");

    // The sender's own ID is valid, which leaves the date as the sole reason for failure.
    Posted badDate = Post(sender, Challenge(PushId(sender), "sometime"));
    ASSERT_TRUE(badDate.failure);
    EXPECT_TRUE((*badDate.failure)["errors"].is_array());
}

TEST_F(InProcessPushServiceTest, PermissionAndSubscriptionStateWithTheirObservers) {
    // Built by hand instead of with Start, because the observers and the consent requirement have
    // to be in place before Initialize. The false option makes the prompt end in a refusal.
    receiver.service = std::make_unique<InProcessPushService>(
        backend, InProcessPushOptions{(dir / "b-push-id").string(), false, [this] { return now; }});
    std::vector<PushStateChange<PushPermissionState>> permissions;
    std::vector<PushStateChange<PushSubscriptionState>> subscriptions;
    receiver.service->AddPermissionObserver([&](const auto& change) { permissions.push_back(change); });
    receiver.service->AddSubscriptionObserver([&](const auto& change) { subscriptions.push_back(change); });
    receiver.service->SetRequiresUserPrivacyConsent(true);
    receiver.service->Initialize("brainvoy-push", {});
    screen.Frames(5);
    EXPECT_TRUE(PushId(receiver).empty());  // nothing registers before consent
    receiver.service->ProvideUserConsent(true);
    ASSERT_TRUE(screen.Until([&] { return !PushId(receiver).empty(); }));

    std::optional<bool> accepted;
    receiver.service->PromptForPushNotifications([&](bool yes) { accepted = yes; });
    ASSERT_TRUE(screen.Until([&] { return accepted.has_value(); }));
    EXPECT_FALSE(*accepted);
    // The prompt causes one permission change, straight from NotDetermined to Denied.
    ASSERT_EQ(permissions.size(), 1u);
    EXPECT_EQ(permissions[0].from.status, PushPermissionStatus::NotDetermined);
    EXPECT_EQ(permissions[0].to.status, PushPermissionStatus::Denied);
    EXPECT_TRUE(permissions[0].to.hasPrompted);
    EXPECT_STREQ(PushPermissionName(permissions[0].to.status), "Denied");
    PushState state = receiver.service->GetPermissionSubscriptionState();
    // A refusal leaves the device registered with a push ID but not subscribed, which is why the
    // post to it below fails.
    EXPECT_FALSE(state.subscription.subscribed);
    ASSERT_FALSE(subscriptions.empty());
    // There may be several subscription changes, so the last one is compared.
    EXPECT_EQ(subscriptions.back().to.userId, PushId(receiver));

    Start(sender, "a");
    Posted refused = Post(sender, Challenge(PushId(receiver), "2024-05-01T12:00:00Z"));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ((*refused.failure)["errors"][0], "All included players are not subscribed");

    std::optional<Json> results;
    sender.service->SetExternalUserId("player-42", [&](const Json& r) { results = r; });
    ASSERT_TRUE(screen.Until([&] { return results.has_value(); }));
    EXPECT_EQ(*results, (Json{{"push", {{"success", true}}}}));
    // The backend is asked directly to confirm that the ID was stored and not just acknowledged.
    EXPECT_EQ(backend->Device(PushId(sender))->externalUserId, "player-42");
}

TEST_F(InProcessPushServiceTest, ThePushIdIsKeptAndANotificationFromWhileClosedWaitsInTheBanner) {
    Start(sender, "a");
    Start(receiver, "b");
    // The ID is copied first because PushId needs a running service.
    std::string receiverId = PushId(receiver);
    receiver.service.reset();  // the receiving game is closed

    // The post is accepted although its receiver is closed, as the backend still knows the ID.
    ASSERT_TRUE(Post(sender, Challenge(receiverId, "2024-05-01T12:00:10Z")).success);
    // Moves 50 seconds past the send time before the receiver returns.
    now += 60;
    Start(receiver, "b");
    EXPECT_EQ(PushId(receiver), receiverId);
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("PushNotificationOpen") != nullptr; }));
    EXPECT_TRUE(receiver.received.empty());  // it arrived while the game was closed
    ASSERT_TRUE(screen.Tap("PushNotificationOpen"));
    // The opened handler runs on the tap even though the received handler was not called for this
    // notification.
    ASSERT_EQ(receiver.opened.size(), 1u);
    EXPECT_EQ(receiver.opened[0].notification.body, "You have a challenge from Anna\n[123]");
}

}  // namespace
}  // namespace bv::services
