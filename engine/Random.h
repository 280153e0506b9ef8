#pragma once
// The game's one random source: a 64-bit Mersenne Twister with its own reductions, so a seed gives
// the same sequence on every platform and standard library. Seeded from std::random_device until
// Seed() is called (--seed, tests).
// Thread-safe: one lock around the generator (a seeded sequence is reproducible only when the
// draws come in the same order, i.e. from one thread).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

class Random {
  public:
    static void Seed(std::uint64_t seed);

    // Uniform whole number in [low, high); high <= low gives low.
    static int Range(int low, int high);
    // Uniform in [0, 1), in steps of 2^-24.
    static float Value();
    // Uniform in [low, high) (low when high <= low).
    static float RangeFloat(float low, float high);
    // 64 uniform random bits.
    static std::uint64_t Bits();

    // Gives every element a fresh random key and sorts by the keys, stably (equal keys keep their order).
    template <class T>
    static void Shuffle(std::vector<T>& items) {
        std::vector<std::pair<std::uint64_t, std::size_t>> keys(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            keys[i] = {Bits(), i};
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<T> sorted;
        sorted.reserve(items.size());
        for (const auto& key : keys)
            sorted.push_back(std::move(items[key.second]));
        items = std::move(sorted);
    }
};

}  // namespace bv
