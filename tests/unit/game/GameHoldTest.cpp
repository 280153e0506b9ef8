// The game holds while the player cannot act: under the quit dialog (whenever it was opened),
// under a full-screen ad, and a question takes picks and power-ups only while its clock runs.
// Real games on "07_Game" with the real dialogs and house ads.
#include <algorithm>
#include <string>

#include "game/quiz/PowerUpManager.h"
#include "tests/unit/game/QuizEndFixture.h"

namespace {

class GameHoldTest : public QuizEndFixture {
  protected:
    // The close button drawn on top: that of the last panel still on screen (an answered panel
    // stays during its fly-out until the next one covers it).
    bv::Button& DrawnCloseButton() {
        for (auto it = Quiz().Contents.rbegin(); it != Quiz().Contents.rend(); ++it)
            if (*it && (*it)->GetNode()->ActiveInHierarchy())
                return *(*it)->closeButton;
        ADD_FAILURE() << "no panel on screen";
        return *Quiz().Contents.front()->closeButton;
    }
    QuizContent& Question(int index) { return *Quiz().Contents[index]; }
    // Not started: hidden still, or shown at its full 20 s.
    bool Untouched(int index) {
        QuizContent& panel = Question(index);
        return !panel.StartTime && (!panel.GetNode()->ActiveInHierarchy() || panel.RemainingTime == 20.f);
    }
    // Steps until the question takes picks; returns the seconds that took (at most 5).
    double SecondsUntilAnswerable() {
        int frames = 0;
        while (frames < 300 && !(Quiz().Current() && Panel().AcceptsAnswers()))
            Frames(1), ++frames;
        return frames / 60.0;
    }
};

struct QuitCase {
    const char* name;
    double openedAfterPick;
    bool correctPick;
};

class GameHoldQuitTest : public GameHoldTest, public ::testing::WithParamInterface<QuitCase> {};

// A pick starts 0.5 s + 0.7 s + 1 s of question change (or, after a miss, 1.5 s until the offer).
// The quit dialog opened anywhere in it holds the next clock for as long as it is open: the next
// question may come up under it, but the second it shows before its clock is counted only
// outside the dialog, and the offer's delay too; Stay lets them go on from where they stood.
TEST_P(GameHoldQuitTest, TheQuitDialogHoldsAQuestionChangeWhereItStood) {
    const QuitCase& c = GetParam();
    OpenGame(GameType::ClassicMode);
    Answer(c.correctPick);
    Wait(c.openedAfterPick);
    ASSERT_TRUE(DrawnCloseButton().Click());
    ASSERT_TRUE(Shown("AreYouSureDialog"));
    EXPECT_TRUE(Quiz().IsHeld());

    Wait(30);
    EXPECT_FALSE(OfferShown());
    EXPECT_TRUE(Untouched(1));
    EXPECT_FALSE(Shown("CM_GameOverDialog"));

    Tap("StayBtn");
    EXPECT_FALSE(Quiz().IsHeld());
    if (c.correctPick) {
        // What was left of the second before the clock, then the next question at its full time.
        double left = 1 - std::max(0.0, c.openedAfterPick - (0.5 + 0.7));
        EXPECT_NEAR(SecondsUntilAnswerable(), left, 0.05);
        EXPECT_EQ(Quiz().CurrentQuestion, 1);
        EXPECT_GT(Panel().RemainingTime, 19.9f);
    } else {
        Wait(QuizContent::ContinueOfferDelay - c.openedAfterPick - 0.05);
        EXPECT_FALSE(OfferShown());
        Wait(0.1);
        EXPECT_TRUE(OfferShown());
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, GameHoldQuitTest,
                         ::testing::Values(QuitCase{"BeforeTheFlyOut", 0.2, true},
                                           QuitCase{"DuringTheFlyOut", 0.9, true},
                                           QuitCase{"BeforeTheNextClock", 1.3, true},
                                           QuitCase{"BeforeTheOffer", 0.9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameHoldTest, TheQuitDialogHoldsTheRaceClockAndStayLetsItRunOn) {
    OpenGame(GameType::RaceAgainstTime);
    UntilAnswerable();
    ASSERT_TRUE(DrawnCloseButton().Click());
    float left = Quiz().RAT_TimeLeft;
    Wait(60);
    EXPECT_EQ(Quiz().RAT_TimeLeft, left);
    EXPECT_FALSE(OfferShown());
    Tap("StayBtn");
    Wait(1);
    EXPECT_NEAR(Quiz().RAT_TimeLeft, left - 1, 0.05);
}

// A pick in the second a question shows before its clock starts is refused: it counts nothing
// and leaves no question change behind, so the next question opens at its full time.
TEST_F(GameHoldTest, APickBeforeTheClockStartsIsRefused) {
    OpenGame(GameType::ClassicMode);
    Wait(0.5);
    QuizContent& first = Panel();
    EXPECT_FALSE(first.AcceptsAnswers());
    first.Options[first.CorrectAnswer]->Click();
    EXPECT_FALSE(first.Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 0);
    EXPECT_EQ(Quiz().CurrentQuestion, 0);
    EXPECT_NEAR(SecondsUntilAnswerable(), 0.5, 0.05);
    EXPECT_EQ(&Panel(), &first);

    Answer(true);
    Wait(0.5 + 0.7 + 0.3);
    QuizContent& second = Panel();
    second.Options[second.CorrectAnswer]->Click();
    EXPECT_FALSE(second.Decided());
    EXPECT_EQ(Quiz().TotalCorrectAnswer, 1);
    // The second question's clock starts 1 s after it shows, and the change is the last one.
    EXPECT_NEAR(SecondsUntilAnswerable(), 0.7, 0.05);
    EXPECT_GT(second.RemainingTime, 19.9f);
    Answer(true);
    EXPECT_NEAR(SecondsUntilAnswerable(), 2.2, 0.05);
    EXPECT_EQ(Quiz().CurrentQuestion, 2);
    EXPECT_GT(Panel().RemainingTime, 19.9f);
}

// The interstitial of a faultless game comes as question 6 comes up; the question shows under it
// at its full time and its clock waits until a second after the ad closed; power-up presses
// meanwhile cost nothing.
TEST_F(GameHoldTest, TheSixthQuestionOfAFaultlessGameWaitsUnderItsInterstitial) {
    OpenGame(GameType::ClassicMode);
    for (int i = 0; i < 5; ++i)
        Answer(true);
    Wait(0.6);
    ASSERT_TRUE(Shown("HouseAd"));
    EXPECT_TRUE(Quiz().IsHeld());
    Wait(20);
    EXPECT_TRUE(Question(5).GetNode()->ActiveInHierarchy());
    EXPECT_TRUE(Untouched(5));
    EXPECT_EQ(TextOf("TimerTxt"), "20");
    int eliminates = Profile().Power_Eliminate;
    engine->Find("Power_Eliminate_GO")->Get<bv::Button>()->Click();
    EXPECT_EQ(Profile().Power_Eliminate, eliminates);

    Tap("AdClose");
    Frames(1);
    EXPECT_EQ(TextOf("TimerTxt"), "20");
    EXPECT_NEAR(SecondsUntilAnswerable(), 1, 0.05);
    EXPECT_GT(Panel().RemainingTime, 19.9f);
}

// A continue video in the race: the clock neither runs under the video nor during its 3 s
// restart while the video is still on screen after its reward.
TEST_F(GameHoldTest, TheRaceClockStandsStillWhileARewardedVideoPlays) {
    OpenGame(GameType::RaceAgainstTime);
    Wait(46);
    ASSERT_TRUE(OfferShown());
    TapIn(*Quiz().AdPopUp, "WatchVideoBtn");
    Wait(16);  // the video's 15 s and its reward
    EXPECT_EQ(Count("Change Question"), 1);
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30.f);
    Wait(10);
    ASSERT_TRUE(Shown("HouseAd"));
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30.f);
    EXPECT_FALSE(Quiz().StartTime);

    Tap("AdClose");
    Wait(2.9);
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30.f);
    Wait(1.2);
    EXPECT_LT(Quiz().RAT_TimeLeft, 30.f);
    EXPECT_GT(Quiz().RAT_TimeLeft, 28.8f);
}

}  // namespace
