/*
 * Checks BlitSprite pixel by pixel against a slow floating-point blend. Random sprites go onto
 * targets with and without an alpha channel, and a copy of the target taken beforehand supplies
 * both the blend's background and the value expected wherever nothing is drawn. A second test
 * covers opaque sprites that run past the target's edge.
 */
#include "platform/SpriteBlit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bv::platform {
namespace {

std::uint32_t Channel(std::uint32_t p, int shift) {
    return (p >> shift) & 255;
}

// The blend written out per channel in floating point.
std::uint32_t Reference(std::uint32_t s, std::uint32_t d, bool hasAlpha) {
    // Alpha stays in 0..255, hence the division by 255. Source 200 at alpha 128 over 100 gives
    // (200 * 128 + 100 * 127) / 255 = 150.2, rounded to 150.
    double a = Channel(s, 24);
    auto mix = [&](int shift) {
        return static_cast<std::uint32_t>(
            std::lround((Channel(s, shift) * a + Channel(d, shift) * (255 - a)) / 255));
    };
    std::uint32_t alpha =
        hasAlpha ? static_cast<std::uint32_t>(std::lround(a + Channel(d, 24) * (255 - a) / 255)) : 0;
    return (alpha << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

TEST(SpriteBlit, BlendsEveryPixelByItsAlphaInsideTheClip) {
    constexpr int W = 37, H = 9, SpriteW = 23, SpriteH = 7;  // widths that leave remainders of four
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    auto bits = [&](std::uint32_t mask) { return static_cast<std::uint32_t>(random()) & mask; };
    std::vector<std::uint32_t> sprite(SpriteW * SpriteH);
    for (auto& p : sprite) {
        // Clear, opaque and translucent pixels mixed, so groups of four take every path.
        std::uint32_t alpha = std::array<std::uint32_t, 4>{0, 255, bits(255), bits(255)}[bits(3)];
        p = (alpha << 24) | bits(0xffffff);
    }
    for (bool hasAlpha : {false, true}) {
        std::vector<std::uint32_t> pixels(W * H);
        for (auto& p : pixels)
            p = bits(hasAlpha ? 0xffffffffu : 0x00ffffffu);
        std::vector<std::uint32_t> before = pixels;
        // The sprite spans x 3..25 and y 1..7, so this clip cuts off its first column and first
        // row. That leaves 22 pixels a row, five groups of four and two over.
        const PixelRect clip{4, 2, 30, 8};
        BlitSprite({pixels.data(), W, W, H, hasAlpha}, clip, 3, 1, sprite.data(), SpriteW, SpriteH, false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1 && x >= 3 &&
                              x < 3 + SpriteW && y >= 1 && y < 1 + SpriteH;
                std::uint32_t s = inside ? sprite[(y - 1) * SpriteW + (x - 3)] : 0;
                // Comparison is exact, with no tolerance: the blit must round as Reference does,
                // and clear pixels must leave the target untouched.
                std::uint32_t expected =
                    !inside || (s >> 24) == 0 ? before[y * W + x] : Reference(s, before[y * W + x], hasAlpha);
                ASSERT_EQ(pixels[y * W + x], expected) << x << "," << y << (hasAlpha ? " with alpha" : "");
            }
    }
}

TEST(SpriteBlit, OpaqueSpritesAreCopied) {
    std::vector<std::uint32_t> pixels(8 * 2, 0x00123456);
    const std::uint32_t sprite[6] = {0xff010203, 0xff040506, 0xff070809, 0xff0a0b0c, 0xff0d0e0f, 0xff101112};
    BlitSprite({pixels.data(), 8, 8, 2, false}, {0, 0, 8, 2}, 6, 0, sprite, 3, 2,
               true);  // runs off the right
    // Columns 6 and 7 take the first two sprite pixels of each row and the third is dropped, not
    // wrapped onto the next row. The top byte becomes 0 because this target has no alpha.
    EXPECT_EQ(pixels[5], 0x00123456u);
    EXPECT_EQ(pixels[6], 0x00010203u);
    EXPECT_EQ(pixels[7], 0x00040506u);
    EXPECT_EQ(pixels[8 + 6], 0x000a0b0cu);
}

}  // namespace
}  // namespace bv::platform
