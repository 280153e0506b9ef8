#pragma once
// Draws triangles, solid or textured, tinted and blended over 32-bit pixels: the software
// renderer's path for turned images and texts. SDL's own software triangles cost about 250
// instructions a pixel once turned; this walks each row's covered span with exact fixed-point
// edges (1/16 pixel), so the two triangles of a quad meet without a gap or a doubly blended seam
// (top-left rule), and samples the nearest texel as SDL does. No SDL here.
#include <cstdint>

#include "platform/BlendFill.h"

namespace bv::platform {

struct RasterVertex {
    float x = 0, y = 0;  // target pixels
    float u = 0, v = 0;  // 0..1 across the texels
};

struct Texels {
    const void* pixels = nullptr;  // 4 bytes a texel
    int width = 0, height = 0;
    int pitch = 0;           // words per row
    bool rgbaBytes = false;  // bytes R, G, B, A in memory (a Picture); else 0xAARRGGBB words
};

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

// Triangles are `indexCount / 3` triples of `indices` into `vertices`, drawn inside `clip` and the
// target. Each pixel whose centre is covered takes the texel (white without `texels`) times
// the tint (straight colour and alpha, 0..255), blended over what is there.
void DrawTriangles(const BlendTarget& target, const PixelRect& clip, const RasterVertex* vertices,
                   const int* indices, int indexCount, const Texels* texels, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b, std::uint8_t a);

}  // namespace bv::platform
