// Drags in the window reach the hub's page swipe with the same rules as the automation's swipe:
// a horizontal drag longer than the threshold goes one page, never past the ends, and not while
// a page change runs.
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "tests/unit/window/WindowFixture.h"

namespace {

class HubSwipeTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        StartSettled();
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        OpenWindow(540, 960);
    }
    BottomMenuManager& Bar() { return *engine->Find("BottomBar")->Get<BottomMenuManager>(); }
};

TEST_F(HubSwipeTest, ADragOfThreeHundredPointsGoesOnePageAndADragDuringTheChangeDoesNothing) {
    ASSERT_EQ(Bar().ActivePage, BottomMenuManager::HomePage);
    Drag({420, 500}, {-300, 0});
    EXPECT_EQ(Bar().ActivePage, BottomMenuManager::MissionPage);
    EXPECT_TRUE(Bar().isTransitioning);
    // Back to the right while the change still runs: nothing.
    Drag({120, 500}, {300, 0}, 5);
    EXPECT_EQ(Bar().ActivePage, BottomMenuManager::MissionPage);
    FramesDrawn(30);
    EXPECT_FALSE(Bar().isTransitioning);
    EXPECT_TRUE(Visible("MissionScreen"));
    EXPECT_FALSE(Visible("HomeScreen"));

    struct Case {
        bv::Vec2 by;
        int page;
    } cases[] = {
        {{-300, 0}, BottomMenuManager::MissionPage},  // the last page: no further
        {{300, 0}, BottomMenuManager::HomePage},
        {{300, 0}, BottomMenuManager::ShopPage},
        {{0, -300}, BottomMenuManager::ShopPage},  // vertical: only logged
        {{-8, 0}, BottomMenuManager::ShopPage},    // below the threshold
        {{300, 40}, BottomMenuManager::LeaderboardPage},
        {{300, 0}, BottomMenuManager::LeaderboardPage},  // the first page: no further
    };
    for (const Case& c : cases) {
        Drag({270, 520}, c.by);
        FramesDrawn(30);
        EXPECT_EQ(Bar().ActivePage, c.page) << c.by.x << "," << c.by.y;
    }
}

TEST_F(HubSwipeTest, ADragThatStartsOnAButtonSwipesAndClicksNothing) {
    bv::Node* play = engine->Find("PlayBtn");
    ASSERT_NE(play, nullptr);
    // The play button's centre in window points, by the drawn frame.
    bv::Vec2 at = frame->Renderer().CanvasToOutput().Apply(play->WorldRect().Center());
    Drag(at, {-300, 0});
    FramesDrawn(30);
    EXPECT_EQ(Bar().ActivePage, BottomMenuManager::MissionPage);
    EXPECT_FALSE(Visible("ModeSelectPanel"));
}

}  // namespace
