// The quick rejection in front of the compact copy's box test, and the proof of its margin.
#include "engine/collision/TriangleTreeAlignedBoxes.h"

#include <algorithm> // Required for: std::max
#include <cmath>     // Required for: std::fabs
#include <limits>    // Required for: std::numeric_limits

namespace triangle_tree
{
// The quick rejection in front of the box test: a child whose box lies beyond the query's reach on
// a world axis j, |b.centre(j) - a.centre(j)| > b.half(j) + reach(j) in floats, is also rejected
// by the full test on b's axis j, |sum over i of T(i) R(i, j)| > ra(j) + eb(j). That sum is
// d(j) up to a.axes' departure from an orthonormal frame (G = A^T A - I, with A's rows the axes)
// and the rounding of T and of the sum itself, so reach(j) is ra(j) widened by bounds on both,
// taken for the largest centre and half extent the tree holds (treeCentre, treeHalf; a tree
// with negative or very large ones passes infinity). Worked out in double and rounded up, with
// slack for double's own rounding; where a bound would not hold (anything of a that is not a
// finite number of moderate size, axes far from a frame) the reach is infinite: no child is
// rejected early and the full test alone decides.
void QuickReach(const SOBB* a, const float ra[3], double treeCentre, double treeHalf, float reach[3])
{
    const double inf = static_cast<double>(std::numeric_limits<float>::infinity());
    reach[0] = reach[1] = reach[2] = static_cast<float>(inf);
    const float* values = &a->axes[0].x;
    for (int k = 0; k < 15; ++k)
        if (!(std::fabs(static_cast<double>(values[k])) <= kReachLimit))
            return;
    if (!(treeCentre <= kReachLimit && treeHalf <= kReachLimit))
        return;
    double axes[3][3];
    for (int i = 0; i < 3; ++i)
    {
        axes[i][0] = a->axes[i].x;
        axes[i][1] = a->axes[i].y;
        axes[i][2] = a->axes[i].z;
    }
    double rowSum = 0, columnSum = 0, departure = 0;
    for (int i = 0; i < 3; ++i)
    {
        rowSum = std::max(rowSum, std::fabs(axes[i][0]) + std::fabs(axes[i][1]) + std::fabs(axes[i][2]));
        columnSum = std::max(columnSum, std::fabs(axes[0][i]) + std::fabs(axes[1][i]) + std::fabs(axes[2][i]));
        double g = 0;
        for (int k = 0; k < 3; ++k)
            g += std::fabs(axes[0][i] * axes[0][k] + axes[1][i] * axes[1][k] + axes[2][i] * axes[2][k] -
                           (i == k ? 1.0 : 0.0));
        departure = std::max(departure, g);
    }
    if (departure > 0.01)
        return;
    const double u = 0x1p-24; // float's unit roundoff
    const double gamma3 = 3 * u / (1 - 3 * u);
    const double queryCentre =
        std::max({std::fabs(double{a->center.x}), std::fabs(double{a->center.y}), std::fabs(double{a->center.z})});
    // |d(k)| of the floats the test subtracts, and from it the error bound of the sum: it differs
    // from d(j) by at most |d| times the departure (the frame's error) and times
    // gamma3 rowSum columnSum (2 + gamma3) (T's rounding and the sum's; R is exact for unit axes).
    const double d = (1 + u) * (treeCentre + queryCentre);
    const double error = d * (departure + gamma3 * rowSum * columnSum * (2 + gamma3));
    for (int j = 0; j < 3; ++j)
    {
        // The two sides' own additions, ra(j) + eb(j) in the full test and eb(j) + reach(j) here,
        // each lose at most u of their sum (eb(j) <= treeHalf): the (1 + u), the 2u treeHalf and
        // the division by 1 - u make that up.
        const double r = (std::fabs(double{ra[j]}) * (1 + u) + 2 * u * treeHalf + error) / (1 - u);
        const double widened = r * (1 + 1e-6) + 1e-30; // double's rounding; underflow in the sums
        // Rounding to the nearest float loses at most 2^-24 of it; the factor makes up for that.
        reach[j] = static_cast<float>(widened * (1 + 0x1p-22));
    }
}
} // namespace triangle_tree
