/*
 * Starts wait tasks on an engine stepped by hand and records the frame number at which each one
 * finishes, so poll timing shows up as exact strings such as "done@12". A task body runs inside
 * StartTask until it first suspends; after that it moves only when Frames steps the engine. The
 * remaining tests need no engine: they take a JSON array through its wrapped form and back, and
 * shuffle a question's options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/LogCaptureFixture.h"
#include "game/cloud/JsonHelper.h"
#include "game/cloud/TaskEx.h"
#include "game/quiz/QuizData.h"

namespace {

struct TaskExFixture : ::testing::Test {
    bv::Engine engine;
    bv::Behaviour* owner = nullptr;
    std::vector<std::string> events;
    void SetUp() override {
        engine.RegisterScene("Test", [](bv::Node&) {});
        engine.LoadScene("Test");
        owner = engine.SceneRoot().CreateChild("Owner")->Add<bv::Behaviour>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(1.0 / 60);
    }
    std::string Now() { return std::to_string(engine.GetScheduler().Frame()); }
};

TEST_F(TaskExFixture, WaitWhileWithAFalseConditionDoesNotWait) {
    // The fixture comes in as a parameter, not a capture: the lambda object dies at the end of
    // this statement, while parameters live in the coroutine frame across each suspension.
    owner->StartTask([](TaskExFixture& f) -> bv::Task {
        co_await TaskEx::WaitWhile([] { return false; }, 25, -1);
        f.events.push_back("done@" + f.Now());
    }(*this));
    // No frame has been stepped, so the task must have run to its end inside StartTask.
    EXPECT_EQ(events, std::vector<std::string>{"done@0"});
}

TEST_F(TaskExFixture, WaitUntilResumesOnTheFirstPollAfterTheConditionTurns) {
    bool ready = false;
    owner->StartTask([](TaskExFixture& f, bool& ready) -> bv::Task {
        co_await TaskEx::WaitUntil([&] { return ready; }, 25, -1);
        f.events.push_back("done@" + f.Now());
    }(*this, ready));
    Frames(10);
    ready = true;
    Frames(10);
    // 25 ms between tests, each in the first step at least 25 ms after the last: steps 0, 2, 4 ...
    // The condition turns after step 10's test, so step 12's test sees it.
    EXPECT_EQ(events, std::vector<std::string>{"done@12"});
}

TEST_F(TaskExFixture, AFiniteTimeoutFailsTheWait) {
    bv::LogCaptureFixture log;
    owner->StartTask([](TaskExFixture& f) -> bv::Task {
        try {
            co_await TaskEx::WaitUntil([] { return false; }, 25, 100);
        } catch (const TaskEx::TimeoutError&) {
            f.events.push_back("timeout@" + f.Now());
        }
    }(*this));
    Frames(20);
    // 100 ms is six steps of 1/60 s, and step 6 is also a polling step (2, 4, 6), so the error
    // arrives there.
    EXPECT_EQ(events, std::vector<std::string>{"timeout@6"});
}

TEST(JsonHelperTest, FixJsonWrapsAnArrayAsItems) {
    EXPECT_EQ(JsonHelper::fixJson("[]"), "{\"Items\":[]}");
    auto empty = bv::FromJsonText<CategoryData>(JsonHelper::fixJson("[]"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Items.empty());

    auto bank = bv::FromJsonText<CategoryData>(JsonHelper::fixJson(
        R"([{"Id":"cap-FR","Question":"Capital of France?","Link":"","Op1":"Paris","Op2":"Lyon","Op3":"Nice","Op4":"Lille","kind":"capital"}])"));
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->Items.size(), 1u);
    EXPECT_EQ(bank->Items[0].Op1, "Paris");
    EXPECT_FALSE(bank->Items[0].CorrectAnswer);

    auto items = JsonHelper::FromJson<QuizData>(JsonHelper::ToJson(bank->Items));
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].Question, "Capital of France?");
    // An Items value that is not an array must give a false result, not an empty list.
    EXPECT_FALSE(JsonHelper::FromJson<QuizData>("{\"Items\":5}"));
}

TEST(QuizDataTest, SuffleDataKeepsTheAnswerAndEveryOption) {
    QuizData q;
    q.Question = "Capital of Peru?";
    q.Op1 = "Lima", q.Op2 = "Quito", q.Op3 = "Bogota", q.Op4 = "Santiago";
    q.SuffleData();
    // The right answer goes in as Op1, and GetAnswer must still return it wherever the shuffle
    // puts it.
    EXPECT_EQ(q.GetAnswer(), "Lima");
    std::vector<std::string> shown{q.Op1, q.Op2, q.Op3, q.Op4};
    // The new order is random, so the options are sorted before comparing: every permutation
    // passes, a lost or doubled option fails.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Bogota", "Lima", "Quito", "Santiago"}));
}

}  // namespace
