/*
 * Runs tweens and sequences on a node of an empty scene, stepping the engine at 1/60 s so that a
 * duration maps to a known number of steps. Each test starts the animation, steps to chosen
 * moments and compares the node's transform or the order of callbacks with values worked out by
 * hand. Linear easing keeps most of those values simple. The last test checks the easing curves by
 * themselves, without an engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"

namespace bv {
namespace {

constexpr double kFrame = 1.0 / 60;

struct TweenFixture : ::testing::Test {
    Engine engine;
    Node* node = nullptr;
    void SetUp() override {
        engine.RegisterScene("Test", [](Node&) {});
        engine.LoadScene("Test");
        node = engine.SceneRoot().CreateChild("Box");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kFrame);
    }
};

TEST_F(TweenFixture, MoveReachesItsTargetOnTheLastStepAndCompletesOnce) {
    int completions = 0;
    Tweens::Move(*node, {300, 0}, 1.0).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Frames(30);
    // Half of the 60 steps with linear easing: 300 x 0.5 = 150.
    EXPECT_NEAR(node->transform.anchoredPosition.x, 150, 0.01);
    Frames(29);
    EXPECT_EQ(completions, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(node->transform.anchoredPosition.x, 300);
    EXPECT_EQ(completions, 1);
    Frames(10);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenFixture, DelayLoopsAndYoyo) {
    // Steps 1 to 30 are the delay, 31 to 60 grow the scale to 2, and 61 to 90 bring it back. The
    // delay applies once, not before each loop, so step 75 is halfway back at 1.5.
    Tweens::Scale(*node, {2, 2}, 0.5).SetEase(Ease::Linear).SetDelay(0.5).SetLoops(2, LoopType::Yoyo);
    Frames(30);
    EXPECT_FLOAT_EQ(node->transform.scale.x, 1);  // still in the delay
    Frames(30);
    EXPECT_NEAR(node->transform.scale.x, 2, 1e-4);
    Frames(15);
    EXPECT_NEAR(node->transform.scale.x, 1.5, 1e-3);  // on the way back
    Frames(15);
    EXPECT_NEAR(node->transform.scale.x, 1, 1e-4);
}

TEST_F(TweenFixture, TimeScaleZeroFreezesScaledTweensOnly) {
    auto* image = node->Add<Image>();
    Tweens::Rotate(*node, 90, 1).SetEase(Ease::Linear);
    Tweens::Fade(*image, 0, 1).SetEase(Ease::Linear).SetUnscaled();
    // Set after both tweens were created, and still holds the scaled one at its start.
    engine.GetScheduler().SetTimeScale(0);
    Frames(30);
    EXPECT_FLOAT_EQ(node->transform.rotation, 0);
    EXPECT_NEAR(image->color.a, 0.5, 1e-3);
}

TEST_F(TweenFixture, SequenceWithInsertsAtGivenTimes) {
    std::vector<std::string> calls;
    auto seq = Tweens::NewSequence(*node);
    seq->Append(Tweens::Move(*node, {100, 0}, 0.5).SetEase(Ease::Linear).shared_from_this());
    seq->Append(Tweens::Move(*node, {100, 100}, 0.5).SetEase(Ease::Linear).shared_from_this());
    // Runs from 0.25 s to 0.5 s beside the first move. Inserting it doesn't move the end of the
    // sequence, which stays at 1 s.
    seq->Insert(0.25, Tweens::Scale(*node, {3, 3}, 0.25).SetEase(Ease::Linear).shared_from_this());
    seq->InsertCallback(0.75, [&] { calls.push_back("at0.75"); });
    seq->AppendCallback([&] { calls.push_back("end"); });
    seq->OnComplete([&] { calls.push_back("complete"); });
    Frames(15);  // 0.25 s
    EXPECT_NEAR(node->transform.anchoredPosition.x, 50, 0.01);
    EXPECT_FLOAT_EQ(node->transform.scale.x, 1);
    Frames(15);  // 0.5 s
    EXPECT_NEAR(node->transform.anchoredPosition.x, 100, 0.01);
    EXPECT_NEAR(node->transform.scale.x, 3, 1e-4);
    // 44 steps are about 0.73 s, just short of the callback at 0.75 s.
    Frames(14);
    EXPECT_TRUE(calls.empty());
    Frames(1);  // 0.75 s
    EXPECT_EQ(calls, std::vector<std::string>{"at0.75"});
    EXPECT_NEAR(node->transform.anchoredPosition.y, 50, 0.01);
    Frames(15);  // 1 s
    // A callback appended at the very end runs before the sequence reports completion.
    EXPECT_EQ(calls, (std::vector<std::string>{"at0.75", "end", "complete"}));
    EXPECT_NEAR(node->transform.anchoredPosition.y, 100, 0.01);
}

TEST_F(TweenFixture, ATweenDiesWithItsTarget) {
    int completions = 0;
    Tweens::Move(*node, {100, 0}, 1).OnComplete([&] { ++completions; });
    auto seq = Tweens::NewSequence(*node);
    seq->AppendInterval(0.5).AppendCallback([&] { ++completions; });
    Frames(10);
    // Both animations are still under way after 10 steps. The test's own pointer to the sequence
    // doesn't keep it active once the node is gone.
    engine.DestroyImmediate(*node);
    Frames(120);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(engine.Tweens().ActiveCount(), 0);
}

TEST_F(TweenFixture, PunchReturnsToItsStart) {
    node->transform.scale = {1, 1};
    Tweens::PunchScale(*node, {0.5f, 0.5f}, 0.5);
    Frames(5);
    EXPECT_NE(node->transform.scale.x, 1);
    // 35 steps in all, past the 30 of the punch; the scale must be back at 1, with no remainder
    // left over.
    Frames(30);
    EXPECT_FLOAT_EQ(node->transform.scale.x, 1);
}

TEST(EaseTest, CurvesStartAtZeroAndEndAtOne) {
    // Relies on the enum running from 0 without gaps and InOutBounce being its last curve; one
    // added after it would not be tested.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(e);
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0), 0, 1e-6);
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1), 1, 1e-6);
    }
    EXPECT_NEAR(Evaluate(Ease::InQuad, 0.5f), 0.25f, 1e-6);
    EXPECT_NEAR(Evaluate(Ease::OutQuad, 0.5f), 0.75f, 1e-6);
    EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1.0f);  // overshoots
}

}  // namespace
}  // namespace bv
