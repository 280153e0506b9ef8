/*
 * Plays real quiz games through the power-up bar and checks what each press costs, stores and does
 * to the question. A test sets the owned counts, calls Prepare to fill the question list and the
 * reserve in the shared GameManager, then Open to load the scene that reads them, and
 * UntilAnswerable to step frames until a press can count. Presses then go through the buttons, and
 * the results are read from the panel, the bar, the quiz totals and the stored profile. The cases
 * cover the classic, race and one-against-one modes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/PowerUpManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// These numbers are the arguments in the buttons' SelectPower handlers and also index the name and
// count tables, whose slot 0 is only a filler.
constexpr int k2X = 1, kSwap = 2, kReveal = 3, kEliminate = 4;
const char* const kButtons[] = {"", "Power_2X_GO", "Power_Swap_GO", "Power_Reveal_GO", "Power_Eliminate_GO"};

// A game on the "07_Game" screen with text questions of the shipped "Europe" bank, the rest of
// the bank's text questions as the reserve; presses go through the bar's buttons.
class PowerUpTest : public GameFixture {
  protected:
    bv::LogCapture log;

    void SetUp() override {
        GameFixture::SetUp();
        StartGame();
        // A fixed seed makes the draws from bv::Random repeat from run to run.
        bv::Random::Seed(7);
        for (const char* dialog : {"Dialogs/CM_GameWonDialog", "Dialogs/CM_GameOverDialog",
                                   "Dialogs/GameOverDialog", "Dialogs/AreYouSureDialog"})
            if (!engine->HasPrefab(dialog))
                engine->RegisterPrefab(dialog, [](bv::Node&) {});
    }

    GameManager& Game() { return *GameManager::instance; }
    QuizManager& Quiz() { return *QuizManager::Instance; }
    QuizContent& Panel() { return *Quiz().Current(); }
    PowerUpManager& Bar() { return *Quiz().powerUpManager->Get<PowerUpManager>(); }

    // Splits the bank in file order: the first `count` text questions are played and the rest
    // become the reserve, so with 10 played, questions[10] is the first one a swap can bring in. A
    // failed ASSERT here ends only this helper, not the calling test.
    void Prepare(GameType mode, int count) {
        auto text = bv::Resources::LoadText("Category/Europe");
        ASSERT_TRUE(text);
        auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(*text));
        ASSERT_TRUE(bank);
        std::vector<QuizData> questions;
        for (QuizData& q : bank->Items)
            if (!q.HasPicture())
                questions.push_back(q);
        // Strictly more than count + 3 leaves at least four questions in the reserve.
        ASSERT_GT(static_cast<int>(questions.size()), count + 3);
        Game().SelectedQuizData.clear();
        for (int i = 0; i < count; ++i) {
            // Shuffled before it is copied into the game's list; the reserve entries are copied as
            // the bank has them.
            questions[i].SuffleData();
            Game().SelectedQuizData.push_back(questions[i]);
        }
        Game().TotalQuizData.assign(questions.begin() + count, questions.end());
        Game().SelectedGameType = mode;
        Game().SelectedCategory = "Europe";
    }

    // Opens the game scene and runs the controller's start. The one-against-one game borrows the
    // classic panels, which this screen builds.
    void Open() {
        LevelManager::instance->LoadLevel("07_Game");
        ASSERT_NE(QuizManager::Instance, nullptr);
        // Lent after the load has created the controller and before the first frame runs its
        // start.
        if (Game().SelectedGameType == GameType::ChallangeMode)
            Quiz().MP_QuizPanel = Quiz().CM_QuizPanel;
        Frames(1);
        ASSERT_FALSE(Quiz().Contents.empty());
        ASSERT_NE(Quiz().powerUpManager->Get<PowerUpManager>(), nullptr);
    }

    // Counts 60 frames to the second, so 2.1 s is 126 frames; rounding keeps a product just below
    // a whole number from losing a frame.
    void Wait(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

    void UntilAnswerable() {
        // Gives up after 300 frames, five seconds by Wait's measure. Current() is tested first
        // because Panel() dereferences it, and the assertion below repeats the condition so that
        // running out of frames fails the test.
        for (int i = 0; i < 300 && !(Quiz().Current() && Panel().AcceptsAnswers()); ++i)
            Frames(1);
        ASSERT_TRUE(Quiz().Current() && Panel().AcceptsAnswers());
    }

    bv::Node& ButtonNode(int type) { return *Quiz().powerUpManager->Find(kButtons[type]); }
    bv::Button& Button(int type) { return *ButtonNode(type).Get<bv::Button>(); }
    std::string CountText(int type) {
        const char* names[] = {"", "Power_2X_Txt", "Power_Swap_Txt", "Power_Reveal_Txt",
                               "Power_Eliminate_Txt"};
        return ButtonNode(type).Find(names[type])->Get<bv::Text>()->text;
    }
    bool OutlineOn(int type) { return ButtonNode(type).Find("Outline")->ActiveSelf(); }
    std::string Face(int type) { return ButtonNode(type).Get<bv::Image>()->pictureName; }
    // Presses the button as a tap does (false when the button takes no tap).
    bool Press(int type) { return Button(type).Click(); }

    // Returns a reference, so the same helper sets a count before a game and reads it afterwards.
    // The type must be 1 to 4, since slot 0 is null.
    static int& Count(Player& player, int type) {
        int* counts[] = {nullptr, &player.Power_2X, &player.Power_Swap, &player.Power_Reveal,
                         &player.Power_Eliminate};
        return *counts[type];
    }
    // The count of the profile as stored.
    int Stored(int type) {
        // Parses the saved text rather than looking at the live profile, which shows that a press
        // really saved. An unreadable text gives -1, a value no test expects as a count.
        auto saved = bv::FromJsonText<Player>(Prefs().GetString("Player"));
        EXPECT_TRUE(saved);
        return saved ? Count(*saved, type) : -1;
    }

    // Finds the first wrong option that can still be picked. Callers use the result directly as an
    // index, so at least one wrong option must still be enabled.
    int WrongOption() {
        for (int i = 0; i < 4; ++i)
            if (i != Panel().CorrectAnswer && Panel().OptionEnabled(i))
                return i;
        return -1;
    }
    int Enabled() {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += Panel().OptionEnabled(i);
        return n;
    }
};

TEST_F(PowerUpTest, TheBarShowsTheOwnedCountsAndAPlusForNone) {
    // Set before Open, so the bar already finds these counts when the scene starts.
    Count(Game().Player, kReveal) = 0;
    Count(Game().Player, kSwap) = 12;
    Prepare(GameType::ClassicMode, 10);
    Open();
    EXPECT_EQ(CountText(k2X), "3");
    EXPECT_EQ(CountText(kSwap), "12");
    EXPECT_EQ(CountText(kReveal), "+");
    EXPECT_EQ(Face(kReveal), "ui/power_reveal_inactive");
    EXPECT_EQ(Face(kEliminate), "ui/power_eliminate_active");
    for (int type = k2X; type <= kEliminate; ++type) {
        EXPECT_FALSE(OutlineOn(type)) << type;
        EXPECT_EQ(Button(type).handler, "SelectPower(" + std::to_string(type) + ")");
    }
    EXPECT_EQ(Bar().PowerType, PowerUpType::Power_None);
}

TEST_F(PowerUpTest, EachPressSpendsOneSavesTheProfileAndActsOnTheQuestion) {
    struct Case {
        int type;
        PowerUpType power;
    };
    for (Case c :
         {Case{k2X, PowerUpType::Power_2X}, Case{kSwap, PowerUpType::Power_Swap},
          Case{kReveal, PowerUpType::Power_Reveal}, Case{kEliminate, PowerUpType::Power_Eliminate}}) {
        SCOPED_TRACE(c.type);
        // The profile lives on from case to case, so the count is set back to 3; Open then gives
        // each case a new game scene.
        Count(Game().Player, c.type) = 3;
        Prepare(GameType::ClassicMode, 10);
        Open();
        UntilAnswerable();
        // Kept because a swap or a decided question can make another panel the current one.
        QuizContent* before = &Panel();
        std::string reserveFirst = Game().TotalQuizData.front().Id;

        ASSERT_TRUE(Press(c.type));
        EXPECT_EQ(Count(Game().Player, c.type), 2);
        EXPECT_EQ(Stored(c.type), 2);
        EXPECT_EQ(CountText(c.type), "2");
        EXPECT_EQ(Bar().PowerType, c.power);
        EXPECT_TRUE(log.Contains("Power-up used: "));
        switch (c.type) {
            case k2X:
                EXPECT_TRUE(before->Power_2X_Active);
                EXPECT_TRUE(OutlineOn(c.type));
                break;
            case kSwap:
                EXPECT_TRUE(Quiz().isPause);
                // The swap finishes over several frames. Afterwards the reserve's first question
                // is both on the panel and in slot 0 of the game's list, so the swap replaces the
                // current question instead of skipping ahead.
                Wait(2.1);
                EXPECT_NE(&Panel(), before);
                EXPECT_EQ(Panel().Data().Id, reserveFirst);
                EXPECT_EQ(Game().SelectedQuizData[0].Id, reserveFirst);
                EXPECT_TRUE(Panel().AcceptsAnswers());
                // The swap's end clears the selection: the new question may be swapped again.
                EXPECT_FALSE(OutlineOn(c.type));
                EXPECT_EQ(Bar().PowerType, PowerUpType::Power_None);
                break;
            case kReveal:
                EXPECT_TRUE(before->Decided());
                // A reveal scores like a right pick: one correct answer and one XP.
                EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
                EXPECT_EQ(Quiz().XPGained, 1);
                EXPECT_EQ(before->Options[before->CorrectAnswer]->GetNode()->Get<bv::Image>()->pictureName,
                          "ui/option_correct");
                break;
            case kEliminate:
                // Two of the four options are switched off, and the right one must not be among
                // them.
                EXPECT_EQ(Enabled(), 2);
                EXPECT_TRUE(Panel().OptionEnabled(Panel().CorrectAnswer));
                EXPECT_TRUE(OutlineOn(c.type));
                break;
        }
    }
}

TEST_F(PowerUpTest, WithNoneLeftAPressChangesNothing) {
    Count(Game().Player, kReveal) = 0;
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    std::string stored = Prefs().GetString("Player");
    // The result of the tap is left unchecked: whether the button refuses it or the bar ignores
    // it, nothing may change.
    Press(kReveal);
    EXPECT_FALSE(Panel().Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 0);
    EXPECT_EQ(Count(Game().Player, kReveal), 0);
    EXPECT_EQ(Prefs().GetString("Player"), stored);
    EXPECT_FALSE(OutlineOn(kReveal));
    EXPECT_EQ(Bar().PowerType, PowerUpType::Power_None);
    EXPECT_EQ(CountText(kReveal), "+");
}

TEST_F(PowerUpTest, APowerUpWorksOncePerQuestionAndAgainOnTheNext) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(kEliminate));
    // The repeat must be free: the count stays at 3 - 1 = 2 and no further option disappears.
    Press(kEliminate);
    EXPECT_EQ(Count(Game().Player, kEliminate), 2);
    EXPECT_EQ(Stored(kEliminate), 2);
    EXPECT_EQ(Enabled(), 2);

    // A right pick moves the game on; the next question then allows the same power-up again,
    // taking the count from 2 to 1.
    ASSERT_TRUE(Panel().Options[Panel().CorrectAnswer]->Click());
    // The next question's clock start clears the outlines.
    UntilAnswerable();
    EXPECT_FALSE(OutlineOn(kEliminate));
    ASSERT_TRUE(Press(kEliminate));
    EXPECT_EQ(Count(Game().Player, kEliminate), 1);
    EXPECT_EQ(Enabled(), 2);
}

TEST_F(PowerUpTest, DoubleChanceAllowsASecondPickAndEliminateThenLeavesOnlyTheAnswer) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(k2X));
    // Four options less the wrong pick leave three, and eliminating two wrong ones then leaves
    // only the answer.
    int wrong = WrongOption();
    ASSERT_TRUE(Panel().Options[wrong]->Click());
    EXPECT_FALSE(Panel().Decided());
    EXPECT_FALSE(Panel().OptionEnabled(wrong));
    EXPECT_EQ(Enabled(), 3);

    // Different power-ups combine on one question.
    ASSERT_TRUE(Press(kEliminate));
    EXPECT_EQ(Enabled(), 1);
    EXPECT_TRUE(Panel().OptionEnabled(Panel().CorrectAnswer));
    EXPECT_TRUE(OutlineOn(k2X));
    EXPECT_TRUE(OutlineOn(kEliminate));
    // The bar remembers only the latest power-up, while the outlines show both that are in use.
    EXPECT_EQ(Bar().PowerType, PowerUpType::Power_Eliminate);
    EXPECT_EQ(Stored(k2X), 2);
    EXPECT_EQ(Stored(kEliminate), 2);

    // Holds on to the answered panel, since Panel() follows whichever one is current.
    QuizContent& panel = Panel();
    ASSERT_TRUE(panel.Options[panel.CorrectAnswer]->Click());
    EXPECT_TRUE(panel.Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
}

TEST_F(PowerUpTest, ASecondWrongPickAfterDoubleChanceIsFinal) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(k2X));
    QuizContent& panel = Panel();
    ASSERT_TRUE(panel.Options[WrongOption()]->Click());
    // WrongOption is evaluated again here and gives a different index, because the first wrong
    // pick is now disabled.
    ASSERT_TRUE(panel.Options[WrongOption()]->Click());
    EXPECT_TRUE(panel.Decided());
    EXPECT_EQ(Enabled(), 0);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 0);
}

TEST_F(PowerUpTest, PressesBetweenQuestionsOrOnADecidedQuestionCostNothing) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    // The whole stored text is compared later, so a save that changed any member would show up,
    // not just one touching the counts.
    std::string stored = Prefs().GetString("Player");
    // Before the first clock starts.
    EXPECT_TRUE(Quiz().isPause);
    Press(kReveal);
    EXPECT_EQ(Count(Game().Player, kReveal), 3);

    UntilAnswerable();
    ASSERT_TRUE(Panel().Options[Panel().CorrectAnswer]->Click());
    // Through the 0.5 s + 0.7 s + 1 s of the question change.
    int presses = 0;
    // Presses at frames 0, 20, 40 and so on while the game is paused. A change of 2.2 s lasts
    // about 132 frames and gives about seven rounds; asking for at least six proves the loop did
    // not end early without testing anything.
    for (int frame = 0; frame < 200 && Quiz().isPause; ++frame, Frames(1))
        if (frame % 20 == 0) {
            Press(kEliminate);
            Press(kSwap);
            ++presses;
        }
    EXPECT_GE(presses, 6);
    EXPECT_EQ(Count(Game().Player, kEliminate), 3);
    EXPECT_EQ(Count(Game().Player, kSwap), 3);
    EXPECT_EQ(Prefs().GetString("Player"), stored);

    // A miss decides the question; until the continue offer shows nothing more can help it.
    UntilAnswerable();
    ASSERT_TRUE(Panel().Options[WrongOption()]->Click());
    // With the pause ruled out, it must be the decided question itself that refuses the reveal.
    ASSERT_FALSE(Quiz().isPause);
    Press(kReveal);
    EXPECT_EQ(Count(Game().Player, kReveal), 3);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
}

TEST_F(PowerUpTest, OtherButtonNumbersOnlyClearTheSelection) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(k2X));
    for (int type : {0, 5, -1}) {
        // Called directly because no button carries these numbers. The count stays at 2, so
        // clearing the selection neither refunds the spent unit nor takes another.
        Bar().SelectPower(type);
        EXPECT_FALSE(OutlineOn(k2X)) << type;
        EXPECT_EQ(Bar().PowerType, PowerUpType::Power_None);
        EXPECT_EQ(CountText(k2X), "2");
    }
}

TEST_F(PowerUpTest, SwapWithAnEmptyReserveEndsTheClassicGameAndKeepsTheSpentUnit) {
    Prepare(GameType::ClassicMode, 10);
    // Emptied after Prepare, which fills the reserve, and before the scene opens.
    Game().TotalQuizData.clear();
    Open();
    UntilAnswerable();
    Press(kSwap);
    // No frame runs after the press, so the scene changes within it. The unit is already paid by
    // then: 3 - 1 = 2 in the stored profile.
    EXPECT_EQ(engine->ActiveSceneName(), "05_Category");
    EXPECT_EQ(Stored(kSwap), 2);
}

TEST_F(PowerUpTest, RevealInTheRaceAddsFiveSecondsAndAGoalStep) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    UntilAnswerable();
    // No frame is stepped between the two readings, so the clock differs by the bonus alone; the
    // tolerance only absorbs float rounding.
    float clock = Quiz().RAT_TimeLeft;
    int goal = Quiz().RAT_GoalReached;
    ASSERT_TRUE(Press(kReveal));
    EXPECT_NEAR(Quiz().RAT_TimeLeft, clock + 5, 1e-3);
    EXPECT_EQ(Quiz().RAT_GoalReached, goal + 1);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
    EXPECT_EQ(Stored(kReveal), 2);
}

TEST_F(PowerUpTest, OneAgainstOneRetiresAPowerUpForTheRestOfTheGame) {
    Prepare(GameType::ChallangeMode, 7);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(kEliminate));
    EXPECT_EQ(Enabled(), 2);
    EXPECT_TRUE(Bar().Power_Eliminate_Used);
    EXPECT_FALSE(Button(kEliminate).interactable);
    EXPECT_EQ(Face(kEliminate), "ui/power_eliminate_inactive");

    // Moves on without an answer, so the retired button is checked on a new question with four
    // open options.
    Quiz().ChangeQuestion(-1);
    UntilAnswerable();
    EXPECT_EQ(Quiz().CurrentQuestion, 1);
    EXPECT_FALSE(Press(kEliminate));
    // Bypasses the disabled button to show that the bar itself also refuses a retired power-up.
    Bar().SelectPower(kEliminate);
    EXPECT_EQ(Count(Game().Player, kEliminate), 2);
    EXPECT_EQ(Enabled(), 4);
    EXPECT_FALSE(Button(kEliminate).interactable);
    EXPECT_EQ(Face(kEliminate), "ui/power_eliminate_inactive");
    // The others are still there, each once.
    EXPECT_TRUE(Press(k2X));
    EXPECT_TRUE(Panel().Power_2X_Active);
    EXPECT_TRUE(Bar().Power_2X_Used);
}

TEST_F(PowerUpTest, ANewGameScreenBringsTheRetiredPowerUpsBack) {
    Prepare(GameType::ChallangeMode, 7);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Press(kEliminate));
    // The second Open loads the scene again. Retirement ends with the old game, but the spent unit
    // does not come back: the count still reads 2.
    Prepare(GameType::ChallangeMode, 7);
    Open();
    EXPECT_FALSE(Bar().Power_Eliminate_Used);
    EXPECT_TRUE(Button(kEliminate).interactable);
    EXPECT_EQ(CountText(kEliminate), "2");
    EXPECT_EQ(Face(kEliminate), "ui/power_eliminate_active");
}

}  // namespace
