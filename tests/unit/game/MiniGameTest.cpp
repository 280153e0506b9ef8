// The card mini-game: the page draw (kinds of pages, deport shares over many pages, the diamond
// card's rule), the free-run counter and the hub's button, and whole runs by taps in the scene:
// page 1's saved deport, deports and their doubling price, videos, giving up, leaving with the
// bank, paid runs, the back key.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Random.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/SoundManager.h"
#include "game/rewards/GameCards.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameDeport.h"
#include "game/rewards/MiniGameManager.h"
#include "game/rewards/MiniGamePage.h"
#include "game/rewards/MiniGamePlay.h"
#include "tests/unit/game/GameFixture.h"

namespace {

constexpr int kStart = 1'800'000'000;

// Counts the deport cards among a page's four.
int Deports(const std::array<MiniGamePrize, 4>& prizes) {
    int n = 0;
    for (const MiniGamePrize& prize : prizes)
        n += prize.IsDeport() ? 1 : 0;
    return n;
}

TEST(MiniGameDrawTest, EachKindOfPageHoldsItsPrizes) {
    bv::Random::Seed(11);
    for (int round = 0; round < 300; ++round) {
        // DrawPrizes takes this flag by reference and carries it from page to page, so it starts
        // false once per run and is not reset inside the loop.
        bool diamond = false;
        for (int n = 1; n <= 40; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            const auto prizes = MiniGamePlay::DrawPrizes(n, diamond);
            const bool safe = n % 5 == 0;
            // Each fifth page holds no deport card, pages 1 to 4 hold one and later pages two:
            // page 3 has 1, page 5 has 0, page 7 has 2.
            EXPECT_EQ(Deports(prizes), safe ? 0 : n <= 5 ? 1 : 2);
            int coins = 0, powers = 0, diamonds = 0;
            for (const MiniGamePrize& prize : prizes) {
                switch (prize.prizeType) {
                    case PrizeType::Coin:
                        ++coins;
                        // Together with the two limits this leaves 5, 10, 15 or 20 coins.
                        EXPECT_EQ(prize.qty % 5, 0);
                        EXPECT_GE(prize.qty, 5);
                        EXPECT_LE(prize.qty, 20);
                        break;
                    case PrizeType::Diamond:
                        ++diamonds;
                        EXPECT_EQ(prize.qty, 3);
                        break;
                    // The deport card is the prize of type None, and it carries no quantity.
                    case PrizeType::None:
                        EXPECT_EQ(prize.qty, 0);
                        break;
                    // Whatever is not a coin, a diamond or a deport card counts as a power; a safe
                    // page may give up to 3 of one, other pages up to 2.
                    default:
                        ++powers;
                        EXPECT_GE(prize.qty, 1);
                        EXPECT_LE(prize.qty, safe ? 3 : 2);
                }
            }
            if (n <= 10)
                EXPECT_EQ(diamonds, 0);
            // Four cards without a deport: one coin card and three others, where a diamond card
            // can take the place of a power.
            if (safe) {
                EXPECT_EQ(coins, 1);
                EXPECT_EQ(powers + diamonds, 3);
            } else {
                // The cards add up to four: page 3 has 1 deport, 1 power and 2 coins; page 7 has 2
                // deports, 1 power and 1 card that is a coin or a diamond.
                EXPECT_EQ(powers, 1);
                EXPECT_EQ(coins + diamonds, n <= 5 ? 2 : 1);
            }
        }
    }
}

TEST(MiniGameDrawTest, DeportSharesOverTenThousandPages) {
    bv::Random::Seed(2027);
    struct Share {
        int first, last;  // a page range
        double expected;  // the chance that a picked card deports
    };
    // The ranges leave out the multiples of five, which hold no deport card. One card in four
    // gives 0.25, two in four give 0.5.
    for (const Share& share : {Share{2, 4, 0.25}, Share{6, 9, 0.5}, Share{11, 14, 0.5}, Share{16, 19, 0.5}}) {
        SCOPED_TRACE("pages " + std::to_string(share.first) + "-" + std::to_string(share.last));
        constexpr int kPages = 10'000;
        // The shuffle places the deport cards anywhere: whichever card the player picks, the share
        // is the same.
        std::array<int, 4> deportsAt{};
        for (int i = 0; i < kPages; ++i) {
            // A fresh flag for each page, so no draw depends on the one before it.
            bool diamond = false;
            // Goes round the range evenly: for 6 to 9 the pages are 6, 7, 8, 9, 6 and so on.
            const int n = share.first + i % (share.last - share.first + 1);
            const auto prizes = MiniGamePlay::DrawPrizes(n, diamond);
            for (int position = 0; position < 4; ++position)
                deportsAt[position] += prizes[position].IsDeport() ? 1 : 0;
        }
        // Each position is checked alone, so a shuffle that favoured one place would fail even if
        // the total were right. With 10,000 pages and a share of 0.5 the standard deviation is
        // 0.005, so 0.02 leaves four of them.
        for (int position = 0; position < 4; ++position)
            EXPECT_NEAR(static_cast<double>(deportsAt[position]) / kPages, share.expected, 0.02)
                << "card " << position;
    }
}

TEST(MiniGameDrawTest, AtMostOneDiamondCardBetweenMultiplesOfTen) {
    bv::Random::Seed(5);
    int runsWithDiamondOn20 = 0;
    for (int run = 0; run < 2000; ++run) {
        bool diamond = false;
        int inBlock = 0;
        for (int n = 1; n <= 45; ++n) {
            // Set back before the draw, so a diamond on page 20 counts for pages 20 to 29 and not
            // for 10 to 19.
            if (n % 10 == 0)
                inBlock = 0;
            const auto prizes = MiniGamePlay::DrawPrizes(n, diamond);
            for (const MiniGamePrize& prize : prizes)
                if (prize.prizeType == PrizeType::Diamond) {
                    ++inBlock;
                    runsWithDiamondOn20 += n == 20 ? 1 : 0;
                }
            ASSERT_LE(inBlock, 1) << "page " << n;
            // The flag must tell exactly whether the current block has had its diamond card: set
            // too late it would allow a second one, set without a card it would block the first.
            EXPECT_EQ(diamond, inBlock == 1) << "page " << n;
        }
    }
    // The flag is cleared on page 20 before its draw, so page 20 may hold one again (3 in 10).
    EXPECT_NEAR(runsWithDiamondOn20 / 2000.0, 0.3, 0.04);
}

class MiniGameTest : public GameFixture {
  protected:
    // The counter is static and would outlive this test, so it is cleared before the base class
    // takes the game down.
    void TearDown() override {
        MainMenuManager::MiniGameCounter = nullptr;
        GameFixture::TearDown();
    }
    // Seeds after the game has started and run a frame, so the draws of a test do not depend on
    // what the start drew.
    void Start() {
        StartGame();
        Frames(1);
        bv::Random::Seed(42);
    }
    // Steps 60 frames per second and one more, so the time is surely over: 0.5 s runs 31 frames.
    void Seconds(double s) { Frames(static_cast<int>(s * 60) + 1); }
    // A missing node and one under an inactive parent both give false, so a misspelt name looks
    // the same as a hidden panel.
    bool Visible(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->ActiveInHierarchy();
    }
    // A tap on the first active, interactable button with this node name or handler.
    bool Tap(const std::string& name) {
        // The persistent root is collected first, so a button of an ad overlay is found before one
        // of the scene below it.
        std::vector<bv::Button*> buttons;
        engine->PersistentRoot().GetAllInChildren(buttons, false);  // the ads' overlays
        engine->SceneRoot().GetAllInChildren(buttons, false);
        // Several buttons may share a handler or a name, so hidden and disabled ones are passed
        // over. If none is left, the result is false.
        for (bv::Button* button : buttons)
            if ((button->GetNode()->Name() == name || button->handler == name) &&
                button->GetNode()->ActiveInHierarchy() && button->interactable)
                return button->Click();
        return false;
    }
    // A node without a text gives a marker with its name, which a failed comparison then prints.
    std::string TextOf(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->Get<bv::Text>() ? node->Get<bv::Text>()->text : "<no text " + name + ">";
    }
    void OpenMiniGame() {
        LevelManager::instance->LoadLevel("03_MiniGame");
        Frames(1);
        ASSERT_NE(MiniGame::instance, nullptr);
    }
    // Reaches through MiniGame::instance without a check, so a test has to call OpenMiniGame
    // first.
    MiniGamePlay& Play() { return *MiniGame::instance->play.Get(); }
    MiniGameDeport& Deport() { return *MiniGame::instance->deport.Get(); }
    Player& Profile() { return GameManager::instance->Player; }
    // Reads the stored profile anew on each call. A missing or unreadable one gives a default
    // Player, which shows up as wrong amounts rather than a crash.
    Player Saved() { return bv::FromJsonText<Player>(Prefs().GetString("Player")).value_or(Player{}); }
    // Starts a free run and waits until page 1 takes taps.
    void StartFreeRun() {
        // The number in the handler is the price in diamonds: 0 is the free run, 10 the paid one.
        ASSERT_TRUE(Tap("OnPlayBtnClick(0)"));
        Seconds(1);
        ASSERT_TRUE(Visible("MiniGamePlay"));
        ASSERT_EQ(Play().PlayCnt, 1);
    }
    // Leaves the run through the leave dialog and collects the bank, back at the entry panel.
    void LeaveAndCollect() {
        // Three taps that depend on each other: the first opens the leave dialog, the second
        // confirms it and opens the collect dialog, the third pays the bank. Each wait lets the
        // next button become active.
        ASSERT_TRUE(Tap("OnCollectBtnClick"));
        Seconds(0.5);
        ASSERT_TRUE(Tap("OnClose(true)"));
        Seconds(0.5);
        ASSERT_TRUE(Tap("CollectRewardBtn"));
        Seconds(0.5);
    }
    // Lays `prizes` on the current page (as its draw would have).
    void Lay(const std::array<MiniGamePrize, 4>& prizes) {
        // Passes the same page rule on, every fifth page being safe, so the page keeps its kind
        // and only its prizes change.
        GameCards* page = Play().currentCard.Get();
        ASSERT_NE(page, nullptr);
        page->OnSetup(prizes, Play().PlayCnt % 5 == 0);
    }
    // Picks the card at screen position `index` of the current page and waits for the next page
    // (or the deport dialog).
    void Pick(int index) {
        // Fetches the current page on each call, because a pick moves on to another page.
        GameCards* page = Play().currentCard.Get();
        ASSERT_NE(page, nullptr);
        page->OnCardClick(index);
        Seconds(2.0 + MiniGamePlay::NextPageDelay + 1.0);
    }
    // Gives -1 on a page without a deport card, which is how the tests recognise a safe page.
    int DeportPosition() {
        GameCards* page = Play().currentCard.Get();
        for (int i = 0; i < 4; ++i)
            if (page->prizeCards[i]->miniGamePrize.IsDeport())
                return i;
        return -1;
    }
    // Finds the first card that is not a deport. A drawn page has at most two deports, so one is
    // there.
    int PrizePosition() {
        GameCards* page = Play().currentCard.Get();
        for (int i = 0; i < 4; ++i)
            if (!page->prizeCards[i]->miniGamePrize.IsDeport())
                return i;
        return -1;
    }
    // Plays on until a page holds a deport card and picks it.
    void PickADeport() {
        // The limit of 40 picks ends the loop if the dialog never opens; the assertion after it
        // then reports that.
        for (int guard = 0; guard < 40 && !Visible("MiniGameDeport"); ++guard) {
            // A deport card on page 1 is saved and opens no dialog, so page 1 is played with a
            // prize. The same goes for safe pages, which have no deport card to pick.
            if (Play().PlayCnt >= 2 && DeportPosition() >= 0)
                Pick(DeportPosition());
            else
                Pick(PrizePosition());
        }
        ASSERT_TRUE(Visible("MiniGameDeport"));
        Seconds(0.5);
    }
    // Captures the log for the whole test, so messages from earlier steps stay in it until Clear
    // is called.
    bv::LogCapture log;
};

TEST_F(MiniGameTest, TheFreeRunComesBackTwelveHoursAfterItIsUsed) {
    Start();
    // The default of -1 tells a value that was never stored from a stored 0.
    EXPECT_EQ(Prefs().GetInt("MiniGame", -1), 1);
    EXPECT_EQ(MiniGameManager::MiniGame, 1);
    LevelManager::instance->LoadLevel("01_MainMenu");
    Frames(2);
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");

    OpenMiniGame();
    EXPECT_TRUE(Visible("InitPanel"));
    EXPECT_FALSE(Visible("PaidPanel"));
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");
    // Taken before the run starts, so the stored time may be a second later; the check below
    // allows for that. 43200 s are the twelve hours.
    const int now = MiniGameManager::UnixTimestamp();
    StartFreeRun();
    EXPECT_EQ(Prefs().GetInt("MiniGame", -1), 0);
    EXPECT_NEAR(Prefs().GetInt("nextMiniGame", 0), now + 43200, 1);

    // Back at the entry panel, the paid offer and the countdown.
    ASSERT_NO_FATAL_FAILURE(LeaveAndCollect());
    EXPECT_TRUE(Visible("PaidPanel"));
    EXPECT_FALSE(Visible("InitPanel"));
    EXPECT_EQ(TextOf("MiniGameTimerTxt"),
              MainMenuManager::CountdownText(MiniGameManager::SecondsRemaining()));
    // Some seconds have passed since the run began, so less than twelve hours are left and the
    // text starts with 11.
    EXPECT_EQ(TextOf("MiniGameTimerTxt").substr(0, 3), "11:");

    ASSERT_TRUE(Tap("OnCloseBtnClick"));
    Frames(2);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    EXPECT_EQ(TextOf("MiniGameTimerTxt").substr(0, 3), "11:");
    // Moves the device clock on by the full twelve hours at once; the two seconds after it let the
    // running counter notice.
    bv::DeviceClock::Advance(43200);
    Seconds(2);
    EXPECT_EQ(MiniGameManager::MiniGame, 1);
    EXPECT_EQ(TextOf("MiniGameTimerTxt"), "READY");
}

TEST_F(MiniGameTest, PageOneSavesThePickedDeportCard) {
    Start();
    OpenMiniGame();
    for (int picked = 0; picked < 4; ++picked) {
        SCOPED_TRACE("deport card at " + std::to_string(picked));
        // Filled up for each case, because every run but the first costs 10 diamonds.
        Profile().Diamond = 50;
        // The free run is good for one case only; the other three deport positions are reached
        // through paid runs.
        if (picked == 0)
            StartFreeRun();
        else {
            ASSERT_TRUE(Tap("OnPlayBtnClick(10)"));
            Seconds(1);
        }
        // Known prizes with different amounts replace the drawn ones, so the bank shows which card
        // was paid.
        std::array<MiniGamePrize, 4> prizes{
            MiniGamePrize{PrizeType::Coin, 10}, MiniGamePrize{PrizeType::Coin, 20},
            MiniGamePrize{PrizeType::Power_Swap, 2}, MiniGamePrize{PrizeType::Coin, 15}};
        prizes[picked] = MiniGamePrize{PrizeType::None, 0};
        Lay(prizes);
        // The card that changes places with the deport is the next one, and the last wraps to the
        // first: 3 gives 0.
        const int neighbour = (picked + 1) % 4;
        const MiniGamePrize won = prizes[neighbour];
        GameCards* page = Play().currentCard.Get();
        // The nodes and the position are noted before the click, because the click reorders
        // `prizeCards` and moves the cards.
        bv::Node* deportNode = page->prizeCards[picked]->GetNode();
        bv::Node* neighbourNode = page->prizeCards[neighbour]->GetNode();
        const bv::Vec2 pickedAt = deportNode->transform.anchoredPosition;
        page->OnCardClick(picked);
        Frames(2);
        EXPECT_TRUE(log.Contains("Saving Deport"));
        // The two cards changed places, on screen and in the page's order.
        EXPECT_EQ(neighbourNode->transform.anchoredPosition, pickedAt);
        EXPECT_EQ(page->prizeCards[picked].Get()->GetNode(), neighbourNode);
        Seconds(2.0 + MiniGamePlay::NextPageDelay + 1.0);
        EXPECT_FALSE(Visible("MiniGameDeport"));
        EXPECT_EQ(Play().PlayCnt, 2);
        // The bank is indexed by prize type. With the deport at 0 the neighbour is the card of 20
        // coins, so the coin entry must hold 20; with the deport at 1 the swap entry must hold 2.
        const int type = static_cast<int>(won.prizeType);
        EXPECT_EQ(MiniGame::instance->miniGamePrizes[type].qty, won.qty);
        // Without this, the message of this case would satisfy the check for "Saving Deport" in
        // the next one.
        log.Clear();
        // Back to the entry panel for the next case: give the bank up through the leave dialog.
        ASSERT_NO_FATAL_FAILURE(LeaveAndCollect());
    }
}

TEST_F(MiniGameTest, SafePagesAreGoldAndHoldNoDeportCard) {
    Start();
    OpenMiniGame();
    StartFreeRun();
    for (int n = 1; n <= 15; ++n) {
        GameCards* page = Play().currentCard.Get();
        ASSERT_EQ(Play().PlayCnt, n);
        const bool safe = n % 5 == 0;
        // Checks both directions: a safe page has no deport card, and every other page has one.
        EXPECT_EQ(DeportPosition() < 0, safe) << "page " << n;
        EXPECT_EQ(page->prizeCards[0]->CloseCard->pictureName, safe ? "ui/card_back_gold" : "ui/card_back")
            << "page " << n;
        // Taking a prize each time moves on by exactly one page, so 15 picks end on page 16.
        Pick(PrizePosition());
    }
    EXPECT_EQ(Play().PlayCnt, 16);
    // The strip's third label is the page on screen.
    std::vector<std::string> labels = Play().miniGamePage->Texts();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[2], "16");
}

TEST_F(MiniGameTest, DeportsDoubleThePriceAndTwoVideosAreOffered) {
    Start();
    Seconds(1);  // the rewarded video loads at start
    OpenMiniGame();
    // Set before the run, and equal to `coins` below, which follows the expected balance.
    Profile().Coin = 1000;
    StartFreeRun();

    struct Step {
        int price;
        bool videoShown;
        const char* pay;  // how the run goes on
    };
    int coins = 1000;
    // The price doubles after each way of going on, videos included. The offer ends after two
    // videos, so the fourth dialog has none. Coins pay the first and the last price: 1000 - 100 -
    // 800 leaves 100.
    for (const Step& step : {Step{100, true, "coins"}, Step{200, true, "video"}, Step{400, true, "video"},
                             Step{800, false, "coins"}}) {
        SCOPED_TRACE(step.price);
        PickADeport();
        EXPECT_EQ(Deport().CoinToContinue, step.price);
        EXPECT_EQ(TextOf("CoinToContinueTxt"), std::to_string(step.price));
        EXPECT_EQ(Visible("VideoAdBtn"), step.videoShown);
        // Kept to show that going on leads to the next page and does not repeat the one with the
        // deport.
        const int pages = Play().PlayCnt;
        if (std::string(step.pay) == "coins") {
            coins -= step.price;
            ASSERT_TRUE(Tap("OnCoinToContinueBtnClick"));
        } else {
            ASSERT_TRUE(Tap("OnVideoAdBtnClick"));
            Seconds(16);  // the house video pays after 15 s
            ASSERT_TRUE(Tap("AdClose"));
            Seconds(1);  // and the next one loads
        }
        Seconds(2);
        EXPECT_FALSE(Visible("MiniGameDeport"));
        EXPECT_EQ(Play().PlayCnt, pages + 1);
        // Checked after videos too, where the balance must stay the same, and once more in the
        // saved profile.
        EXPECT_EQ(Profile().Coin, coins);
        EXPECT_EQ(Saved().Coin, coins);
    }
    // Too few coins for the next price: nothing happens.
    Profile().Coin = 100;
    PickADeport();
    EXPECT_EQ(Deport().CoinToContinue, 1600);
    // The result of the tap is left open; what counts is that the dialog stays and the 100 coins
    // are untouched at a price of 1600.
    Tap("OnCoinToContinueBtnClick");
    Seconds(1);
    EXPECT_TRUE(Visible("MiniGameDeport"));
    EXPECT_EQ(Profile().Coin, 100);
}

TEST_F(MiniGameTest, GivingUpPaysNothingAndLeavingPaysTheWholeBank) {
    Start();
    OpenMiniGame();
    StartFreeRun();
    // A copy, not a reference, so it keeps the amounts from before the run.
    const Player before = Profile();
    PickADeport();
    const auto bank = MiniGame::instance->miniGamePrizes;
    int banked = 0;
    for (const MiniGamePrize& prize : bank)
        banked += prize.qty;
    // With an empty bank, a profile that did not change would not show that giving up pays
    // nothing.
    EXPECT_GT(banked, 0);
    ASSERT_TRUE(Tap("FlyOut(false)"));
    Seconds(1);
    EXPECT_TRUE(Visible("MiniGameMain"));
    EXPECT_FALSE(Visible("MiniGamePlay"));
    EXPECT_EQ(Profile().Coin, before.Coin);
    EXPECT_EQ(Profile().Diamond, before.Diamond);
    EXPECT_EQ(Profile().Power_2X + Profile().Power_Swap + Profile().Power_Reveal + Profile().Power_Eliminate,
              before.Power_2X + before.Power_Swap + before.Power_Reveal + before.Power_Eliminate);
    // The bank must be emptied as well, or the next run would start with the lost prizes.
    for (const MiniGamePrize& prize : MiniGame::instance->miniGamePrizes)
        EXPECT_EQ(prize.qty, 0);

    // A paid run played past a few pages and left through the confirmation.
    Profile().Diamond = 10;
    ASSERT_TRUE(Tap("OnPlayBtnClick(10)"));
    Seconds(1);
    EXPECT_EQ(Profile().Diamond, 0);
    // Six prizes take the run over the safe page 5 to page 7, so the bank mixes both kinds of
    // pages.
    for (int i = 0; i < 6; ++i)
        Pick(PrizePosition());
    // Copied before collecting, to compare the payout with what the bank held at the time of
    // leaving.
    const auto won = MiniGame::instance->miniGamePrizes;
    const Player start = Profile();
    ASSERT_TRUE(Tap("OnCollectBtnClick"));
    Seconds(0.5);
    EXPECT_TRUE(Visible("MiniGameQuit"));
    ASSERT_TRUE(Tap("OnClose(true)"));
    Seconds(0.5);
    EXPECT_FALSE(Visible("MiniGameQuit"));
    EXPECT_TRUE(Visible("MiniGameCollectReward"));
    ASSERT_TRUE(Tap("CollectRewardBtn"));
    Seconds(0.5);
    EXPECT_FALSE(Visible("MiniGameCollectReward"));
    EXPECT_TRUE(Visible("MiniGameMain"));
    const Player saved = Saved();
    // The same sums are checked for the profile in memory and for the saved one. The indexes are
    // the prize types: 0 diamonds, 1 coins, then the four powers.
    for (const Player* p : {static_cast<const Player*>(&Profile()), &saved}) {
        EXPECT_EQ(p->Diamond, start.Diamond + won[0].qty);
        EXPECT_EQ(p->Coin, start.Coin + won[1].qty);
        EXPECT_EQ(p->Power_2X, start.Power_2X + won[2].qty);
        EXPECT_EQ(p->Power_Swap, start.Power_Swap + won[3].qty);
        EXPECT_EQ(p->Power_Reveal, start.Power_Reveal + won[4].qty);
        EXPECT_EQ(p->Power_Eliminate, start.Power_Eliminate + won[5].qty);
    }
}

TEST_F(MiniGameTest, APaidRunNeedsTenDiamonds) {
    Start();
    ASSERT_TRUE(MiniGameManager::SubtractMiniGame());  // the free run was used
    struct Case {
        int diamonds;
        bool starts;
        int left;
    };
    // One diamond too few, exactly enough, and more than enough: 25 must leave 15, so the run
    // takes its price and not everything.
    for (const Case& c : {Case{9, false, 9}, Case{10, true, 0}, Case{25, true, 15}}) {
        SCOPED_TRACE(c.diamonds);
        // Set before the scene opens, because the paint of the button is read right after that,
        // with no tap in between.
        Profile().Diamond = c.diamonds;
        OpenMiniGame();
        EXPECT_TRUE(Visible("PaidPanel"));
        const bv::Color paint = engine->Find("PlayBtn2")->Get<bv::Image>()->color;
        // The button is plain white only when the player can afford the run; below 10 diamonds it
        // must be tinted.
        EXPECT_EQ(paint.r == 1 && paint.g == 1 && paint.b == 1, c.diamonds >= 10);
        // Not asserted, since with 9 diamonds nothing should start; the checks after it decide.
        Tap("OnPlayBtnClick(10)");
        Seconds(1);
        EXPECT_EQ(Visible("MiniGamePlay"), c.starts);
        EXPECT_EQ(Profile().Diamond, c.left);
        EXPECT_EQ(Saved().Diamond, c.starts ? c.left : Saved().Diamond);
        // A paid run must leave the counter of free runs alone, so it stays at 0.
        EXPECT_EQ(MiniGameManager::MiniGame, 0);
    }
}

TEST_F(MiniGameTest, TheBackKeyClosesWhatIsOnTopAndTheMusicPausesInTheScene) {
    Start();
    OpenMiniGame();
    ASSERT_NE(SoundManager::instance, nullptr);
    EXPECT_TRUE(SoundManager::instance->audioSource->Mute());
    StartFreeRun();
    // During a run the key only asks: it opens the leave dialog and keeps the run, and the next
    // press closes that dialog again.
    ASSERT_TRUE(bv::BackKey::Press());
    Seconds(0.5);
    EXPECT_TRUE(Visible("MiniGameQuit"));
    bv::BackKey::Press();
    Seconds(0.5);
    EXPECT_FALSE(Visible("MiniGameQuit"));
    EXPECT_TRUE(Visible("MiniGamePlay"));
    bv::BackKey::Press();
    Seconds(0.5);
    ASSERT_TRUE(Tap("OnClose(true)"));
    Seconds(0.5);
    bv::BackKey::Press();  // the collect dialog collects
    Seconds(0.5);
    EXPECT_TRUE(Visible("MiniGameMain"));
    // Nothing is open over the entry panel any more, so this press leaves the scene, and the music
    // must come back with the main menu.
    bv::BackKey::Press();
    Frames(2);
    EXPECT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    EXPECT_FALSE(SoundManager::instance->audioSource->Mute());
}

}  // namespace
