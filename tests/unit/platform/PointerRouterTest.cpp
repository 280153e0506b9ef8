/*
 * Sends pointer presses, moves, releases and wheel turns at canvas positions and checks which
 * buttons click. The router looks for the topmost node under the point that accepts raycasts,
 * passes the press up to a button, and clicks when the release suits it. A scroll view can take
 * the gesture over once it has moved far enough. Buttons log their names, so both the target and
 * the number of clicks are visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestScene.h"
#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "platform/PointerRouter.h"

namespace bv::platform {
namespace {

using test::Place;

class PointerFixture : public ::testing::Test {
  protected:
    Engine engine;
    PointerRouter pointer{engine};
    std::vector<std::string> clicks;

    Button* AddButton(Node& parent, const std::string& name, float x, float y, float w, float h) {
        Node* node = Place(parent.CreateChild(name), x, y, w, h);
        // The image gives the button a surface for the pointer to hit.
        node->Add<Image>();
        auto* button = node->Add<Button>();
        // The name is captured by value, because the handler outlives this call.
        button->SetHandler(name, [this, name] { clicks.push_back(name); });
        return button;
    }
    void Tap(Vec2 p) {
        pointer.PointerDown(p);
        pointer.PointerUp(p);
    }
};

TEST_F(PointerFixture, ClickOnOverlappingButtonsReachesOnlyTheTopOne) {
    Node& root = engine.SceneRoot();
    AddButton(root, "Under", 100, 100, 400, 400);
    // Created later, so it lies in front. It spans 300 to 700 and the first 100 to 500, which
    // makes 300 to 500 the overlap.
    AddButton(root, "Over", 300, 300, 400, 400);
    struct Case {
        Vec2 at;
        std::vector<std::string> expected;
    } cases[] = {
        {{400, 400}, {"Over"}},   // where they overlap
        {{150, 150}, {"Under"}},  // the part of the lower one left uncovered
        {{650, 650}, {"Over"}},
        {{900, 900}, {}},  // nothing there
    };
    for (const auto& c : cases) {
        clicks.clear();
        Tap(c.at);
        EXPECT_EQ(clicks, c.expected) << "at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(PointerFixture, WhatBlocksAndWhatLetsThrough) {
    Node& root = engine.SceneRoot();
    AddButton(root, "Play", 100, 100, 400, 400);
    Node* cover = Place(root.CreateChild("Cover"), 0, 0, 1080, 1920);
    auto* coverImage = cover->Add<Image>();
    // Half transparent, to show that opacity has no part in blocking.
    coverImage->color.a = 0.5f;

    Tap({200, 200});
    EXPECT_TRUE(clicks.empty()) << "a raycast-target image in front swallows the click";

    coverImage->raycastTarget = false;
    Tap({200, 200});
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"});

    clicks.clear();
    // Back to a raycast target, so the group is now the one thing that can let the tap through.
    coverImage->raycastTarget = true;
    cover->Add<CanvasGroup>()->blocksRaycasts = false;
    Tap({200, 200});
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"}) << "a group that blocks no raycasts lets it through";

    clicks.clear();
    // With the cover gone, a missing click can come only from the group on the button itself.
    cover->SetActive(false);
    root.Find("Play")->Add<CanvasGroup>()->interactable = false;
    Tap({200, 200});
    EXPECT_TRUE(clicks.empty()) << "a non-interactable group's button does not click";
}

TEST_F(PointerFixture, ClickOnAChildGoesToTheButtonAboveIt) {
    Button* button = AddButton(engine.SceneRoot(), "Shop", 100, 100, 400, 200);
    // Placed relative to the button, so it covers 110 to 210 on the canvas. The tap at 150 hits
    // the icon, which has an image but no button of its own.
    Node* icon = Place(button->GetNode()->CreateChild("Icon"), 10, 10, 100, 100);
    icon->Add<Image>();
    int downs = 0, ups = 0;
    button->onPointerDown = [&] { ++downs; };
    button->onPointerUp = [&] { ++ups; };
    Tap({150, 150});
    EXPECT_EQ(clicks, std::vector<std::string>{"Shop"});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(PointerFixture, ReleasingOutsideTheButtonDoesNotClick) {
    AddButton(engine.SceneRoot(), "Spin", 100, 100, 200, 200);
    pointer.PointerDown({150, 150});
    // The button ends at y 300, so this release is well below it.
    pointer.PointerUp({155, 450});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(PointerFixture, HitFollowsScaleAndRotation) {
    Node* panel = engine.SceneRoot().CreateChild("Panel");
    panel->transform.Stretch();
    AddButton(*panel, "Corner", 0, 0, 200, 200);
    panel->transform.scale = {0.5f, 0.5f};  // about the centre: the corner moves to (270, 480)
    Tap({100, 100});
    EXPECT_TRUE(clicks.empty());
    // Half of 200 is 100, so the button now covers 270 to 370 across and 480 to 580 down. This
    // point is inside it and the earlier tap at (100, 100) is not.
    Tap({300, 500});
    EXPECT_EQ(clicks, std::vector<std::string>{"Corner"});

    clicks.clear();
    Button* bar = AddButton(engine.SceneRoot(), "Bar", 340, 910, 400, 100);
    bar->GetNode()->transform.pivot = {0.5f, 0.5f};
    // anchoredPosition counts y upwards, so -960 here is 960 down the canvas.
    bar->GetNode()->transform.anchoredPosition = {540, -960};
    bar->GetNode()->transform.rotation = 90;  // now 100 wide and 400 tall about (540, 960)
    // This point lies on the bar as it was before turning (340 to 740 across), the next one only
    // on the turned bar (760 to 1160 down). A single click shows that the rotation is followed.
    Tap({700, 960});
    Tap({540, 1120});
    EXPECT_EQ(clicks, std::vector<std::string>{"Bar"});
}

class ScrollFixture : public PointerFixture {
  protected:
    ScrollView* scroll = nullptr;
    void SetUp() override {
        // The view covers x 100 to 700 and y 100 to 900 on the canvas; content positions are
        // relative to its top-left corner.
        Node* view = Place(engine.SceneRoot().CreateChild("Rows"), 100, 100, 600, 800);
        scroll = view->Add<ScrollView>();
        Node* content = Place(view->CreateChild("Content"), 0, 0, 600, 2000);
        scroll->content = content;
        // Rows start 200 apart and are 190 high, so Row i covers 200i to 200i + 190 in the content
        // with a gap of 10 below it.
        for (int i = 0; i < 10; ++i)
            AddButton(*content, "Row" + std::to_string(i), 0, i * 200.f, 600, 190);
    }
};

TEST_F(ScrollFixture, DragScrollsAndClicksNothing) {
    // The press lands on Row2 (content y 400), so the missing click is due to the drag and not to
    // an empty spot.
    pointer.PointerDown({300, 500});
    for (float y = 480; y >= 200; y -= 20)
        pointer.PointerMove({300, y});
    pointer.PointerUp({300, 200});
    // The finger moves up by 300, and the content follows it one to one.
    EXPECT_NEAR(scroll->offset.y, 300, 0.5f);
    EXPECT_TRUE(clicks.empty());
    // The rows moved up with the content: canvas y 250 now shows content y 450, in Row 2.
    Tap({300, 250});
    EXPECT_EQ(clicks, std::vector<std::string>{"Row2"});
}

TEST_F(ScrollFixture, SmallWobbleStillClicks) {
    pointer.PointerDown({300, 150});
    // A move of (4, 6) is about 7 units, short of what starts a drag: the offset stays exactly
    // zero and the press still counts as a click.
    pointer.PointerMove({304, 156});
    pointer.PointerUp({304, 156});
    EXPECT_EQ(clicks, std::vector<std::string>{"Row0"});
    EXPECT_EQ(scroll->offset.y, 0);
}

TEST_F(ScrollFixture, WheelScrollsWithinTheContent) {
    pointer.Wheel({300, 500}, {0, 250});
    EXPECT_NEAR(scroll->offset.y, 250, 0.5f);
    pointer.Wheel({300, 500}, {0, 5000});
    EXPECT_NEAR(scroll->offset.y, 1200, 0.5f);  // 2000 of content in an 800 view
    // The view ends at x 700. Had this turn reached it, the offset would have gone back to 0.
    pointer.Wheel({900, 500}, {0, -5000});      // not over the view
    EXPECT_NEAR(scroll->offset.y, 1200, 0.5f);
}

TEST_F(ScrollFixture, RowsScrolledOutOfTheViewCannotBeHit) {
    // Row 5 lies at 1000..1190 in the content, below the view's bottom edge at 900.
    Tap({300, 1150});
    // On the canvas Row5 covers 1100 to 1290, so the tap is within its rectangle and only the
    // view's clipping keeps it from clicking.
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace bv::platform
