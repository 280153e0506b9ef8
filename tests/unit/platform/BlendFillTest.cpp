/*
 * Compares a hand-written translucent fill with SDL's software renderer, word for word. Both start
 * from the same generated pixels, fill the same rectangle with the same colour, and are then
 * compared over the whole surface, so a write outside the rectangle also fails. A second test
 * checks clipping on a view smaller than its buffer.
 */
#include "platform/BlendFill.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace bv::platform {
namespace {

// Every destination byte value against a spread of colours and alphas: BlendFill must leave the
// same pixels as SDL's own translucent fill, on surfaces with and without alpha.
TEST(BlendFill, MatchesSdlsTranslucentFillOnEveryByteValue) {
    // 256 columns give x each value a byte can hold.
    constexpr int W = 256, H = 4;
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, format);
        ASSERT_NE(sdl, nullptr);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(sdl);
        ASSERT_NE(renderer, nullptr);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        std::vector<std::uint32_t> ours(W * H);
        // Our copy is packed at W words a row, while SDL's pitch is in bytes and may be padded,
        // hence the pitch / 4 when indexing its pixels.
        const std::uint8_t colours[][4] = {{0, 0, 0, 1},        {255, 255, 255, 254}, {16, 8, 32, 140},
                                           {200, 100, 50, 128}, {7, 250, 129, 77},    {255, 0, 255, 255}};
        for (const auto& c : colours) {
            auto* pixels = static_cast<std::uint32_t*>(sdl->pixels);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // The product puts x in all four bytes and the XOR varies them by row: x =
                    // 0x10 in row 1 gives 0x2f0d1b17. The fill skips five columns, but these hold
                    // different values in different rows, so rows 1 to 3 together still cover
                    // every byte value.
                    std::uint32_t v = std::uint32_t(x) * 0x01010101u ^ (std::uint32_t(y) * 0x3f1d0b07u);
                    if (format == SDL_PIXELFORMAT_RGB888)
                        v &= 0x00ffffff;
                    pixels[y * (sdl->pitch / 4) + x] = v;
                    ours[y * W + x] = v;
                }
            // Covers x 3 to 253 and y 1 to 3, leaving untouched pixels on the left, the right and
            // the top.
            SDL_Rect rect{3, 1, W - 5, H - 1};
            SDL_SetRenderDrawColor(renderer, c[0], c[1], c[2], c[3]);
            ASSERT_EQ(SDL_RenderFillRect(renderer, &rect), 0);
            // SDL queues draw commands, so the surface may not hold the fill until they are
            // flushed.
            SDL_RenderFlush(renderer);
            BlendFill({ours.data(), W, W, H, format == SDL_PIXELFORMAT_ARGB8888}, 3, 1, W - 5, H - 1, c[0],
                      c[1], c[2], c[3]);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ASSERT_EQ(ours[y * W + x], pixels[y * (sdl->pitch / 4) + x])
                        << SDL_GetPixelFormatName(format) << " at " << x << "," << y << " alpha "
                        << int(c[3]);
        }
        // The renderer draws into the surface, so it goes first.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(sdl);
    }
}

TEST(BlendFill, StaysInsideTheTarget) {
    std::vector<std::uint32_t> pixels(4 * 3, 0x00102030);
    BlendTarget target{pixels.data(), 4, 3, 2, false};  // a 3 x 2 view of a 4-word pitch
    // x runs from -5 to 94 and y from 1 to 100; clipped to the view, that leaves x 0 to 2 of row
    // 1. The fourth word of the row and the whole third row lie in the buffer but outside the
    // view, and must keep their value.
    BlendFill(target, -5, 1, 100, 100, 255, 255, 255, 255);
    const std::uint32_t expected[] = {0x00102030, 0x00102030, 0x00102030, 0x00102030,  //
                                      0x00ffffff, 0x00ffffff, 0x00ffffff, 0x00102030,  //
                                      0x00102030, 0x00102030, 0x00102030, 0x00102030};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;
}

}  // namespace
}  // namespace bv::platform
