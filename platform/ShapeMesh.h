#pragma once
// The triangles of an Image: its shape (rectangle, rounded rectangle, ellipse) cut by its fill
// (horizontal, vertical or radial, for bars and clocks). Points are in unit space of the
// image's rectangle: u from its left (0) to its right (1), v from its top (0) to its bottom (1);
// they double as texture coordinates of a picture. No SDL here.
#include <vector>

#include "engine/Math.h"
#include "engine/UiComponents.h"

namespace bv::platform {

struct ShapeMesh {
    std::vector<Vec2> points;
    std::vector<int> indices;  // triangles, three per triangle

    bool Empty() const { return indices.empty(); }
    // The covered area in unit space (1 for a full rectangle).
    float Area() const;

    // `width` and `height` (canvas pixels) give the corner radius and the radial sweep their
    // true proportions.
    // `asRect` ignores the shape (a mask texture carries it).
    static ShapeMesh Build(const Image& image, float width, float height, bool asRect = false);
};

}  // namespace bv::platform
