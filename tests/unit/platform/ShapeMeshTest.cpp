/*
 * Checks the geometry ShapeMesh builds from an Image's shape and fill settings, without drawing
 * anything. Points and areas are in units of the rectangle, whatever its pixel size, so a full
 * rectangle has area 1. Areas show how much is filled, and the points show on which side.
 */
#include <gtest/gtest.h>

#include "platform/ShapeMesh.h"

namespace bv::platform {
namespace {

// With no fill the amount is ignored: the first case passes 0.3 and expects the whole square. An
// eighth of a turn from the top sweeps a triangle with two sides of 0.5, so 0.5 * 0.5 / 2 = 0.125.
TEST(ShapeMeshTest, FillsCoverTheirShareOfTheShape) {
    struct Case {
        Image::Shape shape;
        Image::Fill fill;
        float amount;
        int origin;
        float area;  // of the unit square
    } cases[] = {
        {Image::Shape::Rect, Image::Fill::None, 0.3f, 0, 1},
        {Image::Shape::Rect, Image::Fill::Horizontal, 0.25f, 0, 0.25f},
        {Image::Shape::Rect, Image::Fill::Vertical, 0.6f, 1, 0.6f},
        {Image::Shape::Rect, Image::Fill::Radial, 0.5f, 0, 0.5f},
        {Image::Shape::Rect, Image::Fill::Radial, 0.125f, 0, 0.125f},  // to the top-right corner
        {Image::Shape::Rect, Image::Fill::Radial, 0, 0, 0},
        {Image::Shape::Circle, Image::Fill::None, 1, 0, 3.14159f / 4},
        {Image::Shape::Circle, Image::Fill::Radial, 0.75f, 2, 0.75f * 3.14159f / 4},
        {Image::Shape::Circle, Image::Fill::Horizontal, 0.5f, 1, 3.14159f / 8},
    };
    for (const auto& c : cases) {
        Image image;
        image.shape = c.shape, image.fill = c.fill, image.fillAmount = c.amount, image.fillOrigin = c.origin;
        EXPECT_NEAR(ShapeMesh::Build(image, 200, 200).Area(), c.area, 0.004f)
            << int(c.shape) << " " << int(c.fill) << " " << c.amount;
    }
}

TEST(ShapeMeshTest, HorizontalFillKeepsItsOriginSide) {
    Image image;
    image.fill = Image::Fill::Horizontal, image.fillAmount = 0.3f, image.fillOrigin = 1;
    // Area alone would not tell the two sides apart. Origin 1 fills from the right, so 0.3 leaves
    // x between 0.7 and 1.
    for (Vec2 p : ShapeMesh::Build(image, 100, 40).points)
        EXPECT_GE(p.x, 0.7f - 1e-5f);
}

TEST(ShapeMeshTest, RoundedRectangleLosesItsCorners) {
    Image image;
    image.shape = Image::Shape::RoundedRect, image.cornerRadius = 20;
    float area = ShapeMesh::Build(image, 100, 100).Area();
    // Four corners of (1 - pi/4) * r^2 are cut away.
    EXPECT_NEAR(area, 1 - 4 * (1 - 3.14159f / 4) * 0.04f, 0.003f);
}

}  // namespace
}  // namespace bv::platform
