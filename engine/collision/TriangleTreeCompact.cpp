// The compact copy's build from the tree's nodes, and its box and ray queries.
#include "engine/collision/TriangleTreeCompact.h"

#include <algorithm> // Required for: std::max
#include <cmath>     // Required for: std::fabs
#include <cstdint>   // Required for: INT32_MAX
#include <cstring>   // Required for: memcmp
#include <memory>    // Required for: std::make_unique

#include "engine/collision/Intersection.h"
#include "engine/collision/TriangleTreeAlignedBoxes.h"
#include "engine/collision/TriangleTreeFinder.h"

using namespace triangle_tree;

namespace
{
thread_local int t_nBuildsWithoutFinder = 0; // BuildWithoutFinder scopes alive on this thread

bool HasUnitAxes(const SOBB& box)
{
    return std::memcmp(box.axes, kUnitAxes, sizeof(kUnitAxes)) == 0; // +0 only, bit for bit
}

// Node counts when every node is an inner node with both children or a leaf with its triangle
// and no children, and the boxes of the inner nodes have the unit axes; false otherwise. inner
// counts the inner nodes that take a line of their own: a pair (both children leaves) takes none,
// so the lines' block is made no larger than they need.
bool CountCompact(const CVTriangleTree* node, int depth, size_t* inner, size_t* leaves)
{
    if (depth > kCompactDepth)
        return false;
    if (node->left && node->right)
    {
        if (node->left->left || node->right->left)
            ++*inner;
        return HasUnitAxes(node->box->localBox) && CountCompact(node->left, depth + 1, inner, leaves) &&
               CountCompact(node->right, depth + 1, inner, leaves);
    }
    ++*leaves;
    return !node->left && !node->right && node->triangle;
}
} // namespace

triangle_tree::BuildWithoutFinder::BuildWithoutFinder()
{
    ++t_nBuildsWithoutFinder;
}

triangle_tree::BuildWithoutFinder::~BuildWithoutFinder()
{
    --t_nBuildsWithoutFinder;
}

CVTriangleTree::Compact::~Compact() = default;

void CVTriangleTree::Compact::AddLeaf(const CVTriangleTree* node)
{
    lines.emplace_back();
    CompactLeaf& leaf = lines.back().leaf;
    const math::Vector3* c = node->triangle->positions;
    for (int k = 0; k < 3; ++k)
        leaf.corners[k] = c[k];
    const math::Vector3 e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
    const math::Vector3 e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
    ::Vec3Cross(&leaf.normal, &e1, &e2);
    leaf.plane = Dot(leaf.normal, c[0]);
    math::Vector3 p;
    ::Vec3Cross(&p, &kDown, &e2);
    leaf.det = Dot(e1, p);
}

void CVTriangleTree::Compact::Add(const CVTriangleTree* node, CompactChild* slot)
{
    const SOBB& box = node->box->localBox;
    *slot = CompactChild{{box.center.x, box.center.y, box.center.z},
                         0,
                         {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z},
                         0.0f};
    for (int k = 0; k < 3; ++k)
    {
        const double c = std::fabs(double{slot->center[k]}), h = slot->half[k];
        if (!(c <= kReachLimit && h >= 0.0 && h <= kReachLimit))
            maxCentre = kInfinity; // stays: nothing compares above it
        maxCentre = std::max(maxCentre, c);
        maxHalf = std::max(maxHalf, h);
    }
    const auto first = static_cast<int32_t>(lines.size());
    if (!node->left)
    {
        AddLeaf(node);
        slot->ref = ~(2 * first);
        return;
    }
    small = small && IsSmall(box.center) && IsSmall(box.halfExtents);
    if (!node->left->left && !node->right->left)
    {
        AddLeaf(node->left);
        AddLeaf(node->right);
        slot->ref = ~(2 * first + 1);
        return;
    }
    lines.emplace_back();
    CompactChild left, right;
    Add(node->left, &left);
    Add(node->right, &right);
    lines[static_cast<size_t>(first)].node.child[0] = left;
    lines[static_cast<size_t>(first)].node.child[1] = right;
    slot->ref = first;
}

void CVTriangleTree::MakeCompact()
{
    delete compact_;
    compact_ = nullptr;
    size_t inner = 0, leaves = 0;
    if (!CountCompact(this, 0, &inner, &leaves) || inner + leaves >= static_cast<size_t>(INT32_MAX / 2))
        return; // the queries walk the nodes themselves
    auto compact = std::make_unique<Compact>();
    compact->lines.reserve(inner + leaves);
    compact->Add(this, &compact->root);
#if defined(__SSE2__)
    if (leaves >= kFinderMinimum && t_nBuildsWithoutFinder == 0)
        compact->MakeFinder();
#endif
#if PELORA_BOX_PAIRS
    __builtin_cpu_init();
    compact->pairs = __builtin_cpu_supports("avx");
#endif
    compact_ = compact.release();
}

int CVTriangleTree::Compact::CollideOBB(const SOBB* query, SContactList* list) const
{
#if PELORA_BOX_PAIRS
    if (pairs)
        return CollidePairs(query, list);
#endif
    const AlignedBoxTest boxTest(query, maxCentre, maxHalf);
    if (HasBox(root.ref) && !boxTest.Touches(root))
        return 0;
    const LeafTest leafTest(query);
#if defined(__SSE2__)
    if (finder)
    {
        const int hit = Find(boxTest, leafTest, query, list);
        if (hit >= 0)
            return hit;
    }
#endif
    return Collide(boxTest, leafTest, ListReport{list});
}
int CVTriangleTree::Compact::IntersectRay(math::Vector3* origin, math::Vector3* hitTriangle) const
{
    // The shortened box test needs finite coordinates; anything else takes the full one.
    const bool exact = small && IsSmall(*origin);
#if defined(__SSE2__)
    const AlignedRayTest rayTest(*origin);
#endif
    auto meets = [&](const CompactChild& box)
    {
        if (exact)
#if defined(__SSE2__)
            return rayTest.Meets(box);
#else
            return RayMeetsAlignedBox(box, *origin);
#endif
        const SOBB full = AlignedBox(box);
        return IntersectRayOBB(origin, &kDown, &full) != 0;
    };
    int32_t stack[kCompactDepth];
    int top = 0;
    int32_t ref = root.ref;
    if (HasBox(ref) && !meets(root))
        return 0;
#if defined(__SSE2__)
    if (finder && exact)
    {
        const int hit = FindRay(origin, hitTriangle, rayTest);
        if (hit >= 0)
            return hit;
    }
#endif
    for (;;)
    {
        if (ref < 0)
        {
            const CompactLine* run = Run(ref);
            for (int i = 0; i < 1 + (~ref & 1); ++i)
            {
                const CompactLeaf& leaf = run[i].leaf;
                // The determinant decides first in the triangle test; the rest needs the ray.
                if (leaf.det < 0.0001f ||
                    !IntersectRayTriangle(origin, &kDown, &leaf.corners[0], &leaf.corners[1],
                                          &leaf.corners[2], &origin->y))
                    continue;
                if (hitTriangle)
                {
                    hitTriangle[0] = leaf.corners[0];
                    hitTriangle[1] = leaf.corners[1];
                    hitTriangle[2] = leaf.corners[2];
                }
                return 1;
            }
        }
        else
        {
            const CompactNode& node = Node(ref);
            const CompactChild& l = node.child[0];
            const CompactChild& r = node.child[1];
            if (Descend(node, !HasBox(l.ref) || meets(l), !HasBox(r.ref) || meets(r), stack, top, ref))
                continue;
        }
        if (top == 0)
            return 0;
        ref = stack[--top];
    }
}

namespace
{
// The querying leaf's box against this tree's boxes, the node's box first as the walk over the
// nodes passes them: the full test on the box rebuilt from its coordinates, which are the node's
// own bit for bit (its axes are the unit axes).
class LeafBoxTest
{
public:
    explicit LeafBoxTest(const SOBB* leafBox) : m_LeafBox(leafBox) {}

    bool Touches(const CompactChild& b) const
    {
        const SOBB box = AlignedBox(b);
        return SOBBIntersect(&box, m_LeafBox) != 0;
    }

    int Enter(const CompactNode& node) const { return EnterTouching(*this, node); }

private:
    const SOBB* m_LeafBox;
};

// The querying leaf's triangle against the triangles of a leaf (one) or a pair (two).
class LeafTriangleTest
{
public:
    explicit LeafTriangleTest(const math::Vector3* leaf) : m_Leaf(leaf) {}

    int Touches(const CompactLine* run, bool pair) const
    {
        return (Touches(run[0].leaf) ? 1 : 0) | (pair && Touches(run[1].leaf) ? 2 : 0);
    }

private:
    bool Touches(const CompactLeaf& leaf) const
    {
        return IntersectTriangleTriangle(m_Leaf, leaf.corners) != 0;
    }

    const math::Vector3* m_Leaf;
};
} // namespace

int CVTriangleTree::Compact::CollideTree(TreeQuery& query) const
{
    // The inner boxes and the triangles meet other's root box as in the box query; each touched
    // leaf's box is remade from its corners (DropNodes made sure that gives the leaf's own).
    const AlignedBoxTest boxTest(&query.otherBox, maxCentre, maxHalf);
    const LeafTest leafTest(&query.otherBox);
    CVOrientedBox leafBox;
    return Collide(boxTest, leafTest,
                   [&](const CompactLeaf& leaf)
                   {
                       LeafBox(leafBox, leaf.corners);
                       query.SetLeaf(leafBox, leaf.corners);
                       return query.other->CollideLeaf(query);
                   });
}

int CVTriangleTree::Compact::CollideTriangle(TreeQuery& query) const
{
    const LeafBoxTest boxTest(&query.leafBox);
    const LeafTriangleTest triangleTest(query.leaf);
    return Collide(boxTest, triangleTest, [&](const CompactLeaf&) { return query.Contact(); });
}
