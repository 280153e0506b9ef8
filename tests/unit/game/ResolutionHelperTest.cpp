/*
 * Runs width and height pairs through GetAspectRatio and checks its class edges. 1.87 and 1.74 are
 * inclusive lower limits, so 1869 by 1000 is still 16:9, whereas 16:10 needs 1.6 itself: 1601 by
 * 1000 drops to the 4:3 class, which also takes portrait sizes.
 */
#include <gtest/gtest.h>

#include "game/menus/ResolutionHelper.h"

TEST(ResolutionHelperTest, AspectRatioClasses) {
    struct Case {
        double width, height;
        AspectRatio expected;
    } cases[] = {
        {2436, 1125, AspectRatio::Landscape_19_5x9},  // 2.165
        {1870, 1000, AspectRatio::Landscape_19_5x9},  // exactly 1.87
        {1920, 1080, AspectRatio::Landscape_16x9},    // 1.778
        {1740, 1000, AspectRatio::Landscape_16x9},    // exactly 1.74
        {1869, 1000, AspectRatio::Landscape_16x9},
        {1280, 800, AspectRatio::Landscape_16x10},  // exactly 1.6
        {2560, 1600, AspectRatio::Landscape_16x10},
        {1601, 1000, AspectRatio::Landscape_4x3},  // 1.601 is not 16:10
        {1024, 768, AspectRatio::Landscape_4x3},
        {1080, 1920, AspectRatio::Landscape_4x3},  // portrait falls to the last class
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolutionHelper::GetAspectRatio(c.width, c.height), c.expected)
            << c.width << "x" << c.height;
}
