/*
 * Plays whole quiz games frame by frame in virtual time and checks what the game controller, its
 * question panels and the player's profile look like at chosen moments. A test fills the game
 * manager with questions first and opens the scene second, because the controller builds its
 * panels from that data in the scene's first frame. Answers then go through real option clicks,
 * and the checks bracket each delay by waiting just short of it and just past it. The continue
 * offer is watched through a small probe on its node, and a test resumes after it by hiding the
 * offer and calling the controller itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/automation/ScriptRunner.h"
#include "game/cloud/JsonHelper.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/quiz/QuizContent.h"
#include "game/quiz/QuizManager.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// The shipped bank of a category, as the loading screen reads it.
std::vector<QuizData> Bank(const std::string& category) {
    auto text = bv::Resources::LoadText("Category/" + category);
    // These checks do not stop the function, so a failed load still has to give a usable value:
    // the text falls back to "[]" and a failed parse returns an empty list.
    EXPECT_TRUE(text) << category;
    auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(text.value_or("[]")));
    EXPECT_TRUE(bank) << category;
    return bank ? bank->Items : std::vector<QuizData>{};
}

// Counts its showings: the continue offer's controller stands on the offer's node.
class OfferProbe : public bv::Behaviour {
  public:
    // Starts at zero and stays there while the offer is hidden, so 0 means the offer has not come
    // up and 1 means it came up once.
    int shown = 0;
    void OnEnable() override { ++shown; }
};

// Holds the started game and the helpers that prepare, open and play it. The order is Prepare,
// Open, then the answer helpers, which need the controller that the scene creates.
class QuizTest : public GameFixture {
  protected:
    bv::LogCapture log;

    void SetUp() override {
        // The base setup and the started game come first because the dialog registration below
        // needs the engine. The fixed seed makes the shuffles repeat from run to run.
        GameFixture::SetUp();
        StartGame();
        bv::Random::Seed(11);
        // Stand-ins for the end dialogs where the game has none registered yet: only their
        // creation is looked at here.
        for (const char* dialog : {"Dialogs/CM_GameWonDialog", "Dialogs/CM_GameOverDialog",
                                   "Dialogs/GameOverDialog", "Dialogs/AreYouSureDialog"})
            if (!engine->HasPrefab(dialog))
                engine->RegisterPrefab(dialog, [](bv::Node&) {});
    }

    GameManager& Game() { return *GameManager::instance; }
    // Valid once the game scene is open; before that there may be no controller to dereference.
    QuizManager& Quiz() { return *QuizManager::Instance; }
    // Looks up the current panel on each call, so after a question change it gives another one.
    // Tests that check an answered panel keep a reference taken before the change.
    QuizContent& Panel() { return *Quiz().Current(); }

    // Prepares a game as the loading screen hands it over: `count` text questions of the
    // "Europe" bank with shuffled options, the rest of the bank (flag questions first when
    // `flagsFirst`) as the reserve with its options in bank order.
    void Prepare(GameType mode, int count, bool flagsFirst = false, const std::string& category = "Europe") {
        // The questions come from "Europe" whatever `category` says; that parameter sets just the
        // name the game believes it is playing.
        std::vector<QuizData> bank = Bank("Europe");
        std::vector<QuizData> text, flags;
        for (QuizData& q : bank)
            (q.HasPicture() ? flags : text).push_back(q);
        Game().SelectedQuizData.clear();
        // `count` must not exceed the number of text questions in the bank, since neither this
        // index nor the iterator below is checked.
        for (int i = 0; i < count; ++i) {
            text[i].SuffleData();
            Game().SelectedQuizData.push_back(text[i]);
        }
        std::vector<QuizData> reserve(text.begin() + count, text.end());
        // Swaps and top-ups take from the front of the reserve, so `flagsFirst` decides whether
        // the next question taken has a picture.
        reserve.insert(flagsFirst ? reserve.begin() : reserve.end(), flags.begin(), flags.end());
        Game().TotalQuizData = reserve;
        Game().SelectedGameType = mode;
        Game().SelectedCategory = category;
    }

    // Opens the game scene and runs its first frame (the controller's start).
    void Open() {
        LevelManager::instance->LoadLevel("07_Game");
        // Loading alone does not build the panels; this frame does. A failed check here leaves
        // just this helper, and the test body goes on.
        Frames(1);
        ASSERT_NE(QuizManager::Instance, nullptr);
        ASSERT_FALSE(Quiz().Contents.empty());
    }

    // Sixty frames make one second, so 0.95 s is 57 frames. Rounding keeps a product that lands a
    // hair under a whole number from losing a frame.
    void Wait(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

    // Steps until the panel on screen takes answers (at most 5 s of play). A full-screen ad holds
    // the game; the player closes it as soon as its close control shows.
    void UntilAnswerable() {
        // 300 frames are the 5 s of play. The test for a current panel comes first because Panel()
        // dereferences it.
        for (int i = 0; i < 300 && !(Quiz().Current() && Panel().AcceptsAnswers()); ++i) {
            Frames(1);
            if (Quiz().IsHeld()) {
                // Takes back the frame just counted, so time spent behind an ad does not use up
                // the 5 s.
                --i;
                if (bv::Node* close = engine->Find("AdClose"); close && close->ActiveInHierarchy())
                    close->Get<bv::Button>()->Click();
                // 3600 frames are one minute. The counter is not reset between calls, so the
                // minute covers all ads of one test together, and it keeps the loop from running
                // forever when no close control shows.
                ASSERT_LT(++heldFrames_, 60 * 60) << "held for a minute";
            }
        }
        ASSERT_TRUE(Quiz().Current() && Panel().AcceptsAnswers());
    }
    int heldFrames_ = 0;

    // Gives the lowest wrong option that is still enabled, or -1 when none is left. Callers use
    // the result as an index, so they need a panel with a wrong option to pick.
    int WrongOption(QuizContent& panel) {
        for (int i = 0; i < 4; ++i)
            if (i != panel.CorrectAnswer && panel.OptionEnabled(i))
                return i;
        return -1;
    }

    void Tap(int option) { ASSERT_TRUE(Panel().Options[option]->Click()); }
    // Clicks at once, without stepping a frame, so a test can read a clock just before and compare
    // it exactly after. The panel must already take answers; Answer() waits for that first.
    void AnswerNow(bool correct) { Tap(correct ? Panel().CorrectAnswer : WrongOption(Panel())); }
    void Answer(bool correct) {
        UntilAnswerable();
        AnswerNow(correct);
    }

    // Call it after Open, since the offer belongs to the scene, and before the miss that should
    // show it. The probe lives on the offer's node, so the reference must not outlive the scene.
    OfferProbe& ProbeOffer() {
        bv::Node* offer = Quiz().AdPopUp.Get();
        EXPECT_NE(offer, nullptr);
        return *offer->Add<OfferProbe>();
    }

    int Enabled(QuizContent& panel) {
        int n = 0;
        for (int i = 0; i < 4; ++i)
            n += panel.OptionEnabled(i);
        return n;
    }
};

TEST_F(QuizTest, AQuestionShowsOneSecondBeforeItsClockAndTheNextFollowsAfterTwoPointTwoSeconds) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    EXPECT_EQ(Quiz().Contents.size(), 10u);
    EXPECT_EQ(Quiz().TotalQuestion, 10);
    EXPECT_EQ(Quiz().QuestionTxt->text, "QUESTION\n1/10");
    EXPECT_TRUE(Quiz().Contents[0]->GetNode()->ActiveInHierarchy());
    EXPECT_FALSE(Quiz().Contents[1]->GetNode()->ActiveInHierarchy());
    EXPECT_EQ(Quiz().TimerTxt->text, "20");
    EXPECT_TRUE(log.Contains("SETTING ACTIVE : 0"));

    // The 1 s lead is bracketed: at about 0.95 s the clock still stands, at about 1.05 s it runs.
    Wait(0.95);
    EXPECT_FALSE(Panel().StartTime);
    EXPECT_TRUE(Quiz().isPause);
    Wait(0.1);
    EXPECT_TRUE(Panel().StartTime);
    EXPECT_FALSE(Quiz().isPause);

    QuizContent* first = &Panel();
    AnswerNow(true);
    EXPECT_TRUE(Quiz().isPause);
    EXPECT_EQ(Quiz().CurrentQuestion, 1);
    // The change comes 0.5 + 0.7 = 1.2 s after the answer. This stops at 1.15 s, where the first
    // panel is still the one on screen, and the next wait reaches 1.25 s.
    Wait(0.5 + 0.7 - 0.05);
    EXPECT_FALSE(log.Contains("SETTING INACTIVE : 0"));
    EXPECT_FALSE(Quiz().Contents[1]->GetNode()->ActiveInHierarchy());
    Wait(0.1);
    EXPECT_TRUE(log.Contains("SETTING INACTIVE : 0"));
    EXPECT_TRUE(log.Contains("SETTING ACTIVE : 1"));
    EXPECT_TRUE(Quiz().Contents[1]->GetNode()->ActiveInHierarchy());
    EXPECT_EQ(Quiz().QuestionTxt->text, "QUESTION\n2/10");
    // Now 1.25 + 0.9 = 2.15 s after the answer, just short of 1.2 s for the change plus 1 s of
    // showing. The following 0.1 s crosses 2.2 s.
    Wait(0.9);
    EXPECT_FALSE(Panel().StartTime);
    EXPECT_TRUE(Quiz().isPause);
    Wait(0.1);
    EXPECT_TRUE(Panel().StartTime);
    EXPECT_FALSE(Quiz().isPause);
    // The answered panel hides itself 2 s after its fly-out began.
    EXPECT_TRUE(first->GetNode()->ActiveSelf());
    // The panel is still active 2.25 s after the answer and hidden by 2.55 s, so it outlasts the
    // start of the next question's clock.
    Wait(0.3);
    EXPECT_FALSE(first->GetNode()->ActiveSelf());
}

TEST_F(QuizTest, PanelsShowTheirQuestionAndMarkTheCorrectOption) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    const QuizData& q = Game().SelectedQuizData[0];
    QuizContent& panel = Panel();
    EXPECT_EQ(panel.QuestionNoImage->text, q.Question);
    EXPECT_TRUE(panel.QuestionWithOutImageGO->ActiveSelf());
    EXPECT_FALSE(panel.QuestionWithImageGO->ActiveSelf());
    EXPECT_EQ(panel.OptionText(panel.CorrectAnswer), q.GetAnswer());
    // The options are shuffled, so they are compared without order; a multiset also notices a text
    // that appears twice.
    EXPECT_EQ((std::multiset<std::string>{panel.OptionText(0), panel.OptionText(1), panel.OptionText(2),
                                          panel.OptionText(3)}),
              (std::multiset<std::string>{q.Op1, q.Op2, q.Op3, q.Op4}));

    Answer(false);
    // A wrong pick shows the wrong option and the right one; every option is disabled.
    EXPECT_EQ(Enabled(panel), 0);
    auto* right = panel.Options[panel.CorrectAnswer]->GetNode()->Get<bv::Image>();
    EXPECT_EQ(right->pictureName, "ui/option_correct");
    int wrongShown = 0;
    for (int i = 0; i < 4; ++i)
        wrongShown += panel.Options[i]->GetNode()->Get<bv::Image>()->pictureName == "ui/option_wrong";
    EXPECT_EQ(wrongShown, 1);
    // Not by colour alone: the letters A to D, a tick on the right option, a cross on the pick.
    for (int i = 0; i < 4; ++i) {
        bv::Node& option = *panel.Options[i]->GetNode();
        const bool right = i == panel.CorrectAnswer;
        const bool picked = option.Get<bv::Image>()->pictureName == "ui/option_wrong";
        // The letter follows the position and not the shuffled text: index 0 is "A", index 3 is
        // "D".
        EXPECT_EQ(option.Find("LetterTxt")->Get<bv::Text>()->text, std::string(1, char('A' + i)));
        EXPECT_EQ(option.Find("Tick")->ActiveSelf(), right) << i;
        EXPECT_EQ(option.Find("Cross")->ActiveSelf(), picked) << i;
    }
}

TEST_F(QuizTest, AQuestionWhoseAnswerMatchesNoOptionIsLoggedAndKeepsTheFirst) {
    Prepare(GameType::ClassicMode, 10);
    // Set after Prepare, which shuffles the question, and before Open, where the panel looks for
    // the option matching this text.
    Game().SelectedQuizData[0].CorrectAnswer = "Atlantis";
    Open();
    EXPECT_TRUE(log.Contains("Something went wrong!"));
    EXPECT_EQ(Panel().CorrectAnswer, 0);
}

TEST_F(QuizTest, FlagQuestionsShowTheirPictureInThePictureLayout) {
    Prepare(GameType::ClassicMode, 10);
    // Without `flagsFirst` the picture questions stand at the end of the reserve, so the last one
    // is a flag.
    QuizData flag = Game().TotalQuizData.back();
    ASSERT_TRUE(flag.HasPicture());
    flag.SuffleData();
    // Cuts six characters off the front of the link and four off its end: a link of 24 characters
    // leaves 14, from index 6 to 19.
    flag.SetImage(bv::Resources::LoadPicture(flag.Link->substr(6, flag.Link->size() - 10)));
    ASSERT_TRUE(flag.GetImage());
    Game().SelectedQuizData[0] = flag;
    Open();
    EXPECT_TRUE(Panel().QuestionWithImageGO->ActiveSelf());
    EXPECT_FALSE(Panel().QuestionWithOutImageGO->ActiveSelf());
    EXPECT_EQ(Panel().QuestionWithImage->text, flag.Question);
    EXPECT_EQ(Panel().QuestionNoImage->text, "");
    EXPECT_EQ(Panel().QuestionImage->picture, flag.GetImage());
}

TEST_F(QuizTest, ClassicCorrectAnswersCountXpAndTheCategorysMissionThenTheGameIsWon) {
    Prepare(GameType::ClassicMode, 10);
    // Three missions show which one a classic Europe game moves: the one with the matching
    // category rises to 10, while the other category and the race stay at 0.
    Game().Missions.Items = {{"3", "Europe", 10, 0, MissionState::Available},
                             {"1", "Asia", 10, 0, MissionState::Available},
                             {"7", "Race", 1, 0, MissionState::Available}};
    int xp = Game().Player.XP;
    Open();
    EXPECT_EQ(Quiz().XPText->text, "0");
    EXPECT_FALSE(Quiz().StarTxt->GetNode()->Parent()->ActiveSelf());
    for (int i = 0; i < 10; ++i) {
        Answer(true);
        // The interstitial is asked for once, when question 6 (index 5) comes up.
        EXPECT_EQ(Quiz().InterstitialRequests, i < 5 ? 0 : 1) << i;
    }
    EXPECT_EQ(Game().Player.XP, xp + 10);
    EXPECT_EQ(Quiz().XPGained, 10);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 10);
    EXPECT_EQ(Quiz().XPText->text, "10");
    EXPECT_EQ(Game().Missions.Items[0].quantityReached, 10);
    EXPECT_EQ(Game().Missions.Items[1].quantityReached, 0);
    EXPECT_EQ(Game().Missions.Items[2].quantityReached, 0);

    // The win dialog does not come with the tenth answer itself but within the 0.6 s after it.
    EXPECT_EQ(engine->Find("CM_GameWonDialog"), nullptr);
    Wait(0.6);
    EXPECT_NE(engine->Find("CM_GameWonDialog"), nullptr);
    EXPECT_EQ(Quiz().InterstitialRequests, 1);
}

TEST_F(QuizTest, LeavingForTheCategoriesSavesTheXpAndTheMissions) {
    Prepare(GameType::ClassicMode, 10);
    Game().Missions.Items = {{"3", "Europe", 10, 0, MissionState::Available}};
    Open();
    Answer(true);
    Answer(true);
    // Read before leaving, because the stored profile has to match the XP the two answers had
    // already brought.
    int xp = Game().Player.XP;
    Quiz().GoToCategory();
    EXPECT_EQ(engine->ActiveSceneName(), "05_Category");
    auto stored = bv::FromJsonText<Player>(Prefs().GetString("Player"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->XP, xp);
    auto missions = bv::FromJsonText<DailyMissions>(Prefs().GetString("Mission"));
    ASSERT_TRUE(missions);
    // at() throws on an empty list, so a profile stored without missions fails the test instead of
    // reading past the end.
    EXPECT_EQ(missions->Items.at(0).quantityReached, 2);
}

TEST_F(QuizTest, ClassicTimeOutLightsTheAnswerAndOffersTheContinueAfterOneAndAHalfSeconds) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    OfferProbe& offer = ProbeOffer();
    UntilAnswerable();
    QuizContent& panel = Panel();
    // With about 0.1 s of the 20 s left the text already reads "0": the display does not round up
    // to the next second.
    Wait(19.9);
    EXPECT_FALSE(panel.Decided());
    EXPECT_EQ(Quiz().TimerTxt->text, "0");
    Wait(0.2);
    EXPECT_TRUE(panel.Decided());
    EXPECT_EQ(Enabled(panel), 0);
    EXPECT_EQ(panel.Options[panel.CorrectAnswer]->GetNode()->Get<bv::Image>()->pictureName,
              "ui/option_correct");
    EXPECT_FALSE(Quiz().DidAnswerAllCorrect);
    // The time ran out about 0.1 s before this wait, so the offer is still due here and has come
    // after the next 0.15 s.
    Wait(1.4);
    EXPECT_EQ(offer.shown, 0);
    Wait(0.15);
    EXPECT_EQ(offer.shown, 1);
    EXPECT_TRUE(Quiz().AdPopUp->ActiveSelf());
    EXPECT_EQ(Quiz().CurrentQuestion, 0);
}

TEST_F(QuizTest, APaidContinueGoesOnAndTheGameAsksForNoInterstitialAfterAMiss) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    OfferProbe& offer = ProbeOffer();
    Answer(true);
    Answer(true);
    Answer(false);
    Wait(1.6);
    ASSERT_EQ(offer.shown, 1);
    // Stands for the player paying: the offer is hidden and the controller told to go on, with no
    // price involved.
    Quiz().AdPopUp->SetActive(false);
    Quiz().ContinueGame();
    for (int i = 3; i < 10; ++i)
        Answer(true);
    Wait(0.6);
    // A faultless game asks for its interstitial at index 5. This game passes index 5 too, but
    // after the miss at index 2 the count stays 0.
    EXPECT_EQ(Quiz().InterstitialRequests, 0);
    // Two right answers before the miss and seven after it, from index 3 to 9.
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 9);
    EXPECT_NE(engine->Find("CM_GameWonDialog"), nullptr);
}

TEST_F(QuizTest, AMissOnTheLastClassicQuestionWinsTheGame) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    OfferProbe& offer = ProbeOffer();
    for (int i = 0; i < 9; ++i)
        Answer(true);
    Answer(false);
    // Longer than the 1.5 s an offer takes to appear, so a count of 0 means that none was due.
    Wait(2);
    EXPECT_EQ(offer.shown, 0);
    EXPECT_NE(engine->Find("CM_GameWonDialog"), nullptr);
}

TEST_F(QuizTest, WithoutAnOfferOnTheScreenAMissEndsTheClassicGame) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    // Strips the behaviours but leaves the node, so the controller finds an offer node with
    // nothing to run it. The loop relies on Destroy not shrinking the component list while it is
    // being walked.
    for (auto& component : Quiz().AdPopUp->Components())
        if (auto* behaviour = dynamic_cast<bv::Behaviour*>(component.get()))
            engine->Destroy(*behaviour);
    Frames(1);
    Answer(false);
    Wait(1.6);
    EXPECT_TRUE(log.Contains("No continue offer on this screen"));
    EXPECT_NE(engine->Find("CM_GameOverDialog"), nullptr);
}

TEST_F(QuizTest, RaceClockStartsAtFortyFiveAndAnswersMoveIt) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    EXPECT_EQ(Quiz().RAT_TotalTime, 45);
    EXPECT_TRUE(Quiz().StartTime);
    EXPECT_FALSE(Quiz().QuestionTxt->GetNode()->Parent()->ActiveSelf());
    EXPECT_TRUE(Quiz().StarTxt->GetNode()->Parent()->ActiveSelf());
    EXPECT_EQ(Quiz().TimerTxt->text, "00:45");
    UntilAnswerable();
    float before = Quiz().RAT_TimeLeft;
    // The race clock already runs while the question is first shown, so 45 - 1 = 44 s are left
    // when answers open. The classic clock waits for that second.
    EXPECT_NEAR(before, 44, 0.05);
    QuizContent& first = Panel();
    AnswerNow(true);
    EXPECT_NEAR(Quiz().RAT_TimeLeft, before + 5, 1e-3);
    EXPECT_NE(engine->Find("Effect+5"), nullptr);
    EXPECT_EQ(first.RAT_GoalTxt->text, "1/5");
    // The clock stands a little under 44 + 5 = 49 s and the display cuts the fraction off, which
    // gives 48.
    EXPECT_EQ(Quiz().TimerTxt->text, "00:48");
    // The shared clock runs on through the question change.
    Wait(2.2);
    EXPECT_NEAR(Quiz().RAT_TimeLeft, before + 5 - 2.2, 0.05);
    UntilAnswerable();
    before = Quiz().RAT_TimeLeft;
    AnswerNow(false);
    EXPECT_NEAR(Quiz().RAT_TimeLeft, before - 10, 1e-3);
    EXPECT_NE(engine->Find("Effect-10"), nullptr);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
}

TEST_F(QuizTest, RaceClockAtZeroOffersTheContinueWhichGivesThirtySecondsThreeSecondsLater) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    OfferProbe& offer = ProbeOffer();
    UntilAnswerable();
    QuizContent& panel = Panel();
    // 44 - 36.5 = 7.5 s are left, still above the 7 s mark; one second later it is 6.5 s and the
    // ticking is heard.
    Wait(36.5);
    EXPECT_EQ(Quiz().audioSource->Volume(), 0);
    Wait(1);
    // Below 7 s the ticking is heard.
    EXPECT_FLOAT_EQ(Quiz().audioSource->Volume(), 0.5f);
    // 36.5 + 1 + 6.6 = 44.1 s, just past the end of the clock.
    Wait(6.6);
    EXPECT_EQ(offer.shown, 1);
    EXPECT_FALSE(Quiz().StartTime);
    EXPECT_EQ(Quiz().RAT_TimeLeft, 0);
    EXPECT_EQ(Quiz().audioSource->Volume(), 0);
    // Running out of time in a race does not decide the question, which is why the same panel can
    // go on after the continue.
    EXPECT_FALSE(panel.Decided());

    Quiz().AdPopUp->SetActive(false);
    Quiz().ContinueGame();
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30);
    // The 30 s are granted at once but stand still for 3 s: unchanged after 2.9 s, falling after
    // 3.1 s.
    Wait(2.9);
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30);
    Wait(0.2);
    EXPECT_LT(Quiz().RAT_TimeLeft, 30);
    // The question on screen was not answered, so it stays.
    EXPECT_EQ(&Panel(), &panel);
}

TEST_F(QuizTest, ARaceMissBelowTenSecondsWaitsForTheContinueBeforeTheNextQuestion) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    OfferProbe& offer = ProbeOffer();
    UntilAnswerable();
    // Leaves about 8 s, so the 10 s penalty takes the clock below zero, to about -2, at the moment
    // of the answer.
    Wait(44 - 8 - 1.0 / 60);
    EXPECT_NEAR(Quiz().RAT_TimeLeft, 8, 0.05);
    AnswerNow(false);
    EXPECT_LT(Quiz().RAT_TimeLeft, 0);
    EXPECT_TRUE(Panel().RAT_QuestionChange);
    Frames(1);
    EXPECT_EQ(offer.shown, 1);
    // Well past the usual 1.2 s for a change, so the question index staying at 0 shows that the
    // change is held back until the continue.
    Wait(3);
    EXPECT_EQ(Quiz().CurrentQuestion, 0);

    Quiz().AdPopUp->SetActive(false);
    Quiz().ContinueGame();
    Wait(2.3);
    EXPECT_EQ(Quiz().CurrentQuestion, 1);
    EXPECT_TRUE(Panel().GetNode()->ActiveInHierarchy());
}

TEST_F(QuizTest, RaceDeclinedOfferOpensTheGameOverDialogAndStopsTheGame) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    Answer(true);
    Answer(true);
    Quiz().OpenGameEndPopUp();
    EXPECT_TRUE(Quiz().isGameOver);
    EXPECT_NE(engine->Find("GameOverDialog"), nullptr);
    // Taken after the game is over, so the exact comparison a second later shows that not even one
    // frame was counted off.
    float clock = Quiz().RAT_TimeLeft;
    Wait(1);
    EXPECT_EQ(Quiz().RAT_TimeLeft, clock);
}

TEST_F(QuizTest, RaceTopsUpFiveQuestionsWhenThreeAreLeft) {
    Prepare(GameType::RaceAgainstTime, 7);
    size_t reserve = Game().TotalQuizData.size();
    // Remembered before Open, because the top-up removes this question from the reserve.
    std::string nextId = Game().TotalQuizData[0].Id;
    Open();
    for (int i = 0; i < 3; ++i)
        Answer(true);
    EXPECT_EQ(Quiz().TotalQuestion, 7);
    Answer(true);
    Wait(0.6);
    // Question 5 (index 4) is coming: 7 - 4 = 3 left.
    EXPECT_EQ(Quiz().CurrentQuestion, 4);
    EXPECT_EQ(Quiz().TotalQuestion, 12);
    EXPECT_EQ(Quiz().Contents.size(), 12u);
    EXPECT_EQ(Game().SelectedQuizData.size(), 12u);
    // The seven prepared questions fill index 0 to 6, so index 7 is the first one added, and it is
    // the former front of the reserve.
    EXPECT_EQ(Game().SelectedQuizData[7].Id, nextId);
    // A panel finds its right option through this text, so an added question must have it set.
    EXPECT_TRUE(Game().SelectedQuizData[7].CorrectAnswer.has_value());
    EXPECT_EQ(Game().TotalQuizData.size(), reserve - 5);
}

TEST_F(QuizTest, ARaceGoalPaysAStarWhenTheNextQuestionComesUp) {
    Prepare(GameType::RaceAgainstTime, 7);
    int stars = Game().Player.Star;
    Open();
    ASSERT_EQ(Quiz().RAT_CurrentGoal, 5);
    ASSERT_EQ(Quiz().RAT_GoalMultiplier, 5);
    for (int i = 0; i < 4; ++i)
        Answer(true);
    // The fifth answer is split into its steps so that its panel can be kept: the goal text is
    // checked there before the change.
    UntilAnswerable();
    QuizContent& fifth = Panel();
    AnswerNow(true);
    EXPECT_EQ(fifth.RAT_GoalTxt->text, "5/5");
    // Reaching the goal does not pay yet; the star comes with the change of question, within the
    // next 0.6 s.
    EXPECT_EQ(Quiz().StarGained, 0);
    Wait(0.6);
    EXPECT_EQ(Quiz().StarGained, 1);
    EXPECT_EQ(Game().Player.Star, stars + 1);
    EXPECT_EQ(Quiz().StarTxt->text, "1");
    EXPECT_EQ(Quiz().starAnimation->Clip(), "animation");
    EXPECT_EQ(Quiz().starAnimation->Skin(), "1");
    Wait(0.7);
    EXPECT_EQ(Panel().RAT_GoalTxt->text, "5/10");

    // The game-over dialog's video doubles the game's stars.
    Quiz().RAT_GoalMultiply(2);
    // Doubling turns 1 star into 2, and the profile receives just the difference: its total is up
    // by 2, not 3.
    EXPECT_EQ(Quiz().StarGained, 2);
    EXPECT_EQ(Game().Player.Star, stars + 2);
}

TEST_F(QuizTest, ASwapPutsTheFirstReserveQuestionInPlaceAfterTwoSeconds) {
    Prepare(GameType::ClassicMode, 10, /*flagsFirst=*/true);
    Open();
    Answer(true);
    UntilAnswerable();
    QuizContent* old = &Panel();
    std::string oldId = Game().SelectedQuizData[1].Id;
    // A copy, because the swap takes this question out of the reserve.
    QuizData next = Game().TotalQuizData[0];
    ASSERT_TRUE(next.HasPicture());
    size_t reserve = Game().TotalQuizData.size();
    Quiz().OnSwapActive();
    EXPECT_TRUE(Quiz().isPause);
    EXPECT_FALSE(old->StartTime);
    // The flag downloads on a worker thread.
    for (int i = 0; i < 2000 && Quiz().isPause; ++i) {
        // Frames pass in virtual time but the worker needs real time. The short sleep gives it at
        // least 0.4 s over the 2000 tries, and the loop ends as soon as the pause does.
        Frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(Quiz().isPause);
    ASSERT_NE(&Panel(), old);
    EXPECT_TRUE(Panel().StartTime);
    EXPECT_EQ(Panel().Data().Id, next.Id);
    EXPECT_TRUE(Panel().Data().GetImage());
    EXPECT_EQ(Panel().QuestionImage->picture, Panel().Data().GetImage());
    EXPECT_EQ(Panel().OptionText(Panel().CorrectAnswer), next.Op1);
    EXPECT_EQ(Game().SelectedQuizData[1].Id, next.Id);
    // The new question is inserted in front of the old one, which moves from index 1 to 2. The
    // number of panels stays at 10 all the same.
    EXPECT_EQ(Game().SelectedQuizData[2].Id, oldId);
    EXPECT_EQ(Game().TotalQuizData.size(), reserve - 1);
    EXPECT_EQ(Quiz().Contents.size(), 10u);
    EXPECT_TRUE(log.Contains("Downloading : " + *next.Link));
    Wait(1);
    EXPECT_FALSE(old->GetNode()->ActiveSelf());
}

TEST_F(QuizTest, ASwapTakesTwoSecondsWithATextQuestion) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    Quiz().OnSwapActive();
    Wait(1.95);
    EXPECT_TRUE(Quiz().isPause);
    Wait(0.1);
    EXPECT_FALSE(Quiz().isPause);
    // The swapped-in question takes answers as soon as the pause ends, without another second of
    // showing.
    EXPECT_TRUE(Panel().AcceptsAnswers());
}

TEST_F(QuizTest, ASwapWithAnEmptyReserveEndsTheClassicGameAtTheCategories) {
    Prepare(GameType::ClassicMode, 10);
    Game().TotalQuizData.clear();
    Open();
    UntilAnswerable();
    Quiz().OnSwapActive();
    // The scene has changed within the call, so the quiz controller is not used after this point.
    EXPECT_EQ(engine->ActiveSceneName(), "05_Category");
}

TEST_F(QuizTest, DoubleChanceLetsAWrongFirstPickBeRetried) {
    struct Case {
        GameType mode;
        bool secondCorrect;
    };
    for (Case c : {Case{GameType::ClassicMode, true}, Case{GameType::ClassicMode, false},
                   Case{GameType::RaceAgainstTime, true}}) {
        // Packs both case values into one number: the last digit is 1 when the second pick is
        // right, the rest is the game mode.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.secondCorrect);
        Prepare(c.mode, 10);
        // Opening the scene again for each case gives a new controller, so the count of right
        // answers starts from 0.
        Open();
        UntilAnswerable();
        QuizContent& panel = Panel();
        float clock = Quiz().RAT_TimeLeft;
        Quiz().On2XActive();
        int first = WrongOption(panel);
        Tap(first);
        EXPECT_FALSE(panel.Decided());
        EXPECT_FALSE(panel.OptionEnabled(first));
        // The missed option alone drops out; the other wrong ones stay open for the second pick.
        EXPECT_EQ(Enabled(panel), 3);
        EXPECT_TRUE(panel.StartTime);
        // In a race the first miss costs its 10 s even though the question is still open.
        if (c.mode == GameType::RaceAgainstTime)
            EXPECT_NEAR(Quiz().RAT_TimeLeft, clock - 10, 1e-3);
        // WrongOption skips disabled options, so a second wrong pick lands on a different one.
        Tap(c.secondCorrect ? panel.CorrectAnswer : WrongOption(panel));
        EXPECT_TRUE(panel.Decided());
        EXPECT_EQ(Enabled(panel), 0);
        EXPECT_EQ(Quiz().TotalCorrectAnswer, c.secondCorrect ? 1 : 0);
    }
}

TEST_F(QuizTest, ACorrectFirstPickWithDoubleChanceDecidesTheQuestion) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    QuizContent& panel = Panel();
    Quiz().On2XActive();
    AnswerNow(true);
    EXPECT_TRUE(panel.Decided());
    EXPECT_EQ(Enabled(panel), 0);
    EXPECT_FALSE(panel.Power_2X_Active);
}

TEST_F(QuizTest, EliminateRemovesTwoWrongOptionsAndAfterADoubleChanceMissLeavesOnlyTheAnswer) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    Quiz().OnEliminateActive();
    EXPECT_EQ(Enabled(Panel()), 2);
    EXPECT_TRUE(Panel().OptionEnabled(Panel().CorrectAnswer));
    Answer(true);

    UntilAnswerable();
    Quiz().On2XActive();
    Tap(WrongOption(Panel()));
    // Three options are left after the miss, and removing two wrong ones leaves the answer.
    Quiz().OnEliminateActive();
    EXPECT_EQ(Enabled(Panel()), 1);
    EXPECT_TRUE(Panel().OptionEnabled(Panel().CorrectAnswer));
    // Index 0 counts options that look wrongly picked, index 1 those that look removed: 1 + 2,
    // with the right option making up the four.
    int looks[2] = {0, 0};
    for (auto& option : Panel().Options) {
        const std::string& picture = option->GetNode()->Get<bv::Image>()->pictureName;
        looks[0] += picture == "ui/option_wrong";
        looks[1] += picture == "ui/option_disabled";
    }
    EXPECT_EQ(looks[0], 1);
    EXPECT_EQ(looks[1], 2);
}

TEST_F(QuizTest, EliminateSparesEachWrongPositionAboutEquallyOften) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    QuizContent& panel = Panel();
    int kept[4] = {0, 0, 0, 0};
    const int runs = 600;
    for (int run = 0; run < runs; ++run) {
        // Enables all four again, since the previous run left two of them disabled.
        for (auto& option : panel.Options)
            option->interactable = true;
        panel.EliminateOption(2);
        for (int i = 0; i < 4; ++i)
            if (i != panel.CorrectAnswer && panel.OptionEnabled(i))
                ++kept[i];
    }
    // Each of the three wrong positions should survive about 200 of 600 runs. The margin of 60 is
    // about five standard deviations (roughly 11.5), wide enough for chance but not for a position
    // that is favoured.
    for (int i = 0; i < 4; ++i)
        if (i != panel.CorrectAnswer)
            EXPECT_NEAR(kept[i], runs / 3, runs / 10) << i;
}

TEST_F(QuizTest, RevealCountsAsACorrectAnswerAndMovesTheRaceClock) {
    Prepare(GameType::RaceAgainstTime, 7);
    Open();
    UntilAnswerable();
    float clock = Quiz().RAT_TimeLeft;
    QuizContent& panel = Panel();
    Quiz().OnRevealActive();
    EXPECT_TRUE(panel.Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
    EXPECT_EQ(Quiz().XPGained, 1);
    // The reveal earns the same 5 s as a tapped right answer.
    EXPECT_NEAR(Quiz().RAT_TimeLeft, clock + 5, 1e-3);
}

TEST_F(QuizTest, TheCloseButtonStopsTheClassicClockAndOpensTheQuitDialog) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    UntilAnswerable();
    ASSERT_TRUE(Panel().closeButton->Click());
    EXPECT_FALSE(Quiz().ClockRuns());
    EXPECT_FALSE(Panel().AcceptsAnswers());
    EXPECT_NE(engine->Find("AreYouSureDialog"), nullptr);
    float left = Panel().RemainingTime;
    Wait(2);
    // Exact equality, since a stopped clock must not lose even one frame over the 2 s.
    EXPECT_EQ(Panel().RemainingTime, left);
}

TEST_F(QuizTest, AGameWithoutQuestionsLogsAnErrorAndShowsNothing) {
    Game().SelectedQuizData.clear();
    Game().SelectedGameType = GameType::ClassicMode;
    // Loads the scene directly because Open() insists on having panels, and here there must be
    // none.
    LevelManager::instance->LoadLevel("07_Game");
    Frames(2);
    EXPECT_TRUE(log.Contains("No game to play"));
    EXPECT_TRUE(Quiz().Contents.empty());
    EXPECT_EQ(Quiz().Current(), nullptr);
}

TEST_F(QuizTest, TheAnswerCommandPlaysTheQuestionOnScreen) {
    Prepare(GameType::ClassicMode, 10);
    Open();
    OfferProbe& offer = ProbeOffer();
    ScriptRunner runner(*engine);
    // Each answer waits for its question to take picks.
    ASSERT_EQ(runner.Run("answer correct\nanswer correct\n", "quiz"), 0);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 2);
    UntilAnswerable();
    QuizContent& third = Panel();
    // Takes the option after the right one, wrapping around: with the answer at index 3 this is
    // index 0, which the command calls option 1.
    int option = (third.CorrectAnswer + 1) % 4;
    ASSERT_EQ(runner.Run("answer " + std::to_string(option + 1) + "\n", "quiz"), 0);
    EXPECT_TRUE(third.Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 2);
    // After the miss the continue offer comes instead of a question.
    EXPECT_NE(runner.Run("answer correct\n", "quiz"), 0);
    EXPECT_EQ(offer.shown, 1);

    Quiz().AdPopUp->SetActive(false);
    Quiz().ContinueGame();
    ASSERT_EQ(runner.Run("answer wrong\n", "quiz"), 0);
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 2);
    Wait(1.6);
    Quiz().AdPopUp->SetActive(false);
    Quiz().ContinueGame();
    // With "none" no option is picked, yet the question ends decided and its clock stopped.
    ASSERT_EQ(runner.Run("answer none\n", "quiz"), 0);
    EXPECT_TRUE(Panel().Decided());
    EXPECT_FALSE(Panel().StartTime);
}

TEST_F(QuizTest, TheAnswerCommandFailsWithoutAQuestionOnScreen) {
    ScriptRunner runner(*engine);
    // Reading the captured text also ends the capture, so the second command needs a capture of
    // its own.
    testing::internal::CaptureStderr();
    EXPECT_NE(runner.Run("answer correct\n", "quiz"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no question on screen"), std::string::npos);
    testing::internal::CaptureStderr();
    // No question is on screen here either, yet the message is about the number, so the range is
    // checked before the screen.
    EXPECT_NE(runner.Run("answer 5\n", "quiz"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("an option 1-4"), std::string::npos);
}

}  // namespace
