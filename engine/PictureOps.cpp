/*
 * Cuts rectangles out of RGBA pictures and shrinks pictures by area averaging, returning a new
 * picture and leaving the source as it was. Both operations first check that the pixel buffer
 * covers the stated size, because the copying loops index it without further checks. Shrinking
 * treats the axes separately: a weight table is built for the columns and one for the rows, a
 * first pass narrows the rows into floats, and a second pass blends those rows into the final
 * bytes.
 */
#include "engine/PictureOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bv {
namespace {

bool Sound(const Picture& picture) {
    // A buffer longer than needed passes, a shorter one does not. The cast comes first so that the
    // product is not computed in int.
    return !picture.Empty() && picture.rgba.size() >= size_t(picture.width) * picture.height * 4;
}

// How much of each source pixel along one axis falls into each target pixel: for target i, the
// source range [i * scale, (i + 1) * scale) in whole and partial pixels.
struct Span {
    int first = 0;
    std::vector<float> weights;
};

// For from = 5 and to = 2 the scale is 2.5: target 0 takes pixels 0, 1, 2 with weights 0.4, 0.4,
// 0.2, and target 1 takes pixels 2, 3, 4 with 0.2, 0.4, 0.4. Pixel 2 is split between them, and
// the weights of a target add up to 1 apart from rounding.
std::vector<Span> Spans(int from, int to) {
    std::vector<Span> spans(to);
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale, end = (i + 1) * scale;
        Span& span = spans[i];
        span.first = int(std::floor(begin));
        const int last = std::min(from - 1, int(std::ceil(end)) - 1);
        for (int s = span.first; s <= last; ++s) {
            double covered = std::min(end, s + 1.0) - std::max(begin, double(s));
            span.weights.push_back(float(covered / scale));
        }
    }
    return spans;
}

}  // namespace

Picture CropPicture(const Picture& source, int x, int y, int width, int height) {
    Picture cut;
    cut.name = source.name;
    if (!Sound(source))
        return cut;
    const int left = std::clamp(x, 0, source.width), top = std::clamp(y, 0, source.height);
    // Measured from the unclamped x, so a part outside the picture is lost, not shifted: x = -10
    // with width 30 gives columns 0 to 19. A negative width ends at left and gives nothing.
    const int right = std::clamp(x + width, left, source.width);
    const int bottom = std::clamp(y + height, top, source.height);
    cut.width = right - left;
    cut.height = bottom - top;
    if (cut.Empty())
        return Picture{0, 0, {}, source.name};
    cut.rgba.resize(size_t(cut.width) * cut.height * 4);
    for (int row = 0; row < cut.height; ++row)
        std::copy_n(source.rgba.begin() + ((size_t(top + row) * source.width + left) * 4),
                    size_t(cut.width) * 4, cut.rgba.begin() + size_t(row) * cut.width * 4);
    return cut;
}

Picture ShrinkPicture(const Picture& source, int maxSide) {
    if (!Sound(source) || maxSide <= 0)
        return Picture{0, 0, {}, source.name};
    if (source.width <= maxSide && source.height <= maxSide)
        return source;
    const double factor = double(maxSide) / std::max(source.width, source.height);
    // A very thin picture keeps at least one pixel: 1000 x 2 with maxSide 100 would otherwise
    // round to height 0.
    const int width = std::max(1, int(std::lround(source.width * factor)));
    const int height = std::max(1, int(std::lround(source.height * factor)));
    const std::vector<Span> columns = Spans(source.width, width), rows = Spans(source.height, height);

    // Rows first into a float buffer of width x source.height, then columns.
    std::vector<float> narrow(size_t(width) * source.height * 4);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* in = source.rgba.data() + size_t(y) * source.width * 4;
        float* out = narrow.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[x];
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k)
                for (int c = 0; c < 4; ++c)
                    sum[c] += span.weights[k] * in[(span.first + k) * 4 + c];
            std::copy_n(sum, 4, out + x * 4);
        }
    }
    Picture shrunk;
    shrunk.name = source.name;
    shrunk.width = width;
    shrunk.height = height;
    shrunk.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const Span& span = rows[y];
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k)
                for (int c = 0; c < 4; ++c)
                    sum[c] += span.weights[k] * narrow[((span.first + k) * width + x) * 4 + c];
            // Rounding happens only here, after both passes, so the first pass adds no rounding to
            // whole bytes of its own.
            for (int c = 0; c < 4; ++c)
                shrunk.rgba[(size_t(y) * width + x) * 4 + c] =
                    std::uint8_t(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
    return shrunk;
}

}  // namespace bv
