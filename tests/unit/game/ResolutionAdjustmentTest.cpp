/*
 * Checks how a screen's width-to-height ratio picks a device class and how that class's values
 * reach a node. ClassOf turns a ratio into a Setting, and SetValues writes the values of that
 * Setting for the switches that are on; an element waking with its scene does both. The ratio can
 * come from a replaceable static source, which the fixture clears after each test, or from the
 * engine's screen size, which also shapes the canvas checked at the end.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "game/menus/ResolutionAdjustment.h"

using Setting = ResolutionAdjustment::ResolutionSetting;

namespace {

// GoogleTest builds a new fixture, and so a new engine, for each test. The aspect source is static
// and outlives both, so without TearDown the 0.52 lambda would still decide the class in later
// tests.
class ResolutionFixture : public ::testing::Test {
  protected:
    bv::Engine engine;
    void TearDown() override { ResolutionAdjustment::SetScreenAspectSource(nullptr); }

    // An element whose values differ per class so the class that was applied shows.
    ResolutionAdjustment* MakeElement(bv::Node& node) {
        // 300 by 100 matches none of the class sizes below, so a side that was left alone can be
        // told from one that was written.
        node.transform.sizeDelta = {300, 100};
        auto* a = node.Add<ResolutionAdjustment>();
        a->adjustPosition = a->adjustHeight = a->adjustWidth = a->adjustScale = true;
        a->tvPosition = {1, 1}, a->iPhonePosition = {2, 2}, a->iPhoneXPosition = {3, 3},
        a->iPadPosition = {4, 4};
        a->tvHeight = 10, a->iPhoneHeight = 20, a->iPhoneXHeight = 30, a->iPadHeight = 40;
        a->tvWidth = 11, a->iPhoneWidth = 21, a->iPhoneXWidth = 31, a->iPadWidth = 41;
        a->tvScale = 0.5f, a->iPhoneScale = 0.6f, a->iPhoneXScale = 0.7f, a->iPadScale = 0.8f;
        return a;
    }
};

TEST_F(ResolutionFixture, DeviceClassByAspect) {
    struct Case {
        float aspect;
        Setting expected;
    } cases[] = {
        {2.0f, Setting::IPHONE},     // exactly 2.0
        {2.17f, Setting::IPHONE},    // a landscape notched phone
        {0.58f, Setting::TV},        // exactly 0.58
        {0.5625f, Setting::TV},      // 9:16
        {0.54f, Setting::IPHONEX},   // exactly 0.54
        {0.4618f, Setting::IPHONE},  // 9:19.5 portrait
        {0.49f, Setting::IPHONE},    // exactly 0.49
        {0.45f, Setting::TV},        // exactly 0.45: none of the bands, not above 1.3
        {1.33f, Setting::IPAD},      // landscape tablet
        {1.3f, Setting::TV},         // exactly 1.3
        {0.75f, Setting::TV},        // portrait tablet
        {1.78f, Setting::IPAD},      // 16:9 landscape
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionAdjustment::ClassOf(c.aspect), c.expected) << c.aspect;
}

TEST_F(ResolutionFixture, CreationAppliesTheDetectedClassOnce) {
    // Has to be set before LoadScene, because the element picks its class while waking. 0.52 lies
    // between 0.49 and 0.54, which gives IPHONEX.
    ResolutionAdjustment::SetScreenAspectSource([] { return 0.52f; });
    // Built with its scene, so its designer values are set before it wakes.
    engine.RegisterScene("01_MainMenu", [this](bv::Node& root) { MakeElement(*root.CreateChild("Panel")); });
    engine.LoadScene("01_MainMenu");
    bv::Node* node = engine.Find("Panel");
    auto* a = node->Get<ResolutionAdjustment>();
    EXPECT_TRUE(a->alreadyChecked);
    EXPECT_EQ(a->currentResolutionSetting, Setting::IPHONEX);
    EXPECT_EQ(node->transform.anchoredPosition, (bv::Vec2{3, 3}));
    EXPECT_EQ(node->transform.sizeDelta, (bv::Vec2{31, 30}));
    EXPECT_FLOAT_EQ(node->transform.scale.x, 0.7f);
    // The positions map has its own TV entry, separate from tvPosition, which MakeElement set to
    // (1, 1).
    EXPECT_EQ(a->positions.at(Setting::TV), (bv::Vec2{1920, 1080}));
}

TEST_F(ResolutionFixture, SmallPhoneAndUnknownClasses) {
    bv::Node* node = engine.SceneRoot().CreateChild("Panel");
    auto* a = MakeElement(*node);

    a->SetValues(Setting::IPHONESE);  // no SE position: the iPhone one; iPhone height and width
    EXPECT_EQ(node->transform.anchoredPosition, (bv::Vec2{2, 2}));
    EXPECT_EQ(node->transform.sizeDelta, (bv::Vec2{21, 20}));
    // One non-zero component is enough for the small phone's own position to win over the iPhone
    // one.
    a->iPhoneSEPosition = {5, 0};
    a->SetValues(Setting::IPHONESE);
    EXPECT_EQ(node->transform.anchoredPosition, (bv::Vec2{5, 0}));

    // The calls above left the size at 21 by 20. Known values are put back so that the checks
    // after UNKNOWN show nothing was written.
    node->transform.sizeDelta = {300, 100};
    node->transform.scale = {1, 1};
    a->SetValues(Setting::UNKNOWN);  // only position and width run, and have nothing for it
    EXPECT_EQ(node->transform.sizeDelta, (bv::Vec2{300, 100}));
    EXPECT_EQ(node->transform.scale, (bv::Vec2{1, 1}));
}

// A width of 0 means no override, decided separately from the height: x stays at 300 while the TV
// height of 10 is still written.
TEST_F(ResolutionFixture, ZeroWidthKeepsTheWidth) {
    bv::Node* node = engine.SceneRoot().CreateChild("Panel");
    auto* a = MakeElement(*node);
    a->tvWidth = 0;
    a->SetValues(Setting::TV);
    EXPECT_EQ(node->transform.sizeDelta, (bv::Vec2{300, 10}));
}

TEST_F(ResolutionFixture, LayoutCornerAndTextValuesOfEachClass) {
    bv::Node* node = engine.SceneRoot().CreateChild("Row");
    auto* group = node->Add<bv::LayoutGroup>();
    group->kind = bv::LayoutGroup::Kind::Horizontal;
    auto* image = node->Add<bv::Image>();
    image->shape = bv::Image::Shape::RoundedRect;
    auto* text = node->Add<bv::Text>();
    auto* a = node->Add<ResolutionAdjustment>();
    a->adjustHorizontalSpacing = a->adjustHorizontalPadding = a->adjustCornerRadius = a->adjustTextSize =
        true;
    a->adjustVerticalSpacing = true;  // no vertical group: no effect
    a->tvHorizontalSpacing = 1, a->iPhoneHorizontalSpacing = 2, a->iPhoneXHorizontalSpacing = 3,
    a->iPadHorizontalSpacing = 4;
    // If the vertical switch acted on this horizontal group, the IPHONEX row could show 99 instead
    // of 3.
    a->iPhoneXVerticalSpacing = 99;
    a->tvHorizontalPadding = {1, 1, 1, 1}, a->iPhoneHorizontalPadding = {2, 2, 2, 2};
    a->iPhoneXHorizontalPadding = {3, 3, 3, 3}, a->iPadHorizontalPadding = {4, 4, 4, 4};
    a->tvCornerRadius = 5, a->iPhoneCornerRadius = 6, a->iPhoneXCornerRadius = 7, a->iPadCornerRadius = 8;
    a->tvTextSize = 30, a->iPhoneTextSize = 32, a->iPhoneXTextSize = 34, a->iPadTextSize = 36;

    struct Case {
        Setting setting;
        float spacing, padding, radius;
        int fontSize;
    } cases[] = {
        {Setting::TV, 1, 1, 5, 30},   {Setting::IPHONE, 2, 2, 6, 32},   {Setting::IPHONEX, 3, 3, 7, 34},
        {Setting::IPAD, 4, 4, 8, 36}, {Setting::IPHONESE, 2, 4, 6, 32},  // iPhone values, but the tablet
                                                                         // padding
    };
    for (const auto& c : cases) {
        // The same element goes through the classes in turn, so each call has to overwrite what
        // the last one left: IPHONESE brings the spacing from 4 back to 2 and the radius from 8
        // back to 6.
        a->SetValues(c.setting);
        EXPECT_EQ(group->spacing, c.spacing) << int(c.setting);
        EXPECT_EQ(group->paddingLeft, c.padding) << int(c.setting);
        EXPECT_EQ(group->paddingBottom, c.padding) << int(c.setting);
        EXPECT_EQ(image->cornerRadius, c.radius) << int(c.setting);
        EXPECT_EQ(text->fontSize, c.fontSize) << int(c.setting);
    }
}

TEST_F(ResolutionFixture, GridCellsAndZeroOffsets) {
    bv::Node* node = engine.SceneRoot().CreateChild("Grid");
    node->transform.Stretch();
    node->transform.sizeDelta = {-40, -40};
    node->transform.anchoredPosition = {10, 10};
    auto* group = node->Add<bv::LayoutGroup>();
    group->kind = bv::LayoutGroup::Kind::Grid;
    auto* a = node->Add<ResolutionAdjustment>();
    a->adjustCellSize = a->adjustCellSpacing = a->adjustCellPadding = a->zeroOffsetsAnchor = true;
    // The second padding number is the right side and the third the top. The group's spacing takes
    // the x part of the cell spacing, 12.
    a->iPadCellSize = {200, 220}, a->iPadCellSpacing = {12, 14}, a->iPadCellPadding = {1, 2, 3, 4};
    a->SetValues(Setting::IPAD);
    EXPECT_EQ(group->cellSize, (bv::Vec2{200, 220}));
    EXPECT_EQ(group->spacing, 12);
    EXPECT_EQ(group->paddingRight, 2);
    EXPECT_EQ(group->paddingTop, 3);
    EXPECT_EQ(node->transform.sizeDelta, (bv::Vec2{0, 0}));
    EXPECT_EQ(node->transform.anchoredPosition, (bv::Vec2{0, 0}));
}

}  // namespace

namespace {

// Without a test's own source the class comes from the real screen, not from the canvas (which
// stays portrait in a landscape window): an 18:9 phone, a landscape window, a 9:16 phone.
TEST(ResolutionScreenTest, TheClassComesFromTheScreenSize) {
    bv::Engine engine;
    struct Case {
        bv::Vec2 screen;
        Setting expected;
    } cases[] = {
        {{1080, 2160}, Setting::IPHONEX},
        {{1920, 1080}, Setting::IPAD},
        {{1080, 1920}, Setting::TV},
        {{1125, 2436}, Setting::IPHONE},
    };
    for (const Case& c : cases) {
        // The ratio is width divided by height: 1080 / 2160 is 0.5, inside the IPHONEX band, and
        // 1920 / 1080 is about 1.78, above the IPAD edge of 1.3.
        engine.SetScreenSize(c.screen);
        EXPECT_EQ(ResolutionAdjustment::ClassOf(ResolutionAdjustment::ScreenAspect()), c.expected)
            << c.screen.x << "x" << c.screen.y;
    }
}

// The canvas keeps the reference size below the banner's strip and takes the screen's shape.
TEST(ResolutionScreenTest, TheCanvasTakesTheScreensShape) {
    // In portrait the canvas is 1080 wide and as tall as the screen's shape asks, but never lower
    // than 1920 plus the strip. A 3:4 screen would give a height of 1440, so the height becomes
    // 1920 and the width 1920 * 3 / 4 = 1440. On 9:16 with a strip of 150 the minimum is 2070, and
    // 2070 * 540 / 960 = 1164.375.
    bv::Engine engine;
    struct Case {
        bv::Vec2 screen;
        float strip;
        bv::Vec2 canvas;
    } cases[] = {
        {{0, 0}, 0, {1080, 1920}},             // no screen yet: the reference
        {{540, 960}, 0, {1080, 1920}},         // 9:16
        {{1080, 2400}, 0, {1080, 2400}},       // 20:9: taller
        {{1080, 2520}, 150, {1080, 2520}},     // 21:9 with the banner: tall enough already
        {{1536, 2048}, 0, {1440, 1920}},       // 3:4 tablet: wider
        {{540, 960}, 150, {1164.375f, 2070}},  // 9:16 with the banner: the scene keeps 1920
        {{1920, 1080}, 0, {1080, 1920}},       // landscape: the portrait canvas, centred
    };
    for (const Case& c : cases) {
        engine.SetScreenSize(c.screen);
        // Set in each case, even to 0, or the previous case's strip would carry over.
        engine.SetTopStrip(c.strip);
        bv::Vec2 canvas = engine.CanvasSize();
        EXPECT_NEAR(canvas.x, c.canvas.x, 0.01f) << c.screen.x << "x" << c.screen.y;
        EXPECT_NEAR(canvas.y, c.canvas.y, 0.01f) << c.screen.x << "x" << c.screen.y;
        EXPECT_GE(engine.SceneRect().h, bv::Engine::ReferenceSize.y);
        EXPECT_EQ(engine.SceneRect().y, c.strip);
    }
}

}  // namespace
