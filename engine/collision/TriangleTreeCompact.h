// The triangle tree's compact copy: its nodes' boxes as plain coordinates, two children to a
// cache line, for the box and ray queries of a tree whose boxes are all axis-aligned.
//
// What it guarantees to the tree: its box and ray queries answer exactly what the walk over the
// nodes answers, the same triangles in the same left-first order and the same first hit of a ray.
// Trees it cannot copy (an inner box with other axes, a node that is neither an inner node with
// both children nor a leaf with its triangle, nesting deeper than kCompactDepth) get none, and
// their queries walk the nodes. A tree whose nodes were let go also answers the tree-against-tree
// query from it: every box and triangle passes or fails as in the walk over the nodes, in the same
// order.
//
// The box and ray queries spend their time testing node boxes. Every box a tree builds is
// axis-aligned, which makes most of the terms of those tests either constants of the query or
// plain coordinates; the compact copy keeps just the coordinates, two children per cache line, and
// tests a child's box before the child is fetched. Each test (TriangleTreeAlignedBoxes.h) repeats
// the sums and comparisons of SOBBIntersect and IntersectRayOBB term for term for such boxes, so
// every node passes or fails as it does in the walk over the nodes, and the leaves are met in the
// same left-first order. In front of the box test sits a quick rejection on the world axes whose
// margin is proven to cover the full test's rounding (QuickReach), so it rejects only boxes the
// full test rejects too; where the processor has AVX, both children of a node and both triangles
// of a leaf pair are tested at once, lane for lane as one at a time.
#pragma once

#include <cmath>   // Required for: std::fabs
#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: int32_t
#include <limits>  // Required for: std::numeric_limits
#include <memory>  // Required for: std::unique_ptr
#include <vector>  // Required for: std::vector

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/SContactList.h"
#include "engine/collision/SOBB.h"
#include "platform/math/Math.h" // Required for: math::Vector3, math::Vec3TransformCoord

// Both children's boxes at once with AVX, chosen when the program runs; GCC's per-function target
// options are what keep the rest of the program free of AVX.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PELORA_BOX_PAIRS 1
#else
#define PELORA_BOX_PAIRS 0
#endif

namespace triangle_tree
{
inline const math::Vector3 kDown{0.0f, -1.0f, 0.0f}; // the height rays' direction

// Deeper trees (only hand-made or damaged records) walk their nodes.
inline constexpr int kCompactDepth = 64;

// Coordinates up to this size keep the ray's box test exact in its shortened form (see
// RayMeetsAlignedBox).
inline constexpr float kFiniteLimit = 1e37f;

inline float Dot(const math::Vector3& a, const math::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline const math::Vector3 kUnitAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

inline bool IsSmall(const math::Vector3& v)
{
    // NaN fails every comparison, so it is not small either.
    return std::fabs(v.x) <= kFiniteLimit && std::fabs(v.y) <= kFiniteLimit && std::fabs(v.z) <= kFiniteLimit;
}

// The coordinates the quick rejection is worked out for (QuickReach); beyond them it stays off.
inline constexpr double kReachLimit = 1e30;
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A child of an inner node: the box it is entered by (when it is an inner node itself) and where
// it lies: the index of its line (0 or more), or a run of leaves, ~(first leaf's line * 2 + pair).
// A pair is an inner node whose children are both leaves: it is not stored, its box is tested in
// its parent's slot and its two leaves follow each other.
struct alignas(16) CompactChild
{
    float center[3];
    int32_t ref; // read with the centre as a fourth lane, which the box test masks off
    float half[3];
    float zero; // keeps the fourth lane of the half extents an ordinary number
};
static_assert(sizeof(CompactChild) == 32);

struct alignas(64) CompactNode
{
    CompactChild child[2]; // left, right
};
static_assert(sizeof(CompactNode) == 64, "one cache line per inner node");

struct alignas(64) CompactLeaf
{
    math::Vector3 corners[3];
    math::Vector3 normal; // (c1 - c0) x (c2 - c0), as the triangle-box test computes it
    float plane;          // normal . c0
    float det;            // the downward ray test's determinant; below 0.0001 no ray hits
    // For the finder (TriangleTreeFinder.h): the leaf's own line and its lowest tested box.
    int32_t line;
    int32_t lowest;
};
static_assert(sizeof(CompactLeaf) == 64, "one cache line per leaf");

// Inner nodes and leaves share one array in depth-first order: a node, its left subtree, its
// right subtree. The walk then mostly moves on to the next line, which the processor fetches
// ahead, and a pair's leaves lie next to each other.
union CompactLine
{
    CompactNode node;
    CompactLeaf leaf;
};
static_assert(sizeof(CompactLine) == 64, "one cache line");

// Writes the leaf's corners into the entry at index count and commits it.
inline void ReportLeaf(const CompactLeaf& leaf, SContactList* list)
{
    if (!list)
        return;
    if (list->entries)
    {
        math::Vector3* out = list->entries[list->count].triangle;
        out[0] = leaf.corners[0];
        out[1] = leaf.corners[1];
        out[2] = leaf.corners[2];
    }
    list->AddContact();
}

// The box queries' report of a touched leaf: its triangle into the list.
struct ListReport
{
    SContactList* list;
    int operator()(const CompactLeaf& leaf) const
    {
        ReportLeaf(leaf, list);
        return 1;
    }
};

// Single leaves are entered without a box test; inner nodes and pairs by their box.
inline bool HasBox(int32_t ref)
{
    return ref >= 0 || (~ref & 1);
}

// Which children of node a box test enters that tests one child at a time (test.Touches(child)):
// bit 0 the left one, bit 1 the right one.
template <class Test> int EnterTouching(const Test& test, const CompactNode& node)
{
    const CompactChild& l = node.child[0];
    const CompactChild& r = node.child[1];
    return (!HasBox(l.ref) || test.Touches(l) ? 1 : 0) | (!HasBox(r.ref) || test.Touches(r) ? 2 : 0);
}

inline SOBB AlignedBox(const CompactChild& c)
{
    SOBB box;
    box.axes[0] = kUnitAxes[0];
    box.axes[1] = kUnitAxes[1];
    box.axes[2] = kUnitAxes[2];
    box.center = math::Vector3{c.center[0], c.center[1], c.center[2]};
    box.halfExtents = math::Vector3{c.half[0], c.half[1], c.half[2]};
    return box;
}

class AlignedBoxTest;
class AlignedRayTest;

// While one lives, the trees built or read on its thread get no finder (TriangleTreeFinder.h): for
// an owner that would let it go at once (CVTriangleTree::DropFinder), so that the build does not
// spend the finder's time and memory first.
class BuildWithoutFinder
{
public:
    BuildWithoutFinder();
    ~BuildWithoutFinder();
    BuildWithoutFinder(const BuildWithoutFinder&) = delete;
    BuildWithoutFinder& operator=(const BuildWithoutFinder&) = delete;
};

// A built leaf's box: what the build makes of its triangle's three corners in their order. scratch
// receives it; its local box is returned.
inline const SOBB& LeafBox(CVOrientedBox& scratch, const math::Vector3* corners)
{
    static constexpr uint16_t kOrder[3] = {0, 1, 2};
    return ComputeBoundingOBB(&scratch, kOrder, 1, corners)->localBox;
}
} // namespace triangle_tree

// Scratch of one tree-against-tree query.
struct CVTriangleTree::TreeQuery
{
    CVTriangleTree* other;      // the tree whose triangles this tree's leaves are tested against
    const math::Matrix* matrix; // other's space into this tree's
    SOBB otherBox;              // other's root box in this tree's space
    math::Matrix inverse;       // this tree's space into other's
    SOBB leafBox;               // the current leaf's box in other's space
    math::Vector3 leaf[3];      // the current leaf's triangle in other's space
    SContactList* list;

    // Takes the leaf with these corners (in this tree's space) as the current one.
    void SetLeaf(const CVOrientedBox& box, const math::Vector3* corners)
    {
        box.TransformInto(&leafBox, inverse);
        for (int k = 0; k < 3; ++k)
            math::Vec3TransformCoord(&leaf[k], &corners[k], &inverse);
    }

    // The current leaf touched a triangle of other. The contact is the leaf moved back into its
    // own (world) coordinates from the copy that was tested, so it carries that round trip's
    // rounding.
    int Contact()
    {
        if (list)
        {
            if (list->entries)
            {
                for (int k = 0; k < 3; ++k)
                    math::Vec3TransformCoord(&list->entries[list->count].triangle[k], &leaf[k], matrix);
            }
            list->AddContact();
        }
        return 1;
    }
};

struct CVTriangleTree::Compact
{
    // The layout's and the tests' names, for the members and their definitions.
    using CompactChild = triangle_tree::CompactChild;
    using CompactLeaf = triangle_tree::CompactLeaf;
    using CompactLine = triangle_tree::CompactLine;
    using CompactNode = triangle_tree::CompactNode;
    using AlignedBoxTest = triangle_tree::AlignedBoxTest;
    using AlignedRayTest = triangle_tree::AlignedRayTest;

    std::vector<CompactLine> lines; // see CompactLine
    CompactChild root;
    bool small = true; // every inner box's coordinates within kFiniteLimit
    // The largest |coordinate| of the boxes' centres and half extents, for the quick rejection;
    // maxCentre is infinite when a half extent is negative or a coordinate is not a number or
    // too large.
    double maxCentre = 0, maxHalf = 0;

    ~Compact();

    void Add(const CVTriangleTree* node, CompactChild* slot);
    void AddLeaf(const CVTriangleTree* node);
    // The right child waits until the left one is done: its line is fetched meanwhile.
    void Prefetch(int32_t ref) const
    {
        const size_t line = static_cast<size_t>(ref < 0 ? ~ref >> 1 : ref);
        __builtin_prefetch(&lines[line]);
        if (ref < 0 && (~ref & 1))
            __builtin_prefetch(&lines[line + 1]); // a pair's second leaf
    }
    // One step down from `node` into the children the query enters, left first; the right one
    // waits on the stack when both are. False when it enters neither.
    bool Descend(const CompactNode& node, bool enterLeft, bool enterRight, int32_t* stack, int& top,
                 int32_t& ref) const
    {
        const int32_t right = node.child[1].ref;
        if (enterRight)
            Prefetch(right);
        if (enterLeft)
        {
            if (enterRight)
                stack[top++] = right;
            ref = node.child[0].ref;
            return true;
        }
        if (enterRight)
        {
            ref = right;
            return true;
        }
        return false;
    }
    const CompactNode& Node(int32_t ref) const { return lines[static_cast<size_t>(ref)].node; }
    const CompactLine* Run(int32_t ref) const { return &lines[static_cast<size_t>(~ref >> 1)]; }
    int CollideOBB(const SOBB* query, SContactList* list) const;
    int IntersectRay(math::Vector3* origin, math::Vector3* triangle) const;

    // The tree-against-tree query of a tree whose nodes were let go: this tree's leaves against
    // other (CollideTree), and a leaf of the querying tree against this one (CollideTriangle).
    int CollideTree(TreeQuery& query) const;
    int CollideTriangle(TreeQuery& query) const;

    // The box queries' walk; BoxTest decides which children of a node are entered, LeafTest which
    // triangles of a leaf or pair are touched, and report(leaf) what a touched leaf adds to the
    // answer (0 or 1), in left-first order.
    template <class BoxTest, class LeafTest, class Report>
    int Collide(const BoxTest& boxTest, const LeafTest& leafTest, Report report) const;
#if PELORA_BOX_PAIRS
    bool pairs = false; // the processor tests both children at once (TriangleTreeBoxPairs.cpp)
    int CollidePairs(const SOBB* query, SContactList* list) const;
#endif

#if defined(__SSE2__)
    // The big trees' second way to the touched triangles (TriangleTreeFinder.h).
    struct Finder;
    std::unique_ptr<Finder> finder;
    void MakeFinder();
    struct FinderBuild;
    void Collect(const CompactChild& slot, const double* aboveLow, const double* aboveHigh,
                 FinderBuild& build);
    // The query's answer from the finder, or -1 when the walk is to give it.
    template <class LeafTest>
    int Find(const AlignedBoxTest& boxTest, const LeafTest& leafTest, const SOBB* query,
             SContactList* list) const;
    // Whether test passes every box on the way from the root (not included) down to the leaf at
    // line, a pair's own box included.
    template <class Test> bool PathPasses(int32_t line, const Test& test) const
    {
        for (int32_t at = root.ref; at >= 0;)
        {
            // In depth-first order the right subtree starts at its first line.
            const CompactNode& node = Node(at);
            const CompactChild& right = node.child[1];
            const int32_t rightLine = right.ref >= 0 ? right.ref : ~right.ref >> 1;
            const CompactChild& next = line >= rightLine ? right : node.child[0];
            if (triangle_tree::HasBox(next.ref) && !test(next))
                return false;
            at = next.ref;
        }
        return true;
    }
    // A downward ray's answer from the finder, or -1 when the walk is to give it.
    int FindRay(math::Vector3* origin, math::Vector3* triangle, const AlignedRayTest& rayTest) const;
#endif
};

template <class BoxTest, class LeafTest, class Report>
int CVTriangleTree::Compact::Collide(const BoxTest& boxTest, const LeafTest& leafTest, Report report) const
{
    using namespace triangle_tree;
    int32_t stack[kCompactDepth];
    int top = 0;
    int32_t ref = root.ref;
    if (HasBox(ref) && !boxTest.Touches(root))
        return 0;
    int hit = 0;
    for (;;)
    {
        if (ref < 0)
        {
            const CompactLine* run = Run(ref);
            const bool pair = (~ref & 1) != 0;
            const int touching = leafTest.Touches(run, pair);
            for (int i = 0; i < (pair ? 2 : 1); ++i)
            {
                if (touching & (1 << i))
                    hit |= report(run[i].leaf);
            }
        }
        else
        {
            // Both children's boxes are tested before either is entered; the tests have no
            // effects, so only the order in which leaves are met matters, and that stays left-first.
            const CompactNode& node = Node(ref);
            const int enter = boxTest.Enter(node);
            if (Descend(node, (enter & 1) != 0, (enter & 2) != 0, stack, top, ref))
                continue;
        }
        if (top == 0)
            return hit;
        ref = stack[--top];
    }
}
