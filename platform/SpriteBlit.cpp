/*
 * Clips the sprite to the clip rectangle and the target once, then works through the remaining
 * rows without further bounds checks. A row is copied whole when the sprite is opaque and the
 * target keeps alpha; otherwise groups of four go through SSE2 where the target has no alpha, and
 * the scalar loop finishes the rest. Both blends round alike, so a pixel's colour doesn't depend
 * on which of them handled it.
 */
#include "platform/SpriteBlit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bv::platform {
namespace {

constexpr std::uint32_t LowLanes = 0x00ff00ffu;

// Two 16-bit lanes at once, each divided by 255 and rounded (each lane at most 65025).
inline std::uint32_t Div255Lanes(std::uint32_t x) {
    x += 0x00800080u;
    // The lower lane can't spill into the upper one: 65025 + 128 + 254 is 65407, below 65536.
    return ((x + ((x >> 8) & LowLanes)) >> 8) & LowLanes;
}

inline std::uint32_t Div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline std::uint32_t Over(std::uint32_t s, std::uint32_t d, bool hasAlpha) {
    std::uint32_t a = s >> 24;
    if (a == 255)
        return hasAlpha ? s : s & 0x00ffffffu;
    std::uint32_t keep = 255 - a;
    // Red and blue share one multiplication, as each lane stays within 255 * 255. With s 200, a
    // 128 and d 100 a lane holds 25600 + 12700 = 38300, which gives 150.
    std::uint32_t redBlue = Div255Lanes((s & LowLanes) * a + (d & LowLanes) * keep);
    std::uint32_t green = Div255Lanes(((s >> 8) & 0xff) * a + ((d >> 8) & 0xff) * keep);
    std::uint32_t alpha = hasAlpha ? a + Div255((d >> 24) * keep) : 0;
    return (alpha << 24) | redBlue | (green << 8);
}

#if defined(__SSE2__)
// Four pixels of `s` over `d`, no alpha written: as Over, lane by lane.
inline __m128i Over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), full = _mm_set1_epi16(255);
    auto blend = [&](__m128i s16, __m128i d16) {
        // The alpha of each pixel in all four of its lanes.
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
        x = _mm_add_epi16(x, half);
        // The sums reach up to 65407, so they fit 16 bits only as unsigned values and need the
        // logical shift.
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    __m128i low = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    __m128i high = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    return _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00ffffff));
}
#endif

}  // namespace

void BlitSprite(const BlendTarget& target, const PixelRect& clip, int x, int y, const std::uint32_t* argb,
                int width, int height, bool opaque) {
    int x0 = std::max({x, clip.x0, 0}), y0 = std::max({y, clip.y0, 0});
    int x1 = std::min({x + width, clip.x1, target.width}),
        y1 = std::min({y + height, clip.y1, target.height});
    if (!target.pixels || !argb || x0 >= x1 || y0 >= y1)
        return;
    const int count = x1 - x0;
    for (int row = y0; row < y1; ++row) {
        // What is clipped is skipped in the source too: at x = -3 with x0 = 0, reading starts at
        // the fourth pixel of the row.
        const std::uint32_t* s = argb + static_cast<long>(row - y) * width + (x0 - x);
        std::uint32_t* d = target.pixels + static_cast<long>(row) * target.pitch + x0;
        if (opaque && target.hasAlpha) {
            std::memcpy(d, s, size_t(count) * 4);
            continue;
        }
        int i = 0;
#if defined(__SSE2__)
        if (!target.hasAlpha) {
            const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
            for (; i + 4 <= count; i += 4) {
                __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i alpha = _mm_and_si128(src, alphaMask);
                // A wholly clear group leaves the target untouched and a wholly solid one needs no
                // read of it; only a mixed group pays for the blend.
                int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128()));
                if (clear == 0xffff)
                    continue;  // nothing to draw
                int solid = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask));
                __m128i out = solid == 0xffff
                                  ? _mm_and_si128(src, _mm_set1_epi32(0x00ffffff))
                                  : Over4(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
            }
        }
#endif
        // Takes the last pixels, at most three, after the SSE2 loop, or the whole row when `i` is
        // still 0.
        for (; i < count; ++i) {
            if ((s[i] >> 24) != 0)
                d[i] = Over(s[i], d[i], target.hasAlpha);
        }
    }
}

}  // namespace bv::platform
