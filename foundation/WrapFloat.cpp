// See WrapFloat.h.

#include "foundation/WrapFloat.h"

#include <cmath> // Required for: fmodf(), isfinite()

float WrapFloat(float x, const float& period)
{
    // fmodf is exact and keeps the sign of x, which is the repeated subtraction's result without
    // its loop (that never ends for huge x or a zero period).
    if (!std::isfinite(x) || !(period > 0.0f))
        return 0.0f;
    return std::fmod(x, period);
}
