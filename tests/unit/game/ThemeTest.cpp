/*
 * Builds themed widgets under a scene root and inspects the resulting node tree: names,
 * components, colours and sizes. Widgets use pictures from the resource root when they exist and
 * draw shapes otherwise, so some tests point the root at an empty directory to force the drawn
 * form. Dialog and portrait also need engine steps, since their animation and label tracking
 * advance with frames. The palette test needs no engine and measures contrast ratios.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/UiComponents.h"
#include "game/menus/PopupAnimation.h"
#include "game/screens/PortraitStandIn.h"
#include "game/screens/Theme.h"
#include "tests/unit/engine/TempDir.h"

namespace {

class ThemeFixture : public ::testing::Test {
  protected:
    bv::Engine engine;
    // The resource root and cache are static and outlive the fixture. Without this reset, a test
    // that moved the root to its temporary directory would leave later tests looking in a deleted
    // one.
    void TearDown() override {
        bv::Resources::SetRoot({});
        bv::Resources::ClearCache();
    }
};

TEST_F(ThemeFixture, ButtonCallsItsHandlerAndShowsItsLabel) {
    int clicks = 0;
    bv::Node* node =
        Theme::MakeButton(engine.SceneRoot(), "PlayBtn", "PLAY", "SelectMode(1)", [&] { ++clicks; });
    auto* button = node->Get<bv::Button>();
    ASSERT_NE(button, nullptr);
    // The handler string is kept as given, while Click runs the lambda passed beside it.
    EXPECT_EQ(button->handler, "SelectMode(1)");
    EXPECT_EQ(node->Find("Label")->Get<bv::Text>()->text, "PLAY");
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(clicks, 1);
    // The image has to be a raycast target, or a pointer could not hit the button.
    EXPECT_TRUE(node->Get<bv::Image>()->raycastTarget);
}

TEST_F(ThemeFixture, PicturesWhereTheyExistDrawnShapesWhereNot) {
    // The shipped assets hold ui/button_orange and ui/coin.
    bv::Node* withPictures = Theme::MakeButton(engine.SceneRoot(), "A", "A", "A", [] {});
    EXPECT_EQ(withPictures->Get<bv::Image>()->pictureName, "ui/button_orange");
    bv::Node* counter =
        Theme::MakeCounter(engine.SceneRoot(), "Coins", "ui/coin", "CoinTxt", "40", Theme::Accent);
    EXPECT_EQ(counter->Find("Icon")->Get<bv::Image>()->pictureName, "ui/coin");
    EXPECT_EQ(counter->Find("CoinTxt")->Get<bv::Text>()->text, "40");

    bv::test::TempDir empty;
    std::filesystem::create_directories(empty.Path() / "assets");
    std::filesystem::create_directories(empty.Path() / "content");
    bv::Resources::SetRoot(empty.Path());
    // The buttons made above may have left their pictures in the cache, which could satisfy the
    // next lookups in spite of the new root.
    bv::Resources::ClearCache();
    bv::Node* drawn = Theme::MakeButton(engine.SceneRoot(), "B", "B", "B", [] {});
    auto* image = drawn->Get<bv::Image>();
    EXPECT_EQ(image->picture, nullptr);
    EXPECT_EQ(image->shape, bv::Image::Shape::RoundedRect);
    // Besides its rounded shape, the drawn button has a Face child.
    EXPECT_NE(drawn->Find("Face"), nullptr);
    bv::Node* drawnCounter =
        Theme::MakeCounter(engine.SceneRoot(), "Lives", "ui/heart", "LifeTxt", "5", Theme::Wrong);
    EXPECT_EQ(drawnCounter->Find("Icon")->Get<bv::Image>()->shape, bv::Image::Shape::Circle);
}

TEST_F(ThemeFixture, DialogDimsPopsAndCloses) {
    bool closed = false;
    auto dialog = Theme::MakeDialog(engine.SceneRoot(), "OutOfLifeDialog", "NO LIVES", {800, 900},
                                    "OnClose(true)", [&] { closed = true; });
    EXPECT_EQ(dialog.root->Name(), "OutOfLifeDialog");
    auto* dim = dialog.root->Get<bv::Image>();
    EXPECT_TRUE(dim->raycastTarget) << "the backdrop swallows taps meant for the screen behind";
    EXPECT_LT(dim->color.a, 1);
    EXPECT_EQ(dialog.title->Find("TitleTxt")->Get<bv::Text>()->text, "NO LIVES");
    EXPECT_EQ(dialog.panel->transform.scale.x, 0) << "the panel pops in";
    // 15 frames are 0.25 s, a little longer than the pop of a fifth of a second.
    for (int i = 0; i < 15; ++i)
        engine.Step(1.0 / 60);
    EXPECT_FLOAT_EQ(dialog.panel->transform.scale.x, 1);
    ASSERT_NE(dialog.close, nullptr);
    // HandlerName drops the argument list: "OnClose(true)" gives "OnClose".
    EXPECT_EQ(dialog.close->Get<bv::Button>()->HandlerName(), "OnClose");
    dialog.close->Get<bv::Button>()->Click();
    EXPECT_TRUE(closed);
    // The body hangs under the panel, so content put in it scales with the pop while the backdrop
    // keeps its size.
    EXPECT_EQ(dialog.body->Parent(), dialog.panel);
}

TEST_F(ThemeFixture, ProgressBarAndClockFill) {
    auto* bar = Theme::MakeProgressBar(engine.SceneRoot(), "Progress", {600, 60});
    bar->SetValue(0.25f);
    EXPECT_FLOAT_EQ(bar->fillImage->fillAmount, 0.25f);
    EXPECT_EQ(bar->fillImage->fill, bv::Image::Fill::Horizontal);
    bv::Image* clock = Theme::MakeClock(engine.SceneRoot(), "Clock", "TimerTxt", 200);
    EXPECT_EQ(clock->fill, bv::Image::Fill::Radial);
    // MakeClock returns the dial image, so its text has to be found by name.
    EXPECT_NE(engine.SceneRoot().Find("TimerTxt")->Get<bv::Text>(), nullptr);
}

TEST(ThemePalette, EveryTextReadsOnWhatItIsDrawnOnAtFourPointFiveToOne) {
    // The measure itself: black on white is 21, a colour on itself 1, and the order does not matter.
    EXPECT_NEAR(Theme::Contrast({0, 0, 0, 1}, {1, 1, 1, 1}), 21, 0.01);
    EXPECT_NEAR(Theme::Contrast(Theme::Panel, Theme::Panel), 1, 0.001);
    EXPECT_NEAR(Theme::Contrast(Theme::Accent, Theme::Outline),
                Theme::Contrast(Theme::Outline, Theme::Accent), 0.001);
    const auto pairs = Theme::TextPairs();
    // An empty list would let the loop below pass without checking a single colour.
    ASSERT_FALSE(pairs.empty());
    // A pair added to TextPairs is checked here with no change to the test, and a failure prints
    // its use.
    for (const Theme::TextPair& pair : pairs)
        EXPECT_GE(Theme::Contrast(pair.text, pair.background), 4.5f) << pair.use;
}

TEST_F(ThemeFixture, ADrawnPanelsGlossStaysInItsTopRimAtAnyHeight) {
    bv::test::TempDir empty;  // no pictures: the panels draw themselves
    std::filesystem::create_directories(empty.Path() / "assets");
    std::filesystem::create_directories(empty.Path() / "content");
    bv::Resources::SetRoot(empty.Path());
    bv::Resources::ClearCache();
    for (float height : {120.f, 400.f, 1140.f, 1800.f}) {
        bv::Node* panel = Theme::MakePanel(*engine.SceneRoot().CreateChild("Holder"), "Panel", {900, height});
        Theme::Place(*panel, {0, 0}, {450, height / 2}, {900, height});
        // World y grows downwards, so box.y is the panel's top edge and the shine must begin at or
        // below it.
        bv::Rect box = panel->WorldRect(), shine = panel->Find("Shine")->WorldRect();
        EXPECT_GE(shine.y, box.y) << height;
        // At 120 high, 0.55 of the height is 66, so the 64 limit applies at all four heights; the
        // fraction would take over below about 116.
        EXPECT_LE(shine.y + shine.h, box.y + std::min(64.f, height * 0.55f)) << height;
        EXPECT_GT(shine.h, 0) << height;
    }
}

TEST_F(ThemeFixture, APortraitWithoutPictureShowsTheInitialOnTheNamesColour) {
    // Leading blanks are skipped and a plain letter is raised to upper case, while both forms of é
    // stay lower case. A character of several bytes stays whole, and a combining accent stays with
    // its letter: cutting after the first byte or code point would break these rows. A name with
    // nothing but blanks gives "?".
    const struct {
        const char* name;
        const char* initial;
    } cases[] = {
        {"ana", "A"},
        {"Guest5c3a9e", "G"},
        {"  zoë", "Z"},
        {"\u00e9lodie", "\u00e9"},
        {"e\u0301mile", "e\u0301"},
        {"王小明", "王"},
        {"محمد", "م"},
        {"😀 Joy", "😀"},
        {"", "?"},
        {"   ", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortraitStandIn::Initial(c.name), c.initial) << c.name;
    // The colour depends on the name alone, so a player keeps it from one screen to the next.
    EXPECT_EQ(PortraitStandIn::ColorFor("Ana"), PortraitStandIn::ColorFor("Ana"));
    // Names spread over the colours.
    std::set<unsigned> seen;
    for (int i = 0; i < 40; ++i) {
        bv::Color c = PortraitStandIn::ColorFor("Player " + std::to_string(i));
        // Packs the three channels into one integer so that a set can count distinct colours: {1,
        // 0.5, 0} becomes 0xff7f00.
        seen.insert(unsigned(c.r * 255) << 16 | unsigned(c.g * 255) << 8 | unsigned(c.b * 255));
    }
    // Names may share a colour, so the test asks for a minimum spread and not for 40 different
    // values.
    EXPECT_GE(seen.size(), 6u);

    // On screen it follows the name label.
    bv::Text* label = Theme::MakeLabel(engine.SceneRoot(), "UserName", "Mia", Theme::BodySize, {400, 80});
    // The portrait is given the label itself, not its text. Changing label->text is enough to
    // update it, and the test looks after the next step.
    Theme::Portrait portrait =
        Theme::MakePortrait(engine.SceneRoot(), "Portrait", 170, label, "InitialTxt", "ProfilePic");
    engine.Step(1 / 60.0);
    EXPECT_EQ(portrait.initial->text, "M");
    EXPECT_EQ(portrait.disc->color, PortraitStandIn::ColorFor("Mia"));
    // With no picture set, its node stays inactive and leaves the initial in view.
    EXPECT_FALSE(portrait.picture->GetNode()->ActiveSelf());
    label->text = "Noor";
    engine.Step(1 / 60.0);
    EXPECT_EQ(portrait.initial->text, "N");
    EXPECT_EQ(portrait.disc->color, PortraitStandIn::ColorFor("Noor"));
}

}  // namespace
