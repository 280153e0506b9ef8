#include <gtest/gtest.h>

#include <filesystem>

#include "../engine/TempDir.h"
#include "TestScene.h"
#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "platform/sdl/NodeRenderer.h"
#include "platform/sdl/OffscreenFrame.h"
#include "platform/sdl/Screenshot.h"

namespace bv::platform {
namespace {

using test::Place;
using test::PlaceCentred;

// The canvas is 1080 x 1920 and the frame 540 x 960: a canvas point (x, y) lands on (x/2, y/2).
class RenderFixture : public ::testing::Test {
  protected:
    Engine engine;
    OffscreenFrame frame{540, 960};

    void SetUp() override {
        ASSERT_TRUE(frame.Valid());
        Node& root = engine.SceneRoot();
        auto* background = root.CreateChild("Background")->Add<Image>();
        background->GetNode()->transform.Stretch();
        background->color = {0, 0, 0, 1};
    }
    OffscreenFrame::Pixel Canvas(float x, float y) { return frame.At(int(x / 2), int(y / 2)); }
    // Pixels brighter than `level` in a canvas rectangle.
    int Bright(float x, float y, float w, float h, int level = 160) {
        int count = 0;
        for (int py = int(y / 2); py < int((y + h) / 2); ++py)
            for (int px = int(x / 2); px < int((x + w) / 2); ++px) {
                auto p = frame.At(px, py);
                count += (p.r + p.g + p.b) / 3 > level;
            }
        return count;
    }
};

TEST_F(RenderFixture, TextShowsInsideItsRectangleOnly) {
    Node* label = Place(engine.SceneRoot().CreateChild("Title"), 100, 100, 800, 200);
    auto* text = label->Add<Text>();
    text->text = "BRAINVOY";
    text->fontSize = 120;
    text->color = {1, 1, 1, 1};
    frame.Render(engine);
    EXPECT_GT(Bright(100, 100, 800, 200), 500);
    EXPECT_EQ(Bright(0, 320, 1080, 400), 0);
}

// A name wholly in a script the main font lacks is drawn from a fallback file read on a worker;
// when the file comes in while the frame is still being drawn (the many texts after it take
// longer than the read), the picture shows the name all the same.
TEST_F(RenderFixture, ATextWhoseFontCameInDuringTheFrameIsInThePicture) {
    Node* name = Place(engine.SceneRoot().CreateChild("Name"), 100, 100, 800, 200);
    auto* text = name->Add<Text>();
    text->text = "王小明";
    text->fontSize = 120;
    text->color = {1, 1, 1, 1};
    for (int i = 0; i < 3000; ++i) {
        Node* row =
            Place(engine.SceneRoot().CreateChild("Row"), 20 + (i % 10) * 104, 1000 + (i / 10) * 3, 100, 40);
        auto* label = row->Add<Text>();
        label->text = "Row " + std::to_string(i);
        label->fontSize = 36;
        label->color = {1, 1, 1, 1};
    }
    frame.Render(engine);
    EXPECT_GT(Bright(100, 100, 800, 200), 500);
}

TEST_F(RenderFixture, OutlinedTextDrawsItsOutlineColour) {
    Node* label = Place(engine.SceneRoot().CreateChild("Score"), 100, 100, 800, 300);
    auto* text = label->Add<Text>();
    text->text = "+5";
    text->fontSize = 240;
    text->color = {1, 1, 1, 1};
    text->outlineColor = {1, 0, 0, 1};
    text->outlineWidth = 12;
    frame.Render(engine);
    int red = 0;
    for (int y = 50; y < 200; ++y)
        for (int x = 50; x < 450; ++x) {
            auto p = frame.At(x, y);
            red += p.r > 200 && p.g < 60 && p.b < 60;
        }
    EXPECT_GT(red, 300);
    EXPECT_GT(Bright(100, 100, 800, 300, 230), 300);
}

TEST_F(RenderFixture, HalfFilledRadialClockCoversItsFirstHalfTurn) {
    Node* clock = PlaceCentred(engine.SceneRoot().CreateChild("Clock"), 540, 960, 400, 400);
    auto* image = clock->Add<Image>();
    image->shape = Image::Shape::Circle;
    image->color = {1, 0, 0, 1};
    image->fill = Image::Fill::Radial;
    image->fillOrigin = 0;  // from the top, clockwise: the right half
    image->fillAmount = 0.5f;
    frame.Render(engine);
    auto right = Canvas(640, 960), left = Canvas(440, 960), top = Canvas(560, 800),
         outside = Canvas(800, 960);
    EXPECT_GT(right.r, 200);
    EXPECT_LT(left.r, 30);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(outside.r, 30);
}

TEST_F(RenderFixture, RotatedPictureTurnsAboutItsPivot) {
    // 400 x 200, left half green, right half blue, turned a quarter clockwise about its centre:
    // it stands 200 wide and 400 tall, the green half on top.
    Node* flag = PlaceCentred(engine.SceneRoot().CreateChild("Flag"), 540, 960, 400, 200);
    flag->Add<Image>()->SetPicture(test::TwoTonePicture(40, 20, 0x00ff00, 0x0000ff), "test");
    flag->transform.rotation = 90;
    frame.Render(engine);
    auto top = Canvas(540, 800), bottom = Canvas(540, 1120), formerLeft = Canvas(380, 960);
    EXPECT_GT(top.g, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.g, 60);
    EXPECT_LT(formerLeft.g + formerLeft.b, 30);  // where the unturned picture would be
}

TEST_F(RenderFixture, TransparencyMultipliesDownTheTree) {
    Node* plain = Place(engine.SceneRoot().CreateChild("Half"), 0, 0, 200, 200);
    auto* image = plain->Add<Image>();
    image->SetPicture(test::TwoTonePicture(4, 4, 0xffffff, 0xffffff), "white");
    image->color.a = 0.5f;
    Node* group = Place(engine.SceneRoot().CreateChild("Group"), 400, 0, 200, 200);
    group->Add<CanvasGroup>()->alpha = 0.5f;
    auto* inner = group->CreateChild("Inner");
    inner->transform.Stretch();
    auto* innerImage = inner->Add<Image>();
    innerImage->color.a = 0.5f;  // white shape at half inside a half group: a quarter
    frame.Render(engine);
    EXPECT_NEAR(Canvas(100, 100).r, 128, 6);
    EXPECT_NEAR(Canvas(500, 100).r, 64, 6);
}

TEST_F(RenderFixture, ScrollViewClipsItsContent) {
    Node* view = Place(engine.SceneRoot().CreateChild("List"), 100, 100, 400, 400);
    auto* scroll = view->Add<ScrollView>();
    Node* content = Place(view->CreateChild("Content"), 0, 0, 400, 1200);
    scroll->content = content;
    content->Add<Image>()->color = {0, 0, 1, 1};
    frame.Render(engine);
    EXPECT_GT(Canvas(300, 300).b, 200);
    EXPECT_LT(Canvas(300, 700).b, 30);  // below the view, where the content runs on
}

TEST_F(RenderFixture, SameTextIsRasterisedOnce) {
    auto* text = Place(engine.SceneRoot().CreateChild("Timer"), 0, 0, 400, 100)->Add<Text>();
    text->text = "20";
    frame.Render(engine);
    int first = frame.Renderer().TextRasterCount();
    text->color.a = 0.3f;  // fading keeps the texture
    frame.Render(engine);
    EXPECT_EQ(frame.Renderer().TextRasterCount(), first);
    text->text = "19";
    frame.Render(engine);
    EXPECT_EQ(frame.Renderer().TextRasterCount(), first + 1);
}

TEST_F(RenderFixture, ScreenshotWritesAPng) {
    // A folder of its own: other test runs on the machine write screenshots at the same time.
    test::TempDir dir;
    auto path = dir / "screenshot.png";
    ASSERT_TRUE(SaveScreenshot(engine, path.string(), 270, 480));
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    EXPECT_EQ(test::ReadFile(path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(SaveScreenshot(engine, "/nonexistent-dir/shot.png"));
}

}  // namespace
}  // namespace bv::platform
