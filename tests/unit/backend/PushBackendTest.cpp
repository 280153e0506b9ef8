// The push service: stable push IDs, posts in the challenge form with their success and failure
// answers, delivery once the send time has come, and the dates phones write.
#include "backend/push/PushBackend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/unit/engine/TempDir.h"

namespace bv::backend {
namespace {

using nlohmann::json;

constexpr int64_t kNow = 1'714'564'800;  // Wednesday, 1 May 2024 12:00:00 UTC

// Opens a push service in a fresh folder for each test and registers two subscribed devices with
// it. Posts and pickups take the current time as an argument, so the tests move time by passing
// kNow plus some seconds and don't wait.
class PushBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        push = PushBackend::Open(dir.Path().string(), &error);
        ASSERT_TRUE(push) << error;
        sender = Subscribed();
        receiver = Subscribed();
    }
    // Registering alone leaves a device unsubscribed, and posts addressed only to such devices are
    // refused, so the subscription is a separate step here. The empty ID asks the service to make
    // up a new one.
    std::string Subscribed() {
        auto device = push->RegisterDevice("app", "", nullptr);
        EXPECT_TRUE(device);
        EXPECT_TRUE(push->SetSubscribed(device->playerId, true).ok);
        return device->playerId;
    }
    // The challenge form; no send time when sendAfter is empty.
    json Challenge(const std::vector<std::string>& to, const std::string& sendAfter) {
        // The "123" member holds null and is no field the service needs; a post that carries it
        // must still be accepted.
        json post = {{"app_id", "app"},
                     {"contents", {{"en", "You have a challenge from Anna\n[123]"}}},
                     {"123", nullptr},
                     {"include_player_ids", to}};
        // Without send_after the notification is due at the time of the post itself.
        if (!sendAfter.empty())
            post["send_after"] = sendAfter;
        return post;
    }

    test::TempDir dir;
    std::shared_ptr<PushBackend> push;
    std::string sender, receiver;
};

TEST_F(PushBackendTest, APushIdStaysWithItsDeviceAndSurvivesALostService) {
    // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(receiver.size(), 36u);
    EXPECT_NE(sender, receiver);
    auto again = push->RegisterDevice("app", receiver, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->playerId, receiver);
    EXPECT_TRUE(again->subscribed);

    // A service in another folder has no record of this ID, as after a lost database. It must
    // adopt the ID because it is a well-formed UUID; text that isn't one is replaced by a new ID,
    // and an empty application ID is refused.
    test::TempDir other;
    auto fresh = PushBackend::Open(other.Path().string(), nullptr);
    auto kept = fresh->RegisterDevice("app", receiver, nullptr);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->playerId, receiver);
    EXPECT_NE(push->RegisterDevice("app", "not-a-uuid", nullptr)->playerId, "not-a-uuid");
    EXPECT_FALSE(push->RegisterDevice("", "", nullptr));
}

TEST_F(PushBackendTest, APostReachesTheRecipientOnceItsSendTimeHasCome) {
    // The date names no time zone and is read as UTC, so 12:00:30 is kNow + 30.
    PushPostResult posted = push->Post(Challenge({receiver}, "Wednesday, 01 May 2024 12:00:30").dump(), kNow);
    ASSERT_TRUE(posted.ok) << posted.response;
    json response = json::parse(posted.response);
    EXPECT_EQ(response["recipients"], 1);
    ASSERT_TRUE(response["id"].is_string());

    // One second early yields nothing, and the send time itself already counts as due.
    EXPECT_TRUE(push->TakeDue(receiver, kNow + 29).empty());
    auto due = push->TakeDue(receiver, kNow + 30);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].notificationId, response["id"]);
    EXPECT_EQ(due[0].body, "You have a challenge from Anna\n[123]");
    EXPECT_EQ(due[0].sendAfter, kNow + 30);
    // Taking a notification uses it up, so a later call returns nothing, and the sender's own
    // queue was not touched.
    EXPECT_TRUE(push->TakeDue(receiver, kNow + 60).empty());
    EXPECT_TRUE(push->TakeDue(sender, kNow + 60).empty());
    EXPECT_TRUE(push->MarkOpened(receiver, due[0].notificationId).ok);
}

TEST_F(PushBackendTest, BadPostsFailWithErrorsAndDeliverNothing) {
    std::string unsubscribed = push->RegisterDevice("app", "", nullptr)->playerId;
    // Shaped like a real UUID, so the post fails because no device has this ID and not because of
    // its form.
    const std::string unknown = "00000000-0000-4000-8000-000000000000";
    json noEnglish = Challenge({receiver}, "");
    noEnglish["contents"] = {{"fr", "Un défi"}};
    json noRecipients = Challenge({}, "");
    struct Case {
        const char* what;
        std::string post;
        // A plain pointer: the case for unknown IDs points into the string unknown, which has to
        // outlive the table.
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "{", "not a JSON object"},
        {"no English text", noEnglish.dump(), "English language content"},
        {"no recipients", noRecipients.dump(), "You must include which players"},
        {"a date nobody writes", Challenge({receiver}, "next Tuesday").dump(), "send_after"},
        {"only unknown push IDs", Challenge({unknown}, "").dump(), unknown.c_str()},
        {"another application's device",
         [&] {
             json post = Challenge({receiver}, "");
             post["app_id"] = "other-app";
             return post.dump();
         }(),
         "invalid_player_ids"},
        {"only unsubscribed devices", Challenge({unsubscribed}, "").dump(), "not subscribed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PushPostResult result = push->Post(c.post, kNow);
        EXPECT_FALSE(result.ok);
        json response = json::parse(result.response);
        EXPECT_TRUE(response.contains("errors"));
        EXPECT_NE(result.response.find(c.error), std::string::npos) << result.response;
    }
    // An hour after kNow, well past the send time of an immediate post, nothing has arrived from
    // the refused ones.
    EXPECT_TRUE(push->TakeDue(receiver, kNow + 3600).empty());

    // One known recipient is enough for success. The unknown ID is still reported under errors, so
    // an answer with errors can belong to a post that was accepted.
    PushPostResult mixed = push->Post(Challenge({unknown, receiver}, "").dump(), kNow);
    ASSERT_TRUE(mixed.ok);
    EXPECT_EQ(json::parse(mixed.response)["errors"]["invalid_player_ids"], json::array({unknown}));
    EXPECT_EQ(push->TakeDue(receiver, kNow).size(), 1u);
}

TEST(PushDateTest, ReadsTheDatesPhonesWrite) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    // Forms that name the same instant must give the same seconds: 14:00 at +02:00 is 12:00 UTC,
    // and a fraction of a second is dropped. 12:30:05 AM is half past midnight, so twelve hours
    // come off noon and 30 minutes 5 seconds go on: kNow - 41395. Refused are a day April doesn't
    // have, a month name that isn't English, hour 13 with PM, and empty text.
    const Case cases[] = {
        {"1714564800", kNow},
        {"2024-05-01T12:00:00Z", kNow},
        {"2024-05-01 14:00:00+02:00", kNow},
        {"2024-05-01T12:00:00.250Z", kNow},
        {"Wednesday, 01 May 2024 12:00:00", kNow},
        {"Wednesday, May 1, 2024 12:00:00 PM", kNow},
        {"Wednesday, May 1, 2024 12:30:05 AM", kNow - 12 * 3600 + 30 * 60 + 5},
        {"Wed, 01 May 2024 12:00:00 GMT", kNow},
        {"2024-04-31T12:00:00Z", std::nullopt},
        {"Wednesday, 01 Mai 2024 12:00:00", std::nullopt},
        {"Wednesday, May 1, 2024 13:00:00 PM", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePushDate(c.text), c.seconds);
    }
}

}  // namespace
}  // namespace bv::backend
