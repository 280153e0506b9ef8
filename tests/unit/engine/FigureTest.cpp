#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/UiComponents.h"

namespace bv {
namespace {

TEST(FigureTest, PlaysClipsByNameAndWearsSkins) {
    Engine engine;
    engine.RegisterScene("Test", [](Node&) {});
    engine.LoadScene("Test");
    FigureDesign star;
    star.skins = {{"4", "ui/star"}, {"6", "ui/coin"}};
    star.clips["animation"] = {
        1.0, {{0, {0, 0}, {0, 0}, 0, 0}, {0.5, {0, 40}, {1.2f, 1.2f}, 30, 1}, {1, {0, 0}, {1, 1}, 0, 1}}};
    Figure::RegisterDesign("StarFigure", star);

    Node* node = engine.SceneRoot().CreateChild("Star");
    auto* image = node->Add<Image>();
    auto* figure = node->Add<Figure>();
    std::vector<std::string> completed;
    figure->onComplete = [&](const std::string& clip) { completed.push_back(clip); };

    EXPECT_FALSE(figure->Play("animation"));  // no design yet
    ASSERT_TRUE(figure->SetDesign("StarFigure"));
    EXPECT_TRUE(figure->SetSkin("6"));
    EXPECT_EQ(image->pictureName, "ui/coin");
    EXPECT_FALSE(figure->SetSkin("5"));
    EXPECT_EQ(figure->Skin(), "6");
    EXPECT_FALSE(figure->Play("jump"));

    ASSERT_TRUE(figure->Play("animation"));
    EXPECT_FLOAT_EQ(image->color.a, 0);
    for (int i = 0; i < 30; ++i)
        engine.Step(1.0 / 60);  // half way: the middle key
    EXPECT_NEAR(node->transform.anchoredPosition.y, 40, 1e-3);
    EXPECT_NEAR(node->transform.rotation, 30, 1e-3);
    EXPECT_NEAR(node->transform.scale.x, 1.2, 1e-4);
    for (int i = 0; i < 30; ++i)
        engine.Step(1.0 / 60);
    EXPECT_EQ(completed, std::vector<std::string>{"animation"});
    EXPECT_FALSE(figure->Playing());
    EXPECT_NEAR(node->transform.anchoredPosition.y, 0, 1e-3);

    figure->Play("animation", true);
    for (int i = 0; i < 150; ++i)
        engine.Step(1.0 / 60);
    EXPECT_TRUE(figure->Playing());
    EXPECT_EQ(completed.size(), 1u);  // a looping clip never completes
}

}  // namespace
}  // namespace bv
