/*
 * Fills the clipped rectangle by scaling each stored channel by 255 - a and adding the colour's
 * share, worked out once before the loops. Each row goes through the four-pixel SSE2 loop first
 * and the scalar loop finishes the last pixels, or does the whole row without SSE2. Both round the
 * same way, so a pixel's result does not depend on which loop reached it.
 */
#include "platform/BlendFill.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bv::platform {
namespace {

// Picks bits 0-7 and 16-23: two channels in 16-bit lanes, each with a free byte above it for the
// product.
constexpr std::uint32_t LowLanes = 0x00ff00ffu;

// x / 255 for x up to 255 * 255, exact, as (x + 1 + (x >> 8)) >> 8 (which stays below 65536).
inline std::uint32_t DivideBy255(std::uint32_t x) {
    return (x + 1 + (x >> 8)) >> 8;
}

// The same on two 16-bit lanes at once: no lane carries into the next.
inline std::uint32_t DivideLanesBy255(std::uint32_t x) {
    return ((x + 0x00010001u + ((x >> 8) & LowLanes)) >> 8) & LowLanes;
}

}  // namespace

void BlendFill(const BlendTarget& target, int x, int y, int w, int h, std::uint8_t r, std::uint8_t g,
               std::uint8_t b, std::uint8_t a) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, target.width), y1 = std::min(y + h, target.height);
    if (!target.pixels || x0 >= x1 || y0 >= y1 || a == 0)
        return;
    const std::uint32_t inverse = 255u - a;
    // The colour's share of each channel, divided once.
    const std::uint32_t addR = DivideBy255(std::uint32_t(r) * a), addG = DivideBy255(std::uint32_t(g) * a),
                        addB = DivideBy255(std::uint32_t(b) * a), addA = target.hasAlpha ? a : 0;
    // Adding these cannot carry out of a byte: the kept part is at most 255 - a and the share at
    // most a. With a = 128, colour 200 over 50 gives 100 + 24 = 124.
    const std::uint32_t addLow = (addR << 16) | addB, addHigh = (addA << 16) | addG;
    const std::uint32_t mask = target.hasAlpha ? 0xffffffffu : 0x00ffffffu;  // as SDL writes them
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i keep = _mm_set1_epi16(static_cast<short>(inverse));
    // Listed from the highest lane down, to match the B, G, R, A byte order in memory.
    const __m128i add = _mm_set_epi16(short(addA), short(addR), short(addG), short(addB), short(addA),
                                      short(addR), short(addG), short(addB));
    const __m128i written = _mm_set1_epi32(static_cast<int>(mask));
    auto blendLanes = [&](__m128i lanes) {  // eight channels widened to 16 bits
        // Products reach 65025, so the low 16 bits hold them whole and the shifts must be logical.
        lanes = _mm_mullo_epi16(lanes, keep);
        lanes = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lanes, one), _mm_srli_epi16(lanes, 8)), 8);
        return _mm_add_epi16(lanes, add);
    };
#endif
    for (int row = y0; row < y1; ++row) {
        std::uint32_t* p = target.pixels + static_cast<long>(row) * target.pitch;
        int column = x0;
#if defined(__SSE2__)
        for (; column + 4 <= x1; column += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + column));
            __m128i low = blendLanes(_mm_unpacklo_epi8(d, zero)),
                    high = blendLanes(_mm_unpackhi_epi8(d, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + column),
                             _mm_and_si128(_mm_packus_epi16(low, high), written));
        }
#endif
        for (; column < x1; ++column) {
            std::uint32_t d = p[column];
            std::uint32_t low = DivideLanesBy255((d & LowLanes) * inverse) + addLow;
            std::uint32_t high = DivideLanesBy255(((d >> 8) & LowLanes) * inverse) + addHigh;
            p[column] = (low | (high << 8)) & mask;
        }
    }
}

}  // namespace bv::platform
