// The ClassicMode end dialogs and the quit dialog in real games on "07_Game": a won game
// advances the progress track and saves, a lost one does not, both go back to the categories
// with an interstitial; the quit dialog stays (restarting the panel's clock and removing itself)
// or quits to the categories or, in RaceAgainstTime, to the main menu. Their pop-in.
#include "game/quiz/CM_GameEnd.h"

#include "engine/BackKey.h"

#include "tests/unit/game/QuizEndFixture.h"

namespace {

class CM_GameEndTest : public QuizEndFixture {};

TEST_F(CM_GameEndTest, AWonGameOpensTheWonDialogWhoseConfirmAdvancesTheTrackSavesAndGoesToTheCategories) {
    Profile().CM_State = 2;
    OpenGame(GameType::ClassicMode);
    for (int i = 0; i < 10; ++i)
        Answer(true);
    Wait(2);
    ASSERT_TRUE(Shown("CM_GameWonDialog"));
    EXPECT_EQ(TextOf("ScoreTxt"), "10/10");
    EXPECT_EQ(TextOf("XPTxt"), "+10 XP");

    int ads = Count("Show Ad");
    Profile().Coin = 99;  // unsaved until the confirm
    Prefs().DeleteKey("Mission");
    Tap("ConfirmBtn");
    EXPECT_EQ(Profile().CM_State, 3);
    EXPECT_EQ(Stored().CM_State, 3);
    EXPECT_EQ(Stored().Coin, 99);
    EXPECT_TRUE(Prefs().HasKey("Mission"));
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    EXPECT_EQ(Scene(), "05_Category");
}

TEST_F(CM_GameEndTest, TheLostDialogsConfirmKeepsTheTrackAndGoesToTheCategories) {
    Profile().CM_State = 2;
    OpenGame(GameType::ClassicMode);
    Answer(true);
    Answer(false);
    Wait(QuizContent::ContinueOfferDelay + 0.1);
    TapIn(*Quiz().AdPopUp, "NoThanksBtn");
    ASSERT_TRUE(Shown("CM_GameOverDialog"));
    EXPECT_EQ(TextOf("ScoreTxt"), "1");

    int ads = Count("Show Ad");
    Tap("ConfirmBtn");
    EXPECT_EQ(Stored().CM_State, 2);
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    EXPECT_EQ(Scene(), "05_Category");
}

// The back key on a won or lost game's dialog is its CONTINUE. A full-screen ad holds the key
// until it can be closed, then the key closes it, and only then does the screen under it get it.
TEST_F(CM_GameEndTest, TheBackKeyContinuesFromAnEndDialogAndClosesAnInterstitialOnceItCan) {
    // Won: CONTINUE by the back key, then the interstitial over the category screen.
    Profile().CM_State = 2;
    OpenGame(GameType::ClassicMode);
    for (int i = 0; i < 10; ++i)
        Answer(true);
    Wait(2);
    ASSERT_TRUE(Shown("CM_GameWonDialog"));
    int ads = Count("Show Ad");
    ASSERT_TRUE(bv::BackKey::Press());
    EXPECT_EQ(Stored().CM_State, 3);
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    EXPECT_EQ(Scene(), "05_Category");
    Frames(1);
    ASSERT_TRUE(Shown("HouseAd"));
    EXPECT_TRUE(bv::BackKey::Press());  // not closable yet: held, the category screen stays
    Frames(1);
    EXPECT_TRUE(Shown("HouseAd"));
    EXPECT_EQ(Scene(), "05_Category");
    Wait(5.2);
    ASSERT_TRUE(Shown("AdClose"));
    EXPECT_TRUE(bv::BackKey::Press());
    Frames(1);
    EXPECT_FALSE(Shown("HouseAd"));
    EXPECT_EQ(Scene(), "05_Category");

    // Lost: the interstitial after the declined offer comes over the dialog and goes first.
    OpenGame(GameType::ClassicMode);
    Answer(false);
    Wait(QuizContent::ContinueOfferDelay + 0.1);
    TapIn(*Quiz().AdPopUp, "NoThanksBtn");
    Frames(1);
    ASSERT_TRUE(Shown("HouseAd"));
    ASSERT_TRUE(Shown("CM_GameOverDialog"));
    EXPECT_TRUE(bv::BackKey::Press());
    Frames(1);
    EXPECT_TRUE(Shown("HouseAd") && Shown("CM_GameOverDialog")) << "the ad holds the key";
    Wait(5.2);
    EXPECT_TRUE(bv::BackKey::Press());
    Frames(1);
    EXPECT_FALSE(Shown("HouseAd"));
    ASSERT_TRUE(Shown("CM_GameOverDialog"));
    ASSERT_TRUE(bv::BackKey::Press());
    EXPECT_EQ(Stored().CM_State, 3);
    EXPECT_EQ(Scene(), "05_Category");
}

TEST_F(CM_GameEndTest, StayingRestartsThePanelsClockAndTheDialogRemovesItselfAfterItsAnimation) {
    OpenGame(GameType::ClassicMode);
    UntilAnswerable();
    QuizContent& panel = Panel();
    TapIn(*panel.GetNode(), "CloseBtn");
    ASSERT_TRUE(Shown("AreYouSureDialog"));
    EXPECT_FALSE(Quiz().ClockRuns());
    float left = panel.RemainingTime;
    Wait(2);
    EXPECT_EQ(panel.RemainingTime, left);

    CM_GameEnd& dialog = *engine->Find("AreYouSureDialog")->Get<CM_GameEnd>();
    double closing = dialog.CloseSeconds();
    Tap("StayBtn");
    EXPECT_TRUE(Quiz().ClockRuns());
    EXPECT_TRUE(panel.AcceptsAnswers());
    EXPECT_TRUE(dialog.Closing());
    Wait(closing - 0.05);
    EXPECT_NE(engine->Find("AreYouSureDialog"), nullptr);
    Wait(0.1);
    EXPECT_EQ(engine->Find("AreYouSureDialog"), nullptr);
    EXPECT_LT(panel.RemainingTime, left);
    EXPECT_EQ(Scene(), "07_Game");
}

struct QuitCase {
    GameType mode;
    const char* scene;
};

class CM_GameEndQuitTest : public CM_GameEndTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(CM_GameEndQuitTest, QuittingLeavesTheGameWithAnAdAndNoProgress) {
    Profile().CM_State = 4;
    OpenGame(GetParam().mode);
    UntilAnswerable();
    TapIn(*Panel().GetNode(), "CloseBtn");
    int ads = Count("Show Ad");
    Tap("QuitBtn");
    EXPECT_EQ(Scene(), GetParam().scene);
    EXPECT_EQ(Stored().CM_State, 4);
    EXPECT_EQ(Count("Show Ad"), ads + 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, CM_GameEndQuitTest,
                         ::testing::Values(QuitCase{GameType::ClassicMode, "05_Category"},
                                           QuitCase{GameType::RaceAgainstTime, "01_MainMenu"}));

TEST_F(CM_GameEndTest, ADialogPopsItsPartsInWidensItsRibbonAndPlaysItsTitleAfterAShortWhile) {
    OpenGame(GameType::ClassicMode);
    Quiz().CM_GameOver();
    CM_GameEnd& dialog = *engine->Find("CM_GameOverDialog")->Get<CM_GameEnd>();
    ASSERT_FALSE(dialog.popElements.empty());
    EXPECT_EQ(dialog.ribbon->transform.scale.x, 0.f);
    EXPECT_EQ(dialog.popElements.front()->transform.scale.x, 0.f);
    Wait(0.25);
    EXPECT_FALSE(dialog.title->Playing());
    Wait(0.1);
    EXPECT_TRUE(dialog.title->Playing());
    EXPECT_EQ(dialog.title->Clip(), "animation");
    Wait(1);
    EXPECT_EQ(dialog.ribbon->transform.scale.x, 1.f);
    for (auto& element : dialog.popElements)
        EXPECT_EQ(element->transform.scale, (bv::Vec2{1, 1}));
}

TEST_F(CM_GameEndTest, TapsAfterStayingDoNothing) {
    Profile().CM_State = 1;
    OpenGame(GameType::ClassicMode);
    UntilAnswerable();
    TapIn(*Panel().GetNode(), "CloseBtn");
    CM_GameEnd& dialog = *engine->Find("AreYouSureDialog")->Get<CM_GameEnd>();
    dialog.OnCloseBtnClick();
    dialog.OnConfirmClick(CM_GameEnd::QuitSteps);
    dialog.OnCloseBtnClick();
    Wait(1);
    EXPECT_EQ(Scene(), "07_Game");
    EXPECT_EQ(engine->Find("AreYouSureDialog"), nullptr);
}

}  // namespace
