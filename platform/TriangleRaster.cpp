/*
 * Converts each triangle to 1/16-pixel integers, gives it one winding, and solves its three edge
 * functions per row for the first and last covered pixel instead of testing pixels one by one. The
 * same edge values, divided by the area, are the weights that yield the texture coordinates where
 * the span starts. DrawTriangles clips the bounds to the target once, and the row loops rely on
 * that for their writes.
 */
#include "platform/TriangleRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bv::platform {
namespace {

constexpr int Sub = 16;  // fixed-point steps a pixel

// x / 255 rounded to nearest, exact for x up to 65535.
inline std::uint32_t Div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline long long CeilDiv(long long a, long long b) {  // b > 0
    // Integer division cuts toward zero, which for a negative `a` is already the ceiling: -7 over
    // 2 gives -3.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

inline long long FloorDiv(long long a, long long b) {  // b > 0
    // Here a negative `a` has to be pushed away from zero: -7 over 2 gives -4.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct Point {
    long long x, y;
};

// Twice the signed area of (a, b, p); positive when p lies inside of the edge a -> b.
inline long long Edge(const Point& a, const Point& b, long long px, long long py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

struct Colour {
    std::uint32_t r, g, b, a;
};

inline Colour Read(const Texels& t, int x, int y) {
    std::uint32_t w;
    // `pitch` counts texels, so the offset is scaled to bytes at the end; copying the word out
    // makes no demand on the alignment of `pixels`.
    std::memcpy(&w, static_cast<const std::uint8_t*>(t.pixels) + (static_cast<long>(y) * t.pitch + x) * 4, 4);
    if (t.rgbaBytes)
        return {w & 255, (w >> 8) & 255, (w >> 16) & 255, w >> 24};
    return {(w >> 16) & 255, (w >> 8) & 255, w & 255, w >> 24};
}

constexpr std::uint32_t LowLanes = 0x00ff00ffu;

// Two 16-bit lanes at once, each divided by 255 and rounded (each lane at most 65025).
inline std::uint32_t Div255Lanes(std::uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & LowLanes)) >> 8) & LowLanes;
}

// `s` over the pixel: rgb a premultiplied-free 0x00RRGGBB, `alpha` 1..255.
inline void Blend(std::uint32_t& pixel, std::uint32_t rgb, std::uint32_t alpha, bool hasAlpha) {
    std::uint32_t d = pixel;
    if (alpha == 255) {
        pixel = rgb | (hasAlpha ? 0xff000000u : 0);
        return;
    }
    std::uint32_t keep = 255 - alpha;
    std::uint32_t redBlue = Div255Lanes((rgb & LowLanes) * alpha + (d & LowLanes) * keep);
    std::uint32_t green = Div255Lanes(((rgb >> 8) & 0xff) * alpha + ((d >> 8) & 0xff) * keep);
    std::uint32_t a = hasAlpha ? alpha + Div255((d >> 24) * keep) : 0;
    pixel = (a << 24) | redBlue | (green << 8);
}

void DrawTriangle(const BlendTarget& target, const PixelRect& bounds, RasterVertex v0, RasterVertex v1,
                  RasterVertex v2, const Texels* texels, const Colour& tint) {
    auto fixed = [](const RasterVertex& v) {
        return Point{std::llround(double(v.x) * Sub), std::llround(double(v.y) * Sub)};
    };
    Point p0 = fixed(v0), p1 = fixed(v1), p2 = fixed(v2);
    long long area = Edge(p0, p1, p2.x, p2.y);
    if (area == 0)
        return;
    if (area < 0) {
        // The vertices are swapped along with their fixed points so that the texture coordinates
        // stay with their corners. From here on the inner side of each edge is positive.
        std::swap(p1, p2), std::swap(v1, v2);
        area = -area;
    }
    // Edges opposite each vertex: its barycentric weight. A pixel centre exactly on an edge
    // belongs to the triangle only when the edge is a top edge or a left one.
    const Point* from[3] = {&p1, &p2, &p0};
    const Point* to[3] = {&p2, &p0, &p1};
    long long stepX[3], bias[3];
    for (int k = 0; k < 3; ++k) {
        long long dx = to[k]->x - from[k]->x, dy = to[k]->y - from[k]->y;
        // One pixel to the right adds Sub to px, which changes Edge by -dy * Sub.
        stepX[k] = -dy * Sub;
        // With y pointing down and this winding, a left edge runs upward and a top edge runs to
        // the right. The others need a value of at least 1, so a centre on the common edge of two
        // adjoining triangles goes to just one of them.
        bias[k] = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
    }
    int x0 = std::max<long long>(bounds.x0, FloorDiv(std::min({p0.x, p1.x, p2.x}), Sub));
    int x1 = std::min<long long>(bounds.x1, FloorDiv(std::max({p0.x, p1.x, p2.x}), Sub) + 1);
    int y0 = std::max<long long>(bounds.y0, FloorDiv(std::min({p0.y, p1.y, p2.y}), Sub));
    int y1 = std::min<long long>(bounds.y1, FloorDiv(std::max({p0.y, p1.y, p2.y}), Sub) + 1);
    if (x0 >= x1 || y0 >= y1)
        return;

    const double inverseArea = 1.0 / double(area);
    const float us[3] = {v0.u, v1.u, v2.u}, vs[3] = {v0.v, v1.v, v2.v};
    // How far u and v move for one pixel to the right; it is the same all over the triangle
    // because the weights are linear.
    double duDx = 0, dvDx = 0;
    for (int k = 0; k < 3; ++k)
        duDx += stepX[k] * us[k] * inverseArea, dvDx += stepX[k] * vs[k] * inverseArea;
    const bool solid = texels == nullptr;
    const bool white = tint.r == 255 && tint.g == 255 && tint.b == 255;
    const std::uint32_t tintRgb = (tint.r << 16) | (tint.g << 8) | tint.b;
    const float texW = solid ? 0.f : float(texels->width), texH = solid ? 0.f : float(texels->height);

    for (int y = y0; y < y1; ++y) {
        long long py = static_cast<long long>(y) * Sub + Sub / 2,
                  px = static_cast<long long>(x0) * Sub + Sub / 2;
        long long e[3];
        long long first = x0, last = x1 - 1;
        for (int k = 0; k < 3 && first <= last; ++k) {
            e[k] = Edge(*from[k], *to[k], px, py);
            long long s = stepX[k];
            if (s == 0) {
                if (e[k] < bias[k])
                    first = last + 1;
            } else if (s > 0) {
                // The value grows to the right, so this is the smallest x at which it reaches the
                // bias.
                first = std::max(first, x0 + CeilDiv(bias[k] - e[k], s));
            } else {
                // The value falls to the right, so this is the last x that still counts. With e =
                // 400, s = -160 and bias 1 it lies 399 / 160 = 2 pixels past x0, where 80 is left;
                // one further would be -80.
                last = std::min(last, x0 + FloorDiv(e[k] - bias[k], -s));
            }
        }
        // This also guards the code below: when the loop stops early, `e` isn't filled in for the
        // remaining edges.
        if (first > last)
            continue;
        std::uint32_t* row = target.pixels + static_cast<long>(y) * target.pitch;
        if (solid) {
            for (long long x = first; x <= last; ++x)
                Blend(row[x], tintRgb, tint.a, target.hasAlpha);
            continue;
        }
        // Texture coordinates at the first covered pixel, then stepped along the row.
        double weightU = 0, weightV = 0;
        for (int k = 0; k < 3; ++k) {
            // The bias is left out of the weights, as it settles who owns a pixel and not where
            // the pixel lies.
            double w = double(e[k] + stepX[k] * (first - x0)) * inverseArea;
            weightU += w * us[k], weightV += w * vs[k];
        }
        float u = float(weightU) * texW, v = float(weightV) * texH;
        const float stepU = float(duDx) * texW, stepV = float(dvDx) * texH;
        for (long long x = first; x <= last; ++x, u += stepU, v += stepV) {
            // Truncation picks the texel under the pixel's centre; the clamp catches u = 1 at the
            // far border and the small drift of repeated steps.
            int tx = std::clamp(static_cast<int>(u), 0, texels->width - 1);
            int ty = std::clamp(static_cast<int>(v), 0, texels->height - 1);
            Colour t = Read(*texels, tx, ty);
            std::uint32_t alpha = tint.a == 255 ? t.a : Div255(t.a * tint.a);
            // Blend expects an alpha of at least 1, so a clear texel stops here.
            if (alpha == 0)
                continue;
            std::uint32_t rgb =
                white ? (t.r << 16) | (t.g << 8) | t.b
                      : (Div255(t.r * tint.r) << 16) | (Div255(t.g * tint.g) << 8) | Div255(t.b * tint.b);
            Blend(row[x], rgb, alpha, target.hasAlpha);
        }
    }
}

}  // namespace

void DrawTriangles(const BlendTarget& target, const PixelRect& clip, const RasterVertex* vertices,
                   const int* indices, int indexCount, const Texels* texels, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b, std::uint8_t a) {
    if (!target.pixels || a == 0 ||
        (texels && (!texels->pixels || texels->width <= 0 || texels->height <= 0)))
        return;
    PixelRect bounds{std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, target.width),
                     std::min(clip.y1, target.height)};
    if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1)
        return;
    Colour tint{r, g, b, a};
    // An incomplete triple at the end is ignored: 7 indices draw two triangles. Each index must
    // lie within `vertices`.
    for (int i = 0; i + 2 < indexCount; i += 3)
        DrawTriangle(target, bounds, vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]],
                     texels, tint);
}

}  // namespace bv::platform
