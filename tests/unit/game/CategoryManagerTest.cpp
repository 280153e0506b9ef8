// The category screen on "05_Category": the rotation (whichever button is pressed), its wrap and
// stored values outside it, the saved profile and the passport picture, the 0.21 s before the
// loading scene, the out-of-lives dialog, presses while a choice is under way, the way back and
// the press feedback, and the progress row's chest.
#include "game/quiz/CategoryManager.h"

#include "engine/BackKey.h"
#include "game/rewards/ChestManager.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/StateManager.h"
#include "game/screens/Theme.h"
#include "tests/unit/game/QuizEndFixture.h"

namespace {

// The tests open the category scene, drive it by its buttons or the back key, and compare the live
// profile, the stored copy and the scene on show. A press moves QuizPlayed on and saves it at
// once; only 0.21 s later does the game load the next scene or, without lives, put a dialog on the
// same screen. Tests that need certain profile values set them before opening the scene, because
// the marks and the progress row are built from them. The chest tests follow the row's claim into
// the chest that pays it out.
class CategoryManagerTest : public QuizEndFixture {
  protected:
    // Life is static, so a test that empties it would leave the next one without lives; it is
    // refilled before the base class takes the game down.
    void TearDown() override {
        LifeManager::Life = LifeManager::maxLife;
        QuizEndFixture::TearDown();
    }
    // Looks the node up on each call and dereferences it unchecked, so it may be used only while
    // the category scene is open.
    CategoryManager& Manager() { return *engine->Find("CategoryManager")->Get<CategoryManager>(); }
};

// One press: the QuizPlayed value held before it, the button tapped, and the value and category
// expected after it.
struct RotationCase {
    int played;
    const char* button;  // any button: the rotation decides
    int nextPlayed;
    const char* category;
};

class CategoryRotationTest : public CategoryManagerTest,
                             public ::testing::WithParamInterface<RotationCase> {};

// The new index is both the value saved and the category played: 3 becomes 4, which is
// SouthAmerica, although AsiaBtn was tapped. Only the passport picture comes from the tapped
// button.
TEST_P(CategoryRotationTest, APressAdvancesTheRotationSavesAndHandsOverThePassport) {
    const RotationCase& c = GetParam();
    Profile().QuizPlayed = c.played;
    OpenCategory();
    Tap(c.button);
    EXPECT_EQ(Profile().QuizPlayed, c.nextPlayed);
    EXPECT_EQ(Stored().QuizPlayed, c.nextPlayed);
    EXPECT_EQ(Game().SelectedCategory, c.category);
    bv::Image* map = engine->Find(c.button)->Find("Map")->Get<bv::Image>();
    // Without this, two null pictures would compare equal below and the hand-over would pass
    // unproved.
    ASSERT_NE(map->picture, nullptr);
    EXPECT_EQ(Game().PassportSprite, map->picture);
}

// Starting from 0, two different buttons both lead to Asia. 5 is the last index and wraps to 0,
// and stored values outside 0 to 5, here 17 and -4, also restart at Europe.
INSTANTIATE_TEST_SUITE_P(Rotation, CategoryRotationTest,
                         ::testing::Values(RotationCase{0, "EuropeBtn", 1, "Asia"},
                                           RotationCase{0, "AfricaBtn", 1, "Asia"},
                                           RotationCase{3, "AsiaBtn", 4, "SouthAmerica"},
                                           RotationCase{4, "EuropeBtn", 5, "Australia"},
                                           RotationCase{5, "AustraliaBtn", 0, "Europe"},
                                           RotationCase{17, "EuropeBtn", 0, "Europe"},
                                           RotationCase{-4, "EuropeBtn", 0, "Europe"}));

// At 60 frames a second the 12th frame is at 0.2 s, just short of the delay, and the 13th at about
// 0.217 s, just past it.
TEST_F(CategoryManagerTest, TheLoadingSceneOpens021SecondsAfterThePressAndLaterPressesAreIgnored) {
    Profile().QuizPlayed = 0;
    OpenCategory();
    Tap("EuropeBtn");
    Frames(12);  // 0.2 s
    EXPECT_EQ(Scene(), "05_Category");
    EXPECT_TRUE(Manager().Selecting());
    // A tap during the delay must not move the rotation a second time: QuizPlayed stays 1 rather
    // than 2, and the category stays Asia.
    Tap("AsiaBtn");
    EXPECT_EQ(Profile().QuizPlayed, 1);
    Frames(1);
    EXPECT_EQ(Scene(), "06_Loading");
    EXPECT_EQ(Game().SelectedCategory, "Asia");
}

// Lives are looked at only when the delay ends, so the rotation has already moved from 5 to 0 and
// been saved when the dialog appears. The press therefore uses up a turn although no game starts.
TEST_F(CategoryManagerTest, WithNoLifeLeftTheOutOfLivesDialogOpensOnTheScreenAfterTheRotationWasSaved) {
    Profile().QuizPlayed = 5;
    OpenCategory();
    LifeManager::Life = 0;
    Tap("NorthAmericaBtn");
    EXPECT_EQ(Stored().QuizPlayed, 0);
    Frames(12);
    EXPECT_EQ(engine->Find("OutOfLife"), nullptr);
    Frames(1);
    ASSERT_TRUE(Shown("OutOfLife"));
    // The dialog has to hang under the screen's own canvas, not merely exist somewhere in the
    // scene.
    EXPECT_EQ(engine->Find("OutOfLife")->Parent(), Manager().canvas.Get());
    EXPECT_EQ(Scene(), "05_Category");
    EXPECT_EQ(Game().SelectedCategory, "Europe");
    EXPECT_FALSE(Manager().Selecting());  // the screen takes presses again
}

// The badge sits one past QuizPlayed. With 0 it marks Asia, index 1; the press makes it 1, so it
// must move to Africa, index 2. The scene is not reloaded here, so the marks have to be redrawn in
// place, card colours included.
TEST_F(CategoryManagerTest, APressWithNoLifeLeftMovesTheNextMarkToTheContinentAfterTheOneItPlayed) {
    Profile().QuizPlayed = 0;
    OpenCategory();
    LifeManager::Life = 0;
    ASSERT_NE(engine->Find("AsiaBtn")->Find("NextBadge"), nullptr);
    Tap("EuropeBtn");
    Frames(13);
    ASSERT_TRUE(Shown("OutOfLife"));
    EXPECT_EQ(Profile().QuizPlayed, 1);
    EXPECT_EQ(engine->Find("AsiaBtn")->Find("NextBadge"), nullptr);
    ASSERT_NE(engine->Find("AfricaBtn")->Find("NextBadge"), nullptr);
    EXPECT_EQ(engine->Find("AfricaBtn")->Get<bv::Image>()->color, Theme::Accent);
    EXPECT_EQ(engine->Find("AsiaBtn")->Get<bv::Image>()->color, Theme::Outline);
}

struct BackCase {
    const char* name;
    bool backKey;
};

class CategoryBackTest : public CategoryManagerTest, public ::testing::WithParamInterface<BackCase> {};

// Checks the moment of leaving from both sides: 0.05 s before LeaveSeconds the scene is still the
// category, and 0.05 s after it the main menu is open.
TEST_P(CategoryBackTest, GoingBackShrinksTheScreenAwayAndOpensTheMainMenu) {
    OpenCategory();
    Wait(1);  // popped in
    if (GetParam().backKey)
        ASSERT_TRUE(bv::BackKey::Press());
    else
        Tap("CloseBtn");
    Wait(CategoryManager::LeaveSeconds - 0.05);
    EXPECT_EQ(Scene(), "05_Category");
    EXPECT_EQ(engine->Find("LifeCounter")->transform.scale.x, 0.f);  // the first to go
    Tap("EuropeBtn");                                                // ignored while leaving
    EXPECT_EQ(Profile().QuizPlayed, 0);
    Wait(0.1);
    EXPECT_EQ(Scene(), "01_MainMenu");
}

INSTANTIATE_TEST_SUITE_P(Ways, CategoryBackTest,
                         ::testing::Values(BackCase{"CloseButton", false}, BackCase{"BackKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handlers are called directly instead of through Tap, so the button can be held down long
// enough to measure its shrunken size before it is let go.
TEST_F(CategoryManagerTest, TheScreenPopsInAndAPressedButtonShrinksTo90PercentAndBack) {
    OpenCategory();
    bv::Node* card = engine->Find("AfricaBtn");
    EXPECT_EQ(card->transform.scale.x, 0.f);
    Wait(1.5);
    EXPECT_EQ(card->transform.scale, (bv::Vec2{1, 1}));
    EXPECT_EQ(engine->Find("Header")->transform.scale, (bv::Vec2{1, 1}));

    card->Get<bv::Button>()->onPointerDown();
    Wait(CategoryManager::PressSeconds + 0.05);
    EXPECT_FLOAT_EQ(card->transform.scale.x, CategoryManager::PressedScale);
    card->Get<bv::Button>()->onPointerUp();
    Wait(CategoryManager::PressSeconds + 0.05);
    EXPECT_FLOAT_EQ(card->transform.scale.x, 1.f);
}

// Steps count from State0, so with CM_State 2 the dots 0 and 1 are done, 2 is under way and 3 is
// still to come. QuizPlayed 2 puts the badge on index 3, NorthAmerica.
TEST_F(CategoryManagerTest, TheTrackShowsTheStoredStepsAndTheNextContinentIsMarked) {
    Profile().CM_State = 2;
    Profile().QuizPlayed = 2;
    OpenCategory();
    EXPECT_EQ(TextOf("ProgressTxt"), "CHEST PROGRESS 2/6");
    EXPECT_EQ(engine->Find("State1")->Find("Dot")->Get<bv::Image>()->pictureName, "ui/dot_active");
    EXPECT_EQ(engine->Find("State2")->Find("Dot")->Get<bv::Image>()->pictureName, "ui/dot_ongoing");
    EXPECT_EQ(engine->Find("State3")->Find("Dot")->Get<bv::Image>()->pictureName, "ui/dot_inactive");
    EXPECT_TRUE(Shown("ChestIcon"));
    EXPECT_FALSE(Shown("ReadyChest"));
    ASSERT_NE(engine->Find("NorthAmericaBtn")->Find("NextBadge"), nullptr);
    EXPECT_EQ(engine->Find("EuropeBtn")->Find("NextBadge"), nullptr);
}

// Covers one step short of the chest, exactly six, and a stored count beyond six, which must still
// be claimable.
TEST_F(CategoryManagerTest, TheRowsChestIsClaimedFromSixStepsOnPaysAndStartsTheRowAgain) {
    struct Case {
        int steps;
        bool ready;
    };
    for (const Case& c : {Case{5, false}, Case{6, true}, Case{9, true}}) {
        SCOPED_TRACE(c.steps);
        Profile().CM_State = c.steps;
        OpenCategory();
        EXPECT_EQ(Shown("ReadyChest"), c.ready);
        EXPECT_EQ(Shown("ChestIcon"), !c.ready);
        EXPECT_EQ(TextOf("ProgressTxt"), c.ready ? "CHEST READY!" : "CHEST PROGRESS 5/6");
        auto* row = engine->Find("Track")->Get<StateManager>();
        ASSERT_NE(row, nullptr);
        if (!c.ready) {
            // The ready chest is hidden in this case, so the claim is called directly to show that
            // the handler itself checks the step count.
            row->OnChestClaim();  // the closed chest pays nothing
            EXPECT_EQ(Profile().CM_State, c.steps);
            EXPECT_EQ(engine->Find("Canvas-Chest"), nullptr);
            continue;
        }
        // Copies taken before the claim, since the live profile and lives change under the test.
        const Player before = Profile();
        const int lives = LifeManager::Life;
        Tap("ReadyChest");
        // The row restarts on the claim itself, before the chest has been opened.
        EXPECT_EQ(Profile().CM_State, 0);
        EXPECT_TRUE(Shown("ChestIcon"));
        EXPECT_FALSE(Shown("ReadyChest"));
        ASSERT_TRUE(Shown("Canvas-Chest"));
        auto* chest = engine->Find("Canvas-Chest")->GetInChildren<ChestManager>();
        ASSERT_NE(chest, nullptr);
        EXPECT_EQ(chest->Chest->Skin(), ChestManager::CategorySkin);
        Wait(1);
        chest->OpenChest();
        // The grant and the restarted row are saved together.
        const Player saved = Stored();
        EXPECT_EQ(saved.CM_State, 0);
        EXPECT_EQ(saved.Coin, before.Coin + chest->CoinCnt);
        // A chest holds either diamonds or lives and the other count is 0, so this check and the
        // one on lives both hold whichever was drawn.
        EXPECT_EQ(saved.Diamond, before.Diamond + chest->DiamondCnt);
        EXPECT_EQ(LifeManager::Life, lives + chest->LifeCnt);
        Wait(5);
        EXPECT_EQ(engine->Find("Canvas-Chest"), nullptr);
        EXPECT_EQ(TextOf("ProgressTxt"), "CHEST PROGRESS 0/6");
        EXPECT_EQ(engine->Find("State0")->Find("Dot")->Get<bv::Image>()->pictureName, "ui/dot_ongoing");
        // A second claim finds the row at its start.
        row->OnChestClaim();
        EXPECT_EQ(engine->Find("Canvas-Chest"), nullptr);
        EXPECT_EQ(Profile().CM_State, 0);
    }
}

// The first press must go to the chest and pay its coins; the second, sent while the opened chest
// is still on show, must reach the screen and leave for the main menu.
TEST_F(CategoryManagerTest, TheBackKeyOpensAnUnopenedChestRatherThanLeavingItsPrize) {
    Profile().CM_State = 6;
    OpenCategory();
    Tap("ReadyChest");
    auto* chest = engine->Find("Canvas-Chest")->GetInChildren<ChestManager>();
    // Read after the claim, so the difference below is what opening the chest paid.
    const int coins = Profile().Coin;
    ASSERT_TRUE(bv::BackKey::Press());
    EXPECT_TRUE(chest->isClaimed);
    EXPECT_EQ(Profile().Coin, coins + chest->CoinCnt);
    EXPECT_EQ(Scene(), "05_Category");
    // Once opened, the key is the screen's again.
    bv::BackKey::Press();
    Wait(1);
    EXPECT_EQ(Scene(), "01_MainMenu");
}

}  // namespace
