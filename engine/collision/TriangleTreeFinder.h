// The finder: the big trees' second way to the triangles a box query touches or a downward ray
// meets, through a tree of its own over the triangles' bounds.
//
// What it guarantees to the tree: it answers exactly what the walk answers, in the walk's order,
// for the queries it accepts; everything else goes to the walk. Find and FindRay return -1 for a
// query they do not accept. Every margin by which it enters, drops or takes something without
// the walk's own test is argued next to where it is computed.
//
// In a big tree the walk spends most of its time in boxes the query touches while it touches no
// triangle below them: the split by the smallest extent makes long thin boxes, down to the pairs.
// The finder comes from the other end, through a tree of its own over the triangles' bounds,
// sorted along a space-filling curve, four to a node, with copies of the leaves in that order.
//
// Box queries: a triangle the query touches passes the triangle test's first stage, so its bounds
// reach into the query's slab on each of the query's axes; the finder enters only such nodes
// (with a margin for the rounding of both) and tests the triangles it reaches as the walk does. A
// touched triangle counts when every box above it passes the box test too. Where one of its
// corners lies deep enough in the query, or its lowest tested box (its pair's, or for a single
// leaf its parent's) passes with room to spare on every axis, they all do (MakeAcceptMargins);
// otherwise they are tested on the way down from the root.
//
// Downward rays: the ray test may meet a triangle only where the ray passes within its bounds,
// widened by what the test's rounding allows (RayAllowance). The hits are taken in the walk's
// order, and the first below boxes the ray passes wins; those boxes pass without a test where the
// ray runs well inside the triangle's bounds.
//
// Both report in the walk's left-first order, which is the leaves' order in the line array. Trees
// with few leaves, or with coordinates the margins do not hold for, and queries that reach too
// many triangles, are answered by the walk.
#pragma once

#include <algorithm> // Required for: std::sort
#include <cstddef>   // Required for: size_t
#include <cstdint>   // Required for: int32_t
#include <memory>    // Required for: std::unique_ptr
#include <vector>    // Required for: std::vector

#include "engine/collision/SContactList.h"
#include "engine/collision/SOBB.h"
#include "engine/collision/TriangleTreeAlignedBoxes.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "platform/math/Math.h" // Required for: math::Vector3

#if defined(__SSE2__)

#include <emmintrin.h> // Required for: the finder's node tests on four slots at once

namespace triangle_tree
{
inline constexpr size_t kFinderMinimum = 64;  // below this many leaves the walk is as quick
inline constexpr int kFinderCandidates = 512; // more triangles in reach: the walk answers
inline constexpr unsigned kFinderQueue = 256; // more nodes waiting at once: the walk answers

struct alignas(64) FinderNode
{
    // Each slot's box, as centre and half extents, one lane per slot. An empty slot has half
    // extents that every query misses.
    float centre[3][4];
    float half[3][4];
    int32_t ref[4]; // a node's index, or ~ the index of a leaf
    int32_t unused[4];
};
static_assert(sizeof(FinderNode) == 128, "two cache lines per finder node");

// The margins by which a touched triangle's boxes pass without being tested (the argument stands
// at MakeAcceptMargins): for its lowest tested box, and for a box of half extents 0 at a corner.
struct AcceptMargins
{
    AlignedBoxTest::Margins box, corner;
};

AcceptMargins MakeAcceptMargins(const SOBB* a, double treeCentre, double treeHalf, double spread,
                                double cornerMax, double cornerSpread);

// The finder's node test: a slot is entered when its box reaches into the query's slab on each of
// the query's axes, |(c - a.centre) . a.axis k| <= |ea(k)| + sum over j of h(j) |a.axis k(j)|,
// widened by a margin (argued where it is computed).
class SlabTest
{
public:
    SlabTest(const SOBB* a, double extent)
    {
        const double u = 0x1p-24;
        double queryCentre = 0;
        for (int j = 0; j < 3; ++j)
        {
            m_Centre[j] = _mm_set1_ps((&a->center.x)[j]);
            queryCentre = std::max(queryCentre, std::fabs(double{(&a->center.x)[j]}));
        }
        for (int k = 0; k < 3; ++k)
        {
            const float* axis = &a->axes[k].x;
            double length = 0;
            for (int j = 0; j < 3; ++j)
            {
                m_Axis[k][j] = _mm_set1_ps(axis[j]);
                m_AbsAxis[k][j] = _mm_set1_ps(std::fabs(axis[j]));
                length += std::fabs(double{axis[j]});
            }
            const double e = std::fabs(double{(&a->halfExtents.x)[k]});
            // A triangle the query touches passes the triangle test's first stage on this axis:
            // its corners' projections, rounded, reach into c . axis -/+ e, rounded. Its corners
            // lie in the bounds every slot above it is made from, so the exact slab test passes
            // those slots but for three roundings, each a small multiple of
            // u ((2 extent + |query centre|) |axis|_1 + e): the slot boxes' centres and half
            // extents against their bounds (about 2u), that stage's dot products and interval
            // (about 6u), and this test's difference, dot product and sums (about 8u). 64u covers
            // their sum several times over.
            const double margin = 64 * u * ((2 * extent + queryCentre) * length + e);
            m_Reach[k] = _mm_set1_ps(static_cast<float>((e + margin) * (1 + 1e-6)));
        }
    }

    // Bit c for each slot of node the query enters.
    int Enter(const FinderNode& node) const
    {
        __m128 d[3], h[3];
        for (int j = 0; j < 3; ++j)
        {
            d[j] = _mm_sub_ps(_mm_load_ps(node.centre[j]), m_Centre[j]);
            h[j] = _mm_load_ps(node.half[j]);
        }
        __m128 missed = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k)
        {
            const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], m_Axis[k][0]), _mm_mul_ps(d[1], m_Axis[k][1])),
                                            _mm_mul_ps(d[2], m_Axis[k][2]));
            const __m128 reach = _mm_add_ps(
                _mm_add_ps(m_Reach[k], _mm_mul_ps(h[0], m_AbsAxis[k][0])),
                _mm_add_ps(_mm_mul_ps(h[1], m_AbsAxis[k][1]), _mm_mul_ps(h[2], m_AbsAxis[k][2])));
            missed = _mm_or_ps(missed, _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), along), reach));
        }
        return ~_mm_movemask_ps(missed) & 15;
    }

private:
    __m128 m_Centre[3], m_Axis[3][3], m_AbsAxis[3][3], m_Reach[3];
};

// Whether a corner of the leaf lies deep enough in the query for every box above it to pass (see
// MakeAcceptMargins): a box of half extents 0 there passes by the corner margins.
inline bool DeepCorner(const CompactLeaf& leaf, const AlignedBoxTest& boxTest,
                       const AlignedBoxTest::Margins& margins)
{
    for (const math::Vector3& p : leaf.corners)
    {
        bool spare = false;
        if (boxTest.Touches(p, margins, &spare) && spare)
            return true;
    }
    return false;
}
} // namespace triangle_tree

struct CVTriangleTree::Compact::Finder
{
    std::vector<triangle_tree::FinderNode> nodes; // depth-first, the root first
    std::vector<CompactLeaf> leaves;  // copies of the leaves along the curve, with line and lowest
    std::vector<CompactChild> lowest; // the lowest tested boxes; ref: the leaf or pair below
    // How far a lowest box, and a corner, reach out of the boxes above them (their rounding), at
    // most; the largest |coordinate| of a corner.
    double spread = 0, cornerSpread = 0, cornerMax = 0;
    // The largest |coordinate| of a corner and of a finder box's centre and half extents.
    double extent = 0;

    // The largest |coordinate| of a ray's origin the finder answers for.
    double rayOrigin = 0;

    // Fills the node for leaves [begin, end); returns its reference and the union of their bounds.
    int32_t Build(size_t begin, size_t end, float low[3], float high[3]);
    // The leaves in the slots slotTest enters, at most kFinderCandidates of them; -1 for more.
    template <class SlotTest>
    int Candidates(const SlotTest& slotTest, int32_t* candidates) const;
};

template <class SlotTest>
int CVTriangleTree::Compact::Finder::Candidates(const SlotTest& slotTest, int32_t* candidates) const
{
    using namespace triangle_tree;
    // Nodes wait in a queue rather than on a stack: the order does not matter, and a node is
    // fetched while the ones before it are tested.
    int count = 0;
    int32_t queue[kFinderQueue];
    unsigned head = 0, tail = 0;
    queue[tail++] = 0;
    while (head != tail)
    {
        const FinderNode& node = nodes[static_cast<size_t>(queue[head++ % kFinderQueue])];
        const int enter = slotTest.Enter(node);
        for (int c = 0; c < 4; ++c)
        {
            if (!(enter & (1 << c)))
                continue;
            const int32_t ref = node.ref[c];
            if (ref >= 0)
            {
                if (tail - head == kFinderQueue)
                    return -1;
                const FinderNode* next = &nodes[static_cast<size_t>(ref)];
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
                queue[tail++ % kFinderQueue] = ref;
            }
            else if (count == kFinderCandidates)
                return -1;
            else
            {
                __builtin_prefetch(&leaves[static_cast<size_t>(~ref)]);
                candidates[count++] = ~ref;
            }
        }
    }
    return count;
}

template <class LeafTest>
int CVTriangleTree::Compact::Find(const AlignedBoxTest& boxTest, const LeafTest& leafTest, const SOBB* query,
                                  SContactList* list) const
{
    using namespace triangle_tree;
    if (!boxTest.HasReach())
        return -1; // the margins below hold for a query of moderate size
    const Finder& f = *finder;
    const SlabTest slabTest(query, f.extent);

    int32_t candidates[kFinderCandidates];
    const int count = f.Candidates(slabTest, candidates);
    if (count < 0)
        return -1;

    // The candidates' triangles, two at a time. A touched one counts at once where one of its
    // corners lies deep in the query; the others wait at the end of the list, their lowest boxes
    // fetched meanwhile, until the boxes above them are decided.
    const AcceptMargins margins = MakeAcceptMargins(query, maxCentre, maxHalf, f.spread, f.cornerMax, f.cornerSpread);
    int32_t waiting[kFinderCandidates];
    int found = 0, waitingCount = 0;
    for (int i = 0; i < count; i += 2)
    {
        const CompactLeaf& first = f.leaves[static_cast<size_t>(candidates[i])];
        const CompactLeaf& second = f.leaves[static_cast<size_t>(candidates[i + 1 < count ? i + 1 : i])];
        const int touching = leafTest.Touches(first, second);
        for (int k = 0; k < 2 && i + k < count; ++k)
        {
            if (!(touching & (1 << k)))
                continue;
            const CompactLeaf& leaf = k == 0 ? first : second;
            const int32_t candidate = candidates[i + k];
            if (DeepCorner(leaf, boxTest, margins.corner))
            {
                candidates[found++] = candidate; // found <= i + k: read already
                continue;
            }
            __builtin_prefetch(&f.lowest[static_cast<size_t>(leaf.lowest)]);
            waiting[waitingCount++] = candidate;
        }
    }
    int32_t lastLowest = -1;
    bool lastPasses = false;
    for (int i = 0; i < waitingCount; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(waiting[i])];
        if (leaf.lowest != lastLowest) // a pair's two triangles share their box
        {
            const CompactChild& box = f.lowest[static_cast<size_t>(leaf.lowest)];
            bool spare = false;
            lastLowest = leaf.lowest;
            lastPasses = boxTest.Touches(box, margins.box, &spare) &&
                         (spare || PathPasses(~box.ref >> 1, [&boxTest](const CompactChild& c) { return boxTest.Touches(c); }));
        }
        if (lastPasses)
            candidates[found++] = waiting[i];
    }
    // The walk's order is the leaves' order in the line array.
    std::sort(candidates, candidates + found,
              [&f](int32_t a, int32_t b) { return f.leaves[static_cast<size_t>(a)].line < f.leaves[static_cast<size_t>(b)].line; });
    for (int i = 0; i < found; ++i)
        ReportLeaf(f.leaves[static_cast<size_t>(candidates[i])], list);
    return found > 0 ? 1 : 0;
}

#endif
