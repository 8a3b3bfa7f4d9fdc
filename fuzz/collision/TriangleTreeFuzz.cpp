// Arbitrary bytes as a triangle-tree record: read it, run every query on what was accepted, and
// check that an accepted tree writes back to a record that reads as the same tree.

#include <cstdint>
#include <cstring>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/Intersection.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "tools/TriangleTreeWriter.h"

namespace
{
void Attach(CVFileInMemory& stream, const uint8_t* data, size_t size)
{
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));
}

bool Same(const CVTriangleTree* a, const CVTriangleTree* b)
{
    if (!a || !b)
        return a == b;
    if (std::memcmp(&a->box->localBox, &b->box->localBox, sizeof(SOBB)) != 0)
        return false;
    if ((a->triangle == nullptr) != (b->triangle == nullptr))
        return false;
    if (a->triangle &&
        (std::memcmp(a->triangle->positions, b->triangle->positions, sizeof(a->triangle->positions)) ||
         std::memcmp(a->triangle->indices, b->triangle->indices, sizeof(a->triangle->indices))))
        return false;
    return Same(a->left, b->left) && Same(a->right, b->right);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    CVFileInMemory stream;
    Attach(stream, data, size);
    CVTriangleTree tree(stream);
    if (stream.cursor < stream.data || stream.cursor > stream.data + stream.size)
        __builtin_trap();
    if (!tree.IsEmpty())
        fuzz_support::Accepted(data, size);

    // Queries must hold on whatever was accepted (NaN and inf coordinates included).
    SContactList list;
    list.Alloc();
    const SOBB box = tree.box->localBox;
    tree.CollideOBB(&box, &list);

    // The root answers from its compact copy, its subtrees by walking their nodes: same results,
    // for the root's box and for a small turned box at its centre (which a big tree answers from
    // the triangles' own bounds).
    if (tree.left)
    {
        SOBB small = box;
        small.axes[0] = math::Vector3{0.6f, 0.0f, -0.8f};
        small.axes[2] = math::Vector3{0.8f, 0.0f, 0.6f};
        small.halfExtents =
            math::Vector3{0.1f * box.halfExtents.x, 0.5f * box.halfExtents.y, 0.1f * box.halfExtents.z};
        const SOBB* queries[2] = {&box, &small};
        for (const SOBB* query : queries)
        {
            SContactList whole, parts;
            whole.Alloc();
            parts.Alloc();
            const int wholeHit = tree.CollideOBB(query, &whole);
            int partsHit = 0;
            if (SOBBIntersect(query, &tree.box->localBox))
            {
                partsHit = tree.left->CollideOBB(query, &parts);
                partsHit |= tree.right->CollideOBB(query, &parts);
            }
            if (partsHit != wholeHit || parts.count != whole.count || parts.hit != whole.hit ||
                std::memcmp(parts.entries, whole.entries, sizeof(SContact) * SContactList::capacity) != 0)
                __builtin_trap();
        }

        const math::Vector3 down{0.0f, -1.0f, 0.0f};
        math::Vector3 whole{box.center.x, box.center.y + box.halfExtents.y, box.center.z};
        math::Vector3 split = whole;
        math::Vector3 wholeTriangle[3] = {}, splitTriangle[3] = {};
        const int wholeRay = tree.IntersectRay(&whole, wholeTriangle);
        int splitRay = 0;
        if (IntersectRayOBB(&split, &down, &tree.box->localBox))
            splitRay = tree.left->IntersectRay(&split, splitTriangle) ||
                       tree.right->IntersectRay(&split, splitTriangle);
        if (wholeRay != splitRay || std::memcmp(&whole, &split, sizeof(whole)) != 0 ||
            std::memcmp(wholeTriangle, splitTriangle, sizeof(wholeTriangle)) != 0)
            __builtin_trap();
    }
    math::Matrix identity;
    math::MatrixIdentity(&identity);
    tree.CollideTree(&tree, &identity, &list);
    if (list.count > SContactList::capacity - 1)
        __builtin_trap();
    math::Vector3 points[40];
    for (int i = 0; i < 40; ++i)
        points[i] = math::Vector3{box.center.x + 0.1f * float(i), 0.0f, box.center.z - 0.1f * float(i)};
    math::Vector3 hit[3];
    tree.GetHeights(points, 40, hit);

    if (!tree.IsEmpty())
    {
        CVFileInMemory written;
        WriteTriangleTree(written, tree);
        written.cursor = written.data;
        CVTriangleTree again(written);
        if (!Same(&tree, &again))
            __builtin_trap();
    }
    return 0;
}
