/*
 * Checks a life counter made of a count and the time the next life is due, held in LifeManager's
 * static fields and mirrored in the preference store. The tests write the stored pair first and
 * then start the game, because the lives component reads the pair as it is created and pays what
 * came due in the meantime. From there they spend, grant or wait, moving the device clock by jumps
 * or by stepping frames, and compare the fields with the store. The expected numbers rest on a cap
 * of 10 lives and one life per 900 seconds.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/UiComponents.h"
#include "game/rewards/LifeManager.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// The fixture's device clock at the start of the game.
constexpr int kStart = 1'800'000'000;

class LifeManagerTest : public GameFixture {
  protected:
    // Writes the stored counter (absent where nullopt) and starts the game, which creates the
    // lives component of the start-up scene.
    void StartWith(std::optional<int> life, std::optional<int> next) {
        bv::PreferenceStore::Open(dir / "prefs.json");
        // A missing key and a stored 0 are different cases: without the key the counter is filled
        // to 10, while 0 is a player who has run out.
        if (life)
            Prefs().SetInt("Life", *life);
        if (next)
            Prefs().SetInt("nextLife", *next);
        Prefs().Flush();
        StartGame();
    }
    // Steps whole frames at 60 per second, so 1.5 gives 90 frames. The device clock moves along
    // with them, whereas DeviceClock::Advance jumps the clock without stepping the game.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60)); }
    // The stored values as the next run would read them.
    int StoredLife() { return Prefs().GetInt("Life", -1); }
    // The -1 stands for a key that was never stored and matches no time expected here.
    int StoredNext() { return Prefs().GetInt("nextLife", -1); }
};

// One stored pair and the pair that must be in force right after the start, before a test steps
// any frame of its own.
struct CreationCase {
    const char* name;
    std::optional<int> life, next;
    int expectedLife, expectedNext;
};

class LifeCreation : public LifeManagerTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(LifeCreation, ReadsInitialisesAndCatchesUp) {
    const CreationCase& c = GetParam();
    StartWith(c.life, c.next);
    EXPECT_EQ(LifeManager::Life, c.expectedLife);
    EXPECT_EQ(LifeManager::nextLife, c.expectedNext);
    EXPECT_EQ(StoredLife(), c.expectedLife);
    EXPECT_EQ(StoredNext(), c.expectedNext);
}

// Owed lives are counted from the stored due time, and the timer moves 900 seconds for each life
// paid, not to the present. Where the cap ends the catch-up, the due time therefore stays in the
// past: 7 lives take three steps, from kStart - 100,000 to kStart - 97,300.
INSTANTIATE_TEST_SUITE_P(
    Cases, LifeCreation,
    ::testing::Values(
        CreationCase{"FirstStartFillsAndStartsATimer", std::nullopt, std::nullopt, 10, kStart + 900},
        CreationCase{"CountWithoutTimerGetsAFreshOne", 4, std::nullopt, 4, kStart + 900},
        // Left 47 minutes ago with the next life due 10 minutes after leaving: lives came due at
        // -37, -22 and -7 minutes; the timer keeps its phase (due again 8 minutes from now).
        CreationCase{"ThreeLivesAfter47MinutesOffline", 3, kStart - 2820 + 600, 6, kStart + 480},
        // Due at T, T+900, ..., T+3600: five lives, the next one at T+4500.
        CreationCase{"EmptyAndAnHourPastTheDueTime", 0, kStart - 3600, 5, kStart + 900},
        CreationCase{"CatchUpStopsAtTheCap", 7, kStart - 100'000, 10, kStart - 100'000 + 3 * 900},
        CreationCase{"NothingDueYet", 9, kStart + 100, 9, kStart + 100},
        CreationCase{"AtTheCapNothingMoves", 10, kStart - 5000, 10, kStart - 5000},
        CreationCase{"AboveTheCapAfterAGrant", 19, kStart - 5000, 19, kStart - 5000},
        // A hand-edited store far in the past cannot make the catch-up run for long or overflow.
        // (kStart + 2'147'483'000) / 900 + 1 = 4'386'093 lives came due.
        CreationCase{"DamagedValuesStayInRange", -2'000'000'000, -2'147'483'000, -2'000'000'000 + 4'386'093,
                     static_cast<int>(-2'147'483'000LL + 4'386'093LL * 900)}),
    [](const auto& info) { return std::string(info.param.name); });

// The first life is due 10 seconds in, so nothing may change after 9 seconds and one life must
// arrive by 11. The timer then moves from the old due time, giving kStart + 910 whatever frame the
// payment fell on.
TEST_F(LifeManagerTest, RegeneratesOneLifePerIntervalWhileTheGameRuns) {
    StartWith(7, kStart + 10);
    Seconds(9);
    EXPECT_EQ(LifeManager::Life, 7);
    Seconds(2);
    EXPECT_EQ(LifeManager::Life, 8);
    EXPECT_EQ(LifeManager::nextLife, kStart + 910);
    EXPECT_EQ(StoredLife(), 8);
    EXPECT_EQ(StoredNext(), kStart + 910);
    // The device clock jumps an hour: the owed lives come one per second, the phase stays.
    bv::DeviceClock::Advance(3600);
    Seconds(1.5);
    EXPECT_EQ(LifeManager::Life, 9);
    Seconds(1);
    EXPECT_EQ(LifeManager::Life, 10);
    // At about kStart + 3611 four lives are due (+910, +1810, +2710, +3610), but only two fit
    // under the cap. The timer moves for those two and stops at kStart + 2710, already past.
    EXPECT_EQ(LifeManager::nextLife, kStart + 910 + 2 * 900);
    Seconds(3);
    EXPECT_EQ(LifeManager::Life, 10);
}

// While the count is at the cap the due time is allowed to go stale. Spending from the cap must
// replace it, or the spent life would come straight back.
TEST_F(LifeManagerTest, SpendingTheFirstLifeStartsAFullWait) {
    StartWith(std::nullopt, std::nullopt);
    bv::DeviceClock::Advance(5000);  // the first-start timer is long past
    int now = LifeManager::UnixTimestamp();
    ASSERT_TRUE(LifeManager::SubtractLife());
    EXPECT_EQ(LifeManager::Life, 9);
    EXPECT_EQ(LifeManager::nextLife, now + 900);
    EXPECT_EQ(StoredNext(), now + 900);
    EXPECT_EQ(LifeManager::SecondsRemaining(), 900);
    // This brings the wait to 898 seconds. One more second of frames is still short of 900, and
    // the next 1.5 seconds cross it.
    bv::DeviceClock::Advance(898);
    Seconds(1);
    EXPECT_EQ(LifeManager::Life, 9);
    Seconds(1.5);
    EXPECT_EQ(LifeManager::Life, 10);
    EXPECT_EQ(StoredLife(), 10);
    // The timer moves on by an interval even when the life just paid fills the counter.
    EXPECT_EQ(LifeManager::nextLife, now + 1800);
}

// One spend from a given count. Only a spend from exactly the cap restarts the timer; below it a
// wait is already running, and above it the count is still full afterwards.
struct SpendCase {
    const char* name;
    int life;
    bool result;
    int lifeAfter;
    bool freshTimer;  // nextLife = now + 900; otherwise unchanged
};

class LifeSpending : public LifeManagerTest, public ::testing::WithParamInterface<SpendCase> {};

TEST_P(LifeSpending, SpendsOneLife) {
    const SpendCase& c = GetParam();
    // The due time lies 300 seconds ahead, so no life is paid at the start and each change comes
    // from the spend alone.
    StartWith(c.life, kStart + 300);
    int now = LifeManager::UnixTimestamp();
    EXPECT_EQ(LifeManager::SubtractLife(), c.result);
    EXPECT_EQ(LifeManager::Life, c.lifeAfter);
    EXPECT_EQ(StoredLife(), c.lifeAfter);
    int next = c.freshTimer ? now + 900 : kStart + 300;
    EXPECT_EQ(LifeManager::nextLife, next);
    EXPECT_EQ(StoredNext(), next);
}

INSTANTIATE_TEST_SUITE_P(Cases, LifeSpending,
                         ::testing::Values(SpendCase{"AtTheCapStartsTheTimer", 10, true, 9, true},
                                           SpendCase{"BelowTheCapKeepsTheTimer", 5, true, 4, false},
                                           SpendCase{"LastLife", 1, true, 0, false},
                                           SpendCase{"AboveTheCapKeepsTheTimer", 11, true, 10, false},
                                           SpendCase{"NoLifeLeftRefuses", 0, false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Purchased lives are added on top of the cap (9 + 10 = 19), while AddLife and the regeneration do
// nothing from 10 upwards. The due time must not move during that wait either.
TEST_F(LifeManagerTest, GrantsPassTheCapRegenerationDoesNot) {
    StartWith(9, kStart + 300);
    LifeManager::AddPurchasedLife(10);
    EXPECT_EQ(LifeManager::Life, 19);
    EXPECT_EQ(StoredLife(), 19);
    LifeManager::AddLife();
    EXPECT_EQ(LifeManager::Life, 19);
    bv::DeviceClock::Advance(3600);
    Seconds(2);
    EXPECT_EQ(LifeManager::Life, 19);
    EXPECT_EQ(LifeManager::nextLife, kStart + 300);
    // Spending down to the cap leaves the timer alone; spending from the cap starts a fresh one.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(LifeManager::SubtractLife());
    EXPECT_EQ(LifeManager::Life, 10);
    EXPECT_EQ(LifeManager::nextLife, kStart + 300);
    int now = LifeManager::UnixTimestamp();
    ASSERT_TRUE(LifeManager::SubtractLife());
    EXPECT_EQ(LifeManager::nextLife, now + 900);

    LifeManager::AddLife();
    LifeManager::AddLife();
    EXPECT_EQ(LifeManager::Life, 10);
}

TEST_F(LifeManagerTest, ANegativeGrantIsRefused) {
    StartWith(4, kStart + 300);
    bv::LogCapture log;
    LifeManager::AddPurchasedLife(-3);
    EXPECT_EQ(LifeManager::Life, 4);
    EXPECT_EQ(StoredLife(), 4);
    EXPECT_TRUE(log.Contains("A grant of -3 to \"Life\" was refused"));
}

// The text node is created after the game has started, so the display has to pick it up when the
// count changes. The three ways to gain a life each refresh it: 3 + 1, then + 5, then one
// regenerated life.
TEST_F(LifeManagerTest, AddedLivesShowInLifeAmount) {
    StartWith(3, kStart + 300);
    auto* text = engine->SceneRoot().CreateChild("LifeAmount")->Add<bv::Text>();
    LifeManager::AddLife();
    EXPECT_EQ(text->text, "4");
    LifeManager::AddPurchasedLife(5);
    EXPECT_EQ(text->text, "9");
    bv::DeviceClock::Advance(300);
    Seconds(1.5);
    EXPECT_EQ(text->text, "10");
}

// No frame is stepped between the clock jump and the checks, so the three lives can only come from
// the creation of the new component. The count goes from 2 to 5 and the timer to kStart + 2760.
TEST_F(LifeManagerTest, TheSceneChangeCatchesUp) {
    StartWith(2, kStart + 60);
    bv::DeviceClock::Advance(1860);
    // A new scene's component pays every due life at once: due at +60, +960 and +1860.
    engine->LoadScene("05_Category");
    EXPECT_EQ(LifeManager::Life, 5);
    EXPECT_EQ(LifeManager::nextLife, kStart + 60 + 3 * 900);
}

struct CountdownCase {
    int remaining;
    const char* dialog;
    const char* topBar;
};

class LifeCountdownText : public LifeManagerTest, public ::testing::WithParamInterface<CountdownCase> {};

// The due time is set directly, and no frame runs before the texts are read, so the remaining time
// is exactly the case's number.
TEST_P(LifeCountdownText, MinutesAndSecondsWithTwoDigits) {
    const CountdownCase& c = GetParam();
    StartWith(5, kStart + 10'000);
    LifeManager::nextLife = LifeManager::UnixTimestamp() + c.remaining;
    EXPECT_EQ(LifeManager::DialogCountdownText(), c.dialog);
    EXPECT_EQ(LifeManager::TopBarCountdownText(), c.topBar);
}

// Minutes are not carried into hours: 6000 seconds show as 100 minutes behind the dialog's leading
// 00. A due time in the past shows as zero, not as a negative time.
INSTANTIATE_TEST_SUITE_P(Cases, LifeCountdownText,
                         ::testing::Values(CountdownCase{900, "00:15:00", "15:00"},
                                           CountdownCase{754, "00:12:34", "12:34"},
                                           CountdownCase{5, "00:00:05", "00:05"},
                                           CountdownCase{-40, "00:00:00", "00:00"},
                                           CountdownCase{6000, "00:100:00", "100:00"}),
                         [](const auto& info) {
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // the minus sign of -40 cannot appear. With a single negative case
                             // "Past" stays unique.
                             int remaining = info.param.remaining;
                             return remaining < 0 ? "Past" : "Remaining" + std::to_string(remaining);
                         });

}  // namespace
