#include "platform/TriangleRaster.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace bv::platform {
namespace {

constexpr int W = 120, H = 120;

struct Canvas {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H, 0);
    BlendTarget Target() { return {pixels.data(), W, W, H, false}; }
    std::uint32_t At(int x, int y) const { return pixels[y * W + x]; }
};

// A quad turned by `degrees` about (60, 60), as two triangles sharing a diagonal.
std::vector<RasterVertex> TurnedQuad(float degrees, float half) {
    float c = std::cos(degrees * float(M_PI) / 180), s = std::sin(degrees * float(M_PI) / 180);
    std::vector<RasterVertex> quad;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& k : corners) {
        float x = k[0] * half, y = k[1] * half;
        quad.push_back({60 + x * c - y * s, 60 + x * s + y * c, (k[0] + 1) / 2, (k[1] + 1) / 2});
    }
    return quad;
}
const int QuadIndices[6] = {0, 1, 2, 0, 2, 3};

TEST(TriangleRaster, AQuadsTwoTrianglesCoverEachPixelOnceAtAnyTurn) {
    // Translucent white over black: a pixel blended twice (or missed) on the shared diagonal
    // would stand out from the rest of the quad.
    for (float degrees : {0.f, 8.f, 45.f, 117.f}) {
        Canvas canvas;
        auto quad = TurnedQuad(degrees, 40);
        DrawTriangles(canvas.Target(), {0, 0, W, H}, quad.data(), QuadIndices, 6, nullptr, 255, 255, 255,
                      128);
        int covered = 0;
        for (std::uint32_t p : canvas.pixels) {
            if (p == 0)
                continue;
            ++covered;
            ASSERT_EQ(p, 0x00808080u) << degrees << " degrees";
        }
        EXPECT_NEAR(covered, 80 * 80, 80 * 4) << degrees << " degrees";  // the area, give or take an edge
    }
}

TEST(TriangleRaster, TexelsLandWhereTheirCoordinatesSayTintedAndClipped) {
    // A 2 x 2 picture (red, green / blue, white) as RGBA bytes, tinted half grey, onto an upright
    // 80 x 80 quad; the clip keeps the bottom rows out.
    const std::uint8_t bytes[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texels picture{bytes, 2, 2, 2, true};
    Canvas canvas;
    auto quad = TurnedQuad(0, 40);
    DrawTriangles(canvas.Target(), {0, 0, W, 90}, quad.data(), QuadIndices, 6, &picture, 128, 128, 128, 255);
    EXPECT_EQ(canvas.At(30, 30), 0x00800000u);
    EXPECT_EQ(canvas.At(90, 30), 0x00008000u);
    EXPECT_EQ(canvas.At(30, 85), 0x00000080u);
    EXPECT_EQ(canvas.At(90, 85), 0x00808080u);
    EXPECT_EQ(canvas.At(90, 95), 0u);  // clipped
    EXPECT_EQ(canvas.At(10, 10), 0u);  // outside the quad
}

TEST(TriangleRaster, CoversThePixelsSdlsSoftwareTrianglesCover) {
    // The same turned quad through SDL's software renderer and through DrawTriangles: the
    // covered pixels agree but for a few along the edges.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    auto quad = TurnedQuad(21, 45);
    std::vector<SDL_Vertex> sdlQuad;
    for (auto& v : quad)
        sdlQuad.push_back({{v.x, v.y}, {255, 255, 255, 255}, {v.u, v.v}});
    SDL_RenderGeometry(renderer, nullptr, sdlQuad.data(), 4, QuadIndices, 6);
    SDL_RenderFlush(renderer);

    Canvas canvas;
    DrawTriangles(canvas.Target(), {0, 0, W, H}, quad.data(), QuadIndices, 6, nullptr, 255, 255, 255, 255);
    int differing = 0, covered = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto sdl =
                static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xffffff;
            covered += sdl != 0;
            differing += (sdl != 0) != (canvas.At(x, y) != 0);
        }
    EXPECT_GT(covered, 7000);
    EXPECT_LT(differing, 4 * 90);  // about half the pixels along the edges at most
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace bv::platform
