// The RaceAgainstTime game-over dialog on "07_Game": the high score only when beaten, doubling
// the game's stars with a watched video, playing again and closing.
#include "game/quiz/GameEndPopUp.h"

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "tests/unit/game/QuizEndFixture.h"

namespace {

class GameEndPopUpTest : public QuizEndFixture {
  protected:
    // A race game whose game-over dialog is open, as the controller opens it.
    GameEndPopUp& OpenDialog() {
        // The game has to be open first, since the controller that opens the dialog belongs to its
        // scene. The node check is an EXPECT because gtest's ASSERT macros work only in functions
        // returning void.
        OpenGame(GameType::RaceAgainstTime);
        Quiz().OpenGameEndPopUp();
        bv::Node* node = engine->Find("GameOverDialog");
        EXPECT_NE(node, nullptr);
        return *node->Get<GameEndPopUp>();
    }
};

// One result against a stored record. The last field is the text the dialog should show, which is
// the higher of the two scores.
struct HighScoreCase {
    int score, stored;
    bool beaten;
    const char* shownHighScore;
};

class GameEndPopUpHighScoreTest : public GameEndPopUpTest,
                                  public ::testing::WithParamInterface<HighScoreCase> {};

TEST_P(GameEndPopUpHighScoreTest, OnlyABeatenHighScoreCelebratesAndIsSaved) {
    const HighScoreCase& c = GetParam();
    // Set before the dialog opens, because opening already compares the game's score with the
    // stored record.
    Profile().RAT_HighScore = c.stored;
    GameEndPopUp& dialog = OpenDialog();
    // Unsaved in memory: a save writes it, so the stored profile tells whether one happened.
    Game().SavePlayer();
    Profile().Coin = 777;
    dialog.UpdatePopUpValues(c.score, c.stored, 3);

    EXPECT_EQ(Shown("Confetti"), c.beaten);
    // The count covers the dialog's whole life, so it also shows that opening the dialog played no
    // sound.
    EXPECT_EQ(dialog.audioSource->PlayCount(), c.beaten ? 1 : 0);
    EXPECT_EQ(Profile().RAT_HighScore, c.beaten ? c.score : c.stored);
    EXPECT_EQ(Stored().Coin == 777, c.beaten);
    if (c.beaten)
        EXPECT_EQ(Stored().RAT_HighScore, c.score);
    EXPECT_EQ(TextOf("ScoreTxt"), std::to_string(c.score));
    EXPECT_EQ(TextOf("HighScoreTxt"), c.shownHighScore);
    EXPECT_EQ(TextOf("StarsTxt"), "3");
    EXPECT_EQ(dialog.stars, 3);
}

// Equalling the record (12 against 12) doesn't count as beating it, while a first score of 1
// against 0 does.
INSTANTIATE_TEST_SUITE_P(Scores, GameEndPopUpHighScoreTest,
                         ::testing::Values(HighScoreCase{12, 12, false, "12"},
                                           HighScoreCase{13, 12, true, "13"},
                                           HighScoreCase{5, 12, false, "12"},
                                           HighScoreCase{1, 0, true, "1"}));

TEST_F(GameEndPopUpTest, TheControllersGameOverShowsTheGamesResultInFront) {
    // Six correct answers beat the stored 4, so both texts show 6 and the new record is saved.
    Profile().RAT_HighScore = 4;
    OpenGame(GameType::RaceAgainstTime);
    Quiz().TotalCorrectAnswer = 6;
    Quiz().StarGained = 1;
    Quiz().OpenGameEndPopUp();
    ASSERT_TRUE(Shown("GameOverDialog"));
    bv::Node* dialog = engine->Find("GameOverDialog");
    // Later siblings are drawn over earlier ones, so the last index puts the dialog in front: with
    // five children that is 4.
    EXPECT_EQ(dialog->SiblingIndex(), static_cast<int>(Quiz().canvas->Children().size()) - 1);
    EXPECT_EQ(TextOf("ScoreTxt"), "6");
    EXPECT_EQ(TextOf("HighScoreTxt"), "6");
    EXPECT_EQ(TextOf("StarsTxt"), "1");
    EXPECT_EQ(Stored().RAT_HighScore, 6);
    EXPECT_TRUE(Shown("VideoBtn"));
}

TEST_F(GameEndPopUpTest, AGameWithoutStarsOffersNoDoubling) {
    OpenGame(GameType::RaceAgainstTime);
    Quiz().StarGained = 0;
    Quiz().OpenGameEndPopUp();
    ASSERT_TRUE(Shown("GameOverDialog"));
    EXPECT_EQ(TextOf("StarsTxt"), "0");
    EXPECT_FALSE(Shown("VideoBtn"));
    EXPECT_TRUE(Shown("PlayAgainBtn"));
    EXPECT_TRUE(Shown("HomeBtn"));
}

TEST_F(GameEndPopUpTest, AWatchedVideoDoublesTheGamesStarsAndTheDialogStaysOpen) {
    GameEndPopUp& dialog = OpenDialog();
    Quiz().StarGained = 3;
    Profile().Star = 13;  // 10 from earlier games and this game's 3
    // A score of 0 against a record of 20 keeps the high score out of it, so only the video can
    // change the profile.
    dialog.UpdatePopUpValues(0, 20, 3);

    Tap("VideoBtn");
    // The reward arrives while the ad is still open: the stars are checked here, before AdClose is
    // tapped.
    Wait(15.2);
    EXPECT_EQ(TextOf("StarsTxt"), "6");
    EXPECT_EQ(dialog.stars, 6);
    // Only this game's stars are doubled, not the total: 13 + 3 = 16, while the dialog goes from 3
    // to 6.
    EXPECT_EQ(Profile().Star, 16);
    EXPECT_EQ(Stored().Star, 16);
    EXPECT_EQ(Quiz().StarGained, 6);
    Tap("AdClose");
    Frames(1);
    EXPECT_TRUE(Shown("GameOverDialog"));
    EXPECT_EQ(Scene(), "07_Game");
}

TEST_F(GameEndPopUpTest, PlayAgainRestoresTheSpeedSavesShowsAnAdAndOpensTheLoadingScene) {
    OpenDialog();
    engine->GetScheduler().SetTimeScale(0.5);
    // Counted beforehand and compared as a difference, since ads may already have been logged on
    // the way here.
    int ads = Count("Show Ad");
    // Changed in memory only, so finding 321 in the stored profile proves that the button saved.
    Profile().Coin = 321;
    Tap("PlayAgainBtn");
    EXPECT_EQ(Scene(), "06_Loading");
    EXPECT_EQ(engine->GetScheduler().TimeScale(), 1.0);
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    EXPECT_EQ(Stored().Coin, 321);
    EXPECT_EQ(Game().SelectedGameType, GameType::RaceAgainstTime);
}

struct CloseCase {
    const char* control;
};

class GameEndPopUpCloseTest : public GameEndPopUpTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(GameEndPopUpCloseTest, ClosingLogsShowsAnAdAndGoesHome) {
    OpenDialog();
    int ads = Count("Show Ad");
    // The back key is no node to tap, so it takes its own path. The name is wrapped in a
    // std::string to compare text and not pointers.
    if (std::string(GetParam().control) == "back key")
        ASSERT_TRUE(bv::BackKey::Press());
    else
        TapIn(*engine->Find("GameOverDialog"), GetParam().control);
    EXPECT_EQ(Count("Close Called"), 1);
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    EXPECT_EQ(Scene(), "01_MainMenu");
}

INSTANTIATE_TEST_SUITE_P(Controls, GameEndPopUpCloseTest,
                         ::testing::Values(CloseCase{"CloseBtn"}, CloseCase{"HomeBtn"},
                                           CloseCase{"back key"}));

TEST_F(GameEndPopUpTest, HidingOrDestroyingTheDialogRestoresNormalSpeed) {
    OpenDialog();
    bv::Node* dialog = engine->Find("GameOverDialog");
    // The restored speed is checked right after hiding, with no frame between, as a scale of 0
    // would leave the game standing still.
    engine->GetScheduler().SetTimeScale(0);
    dialog->SetActive(false);
    EXPECT_EQ(engine->GetScheduler().TimeScale(), 1.0);
    dialog->SetActive(true);
    // Sets a different scale after showing the dialog again, so destroying it has to restore the
    // speed by itself.
    engine->GetScheduler().SetTimeScale(0.25);
    engine->Destroy(*dialog);
    EXPECT_EQ(engine->GetScheduler().TimeScale(), 1.0);
}

}  // namespace
