// The login calendar in a running game: the daily check against the last claim (new player, the
// same day, the next day, a missed day), the dialog's day panels, the claim and its saved grant
// for each kind, the week wrapping into the next calendar, the calendars as shipped and as bad
// text, and the main menu's hook. Network time is set on GameManager directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/rewards/DailyReward.h"
#include "game/rewards/DailyRewardCheck.h"
#include "game/rewards/DailyRewardInterface.h"
#include "game/rewards/DailyRewardPopUp.h"
#include "game/rewards/DailyRewards.h"
#include "game/rewards/LifeManager.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Times are whole seconds in an int. The largest offset added in these tests is 25 hours (90,000
// seconds), which keeps the sum well below the int limit of 2,147,483,647.
constexpr int kNow = 1'704'067'200;  // 2024-01-01 00:00:00 UTC
constexpr int kHour = 3600;

// Saved preferences outlive the engine: after engine.reset() a new Start() reads back what the
// previous run stored. Tests use that to play "the next day", and looped cases must write every
// counter they depend on again.
class DailyRewardTest : public SignInFixture {
  protected:
    // A fatal assertion in this helper leaves only the helper, not the test that called it.
    void Start() {
        StartGame();
        Frames(1);
        ASSERT_NE(GameManager::instance, nullptr);
    }
    // Gives a reference to the live profile, so a test that compares with earlier values has to
    // copy the Player before it acts.
    Player& Profile() { return GameManager::instance->Player; }
    // Decodes the saved text instead of looking at memory, which proves that a change was written.
    // Text that does not parse yields a default Player, so the comparison fails rather than the
    // read.
    Player Stored() { return bv::FromJsonText<Player>(Prefs().GetString("Player")).value_or(Player{}); }
    // Fractions of an hour survive until the cast to whole seconds: 30 hours stores kNow - 108000.
    void LastClaimHoursAgo(double hours) {
        Prefs().SetInt(DailyRewardCheck::LastClaimKey, kNow - static_cast<int>(hours * kHour));
    }
    // Runs the check at `now`; the dialog, when it opened, after its first frame.
    DailyRewardPopUp* Check(int now = kNow) {
        // The time has to be set before Run(), which measures the last claim against it. The
        // return value of Run() must then agree with whether a dialog exists, so a null result
        // also means that Run() reported false.
        GameManager::instance->ServerDateTime = now;
        bool opened = DailyRewardCheck::Run();
        Frames(1);
        DailyRewardPopUp* popUp = Dialog();
        EXPECT_EQ(opened, popUp != nullptr);
        return popUp;
    }
    // Looks the dialog up by node name every time, so the result turns null once the closing
    // animation has removed it. Pointers taken earlier must not be used after that.
    DailyRewardPopUp* Dialog() {
        bv::Node* node = engine->Find("DailyRewardsDialog");
        return node ? node->Get<DailyRewardPopUp>() : nullptr;
    }
    // Uses at(), so an index beyond the panels throws instead of reading past the end.
    DailyReward& Panel(DailyRewardPopUp& popUp, int index) { return *popUp.RewardPanel.at(index); }
    std::string DayText(DailyRewardPopUp& popUp, int index) { return Panel(popUp, index).DayTxt->text; }
    bool TickShown(DailyRewardPopUp& popUp, int index) { return Panel(popUp, index).Tick->ActiveSelf(); }
    // Counts 60 frames to a second. The cast drops any fraction and the extra frame makes up for
    // it, so 0.2 seconds runs 13 frames and the wait is not cut short.
    void Seconds(double s) { Frames(static_cast<int>(s * 60) + 1); }
    // Taps collect and lets the claim and the closing run to the end.
    void Claim(DailyRewardPopUp& popUp) {
        ASSERT_TRUE(popUp.CollectBtn->Click());
        // The claim animation takes 1.8 seconds and the closing starts after it; the last 0.1 is a
        // margin. Checks on the saved grant belong after this wait, because nothing is granted
        // before the animation ends.
        Seconds(1.8 + DailyRewardPopUp::CloseSeconds + 0.1);
        EXPECT_EQ(Dialog(), nullptr);
    }

    bv::LogCapture log;
};

TEST_F(DailyRewardTest, ANewPlayerIsOfferedDayOneOfTheFirstCalendar) {
    Start();
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    // With no earlier claim the check stores one that lies 86,401 seconds back. That is one second
    // over a day, so the reward is due, and still under two days, so the series is not reset.
    EXPECT_EQ(Prefs().GetInt(DailyRewardCheck::LastClaimKey), kNow - 86401);
    EXPECT_EQ(Profile().DailyReward, 1);
    EXPECT_EQ(Profile().DailyRewardSlot, 1);
    EXPECT_EQ(popUp->ActiveRewardIndex, 0);
    ASSERT_EQ(popUp->RewardPanel.size(), 7u);
    EXPECT_EQ(DayText(*popUp, 0), "Today");
    EXPECT_EQ(Panel(*popUp, 0).PanelImg->picture, Panel(*popUp, 0).ActiveClaimPanelImg);
    EXPECT_EQ(Panel(*popUp, 0).RewardTxt->text, "20 coins");
    // The days after today keep their number, the unclaimed background and a hidden tick. Panel
    // index i stands for day i + 1.
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(DayText(*popUp, i), "Day " + std::to_string(i + 1));
        EXPECT_EQ(Panel(*popUp, i).PanelImg->picture, Panel(*popUp, i).UnClaimedPanelImg);
        EXPECT_FALSE(TickShown(*popUp, i));
    }
    EXPECT_EQ(Panel(*popUp, 6).RewardTxt->text, "A treasure chest");
    EXPECT_TRUE(log.Contains("Daily reward check at network time " + std::to_string(kNow)));
}

TEST_F(DailyRewardTest, TheTimeSinceTheLastClaimDecidesTheDialogAndTheSeries) {
    struct Case {
        double hoursAgo;
        bool opens;
        int activeDay;  // Player.DailyReward after the check
    };
    // Both limits are strict: exactly one day is not yet due, exactly two days keep the series.
    for (Case c : std::vector<Case>{{20, false, 4},
                                    {24, false, 4},
                                    {30, true, 4},
                                    {48, true, 4},
                                    {49, true, 1},
                                    {24 * 9, true, 1}}) {
        // In seconds, 24 hours is 86,400 and not yet more than a day, 48 hours is 172,800 and not
        // yet more than two, while 49 hours is 176,400 and sends day 4 back to day 1.
        SCOPED_TRACE(c.hoursAgo);
        Start();
        Profile().DailyReward = 4;
        Profile().DailyRewardSlot = 2;
        LastClaimHoursAgo(c.hoursAgo);
        DailyRewardPopUp* popUp = Check();
        EXPECT_EQ(popUp != nullptr, c.opens);
        EXPECT_EQ(Profile().DailyReward, c.activeDay);
        // A missed day restarts the week inside the same calendar; the slot stays at 2 in every
        // case.
        EXPECT_EQ(Profile().DailyRewardSlot, 2);
        if (popUp) {
            EXPECT_EQ(popUp->ActiveRewardIndex, c.activeDay - 1);
            EXPECT_EQ(DayText(*popUp, c.activeDay - 1), "Today");
            // Runs over the days before today: three panels when day 4 is active, none when the
            // series has restarted at day 1. A claimed panel loses its reward text as well as
            // gaining the tick.
            for (int i = 0; i < c.activeDay - 1; ++i) {
                EXPECT_TRUE(TickShown(*popUp, i));
                EXPECT_EQ(Panel(*popUp, i).RewardTxt->text, "");
                EXPECT_EQ(Panel(*popUp, i).PanelImg->picture, Panel(*popUp, i).ClaimedPanelImg);
            }
        }
        // Ends this game so that the next case starts a new one.
        engine.reset();
    }
}

TEST_F(DailyRewardTest, AClaimIsStoredSavedAndNotOfferedAgainTheSameDay) {
    Start();
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    // The first tap disables the button before any frame runs, which is why the second Click()
    // reports false.
    ASSERT_TRUE(popUp->CollectBtn->Click());
    EXPECT_FALSE(popUp->CollectBtn->interactable);
    EXPECT_FALSE(popUp->CollectBtn->Click());
    popUp->OnClaimBtnClick();  // a second claim by any way does nothing
    // The claim time is stored at the tap, while the coins come only after the animation. From
    // this moment the day counts as claimed.
    EXPECT_EQ(Prefs().GetInt(DailyRewardCheck::LastClaimKey), kNow);

    // The grant comes at the end of the claim's animation, once.
    Seconds(1.7);
    // At 1.7 seconds the 1.8 second animation is still running, so the starting 40 coins are
    // unchanged. The next 0.2 seconds pass its end and add day one's 20, giving 60.
    EXPECT_EQ(Profile().Coin, 40);
    Seconds(0.2);
    EXPECT_EQ(Profile().Coin, 60);
    EXPECT_EQ(Stored().Coin, 60);
    EXPECT_EQ(Stored().DailyReward, 2);
    EXPECT_EQ(Stored().DailyRewardSlot, 1);
    // Running on through the closing must not grant a second time, so the coins are compared again
    // once the dialog is gone.
    Seconds(DailyRewardPopUp::CloseSeconds + 0.1);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Profile().Coin, 60);

    EXPECT_EQ(Check(kNow), nullptr);
    EXPECT_EQ(Check(kNow + 20 * kHour), nullptr);

    // The next day's start offers day 2 with day 1 ticked.
    engine.reset();
    Start();
    EXPECT_EQ(Profile().DailyReward, 2);
    // The extra second matters: exactly 24 hours after the claim the next day would not be due
    // yet.
    popUp = Check(kNow + 24 * kHour + 1);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->ActiveRewardIndex, 1);
    EXPECT_TRUE(TickShown(*popUp, 0));
    EXPECT_EQ(DayText(*popUp, 1), "Today");
}

// The back key is the collect button's second way in: it claims the day once and the dialog goes.
TEST_F(DailyRewardTest, TheBackKeyCollectsTheDayAndClosesTheDialog) {
    Start();
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    // The press must report that it was handled, and its effects are the same as those of a tap:
    // the claim is marked, the button is disabled and the time is stored at once.
    ASSERT_TRUE(bv::BackKey::Press());
    EXPECT_TRUE(popUp->Claimed());
    EXPECT_FALSE(popUp->CollectBtn->interactable);
    EXPECT_EQ(Prefs().GetInt(DailyRewardCheck::LastClaimKey), kNow);
    bv::BackKey::Press();  // during the claim: nothing more
    Seconds(1.8 + DailyRewardPopUp::CloseSeconds + 0.1);
    EXPECT_EQ(Dialog(), nullptr);
    // 40 + 20 shows a single grant even though the key was pressed twice.
    EXPECT_EQ(Profile().Coin, 60);
    EXPECT_EQ(Stored().DailyReward, 2);
}

TEST_F(DailyRewardTest, EachKindIsGrantedAndSaved) {
    struct Case {
        const char* kind;
        int quantity;
        // A pointer to the Player member the kind should raise, so one loop can read the same
        // field from the live and from the stored profile. Lives are not part of Player and are
        // saved under their own key.
        int Player::*field;  // null: the lives counter
        int before, after;
    };
    for (Case c : std::vector<Case>{{"coin", 25, &Player::Coin, 40, 65},
                                    {"heart", 3, nullptr, 9, 12},
                                    {"power50%", 2, &Player::Power_Eliminate, 3, 5},
                                    {"power2x", 2, &Player::Power_2X, 3, 5}}) {
        SCOPED_TRACE(c.kind);
        Start();
        LifeManager::Life = 9;
        Profile().DailyReward = 3;
        // Calls the grant directly, without dialog or animation, so the result can be checked with
        // no frames in between. The day counter moves from 3 to 4 whatever the kind.
        DailyReward::AssignReward(c.kind, c.quantity);
        int now = c.field ? Profile().*c.field : LifeManager::Life;
        EXPECT_EQ(now, c.after);
        if (c.field)
            EXPECT_EQ(Stored().*c.field, c.after);
        else
            EXPECT_EQ(Prefs().GetInt("Life"), c.after);
        EXPECT_EQ(Stored().DailyReward, 4);
        engine.reset();
    }
}

TEST_F(DailyRewardTest, AnUnknownKindGrantsNothingAndTheDayStillMovesOn) {
    Start();
    // A copy, since Profile() would follow the change. Unlike the coins, the day counter must
    // differ from it afterwards by exactly one.
    Player before = Profile();
    DailyReward::AssignReward("gold", 100);
    EXPECT_EQ(Profile().Coin, before.Coin);
    EXPECT_EQ(Profile().Diamond, before.Diamond);
    EXPECT_EQ(Stored().DailyReward, before.DailyReward + 1);
    EXPECT_TRUE(log.Contains("Daily reward of unknown kind 'gold' grants nothing"));
}

TEST_F(DailyRewardTest, TheWeekWrapsIntoTheNextCalendar) {
    struct Case {
        int day, slot;
        int nextDay, nextSlot;
    };
    // Only day 7 changes the slot: 7/1 becomes 1/2, and 7/3 goes round to 1/1 because there are
    // three calendars. Earlier days just count up, as 6/3 does to 7/3.
    for (Case c : std::vector<Case>{{6, 3, 7, 3}, {7, 3, 1, 1}, {7, 1, 1, 2}, {7, 2, 1, 3}, {1, 2, 2, 2}}) {
        SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.slot));
        Start();
        Profile().DailyReward = c.day;
        Profile().DailyRewardSlot = c.slot;
        DailyReward::AssignReward("coin", 1);
        EXPECT_EQ(Stored().DailyReward, c.nextDay);
        EXPECT_EQ(Stored().DailyRewardSlot, c.nextSlot);
        engine.reset();
    }
}

TEST_F(DailyRewardTest, TheSeventhDayOpensTheChestAndTheNextDayStartsTheNextCalendar) {
    Start();
    // The chest prize grants its own contents when opened; the calendar only opens it.
    if (!engine->HasPrefab(DailyReward::ChestResource))
        engine->RegisterPrefab(DailyReward::ChestResource, [](bv::Node&) {});
    Profile().DailyReward = 7;
    Profile().DailyRewardSlot = 3;
    // 25 hours is over one day and under two, so the reward is due and day 7 is kept.
    LastClaimHoursAgo(25);
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->ActiveRewardIndex, 6);
    EXPECT_EQ(DayText(*popUp, 6), "Today");
    // A chest has one picture for both states, so even today's panel shows the one named inactive.
    EXPECT_EQ(Panel(*popUp, 6).RewardIcon->picture, popUp->RewardInterface->ChestInctiveImg);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(TickShown(*popUp, i));
    Player before = Profile();
    Claim(*popUp);
    EXPECT_NE(engine->Find("Canvas-Chest"), nullptr);
    EXPECT_EQ(Profile().Coin, before.Coin);
    EXPECT_EQ(Stored().DailyReward, 1);
    EXPECT_EQ(Stored().DailyRewardSlot, 1);

    engine.reset();
    Start();
    // The claim above was stored at kNow, so this check lies 25 hours after it.
    popUp = Check(kNow + 25 * kHour);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->ActiveRewardIndex, 0);
    EXPECT_EQ(Panel(*popUp, 0).RewardTxt->text, "20 coins");  // calendar 1's first day
}

// Reads the shipped third calendar, so changing its sixth entry changes both the text and the 10 +
// 5 lives expected here. Day 6 moves to 7 without leaving slot 3.
TEST_F(DailyRewardTest, ClaimingTheSixthDayOfTheThirdCalendarPaysItsHearts) {
    Start();
    Profile().DailyReward = 6;
    Profile().DailyRewardSlot = 3;
    LifeManager::Life = 10;
    LastClaimHoursAgo(26);
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(Panel(*popUp, 5).RewardTxt->text, "5 extra lives");
    Claim(*popUp);
    EXPECT_EQ(LifeManager::Life, 15);
    EXPECT_EQ(Stored().DailyReward, 7);
    EXPECT_EQ(Stored().DailyRewardSlot, 3);
}

TEST_F(DailyRewardTest, OutOfRangeCountersAreReadAsTheFirstDayOfTheFirstCalendar) {
    for (auto [day, slot] : std::vector<std::pair<int, int>>{{0, 0}, {-3, -1}, {9, 5}}) {
        Start();
        Profile().DailyReward = day;
        Profile().DailyRewardSlot = slot;
        // 30 hours would keep a valid series, so the return to day 1 can only come from the range
        // check and not from a missed day.
        LastClaimHoursAgo(30);
        DailyRewardPopUp* popUp = Check();
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(Profile().DailyReward, 1);
        EXPECT_EQ(Profile().DailyRewardSlot, 1);
        EXPECT_EQ(popUp->ActiveRewardIndex, 0);
        engine.reset();
    }
}

TEST_F(DailyRewardTest, TodaysPanelPulsesFromThreeAndAHalfSecondsUntilTheClaim) {
    Start();
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    Seconds(3.3);
    // The handle expires when no pulse is running. The waits of 3.3 and then 0.3 seconds fall on
    // either side of the 3.5 second start.
    EXPECT_TRUE(popUp->RewardAnimation.expired());
    Seconds(0.3);
    EXPECT_FALSE(popUp->RewardAnimation.expired());
    ASSERT_TRUE(popUp->CollectBtn->Click());
    // No frame runs between the tap and this line, so the claim itself has to stop the pulse.
    EXPECT_TRUE(popUp->RewardAnimation.expired());
}

TEST_F(DailyRewardTest, SpritesFollowTheKind) {
    Start();
    DailyRewardPopUp* popUp = Check();
    ASSERT_NE(popUp, nullptr);
    const DailyRewardInterface& s = *popUp->RewardInterface;
    struct Case {
        const char* kind;
        bv::PicturePtr active, inactive;
    };
    for (const Case& c : std::vector<Case>{{"coin", s.CoinActiveImg, s.CoinInctiveImg},
                                           {"heart", s.HeartActiveImg, s.HeartInctiveImg},
                                           {"power50%", s.Power50ActiveImg, s.Power50InctiveImg},
                                           {"power2x", s.Power2XActiveImg, s.Power2XInctiveImg},
                                           {"chest", s.ChestInctiveImg, s.ChestInctiveImg},
                                           {"diamond", nullptr, nullptr}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(popUp->GetActiveSprite(c.kind, true), c.active);
        EXPECT_EQ(popUp->GetActiveSprite(c.kind, false), c.inactive);
    }
    // If both pictures had failed to load, the comparisons above would still pass with null on
    // both sides; these lines rule that out for the coin.
    EXPECT_NE(s.CoinInctiveImg, nullptr);
    EXPECT_NE(s.CoinInctiveImg, s.CoinActiveImg);
    EXPECT_EQ(s.CoinInctiveImg->width, s.CoinActiveImg->width);
}

TEST_F(DailyRewardTest, TheShippedCalendarsHoldSevenDaysOfKnownKinds) {
    for (int slot = 1; slot <= DailyRewardsData::Calendars; ++slot) {
        SCOPED_TRACE(slot);
        auto calendar = DailyRewardsData::Load(slot);
        ASSERT_TRUE(calendar);
        ASSERT_EQ(calendar->Items.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            const DailyRewards& entry = calendar->Items[i];
            // Entries must be stored in day order, because a panel's index is its day minus one.
            EXPECT_EQ(entry.day, i + 1);
            EXPECT_GT(entry.quantity, 0);
            EXPECT_FALSE(entry.description.empty());
            EXPECT_TRUE(entry.reward == "coin" || entry.reward == "heart" || entry.reward == "power50%" ||
                        entry.reward == "power2x" || entry.reward == "chest")
                << entry.reward;
        }
    }
}

TEST(DailyRewardsData, BadCalendarTextIsRefusedWithItsReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The cases are cut-off text, an empty list, an object without the list, a wrong type reported
    // with its entry and field, and a fractional quantity. Only a fragment of each message is
    // compared, so its wording can change around that.
    for (Case c : std::vector<Case>{{"[{\"day\": 1", "not JSON"},
                                    {"[]", "no entries"},
                                    {"{\"day\": 1}", "Items"},
                                    {"[{\"day\": \"one\", \"reward\": \"coin\"}]", "Items[0].day"},
                                    {"[{\"day\": 1, \"quantity\": 2.5}]", "quantity"}}) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(DailyRewardsData::Parse(c.text, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    auto good =
        DailyRewardsData::Parse(R"([{"day":1,"reward":"coin","quantity":5,"description":"5 coins"}])");
    // A bare array is accepted as the whole calendar and ends up in Items.
    ASSERT_TRUE(good);
    EXPECT_EQ(good->Items.at(0).reward, "coin");
    EXPECT_EQ(good->Items.at(0).quantity, 5);
}

TEST_F(DailyRewardTest, TheMainMenusFirstNetworkTimeOpensTheDialogAndTheClaimRefreshesTheMenu) {
    StartSettled();
    LevelManager::instance->LoadLevel("01_MainMenu");
    Frames(1);
    ASSERT_NE(MainMenuManager::instance, nullptr);
    EXPECT_EQ(Dialog(), nullptr);  // no network time in this test: no check yet

    GameManager::instance->ServerDateTime = kNow;
    // Stops the test when the menu has not set its hook, since the next line calls it.
    ASSERT_TRUE(MainMenuManager::instance->dailyRewardCheck);
    MainMenuManager::instance->dailyRewardCheck();
    Frames(1);
    DailyRewardPopUp* popUp = Dialog();
    ASSERT_NE(popUp, nullptr);
    // The dialog hangs directly from the scene root and not from a node of the menu.
    EXPECT_EQ(popUp->GetNode()->Parent(), &engine->SceneRoot());
    Claim(*popUp);
    bv::Node* coins = engine->Find("CoinTxt");
    ASSERT_NE(coins, nullptr);
    // The label reads 60 only if the menu was refreshed after the grant; the profile alone would
    // not show that.
    EXPECT_EQ(coins->Get<bv::Text>()->text, "60");
}

}  // namespace
