// Triangle trees: the builder (smallest-extent split after one bubble pass by centroid), the
// stream reader, and the walks over the nodes for the box, tree-against-tree and downward-ray
// queries. A tree with a compact copy answers box and rays from it (TriangleTreeCompact.h), and
// the tree query too once its nodes were let go.
#include "engine/collision/CVTriangleTree.h"

#include <cstdint> // Required for: uint32_t
#include <cstring> // Required for: std::memcmp
#include <memory>  // Required for: std::unique_ptr
#include <new>     // Required for: std::nothrow

#include "engine/collision/Intersection.h"
#include "engine/collision/TriangleTreeBuild.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"

using triangle_tree::kDown;

namespace
{
constexpr uint8_t kStreamVersion = 3;

// Smallest node record: reserved int32, box, has-triangle, has-left and has-right bytes.
constexpr uint32_t kNodeRecordBytes = 4 + sizeof(SOBB) + 3;
constexpr uint32_t kTriangleRecordBytes = 3 * sizeof(math::Vector3) + 3 * sizeof(uint16_t);

// A built tree is about log2(n) deep; records nested deeper than this are refused so that the
// recursive reader, queries and destructor stay within the stack.
constexpr int kMaxDepth = 1024;

uint32_t RemainingBytes(const CVFileInMemory& file)
{
    if (!file.data || !file.cursor)
        return 0;
    return file.size - static_cast<uint32_t>(file.cursor - file.data);
}

float Coordinate(const math::Vector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

float Centroid(const uint16_t* triple, int axis, const math::Vector3* positions)
{
    return (Coordinate(positions[triple[0]], axis) + Coordinate(positions[triple[1]], axis) +
            Coordinate(positions[triple[2]], axis)) *
           0.33333334f;
}

void SwapTriples(uint16_t* a, uint16_t* b)
{
    for (int k = 0; k < 3; ++k)
    {
        const uint16_t t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// The axis of the smallest half extent; ties go to the lower axis.
int SplitAxis(const math::Vector3& e)
{
    if (e.y >= e.x)
        return e.z < e.x ? 2 : 0;
    return e.z >= e.y ? 1 : 2;
}

void CopyTriangle(math::Vector3* out, const STreeTriangle* t)
{
    out[0] = t->positions[0];
    out[1] = t->positions[1];
    out[2] = t->positions[2];
}

// Writes the triangle into the entry at index count and commits it.
void Report(SContactList* list, const STreeTriangle* t)
{
    if (!list)
        return;
    if (list->entries)
        CopyTriangle(list->entries[list->count].triangle, t);
    list->AddContact();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Building

CVOrientedBox* ComputeBoundingOBB(CVOrientedBox* box, const uint16_t* indices, int n,
                                  const math::Vector3* positions)
{
    math::Vector3 min = positions[indices[0]];
    math::Vector3 max = min;
    for (int i = 0; i < 3 * n; ++i)
    {
        // Takes the vertex's value unless already greater (smaller), as the box bounds do.
        const math::Vector3& p = positions[indices[i]];
        if (!(max.x > p.x))
            max.x = p.x;
        if (!(max.y > p.y))
            max.y = p.y;
        if (!(max.z > p.z))
            max.z = p.z;
        if (!(min.x < p.x))
            min.x = p.x;
        if (!(min.y < p.y))
            min.y = p.y;
        if (!(min.z < p.z))
            min.z = p.z;
    }
    box->SetFromMinMax(min, max);
    return box;
}

int TriangleCentroidGreater(const uint16_t* a, const uint16_t* b, int axis, const math::Vector3* positions)
{
    return Centroid(a, axis, positions) > Centroid(b, axis, positions) ? 1 : 0;
}

void BubblePassByCentroid(uint16_t* indices, int n, int axis, const math::Vector3* positions)
{
    if (n < 2)
        return;
    // The triangle carried along keeps its centroid, so each is computed once; the comparisons
    // are those of TriangleCentroidGreater.
    float carried = Centroid(indices, axis, positions);
    for (int i = 0; i + 1 < n; ++i)
    {
        uint16_t* a = indices + 3 * i;
        uint16_t* b = a + 3;
        const float next = Centroid(b, axis, positions);
        if (carried > next)
            SwapTriples(a, b);
        else
            carried = next;
    }
}

void SplitTriangles(uint16_t* indices, int n, uint16_t* left, int* leftCount, uint16_t* right,
                    int* rightCount, int axis, const math::Vector3* positions)
{
    BubblePassByCentroid(indices, n, axis, positions);
    const int half = n / 2;
    for (int i = 0; i < n; ++i)
    {
        uint16_t* out = i < half ? left + 3 * (*leftCount)++ : right + 3 * (*rightCount)++;
        out[0] = indices[3 * i];
        out[1] = indices[3 * i + 1];
        out[2] = indices[3 * i + 2];
    }
}

CVTriangleTree::CVTriangleTree(uint16_t* indices, int n, const math::Vector3* positions)
    : box(new CVOrientedBox())
{
    Build(indices, n, positions);
}

CVTriangleTree::~CVTriangleTree()
{
    delete compact_;
    delete box;
    delete triangle;
    delete left;
    delete right;
}

void CVTriangleTree::Clear()
{
    delete compact_;
    compact_ = nullptr;
    FreeNodes();
}

void CVTriangleTree::FreeNodes()
{
    delete triangle;
    delete left;
    delete right;
    triangle = nullptr;
    left = nullptr;
    right = nullptr;
}

bool CVTriangleTree::Build(uint16_t* indices, int n, const math::Vector3* positions)
{
    Clear();
    if (n <= 0)
        return false;
    // One scratch block for the whole build instead of two arrays per inner node: the
    // per-node allocations fragmented the heap and dominated the build time.
    const std::unique_ptr<uint16_t[]> scratch(new uint16_t[ScratchSize(n)]);
    const bool built = BuildNode(indices, n, positions, scratch.get());
    if (built)
        MakeCompact();
    return built;
}

size_t CVTriangleTree::ScratchSize(int n)
{
    // Each inner node on the path being built holds a left and a right array of n/2 + 2 triples.
    size_t total = 0;
    for (; n > 1; n -= n / 2)
        total += 6 * (static_cast<size_t>(n / 2) + 2);
    return total ? total : 1;
}

bool CVTriangleTree::BuildNode(uint16_t* indices, int n, const math::Vector3* positions, uint16_t* scratch)
{
    ComputeBoundingOBB(box, indices, n, positions);
    if (n == 1)
    {
        triangle = new STreeTriangle;
        for (int k = 0; k < 3; ++k)
        {
            triangle->positions[k] = positions[indices[k]];
            triangle->indices[k] = indices[k];
        }
        return true;
    }

    // The right half holds at most n/2 + 1 triples.
    const size_t arraySize = 3 * (static_cast<size_t>(n / 2) + 2);
    uint16_t* leftIndices = scratch;
    uint16_t* rightIndices = scratch + arraySize;
    uint16_t* below = scratch + 2 * arraySize; // free for the children, one after the other
    int leftCount = 0;
    int rightCount = 0;
    SplitTriangles(indices, n, leftIndices, &leftCount, rightIndices, &rightCount,
                   SplitAxis(box->localBox.halfExtents), positions);

    left = new (std::nothrow) CVTriangleTree();
    if (!left)
        return false;
    left->box = new CVOrientedBox();
    if (!left->BuildNode(leftIndices, leftCount, positions, below))
        return false;
    right = new (std::nothrow) CVTriangleTree();
    if (!right)
        return false;
    right->box = new CVOrientedBox();
    return right->BuildNode(rightIndices, rightCount, positions, below);
}

// ---------------------------------------------------------------------------------------------
// Stream record

CVTriangleTree::CVTriangleTree(CVFileInMemory& file)
{
    uint8_t version = 0;
    file.Read(&version, 1);
    if (version != kStreamVersion)
        g_EngineLog.Print("FEHLER in CVTriangleTree::CVTriangleTree(): falsche Dateiversion");

    if (!ReadNode(file, 0))
    {
        g_EngineLog.Print("FEHLER in CVTriangleTree::CVTriangleTree(): Baum fehlerhaft");
        Clear();
        if (box)
            box->SetFromMinMax(math::Vector3{0.0f, 0.0f, 0.0f}, math::Vector3{0.0f, 0.0f, 0.0f});
        else
            box = new CVOrientedBox();
        return;
    }
    MakeCompact();
}

bool CVTriangleTree::ReadNode(CVFileInMemory& file, int depth)
{
    if (depth > kMaxDepth || RemainingBytes(file) < kNodeRecordBytes)
        return false;

    int32_t reserved = 0;
    SOBB local;
    uint8_t hasTriangle = 0;
    file.Read(&reserved, sizeof(reserved));
    file.Read(&local, sizeof(local));
    box = new CVOrientedBox(local);

    file.Read(&hasTriangle, 1);
    if (hasTriangle)
    {
        if (RemainingBytes(file) < kTriangleRecordBytes + 2)
            return false;
        triangle = new STreeTriangle;
        file.Read(triangle->positions, sizeof(triangle->positions));
        file.Read(triangle->indices, sizeof(triangle->indices));
    }

    uint8_t hasLeft = 0;
    file.Read(&hasLeft, 1);
    if (hasLeft)
    {
        left = new CVTriangleTree();
        if (!left->ReadNode(file, depth + 1))
            return false;
    }
    if (RemainingBytes(file) < 1)
        return false;
    uint8_t hasRight = 0;
    file.Read(&hasRight, 1);
    if (hasRight)
    {
        right = new CVTriangleTree();
        if (!right->ReadNode(file, depth + 1))
            return false;
    }

    // The queries take a node with a left child for an inner node and anything else for a leaf.
    const bool inner = left && right;
    const bool leaf = !left && !right && triangle;
    return inner || leaf;
}

// ---------------------------------------------------------------------------------------------
// Queries

int CVTriangleTree::CollideOBB(const SOBB* query, SContactList* list)
{
    if (compact_)
        return compact_->CollideOBB(query, list);
    if (left)
    {
        if (!SOBBIntersect(query, &box->localBox))
            return 0;
        const int hitLeft = left->CollideOBB(query, list);
        const int hitRight = right ? right->CollideOBB(query, list) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleOBB(&triangle->positions[0], &triangle->positions[1], &triangle->positions[2],
                              query))
        return 0;
    Report(list, triangle);
    return 1;
}

bool CVTriangleTree::DropNodes()
{
    if (!compact_)
        return false;
    if (!HasNodes())
        return true;
    CVOrientedBox scratch;
    if (!LeafBoxesRemade(this, scratch))
        return false;
    FreeNodes();
    return true;
}

bool CVTriangleTree::LeafBoxesRemade(const CVTriangleTree* node, CVOrientedBox& scratch)
{
    if (node->left)
        return LeafBoxesRemade(node->left, scratch) && LeafBoxesRemade(node->right, scratch);
    const SOBB& remade = triangle_tree::LeafBox(scratch, node->triangle->positions);
    return std::memcmp(&remade, &node->box->localBox, sizeof(SOBB)) == 0;
}

int CVTriangleTree::CollideTree(CVTriangleTree* other, const math::Matrix* matrix, SContactList* list)
{
    if (!other || !other->box)
        return 0;
    TreeQuery query;
    query.other = other;
    query.matrix = matrix;
    query.otherBox = *other->box->Transform(*matrix);
    // Without an inverse the leaves cannot be moved into the other tree's space.
    if (!math::MatrixInverse(&query.inverse, nullptr, matrix))
        return 0;
    query.list = list;
    if (!HasNodes())
        return compact_ ? compact_->CollideTree(query) : 0;
    return CollideTreeRecursive(query);
}

int CVTriangleTree::CollideLeaf(TreeQuery& query)
{
    if (!HasNodes())
        return compact_ ? compact_->CollideTriangle(query) : 0;
    return CollideTriangle(query);
}

int CVTriangleTree::CollideTreeRecursive(TreeQuery& query)
{
    if (left)
    {
        if (!SOBBIntersect(&query.otherBox, &box->localBox))
            return 0;
        const int hitLeft = left->CollideTreeRecursive(query);
        const int hitRight = right ? right->CollideTreeRecursive(query) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleOBB(&triangle->positions[0], &triangle->positions[1], &triangle->positions[2],
                              &query.otherBox))
        return 0;
    query.SetLeaf(*box, triangle->positions);
    return query.other->CollideLeaf(query);
}

int CVTriangleTree::CollideTriangle(TreeQuery& query)
{
    if (left)
    {
        if (!SOBBIntersect(&box->localBox, &query.leafBox))
            return 0;
        const int hitLeft = left->CollideTriangle(query);
        const int hitRight = right ? right->CollideTriangle(query) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleTriangle(query.leaf, triangle->positions))
        return 0;
    return query.Contact();
}

int CVTriangleTree::GetHeights(math::Vector3* points, int count, math::Vector3* hitTriangle)
{
    uint32_t mask = 0xFFFFFFFFu;
    const float top = box->localBox.center.y + box->localBox.halfExtents.y;
    for (int i = 0; i < count; ++i)
    {
        math::Vector3 origin{points[i].x, top, points[i].z};
        if (IntersectRay(&origin, hitTriangle))
            points[i].y = top - origin.y;
        else
            mask &= ~(1u << (i & 31));
    }
    return static_cast<int>(mask);
}

int CVTriangleTree::IntersectRay(math::Vector3* origin, math::Vector3* hitTriangle)
{
    if (compact_)
        return compact_->IntersectRay(origin, hitTriangle);
    if (left)
    {
        if (!IntersectRayOBB(origin, &kDown, &box->localBox))
            return 0;
        if (left->IntersectRay(origin, hitTriangle))
            return 1;
        return right ? right->IntersectRay(origin, hitTriangle) : 0;
    }
    if (!triangle)
        return 0;
    // t lands in origin->y only on a hit, which ends the query.
    if (!IntersectRayTriangle(origin, &kDown, &triangle->positions[0], &triangle->positions[1],
                              &triangle->positions[2], &origin->y))
        return 0;
    if (hitTriangle)
        CopyTriangle(hitTriangle, triangle);
    return 1;
}
