// Friend challenges over the embedded push and social services: challenging a friend from the
// friends tab, a challenge received in the foreground and one opened from outside, an unanswered
// challenge, and notifications switched off.
#include <gtest/gtest.h>

#include <chrono>

#include "backend/push/PushBackend.h"
#include "engine/DeviceClock.h"
#include "game/cloud/FBConnection.h"
#include "game/multiplayer/ChallangePopUp.h"
#include "game/multiplayer/Friend.h"
#include "game/multiplayer/MatchMakingManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "services/push/InProcessPushService.h"
#include "services/push/PushService.h"
#include "tests/unit/game/MatchFixture.h"

namespace {

constexpr const char* kFriendId = "100000000000001";  // "Friend 1" of the friends file

// Plays both sides of a challenge. The game under test is the challenged or challenging player,
// while the friend exists only as entries the tests write straight into the databases and the push
// backend.
class FriendChallengeTest : public MatchFixture {
  protected:
    // A social network player with two friends who play, on the main menu.
    void StartAsSocialPlayer() {
        // Must come before the login, which fetches the friends list from this file.
        WriteFriends(2);
        StartSettled();
        LogInToSocialNetwork();
        Seconds(3);
        ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
        ASSERT_TRUE(FBConnection::Instance->isSignedIn());
        myFbid = FBConnection::Instance->GetFBID();
        // Takes the backend out from behind the game's own database client, so the tests and the
        // game look at the same data.
        auto client =
            bv::services::ServiceHub::Current().Database("game", bv::Settings::GameDatabaseUrl.Get());
        db = dynamic_cast<bv::services::InProcessDatabaseService*>(client.get())->Backend();
        std::string error;
        // Opened on the test's data folder, which the game's embedded push service shares: a post
        // made here reaches the game, and a challenge the game sends can be picked up here.
        push = bv::backend::PushBackend::Open(dir.Path().string(), &error);
        ASSERT_TRUE(push) << error;
    }
    // The friend's phone: a subscribed device whose push ID the friend's cloud profile holds.
    void GiveFriendAPhone() {
        std::string error;
        auto device = push->RegisterDevice(bv::Settings::PushAppId.Get(), "", &error);
        ASSERT_TRUE(device) << error;
        // A device has to be subscribed to receive anything. The backend refuses a post to one
        // that isn't, as the test with notifications switched off shows.
        ASSERT_TRUE(push->SetSubscribed(device->playerId, true).ok);
        friendPushId = device->playerId;
        auto profiles =
            bv::services::ServiceHub::Current().Database("profile", bv::Settings::ProfileDatabaseUrl.Get());
        auto* inProcess = dynamic_cast<bv::services::InProcessDatabaseService*>(profiles.get());
        // The profile is stored under "friend-uid", not under the social ID, so the game can find
        // the push ID only by matching the FBID field.
        ASSERT_TRUE(
            inProcess->Backend()
                ->Set("friend-uid", nlohmann::json{{"FBID", kFriendId}, {"OneSignalId", friendPushId}}.dump())
                .ok);
    }
    // Searches the whole scene by social ID and returns null when no row matches, which lets tests
    // use it as a condition to wait on.
    Friend* FriendRow(const std::string& id) {
        std::vector<Friend*> rows;
        engine->SceneRoot().GetAllInChildren(rows);
        for (Friend* row : rows)
            if (row->fid == id)
                return row;
        return nullptr;
    }
    // The game's notion of now, in UTC seconds (its clock runs virtual in tests).
    static long long GameUtcNow() {
        // Finds the zone offset by comparing the system's local and UTC time, then takes it off
        // the game's virtual local clock. With system local time at 1007200 and UTC at 1000000 the
        // offset is 7200, so a virtual clock at 1007260 gives 1000060.
        double utc =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return static_cast<long long>(bv::DeviceClock::Now() - (bv::DeviceClock::SystemLocalSeconds() - utc));
    }
    std::string MyPushId() {
        return bv::services::ServiceHub::Current()
            .Push()
            .GetPermissionSubscriptionState()
            .subscription.userId;
    }
    // The friend challenges this player, as the friend's phone posts it.
    bool FriendChallengesMe(const std::string& sendAfter) {
        // The message ends with the challenger's ID in square brackets. The game reads the ID from
        // there to know whom to search for.
        nlohmann::json post = {
            {"app_id", bv::Settings::PushAppId.Get()},
            {"contents", {{"en", std::string("You have a challenge from Friend 1\n[") + kFriendId + "]"}}},
            {"include_player_ids", {MyPushId()}},
            {"send_after", sendAfter}};
        // False when the push backend turns the post down, for instance because this player's
        // device is unsubscribed.
        return push->Post(post.dump(), GameUtcNow()).ok;
    }
    // A player's place in the matchmaking queue: null without a search, an object with friendId
    // while searching, and a plain string holding the game's ID once paired.
    nlohmann::json Entry(const std::string& id) { return Read("matchmaking/" + id); }
    // What the game asked of the push service (registration, posts, subscription) is done.
    static void WaitForPush() {
        // The worker must be idle before the queue is drained, because its results reach the main
        // thread through that queue. Draining first could miss a callback that is posted a moment
        // later.
        if (auto* embedded = dynamic_cast<bv::services::InProcessPushService*>(
                &bv::services::ServiceHub::Current().Push()))
            embedded->WaitIdle();
        bv::MainThreadQueue::Instance().Drain();
    }

    std::shared_ptr<bv::backend::PushBackend> push;
    // friendPushId stays empty until GiveFriendAPhone has run, and myFbid until the social login
    // is done.
    std::string myFbid, friendPushId;
};

TEST_F(FriendChallengeTest, AChallengeFromTheFriendsTabNotifiesTheFriendAndPairsBothSearches) {
    StartAsSocialPlayer();
    GiveFriendAPhone();
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    EXPECT_FALSE(Visible("FBLoginPanel"));
    EXPECT_TRUE(Visible("FriendPanel"));
    Friend* row = FriendRow(kFriendId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Name->text, "Friend 1");
    ASSERT_TRUE(row->button->Click());
    // The button goes off in the press itself, with no frame in between, so a quick second press
    // can't send another challenge.
    EXPECT_FALSE(row->button->interactable);
    // Waits for the search to enter the queue, which happens some time after the press.
    ASSERT_TRUE(Within(4, [&] { return Entry(myFbid).is_object(); }));
    EXPECT_EQ(Entry(myFbid)["friendId"], kFriendId);
    EXPECT_EQ(MultiplayerManager::Instance->playerId, myFbid) << "a social player plays under the social ID";

    WaitForPush();
    // Asks for what is due a minute from now, so a post with a send time slightly ahead of the
    // clock is still delivered.
    auto delivered = push->TakeDue(friendPushId, GameUtcNow() + 60);
    ASSERT_EQ(delivered.size(), 1u);
    const std::string& body = delivered[0].body;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(body.rfind("You have a challenge from ", 0), 0u) << body;
    EXPECT_EQ(OneSignalManager::GetStringBetweenCharacters(body, '[', ']'), myFbid);

    // The friend's game accepts and searches naming this player: the service pairs the two.
    Write(std::string("matchmaking/") + kFriendId, {{"friendId", myFbid}, {"timestamp", 0}});
    ASSERT_TRUE(Within(2, [&] { return MultiplayerManager::Instance->gameFound; }));
    // Pairing replaces the friend's search object with the ID of the new game, which must be the
    // one this player joined.
    EXPECT_TRUE(Entry(kFriendId).is_string());
    EXPECT_EQ(Entry(kFriendId).get<std::string>(), MultiplayerManager::Instance->GameId);
}

// A friend whose profile holds no push ID gets nothing and no search starts; the row's button is
// off from the press on, and drawn faded so the press shows.
TEST_F(FriendChallengeTest, AFriendWithoutAPushIdIsNotChallengedAndTheButtonShowsItIsOff) {
    StartAsSocialPlayer();
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    Friend* row = FriendRow(kFriendId);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->button->Click());
    // Long enough for a wrongly started search to show up in the queue before its absence is
    // checked.
    Seconds(2);
    EXPECT_FALSE(MatchMakingManager::Instance->ChallangeStarted);
    EXPECT_TRUE(Entry(myFbid).is_null()) << "no search entered the queue";
    EXPECT_FALSE(row->button->interactable);
    auto* faded = row->button->GetNode()->Get<bv::CanvasGroup>();
    ASSERT_NE(faded, nullptr);
    EXPECT_LT(faded->alpha, 1.f);
    EXPECT_FALSE(row->button->Click()) << "a second press does nothing";
}

TEST_F(FriendChallengeTest, AnUnansweredChallengeSaysSoAfterNineSecondsAndStartsNoBot) {
    StartAsSocialPlayer();
    GiveFriendAPhone();
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    ASSERT_TRUE(FriendRow(kFriendId)->button->Click());
    // Brackets the nine seconds: nothing at 8 s, and the pop-up must be there at 11 s.
    Seconds(8);
    EXPECT_FALSE(Visible("ChallangeUnAnsweredPopUp"));
    Seconds(3);
    ASSERT_TRUE(Visible("ChallangeUnAnsweredPopUp"));
    EXPECT_EQ(engine->Find("content")->Get<bv::Text>()->text, "Friend 1 is not answering.");
    EXPECT_TRUE(InScene("02_MatchMaking"));
    EXPECT_FALSE(MultiplayerManager::Instance->IsBotMode());
    EXPECT_TRUE(Entry(myFbid).is_null()) << "the search left the queue";
    // Five more seconds show that the expired challenge doesn't lead into a game against a bot
    // later on.
    Seconds(5);
    EXPECT_TRUE(InScene("02_MatchMaking"));
}

TEST_F(FriendChallengeTest, AChallengeReceivedInTheForegroundIsAcceptedIntoAFriendSearch) {
    StartAsSocialPlayer();
    // The device's registration runs on the push worker. Until it is done there is no push ID for
    // the friend to address.
    WaitForPush();
    ASSERT_FALSE(MyPushId().empty());
    // A send time of now makes this a live message, which opens the challenge pop-up directly
    // instead of the notification banner.
    ASSERT_TRUE(FriendChallengesMe(std::to_string(GameUtcNow())));
    ASSERT_TRUE(Within(2, [&] { return Visible("ChallangePopUp"); }));
    // The bracketed ID is cut from the shown text, while the line break before it stays.
    EXPECT_EQ(engine->Find("content")->Get<bv::Text>()->text, "You have a challenge from Friend 1\n");
    ASSERT_TRUE(Tap("AcceptBtn"));
    ASSERT_TRUE(Within(3, [&] { return Entry(myFbid).is_object(); }));
    EXPECT_TRUE(InScene("02_MatchMaking"));
    EXPECT_EQ(Entry(myFbid)["friendId"], kFriendId);
    // Stands in for the friend's own search. Both entries now name each other, which is what pairs
    // them.
    Write(std::string("matchmaking/") + kFriendId, {{"friendId", myFbid}, {"timestamp", 0}});
    EXPECT_TRUE(Within(2, [&] { return MultiplayerManager::Instance->gameFound; }));
}

TEST_F(FriendChallengeTest, AChallengeOpenedFromOutsideOpensTheMatchmakingScreenAndSearches) {
    StartAsSocialPlayer();
    WaitForPush();
    // Sent while the game was not running: it waits in the notification banner.
    ASSERT_TRUE(FriendChallengesMe("1000000"));
    // A send time of 1000000 seconds falls in January 1970, well before this game session, so the
    // message goes to the banner and not to the pop-up.
    ASSERT_TRUE(Within(2, [&] { return Visible("PushNotification"); }));
    EXPECT_FALSE(Visible("ChallangePopUp"));
    ASSERT_TRUE(Tap("PushNotificationOpen"));
    ASSERT_TRUE(Within(3, [&] { return InScene("02_MatchMaking") && Entry(myFbid).is_object(); }));
    EXPECT_EQ(Entry(myFbid)["friendId"], kFriendId);
    EXPECT_TRUE(MatchMakingManager::Instance->IsFriendChallange);
}

TEST_F(FriendChallengeTest, WithNotificationsSwitchedOffNothingIsSentOrShown) {
    StartAsSocialPlayer();
    GiveFriendAPhone();
    OneSignalManager::instance->isEnabled = false;  // the settings switch
    // The switch is only a field, so the game needs some frames to notice the change before there
    // is any work for WaitForPush to wait for.
    Seconds(0.5);
    WaitForPush();  // the unsubscription reaches the push service on its worker
    EXPECT_FALSE(FriendChallengesMe(std::to_string(GameUtcNow()))) << "the device no longer receives";
    Seconds(1);
    EXPECT_FALSE(Visible("ChallangePopUp"));
    EXPECT_FALSE(Visible("PushNotification"));

    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    // The friend does have a phone and a stored push ID here, so an empty delivery below comes
    // from the switch and not from a missing ID.
    ASSERT_TRUE(FriendRow(kFriendId)->button->Click());
    Seconds(2);
    WaitForPush();
    EXPECT_TRUE(push->TakeDue(friendPushId, GameUtcNow() + 60).empty());
}

TEST_F(FriendChallengeTest, ASignInStartedOnTheMatchmakingScreenFillsItsFriendsTab) {
    WriteFriends(2);
    // Reaches the menu without a social login, so the friends tab first offers the login panel.
    StartOnMainMenu();
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    EXPECT_TRUE(Visible("FBLoginPanel"));
    EXPECT_FALSE(Visible("FriendPanel"));
    ASSERT_TRUE(Tap("FacebookBtn"));
    // Locked while the sign-in is under way. The end of the test checks that the lock is released
    // again.
    EXPECT_TRUE(MatchMakingManager::Instance->lockButton);
    Settle();
    ASSERT_TRUE(Tap("SocialNewAccount"));
    Settle();
    ASSERT_TRUE(Tap("SocialContinue"));
    Settle();
    // Rows appear only after the sign-in has finished and the friends list has arrived, so the
    // wait is for the row itself.
    ASSERT_TRUE(Within(5, [&] { return FriendRow(kFriendId) != nullptr; }));
    EXPECT_TRUE(InScene("02_MatchMaking")) << "the sign-in stays on this screen";
    EXPECT_FALSE(Visible("FBLoginPanel"));
    EXPECT_TRUE(Visible("FriendPanel"));
    // The list came before the friends' pictures: each row shows its picture once it arrives.
    for (const char* id : {"100000000000001", "100000000000002"})
        EXPECT_TRUE(StepUntil([&] {
            // Looked up anew on each poll, so the check doesn't depend on one row object staying
            // alive while the tab is being filled.
            Friend* row = FriendRow(id);
            return row && row->Pic && row->Pic->picture;
        })) << id;
    Seconds(4);
    EXPECT_FALSE(MatchMakingManager::Instance->lockButton) << "unlocked 4 s after the press";
}

TEST_F(FriendChallengeTest, TheFriendsTabInvitesTheFriendsWhoDoNotPlayYet) {
    WriteFriends(1, 1);
    StartSettled();
    LogInToSocialNetwork();
    Seconds(3);
    LevelManager::instance->LoadLevel("02_MatchMaking");
    Seconds(0.5);
    ASSERT_TRUE(Visible("InviteBtn"));
    bv::LogCapture log;
    ASSERT_TRUE(Tap("InviteBtn"));
    Settle();
    ASSERT_TRUE(Visible("SocialRequestDialog"));
    // The dialog numbers only the friends who can be invited, so with one of them row 0 exists and
    // row 1 doesn't.
    EXPECT_NE(engine->Find("SocialRequestFriend0"), nullptr) << "the friend who does not play";
    EXPECT_EQ(engine->Find("SocialRequestFriend1"), nullptr) << "not the one who plays";
    ASSERT_TRUE(Tap("SocialRequestFriend0"));
    ASSERT_TRUE(Tap("SocialRequestSend"));
    Settle();
    EXPECT_TRUE(log.Contains("Request sent"));
    EXPECT_TRUE(InScene("02_MatchMaking"));
}

TEST_F(FriendChallengeTest, ThePushIdIsKeptInTheProfileOnlyWhileNotificationsAreOn) {
    StartOnMainMenu();
    WaitForPush();
    const std::string pushId = MyPushId();
    ASSERT_FALSE(pushId.empty());
    // Off comes first: it has to remove the ID, and on then has to bring it back. The order also
    // leaves the ID in place for the check after the loop.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        OneSignalManager::instance->isEnabled = on;
        Seconds(0.5);
        WaitForPush();
        OneSignalManager::instance->SetOneSignalUserId();
        // The default "none" comes back only when the key is absent, so this tells a removed ID
        // from one stored as an empty string.
        EXPECT_EQ(Prefs().GetString("OneSignalId", "none"), on ? pushId : "none");
        EXPECT_EQ(GameManager::instance->Player.OneSignalId.value_or("none"), on ? pushId : "none");
    }
    // The "Player" preference is itself JSON text, so it is parsed before its field can be
    // compared.
    EXPECT_EQ(bv::Json::parse(Prefs().GetString("Player"))["OneSignalId"], pushId) << "and saved";
}

TEST_F(FriendChallengeTest, AChallengeOpenedDuringStartUpWaitsUntilTheStartUpScreenIsLeft) {
    StartSettled();
    ASSERT_TRUE(InScene("00_Splash"));
    // Takes the place of opening a notification while the splash scene still shows. The request
    // must be remembered, not acted on at once.
    OneSignalManager::instance->StartMultiplayer(kFriendId);
    Seconds(2);
    EXPECT_TRUE(InScene("00_Splash"));
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    EXPECT_TRUE(Within(5, [&] { return InScene("02_MatchMaking"); }));
    // The remembered challenge also selects the game mode, without a press on any game button.
    EXPECT_EQ(GameManager::instance->SelectedGameType, GameType::ChallangeMode);
    // A guest is not signed in to the social network: the screen opens without a search.
    Seconds(3);
    EXPECT_TRUE(InScene("02_MatchMaking"));
    EXPECT_FALSE(MatchMakingManager::Instance->ChallangeStarted);
}

// The first pair wins, so "a [12] b [34]" gives 12. In "]12[" the closing bracket stands at 0 and
// the opening one at 3, which is no pair and gives an empty string, as do a missing bracket and an
// empty pair.
TEST(ChallengeText, TheChallengersIdIsTheTextBetweenTheBrackets) {
    struct Row {
        const char* text;
        const char* id;
    };
    for (const Row& row : {Row{"You have a challenge from Anna\n[123]", "123"}, Row{"a [12] b [34]", "12"},
                           Row{"no closing [12", ""}, Row{"no brackets", ""}, Row{"]12[", ""}, Row{"[]", ""}})
        EXPECT_EQ(OneSignalManager::GetStringBetweenCharacters(row.text, '[', ']'), row.id) << row.text;
}

}  // namespace
