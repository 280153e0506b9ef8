/*
 * Plain arithmetic on points, colours and rectangles, all by value and with no shared state.
 * Nothing here clamps, so sums and interpolations may leave the usual range.
 */
#pragma once
// Small value types shared by layout, tweens and rendering. Units: canvas pixels, degrees.
#include <algorithm>
#include <cmath>

namespace bv {

struct Vec2 {
    float x = 0, y = 0;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float k) const { return {x * k, y * k}; }
    bool operator==(const Vec2&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Color operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    // Takes 0xRRGGBB and ignores higher bits; alpha comes separately. 0xFF8000 gives r = 255/255 =
    // 1, g = 128/255 = about 0.5, b = 0.
    static Color Rgb(unsigned hex, float alpha = 1) {
        return {((hex >> 16) & 255) / 255.f, ((hex >> 8) & 255) / 255.f, (hex & 255) / 255.f, alpha};
    }
};

// An axis-aligned rectangle in canvas space, y growing downwards.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    // Left and top edges count as inside, right and bottom do not, so a point on the border of two
    // touching rectangles hits one of them.
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 Center() const { return {x + w / 2, y + h / 2}; }
};

// A t outside 0..1 extrapolates: Lerp(10, 20, 1.5) is 25.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)};
}
inline Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}  // namespace bv
