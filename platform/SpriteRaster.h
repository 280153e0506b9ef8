#pragma once
// Rasterises one Image into pixels of exactly the size it is shown at: the picture sampled
// (bilinear, several samples a pixel when shrinking) or a solid shape with smooth edges, the
// fill cut out, tinted and faded. The software renderer copies such sprites 1:1, its only fast
// path; the hardware renderer uses untinted shape masks made here. No SDL here.
#include <cstdint>
#include <vector>

#include "engine/Math.h"
#include "engine/Picture.h"
#include "engine/UiComponents.h"

namespace bv::platform {

struct SpriteRaster {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, straight (not premultiplied) alpha

    // `image` gives shape, corner radius (canvas pixels, times `scale`), fill and tint; the
    // picture, when given, replaces the solid colour. `alpha` multiplies the tint's alpha.
    // `withFill` false ignores the fill (a mask for geometry that cuts the fill itself).
    static SpriteRaster Build(const Image& image, const Picture* picture, int width, int height, float scale,
                              float alpha, bool tinted = true, bool withFill = true);
};

}  // namespace bv::platform
