#pragma once
// Blends one colour over a rectangle of 32-bit pixels, with the same arithmetic as SDL's
// software renderer for a translucent fill (SDL_BLENDMODE_BLEND), so a frame looks the same
// whichever draws it: per channel d = d * (255 - a) / 255 + c * a / 255, each division rounding
// down. SDL does it pixel by pixel; this uses exact shifts for the divisions and does four pixels
// at a time where SSE2 exists: several times faster on the full-screen dimmers behind dialogs.
// No SDL here.
#include <cstdint>

namespace bv::platform {

struct BlendTarget {
    std::uint32_t* pixels = nullptr;  // 0xAARRGGBB or 0x00RRGGBB words
    int pitch = 0;                    // words per row
    int width = 0, height = 0;
    bool hasAlpha = false;  // the top byte is alpha and blends too; else it is written as 0
};

// The rectangle is clipped to the target. Straight (not premultiplied) colour, alpha 0..255.
void BlendFill(const BlendTarget& target, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g,
               std::uint8_t b, std::uint8_t a);

}  // namespace bv::platform
