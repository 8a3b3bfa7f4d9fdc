/*
 * Pins down os::rand and os::srand: the exact first ten values after seeding with 1, the same
 * start in a process that never seeded, identical draws after reseeding with 0, and every draw
 * between 0 and os::kRandMax for a seed at the top of the unsigned range.
 */
#include "platform/os/Random.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Draws share one generator state with srand, so each test seeds before it draws.
std::vector<int> Draw(int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(os::rand());
    return values;
}

TEST(Random, SeedOneGivesTheClassicRuntimeSequence)
{
    os::srand(1);
    EXPECT_EQ(Draw(10), (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));
}

TEST(Random, StartsAsIfSeededWithOne)
{
    // A fresh process that never called srand: the threadsafe style re-runs this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(os::rand() == 41 && os::rand() == 18467 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Random, SeedZeroIsItsOwnSequenceAndReseedingRepeats)
{
    os::srand(0);
    const std::vector<int> first = Draw(5);
    EXPECT_EQ(first[0], 38);
    os::srand(0);
    EXPECT_EQ(Draw(5), first);
}

TEST(Random, ValuesStayInRangeForLargeSeeds)
{
    os::srand(0xFFFFFFFFu); // the state wraps modulo 2^32
    for (int v : Draw(10'000))
    {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, os::kRandMax);
    }
}

} // namespace
