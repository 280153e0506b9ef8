// The main menu hub on a running game: the counters and the sign-in gift of each showing, the
// star transfer into the chest and its claim, the timed buttons' states and countdowns, the mode
// choice with and without lives, the bottom bar's page changes and swipes, the mission badge, the
// back key, the network time fetch with its daily check (against a loopback SNTP server), the
// player's picture and the sign-out.
#include "game/menus/MainMenuManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Figure.h"
#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/rewards/GetServerTime.h"
#include "game/rewards/LifeManager.h"
#include "services/auth/AuthService.h"
#include "services/time/SntpClient.h"
#include "tests/unit/game/SignInFixture.h"
#include "tests/unit/services/TimeTestServers.h"

namespace {

using namespace std::chrono_literals;

// SNTP counts seconds from 1900 and Unix time from 1970, 2'208'988'800 s apart: 3'913'056'000 −
// 2'208'988'800 = 1'704'067'200, the pair of constants used here. The first is too large for a
// signed 32-bit integer, hence the unsigned type.
constexpr std::uint32_t kNewYear2024 = 3'913'056'000;  // 2024-01-01 00:00:00 UTC since 1900
constexpr std::int32_t kNewYear2024Unix = 1'704'067'200;
// The value ServerDateTime is expected to hold as long as no time exchange has succeeded.
constexpr std::int32_t kNoTime = std::numeric_limits<std::int32_t>::min();

// Every test gets its own loopback time server and starts with the game not yet running. A test
// that must change the profile before the menu shows calls StartSettled() itself, edits Profile(),
// then calls OpenMenu(); the others leave the start to OpenMenu().
class MainMenuTest : public SignInFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up first. The time settings must be in place before a menu
        // opens, since its first showing starts a fetch; the short receive timeout keeps a lost
        // answer from holding up the run.
        SignInFixture::SetUp();
        servers.responder->AnswerWith(kNewYear2024, 0);
        bv::Settings::TimeServers.Set({"127.0.0.1"});
        GetServerTime::UseClient(std::make_shared<bv::services::SntpClient>(
            bv::services::SntpClient::Options{.port = servers.Port(), .receiveTimeout = 150ms}));
    }
    void TearDown() override {
        // Tests install counters that capture their own locals by reference, and these are static,
        // so they are cleared here before anything could call into a finished test. The client and
        // the server list are static too and would otherwise carry over into the next test.
        MainMenuManager::SpinWheelCounter = nullptr;
        MainMenuManager::MiniGameCounter = nullptr;
        GetServerTime::UseClient(nullptr);
        bv::Settings::TimeServers.Reset();
        SignInFixture::TearDown();
    }

    // Starts the game and opens the menu as the end of a sign-in does; its Start runs in the
    // first frame.
    void OpenMenu() {
        // The game is started at most once per test, so calling this again is another visit to the
        // menu with the same profile in memory.
        if (!engine)
            StartSettled();
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on.
        ASSERT_NE(MainMenuManager::instance, nullptr);
    }
    MainMenuManager& Menu() { return *MainMenuManager::instance; }
    Player& Profile() { return GameManager::instance->Player; }
    // Looked up at every call, because loading the menu again brings a new bar. The menu scene
    // must be open: neither the node nor its component is checked.
    BottomMenuManager& Bar() { return *engine->Find("BottomBar")->Get<BottomMenuManager>(); }
    // A missing node or text gives a marker string with the name in it, so the comparison fails
    // readably instead of crashing.
    std::string TextOf(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->Get<bv::Text>() ? node->Get<bv::Text>()->text : "<no text " + name + ">";
    }
    // The profile as stored, not as held in memory.
    int StoredProfileInt(const std::string& field) {
        // A field that is absent throws from at(), which the test framework reports as a failure.
        return bv::Json::parse(Prefs().GetString("Player")).at(field).get<int>();
    }
    // The next life is put 900 s ahead of the life clock, so none falls due while the test runs
    // and the count stays as set.
    void SetLives(int lives) {
        LifeManager::Life = lives;
        LifeManager::nextLife = LifeManager::UnixTimestamp() + 900;
    }
    // Sends no Moved phase in between, so the whole distance is judged at the release: a move of
    // {-200, 0} goes from (540, 960) to (340, 960).
    void Swipe(bv::Vec2 move) {
        const bv::Vec2 start{540, 960};
        Bar().OnTouch(BottomMenuManager::TouchPhase::Began, start);
        Bar().OnTouch(BottomMenuManager::TouchPhase::Ended, {start.x + move.x, start.y + move.y});
    }

    bv::LogCapture log;
    // Built before SetUp() and destroyed after TearDown(), so the responder and its port outlive
    // the client that talks to them.
    bv::test::SameTimePort servers{1};
};

// The numbers here are the base for later tests: the sign-in gift takes the 40 coins to 70, and
// stars are added to an empty chest with a target of 20.
TEST_F(MainMenuTest, TheFirstShowingOfANewProfileShowsItsCountersOnTheHomePage) {
    OpenMenu();
    EXPECT_EQ(TextOf("CoinTxt"), "40");
    EXPECT_EQ(TextOf("DiamondTxt"), "3");
    EXPECT_EQ(TextOf("LifeTxt"), "10");
    EXPECT_EQ(TextOf("NextLifeTimerTxt"), "FULL");
    EXPECT_EQ(TextOf("ChestTxt"), "0/20");
    EXPECT_EQ(TextOf("PlayerNameTxt"), "Guesta1b2c3");
    EXPECT_EQ(Bar().ActivePage, BottomMenuManager::HomePage);
    EXPECT_TRUE(Visible("HomeScreen"));
    EXPECT_TRUE(Visible("HomeActive"));
    for (const char* hidden : {"LeaderboardScreen", "ShopScreen", "MissionScreen", "ModeSelectPanel",
                               "HomeInactive", "ChestFigure", "ChestStar", "MissionBadge"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    // A new player holds the free spin and the free card game.
    EXPECT_EQ(TextOf("SpinWheelTimerTxt"), "READY");
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");
}

// The map follows QuizPlayed, the position in the rotation of continents. A position outside it,
// here -1, shows Europe just as 5, the last one, does.
TEST_F(MainMenuTest, ThePassportsGlobeShowsTheContinentPlayedNextAndThePortraitTheInitial) {
    const struct {
        int quizPlayed;
        const char* map;
    } cases[] = {{0, "maps/asia"}, {2, "maps/north-america"}, {5, "maps/europe"}, {-1, "maps/europe"}};
    for (const auto& c : cases) {
        if (!engine)
            StartSettled();
        // Set before each showing, since the map is chosen when the menu opens; the running game
        // is kept from one case to the next.
        Profile().QuizPlayed = c.quizPlayed;
        OpenMenu();
        bv::Node* globe = engine->Find("Passport")->Find("Globe");
        EXPECT_EQ(globe->Get<bv::Image>()->pictureName, c.map) << c.quizPlayed;
    }
    Frames(1);
    EXPECT_EQ(TextOf("PlayerInitialTxt"), "G");  // of "Guesta1b2c3"
}

// The gift is 30 coins on top of the new profile's 40. The flag is cleared with the payment, and
// both are checked along with the stored profile, so a restart would not lose the coins.
TEST_F(MainMenuTest, TheSignInGiftIsPaidOnceAndSaved) {
    StartSettled();
    GameManager::instance->FBSignInGift = true;
    OpenMenu();
    EXPECT_EQ(Profile().Coin, 70);
    EXPECT_FALSE(GameManager::instance->FBSignInGift);
    EXPECT_EQ(StoredProfileInt("Coin"), 70);
    EXPECT_EQ(TextOf("CoinTxt"), "70");

    // Showing the menu again, once in place and once by a fresh load, finds the flag cleared and
    // adds nothing.
    Menu().Refresh();
    OpenMenu();
    EXPECT_EQ(Profile().Coin, 70);
}

// Covers zero and values on both sides of 20. With the target 5, the 6 stars would already fill
// the chest; the text still reads 6/20, so it has to be written from the corrected target.
TEST_F(MainMenuTest, AnyOtherChestTargetIsSetBackToTwenty) {
    for (int target : {0, 25, 5}) {
        SCOPED_TRACE(target);
        if (!engine)
            StartSettled();
        Profile().ChestTarget = target;
        Profile().ChestStar = 6;
        OpenMenu();
        EXPECT_EQ(Profile().ChestTarget, 20);
        EXPECT_EQ(TextOf("ChestTxt"), "6/20");
    }
}

// With 25 stars and room for 20, the transfer has to stop at the cap: 25 − 20 = 5 stay with the
// player.
TEST_F(MainMenuTest, EarnedStarsMoveIntoTheChestUntilItIsFullAndTheRestWaitForTheNextChest) {
    StartSettled();
    Profile().Star = 25;
    OpenMenu();
    Frames(27);  // just before 0.5 s: nothing has moved yet
    EXPECT_EQ(Profile().Star, 25);
    // OpenMenu() stepped one frame, so this is frame 32, 0.53 s in: past the first star at 0.5 s
    // and before the second at 0.65 s.
    Frames(4);
    EXPECT_EQ(Profile().Star, 24);
    EXPECT_EQ(TextOf("ChestTxt"), "1/20");
    EXPECT_NE(engine->Find("StarIcon")->transform.rotation, 0.f);  // the counter pulses
    EXPECT_FALSE(Visible("ChestStar"));                            // more than six stars: no flight

    // The 19 stars need 19 × 0.15 = 2.85 s; 186 frames are 3.1 s, which leaves time for the pulse
    // to end as well.
    Frames(60 * 3 + 6);  // 19 more stars, 0.15 s apart
    EXPECT_EQ(Profile().ChestStar, 20);
    EXPECT_EQ(Profile().Star, 5);
    EXPECT_EQ(TextOf("ChestTxt"), "20/20");
    EXPECT_EQ(StoredProfileInt("Star"), 5);
    EXPECT_EQ(StoredProfileInt("ChestStar"), 20);
    EXPECT_EQ(engine->Find("StarIcon")->transform.scale.x, 1.f);  // the pulse has stopped
    EXPECT_EQ(engine->Find("StarIcon")->transform.rotation, 0.f);

    // Next visit: the full chest is ready, and the five stars wait.
    OpenMenu();
    // One second is well past the 0.5 s wait, so a transfer into the full chest would show by now.
    Frames(60);
    EXPECT_EQ(TextOf("ChestTxt"), "READY");
    EXPECT_TRUE(Visible("ChestFigure"));
    EXPECT_FALSE(Visible("ChestIcon"));
    EXPECT_EQ(Profile().Star, 5);
}

// Up to six stars a figure flies to the chest, and its skin is named after the number of stars,
// here "3". With more than six there is no flight, as the test with 25 stars checks.
TEST_F(MainMenuTest, TheFlyingStarsWearTheSkinOfTheirCount) {
    StartSettled();
    Profile().Star = 3;
    OpenMenu();
    Frames(31);
    ASSERT_TRUE(Visible("ChestStar"));
    auto* flying = engine->Find("ChestStar")->Get<bv::Figure>();
    EXPECT_EQ(flying->Skin(), "3");
    EXPECT_EQ(flying->Clip(), "animation");
    // Also long enough for the other two stars, due at 0.65 s and 0.8 s, so the counts below are
    // final.
    Frames(70);  // the clip ends and the figure goes
    EXPECT_FALSE(Visible("ChestStar"));
    EXPECT_EQ(Profile().ChestStar, 3);
    EXPECT_EQ(Profile().Star, 0);
}

// Guards against the old transfer running on beside the new one. Whatever the moment of the
// refresh, stars held and stars in the chest must still add up to six, with none taken below zero.
TEST_F(MainMenuTest, ARefreshDuringTheTransferStartsItAgainWithoutMovingMoreStarsThanThereAre) {
    StartSettled();
    Profile().Star = 6;
    OpenMenu();
    // Frame 41 is 0.68 s in, after the stars at 0.5 s and 0.65 s, so the refresh falls in the
    // middle of the transfer.
    Frames(31 + 9);  // the transfer has moved some stars
    ASSERT_LT(Profile().Star, 6);
    Menu().Refresh();
    // Two seconds cover a new 0.5 s wait and the stars still to move.
    Frames(120);
    EXPECT_EQ(Profile().Star, 0);
    EXPECT_EQ(Profile().ChestStar, 6);
    EXPECT_EQ(StoredProfileInt("ChestStar"), 6);
}

// The five extra stars show that a claim empties the chest without touching stars that were not
// yet in it.
TEST_F(MainMenuTest, AFullChestIsClaimedAndOpensTheChestPrize) {
    StartSettled();
    Profile().ChestStar = 20;
    Profile().Star = 5;
    OpenMenu();
    Frames(60);

    ASSERT_TRUE(Tap("ChestBtn"));
    EXPECT_TRUE(log.Contains("Claim Chest"));
    EXPECT_EQ(Profile().ChestStar, 0);
    EXPECT_EQ(Profile().ChestTarget, 20);
    EXPECT_NE(engine->Find("Canvas-Chest"), nullptr);
    EXPECT_TRUE(Visible("ChestIcon"));
    EXPECT_FALSE(Visible("ChestFigure"));

    // Below the target a tap does nothing; the next visit moves the five waiting stars.
    Menu().ClaimChestReward();
    // The chest holds 0 of 20 here, so this call must neither take stars nor push the count below
    // zero.
    EXPECT_EQ(Profile().ChestStar, 0);
    OpenMenu();
    // Five stars are through at 0.5 + 4 × 0.15 = 1.1 s; 90 frames are 1.5 s.
    Frames(60 + 30);
    EXPECT_EQ(Profile().ChestStar, 5);
    EXPECT_EQ(TextOf("ChestTxt"), "5/20");
}

// Whole days are dropped: 90'061 s is 86'400 + 3'661, so it reads 01:01:01 like 3'661 s alone.
// Negative input is shown as zero.
TEST_F(MainMenuTest, CountdownsShowHoursOfTheDayMinutesAndSecondsAndNeverGoBelowZero) {
    struct Case {
        int seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00:00"}, Case{-5, "00:00:00"}, Case{59, "00:00:59"},
                          Case{3661, "01:01:01"}, Case{43'200, "12:00:00"}, Case{90'061, "01:01:01"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MainMenuManager::CountdownText(c.seconds), c.text);
    }
}

TEST_F(MainMenuTest, TimedButtonsShowTheReadyFigureAtTheCapAndACountdownBelowIt) {
    StartSettled();  // the game connects its own counters; these replace them
    // Each state holds the count, the cap and the seconds remaining. The spin is at its cap, 1 of
    // 1; the card game is at 0 of 1 with 3'725 s to go, which is 1 h 2 min 5 s.
    MainMenuManager::TimedCounterState spin{1, 1, 0}, cards{0, 1, 3725};
    // Captured by reference, so changing the locals later is all it takes for the menu to see a
    // new state.
    MainMenuManager::SpinWheelCounter = [&] { return spin; };
    MainMenuManager::MiniGameCounter = [&] { return cards; };
    OpenMenu();

    EXPECT_EQ(TextOf("SpinWheelTimerTxt"), "READY");
    // The icon gives way to the figure by turning transparent; below the cap its alpha is back at
    // 1.
    EXPECT_EQ(engine->Find("SpinWheelIcon")->Get<bv::Image>()->color.a, 0.f);
    auto* wheel = engine->Find("SpinWheelFigure")->Get<bv::Figure>();
    EXPECT_TRUE(Visible("SpinWheelFigure"));
    EXPECT_TRUE(wheel->Playing());
    EXPECT_EQ(wheel->Clip(), "animation");

    // Waiting: the mini-game's figure stays on show, still, while the countdown runs each second.
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "01:02:05");
    EXPECT_EQ(engine->Find("MiniGameIcon")->Get<bv::Image>()->color.a, 1.f);
    EXPECT_TRUE(Visible("MiniGameFigure"));
    EXPECT_FALSE(engine->Find("MiniGameFigure")->Get<bv::Figure>()->Playing());
    cards.secondsRemaining = 3724;
    // One second of frames, enough for the countdown's next tick.
    Frames(60);
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "01:02:04");

    // Spent spin: the wheel's figure goes and its countdown starts; run out, it reads zero.
    spin = {0, 1, 0};
    cards = {1, 1, 0};
    Menu().Refresh();
    EXPECT_EQ(TextOf("SpinWheelTimerTxt"), "00:00:00");
    EXPECT_FALSE(Visible("SpinWheelFigure"));
    EXPECT_EQ(engine->Find("SpinWheelIcon")->Get<bv::Image>()->color.a, 1.f);
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");
    // Two seconds give a countdown left running two chances to write over READY.
    Frames(120);
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");  // the old countdown was stopped
}

// One mode choice: the state before it and what must hold afterwards.
struct ModeCase {
    const char* name;
    GameType mode;
    int lives;
    int quizPlayed;
    // The scene active after the choice. "01_MainMenu" means that the choice was refused for want
    // of a life.
    const char* scene;
    // Equal to quizPlayed unless the choice advances the rotation of continents.
    int quizPlayedAfter;
    const char* category;  // SelectedCategory afterwards; null: unchanged
};

// Adds the ModeCase parameter to the menu fixture, so each case runs with a game and profile of
// its own.
class MainMenuModeTest : public MainMenuTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MainMenuModeTest, SelectModeOpensTheModesSceneOrTheOutOfLivesDialog) {
    const ModeCase& c = GetParam();
    StartSettled();
    Profile().QuizPlayed = c.quizPlayed;
    // A marker no mode sets, so an untouched category can be told from a newly chosen one.
    GameManager::instance->SelectedCategory = "before";
    OpenMenu();
    SetLives(c.lives);
    ASSERT_TRUE(Tap("PlayBtn"));
    // Gives the chooser time to open before its options are looked for.
    Frames(40);
    ASSERT_TRUE(Visible("ModeSelectPanel"));

    // The option is found by the handler text its button carries, with the mode's numeric value,
    // rather than by a node name. This checks the scene's wiring together with the mode it leads
    // to.
    const std::string handler = "SelectMode(" + std::to_string(static_cast<int>(c.mode)) + ")";
    bv::Button* option = nullptr;
    std::vector<bv::Button*> buttons;
    engine->SceneRoot().GetAllInChildren(buttons, false);
    for (bv::Button* b : buttons)
        if (b->handler == handler)
            option = b;
    ASSERT_NE(option, nullptr) << handler;
    option->Click();

    EXPECT_EQ(engine->ActiveSceneName(), c.scene);
    EXPECT_EQ(GameManager::instance->SelectedGameType, c.mode);
    EXPECT_EQ(Profile().QuizPlayed, c.quizPlayedAfter);
    EXPECT_EQ(GameManager::instance->SelectedCategory, c.category ? c.category : "before");
    // A refusal keeps the menu scene, closes the chooser and opens the dialog in its place.
    if (std::string(c.scene) == "01_MainMenu") {
        EXPECT_FALSE(Visible("ModeSelectPanel"));
        EXPECT_TRUE(Visible("OutOfLife"));
    }
    // Only a race that starts picks a category and moves the rotation on, so only those cases have
    // a new position to find in the stored profile.
    if (c.category)
        EXPECT_EQ(StoredProfileInt("QuizPlayed"), c.quizPlayedAfter);
}

// The race takes the continent at the current position and then steps on: 0 gives Asia and moves
// to 1, 5 gives Europe and wraps to 0. A position of 99 is treated like the last one. Classic and
// race need at least one life, the challenge none. Test names must be unique and made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(
    Modes, MainMenuModeTest,
    ::testing::Values(
        ModeCase{"ClassicWithALife", GameType::ClassicMode, 1, 2, "05_Category", 2, nullptr},
        ModeCase{"RaceAdvancesTheRotation", GameType::RaceAgainstTime, 10, 0, "06_Loading", 1, "Asia"},
        ModeCase{"RaceWrapsAtTheLastContinent", GameType::RaceAgainstTime, 3, 5, "06_Loading", 0, "Europe"},
        ModeCase{"RaceFromAPositionOutsideTheRotation", GameType::RaceAgainstTime, 3, 99, "06_Loading", 0,
                 "Europe"},
        ModeCase{"ChallengeNeedsNoLife", GameType::ChallangeMode, 0, 2, "02_MatchMaking", 2, nullptr},
        ModeCase{"ClassicWithoutALife", GameType::ClassicMode, 0, 2, "01_MainMenu", 2, nullptr},
        ModeCase{"RaceWithoutALife", GameType::RaceAgainstTime, 0, 2, "01_MainMenu", 2, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The red channel stands for the label's colour: 0 at rest, 1 while held. Press and release are
// called one by one, because a whole tap would leave no moment in between to look at.
TEST_F(MainMenuTest, AModeOptionsLabelTurnsWhileItIsPressed) {
    OpenMenu();
    Menu().OpenModeSelectPanel();
    Frames(60);
    bv::Node* option = engine->Find("ClassicModeBtn");
    bv::Text* label = option->Find("Text")->Get<bv::Text>();
    EXPECT_EQ(label->color.r, 0.f);
    option->Get<bv::Button>()->onPointerDown();
    EXPECT_EQ(label->color.r, 1.f);
    EXPECT_EQ(label->color.a, 1.f);
    option->Get<bv::Button>()->onPointerUp();
    EXPECT_EQ(label->color.r, 0.f);
}

// The topmost open thing takes the back key: the day's gift, which pops up over the chooser when
// the first network time arrives, is collected by the first press; the next closes the chooser.
TEST_F(MainMenuTest, TheBackKeyClosesTheOpenModeChooser) {
    StartSettled();
    // The chooser opens before the menu's first frame, so before the network time is taken in.
    LevelManager::instance->LoadLevel("01_MainMenu");
    // Tapped without stepping a frame after the load, so the chooser is already open when the gift
    // comes up.
    ASSERT_TRUE(Tap("PlayBtn"));
    // The network time's exchange finishes before each frame, so the gift comes at the same frame
    // on every run.
    for (int i = 0; i < 30; ++i) {
        GetServerTime::WaitForExchange();
        Frames(1);
    }
    ASSERT_TRUE(Visible("ModeSelectPanel"));
    ASSERT_TRUE(Visible("DailyRewardsDialog")) << "the day's gift came up over the chooser";
    // Taken just before the press, so the check holds whatever the size of the gift.
    const int coins = Profile().Coin;
    EXPECT_TRUE(bv::BackKey::Press());
    // Three seconds for the gift to be collected and its dialog to close; the chooser beneath must
    // still be open after that.
    Frames(180);
    EXPECT_FALSE(Visible("DailyRewardsDialog"));
    EXPECT_GT(Profile().Coin, coins) << "the back key collected the gift";
    EXPECT_TRUE(Visible("ModeSelectPanel"));

    EXPECT_TRUE(bv::BackKey::Press());
    Frames(40);
    EXPECT_FALSE(Visible("ModeSelectPanel"));
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    // Opened again, the chooser takes the key again.
    ASSERT_TRUE(Tap("PlayBtn"));
    Frames(30);
    EXPECT_TRUE(bv::BackKey::Press());
    Frames(40);
    EXPECT_FALSE(Visible("ModeSelectPanel"));
}

// Pages are numbered 0 leaderboard, 1 shop, 2 home and 3 missions. One with a lower number enters
// from the left at -1080 while the old page leaves to the right at 1080.
TEST_F(MainMenuTest, APageChangeSlidesThePagesAndIgnoresPressesUntilItEnds) {
    OpenMenu();
    ASSERT_TRUE(Tap("ShopBtn"));
    // Valid only for this showing of the menu; after the reload further down the bar is looked up
    // again.
    BottomMenuManager& bar = Bar();
    EXPECT_EQ(bar.ActivePage, BottomMenuManager::ShopPage);
    EXPECT_TRUE(bar.isTransitioning);
    EXPECT_TRUE(Visible("ShopScreen"));
    EXPECT_EQ(engine->Find("ShopScreen")->transform.anchoredPosition.x, -1080.f);  // comes in from the left
    EXPECT_TRUE(Visible("ShopActive"));
    EXPECT_FALSE(Visible("HomeActive"));
    EXPECT_TRUE(Visible("HomeInactive"));

    // The tap itself still lands, hence the ASSERT_TRUE; it is the bar that drops it while
    // isTransitioning is set.
    ASSERT_TRUE(Tap("MissionBtn"));  // during the change: ignored
    EXPECT_EQ(bar.ActivePage, BottomMenuManager::ShopPage);

    Frames(26);  // 0.43 s: the slides are done, the old page is still there
    EXPECT_EQ(engine->Find("ShopScreen")->transform.anchoredPosition.x, 0.f);
    EXPECT_EQ(engine->Find("HomeScreen")->transform.anchoredPosition.x, 1080.f);
    EXPECT_EQ(engine->Find("ShopScreen")->transform.scale.x, 1.f);
    EXPECT_EQ(engine->Find("HomeScreen")->transform.scale.x, 0.f);
    EXPECT_EQ(engine->Find("ShopActive")->transform.anchoredPosition.y, BottomMenuManager::LookEnd.y);
    EXPECT_TRUE(Visible("HomeScreen"));
    // The old page is hidden and the bar freed only after the slides are done, so presses stay
    // ignored a little longer than the movement lasts.
    Frames(2);
    EXPECT_FALSE(Visible("HomeScreen"));
    EXPECT_FALSE(bar.isTransitioning);

    // Pressing the page on show does nothing; another page goes the other way.
    ASSERT_TRUE(Tap("ShopBtn"));
    EXPECT_FALSE(bar.isTransitioning);
    // Leaderboard is 0 and shop 1, so this page too enters from the left and the shop leaves to
    // 1080.
    ASSERT_TRUE(Tap("LeaderboardBtn"));
    EXPECT_EQ(engine->Find("LeaderboardScreen")->transform.anchoredPosition.x, -1080.f);
    Frames(30);
    EXPECT_EQ(engine->Find("ShopScreen")->transform.anchoredPosition.x, 1080.f);
    EXPECT_TRUE(Visible("LeaderboardScreen"));
    EXPECT_FALSE(Visible("ShopScreen"));

    // Each showing of the menu starts on the home page again.
    OpenMenu();
    EXPECT_EQ(Bar().ActivePage, BottomMenuManager::HomePage);
    EXPECT_TRUE(Visible("HomeScreen"));
    EXPECT_FALSE(Visible("LeaderboardScreen"));
}

// A swipe to the left goes to the next higher page, one to the right to the next lower, starting
// from home, page 2.
TEST_F(MainMenuTest, SwipesGoOnePageAtATimeAndStopAtTheEnds) {
    OpenMenu();
    struct Step {
        bv::Vec2 move;
        int pageAfter;
        const char* logged;  // null: no swipe
    };
    // The larger axis decides the direction: {200, 10} is a right swipe, while {-30, 40} counts as
    // up, with y growing upwards. A move of 15 is too short to be a swipe at all.
    const Step steps[] = {
        {{-200, 0}, 3, "Swipe Left"}, {{-200, 0}, 3, "Swipe Left"},  // past the missions page: nothing
        {{200, 0}, 2, "Swipe Right"}, {{200, 10}, 1, "Swipe Right"},
        {{200, 0}, 0, "Swipe Right"}, {{200, 0}, 0, "Swipe Right"},  // past the leaderboard page: nothing
        {{5, 300}, 0, "Swipe UP"},    {{0, -300}, 0, "Swipe Down"},  // vertical: logged only
        {{15, 0}, 0, nullptr},        {{-30, 40}, 0, "Swipe UP"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.move.x << "," << step.move.y);
        // Cleared at each step, so a logged swipe can only come from the current one.
        log.Clear();
        Swipe(step.move);
        EXPECT_EQ(Bar().ActivePage, step.pageAfter);
        if (step.logged)
            EXPECT_TRUE(log.Contains(step.logged));
        else
            EXPECT_FALSE(log.Contains("Swipe"));
        // Without this wait the next swipe would fall into the running change and be ignored.
        Frames(30);  // the change ends
    }
}

// A drag is measured from where the last swipe was seen, not from where the finger came down, so
// one long drag can turn more than one page.
TEST_F(MainMenuTest, AContinuedDragSwitchesAgainOnceTheChangeHasEnded) {
    OpenMenu();
    BottomMenuManager& bar = Bar();
    using Phase = BottomMenuManager::TouchPhase;
    bar.OnTouch(Phase::Began, {800, 960});
    bar.OnTouch(Phase::Moved, {770, 960});
    EXPECT_EQ(bar.ActivePage, 3);
    bar.OnTouch(Phase::Moved, {740, 960});  // during the change: the swipe is seen and ignored
    EXPECT_EQ(bar.ActivePage, 3);
    Frames(30);
    bar.OnTouch(Phase::Moved, {700, 960});  // page 3 is the last one
    // From 700 to 760 is +60, a swipe to the right, and leads to page 2. Measured from the first
    // touch at 800 it would be -40, a swipe to the left. The release at 800 comes during this
    // change and is ignored.
    bar.OnTouch(Phase::Moved, {760, 960});
    bar.OnTouch(Phase::Ended, {800, 960});
    EXPECT_EQ(bar.ActivePage, 2);

    // Only on release when the designer says so.
    Frames(30);
    bar.detectSwipeOnlyAfterRelease = true;
    bar.OnTouch(Phase::Began, {800, 960});
    // A move of -300 would switch at once in the other mode; here it must wait for the release at
    // the same point.
    bar.OnTouch(Phase::Moved, {500, 960});
    EXPECT_EQ(bar.ActivePage, 2);
    bar.OnTouch(Phase::Ended, {500, 960});
    EXPECT_EQ(bar.ActivePage, 3);
}

// Two of the four count: 5 of 5 still marked Available, and the one in state Claim. The completed
// one is left out although its quantity is reached, and 2 of 10 is not there yet.
TEST_F(MainMenuTest, TheMissionBadgeCountsMissionsWaitingForTheirReward) {
    StartSettled();
    auto mission = [](int quantity, int reached, MissionState state) {
        Mission m;
        m.quantity = quantity;
        m.quantityReached = reached;
        m.state = state;
        return m;
    };
    GameManager::instance->Missions.Items = {
        mission(5, 5, MissionState::Available), mission(3, 7, MissionState::Claim),
        mission(5, 5, MissionState::Completed), mission(10, 2, MissionState::Available)};
    OpenMenu();
    EXPECT_TRUE(Visible("MissionBadge"));
    EXPECT_EQ(TextOf("MissionTxt"), "2");
    EXPECT_EQ(TextOf("MissionActiveTxt"), "2");

    for (Mission& m : GameManager::instance->Missions.Items)
        m.state = MissionState::Completed;
    // Has the bar count again without reloading the scene; at zero the badge is hidden, not just
    // set to "0".
    Bar().UpdateState();
    EXPECT_FALSE(Visible("MissionBadge"));
    EXPECT_EQ(TextOf("MissionTxt"), "0");
}

TEST_F(MainMenuTest, TheFirstNetworkTimeRunsTheDailyCheckOnceAndLaterVisitsFetchNoMore) {
    OpenMenu();
    // The exchange runs on a worker thread; its answer comes a few frames later.
    ASSERT_TRUE(StepUntil([] { return !GetServerTime::Fetching(); }));
    // The exchange being over does not mean its result has been taken in; that needs one more
    // frame.
    Frames(1);
    EXPECT_EQ(GameManager::instance->ServerDateTime, kNewYear2024Unix);
    EXPECT_TRUE(log.Contains("Daily reward check at network time " + std::to_string(kNewYear2024Unix)));
    EXPECT_EQ(servers.responder->Requests(), 1);

    log.Clear();
    OpenMenu();
    // Time for a second request or a second daily check to show, if the new visit started one.
    Frames(5);
    EXPECT_EQ(servers.responder->Requests(), 1);
    EXPECT_FALSE(log.Contains("Daily reward check"));
}

TEST_F(MainMenuTest, WithoutNetworkTimeThereIsNoDailyCheckAndTheNextVisitFetchesAgain) {
    // The top-level domain "invalid" is reserved and does not resolve, so the fetch fails without
    // depending on any real server.
    bv::Settings::TimeServers.Set({"no-such-host.invalid"});
    OpenMenu();
    ASSERT_TRUE(StepUntil([] { return !GetServerTime::Fetching(); }));
    Frames(30);
    EXPECT_EQ(GameManager::instance->ServerDateTime, kNoTime);
    EXPECT_FALSE(log.Contains("Daily reward check"));

    bv::Settings::TimeServers.Set({"127.0.0.1"});
    // With no time held yet, the new visit must fetch again and then run the daily check that was
    // missed.
    OpenMenu();
    ASSERT_TRUE(StepUntil([] { return !GetServerTime::Fetching(); }));
    Frames(1);
    EXPECT_EQ(GameManager::instance->ServerDateTime, kNewYear2024Unix);
    EXPECT_TRUE(log.Contains("Daily reward check"));
}

// The new profile's 40 coins plus the gift of 30 make 70. The name is there as soon as the menu
// opens, while the picture arrives later and takes the place of the initial.
TEST_F(MainMenuTest, ASocialSignInShowsThePlayersPictureAndPaysTheGiftOnArrival) {
    StartSettled();
    LogInToSocialNetwork();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    EXPECT_EQ(Profile().Coin, 70);
    EXPECT_EQ(TextOf("PlayerNameTxt"), "Player 1");
    ASSERT_TRUE(StepUntil([this] { return Visible("PlayerPicture"); }));
    EXPECT_NE(engine->Find("PlayerPicture")->Get<bv::Image>()->picture, nullptr);
    EXPECT_FALSE(Visible("PlayerInitialTxt"));
}

TEST_F(MainMenuTest, SignOutReturnsToTheMethodChoiceAndKeepsTheLocalProfile) {
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    Frames(2);
    Profile().Coin = 123;
    // Saves the changed coins before the sign-out, so the 123 read at the end can come from the
    // stored profile.
    GameManager::instance->SavePlayer();

    ASSERT_TRUE(Tap("SignOutBtn"));
    ASSERT_TRUE(Tap("SignOutConfirmBtn"));
    EXPECT_TRUE(log.Contains("Authenticated : Guest"));
    EXPECT_EQ(engine->ActiveSceneName(), "00_Splash");
    // The stored sign-in method must be gone, or the next start would not be a fresh choice of
    // method.
    EXPECT_FALSE(Prefs().HasKey("Authenticated"));
    EXPECT_EQ(MainMenuManager::instance, nullptr);
    // Menu() must not be used from here on, since the menu is gone; the start-up scene needs this
    // time to settle before it is checked.
    Settle();
    EXPECT_FALSE(bv::services::ServiceHub::Current().Auth().CurrentUser().has_value());
    EXPECT_TRUE(Visible("AuthenticationSection"));
    ASSERT_NE(GameManager::instance, nullptr);
    EXPECT_EQ(Profile().Coin, 123);  // the start-up scene loaded the kept profile
}

// The two buttons work differently: the wheel is a dialog added under the menu's canvas with the
// scene unchanged, while the mini-game loads a scene of its own.
TEST_F(MainMenuTest, TheSpinWheelButtonOpensTheWheelOnTheCanvas) {
    OpenMenu();
    ASSERT_TRUE(Tap("SpinWheelBtn"));
    bv::Node* wheel = engine->Find("DailySpinDialog");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->Parent(), Menu().canvas.Get());
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");

    ASSERT_TRUE(Tap("MiniGameBtn"));
    EXPECT_EQ(engine->ActiveSceneName(), "03_MiniGame");
}

TEST_F(MainMenuTest, TheHelperOperationsGiveLivesCoinsAndPowerUps) {
    OpenMenu();
    SetLives(4);
    Menu().AddLife();
    EXPECT_EQ(LifeManager::Life, 5);
    Menu().AddCoins();
    // The new profile's 40 coins plus 60.
    EXPECT_EQ(TextOf("CoinTxt"), "100");
    EXPECT_EQ(StoredProfileInt("Coin"), 100);
    // One power-up below 3 and one above it, so the reset is seen both to raise and to lower a
    // count.
    Profile().Power_Swap = 0;
    Profile().Power_2X = 9;
    Menu().ResetPowerUps();
    for (const char* field : {"Power_2X", "Power_Swap", "Power_Reveal", "Power_Eliminate"})
        EXPECT_EQ(StoredProfileInt(field), 3) << field;
}

}  // namespace
