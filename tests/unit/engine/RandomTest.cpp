/*
 * Checks a random source reached through static calls, whose generator state is shared by the
 * tests in this process. Tests that depend on particular draws therefore call Seed first, which
 * restarts the sequence and makes them independent of run order. Some pin exact outputs, others
 * check bounds and spread, and the shuffle tests tie Shuffle to the raw output of Bits.
 */
#include "engine/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <numeric>
#include <set>
#include <string>

namespace bv {
namespace {

TEST(RandomTest, TheGeneratorIsTheStandardSixtyFourBitMersenneTwister) {
    // The standard fixes this value (the 10000th output for the default seed), so a seed
    // names one sequence everywhere.
    Random::Seed(5489);
    // Overwritten on each pass, so the 10000th output is what remains.
    std::uint64_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = Random::Bits();
    EXPECT_EQ(value, 9981545732273789042ull);
}

TEST(RandomTest, SeededRangeSequenceIsPinned) {
    // Scenario scripts depend on what a seed produces; a change here changes every seeded game.
    // The values were checked against an independent implementation of the generator and reduction.
    Random::Seed(42);
    std::vector<int> draws;
    for (int i = 0; i < 12; ++i)
        draws.push_back(Random::Range(0, 10));
    Random::Seed(42);
    std::vector<int> again;
    for (int i = 0; i < 12; ++i)
        again.push_back(Random::Range(0, 10));
    EXPECT_EQ(draws, again);
    // The comparison above would hold for any repeatable generator; this list also fixes how raw
    // bits are reduced to 0..9, the upper bound being exclusive.
    EXPECT_EQ(draws, (std::vector<int>{6, 4, 0, 2, 1, 8, 6, 4, 0, 7, 5, 2}));
}

TEST(RandomTest, RangeStaysInsideItsBounds) {
    struct Case {
        int low, high;
    };
    // Covers a range with one possible value, a negative start, and both ends of int. INT_MIN to
    // INT_MAX spans 4294967295 values, which overflows int arithmetic.
    const Case kCases[] = {{0, 1}, {0, 4}, {-3, 3}, {100, 103}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN + 2}};
    Random::Seed(7);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = Random::Range(c.low, c.high);
            ASSERT_GE(v, c.low);
            ASSERT_LT(v, c.high);
            seen.insert(v);
        }
        // Small ranges show every value.
        long long span = static_cast<long long>(c.high) - c.low;
        // The widest range checked here is -3..3, with the six values -3 to 2; in 2000 uniform
        // draws the chance of missing one is negligible.
        if (span <= 6) {
            EXPECT_EQ(static_cast<long long>(seen.size()), span);
        }
    }
}

// Needs no seed, because the result does not depend on the generator.
TEST(RandomTest, EmptyOrReversedRangeGivesLow) {
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(7, 3), 7);
    EXPECT_EQ(Random::RangeFloat(2.f, 2.f), 2.f);
    EXPECT_EQ(Random::RangeFloat(2.f, 1.f), 2.f);
}

TEST(RandomTest, RangeIsUniform) {
    // Chi-square over 7 buckets (6 degrees of freedom): 22.46 is the 0.1% critical value.
    Random::Seed(2024);
    const int kDraws = 70000;
    std::vector<int> counts(7);
    for (int i = 0; i < kDraws; ++i)
        ++counts[Random::Range(0, 7)];
    // Each bucket expects 70000 / 7 = 10000 draws and adds its squared deviation over 10000, so a
    // count of 10100 adds 1.
    double chi2 = 0;
    for (int c : counts)
        chi2 += (c - kDraws / 7.0) * (c - kDraws / 7.0) / (kDraws / 7.0);
    // The seed is fixed, so the sum is the same on every run and the test does not fail by chance.
    EXPECT_LT(chi2, 22.46);
}

TEST(RandomTest, ValueIsInTheHalfOpenUnitInterval) {
    Random::Seed(3);
    // Start at the opposite ends, so that the first draw replaces both.
    float low = 1.f, high = 0.f;
    for (int i = 0; i < 10000; ++i) {
        float v = Random::Value();
        ASSERT_GE(v, 0.f);
        ASSERT_LT(v, 1.f);
        low = std::min(low, v);
        high = std::max(high, v);
        float r = Random::RangeFloat(-1.f, 1.f);
        ASSERT_GE(r, -1.f);
        ASSERT_LT(r, 1.f);
    }
    // With 10000 uniform draws, missing the lowest or highest hundredth has a chance of about
    // 0.99^10000, practically zero.
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
}

TEST(RandomTest, ShuffleSortsByOneFreshKeyPerElement) {
    std::vector<std::string> items{"a", "b", "c", "d", "e", "f", "g", "h"};
    Random::Seed(11);
    // Builds the expected order by hand: one Bits call per item, in list order, then a sort by
    // that key.
    std::vector<std::pair<std::uint64_t, std::string>> keyed;
    for (const auto& item : items)
        keyed.push_back({Random::Bits(), item});
    // Stable, so items with equal keys would keep their list order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Rewinds the generator so Shuffle draws the same eight keys. An extra draw, or drawing in
    // another order, would change the result.
    Random::Seed(11);
    auto shuffled = items;
    Random::Shuffle(shuffled);
    ASSERT_EQ(shuffled.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(shuffled[i], keyed[i].second);
}

TEST(RandomTest, ShuffleKeepsEveryElementAndMovesOnlyTypes) {
    // unique_ptr cannot be copied, so this test compiles only if Shuffle moves its elements.
    std::vector<std::unique_ptr<int>> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(std::make_unique<int>(i));
    Random::Seed(1);
    Random::Shuffle(items);
    std::vector<int> values;
    for (const auto& p : items)
        values.push_back(*p);
    // Sorting a copy shows that nothing was lost or duplicated, while the unsorted values must
    // differ from 0..49 to show that the order changed.
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(values, expected);

    std::vector<int> empty;
    Random::Shuffle(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(RandomTest, UnseededSourcesDiffer) {
    // Different processes get different sequences; within one, two draws of 64 bits never repeat in practice.
    EXPECT_NE(Random::Bits(), Random::Bits());
}

}  // namespace
}  // namespace bv
