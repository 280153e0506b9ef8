#include "engine/Random.h"

#include <cmath>
#include <mutex>
#include <random>

namespace bv {
namespace {

struct Source {
    std::mutex mutex;
    std::mt19937_64 engine;
    Source() {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        engine.seed(seq);
    }
};

Source& TheSource() {
    static Source source;
    return source;
}

}  // namespace

void Random::Seed(std::uint64_t seed) {
    auto& s = TheSource();
    std::lock_guard lock(s.mutex);
    s.engine.seed(seed);
}

std::uint64_t Random::Bits() {
    auto& s = TheSource();
    std::lock_guard lock(s.mutex);
    return s.engine();
}

int Random::Range(int low, int high) {
    if (high <= low)
        return low;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
    // Draws below 2^64 mod span are rejected so that every remainder is equally likely.
    const std::uint64_t rejectBelow = (0 - span) % span;
    std::uint64_t draw;
    do {
        draw = Bits();
    } while (draw < rejectBelow);
    return static_cast<int>(static_cast<std::int64_t>(low) + static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
    return static_cast<float>(Bits() >> 40) * 0x1.0p-24f;
}

float Random::RangeFloat(float low, float high) {
    if (!(high > low))
        return low;
    float value = low + (high - low) * Value();
    // Rounding can reach `high` when the range is wide compared with its ends.
    return value < high ? value : std::nextafter(high, low);
}

}  // namespace bv
