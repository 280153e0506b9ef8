/*
 * Builds a sprite pixel by pixel: the fill mask is asked first, then the shape's soft edge, and
 * only where both leave something is the picture sampled, tinted and packed. Coverage goes into
 * alpha alone, so colours at a soft edge keep their full strength. The buffer starts out clear,
 * and a skipped pixel keeps its zero.
 */
#include "platform/SpriteRaster.h"

#include <algorithm>
#include <cmath>

namespace bv::platform {
namespace {

constexpr float Pi = 3.14159265358979f;

// Coverage (0..1) of the pixel centred at (px, py) by the shape, with a one-pixel soft edge.
float ShapeCoverage(const Image& image, float radius, float px, float py, float w, float h) {
    switch (image.shape) {
        case Image::Shape::Rect:
            return 1;
        case Image::Shape::Circle: {
            float rx = w / 2, ry = h / 2;
            float dx = (px - rx) / rx, dy = (py - ry) / ry;
            // Scaling the normalised distance by the shorter radius turns it into pixels: exact
            // for a circle, an approximation for a stretched ellipse.
            float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
            return std::clamp(0.5f - d, 0.f, 1.f);
        }
        case Image::Shape::RoundedRect: {
            float r = std::clamp(radius, 0.f, std::min(w, h) / 2);
            // Distances past an inner box whose corners are the arc centres. For a 20 x 20 shape
            // with r = 5, the corner pixel at (19.5, 19.5) has qx = qy = 4.5, so d is about 6.36 -
            // 5 = 1.36 and the coverage 0.
            float qx = std::fabs(px - w / 2) - (w / 2 - r), qy = std::fabs(py - h / 2) - (h / 2 - r);
            float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
            float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
            return std::clamp(0.5f - d, 0.f, 1.f);
        }
    }
    return 1;
}

struct FillMask {
    Image::Fill fill;
    float amount;
    int origin;
    bool clockwise;
    float w, h;

    // Coverage of the pixel whose top-left corner is (x, y).
    float At(int x, int y) const {
        switch (fill) {
            case Image::Fill::None:
                return 1;
            case Image::Fill::Horizontal: {
                // The pixel the edge runs through is partly covered: with amount 0.25 and w 10 the
                // edge is 2.5, so columns 0 and 1 give 1, column 2 gives 0.5 and the rest 0.
                // Origin 1 counts from the right.
                float edge = amount * w;
                float from = origin == 1 ? (w - 1 - x) : x;
                return std::clamp(edge - from, 0.f, 1.f);
            }
            case Image::Fill::Vertical: {
                float edge = amount * h;
                // Origin 1 fills from the top here, other values from the bottom.
                float from = origin == 1 ? y : (h - 1 - y);
                return std::clamp(edge - from, 0.f, 1.f);
            }
            case Image::Fill::Radial: {
                float dx = x + 0.5f - w / 2, dy = y + 0.5f - h / 2;
                float a = std::atan2(dx, -dy);  // 0 up, clockwise
                float start = Pi / 2 * std::clamp(origin, 0, 3);
                // The difference can go down to -2.5 * Pi, so 4 * Pi is added to keep the argument
                // positive; fmod would otherwise return a negative angle, which passes the test
                // below.
                float rel = std::fmod((clockwise ? a - start : start - a) + 4 * Pi, 2 * Pi);
                return rel < amount * 2 * Pi ? 1.f : 0.f;
            }
        }
        return 1;
    }
};

struct Rgba {
    float r, g, b, a;
};

Rgba Texel(const Picture& p, int x, int y) {
    // Clamping repeats the border texels; Sample relies on it when it asks for neighbours just
    // outside the picture.
    x = std::clamp(x, 0, p.width - 1), y = std::clamp(y, 0, p.height - 1);
    const std::uint8_t* t = &p.rgba[(size_t(y) * p.width + x) * 4];
    return {float(t[0]), float(t[1]), float(t[2]), float(t[3])};
}

// Bilinear, weighting colours by alpha so transparent texels do not darken the edges.
Rgba Sample(const Picture& p, float u, float v) {
    // Texel centres lie at half positions, hence the 0.5: u = 0.5 on a picture 4 wide gives fx =
    // 1.5, halfway between texels 1 and 2.
    float fx = u * p.width - 0.5f, fy = v * p.height - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Rgba c[4] = {Texel(p, x0, y0), Texel(p, x0 + 1, y0), Texel(p, x0, y0 + 1), Texel(p, x0 + 1, y0 + 1)};
    float wgt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    Rgba out{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        float k = wgt[i] * c[i].a;
        out.r += c[i].r * k, out.g += c[i].g * k, out.b += c[i].b * k, out.a += k;
    }
    if (out.a > 0)
        out.r /= out.a, out.g /= out.a, out.b /= out.a;
    float alpha = 0;
    for (int i = 0; i < 4; ++i)
        alpha += wgt[i] * c[i].a;
    out.a = alpha;
    return out;
}

}  // namespace

SpriteRaster SpriteRaster::Build(const Image& image, const Picture* picture, int width, int height,
                                 float scale, float alpha, bool tinted, bool withFill) {
    SpriteRaster out;
    if (width <= 0 || height <= 0)
        return out;
    out.width = width, out.height = height;
    out.argb.assign(size_t(width) * height, 0);
    float w = float(width), h = float(height);
    float radius = image.cornerRadius * scale;
    Color tint = tinted ? image.color : Color{1, 1, 1, 1};
    float tintAlpha = std::clamp(tint.a * alpha, 0.f, 1.f);
    // From an amount of 1 the fill is dropped altogether, so a full clock doesn't hang on the
    // angle comparison.
    FillMask mask{withFill && image.fillAmount < 1 ? image.fill : Image::Fill::None,
                  std::clamp(image.fillAmount, 0.f, 1.f),
                  image.fillOrigin,
                  image.fillClockwise,
                  w,
                  h};
    bool usePicture =
        picture && !picture->Empty() && picture->rgba.size() >= size_t(picture->width) * picture->height * 4;
    // Shrinking a picture a lot: average a few samples per pixel.
    int samples = 1;
    // A 256 x 256 picture shown at 100 x 100 has a ratio of 2.56, so it takes 3 samples a side, 9
    // a pixel. The cap of 4 limits the work to 16.
    if (usePicture)
        samples =
            std::clamp(static_cast<int>(std::ceil(std::max(picture->width / w, picture->height / h))), 1, 4);

    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = &out.argb[size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            float cover = mask.At(x, y);
            if (cover <= 0)
                continue;
            cover *= ShapeCoverage(image, radius, x + 0.5f, y + 0.5f, w, h);
            if (cover <= 0)
                continue;
            Rgba c{255, 255, 255, 255};
            if (usePicture) {
                if (samples == 1) {
                    c = Sample(*picture, (x + 0.5f) / w, (y + 0.5f) / h);
                } else {
                    Rgba sum{0, 0, 0, 0};
                    for (int sy = 0; sy < samples; ++sy)
                        for (int sx = 0; sx < samples; ++sx) {
                            Rgba s = Sample(*picture, (x + (sx + 0.5f) / samples) / w,
                                            (y + (sy + 0.5f) / samples) / h);
                            sum.r += s.r * s.a, sum.g += s.g * s.a, sum.b += s.b * s.a, sum.a += s.a;
                        }
                    // Colour is divided by the summed alpha but alpha by the number of samples, so
                    // clear samples make the pixel fainter without shifting its colour.
                    if (sum.a > 0)
                        c = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (samples * samples)};
                    else
                        c = {0, 0, 0, 0};
                }
            }
            float a = c.a * tintAlpha * cover;
            // Such an alpha would round to 0 anyway.
            if (a < 0.5f)
                continue;
            auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.f, 255.f) + 0.5f); };
            row[x] = byte(a) << 24 | byte(c.r * tint.r) << 16 | byte(c.g * tint.g) << 8 | byte(c.b * tint.b);
        }
    }
    return out;
}

}  // namespace bv::platform
