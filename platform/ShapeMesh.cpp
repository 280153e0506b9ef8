/*
 * Turns an image's shape and fill settings into triangles whose points are fractions of its box,
 * so 0..1 on both axes. The outline is built in pixels as a convex polygon; horizontal and
 * vertical fills cut it with a half plane, and a radial fill casts rays from the centre to its
 * edge. Clipping, ray casting and fanning all depend on that convexity.
 */
#include "platform/ShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace bv::platform {
namespace {

constexpr float Pi = 3.14159265358979f;

// The shape's outline in pixels, clockwise on screen, convex.
std::vector<Vec2> Outline(const Image& image, float w, float h) {
    std::vector<Vec2> out;
    switch (image.shape) {
        case Image::Shape::Rect:
            return {{0, 0}, {w, 0}, {w, h}, {0, h}};
        case Image::Shape::Circle: {
            const int segments = 64;
            for (int i = 0; i < segments; ++i) {
                float a = 2 * Pi * i / segments;
                out.push_back({w / 2 + w / 2 * std::sin(a), h / 2 - h / 2 * std::cos(a)});
            }
            return out;
        }
        case Image::Shape::RoundedRect: {
            // Limits the radius to half the shorter side, so a 200 x 80 box with a huge radius
            // becomes a pill with radius 40.
            float r = std::clamp(image.cornerRadius, 0.f, std::min(w, h) / 2);
            if (r <= 0)
                return {{0, 0}, {w, 0}, {w, h}, {0, h}};
            const int steps = 8;
            // Corner centres, starting top-right, clockwise; each arc sweeps 90 degrees.
            Vec2 centres[4] = {{w - r, r}, {w - r, h - r}, {r, h - r}, {r, r}};
            // Both ends of each arc are included; the straight sides are simply the gaps between
            // one arc's last point and the next one's first.
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i <= steps; ++i) {
                    float a = Pi / 2 * c + Pi / 2 * i / steps;  // 0 = up, clockwise
                    out.push_back({centres[c].x + r * std::sin(a), centres[c].y - r * std::cos(a)});
                }
            return out;
        }
    }
    return out;
}

// Keeps the part of a convex polygon where dot(p, n) <= limit.
std::vector<Vec2> ClipHalfPlane(const std::vector<Vec2>& poly, Vec2 n, float limit) {
    std::vector<Vec2> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        float da = a.x * n.x + a.y * n.y - limit, db = b.x * n.x + b.y * n.y - limit;
        if (da <= 0)
            out.push_back(a);
        // Strict signs keep a corner lying exactly on the line from being added twice. With da =
        // -30 and db = 10 the crossing is 0.75 of the way from a to b.
        if ((da < 0 && db > 0) || (da > 0 && db < 0))
            out.push_back(Lerp(a, b, da / (da - db)));
    }
    return out;
}

// Where a ray from `c` in direction `dir` leaves the convex polygon.
Vec2 RayExit(const std::vector<Vec2>& poly, Vec2 c, Vec2 dir) {
    float best = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        Vec2 e = b - a;
        float den = dir.x * e.y - dir.y * e.x;
        if (std::fabs(den) < 1e-9f)
            continue;
        Vec2 ac = a - c;
        float t = (ac.x * e.y - ac.y * e.x) / den;
        float s = (ac.x * dir.y - ac.y * dir.x) / den;
        // The small tolerance on s lets a ray aimed at a corner still meet an edge despite
        // rounding.
        if (t > best && s >= -1e-4f && s <= 1 + 1e-4f)
            best = t;
    }
    return c + dir * best;
}

ShapeMesh Fan(const std::vector<Vec2>& rim, Vec2 centre, float w, float h) {
    ShapeMesh mesh;
    if (rim.size() < 2 || w <= 0 || h <= 0)
        return mesh;
    mesh.points.push_back({centre.x / w, centre.y / h});
    for (Vec2 p : rim)
        mesh.points.push_back({p.x / w, p.y / h});
    int n = static_cast<int>(rim.size());
    // Point 0 is the centre, so rim point i is at 1 + i. The last rim point is not joined to the
    // first, which leaves a partial sweep open.
    for (int i = 0; i + 1 < n; ++i)
        mesh.indices.insert(mesh.indices.end(), {0, 1 + i, 2 + i});
    return mesh;
}

}  // namespace

// Measured in fractions of the box: a full rectangle gives 1. Taking the absolute value makes the
// winding irrelevant.
float ShapeMesh::Area() const {
    float area = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        Vec2 a = points[indices[i]], b = points[indices[i + 1]], c = points[indices[i + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}

ShapeMesh ShapeMesh::Build(const Image& image, float w, float h, bool asRect) {
    if (w <= 0 || h <= 0)
        return {};
    std::vector<Vec2> poly =
        asRect ? std::vector<Vec2>{{0, 0}, {w, 0}, {w, h}, {0, h}} : Outline(image, w, h);
    float amount = std::clamp(image.fillAmount, 0.f, 1.f);
    // A full fill takes the plain path whatever its kind. With no fill kind the amount is ignored,
    // so even 0 draws the whole shape.
    Image::Fill fill = amount >= 1 ? Image::Fill::None : image.fill;
    if (fill != Image::Fill::None && amount <= 0)
        return {};

    // Origin 1 fills from the right or the top, other values from the left or the bottom. At a
    // quarter of width 200, origin 1 keeps x >= 150 and the others x <= 50.
    if (fill == Image::Fill::Horizontal)
        poly = image.fillOrigin == 1 ? ClipHalfPlane(poly, {-1, 0}, -(1 - amount) * w)
                                     : ClipHalfPlane(poly, {1, 0}, amount * w);
    else if (fill == Image::Fill::Vertical)
        poly = image.fillOrigin == 1 ? ClipHalfPlane(poly, {0, 1}, amount * h)
                                     : ClipHalfPlane(poly, {0, -1}, -(1 - amount) * h);
    if (fill != Image::Fill::Radial) {
        // Convex: a fan from its first corner (two triangles for a rectangle, which a software
        // renderer draws as a plain rectangle copy).
        ShapeMesh mesh;
        for (Vec2 p : poly)
            mesh.points.push_back({p.x / w, p.y / h});
        for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i)
            mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
        return mesh;
    }

    // Radial: a fan from the centre sweeping `amount` of a turn from the origin side.
    Vec2 c{w / 2, h / 2};
    float start = Pi / 2 * std::clamp(image.fillOrigin, 0, 3);  // 0 up, clockwise
    float sweep = 2 * Pi * amount;
    float sign = image.fillClockwise ? 1.f : -1.f;
    std::vector<float> steps;  // angles relative to the start, in sweep direction
    const int samples = 72;
    // Includes both ends of the sweep, so the fill's two straight edges fall at exact angles.
    for (int i = 0; i <= samples; ++i)
        steps.push_back(sweep * i / samples);
    for (Vec2 p : poly) {
        float a = std::atan2(p.x - c.x, -(p.y - c.y));  // 0 up, clockwise
        // Adding two turns keeps the value positive for fmod. A corner a quarter turn left of an
        // upward start comes out as three quarters when going clockwise.
        float rel = std::fmod(sign * (a - start) + 4 * Pi, 2 * Pi);
        if (rel > 0 && rel < sweep)
            steps.push_back(rel);  // keeps the outline's corners exact
    }
    // Corners were appended after the samples; the fan needs its rim in sweep order or its
    // triangles would overlap.
    std::sort(steps.begin(), steps.end());
    std::vector<Vec2> rim;
    for (float rel : steps) {
        float a = start + sign * rel;
        rim.push_back(RayExit(poly, c, {std::sin(a), -std::cos(a)}));
    }
    return Fan(rim, c, w, h);
}

}  // namespace bv::platform
