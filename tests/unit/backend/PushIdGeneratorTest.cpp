/*
 * Checks that generated IDs, compared as plain strings, sort in the order they were made, even
 * when many share a millisecond or the clock steps back. One generator serves a whole test,
 * because the order depends on what it remembers from the previous ID.
 */
#include "backend/database/PushIdGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace bv::backend {
namespace {

TEST(PushIdGenerator, SortsInCreationOrderWithinAMillisecondAndAcrossClockSteps) {
    PushIdGenerator generator;
    // Same millisecond many times, then later, then a clock that stepped back.
    const int64_t times[] = {1700000000000, 1700000000000, 1700000000000, 1700000000001,
                             1700000000500, 1699999999000, 1699999999000, 1700000000600};
    // The empty string sorts before any ID, so the first comparison holds too.
    std::string previous;
    std::set<std::string> seen;
    for (int64_t t : times) {
        for (int i = 0; i < 100; ++i) {
            std::string id = generator.Next(t);
            ASSERT_EQ(id.size(), 20u);
            EXPECT_GT(id, previous);
            EXPECT_TRUE(seen.insert(id).second);
            for (char c : id)
                EXPECT_NE(std::string(PushIdGenerator::kAlphabet).find(c), std::string::npos);
            previous = id;
        }
    }
}

TEST(PushIdGenerator, TimePrefixFollowsTheClock) {
    PushIdGenerator generator;
    std::string early = generator.Next(1000);
    // The time is written in base 64, most significant character first. 1000 is 15 * 64 + 40 and
    // 1064 is 16 * 64 + 40, so the seventh character differs while the first six stay equal.
    std::string late = generator.Next(1000 + 64);
    EXPECT_EQ(early.substr(0, 6), late.substr(0, 6));
    EXPECT_LT(early.substr(0, 8), late.substr(0, 8));
}

}  // namespace
}  // namespace bv::backend
