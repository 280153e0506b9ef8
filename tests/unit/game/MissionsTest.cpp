// The daily missions on a running game: the day's draw at start-up (first start, same date,
// next date without yesterday's ids, unreadable stored set, short pool), progress through the
// quiz's answer count, and the missions page: panel counters and looks, bar fill, claims with
// their stars, the big reward's chest opened once.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "engine/DeviceClock.h"
#include "engine/Figure.h"
#include "engine/Resources.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/quiz/QuizManager.h"
#include "game/rewards/BigRewardMission.h"
#include "game/rewards/MissionManager.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Plays the daily missions on a whole game under a virtual clock. The live set sits in the game
// manager and its saved copy in the preferences under "Mission"; LoadMissions compares the saved
// date with the clock and either keeps that set or draws a new one. The draw cases move the clock
// or swap the pool and then load again. The page cases write Items by hand first and open the page
// afterwards, because the panels are filled in when the page is shown. Claims then flow from a
// panel to the saved set, the bottom bar's count and the big reward.
constexpr double kStart = 1'800'000'000;  // 2027-01-15 08:00:00 on the device clock
constexpr double kHour = 3600;

// The text is built from the id, so a panel's label tells which mission it shows: id "3" reads
// "Mission 3". A reached count above the quantity is accepted and is used to test the cap.
Mission MakeMission(const std::string& id, int quantity, int reached = 0,
                    MissionState state = MissionState::Available) {
    return Mission{id, "Mission " + id, quantity, reached, state};
}

// Adds mission helpers to the sign-in fixture. Tests change the live set through Missions() and
// read the saved copy through Stored(), which keeps a change in memory apart from one that was
// really written.
class MissionsTest : public SignInFixture {
  protected:
    // The resource root is global to the process, so a root set by UsePool would carry over into
    // the next test. It is cleared here while the temporary folder still exists, since the members
    // are destroyed only after TearDown.
    void TearDown() override {
        bv::Resources::SetRoot({});
        SignInFixture::TearDown();
    }
    // Goes through the instance pointer on every call, so it still finds the right manager after a
    // restart has replaced the engine. The name does not get in the way of Game::Register, because
    // the lookup of a name before :: ignores functions.
    GameManager& Game() { return *GameManager::instance; }
    DailyMissions& Missions() { return Game().Missions; }
    // Empty when nothing has been saved under the key. Callers that dereference the result rely on
    // a set having been stored before.
    std::optional<DailyMissions> Stored() {
        if (!Prefs().HasKey("Mission"))
            return std::nullopt;
        return bv::FromJsonText<DailyMissions>(Prefs().GetString("Mission"));
    }
    // A std::set drops repeats, so a size of 4 for four missions also proves that their ids are
    // distinct.
    static std::set<std::string> Ids(const DailyMissions& set) {
        std::set<std::string> ids;
        for (const Mission& m : set.Items)
            ids.insert(m.id);
        return ids;
    }
    // A resource root whose mission pool is `pool` (a JSON array).
    void UsePool(const std::string& pool) {
        std::filesystem::create_directories(resources.Path() / "content" / "Mission");
        std::filesystem::create_directories(resources.Path() / "assets");
        // The stream is a temporary that closes at the end of this statement, so the whole pool is
        // on disk before the root is switched to it. A second call in the same test replaces the
        // earlier pool.
        std::ofstream(resources.Path() / "content" / "Mission" / "Mission.json") << pool;
        bv::Resources::SetRoot(resources.Path());
    }
    // Eight ids with four drawn a day leave exactly four for the following day, which makes that
    // second draw predictable although the first one is not.
    static std::string PoolOfEight() {
        std::string pool = "[";
        for (int id = 1; id <= 8; ++id)
            pool += std::string(id > 1 ? "," : "") + R"({"id":")" + std::to_string(id) + R"(","txt":"Task )" +
                    std::to_string(id) + R"(","quantity":3,"quantityReached":0,"state":0})";
        return pool + "]";
    }

    // The menu's missions page, reached through the bottom bar, with its pop-ins done.
    void OpenMissionPage() {
        // Loads the menu scene anew, so nodes and pointers taken from an earlier page are gone
        // afterwards. One frame runs before the bottom bar is looked up.
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        engine->Find("BottomBar")
            ->Get<BottomMenuManager>()
            ->OnMissionBtnClick(BottomMenuManager::MissionPage);
        Frames(40);
    }
    // Searches below the parent because names such as BarTxt occur in several panels. A missing
    // node gives a readable marker, so the comparison fails with the path in its message instead
    // of crashing on a null pointer.
    std::string TextIn(const std::string& parent, const std::string& name) {
        bv::Node* node = engine->Find(parent);
        node = node ? node->Find(name) : nullptr;
        return node && node->Get<bv::Text>() ? node->Get<bv::Text>()->text
                                             : "<no " + parent + "/" + name + ">";
    }
    // True only if the node and its ancestors are active. A name that is not found counts as not
    // visible.
    bool VisibleIn(const std::string& parent, const std::string& name) {
        bv::Node* node = engine->Find(parent);
        node = node ? node->Find(name) : nullptr;
        return node && node->ActiveInHierarchy();
    }
    // Panels are numbered from 1, so panel 2 shows Items[1]. The function returns void because the
    // ASSERT macros need it; a failed one leaves only this helper, and the test itself goes on.
    void Claim(int panel) {
        bv::Node* button = engine->Find("DailyMission" + std::to_string(panel))->Find("MissionReady");
        ASSERT_TRUE(button && button->ActiveInHierarchy()) << "panel " << panel << " has no claim button";
        ASSERT_TRUE(button->Get<bv::Button>()->Click());
    }

    // Closes the program and starts it again on the same data folder at the device clock's
    // current time.
    void RestartNow() {
        // Read before the engine goes, so that the new run can continue from the same moment
        // rather than from the fixture's start time.
        const double now = bv::DeviceClock::NowSeconds();
        engine.reset();
        bv::services::ServiceHub::Close();
        // Opening the store again from its file means that only what was saved survives, as in a
        // real restart.
        bv::PreferenceStore::Open(dir / "prefs.json");
        engine = std::make_unique<bv::Engine>();
        Game::Register(*engine);
        // The clock must be right before the first scene loads, because start-up decides from the
        // date whether the stored set is still today's.
        bv::DeviceClock::StartVirtual(now);
        engine->LoadScene(0);
        Frames(1);
    }
    // Looks at the direct children of the scene root, where an opened chest is placed. Each
    // comparison adds 0 or 1.
    int Chests() {
        int chests = 0;
        for (auto& child : engine->SceneRoot().Children())
            chests += child->Name() == "Canvas-Chest";
        return chests;
    }

    bv::test::TempDir resources;
    // Built before SetUp runs, so messages logged during the game's start are captured as well.
    bv::LogCapture log;
};

TEST_F(MissionsTest, TheFirstStartDrawsFourDistinctMissionsOfThePoolAndStoresThem) {
    StartGame();
    ASSERT_EQ(Missions().Items.size(), 4u);
    // Compares the texts rather than the ids, so two entries with different ids but the same
    // wording would fail too.
    std::set<std::string> texts;
    for (const Mission& m : Missions().Items) {
        texts.insert(m.txt);
        EXPECT_EQ(m.quantityReached, 0);
        EXPECT_EQ(m.state, MissionState::Available);
    }
    EXPECT_EQ(texts.size(), 4u);
    // The field holds whole Unix seconds, not a day number, and 1'800'000'000 still fits in an
    // int. The equality needs the draw to happen within the first second of the start.
    EXPECT_EQ(Missions().day, static_cast<int>(kStart) + 0);  // the device clock when drawn
    EXPECT_FALSE(Missions().claimed);
    auto stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(bv::ToJsonText(*stored), bv::ToJsonText(Missions()));
}

TEST_F(MissionsTest, ARestartOnTheSameDateKeepsTheSetWithItsProgress) {
    StartGame();
    // Changes one thing of each kind, a count, a mission's state and the big reward's flag, so
    // that losing any of them over the restart shows up in the comparison. These are plain field
    // writes; the SaveMission below puts them in the preferences.
    Missions().Items[1].quantityReached = 2;
    Missions().Items[2].state = MissionState::Completed;
    Missions().claimed = true;
    Game().SaveMission();
    const std::string before = bv::ToJsonText(Missions());

    // Later the same day (08:00 to 23:59), the program starts again.
    engine.reset();
    bv::PreferenceStore::Open(dir / "prefs.json");
    engine = std::make_unique<bv::Engine>();
    Game::Register(*engine);
    bv::DeviceClock::StartVirtual(kStart + 15 * kHour + 59 * 60);
    engine->LoadScene(0);
    // Both copies are compared as JSON text: the live set must have been taken over rather than
    // redrawn, and the stored one must not have changed.
    EXPECT_EQ(bv::ToJsonText(Missions()), before);
    EXPECT_EQ(Prefs().GetString("Mission"), before);
}

TEST_F(MissionsTest, TheNextDateDrawsOnlyMissionsWhoseIdsWereNotInYesterdaysSet) {
    StartGame();
    UsePool(PoolOfEight());
    // The start has already stored a set from the shipped pool, and on the same date it would
    // simply be kept. Without the key, the next load draws from the eight test missions.
    Prefs().DeleteKey("Mission");
    Game().LoadMissions();
    const std::set<std::string> yesterday = Ids(Missions());
    ASSERT_EQ(yesterday.size(), 4u);
    // Progress on the old set, there to prove that the new day's missions begin at 0.
    Missions().Items[0].quantityReached = 3;

    // Midnight has passed: 16 h after 08:00 is 00:00 of the next date.
    bv::DeviceClock::Advance(16 * kHour);
    Game().LoadMissions();
    std::set<std::string> all;
    for (int id = 1; id <= 8; ++id)
        all.insert(std::to_string(id));
    std::set<std::string> expected;
    // set_difference needs both ranges sorted, which std::set guarantees. If yesterday held 1, 2,
    // 5 and 8, the only draw allowed today is 3, 4, 6 and 7, so a random draw can be checked
    // exactly.
    std::set_difference(all.begin(), all.end(), yesterday.begin(), yesterday.end(),
                        std::inserter(expected, expected.begin()));
    EXPECT_EQ(Ids(Missions()), expected);
    for (const Mission& m : Missions().Items)
        EXPECT_EQ(m.quantityReached, 0);  // the old day's progress went with its set
    EXPECT_EQ(Missions().day, static_cast<int>(bv::DeviceClock::NowSeconds()));
    ASSERT_TRUE(Stored());
    EXPECT_EQ(Ids(*Stored()), expected);
}

// Checks the real pool by playing ten days in a row. Each day is compared only with the one before
// it, so a mission may come back after a day's pause.
TEST_F(MissionsTest, TheShippedPoolAlwaysLeavesFourMissionsForANewDay) {
    StartGame();
    for (int day = 1; day <= 10; ++day) {
        const std::set<std::string> yesterday = Ids(Missions());
        bv::DeviceClock::Advance(24 * kHour);
        Game().LoadMissions();
        ASSERT_EQ(Missions().Items.size(), 4u) << "day " << day;
        for (const Mission& m : Missions().Items)
            EXPECT_EQ(yesterday.count(m.id), 0u) << "day " << day << " repeats mission " << m.id;
    }
}

TEST_F(MissionsTest, BadStoredMissionsOrPoolsLoseNothingAndNeverStopTheGame) {
    StartGame();
    // Broken in two ways: the closing brace is missing and the day is a word. The load must report
    // it and then draw a new set of four.
    Prefs().SetString("Mission", "{\"day\": \"soon\"");
    Game().LoadMissions();
    EXPECT_TRUE(log.Contains("Stored missions could not be read"));
    EXPECT_EQ(Missions().Items.size(), 4u);

    // Without a readable pool the stored set stays, unchanged and unsaved.
    const std::string kept = Prefs().GetString("Mission");
    UsePool("[{\"id\": 1}");
    // A new date makes a draw necessary, so the unreadable pool is really needed here. Yesterday's
    // set has to stay in memory and in the preferences, old date included.
    bv::DeviceClock::Advance(24 * kHour);
    Game().LoadMissions();
    EXPECT_TRUE(log.Contains("Mission pool Mission/Mission could not be read"));
    EXPECT_EQ(Prefs().GetString("Mission"), kept);
    EXPECT_EQ(bv::ToJsonText(Missions()), kept);

    // A pool too small for a new day gives what is left and says so.
    UsePool(R"([{"id":"1","txt":"a","quantity":1,"quantityReached":0,"state":0},
                {"id":"2","txt":"b","quantity":1,"quantityReached":0,"state":0}])");
    // With no stored set there are no ids to leave out, so both missions of the pool are drawn: 2
    // instead of the usual 4.
    Prefs().DeleteKey("Mission");
    Game().LoadMissions();
    EXPECT_EQ(Missions().Items.size(), 2u);
    EXPECT_TRUE(log.Contains("Mission pool has only 2 missions left"));
}

TEST_F(MissionsTest, CorrectAnswersCountOnlyForTheMissionOfTheSelectedContinent) {
    StartGame();
    // Europe's mission, id "3", is put first although its id is not the lowest, so a lookup by
    // position or order would be told apart from one by id.
    Missions().Items = {MakeMission("3", 10), MakeMission("1", 8), MakeMission("7", 1), MakeMission("8", 1)};
    QuizManager quiz;
    Game().SelectedCategory = "Europe";
    for (int i = 0; i < 12; ++i)
        quiz.CheckCorrectAnsMission();
    Game().SelectedCategory = "Africa";  // no "4" in the set: ignored
    quiz.CheckCorrectAnsMission();
    // Twelve answers against a target of 10 store 12. The count itself is not capped; only the
    // panel's text and bar are.
    EXPECT_EQ(Missions().Items[0].quantityReached, 12);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Missions().Items[i].quantityReached, 0);
}

TEST_F(MissionsTest, APanelShowsProgressCappedAtItsTargetAndOffersTheClaim) {
    StartSettled();
    // One mission for each look of a panel: past its target and ready to claim, partly done, not
    // begun, and already claimed.
    Missions().Items = {MakeMission("3", 10, 12), MakeMission("1", 8, 3), MakeMission("7", 1, 0),
                        MakeMission("8", 2, 2, MissionState::Completed)};
    OpenMissionPage();

    EXPECT_EQ(TextIn("DailyMission1", "BarTxt"), "10/10");
    EXPECT_TRUE(VisibleIn("DailyMission1", "MissionReady"));
    EXPECT_FALSE(VisibleIn("DailyMission1", "Mission"));
    EXPECT_EQ(TextIn("DailyMission1", "MissionLabel"), "Mission 3");
    EXPECT_EQ(TextIn("DailyMission2", "BarTxt"), "3/8");
    EXPECT_TRUE(VisibleIn("DailyMission2", "Mission"));
    EXPECT_FALSE(VisibleIn("DailyMission2", "MissionReady"));
    EXPECT_EQ(TextIn("DailyMission3", "BarTxt"), "0/1");
    EXPECT_TRUE(VisibleIn("DailyMission4", "MissionCompleted"));
    // Only claimed missions count. The four panels are worth 4, 5, 5 and 6, together 20, so the
    // claimed fourth gives 6, while the first is ready but adds nothing yet.
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "6/20");

    // The bars fill 0.6 s after the page was shown, over 0.5 s; an empty one stays empty.
    auto fill = [&](const std::string& panel) {
        return engine->Find(panel)->Find("Bar")->Get<bv::Image>()->fillAmount;
    };
    // With the 40 frames of opening the page this makes 100 frames, about 1.67 s at 60 a second,
    // which is past the 1.1 s the bars need.
    Frames(60);
    EXPECT_FLOAT_EQ(fill("DailyMission1"), 1.f);
    EXPECT_FLOAT_EQ(fill("DailyMission2"), 3.f / 8);
    EXPECT_FLOAT_EQ(fill("DailyMission3"), 0.f);
    EXPECT_FLOAT_EQ(fill("BigRewardMission"), 6.f / 20);
    // The bottom bar counts the one waiting claim.
    EXPECT_EQ(engine->Find("MissionActiveTxt")->Get<bv::Text>()->text, "1");
}

TEST_F(MissionsTest, ClaimsFillTheBigRewardAndItsChestOpensOnceADay) {
    StartSettled();
    Missions().Items = {MakeMission("3", 2, 2), MakeMission("1", 2, 5), MakeMission("7", 1, 1),
                        MakeMission("8", 1, 1)};
    const int starsBefore = Game().Player.Star;
    OpenMissionPage();
    auto* star = engine->Find("StarAnimation")->Get<bv::Figure>();

    Claim(1);
    EXPECT_EQ(Missions().Items[0].state, MissionState::Completed);
    EXPECT_TRUE(VisibleIn("DailyMission1", "MissionCompleted"));
    EXPECT_FALSE(VisibleIn("DailyMission1", "MissionReady"));
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "4/20");
    // The star figure's skin is named after the number of stars the claim gives, here 4 for the
    // first panel.
    EXPECT_EQ(star->Skin(), "4");
    EXPECT_TRUE(star->GetNode()->ActiveInHierarchy());
    EXPECT_EQ(Stored()->Items[0].state, MissionState::Completed);
    // Four claims were waiting and one has been taken, so the bottom bar's count falls to 3
    // without the page being opened again.
    EXPECT_EQ(engine->Find("MissionActiveTxt")->Get<bv::Text>()->text, "3");
    // Two seconds are 120 frames; one more lets the clearing that is due then take place.
    Frames(121);
    EXPECT_FALSE(star->GetNode()->ActiveInHierarchy());  // cleared 2 s after the claim
    EXPECT_FALSE(VisibleIn("BigRewardMission", "ReadyChest"));

    // Panel and expected skin. With the 4 of the first claim the sum is 4 + 5 + 5 + 6 = 20, just
    // enough for the chest. No frames run between these claims, so each must change the skin while
    // the last star is still showing.
    const std::pair<int, const char*> claims[] = {{2, "5"}, {3, "5"}, {4, "6"}};
    for (auto [panel, skin] : claims) {
        Claim(panel);
        EXPECT_EQ(star->Skin(), skin) << "panel " << panel;
    }
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "20/20");
    EXPECT_TRUE(VisibleIn("BigRewardMission", "ReadyChest"));
    EXPECT_FALSE(VisibleIn("BigRewardMission", "ClosedChest"));
    EXPECT_EQ(Game().Player.Star, starsBefore);  // mission stars never reach the star chest

    ASSERT_TRUE(engine->Find("ReadyChest")->Get<bv::Button>()->Click());
    EXPECT_TRUE(Missions().claimed);
    EXPECT_TRUE(VisibleIn("BigRewardMission", "ClosedChest"));
    EXPECT_FALSE(VisibleIn("BigRewardMission", "ReadyChest"));
    ASSERT_NE(engine->Find("Canvas-Chest"), nullptr);
    EXPECT_TRUE(Stored()->claimed);  // saved at once

    // A second press does nothing: no second chest.
    engine->Find("BigRewardMission")->Get<BigRewardMission>()->ClaimReward();
    // ClaimReward was called directly because its button is hidden by now, so the claimed flag
    // alone has to stop a second chest.
    int chests = 0;
    for (auto& child : engine->SceneRoot().Children())
        chests += child->Name() == "Canvas-Chest";
    EXPECT_EQ(chests, 1);

    // The page shown again the same day keeps the chest closed.
    Game().SaveMission();
    EXPECT_TRUE(Stored()->claimed);
    OpenMissionPage();
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "20/20");
    EXPECT_FALSE(VisibleIn("BigRewardMission", "ReadyChest"));
}

TEST_F(MissionsTest, SixtyDaysNeverHoldOneIdTwiceAndEachDaysChestOpensOnceAcrossARestart) {
    StartSettled();
    for (int day = 1; day <= 60; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        bv::DeviceClock::Advance(24 * kHour);
        // The set is drawn when the game starts; every tenth day by a whole restart.
        const bool restart = day % 10 == 0;
        if (restart)
            RestartNow();
        else
            Game().LoadMissions();
        ASSERT_EQ(Missions().Items.size(), 4u);
        ASSERT_EQ(Ids(Missions()).size(), 4u);
        // Brings each mission exactly to its target in the live set, so all four panels offer
        // their claim once the page is shown.
        for (Mission& m : Missions().Items)
            m.quantityReached = m.quantity;
        // After a restart, and on the first day, there is no open menu to go back to, so the menu
        // scene is loaded. On the other days it is still there from the day before.
        if (restart || day == 1) {
            OpenMissionPage();
        } else {
            // The open menu goes home and back to its missions page, which shows the new set.
            auto* bar = engine->Find("BottomBar")->Get<BottomMenuManager>();
            bar->OnHomeBtnClick(BottomMenuManager::HomePage);
            Frames(30);
            bar->OnMissionBtnClick(BottomMenuManager::MissionPage);
            Frames(40);
        }
        for (int panel = 1; panel <= 4; ++panel)
            Claim(panel);
        ASSERT_EQ(TextIn("BigRewardMission", "BarTxt"), "20/20");
        // The scene is not reloaded on ordinary days, so chests of earlier days may still be in
        // it. Only the increase by one is compared.
        const int chests = Chests();
        ASSERT_TRUE(engine->Find("ReadyChest")->Get<bv::Button>()->Click());
        ASSERT_EQ(Chests(), chests + 1);
        if (!restart)
            continue;

        // Started again the same day: the chest is not offered a second time.
        bv::DeviceClock::Advance(60);
        RestartNow();
        EXPECT_TRUE(Missions().claimed);
        OpenMissionPage();
        EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "20/20");
        EXPECT_FALSE(VisibleIn("BigRewardMission", "ReadyChest"));
        engine->Find("BigRewardMission")->Get<BigRewardMission>()->ClaimReward();
        // The restart began with a fresh scene, so a single chest could only come from the call
        // just made.
        EXPECT_EQ(Chests(), 0);
    }
}

TEST_F(MissionsTest, APoolWithRepeatedIdsStillDrawsDaysOfDistinctIds) {
    StartGame();
    // The pool starts as "[" with length 1, so the size test below puts a comma before each entry
    // but the first. The result is 24 entries: ids 1 to 8, three times each, with different texts.
    std::string pool = "[";
    for (int copy = 0; copy < 3; ++copy)
        for (int id = 1; id <= 8; ++id)
            pool += std::string(pool.size() > 1 ? "," : "") + R"({"id":")" + std::to_string(id) +
                    R"(","txt":"Task )" + std::to_string(id) + "/" + std::to_string(copy) +
                    R"(","quantity":3,"quantityReached":0,"state":0})";
    UsePool(pool + "]");
    for (int day = 1; day <= 60; ++day) {
        bv::DeviceClock::Advance(24 * kHour);
        Game().LoadMissions();
        EXPECT_EQ(Missions().Items.size(), 4u) << "day " << day;
        // Once yesterday's four ids are left out, the other four remain with three copies each, 12
        // entries in all. Drawing entries without regard to their ids could take the same id
        // twice.
        EXPECT_EQ(Ids(Missions()).size(), 4u) << "day " << day;
    }
}

TEST_F(MissionsTest, AClaimCompletesTheMissionOfItsPanelEvenInASetHoldingAnIdTwice) {
    StartSettled();
    // A set stored by an earlier pool that held Europe twice.
    Missions().Items = {MakeMission("3", 8, 8), MakeMission("3", 15, 15), MakeMission("7", 1, 1),
                        MakeMission("8", 1, 1)};
    OpenMissionPage();
    // Claims the second of two missions with the same id. A claim that looked the mission up by id
    // would complete the first one instead.
    Claim(2);
    EXPECT_EQ(Missions().Items[0].state, MissionState::Available);
    EXPECT_EQ(Missions().Items[1].state, MissionState::Completed);
    // The stars follow the panel, not the id: the second panel gives 5 although it holds id "3",
    // which gave 4 in the first panel of the earlier test.
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "5/20");
    Claim(1);
    Claim(3);
    Claim(4);
    EXPECT_EQ(TextIn("BigRewardMission", "BarTxt"), "20/20");
    EXPECT_TRUE(VisibleIn("BigRewardMission", "ReadyChest"));
}

}  // namespace
