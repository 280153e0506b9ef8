#pragma once
// Copies a baked sprite 1:1 onto 32-bit pixels: opaque sprites row by row, translucent ones
// blended by their own alpha (d = (s * a + d * (255 - a)) / 255, rounded), four pixels at a time
// where SSE2 exists, skipping clear runs and copying opaque ones. The software renderer's path
// for every upright image; SDL's own blended copy costs about five times as much. No SDL here.
#include <cstdint>

#include "platform/BlendFill.h"
#include "platform/TriangleRaster.h"

namespace bv::platform {

// `argb` holds `width` x `height` pixels, 0xAARRGGBB with straight alpha, drawn with its top
// left at (x, y), inside `clip` and the target.
void BlitSprite(const BlendTarget& target, const PixelRect& clip, int x, int y, const std::uint32_t* argb,
                int width, int height, bool opaque);

}  // namespace bv::platform
