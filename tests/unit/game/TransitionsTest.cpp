/*
 * Runs the menu animations on fixed 1/60 s frames and samples scale, position, alpha and rotation
 * partway and after the end. Several components start as soon as they are active, so tests that
 * must assign fields first switch the node off, add the component, fill it in and switch it on.
 * The safe-area test replaces a static screen source, which the fixture removes afterwards.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "game/menus/ModeSelectAnimation.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/RotateBy.h"
#include "game/menus/SafeArea.h"
#include "game/menus/TextFlyEffect.h"

namespace {

class TransitionFixture : public ::testing::Test {
  protected:
    bv::Engine engine;
    // Steps the engine by `seconds` of game time in 1/60 s frames.
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product just under a whole number does not
        // lose one: 0.12 s is 7.2 and runs 7 frames, 0.83 s is 49.8 and runs 50.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i)
            engine.Step(1.0 / 60);
    }
    // The source is static and its lambda refers to a local of the test body, which is gone by
    // now; left in place, it would dangle.
    void TearDown() override { SafeArea::SetScreenSource(nullptr); }
};

TEST_F(TransitionFixture, PopupGrowsFromNothingInAFifthOfASecond) {
    bv::Node* panel = engine.SceneRoot().CreateChild("Panel");
    auto* popup = panel->Add<PopupAnimation>();
    // The scale is zero as soon as the component is added, before a frame runs, so the panel never
    // flashes at full size.
    EXPECT_EQ(panel->transform.scale.x, 0);
    Run(0.1);
    EXPECT_GT(panel->transform.scale.x, 0.2f);
    EXPECT_LT(panel->transform.scale.x, 1);
    // 6 and 7 frames make 0.217 s, just past the end of the growth.
    Run(0.12);
    EXPECT_FLOAT_EQ(panel->transform.scale.x, 1);
    // Fly(false) plays the popup away, back to zero scale.
    popup->Fly(false);
    Run(0.22);
    EXPECT_FLOAT_EQ(panel->transform.scale.y, 0);
}

TEST_F(TransitionFixture, PopupAnimatesTheAssignedPanel) {
    bv::Node* dialog = engine.SceneRoot().CreateChild("Dialog");
    bv::Node* panel = dialog->CreateChild("Panel");
    // Switched off so that panel is assigned before the animation starts; with no panel set it
    // scales its own node, as in the test above.
    dialog->SetActive(false);
    dialog->Add<PopupAnimation>()->panel = panel;
    dialog->SetActive(true);
    EXPECT_EQ(panel->transform.scale.x, 0);
    EXPECT_EQ(dialog->transform.scale.x, 1);
    Run(0.25);
    EXPECT_FLOAT_EQ(panel->transform.scale.x, 1);
}

TEST_F(TransitionFixture, TextFlyPopsRisesFadesAndGoes) {
    bv::Node* score = engine.SceneRoot().CreateChild("Plus5");
    score->transform.anchoredPosition = {100, 200};
    score->Add<bv::Text>()->text = "+5";
    score->Add<TextFlyEffect>();
    // The Ref turns false when its node is destroyed, while the raw score pointer would dangle and
    // cannot be tested.
    bv::Ref<bv::Node> handle = score;
    Run(0.3);
    EXPECT_NEAR(score->transform.scale.x, 1, 0.02);
    EXPECT_FLOAT_EQ(score->Get<bv::CanvasGroup>()->alpha, 1);
    Run(0.83);  // 1.13 s: the rise and the shrink have ended, the fade nearly
    EXPECT_NEAR(score->transform.scale.x, 0.3f, 0.01);
    EXPECT_NEAR(score->transform.anchoredPosition.y, 250, 0.01);
    EXPECT_LT(score->Get<bv::CanvasGroup>()->alpha, 0.3f);
    // Three more frames bring the total from 68 to 71. The 1.15 s lifetime is 69 frames, so the
    // node was still alive for the checks above.
    Run(0.05);
    EXPECT_FALSE(handle) << "destroyed after 1.15 s";
}

TEST_F(TransitionFixture, RotateBySpinsAtItsSpeed) {
    bv::Node* wheel = engine.SceneRoot().CreateChild("Rays");
    wheel->Add<RotateBy>()->z = 90;  // counter-clockwise
    Run(1);
    // A positive z lowers transform.rotation, which counts clockwise. One frame turns 1.5 degrees,
    // so the tolerance of 2 allows for a start one frame early or late.
    EXPECT_NEAR(wheel->transform.rotation, -90, 2);
}

TEST_F(TransitionFixture, SafeAreaSetsTheViewportOnlyWhenItChanges) {
    SafeArea::Screen screen{{1000, 2000}, {0, 100, 1000, 1800}};
    // The source returns the local by reference capture, so changing screen below is enough to
    // simulate a rotated or resized display.
    SafeArea::SetScreenSource([&] { return screen; });
    bv::Node* cameraNode = engine.SceneRoot().CreateChild("Main Camera");
    auto* camera = cameraNode->Add<CameraViewport>();
    cameraNode->Add<SafeArea>()->camera = camera;
    Run(0.1);
    EXPECT_EQ(camera->changes, 1);
    // The viewport is the safe area as a fraction of the screen: 100 / 2000 = 0.05 and 1800 / 2000
    // = 0.9.
    EXPECT_FLOAT_EQ(camera->rect.y, 0.05f);
    EXPECT_FLOAT_EQ(camera->rect.h, 0.9f);
    Run(0.5);
    EXPECT_EQ(camera->changes, 1) << "an unchanged safe area leaves the camera alone";
    screen.safeArea = {50, 0, 900, 2000};
    Run(0.1);
    EXPECT_EQ(camera->changes, 2);
    // Now the sides are inset: 50 / 1000 = 0.05 and 900 / 1000 = 0.9.
    EXPECT_FLOAT_EQ(camera->rect.x, 0.05f);
    EXPECT_FLOAT_EQ(camera->rect.w, 0.9f);
}

TEST_F(TransitionFixture, ModeSelectOpensInTurnAndClosesAway) {
    bv::Node* chooser = engine.SceneRoot().CreateChild("ModeSelect");
    // Keeps the opening from starting until all its nodes have been assigned.
    chooser->SetActive(false);
    bv::Node* overlay = chooser->CreateChild("Overlay");
    bv::Node* panel = chooser->CreateChild("Panel");
    bv::Node* close = chooser->CreateChild("Close");
    bv::Node* header = chooser->CreateChild("Header");
    auto* anim = chooser->Add<ModeSelectAnimation>();
    anim->overlay = overlay, anim->panel = panel, anim->closeBtn = close, anim->header = header;
    std::vector<bv::Node*> icons;
    for (int i = 0; i < 3; ++i) {
        bv::Node* option = panel->CreateChild("Option" + std::to_string(i));
        // The icons are kept for the test alone. The animation receives just the options and
        // texts, so it has to find each Icon itself.
        icons.push_back(option->CreateChild("Icon"));
        auto* text = option->CreateChild("Label")->Add<bv::Text>();
        // White to begin with, so the black seen after activation must come from the animation.
        text->color = {1, 1, 1, 1};
        anim->options.push_back(option);
        anim->optionTexts.push_back(text);
    }
    chooser->SetActive(true);
    // These checks run before a frame: activation itself hides the parts, so nothing shows at full
    // size first.
    EXPECT_EQ(panel->transform.scale.x, 0);
    EXPECT_EQ(anim->options[2]->transform.scale.x, 0);
    EXPECT_EQ(icons[0]->transform.scale.x, 0);
    EXPECT_EQ(anim->optionTexts[1]->color, (bv::Color{0, 0, 0, 1}));
    EXPECT_TRUE(overlay->ActiveSelf());  // the task shows it at once
    Run(0.25);
    // The panel overshoots to about 1.1 before it settles.
    EXPECT_NEAR(panel->transform.scale.x, 1.1f, 0.02);
    Run(0.2);  // 0.45 s: the first option is popping, the last has not started
    EXPECT_GT(anim->options[0]->transform.scale.x, 0.5f);
    EXPECT_EQ(anim->options[2]->transform.scale.x, 0);
    Run(1);
    for (auto& option : anim->options)
        EXPECT_FLOAT_EQ(option->transform.scale.x, 1);
    EXPECT_FLOAT_EQ(icons[2]->transform.scale.x, 1);
    EXPECT_FLOAT_EQ(header->transform.scale.x, 1);

    anim->OnClose();
    Run(0.55);
    // After 33 frames the parts have shrunk away but the chooser is still active. It goes inactive
    // within the next six, so the closing is seen to its end.
    EXPECT_FLOAT_EQ(panel->transform.scale.x, 0);
    EXPECT_FLOAT_EQ(close->transform.scale.x, 0);
    EXPECT_TRUE(chooser->ActiveSelf());
    Run(0.1);
    EXPECT_FALSE(chooser->ActiveSelf());
}

}  // namespace
