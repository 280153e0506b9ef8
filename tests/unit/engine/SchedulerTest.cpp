/*
 * Drives coroutine tasks and named delayed calls on a real engine, stepped by hand at 1/60 s, and
 * checks the exact step on which each one wakes. The fixture loads an empty scene and adds one
 * behaviour, through which the work is started. Most tasks append "label@frame" strings to a
 * shared list, so one comparison covers both order and timing. Other tests check that cancelling,
 * throwing or destroying the owner's node leaves nothing running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/LogCaptureFixture.h"

namespace bv {
namespace {

constexpr double kFrame = 1.0 / 60;

class Owner : public Behaviour {};

struct SchedulerFixture : ::testing::Test {
    Engine engine;
    Owner* owner = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        engine.RegisterScene("Test", [](Node&) {});
        engine.LoadScene("Test");
        // The node owns the behaviour, so this pointer dangles once a test destroys the node.
        owner = engine.SceneRoot().CreateChild("Owner")->Add<Owner>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kFrame);
    }
    std::string Now() { return std::to_string(engine.GetScheduler().Frame()); }
};

Task Waits(SchedulerFixture& f) {
    f.events.push_back("begin@" + f.Now());
    co_await Seconds(0.5);
    f.events.push_back("half@" + f.Now());
    co_await NextFrame();
    f.events.push_back("next@" + f.Now());
    // Counted from the step that resumed the task: 31 + 60 = 91.
    co_await RealSeconds(1);
    f.events.push_back("real@" + f.Now());
}

TEST_F(SchedulerFixture, TaskWaitsEndOnTheStepThatReachesThem) {
    owner->StartTask(Waits(*this));
    Frames(120);
    // 0.5 s is step 30, the next frame 31, one real second later step 91.
    EXPECT_EQ(events, (std::vector<std::string>{"begin@0", "half@30", "next@31", "real@91"}));
}

TEST_F(SchedulerFixture, TimeScaleZeroHoldsGameTimeButNotRealTime) {
    bool game = false, real = false;
    // The flag is a parameter, not a capture. The lambda is a temporary that dies with this
    // statement, while parameters live in the coroutine frame until the task ends.
    owner->StartTask([](bool& done) -> Task {
        co_await Seconds(0.1);
        done = true;
    }(game));
    owner->StartTask([](bool& done) -> Task {
        co_await RealSeconds(0.1);
        done = true;
    }(real));
    engine.GetScheduler().SetTimeScale(0);
    // One second of real time passes the 0.1 s real wait, while the game wait gains 60 x 0 = 0.
    Frames(60);
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    engine.GetScheduler().SetTimeScale(2);
    Frames(3);  // 3 steps at scale 2 is 0.1 s of game time
    EXPECT_TRUE(game);
}

TEST_F(SchedulerFixture, PredicateWaitsAndNestedTasks) {
    bool flag = false;
    int polls = 0;
    auto inner = [](std::vector<std::string>& ev) -> Task {
        co_await Seconds(0.25);
        ev.push_back("inner");
    };
    owner->StartTask([](SchedulerFixture& f, bool& flag, int& polls, auto inner) -> Task {
        co_await Until([&] { return flag; });
        f.events.push_back("until@" + f.Now());
        co_await While([&] { return false; });  // already false: no wait
        f.events.push_back("while@" + f.Now());
        co_await Poll([&] { return ++polls >= 3; }, 25);
        f.events.push_back("poll@" + f.Now());
        co_await inner(f.events);
        f.events.push_back("after@" + f.Now());
    }(*this, flag, polls, inner));
    // The flag turns true between steps 10 and 11, so the wait ends on 11. The nested task then
    // takes 0.25 s, or 15 steps, from 14 to 29, and its parent resumes on that same step.
    Frames(10);
    flag = true;
    Frames(40);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "until@11");
    EXPECT_EQ(events[1], "while@11");
    // Tested at once (1), then every 25 ms of real time: steps 13 and 14 are 25 and 50 ms on.
    EXPECT_EQ(events[2], "poll@14");
    EXPECT_EQ(events[3], "inner");
    EXPECT_EQ(events[4], "after@29");
}

TEST_F(SchedulerFixture, DelayedAndRepeatingCallsByName) {
    int once = 0, repeats = 0;
    owner->Invoke("Once", 0.5, [&] { ++once; });
    owner->InvokeRepeating("Tick", 1, 1, [&] { ++repeats; });
    // Adds 100 rather than 1, so a cancelled call that still ran would show in the count.
    owner->Invoke("Cancelled", 0.2, [&] { once += 100; });
    owner->CancelInvoke("Cancelled");
    EXPECT_TRUE(owner->IsInvoking("Tick"));
    EXPECT_FALSE(owner->IsInvoking("Cancelled"));
    // The call is due at 0.5 s, which is step 30; step 29 must not fire it.
    Frames(29);
    EXPECT_EQ(once, 0);
    Frames(1);
    EXPECT_EQ(once, 1);
    Frames(270);  // 5 s in all
    EXPECT_EQ(repeats, 5);
    owner->CancelInvoke("Tick");
    Frames(120);
    EXPECT_EQ(repeats, 5);
    EXPECT_EQ(once, 1);
}

TEST_F(SchedulerFixture, WorkEndsWithItsOwner) {
    int ticks = 0;
    bool resumed = false;
    owner->InvokeRepeating("Tick", 0, 0.1, [&] { ++ticks; });
    owner->StartTask([](bool& r) -> Task {
        co_await Seconds(1);
        r = true;
    }(resumed));
    // Half a second in, the 1 s wait is still pending when the node goes.
    Frames(30);
    int before = ticks;
    engine.DestroyImmediate(*owner->GetNode());
    Frames(120);
    EXPECT_EQ(ticks, before);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(engine.GetScheduler().RunningCount(), 0);
    EXPECT_EQ(engine.GetScheduler().InvokeCount(), 0);
}

TEST(WaitPredicateTest, TemporariesWithDestructibleCapturesAreRefused) {
    auto shared = std::make_shared<int>(1);
    int* plain = shared.get();
    // The captured shared_ptr gives this closure a destructor with work to do; the raw pointer
    // below does not.
    auto named = [shared] { return *shared > 0; };
    auto byPointer = [plain] { return *plain > 0; };
    static_assert(!SafeAwaitPredicate<decltype(named)>);  // as a temporary
    static_assert(SafeAwaitPredicate<decltype(named)&>);  // named first
    static_assert(SafeAwaitPredicate<decltype(byPointer)>);
    static_assert(!SafeAwaitPredicate<std::function<bool()>>);
    EXPECT_TRUE(named() && byPointer());
}

TEST_F(SchedulerFixture, ANamedPredicateWithAnOwningCaptureIsReleasedOnce) {
    auto flag = std::make_shared<bool>(false);
    owner->StartTask([](std::shared_ptr<bool> shared, SchedulerFixture& f) -> Task {
        auto ready = [shared] { return *shared; };
        co_await Until(ready);
        f.events.push_back("ready@" + f.Now());
    }(flag, *this));
    Frames(3);
    *flag = true;
    Frames(3);
    EXPECT_EQ(events, std::vector<std::string>{"ready@4"});
    // Only the test's own reference is left: the task's parameter and the predicate's capture have
    // each let go once.
    EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(SchedulerFixture, AnExceptionInATaskIsLogged) {
    LogCaptureFixture log;
    owner->StartTask([]() -> Task {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }());
    Frames(2);
    EXPECT_TRUE(log.capture.Contains("boom"));
    // A task that threw is no longer counted as running.
    EXPECT_EQ(engine.GetScheduler().RunningCount(), 0);
}

}  // namespace
}  // namespace bv
