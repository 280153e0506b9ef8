#pragma once
// Helpers for building test screens: nodes placed by their top-left corner in canvas pixels.
#include <cstdint>
#include <memory>

#include "engine/Node.h"
#include "engine/Picture.h"
#include "engine/UiComponents.h"

namespace bv::test {

// Places `node` at canvas (x, y) (y down, top-left corner) with size w x h inside its parent.
inline Node* Place(Node* node, float x, float y, float w, float h) {
    auto& t = node->transform;
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0, 1};
    t.anchoredPosition = {x, -y};
    t.sizeDelta = {w, h};
    return node;
}

// Centred pivot at canvas (cx, cy).
inline Node* PlaceCentred(Node* node, float cx, float cy, float w, float h) {
    auto& t = node->transform;
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0.5f, 0.5f};
    t.anchoredPosition = {cx, -cy};
    t.sizeDelta = {w, h};
    return node;
}

// A picture whose left half is `left` and right half is `right` (0xRRGGBB, opaque).
inline PicturePtr TwoTonePicture(int w, int h, unsigned left, unsigned right) {
    auto p = std::make_shared<Picture>();
    p->width = w, p->height = h, p->name = "test/two-tone";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned c = x < w / 2 ? left : right;
            p->rgba.insert(p->rgba.end(),
                           {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255});
        }
    return p;
}

}  // namespace bv::test
