// Profile and leaderboard synchronisation against the embedded profile and leaderboard databases
// (real SQLite files in the test's data folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/multiplayer/OneSignalManager.h"
#include "services/database/DatabaseReference.h"
#include "services/hub/ServiceHub.h"
#include "tests/unit/engine/TempDir.h"

namespace {

namespace fs = std::filesystem;
using bv::services::DatabaseService;
using bv::services::ServiceHub;

// A friends-tab row as the challenge code has it: it takes the push ID it asked for.
class TestFriend : public bv::Behaviour {
  public:
    // Keeps every call in order, so a test sees extra or repeated calls as well as the value.
    std::vector<std::string> received;
    void RetrievedOneSignalId(const std::string& id) { received.push_back(id); }
};

// Runs a real GameManager in a one-node scene against databases in a temporary folder. The scene
// owns the manager, so `game` is a borrowed pointer that is valid only while that node lives.
class ProfileSyncTest : public ::testing::Test {
  protected:
    // Declared first and therefore destroyed last, so the folder outlives the engine and the log
    // capture.
    bv::test::TempDir dir;
    bv::LogCaptureFixture log;
    std::unique_ptr<bv::Engine> engine;
    GameManager* game = nullptr;

    void SetUp() override {
        // Folder, device ID and locale must be in place before the scene creates the GameManager:
        // its first profile takes the country from the device, and de_DE gives the "DE" that later
        // tests expect.
        bv::Paths::SetDataDir(dir.Path());
        bv::Device::SetUniqueIdentifier("a1b2c3d4e5f6");
        bv::Device::SetLocale("de_DE");
        ServiceHub::Close();
        bv::PreferenceStore::Open(dir / "prefs.json");
        engine = std::make_unique<bv::Engine>();
        engine->RegisterScene("Sync",
                              [](bv::Node& root) { root.CreateChild("GameManager")->Add<GameManager>(); });
        engine->LoadScene("Sync");
        Frames(1);
        game = GameManager::instance;
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        // The engine goes first, while the services its nodes use are still open. Draining the
        // queue after the hub has closed keeps leftover callbacks from running in the next test,
        // and the settings are reset because a test may change a database URL.
        engine.reset();
        ServiceHub::Close();
        bv::MainThreadQueue::Instance().Drain();
        bv::Settings::ResetToDefaults();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step(1.0 / 60);
    }
    // Steps frames until `done` holds; durable writes report from the store's writer thread.
    template <class Condition>
    bool Settle(Condition done) {
        // Up to 5000 rounds of one frame and a 1 ms sleep allow at least five seconds of real
        // time. The condition is checked after a frame, so even one that already holds costs a
        // frame.
        for (int i = 0; i < 5000; ++i) {
            Frames(1);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::shared_ptr<DatabaseService> ProfileDb() {
        return ServiceHub::Current().Database("profile", bv::Settings::ProfileDatabaseUrl.Get());
    }
    std::shared_ptr<DatabaseService> LeaderDb() {
        return ServiceHub::Current().Database("leader", bv::Settings::LeaderDatabaseUrl.Get());
    }
    // Returns once the write has reported back, so a sync started afterwards finds the value. As
    // in any helper, the ASSERT leaves only this function, not the test.
    void Seed(const std::shared_ptr<DatabaseService>& db, const std::string& path, const std::string& json) {
        bool done = false;
        db->Reference(path).SetRawJsonValue(json, [&](const auto& error) {
            EXPECT_FALSE(error);
            done = true;
        });
        ASSERT_TRUE(Settle([&] { return done; }));
    }
    std::string Stored(const std::shared_ptr<DatabaseService>& db, const std::string& path) {
        // The optional tells an answer that has not arrived from any text that has; the fallback
        // is not valid JSON, so it cannot match an expected record.
        std::optional<std::string> text;
        db->Reference(path).GetValue([&](const auto& snapshot, const auto&) { text = snapshot.rawJson; });
        EXPECT_TRUE(Settle([&] { return text.has_value(); }));
        return text.value_or("<no answer>");
    }
    // Waits until the node holds `json` (the writes of a sync are not awaited by the game).
    bool Holds(const std::shared_ptr<DatabaseService>& db, const std::string& path, const std::string& json) {
        // Every poll makes a new read, and waiting for that read steps frames, which also lets the
        // pending write move on.
        return Settle([&] { return Stored(db, path) == json; });
    }
    // The tree's form of a record: members in key order, no nulls.
    static std::string TreeForm(const bv::Json& record) {
        // Turns {"XP":1,"Name":null,"Coin":2} into {"Coin":2,"XP":1}, so a record can be compared
        // with the stored text character by character.
        bv::Json tree = bv::Json::object();
        std::vector<std::string> keys;
        for (const auto& [key, value] : record.items())
            if (!value.is_null())
                keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        for (const auto& key : keys)
            tree[key] = record[key];
        return tree.dump();
    }
    int LinesEqualTo(const std::string& text) {
        // Matches whole lines only, so a search for "DE" does not count longer lines that contain
        // it.
        auto lines = log.capture.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
};

TEST_F(ProfileSyncTest, AFirstSignInUploadsTheLocalProfileAndEntry) {
    game->Player.XP = 120;
    game->SavePlayer();
    game->Profile.SyncProfileData("u1", false);
    game->Profile.SyncLeaderBoardData("u1");
    game->Profile.LoadGlobalLeaderboard();
    EXPECT_EQ(game->PlayerId, "u1");

    EXPECT_TRUE(Holds(ProfileDb(), "u1", TreeForm(bv::ToJson(game->Player))));
    EXPECT_TRUE(Holds(LeaderDb(), "u1", TreeForm(bv::ToJson(game->Leaderboard))));
    // One line for the profile and one for the leaderboard entry.
    EXPECT_EQ(LinesEqualTo("Saving"), 2);
    EXPECT_EQ(game->Player.XP, 120);
    // The global download ran beside the entry's first write and found nothing yet: it is
    // left for the leaderboard screen to ask again.
    EXPECT_FALSE(game->GlobalLeaderboardLoaded);
    game->Profile.LoadGlobalLeaderboard();
    ASSERT_TRUE(Settle([&] { return game->GlobalLeaderboardLoaded; }));
    EXPECT_EQ(game->GlobalLeaderboard.at("u1").XP, 120);
}

TEST_F(ProfileSyncTest, ASignInMergesTheCloudProfileAndAdoptsARicherEntry) {
    auto* push = engine->SceneRoot().CreateChild("OneSignalManager")->Add<OneSignalManager>();
    // The stored push ID is merged only while notifications are enabled, so this has to come
    // before the sync.
    push->isEnabled = true;
    game->Player.XP = 120;
    game->Player.Coin = 70;
    game->Player.Diamond = 5;
    game->SavePlayer();
    const std::string localName = *game->Player.Name;  // "Guest" and six characters
    // Taken before the sync, to show at the end that the merge changed only the profile in memory.
    const std::string storedLocally = bv::PreferenceStore::Current().GetString("Player");
    Seed(ProfileDb(), "u1",
         R"({"QuizPlayed":4,"XP":300,"Coin":50,"Diamond":99,"Name":"Maria","CountryCode":"ES",)"
         R"("FBID":"fb-7","ProfileLink":"https://pics/7","OneSignalId":"os-7","NoAds":1})");
    const std::string cloudEntry = R"({"Country":"ES","Link":"https://pics/7","Name":"Maria","XP":300})";
    Seed(LeaderDb(), "u1", cloudEntry);

    game->Profile.SyncProfileData("u1", false);
    game->Profile.SyncLeaderBoardData("u1");
    // The two syncs answer on later frames; each XP value reaching 300 marks one of them as done.
    ASSERT_TRUE(Settle([&] { return game->Player.XP == 300 && game->Leaderboard.XP == 300; }));

    const Player& p = game->Player;
    EXPECT_EQ(p.QuizPlayed, 4);
    // The larger value wins for these counters: 70 against 50 keeps the local coins, while NoAds
    // rises from 0 to the cloud's 1.
    EXPECT_EQ(p.Coin, 70);
    EXPECT_EQ(p.NoAds, 1);
    EXPECT_EQ(p.Diamond, 5);         // kept local
    EXPECT_EQ(p.Name, localName);    // not empty, so kept
    EXPECT_EQ(p.CountryCode, "DE");  // the device's, not empty
    EXPECT_EQ(p.FBID, "fb-7");       // local was empty
    EXPECT_EQ(p.ProfileLink, "https://pics/7");
    EXPECT_EQ(p.OneSignalId, "os-7");  // push notifications are on
    // The merged result also goes back to the cloud, replacing the seeded record.
    EXPECT_TRUE(Holds(ProfileDb(), "u1", TreeForm(bv::ToJson(p))));
    EXPECT_EQ(game->Leaderboard.Name, "Maria");
    EXPECT_EQ(Stored(LeaderDb(), "u1"), cloudEntry);                               // adopted, not written
    EXPECT_EQ(bv::PreferenceStore::Current().GetString("Player"), storedLocally);  // until the next save
}

// A new device (its first-run profile never saved) takes the cloud profile whole; a device that
// has saved its own profile merges by the field rules.
TEST_F(ProfileSyncTest, ANewDeviceTakesTheCloudProfileWholeAndAPlayedOneMerges) {
    const std::string cloud =
        R"({"QuizPlayed":2,"XP":300,"Coin":20,"Diamond":99,"Star":40,"ChestStar":15,"ChestTarget":20,)"
        R"("Power_2X":7,"Power_Swap":0,"Power_Reveal":1,"Power_Eliminate":2,"CM_State":4,"RAT_HighScore":30,)"
        R"("DailyReward":3,"DailyRewardSlot":1,"Name":"Maria","GuestName":"Guest777777","CountryCode":"ES",)"
        R"("FBID":null,"ProfileLink":null,"OneSignalId":"os-other-phone","NoAds":0,"FBSignInGiftPaid":true})";
    // `played` decides whether the profile is saved before the sync; the numbers and `giftPaid`
    // are the values expected after it.
    struct Case {
        const char* name;
        bool played;
        int diamond, star, chestStar, highScore, power2X, coin;
        bool giftPaid;
    };
    // Coin shows the difference best: the fresh device takes the cloud's 20 although it holds 40
    // itself, while the played one keeps the larger 40. The gift mark arrives in both cases.
    for (const Case& c :
         {Case{"fresh", false, 99, 40, 15, 30, 7, 20, true}, Case{"played", true, 3, 0, 0, 0, 3, 40, true}}) {
        SCOPED_TRACE(c.name);
        // With no "Player" key stored, this builds a first-run profile again, so the second case
        // does not inherit the first one's merged values.
        game->LoadProfile();
        game->Player.OneSignalId.reset();
        if (c.played)
            game->SavePlayer();
        EXPECT_EQ(game->ProfileNeverSaved, !c.played);
        // Also overwrites what the previous case uploaded to the same node.
        Seed(ProfileDb(), "u1", cloud);
        bool merged = false;
        // The completion callback tells when the sync is over, so the fields below are not read
        // halfway through.
        game->Profile.SyncProfileData("u1", false, [&] { merged = true; });
        ASSERT_TRUE(Settle([&] { return merged; }));
        const Player& p = game->Player;
        EXPECT_EQ(p.Diamond, c.diamond);
        EXPECT_EQ(p.Star, c.star);
        EXPECT_EQ(p.ChestStar, c.chestStar);
        EXPECT_EQ(p.RAT_HighScore, c.highScore);
        EXPECT_EQ(p.Power_2X, c.power2X);
        EXPECT_EQ(p.Coin, c.coin);
        EXPECT_EQ(p.XP, 300);
        EXPECT_EQ(p.FBSignInGiftPaid.value_or(false), c.giftPaid);
        EXPECT_EQ(p.CountryCode, "DE");           // the device's
        EXPECT_FALSE(p.OneSignalId.has_value());  // another phone's push ID is not taken
        // Taking the profile whole brings the local leaderboard entry to 300 XP as well. A merge
        // leaves the entry at 0, even though the player's own XP is 300 in both cases.
        EXPECT_EQ(game->Leaderboard.XP, c.played ? 0 : 300);
        EXPECT_TRUE(Holds(ProfileDb(), "u1", TreeForm(bv::ToJson(p))));
        // Removes the save so that a following case starts as a device that never saved.
        bv::PreferenceStore::Current().DeleteKey("Player");
    }
}

TEST_F(ProfileSyncTest, ASavePointOverwritesTheCloudProfileEvenWhenItHoldsMore) {
    Seed(ProfileDb(), "u1", R"({"Coin":900,"XP":999})");
    game->Player.Coin = 55;
    // With true as the second argument the local profile is uploaded without a merge: 55 coins and
    // 0 XP replace 900 and 999, and nothing flows back.
    game->Profile.SyncProfileData("u1", true);
    EXPECT_TRUE(Holds(ProfileDb(), "u1", TreeForm(bv::ToJson(game->Player))));
    EXPECT_EQ(game->Player.Coin, 55);
    EXPECT_EQ(game->Player.XP, 0);
}

TEST_F(ProfileSyncTest, AnEntryWithNoMoreXpIsOverwrittenByTheLocalOne) {
    game->Player.XP = 40;
    game->SavePlayer();
    // A tie at 40 XP: the cloud entry is adopted only when it has strictly more, so "Old" gives
    // way to the local name.
    Seed(LeaderDb(), "u1", R"({"Name":"Old","XP":40})");
    game->Profile.SyncLeaderBoardData("u1");
    EXPECT_TRUE(Holds(LeaderDb(), "u1", TreeForm(bv::ToJson(game->Leaderboard))));
    EXPECT_EQ(game->Leaderboard.Name, game->Player.Name);
}

// One row of the merge table: `stored` is merged into `local`, which must then equal `expected`.
struct MergeCase {
    const char* name;
    Player local;
    Player stored;
    bool pushEnabled;
    Player expected;
};

// Starts each profile from Player(3), so the fields a case does not mention are equal on all sides
// and must come through unchanged.
Player With(std::function<void(Player&)> change) {
    Player p(3);
    change(p);
    return p;
}

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, FollowsTheFieldRules) {
    // A copy, because the merge writes into `local` and the parameter itself is const.
    MergeCase c = GetParam();
    ProfileManager::MergeStoredProfile(c.local, c.stored, c.pushEnabled);
    // Comparing the complete JSON text also catches a change to a field the case does not name.
    EXPECT_EQ(bv::ToJsonText(c.local), bv::ToJsonText(c.expected));
}

// The lambda at the end turns each case's name into part of the test name, so names must be unique
// and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"LargerCountersWin",
                  With([](Player& p) { p.QuizPlayed = 5, p.XP = 10, p.Coin = 100, p.NoAds = 0; }),
                  With([](Player& p) { p.QuizPlayed = 2, p.XP = 30, p.Coin = 20, p.NoAds = 1; }), true,
                  With([](Player& p) { p.QuizPlayed = 5, p.XP = 30, p.Coin = 100, p.NoAds = 1; })},
        MergeCase{"OtherCountersStayLocal",
                  With([](Player& p) { p.Diamond = 1, p.Star = 2, p.RAT_HighScore = 3, p.Power_2X = 0; }),
                  With([](Player& p) { p.Diamond = 9, p.Star = 9, p.RAT_HighScore = 9, p.Power_2X = 9; }),
                  true,
                  With([](Player& p) { p.Diamond = 1, p.Star = 2, p.RAT_HighScore = 3, p.Power_2X = 0; })},
        MergeCase{"EmptyTextsTakeTheStoredOnes", With([](Player& p) { p.Name = "", p.GuestName = "G"; }),
                  With([](Player& p) {
                      // GuestName is set on both sides, so the local "G" outlasts "X", while the
                      // unset country, social ID and link are filled from the stored copy.
                      p.Name = "Maria", p.CountryCode = "ES", p.FBID = "f", p.ProfileLink = "l",
                      p.GuestName = "X";
                  }),
                  false, With([](Player& p) {
                      p.Name = "Maria", p.CountryCode = "ES", p.FBID = "f", p.ProfileLink = "l",
                      p.GuestName = "G";
                  })},
        MergeCase{"SetTextsStayLocal", With([](Player& p) { p.Name = "Guest123456", p.FBID = "mine"; }),
                  With([](Player& p) { p.Name = "Maria", p.FBID = "theirs"; }), true,
                  With([](Player& p) { p.Name = "Guest123456", p.FBID = "mine"; })},
        MergeCase{"TheGiftMarkOfEitherCopyStays", Player(3),
                  With([](Player& p) { p.FBSignInGiftPaid = true; }), false,
                  With([](Player& p) { p.FBSignInGiftPaid = true; })},
        MergeCase{"PushIdOnlyWhileNotificationsAreOn", Player(3),
                  With([](Player& p) { p.OneSignalId = "os"; }), false, Player(3)},
        MergeCase{"PushIdTakenWhileNotificationsAreOn", Player(3),
                  With([](Player& p) { p.OneSignalId = "os"; }), true,
                  With([](Player& p) { p.OneSignalId = "os"; })}),
    [](const auto& info) { return info.param.name; });

TEST_F(ProfileSyncTest, TheGlobalDownloadHoldsTheLastThirtyUserIdsNotTheHighestXp) {
    auto db = LeaderDb();
    // Writes u00 to u34. The zero padding makes key order follow the numbers, so the last thirty
    // of the 35 keys are u05 to u34.
    for (int i = 0; i < 35; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "u%02d", i);
        Seed(db, key,
             R"({"Name":"P)" + std::to_string(i) + R"(","XP":)" + std::to_string(i == 0 ? 10000 : i) +
                 R"(,"Country":"FR"})");
    }
    game->Profile.LoadGlobalLeaderboard();
    ASSERT_TRUE(Settle([&] { return game->GlobalLeaderboardLoaded; }));
    ASSERT_EQ(game->GlobalLeaderboard.size(), ProfileManager::LeaderboardSize);
    EXPECT_EQ(game->GlobalLeaderboard.begin()->first, "u05");
    EXPECT_EQ(game->GlobalLeaderboard.rbegin()->first, "u34");
    EXPECT_FALSE(game->GlobalLeaderboard.count("u00"));  // the highest XP, but the smallest key
    EXPECT_EQ(game->GlobalLeaderboard.at("u34").Name, "P34");
    EXPECT_EQ(game->GlobalLeaderboard.at("u34").Country, "FR");
}

TEST_F(ProfileSyncTest, TheCountryDownloadHoldsTheLastThirtyOfThePlayersCountry) {
    auto db = LeaderDb();
    // These 34 German entries and zz-bad make 35 for the country. The last thirty by key are d05
    // to d33, which is 29, plus zz-bad.
    for (int i = 0; i < 34; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "d%02d", i);
        Seed(db, key, R"({"XP":)" + std::to_string(i) + R"(,"Country":"DE"})");
    }
    // Sorts after every "d" key, so it would take a place if the limit were applied before the
    // country filter; the first key would then be d06.
    Seed(db, "zz-fr", R"({"XP":5000,"Country":"FR"})");
    // An XP that is not a number makes this entry unreadable. It is logged and left out, and the
    // rest of the download still counts.
    Seed(db, "zz-bad", R"({"XP":"lots","Country":"DE"})");
    ASSERT_EQ(game->Player.CountryCode, "DE");
    game->Profile.LoadCountryLeaderboard();
    ASSERT_TRUE(Settle([&] { return game->CountryLeaderboardLoaded; }));
    EXPECT_TRUE(log.capture.Contains("entry zz-bad left out"));
    EXPECT_FALSE(game->CountryLeaderboard.count("zz-fr"));
    EXPECT_FALSE(game->CountryLeaderboard.count("zz-bad"));
    ASSERT_EQ(game->CountryLeaderboard.size(), 29u);  // 30 asked for, one of them unreadable
    EXPECT_EQ(game->CountryLeaderboard.begin()->first, "d05");
    // Each download raises its own flag, so a country download does not mark the global list as
    // loaded.
    EXPECT_FALSE(game->GlobalLeaderboardLoaded);
}

TEST_F(ProfileSyncTest, AFailedGlobalDownloadStartsTheCountryDownloadAndKeepsTheFlagsDown) {
    // The URL is read again when a database is asked for, so changing it after SetUp is enough;
    // TearDown restores it.
    bv::Settings::LeaderDatabaseUrl.Set("embedded://no such database");
    game->GlobalLeaderboard["kept"] = Leaderboard{"Kept", 1, "DE", std::nullopt};
    // Drops the lines logged so far, so that the count of "DE" below covers this download only.
    log.capture.Clear();
    game->Profile.LoadGlobalLeaderboard();
    Frames(2);
    EXPECT_TRUE(log.capture.Contains("Global leaderboard download IsFaulted: True"));
    EXPECT_EQ(LinesEqualTo("DE"), 1);  // the country download logs the country it asks for
    EXPECT_FALSE(game->GlobalLeaderboardLoaded);
    EXPECT_FALSE(game->CountryLeaderboardLoaded);
    // The entry put in beforehand is still there: a failed download does not empty the list.
    EXPECT_EQ(game->GlobalLeaderboard.size(), 1u);
}

TEST_F(ProfileSyncTest, ThePushIdOfTheLastProfileWithTheSocialIdReachesTheRowWhileItExists) {
    auto db = ProfileDb();
    Seed(db, "a", R"({"FBID":"fb-9","OneSignalId":"os-a"})");
    // Shares its social ID with "a"; the later key wins, so "os-b" is the ID delivered.
    Seed(db, "b", R"({"FBID":"fb-9","OneSignalId":"os-b"})");
    Seed(db, "c", R"({"FBID":"fb-1","OneSignalId":"os-c"})");
    Seed(db, "d", R"({"FBID":"fb-5"})");
    auto* row = engine->SceneRoot().CreateChild("Friend")->Add<TestFriend>();
    auto* goneRow = engine->SceneRoot().CreateChild("Friend2")->Add<TestFriend>();
    // The reference turns false once the component is destroyed, so it can be tested when the raw
    // pointer may no longer be used.
    bv::Ref<TestFriend> gone(goneRow);

    game->Profile.GetOneSignalIdOfPlayer("fb-9", row);
    game->Profile.GetOneSignalIdOfPlayer("fb-5", row);    // no push ID: no call
    game->Profile.GetOneSignalIdOfPlayer("fb-404", row);  // nobody: no call
    game->Profile.GetOneSignalIdOfPlayer("fb-1", goneRow);
    // Destroyed before any frame has run, so the answer for this row arrives after the row is
    // gone.
    engine->DestroyImmediate(*goneRow->GetNode());
    Frames(3);
    // Comparing the whole list also proves that the two look-ups without a push ID made no call.
    EXPECT_EQ(row->received, std::vector<std::string>{"os-b"});
    EXPECT_FALSE(gone);
}

struct UnreadableCloudCase {
    const char* name;
    const char* stored;
};

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring that base in a second time.
class UnreadableCloudProfileTest : public ProfileSyncTest,
                                   public ::testing::WithParamInterface<UnreadableCloudCase> {};

TEST_P(UnreadableCloudProfileTest, IsKeptAsideAndReplacedWithoutTouchingTheLocalProfile) {
    const UnreadableCloudCase& c = GetParam();
    game->Player.Coin = 77;
    const std::string local = bv::ToJsonText(game->Player);
    Seed(ProfileDb(), "u1", c.stored);
    // Read back instead of reusing the seeded literal, because the database returns its own form
    // of the text and that form is what the kept file must hold.
    const std::string storedText = Stored(ProfileDb(), "u1");

    game->Profile.SyncProfileData("u1", false);
    EXPECT_TRUE(Holds(ProfileDb(), "u1", TreeForm(bv::ToJson(game->Player))));
    // The local profile is uploaded in place of the unreadable one but takes nothing from it: the
    // 77 coins and all other members stay as they were.
    EXPECT_EQ(bv::ToJsonText(game->Player), local);
    EXPECT_TRUE(log.capture.Contains("Cloud profile of u1 could not be read"));
    std::vector<fs::path> aside;
    // Searches by the start of the file name, since the rest of it is not fixed here. Exactly one
    // such file must exist, so the text is set aside once.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("CloudPlayer.corrupt-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(bv::test::ReadFile(aside[0]), storedText);
}

// All three texts are valid JSON and can be stored; they fail only when read as a profile.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableCloudProfileTest,
                         ::testing::Values(UnreadableCloudCase{"WrongMemberType",
                                                               R"({"Coin":"lots","XP":5})"},
                                           UnreadableCloudCase{"NotAnObject", R"("a profile")"},
                                           UnreadableCloudCase{"AList", "[1,2,3]"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ProfileSyncTest, AUserIdThatIsNotOnePathSegmentIsRefused) {
    Seed(ProfileDb(), "victim", R"({"Coin":500})");
    // The three calls cover a slash after, before and between names, in the merging sync, the
    // overwriting sync and the leaderboard sync.
    game->Profile.SyncProfileData("victim/..", false);
    game->Profile.SyncProfileData("../victim", true);
    game->Profile.SyncLeaderBoardData("a/b");
    Frames(3);
    EXPECT_EQ(LinesEqualTo("Refused user ID \"../victim\": it must be one path segment"), 1);
    // The neighbouring profile must be untouched, although one of the refused calls was an
    // overwrite.
    EXPECT_EQ(Stored(ProfileDb(), "victim"), R"({"Coin":500})");
    EXPECT_EQ(Stored(LeaderDb(), "a"), "");
}

TEST_F(ProfileSyncTest, AnAnswerAfterTheGameManagerWentIsDropped) {
    game->Profile.SyncProfileData("u1", false);
    game->Profile.LoadGlobalLeaderboard();
    // The requests are already under way when their owner goes, and no frame has run yet, so the
    // answers come in during the frames below. From here on `game` dangles and must not be used.
    engine->DestroyImmediate(*game->GetNode());
    Frames(3);
    EXPECT_EQ(Stored(ProfileDb(), "u1"), "");
    // A first sync logs "Saving" when it uploads, so the missing line shows that the late answer
    // started no upload.
    EXPECT_FALSE(log.capture.Contains("Saving"));
}

}  // namespace
