// The prize wheel in a running game: the sector under the pointer for given angles, the free
// spin counter (first start, spend, regeneration, catch-up, the hub's counter), whole spins by
// taps with a seeded random source (free, video over the house ads, diamonds), each prize paid
// and saved, the collect with the mission count, the pointer's peg ticks and closing.
#include "game/rewards/DailySpinWheel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/rewards/LifeManager.h"
#include "game/rewards/SpinWheelManager.h"
#include "game/rewards/SpinWheelPrize.h"
#include "game/rewards/SpinWheelStoper.h"
#include "tests/unit/game/GameFixture.h"

namespace {

constexpr int kStart = 1'800'000'000;

// The distance of two angles around the circle.
float AngleGap(float a, float b) {
    float gap = SpinWheelPrize::NormalizeAngle(a - b);
    return std::min(gap, 360 - gap);
}

class SpinWheelTest : public GameFixture {
  protected:
    void TearDown() override {
        MainMenuManager::SpinWheelCounter = nullptr;
        GameFixture::TearDown();
    }
    // Starts the game with the given stored spin counter (absent when `spin` is negative).
    void StartWith(int spin, int nextSpin = kStart + 3600) {
        bv::PreferenceStore::Open(dir / "prefs.json");
        if (spin >= 0) {
            Prefs().SetInt("Spin", spin);
            Prefs().SetInt("nextSpin", nextSpin);
        }
        Prefs().Flush();
        StartGame();
        Frames(1);
        bv::Random::Seed(42);
    }
    DailySpinWheel* Open() {
        bv::Node* node = engine->Instantiate(DailySpinWheel::Resource, engine->SceneRoot());
        EXPECT_NE(node, nullptr);
        EXPECT_EQ(node ? node->Name() : "", "DailySpinDialog");
        return node ? node->Get<DailySpinWheel>() : nullptr;
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60) + 1); }
    bool Visible(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->ActiveInHierarchy();
    }
    bv::Button* ButtonOf(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node ? node->Get<bv::Button>() : nullptr;
    }
    // A tap on the active, interactable button called `name`.
    bool Tap(const std::string& name) {
        bv::Button* button = ButtonOf(name);
        if (!button || !button->GetNode()->ActiveInHierarchy())
            return false;
        return button->Click();
    }
    // Spins with the button `name` and waits until the collect panel shows.
    void SpinAndWaitForPrize(DailySpinWheel& wheel, const std::string& name) {
        ASSERT_TRUE(Tap(name));
        ASSERT_TRUE(wheel.spinning);
        for (int i = 0; i < 60 * 20 && !Visible("CollectPanel"); ++i)
            Frames(1);
        ASSERT_TRUE(Visible("CollectPanel"));
        ASSERT_NE(wheel.PendingPrize(), nullptr);
    }
    float Rotation(DailySpinWheel& wheel) { return wheel.Wheel->GetNode()->transform.rotation; }
    Player& Profile() { return GameManager::instance->Player; }
    Player SavedProfile() { return bv::FromJsonText<Player>(Prefs().GetString("Player")).value_or(Player{}); }
    void GiveMissions() {
        GameManager::instance->Missions.Items = {Mission{"8", "Collect 2 prizes from the prize wheel", 2, 0},
                                                 Mission{"3", "Answer 5 about Europe", 5, 0}};
    }
    bv::LogCapture log;
};

TEST(SpinWheelPrizeTest, TheSectorAndSnapForAnAngle) {
    struct Case {
        float angle;
        int slot;
        float snap;
    };
    for (const Case& c :
         {Case{0, 0, 0},     Case{17.9f, 0, 0},    Case{18, 1, 43},       Case{63.99f, 1, 43},
          Case{64, 2, 88},   Case{107.9f, 2, 88},  Case{108, 3, 132},     Case{153.9f, 3, 132},
          Case{154, 4, 177}, Case{198.9f, 4, 177}, Case{199, 5, 222},     Case{243.9f, 5, 222},
          Case{244, 6, 267}, Case{287.9f, 6, 267}, Case{288, 7, 311},     Case{334.9f, 7, 311},
          Case{335, 0, 360}, Case{340, 0, 360},    Case{359.99f, 0, 360}, Case{360, 0, 0},
          Case{-20, 0, 360}, Case{-342, 1, 43},    Case{738, 1, 43},      Case{NAN, 0, 0}}) {
        SCOPED_TRACE(c.angle);
        const SpinWheelPrize& prize = SpinWheelPrize::At(c.angle);
        EXPECT_EQ(prize.slot, c.slot);
        EXPECT_EQ(prize.SnapAngle(c.angle), c.snap);
    }
    // The sectors cover the circle without gaps, in slot order, with the table's widths.
    const auto& table = SpinWheelPrize::Table();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(table[i].slot, i);
        EXPECT_EQ(table[i].to, table[(i + 1) % 8].from + (i == 7 ? 360 : 0));
    }
    EXPECT_EQ(table[0].to - table[0].from, 43);
    EXPECT_EQ(table[7].to - table[7].from, 47);
}

TEST(SpinWheelStoperTest, PegsPassingThePointer) {
    struct Case {
        float pointer, from, to;
        int passed;
    };
    const std::vector<float> pegs{0, 90};
    for (const Case& c : {Case{0, 0, 45, 0}, Case{0, 0, 360, 2}, Case{0, 260, 280, 1}, Case{0, 280, 260, 1},
                          Case{0, 10, 100, 0}, Case{0, 0, 3600, 20}, Case{0, -1, 1, 1}, Case{45, 0, 50, 1},
                          Case{0, 30, 30, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(SpinWheelStoper::PegsPassing(pegs, c.pointer, c.from, c.to), c.passed);
    }
    EXPECT_FLOAT_EQ(SpinWheelStoper::PegAngle({0, 10}), 0);
    EXPECT_FLOAT_EQ(SpinWheelStoper::PegAngle({10, 0}), 90);
    EXPECT_FLOAT_EQ(SpinWheelStoper::PegAngle({-10, 0}), -90);
}

TEST_F(SpinWheelTest, ThePointerReadsTheWheelsClockwiseRotationBackwards) {
    StartWith(1);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    // The pointer stands at 12 o'clock of the wheel.
    EXPECT_EQ(wheel->stopper->Direction(), 0);
    struct Case {
        float rotation;  // of the wheel node, clockwise on screen
        float angle;
        int slot;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{-18, 18, 1}, Case{-17.9f, 17.9f, 0}, Case{20, 340, 0}, Case{-43, 43, 1},
          Case{-88, 88, 2}, Case{90, 270, 6}, Case{-2160 - 222, 222, 5}, Case{2160 + 49, 311, 7}}) {
        SCOPED_TRACE(c.rotation);
        wheel->Wheel->GetNode()->transform.rotation = c.rotation;
        EXPECT_NEAR(wheel->PointerAngle(), c.angle, 1e-3);
        EXPECT_EQ(SpinWheelPrize::At(wheel->PointerAngle()).slot, c.slot);
    }
    // The slot's prize picture lies under the pointer when its sector's middle does.
    for (const SpinWheelPrize& prize : SpinWheelPrize::Table()) {
        wheel->SetPointerAngle((prize.from + prize.to) / 2);
        bv::Vec2 at = wheel->items[prize.slot]->GetNode()->transform.anchoredPosition;
        float onScreen = SpinWheelStoper::PegAngle(at) + Rotation(*wheel);
        EXPECT_NEAR(AngleGap(onScreen, 0), 0, 0.01f) << prize.slot;
    }
}

TEST_F(SpinWheelTest, TheFirstStartHoldsOneSpinAndTheHubReadsReady) {
    StartWith(-1);
    EXPECT_EQ(Prefs().GetInt("Spin", -1), 1);
    EXPECT_EQ(Prefs().GetInt("nextSpin", -1), kStart + 3600);
    ASSERT_TRUE(MainMenuManager::SpinWheelCounter);
    auto state = MainMenuManager::SpinWheelCounter();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->count, 1);
    EXPECT_EQ(state->max, 1);
}

TEST_F(SpinWheelTest, AFreeSpinStartsTheHourAndTheSpinComesBackAfterIt) {
    StartWith(-1);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    int now = SpinWheelManager::UnixTimestamp();
    ASSERT_TRUE(Tap("StartBtn"));
    EXPECT_EQ(SpinWheelManager::Spin, 0);
    EXPECT_EQ(Prefs().GetInt("Spin"), 0);
    EXPECT_EQ(Prefs().GetInt("nextSpin"), now + 3600);
    EXPECT_EQ(MainMenuManager::SpinWheelCounter()->secondsRemaining, 3600);
    EXPECT_FALSE(ButtonOf("StartBtn")->interactable);
    EXPECT_FALSE(ButtonOf("CloseBtn")->interactable);
    // The free spin is gone: the start button does nothing more.
    EXPECT_FALSE(Tap("StartBtn"));

    // One hour later the one-second step brings it back and the timer keeps its phase.
    bv::DeviceClock::Advance(3600);
    Seconds(1.1);
    EXPECT_EQ(SpinWheelManager::Spin, 1);
    EXPECT_EQ(Prefs().GetInt("Spin"), 1);
    EXPECT_EQ(Prefs().GetInt("nextSpin"), now + 7200);
}

TEST_F(SpinWheelTest, ASpinOwedForALongAbsenceIsPaidOnceWhenTheNextSceneStarts) {
    StartWith(0, kStart - 7200);  // due two hours ago
    EXPECT_EQ(SpinWheelManager::Spin, 1);
    EXPECT_EQ(SpinWheelManager::nextSpin, kStart - 3600);
    EXPECT_EQ(Prefs().GetInt("nextSpin"), kStart - 3600);
    // At the cap the step does nothing, however long the wait.
    bv::DeviceClock::Advance(10'000);
    Seconds(1.1);
    EXPECT_EQ(SpinWheelManager::Spin, 1);
    EXPECT_EQ(SpinWheelManager::nextSpin, kStart - 3600);
}

TEST_F(SpinWheelTest, AWholeFreeSpinPaysItsSectorsPrizeAndCollectingCountsTheMissionOnce) {
    StartWith(1);
    GiveMissions();
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    EXPECT_TRUE(Visible("StartBtn"));
    EXPECT_FALSE(Visible("VideoBtn"));
    EXPECT_FALSE(Visible("DiamondBtn"));
    const Player before = Profile();
    const int lives = LifeManager::Life;

    SpinAndWaitForPrize(*wheel, "StartBtn");
    const SpinWheelPrize& prize = *wheel->PendingPrize();
    // The pointer ticked on the pegs along the way, and the wheel rests on the snap angle.
    EXPECT_GT(wheel->stopper->Contacts(), 2000 / 45);
    EXPECT_TRUE(log.Contains("Play Sound"));
    EXPECT_NEAR(AngleGap(wheel->PointerAngle(), prize.snap), 0, 1e-3);
    EXPECT_EQ(engine->Find("ItemTxt")->Get<bv::Text>()->text, prize.label);
    EXPECT_EQ(engine->Find("ItemImage")->Get<bv::Image>()->picture, wheel->items[prize.slot]->picture);
    Seconds(0.1);
    EXPECT_EQ(wheel->Wheel->color.r, 0.5f);  // greyed behind the collect panel

    // Paid once, in memory and in the store.
    int coins = Profile().Coin - before.Coin, gotLives = LifeManager::Life - lives;
    int power = (Profile().Power_2X - before.Power_2X) + (Profile().Power_Reveal - before.Power_Reveal) +
                (Profile().Power_Eliminate - before.Power_Eliminate);
    EXPECT_EQ(coins + gotLives + power, prize.amount);
    EXPECT_EQ(SavedProfile().Coin, Profile().Coin);
    EXPECT_EQ(Prefs().GetInt("Life"), LifeManager::Life);

    ASSERT_TRUE(Tap("CollectBtn"));
    ASSERT_TRUE(Tap("CollectBtn"));  // a second press while the panel closes counts nothing
    EXPECT_TRUE(wheel->isCollected);
    EXPECT_EQ(GameManager::instance->Missions.Items[0].quantityReached, 1);
    EXPECT_EQ(GameManager::instance->Missions.Items[1].quantityReached, 0);
    auto saved = bv::FromJsonText<DailyMissions>(Prefs().GetString("Mission"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Items[0].quantityReached, 1);
    Seconds(0.5);
    EXPECT_FALSE(Visible("CollectPanel"));
    // No free spin left: the video offer shows, the close button works again.
    EXPECT_FALSE(Visible("StartBtn"));
    EXPECT_TRUE(Visible("VideoBtn"));
    EXPECT_TRUE(ButtonOf("CloseBtn")->interactable);
    EXPECT_EQ(wheel->Wheel->color.r, 1.f);
    EXPECT_EQ(Profile().Coin - before.Coin, coins);  // collecting pays nothing more
}

struct PrizeCase {
    const char* name;
    float angle;  // resting angle under the pointer
    int slot;
    float snapsTo;
    int coins, lives, power2x, reveal, eliminate;
};

class SpinWheelPrizePaid : public SpinWheelTest, public ::testing::WithParamInterface<PrizeCase> {};

TEST_P(SpinWheelPrizePaid, TheRestingAngleDecidesSnapsAndPays) {
    const PrizeCase& c = GetParam();
    StartWith(1);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    const Player before = Profile();
    const int lives = LifeManager::Life;
    wheel->SetPointerAngle(c.angle);
    wheel->getItemName();
    ASSERT_NE(wheel->PendingPrize(), nullptr);
    EXPECT_EQ(wheel->PendingPrize()->slot, c.slot);

    EXPECT_EQ(Profile().Coin - before.Coin, c.coins);
    EXPECT_EQ(LifeManager::Life - lives, c.lives);
    EXPECT_EQ(Profile().Power_2X - before.Power_2X, c.power2x);
    EXPECT_EQ(Profile().Power_Reveal - before.Power_Reveal, c.reveal);
    EXPECT_EQ(Profile().Power_Eliminate - before.Power_Eliminate, c.eliminate);
    EXPECT_EQ(Profile().Power_Swap, before.Power_Swap);
    EXPECT_EQ(Profile().Diamond, before.Diamond);
    Player saved = SavedProfile();
    EXPECT_EQ(saved.Coin, Profile().Coin);
    EXPECT_EQ(saved.Power_2X, Profile().Power_2X);
    EXPECT_EQ(saved.Power_Reveal, Profile().Power_Reveal);
    EXPECT_EQ(saved.Power_Eliminate, Profile().Power_Eliminate);
    EXPECT_EQ(Prefs().GetInt("Life"), LifeManager::Life);

    // Halfway through the 2 s snap the wheel is halfway along the short way.
    Seconds(1);
    EXPECT_NEAR(wheel->PointerAngle(), SpinWheelPrize::NormalizeAngle((c.angle + c.snapsTo) / 2), 0.5f);
    Seconds(1.5);
    EXPECT_NEAR(AngleGap(wheel->PointerAngle(), c.snapsTo), 0, 1e-3);
    EXPECT_TRUE(Visible("CollectPanel"));
}

INSTANTIATE_TEST_SUITE_P(Sectors, SpinWheelPrizePaid,
                         ::testing::Values(PrizeCase{"DoubleScoreSnapsBack", 17.9f, 0, 0, 0, 0, 1, 0, 0},
                                           PrizeCase{"DoubleScoreSnapsForward", 340, 0, 360, 0, 0, 1, 0, 0},
                                           PrizeCase{"LifeFromEighteen", 18, 1, 43, 0, 1, 0, 0, 0},
                                           PrizeCase{"TenCoins", 100, 2, 88, 10, 0, 0, 0, 0},
                                           PrizeCase{"ThreeReveals", 120, 3, 132, 0, 0, 0, 3, 0},
                                           PrizeCase{"OneEliminate", 198, 4, 177, 0, 0, 0, 0, 1},
                                           PrizeCase{"ThirtyFiveCoins", 199, 5, 222, 35, 0, 0, 0, 0},
                                           PrizeCase{"LifeAtTheCapGoesPastIt", 250, 6, 267, 0, 1, 0, 0, 0},
                                           PrizeCase{"TwentyFiveCoins", 334, 7, 311, 25, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A video skipped before its reward, or none ready to show, spins nothing and uses the offer up:
// the diamond offer takes the video button's place at once, and the used offer asks for no video.
TEST_F(SpinWheelTest, ASkippedOrMissingVideoSpinsNothingAndTheDiamondOfferShows) {
    for (bool videoReady : {true, false}) {
        SCOPED_TRACE(videoReady ? "skipped video" : "no video ready");
        StartWith(0);
        if (videoReady)
            Seconds(1);  // the rewarded video loads at start
        DailySpinWheel* wheel = Open();
        ASSERT_NE(wheel, nullptr);
        Frames(1);
        EXPECT_FALSE(Visible("StartBtn"));
        EXPECT_TRUE(Visible("VideoBtn"));
        EXPECT_FALSE(Visible("DiamondBtn"));
        const Player before = Profile();
        ASSERT_TRUE(Tap("VideoBtn"));
        Frames(1);
        if (videoReady) {
            ASSERT_NE(engine->Find("HouseAd"), nullptr);
            EXPECT_TRUE(Visible("VideoBtn"));  // under the video until it closes
            ASSERT_TRUE(engine->Find("AdClose")->Get<bv::Button>()->Click());  // before the reward
        } else {
            EXPECT_EQ(engine->Find("HouseAd"), nullptr);
        }
        Seconds(16);
        EXPECT_FALSE(wheel->didSpin);
        EXPECT_FALSE(wheel->isVideoActive);
        EXPECT_EQ(wheel->PendingPrize(), nullptr);
        EXPECT_EQ(Profile().Coin, before.Coin);
        EXPECT_FALSE(Visible("VideoBtn"));
        EXPECT_TRUE(Visible("DiamondBtn"));
        EXPECT_TRUE(ButtonOf("DiamondBtn")->interactable);  // a new profile holds 3 diamonds
        // The used offer asks for no second video.
        wheel->StartRotation(true);
        Seconds(1);
        EXPECT_EQ(engine->Find("HouseAd"), nullptr);
        EXPECT_FALSE(wheel->didSpin);
        engine.reset();
        bv::services::ServiceHub::Close();
    }
}

TEST_F(SpinWheelTest, TheSoundSwitchSilencesTheWheelsSounds) {
    for (bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "sound on" : "sound off");
        bv::PreferenceStore::Open(dir / "prefs.json");
        Prefs().SetInt("Sound", soundOn ? 1 : 0);
        Prefs().Flush();
        StartWith(1);
        DailySpinWheel* wheel = Open();
        ASSERT_NE(wheel, nullptr);
        Seconds(1);
        SpinAndWaitForPrize(*wheel, "StartBtn");
        for (bv::AudioSource* sound : {wheel->SpinSound.Get(), wheel->BonusSound.Get()}) {
            ASSERT_NE(sound, nullptr);
            EXPECT_GT(sound->PlayCount(), 0) << sound->clip;
            EXPECT_EQ(sound->Mute(), !soundOn) << sound->clip;
        }
        engine.reset();
        bv::services::ServiceHub::Close();
    }
}

TEST_F(SpinWheelTest, AWatchedVideoSpinsOnceAndThenTheDiamondsOfferShows) {
    StartWith(0);
    Seconds(1);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    ASSERT_TRUE(Tap("VideoBtn"));
    Seconds(16);  // the house video pays after 15 s
    EXPECT_TRUE(wheel->didSpin);
    EXPECT_EQ(SpinWheelManager::Spin, 0);
    for (int i = 0; i < 60 * 20 && !Visible("CollectPanel"); ++i)
        Frames(1);
    ASSERT_TRUE(Tap("CollectBtn"));
    Seconds(0.5);
    EXPECT_FALSE(Visible("VideoBtn"));
    EXPECT_TRUE(Visible("DiamondBtn"));
    EXPECT_TRUE(ButtonOf("DiamondBtn")->interactable);  // a new profile holds 3 diamonds
}

TEST_F(SpinWheelTest, ThreeDiamondsBuyOneSpinAndFewerBuyNone) {
    StartWith(0);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    wheel->isVideoActive = false;  // the video spin of this opening was used
    wheel->SetBtns();
    Seconds(1);
    ASSERT_EQ(Profile().Diamond, 3);
    ASSERT_TRUE(Tap("DiamondBtn"));
    EXPECT_EQ(Profile().Diamond, 0);
    EXPECT_TRUE(wheel->spinning);
    EXPECT_FALSE(ButtonOf("DiamondBtn")->interactable);
    EXPECT_EQ(ButtonOf("DiamondBtn")->GetNode()->Get<bv::Image>()->color.r, 0.5f);
    for (int i = 0; i < 60 * 20 && !Visible("CollectPanel"); ++i)
        Frames(1);
    EXPECT_EQ(SavedProfile().Diamond, 0);  // the spend is kept with the prize
    ASSERT_TRUE(Tap("CollectBtn"));
    Seconds(0.5);
    EXPECT_TRUE(Visible("DiamondBtn"));
    EXPECT_FALSE(ButtonOf("DiamondBtn")->interactable);  // 0 left
    wheel->StartRotation(false);
    EXPECT_FALSE(wheel->spinning);
    EXPECT_EQ(Profile().Diamond, 0);
}

TEST_F(SpinWheelTest, ClosingDestroysTheDialogAndAnInterstitialFollowsOnlyASpin) {
    StartWith(0);
    DailySpinWheel* wheel = Open();
    ASSERT_NE(wheel, nullptr);
    Seconds(1);
    bv::Engine::Current().GetScheduler().SetTimeScale(0.5);
    ASSERT_TRUE(Tap("CloseBtn"));
    EXPECT_EQ(bv::Engine::Current().GetScheduler().TimeScale(), 1);
    EXPECT_TRUE(wheel->Closing());
    EXPECT_FALSE(log.Contains("Show Ad"));
    Seconds(DailySpinWheel::CloseSeconds - 0.1);
    EXPECT_NE(engine->Find("DailySpinDialog"), nullptr);
    Seconds(0.2);
    EXPECT_EQ(engine->Find("DailySpinDialog"), nullptr);

    wheel = Open();
    Seconds(1);
    wheel->didSpin = true;
    ASSERT_TRUE(Tap("CloseBtn"));
    EXPECT_TRUE(log.Contains("Show Ad"));
}

}  // namespace
