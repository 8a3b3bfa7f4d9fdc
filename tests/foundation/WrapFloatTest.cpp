// The float wrap: results, and that it ends for every input.

#include "foundation/WrapFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Expected values keep the sign of x, as fmod does: -7 by 3 gives -1 rather than 2, and an exact
// multiple such as -3 gives 0.
TEST(WrapFloat, ReducesTowardZero)
{
    struct Case
    {
        float x, period, expected;
    };
    const Case cases[] = {
        {7.0f, 3.0f, 1.0f}, {-7.0f, 3.0f, -1.0f}, {3.0f, 3.0f, 0.0f}, {-3.0f, 3.0f, 0.0f},
        {2.5f, 3.0f, 2.5f}, {-2.5f, 3.0f, -2.5f}, {0.0f, 3.0f, 0.0f}, {1000.0f, 768.0f, 232.0f},
    };
    // The streamed x and period name the failing case in the message.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapFloat(c.x, c.period), c.expected) << c.x << " by " << c.period;
}

TEST(WrapFloat, EndsForInputsWhereRepeatedSubtractionWouldNot)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float twoPi = 6.2831855f;

    // Subtracting 2 pi from 1e30 changes nothing in float precision.
    const float huge = WrapFloat(1e30f, twoPi);
    // No exact remainder is checked for the huge inputs, only the range: a positive input must
    // land in [0, twoPi) and a negative one in (-twoPi, 0].
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, twoPi);
    const float hugeNegative = WrapFloat(-1e30f, twoPi);
    EXPECT_LE(hugeNegative, 0.0f);
    EXPECT_GT(hugeNegative, -twoPi);

    struct Case
    {
        float x, period;
    };
    // An infinite or NaN x, and a zero, negative or NaN period, must each give exactly 0.
    for (const Case& c : {Case{inf, twoPi}, Case{-inf, twoPi}, Case{nan, twoPi}, Case{5.0f, 0.0f},
                          Case{5.0f, -1.0f}, Case{5.0f, nan}})
        EXPECT_EQ(WrapFloat(c.x, c.period), 0.0f) << c.x << " by " << c.period;
}
