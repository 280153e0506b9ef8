// The continue offer in real games on "07_Game": the doubling price, paying with enough and too
// few coins, the offers running out, the countdown, declining, the rewarded video (the countdown
// waits while it plays) and the RaceAgainstTime clock running out.
#include "game/quiz/AdInGamePopup.h"

#include "tests/unit/game/QuizEndFixture.h"

namespace {

class AdInGamePopupTest : public QuizEndFixture {};

TEST_F(AdInGamePopupTest, AMissShowsTheOfferWithTwiceTheConfiguredPriceAndAFullCountdown) {
    OpenGame(GameType::ClassicMode);
    // Set before the miss, because the price is doubled when the offer opens: 25 becomes 50.
    Offer().CoinToContinue = 25;
    Answer(false);
    // Together with the 0.2 s below, this places the offer between 1.4 s and 1.6 s after the wrong
    // answer.
    Wait(1.4);
    EXPECT_FALSE(OfferShown());
    Wait(0.2);
    ASSERT_TRUE(OfferShown());
    EXPECT_EQ(Offer().CoinToContinue, 50);
    EXPECT_EQ(TextOf("PriceTxt"), "50");
    EXPECT_EQ(Offer().PopUpCount, 2);
    EXPECT_TRUE(Offer().StartTime);
    // At most 0.2 s of the 10 s may have passed. The label shows whole seconds rounded down, so it
    // already reads 9.
    EXPECT_GT(Offer().TimerFiller->fillAmount, 0.98f);
    EXPECT_EQ(TextOf("AdTimerTxt"), "9");  // a few frames of the 10 s have gone
    EXPECT_EQ(engine->Find("PriceTxt")->Get<bv::Text>()->outlineColor, (bv::Color{0, 0, 0, 1}));
    // Indexes count from 0, so this makes the popup the last child of the canvas.
    EXPECT_EQ(Quiz().AdPopUp->SiblingIndex(), static_cast<int>(Quiz().canvas->Children().size()) - 1);
}

TEST_F(AdInGamePopupTest, PayingWithCoinsContinuesTheGameAndTheNextOfferAsksDoubleAgain) {
    OpenGame(GameType::ClassicMode);
    Offer().CoinToContinue = 25;
    // Enough for one offer but not for two: 120 - 50 leaves 70, and the next price is 100.
    Profile().Coin = 120;
    MissAndWaitForOffer();
    int question = Quiz().CurrentQuestion;

    TapIn(*Quiz().AdPopUp, "CoinBtn");
    EXPECT_FALSE(OfferShown());
    EXPECT_EQ(Profile().Coin, 70);
    // The payment reaches the stored profile at once, not only the one in memory.
    EXPECT_EQ(Stored().Coin, 70);
    Wait(0.6);
    EXPECT_EQ(Quiz().CurrentQuestion, question + 1);

    MissAndWaitForOffer();
    ASSERT_TRUE(OfferShown());
    // Doubling starts from the last price asked, not from the configured 25: 25, 50, 100.
    EXPECT_EQ(TextOf("PriceTxt"), "100");
    EXPECT_EQ(TextOf("OfferCoinTxt"), "70");
}

TEST_F(AdInGamePopupTest, TooFewCoinsDoNothingAndTheCountdownRunsOn) {
    OpenGame(GameType::ClassicMode);
    Offer().CoinToContinue = 25;
    // One coin short of the price of 50.
    Profile().Coin = 49;
    MissAndWaitForOffer();
    int question = Quiz().CurrentQuestion;

    TapIn(*Quiz().AdPopUp, "CoinBtn");
    Wait(2);
    EXPECT_TRUE(OfferShown());
    EXPECT_EQ(Profile().Coin, 49);
    EXPECT_EQ(Quiz().CurrentQuestion, question);
    // About 2 s of the 10 s are gone. The refused tap neither stops the countdown nor restarts it.
    EXPECT_LT(Offer().RemainingTime, 8.f);
    EXPECT_EQ(TextOf("AdTimerTxt"), "7");
}

TEST_F(AdInGamePopupTest, WithOneOfferThePaidContinueIsTheLastAndTheNextMissEndsTheGameAtOnce) {
    OpenGame(GameType::ClassicMode);
    Offer().PopUpCount = 1;
    Profile().Coin = 500;
    MissAndWaitForOffer();
    ASSERT_TRUE(OfferShown());
    TapIn(*Quiz().AdPopUp, "CoinBtn");

    // Taken after the paid continue, so the comparison below sees only the ad shown when the game
    // ends.
    int ads = Count("Show Ad");
    MissAndWaitForOffer();
    EXPECT_FALSE(OfferShown());
    EXPECT_TRUE(Shown("CM_GameOverDialog"));
    EXPECT_EQ(Count("Show Ad"), ads + 1);
    // Charged once, 500 - 50; the second miss made no offer and took nothing.
    EXPECT_EQ(Profile().Coin, 450);
}

struct DeclineCase {
    const char* name;
    double waitSeconds;   // before the tap; the countdown alone when no control is given
    const char* control;  // null: let the countdown run out
};

class AdInGamePopupDeclineTest : public AdInGamePopupTest,
                                 public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(AdInGamePopupDeclineTest, DecliningEndsAClassicGameWithTheLostDialogAndAnInterstitial) {
    OpenGame(GameType::ClassicMode);
    MissAndWaitForOffer();
    ASSERT_TRUE(OfferShown());
    // Read before the wait, because in the countdown case the game ends without a tap.
    int ads = Count("Show Ad");
    Wait(GetParam().waitSeconds);
    EXPECT_TRUE(OfferShown());
    if (GetParam().control)
        TapIn(*Quiz().AdPopUp, GetParam().control);
    else
        Wait(0.5);
    // Without a control, 9.6 s leaves the offer open and the further 0.5 s carries it past its 10
    // s.
    EXPECT_FALSE(OfferShown());
    EXPECT_FALSE(Offer().StartTime);
    EXPECT_EQ(Offer().RemainingTime, 0.f);
    EXPECT_TRUE(Shown("CM_GameOverDialog"));
    EXPECT_EQ(Count("Show Ad"), ads + 1);
}

// The generator turns the case name into the test's suffix, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ways, AdInGamePopupDeclineTest,
                         ::testing::Values(DeclineCase{"NoThanks", 1, "NoThanksBtn"},
                                           DeclineCase{"CloseButton", 1, "CloseBtn"},
                                           DeclineCase{"CountdownRunsOut", 9.6, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdInGamePopupTest, AWatchedVideoContinuesTheGameTheCountdownWaitsMeanwhileAndTheVideoOfferIsUsedUp) {
    OpenGame(GameType::ClassicMode);
    Offer().VideoAdCount = 1;
    MissAndWaitForOffer();
    int question = Quiz().CurrentQuestion;
    TapIn(*Quiz().AdPopUp, "WatchVideoBtn");
    Wait(12);  // longer than the offer's 10 s; the video takes 15
    EXPECT_TRUE(OfferShown());
    EXPECT_FALSE(Shown("CM_GameOverDialog"));
    EXPECT_TRUE(Offer().VideoOnScreen());

    // 15.5 s in all, just past the end of the video. The reward arrives while the ad is still on
    // screen, so the offer is gone before AdClose is tapped.
    Wait(3.5);
    EXPECT_EQ(Count("Change Question"), 1);
    EXPECT_EQ(Offer().VideoAdCount, 0);
    EXPECT_FALSE(OfferShown());
    Tap("AdClose");
    Wait(0.6);
    // The next question comes after the ad has been closed.
    EXPECT_EQ(Quiz().CurrentQuestion, question + 1);

    MissAndWaitForOffer();
    ASSERT_TRUE(OfferShown());
    // The offer itself still appears; with VideoAdCount at 0 it merely lacks the video button.
    EXPECT_FALSE(Shown("WatchVideoBtn"));
}

struct EarlyCloseCase {
    const char* name;
    GameType mode;
    const char* endDialog;
};

class AdInGamePopupEarlyCloseTest : public AdInGamePopupTest,
                                    public ::testing::WithParamInterface<EarlyCloseCase> {};

// A continue video skipped before its end declines the offer there and then: the game ends with
// its end dialog and no interstitial after the video.
TEST_P(AdInGamePopupEarlyCloseTest, AVideoClosedEarlyDeclinesWithoutAnInterstitial) {
    OpenGame(GetParam().mode);
    // The race reaches its offer when the clock runs out, not through a wrong answer.
    if (GetParam().mode == GameType::RaceAgainstTime)
        Wait(46);
    else
        MissAndWaitForOffer();
    ASSERT_TRUE(OfferShown());
    TapIn(*Quiz().AdPopUp, "WatchVideoBtn");
    Wait(3);
    // Counted with the video already open, so an interstitial after it would show as a difference.
    int ads = Count("Show Ad");
    Tap("AdClose");  // "Skip"
    Wait(0.1);
    EXPECT_FALSE(OfferShown());
    EXPECT_TRUE(Shown(GetParam().endDialog));
    // Longer than the offer's 10 s countdown, so anything still running from the declined offer
    // would show up by now.
    Wait(11);
    EXPECT_EQ(Count("Change Question"), 0);
    EXPECT_EQ(Count("Show Ad"), ads);
    EXPECT_FALSE(Shown("HouseAd"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AdInGamePopupEarlyCloseTest,
    ::testing::Values(EarlyCloseCase{"Classic", GameType::ClassicMode, "CM_GameOverDialog"},
                      EarlyCloseCase{"Race", GameType::RaceAgainstTime, "GameOverDialog"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdInGamePopupTest, TheRaceClockRunningOutOffersAContinueAndDecliningOpensTheGameOverDialog) {
    OpenGame(GameType::RaceAgainstTime);
    Profile().Coin = 500;
    Wait(46);
    ASSERT_TRUE(OfferShown());
    TapIn(*Quiz().AdPopUp, "CoinBtn");
    EXPECT_FALSE(OfferShown());
    // Paying sets the race clock to 30 s, so the 34 s below run it out a second time.
    EXPECT_EQ(Quiz().RAT_TimeLeft, 30.f);

    Wait(34);
    ASSERT_TRUE(OfferShown());
    TapIn(*Quiz().AdPopUp, "NoThanksBtn");
    EXPECT_TRUE(Shown("GameOverDialog"));
    EXPECT_TRUE(Quiz().isGameOver);
}

}  // namespace
