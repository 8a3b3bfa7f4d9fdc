// CVTriangleTree: the collision shape of a mesh node or a terrain patch, a binary tree of
// oriented boxes with exactly one triangle per leaf. Built from index triples at load time or
// read from its stream record; queried in its own coordinate space. The nodes are public for
// reading only: the root answers box and ray queries from a compact copy made when it was built
// or read, so a finished tree is not edited node by node (Build replaces it as a whole). An owner
// that only queries may let the nodes go (DropNodes); the compact copy then answers everything.
#pragma once

#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: uint16_t

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/SContactList.h"
#include "engine/collision/SOBB.h"
#include "platform/math/Math.h" // Required for: math::Vector3, math::Matrix

class CVFileInMemory;

struct STreeTriangle
{
    math::Vector3 positions[3]; // in the owner's local space, in index order
    uint16_t indices[3];        // into the owner's vertex data
};

class CVTriangleTree
{
public:
    // Builds from n index triples into a packed position array. The triples are reordered in
    // place (callers pass a scratch copy); the indices must lie within the positions.
    // n of 0 leaves an empty node (zero box, nothing below).
    CVTriangleTree(uint16_t* indices, int n, const math::Vector3* positions);
    // Reads a whole tree from its record at the stream's cursor. A record that is damaged
    // (truncated, a node with only one child or with neither children nor a triangle, nested
    // too deep) is refused with a log line and leaves an empty node (see IsEmpty); the cursor
    // then stands where the damage was found, so the caller refuses the rest of its file too.
    explicit CVTriangleTree(CVFileInMemory& file);
    virtual ~CVTriangleTree();

    CVTriangleTree(const CVTriangleTree&) = delete;
    CVTriangleTree& operator=(const CVTriangleTree&) = delete;

    // Builds this node and its subtrees; false for n of 0 or when a child was not allocated.
    bool Build(uint16_t* indices, int n, const math::Vector3* positions);

    // True for a node without children and triangle: a build from 0 triangles or a refused
    // record. Queries on it find nothing. A tree whose nodes were let go is not empty.
    bool IsEmpty() const { return left == nullptr && triangle == nullptr && compact_ == nullptr; }

    // Frees every node below the root and the root's triangle, keeping the root's box; all
    // queries then answer from the compact copy, exactly as the nodes did. True when the nodes
    // are gone (or were already). A tree without a compact copy keeps them, and so does one with
    // a leaf whose box is not the one its triangle's corners give (a hand-made record): the tree
    // query would need it.
    bool DropNodes();
    // True for a root that let its nodes go: only its compact copy is left, which has no triangle
    // indices, so nothing can write the tree or walk its leaves.
    bool NodesDropped() const { return !HasNodes() && compact_ != nullptr; }
    // Lets the compact copy's finder (the big trees' second way to their triangles) go: the walk
    // over the compact copy then answers every query, with the same answers, a little slower.
    // For trees queried a few times a frame, where the finder's memory counts for more.
    void DropFinder();

    // 1 when a leaf triangle touches the box (in this tree's space); every touching triangle is
    // appended to list (may be null) in left-first order.
    int CollideOBB(const SOBB* box, SContactList* list);
    int IntersectOBB(const SOBB* box, SContactList* list) { return CollideOBB(box, list); }

    // 1 when a triangle of this tree (taken as world space) touches a triangle of other, whose
    // world matrix is matrix. Appends this tree's triangle once per touched triangle of other,
    // as tested: moved into other's space by the inverse and back by matrix. A singular matrix
    // finds nothing. other's root world box receives its moved box.
    int CollideTree(CVTriangleTree* other, const math::Matrix* matrix, SContactList* list);

    // Casts a ray straight down from the top of the root box under each point; a point that
    // meets the surface gets its height as y, the others keep theirs. Returns a mask that starts
    // with all 32 bits set and loses bit (i mod 32) for each point i that missed. triangle
    // (null or room for three) receives the corners under the last point that hit.
    int GetHeights(math::Vector3* points, int count, math::Vector3* triangle);

    // Downward ray from origin; on a hit origin->y receives the distance t along the ray and
    // triangle (may be null) the hit corners. The first hit in left-first order wins, not the
    // nearest one.
    int IntersectRay(math::Vector3* origin, math::Vector3* triangle);

    // left, right and triangle are null as well in a root whose nodes were let go (DropNodes).
    CVTriangleTree* left = nullptr;    // owned; null in a leaf
    CVTriangleTree* right = nullptr;   // owned; null in a leaf
    CVOrientedBox* box = nullptr;      // owned; its local box encloses every triangle below
    STreeTriangle* triangle = nullptr; // owned; leaves only

private:
    CVTriangleTree() = default; // a node without box, for the reader and the builder to fill

    // The root's compact copy of its nodes for the box and ray queries (TriangleTreeCompact.h),
    // made when a tree whose boxes are all axis-aligned is built or read. Other trees walk their
    // nodes, and so does the tree query of a tree that still has them.
    struct Compact;
    Compact* compact_ = nullptr;
    void MakeCompact();
    bool HasNodes() const { return left != nullptr || triangle != nullptr; }
    static bool LeafBoxesRemade(const CVTriangleTree* node, CVOrientedBox& scratch);

    struct TreeQuery;
    int CollideTreeRecursive(TreeQuery& query);
    // A leaf of the querying tree against this tree, whether it has its nodes or not.
    int CollideLeaf(TreeQuery& query);
    int CollideTriangle(TreeQuery& query);
    static size_t ScratchSize(int n);
    bool BuildNode(uint16_t* indices, int n, const math::Vector3* positions, uint16_t* scratch);
    bool ReadNode(CVFileInMemory& file, int depth);
    void Clear();
    void FreeNodes(); // triangle and children, not the box or the compact copy
};

// Axis-aligned box of every vertex of the n triangles, built into box (both local and world).
CVOrientedBox* ComputeBoundingOBB(CVOrientedBox* box, const uint16_t* indices, int n,
                                  const math::Vector3* positions);
