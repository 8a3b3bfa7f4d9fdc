// The finder's build, its margins, and its answer to a downward ray.
#include "engine/collision/TriangleTreeFinder.h"

#include <algorithm> // Required for: std::max, std::min, std::sort
#include <cmath>     // Required for: std::fabs, std::nextafter
#include <cstdint>   // Required for: INT32_MAX
#include <limits>    // Required for: std::numeric_limits

#if defined(__SSE2__)

using namespace triangle_tree;

// What the finder's build collects on its way through the tree.
struct CVTriangleTree::Compact::FinderBuild
{
    std::unique_ptr<Finder> finder;
    std::vector<uint64_t> order; // each leaf's place on the curve, then its line
    double origin[3] = {}, cells = 0;
    bool moderate = true; // every corner within kReachLimit
};

namespace triangle_tree
{
// Which boxes above a touched triangle pass the box test can often be told without testing them.
// On each of the fifteen axes L the test compares |d . w| with ra + sum over j of e(j) k(j): d is
// the box's centre minus the query's, w and k >= 0 depend on the query alone, and ra is the same
// float for every box. The exact right-hand minus left-hand side, the margin, is what decides.
//
// For a box inside a box above it (up to spread), with centre c + dc and half extents e + de, so
// de(j) >= |dc(j)| - spread, the margin shrinks from the inner box to the outer one by at most
// spread * sum of k(j) + sum over j of |dc(j)| (|w(j)| - k(j)). For a corner p of the triangle,
// which lies in every box above it (up to corner spread), a box's margin is at least p's own
// (ra - |(p - query centre) . w|) minus e(j) (|w(j)| - k(j)) and corner spread * |w(j)|, summed
// over j. The terms |w(j)| - k(j) vanish for an orthonormal query and are taken from w and k
// themselves. Either side's rounding is bounded from the sizes involved and the largest
// coordinates (gamma8 covers the longest chain of roundings, that of the b-axis sums); an axis
// whose terms are all zero is computed exactly and needs no margin. So where the inner box, or a
// box of half extents 0 at p, passes the test by these margins on every axis, every box above
// passes it too.
AcceptMargins MakeAcceptMargins(const SOBB* a, double treeCentre, double treeHalf, double spread,
                                double cornerMax, double cornerSpread)
{
    double x[3][3], ea[3];
    double queryCentre = 0;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            x[i][j] = (&a->axes[i].x)[j];
        ea[i] = std::fabs(double{(&a->halfExtents.x)[i]});
        queryCentre = std::max(queryCentre, std::fabs(double{(&a->center.x)[i]}));
    }
    const double u = 0x1p-24;
    const double gamma8 = 8 * u / (1 - 8 * u);
    const double boxOffset = (1 + u) * (treeCentre + queryCentre);
    const double cornerOffset = (1 + u) * (cornerMax + queryCentre);
    alignas(16) float lanes[2][5][4] = {};
    // One axis, the lane-th of group: w(j'), its sum of absolute products, k(j') and |ra|.
    auto set = [&](int group, int lane, const double* w, const double* sizes, const double* k, double ra)
    {
        double terms = 0, kSum = 0, wSum = 0, excess = 0;
        for (int j = 0; j < 3; ++j)
        {
            terms += sizes[j];
            kSum += k[j];
            wSum += std::fabs(w[j]);
            excess += std::max(0.0, std::fabs(w[j]) - k[j]);
        }
        excess = excess * (1 + 1e-9) + 1e-15 * terms; // w's own rounding in double
        ra *= 1 + 1e-6;
        const double boxRounding = gamma8 * (boxOffset * terms + ra + treeHalf * kSum);
        const double cornerRounding = gamma8 * (cornerOffset * terms + ra);
        const double box = 2 * boxRounding + spread * kSum + 2 * treeCentre * excess;
        const double corner = boxRounding + cornerRounding + treeHalf * excess + cornerSpread * wSum;
        lanes[0][group][lane] = static_cast<float>(box * (1 + 1e-3));
        lanes[1][group][lane] = static_cast<float>(corner * (1 + 1e-3));
    };
    for (int i = 0; i < 3; ++i) // a's axis i
    {
        double sizes[3], k[3];
        for (int j = 0; j < 3; ++j)
            sizes[j] = k[j] = std::fabs(x[i][j]);
        set(0, i, x[i], sizes, k, ea[i]);
    }
    for (int j = 0; j < 3; ++j) // b's axis j: w(j') = sum over i of x(i, j') x(i, j), k(j') = [j' = j]
    {
        double w[3], sizes[3], k[3];
        double ra = 0;
        for (int jj = 0; jj < 3; ++jj)
        {
            w[jj] = sizes[jj] = 0;
            for (int i = 0; i < 3; ++i)
            {
                w[jj] += x[i][jj] * x[i][j];
                sizes[jj] += std::fabs(x[i][jj] * x[i][j]);
            }
            k[jj] = jj == j ? 1.0 : 0.0;
            ra += ea[jj] * std::fabs(x[jj][j]);
        }
        set(1, j, w, sizes, k, ra);
    }
    for (int i = 0; i < 3; ++i) // a.axis i x b.axis j: T(i2) R(i1, j) - T(i1) R(i2, j)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            double w[3], sizes[3], k[3];
            for (int jj = 0; jj < 3; ++jj)
            {
                w[jj] = x[i2][jj] * x[i1][j] - x[i1][jj] * x[i2][j];
                sizes[jj] = std::fabs(x[i2][jj] * x[i1][j]) + std::fabs(x[i1][jj] * x[i2][j]);
            }
            k[j] = 0;
            k[(j + 1) % 3] = std::fabs(x[i][(j + 2) % 3]);
            k[(j + 2) % 3] = std::fabs(x[i][(j + 1) % 3]);
            set(2 + i, j, w, sizes, k, ea[i1] * std::fabs(x[i2][j]) + ea[i2] * std::fabs(x[i1][j]));
        }
    }
    AcceptMargins margins;
    AlignedBoxTest::Margins* sets[2] = {&margins.box, &margins.corner};
    for (int n = 0; n < 2; ++n)
    {
        sets[n]->a = _mm_load_ps(lanes[n][0]);
        sets[n]->b = _mm_load_ps(lanes[n][1]);
        for (int i = 0; i < 3; ++i)
            sets[n]->cross[i] = _mm_load_ps(lanes[n][2 + i]);
    }
    return margins;
}
} // namespace triangle_tree

namespace
{
// The nearest float at or below (above) value.
float FloatBelow(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float FloatAbove(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// How far, in x and z, outside the leaf's bounds a downward ray from an origin within originMax
// may pass and still meet the triangle in the ray test, by its rounding. The test takes
// s = origin - c0 and e1, e2 = c1 - c0, c2 - c0 and accepts u = s . p >= 0, v >= 0 and
// u + v <= det with p = (-e2.z, 0, e2.x), in which y drops out; so u / det and v / det are the
// point's coordinates along e1 and e2 in the xz plane, each off by its rounding over det. The
// point then lies in the triangle grown by those amounts times the edges. A triangle below the
// test's least determinant is never met; for one whose determinant is lost in the rounding no
// bound holds and the allowance covers every origin.
double RayAllowance(const CompactLeaf& leaf, double originMax, double cornerMax)
{
    if (!(leaf.det >= 0.0001f))
        return 0;
    const double u = 0x1p-24;
    const double gamma2 = 2 * u / (1 - 2 * u);
    const math::Vector3* c = leaf.corners;
    const double e1x = std::fabs(c[1].x - c[0].x), e1z = std::fabs(c[1].z - c[0].z); // as the test rounds them
    const double e2x = std::fabs(c[2].x - c[0].x), e2z = std::fabs(c[2].z - c[0].z);
    const double s = (1 + u) * (originMax + cornerMax);
    const double eu = gamma2 * s * (e2x + e2z), ev = gamma2 * s * (e1x + e1z);
    const double low = leaf.det - gamma2 * (e1x * e2z + e1z * e2x);
    const double everywhere = 4 * (originMax + cornerMax);
    if (!(low > 0))
        return everywhere;
    const double along = std::max(eu, ev) / low;
    const double sum = (eu + ev + 2 * u * s * (e1x + e1z + e2x + e2z) + gamma2 * (e1x * e2z + e1z * e2x)) / low;
    const double span = std::max(e1x + e2x, e1z + e2z);
    const double grow = 2 * ((2 * along + sum) * span * (1 + u) + 4 * u * (originMax + cornerMax));
    return std::min(grow, everywhere);
}

// The margin by which RaySlotTest widens the slot boxes, for origins within originMax in a finder
// whose boxes and corners lie within extent. Where the ray test may meet a triangle, the ray
// passes within the leaf's bounds widened by RayAllowance, which FloatBelow and FloatAbove keep
// whole, and a group's bounds hold its slots' bounds exactly. Between those bounds and what
// RaySlotTest compares stand the slot box's centre and half extents, rounded from the bounds (at
// most about 2u extent), and the test's own difference and sum (about u (originMax + extent)
// each); 16u (originMax + extent) covers them with room.
double RaySlotMargin(double originMax, double extent)
{
    const double u = 0x1p-24;
    return 16 * u * (originMax + extent);
}

// The finder's node test for a downward ray: a slot is entered when the ray's x and z lie within
// its box, widened by RaySlotMargin.
class RaySlotTest
{
public:
    RaySlotTest(const math::Vector3& origin, double margin)
        : m_X(_mm_set1_ps(origin.x)), m_Z(_mm_set1_ps(origin.z)), m_Margin(_mm_set1_ps(static_cast<float>(margin)))
    {
    }

    int Enter(const FinderNode& node) const
    {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 dx = _mm_andnot_ps(sign, _mm_sub_ps(_mm_load_ps(node.centre[0]), m_X));
        const __m128 dz = _mm_andnot_ps(sign, _mm_sub_ps(_mm_load_ps(node.centre[2]), m_Z));
        const __m128 missed = _mm_or_ps(_mm_cmpgt_ps(dx, _mm_add_ps(_mm_load_ps(node.half[0]), m_Margin)),
                                        _mm_cmpgt_ps(dz, _mm_add_ps(_mm_load_ps(node.half[2]), m_Margin)));
        return ~_mm_movemask_ps(missed) & 15;
    }

private:
    __m128 m_X, m_Z, m_Margin;
};

// The least and greatest coordinates of the leaf's corners.
void CornerBounds(const CompactLeaf& leaf, float low[3], float high[3])
{
    const math::Vector3* c = leaf.corners;
    for (int k = 0; k < 3; ++k)
    {
        const float a = (&c[0].x)[k], b = (&c[1].x)[k], d = (&c[2].x)[k];
        low[k] = std::min({a, b, d});
        high[k] = std::max({a, b, d});
    }
}

// The margin by which a ray must run inside a triangle's bounds for RayClearlyInside. Every box
// above the leaf holds its corners up to cornerSpread, so on each side it reaches at least to the
// corners' bounds less cornerSpread. Inside that by more than its rounding, the shortened ray test
// passes the box: its p = centre - origin, p + h and h - p are rounded from coordinates within
// treeCentre, treeHalf and originMax, and lose a few u (treeCentre + treeHalf + originMax) at most,
// which 16u of that covers. So the box's x and z slabs hold the ray, its bottom lies below the
// origin, and its top, no lower than the triangle's top less the margin, lies within the far limit
// when that does.
double RayInsideMargin(double cornerSpread, double treeCentre, double treeHalf, double originMax)
{
    const double u = 0x1p-24;
    return cornerSpread + 16 * u * (treeCentre + treeHalf + originMax);
}

// Whether every box around the leaf's triangle passes the shortened ray test, by RayInsideMargin:
// the ray's x and z lie inside the triangle's bounds by the margin, the triangle reaches below the
// origin by it, and its top less the margin lies within half the test's far limit below the origin.
bool RayClearlyInside(const CompactLeaf& leaf, const math::Vector3& origin, double margin)
{
    float low[3], high[3];
    CornerBounds(leaf, low, high);
    const double x = origin.x, y = origin.y, z = origin.z;
    return low[0] + margin <= x && x <= high[0] - margin && low[2] + margin <= z && z <= high[2] - margin &&
           low[1] <= y - margin && high[1] - margin >= y - 50000.0;
}

// The slot box of a triangle or a group: its bounds as centre and half extents, the way the
// tree's own boxes are made from theirs.
void SetSlot(FinderNode& node, int c, const float low[3], const float high[3])
{
    for (int k = 0; k < 3; ++k)
    {
        node.centre[k][c] = (low[k] + high[k]) * 0.5f;
        node.half[k][c] = high[k] - node.centre[k][c];
    }
}
} // namespace

void CVTriangleTree::Compact::Collect(const CompactChild& slot, const double* aboveLow, const double* aboveHigh,
                                      FinderBuild& build)
{
    Finder& f = *build.finder;
    double low[3], high[3];
    for (int k = 0; k < 3; ++k)
    {
        const double l = double{slot.center[k]} - slot.half[k], h = double{slot.center[k]} + slot.half[k];
        f.spread = std::max({f.spread, aboveLow[k] - l, h - aboveHigh[k]});
        low[k] = std::max(aboveLow[k], l);
        high[k] = std::min(aboveHigh[k], h);
    }
    auto lowest = [&](const CompactChild& box, int32_t ref)
    {
        const auto index = static_cast<int32_t>(f.lowest.size());
        f.lowest.push_back(box);
        f.lowest.back().ref = ref;
        const int32_t first = ~ref >> 1;
        for (int32_t line = first; line < first + ((~ref & 1) ? 2 : 1); ++line)
        {
            CompactLeaf& leaf = lines[static_cast<size_t>(line)].leaf;
            leaf.line = line;
            leaf.lowest = index;
            float min[3], max[3];
            CornerBounds(leaf, min, max);
            uint64_t key = 0;
            for (int k = 0; k < 3; ++k)
            {
                for (const math::Vector3& corner : leaf.corners)
                {
                    const float v = (&corner.x)[k];
                    build.moderate = build.moderate && std::fabs(v) <= kReachLimit;
                    f.cornerSpread = std::max({f.cornerSpread, low[k] - v, v - high[k]});
                    f.cornerMax = std::max(f.cornerMax, std::fabs(double{v}));
                }
                const double place = (0.5 * (double{min[k]} + max[k]) - build.origin[k]) * build.cells;
                // A corner that is not a number takes cell 0; such a tree gets no finder anyway.
                const auto cell = static_cast<uint64_t>(place >= 0.0 ? std::min(place, 1023.0) : 0.0);
                for (int bit = 0; bit < 10; ++bit)
                    key |= ((cell >> bit) & 1) << (3 * bit + k);
            }
            build.order.push_back(key << 31 | static_cast<uint64_t>(line));
        }
    };
    if (slot.ref < 0)
    {
        lowest(slot, slot.ref); // a pair
        return;
    }
    const CompactNode& node = Node(slot.ref);
    for (int c = 0; c < 2; ++c)
    {
        const CompactChild child = node.child[c];
        if (HasBox(child.ref))
            Collect(child, low, high, build);
        else
            lowest(slot, child.ref); // a single leaf hangs below its parent's box
    }
}

int32_t CVTriangleTree::Compact::Finder::Build(size_t begin, size_t end, float low[3], float high[3])
{
    if (end - begin == 1)
    {
        CornerBounds(leaves[begin], low, high);
        const double grow = RayAllowance(leaves[begin], rayOrigin, cornerMax);
        for (int k = 0; k < 3; k += 2) // x and z, across the downward ray
        {
            low[k] = FloatBelow(low[k] - grow);
            high[k] = FloatAbove(high[k] + grow);
        }
        return ~static_cast<int32_t>(begin);
    }
    const size_t index = nodes.size();
    nodes.emplace_back();
    // Whole groups of a power of four along the curve, the last one short.
    size_t part = 1;
    while (part * 4 < end - begin)
        part *= 4;
    FinderNode node{};
    for (int k = 0; k < 3; ++k)
    {
        low[k] = std::numeric_limits<float>::max();
        high[k] = -std::numeric_limits<float>::max();
    }
    for (int c = 0; c < 4; ++c)
    {
        const size_t from = begin + c * part;
        if (from >= end)
        {
            for (int k = 0; k < 3; ++k)
                node.half[k][c] = -std::numeric_limits<float>::max();
            continue;
        }
        float l[3], h[3];
        node.ref[c] = Build(from, std::min(end, from + part), l, h);
        SetSlot(node, c, l, h);
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], l[k]);
            high[k] = std::max(high[k], h[k]);
            extent = std::max({extent, std::fabs(double{node.centre[k][c]}), double{node.half[k][c]}});
        }
    }
    nodes[index] = node;
    return static_cast<int32_t>(index);
}

void CVTriangleTree::Compact::MakeFinder()
{
    // Needs boxes of moderate, finite size with half extents of 0 or more (see QuickReach).
    if (!(maxCentre <= kReachLimit && maxHalf <= kReachLimit) || root.ref < 0)
        return;
    FinderBuild build;
    build.finder = std::make_unique<Finder>();
    Finder& f = *build.finder;
    // The leaves go along a curve through their bounds' centres, in cubes of one size on all
    // axes (10 bits on the root box's longest), so that neighbours share nodes.
    for (int k = 0; k < 3; ++k)
        build.origin[k] = double{root.center[k]} - root.half[k];
    const double longest = 2.0 * std::max({root.half[0], root.half[1], root.half[2]});
    build.cells = longest > 0 ? 1023 / longest : 0.0;
    build.order.reserve(lines.size());
    const double above[2][3] = {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}};
    Collect(root, above[0], above[1], build);
    const size_t n = build.order.size();
    if (!build.moderate || n >= static_cast<size_t>(INT32_MAX))
        return; // the slab test's margin holds for moderate corners only
    // The differences above are taken in double and may be off by its rounding.
    f.spread = std::max(f.spread, 0.0) + 1e-12 * (maxCentre + maxHalf);
    f.cornerSpread = std::max(f.cornerSpread, 0.0) + 1e-12 * (maxCentre + maxHalf + f.cornerMax);

    std::sort(build.order.begin(), build.order.end());
    // The leaves' copies along the curve, and the lowest boxes in the order the curve first meets
    // them, so that neighbours' boxes lie near each other too.
    f.leaves.resize(n);
    std::vector<int32_t> renumbered(f.lowest.size(), -1);
    std::vector<CompactChild> lowest;
    lowest.reserve(f.lowest.size());
    for (size_t i = 0; i < n; ++i)
    {
        CompactLeaf& leaf = f.leaves[i];
        leaf = lines[build.order[i] & 0x7fffffffu].leaf;
        int32_t& to = renumbered[static_cast<size_t>(leaf.lowest)];
        if (to < 0)
        {
            to = static_cast<int32_t>(lowest.size());
            lowest.push_back(f.lowest[static_cast<size_t>(leaf.lowest)]);
        }
        leaf.lowest = to;
    }
    f.lowest.swap(lowest);
    f.rayOrigin = 2 * (maxCentre + maxHalf) + 1;
    f.nodes.reserve(n / 3 + 1);
    float l[3], h[3];
    f.Build(0, n, l, h);
    finder = std::move(build.finder);
}

void CVTriangleTree::DropFinder()
{
    if (compact_)
        compact_->finder.reset();
}

int CVTriangleTree::Compact::FindRay(math::Vector3* origin, math::Vector3* hitTriangle,
                                     const AlignedRayTest& rayTest) const
{
    const Finder& f = *finder;
    if (!(std::fabs(origin->x) <= f.rayOrigin && std::fabs(origin->y) <= f.rayOrigin &&
          std::fabs(origin->z) <= f.rayOrigin))
        return -1; // the allowances hold for origins near the tree
    int32_t candidates[kFinderCandidates];
    const int count = f.Candidates(RaySlotTest(*origin, RaySlotMargin(f.rayOrigin, f.extent)), candidates);
    if (count < 0)
        return -1;
    struct Hit
    {
        int32_t line;
        int32_t candidate;
        float t;
    };
    Hit hits[kFinderCandidates];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(candidates[i])];
        float t;
        if (leaf.det >= 0.0001f &&
            IntersectRayTriangle(origin, &kDown, &leaf.corners[0], &leaf.corners[1], &leaf.corners[2], &t))
            hits[n++] = Hit{leaf.line, candidates[i], t};
    }
    // The walk's answer: the first hit in its order below boxes the ray passes.
    std::sort(hits, hits + n, [](const Hit& a, const Hit& b) { return a.line < b.line; });
    const double margin = RayInsideMargin(f.cornerSpread, maxCentre, maxHalf, f.rayOrigin);
    for (int i = 0; i < n; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(hits[i].candidate)];
        if (!RayClearlyInside(leaf, *origin, margin) &&
            !PathPasses(leaf.line, [&rayTest](const CompactChild& c) { return rayTest.Meets(c); }))
            continue;
        origin->y = hits[i].t;
        if (hitTriangle)
        {
            hitTriangle[0] = leaf.corners[0];
            hitTriangle[1] = leaf.corners[1];
            hitTriangle[2] = leaf.corners[2];
        }
        return 1;
    }
    return 0;
}

#endif
