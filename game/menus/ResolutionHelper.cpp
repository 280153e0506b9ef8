/*
 * Sorts a screen into one of four landscape shapes by testing its ratio from the widest class
 * down.
 */
#include "game/menus/ResolutionHelper.h"

#include <cfloat>
#include <cmath>

AspectRatio ResolutionHelper::GetAspectRatio(double width, double height) {
    double ratio = width / height;
    if (ratio >= 1.87)
        return AspectRatio::Landscape_19_5x9;
    if (ratio >= 1.74)
        return AspectRatio::Landscape_16x9;
    // 1280 x 800 matches, but 1366 x 854 (about 1.5995) misses the tiny tolerance and counts as
    // 4:3.
    if (std::fabs(ratio - 1.6) < FLT_EPSILON)
        return AspectRatio::Landscape_16x10;
    return AspectRatio::Landscape_4x3;
}
