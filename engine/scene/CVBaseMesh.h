#pragma once
// CVBaseMesh: one node of a mesh tree. Each node has its own subsets (one per material slot of the
// root mesh), one 16-bit index buffer per subset holding exactly that subset's triangles as indices
// into the root's vertex buffer, an optional collision tree in node space and its animation, which
// places it relative to its parent. The root of a tree is a CVMesh; every other node a CVMeshNode.
//
// Matrix arrays for drawing and collision hold one matrix per node in depth-first pre-order (node,
// then each child's complete subtree); the walks below advance a cursor through them.

#include <cstdint> // Required for: int32_t, uint32_t
#include <vector>  // Required for: std::vector

#include "engine/collision/SContactList.h" // Required for: SContactList
#include "engine/collision/SOBB.h"         // Required for: SOBB
#include "foundation/CVObject.h"           // Required for: CVObject
#include "platform/d3dx/Mesh.h"            // Required for: dx::AttributeRange
#include "platform/gfx/Gfx.h"              // Required for: gfx::IndexBuffer
#include "platform/math/Math.h"            // Required for: math::Matrix

class CVFileInMemory;
class CVMesh;
class CVMeshAnimation;
class CVMeshNode;
class CVTriangleTree;

class CVBaseMesh : public CVObject
{
public:
    // Deepest node nesting a mesh file may have; deeper files are refused.
    static constexpr int kMaxNodeDepth = 1024;

    CVBaseMesh(); // empty, with a default animation of one identity key
    // Frees nothing: the owner calls Release first (the animation belongs to the parent's one).
    ~CVBaseMesh() override = default;
    CVBaseMesh(const CVBaseMesh&) = delete;
    CVBaseMesh& operator=(const CVBaseMesh&) = delete;

    // Child nodes: releases the index buffers, releases and deletes the children, frees name,
    // subsets and tree. The animation is left alone (the parent's animation owns it).
    void Release();

    // Reads this node's record and its children's from the stream; 1 on success, 0 with a log line
    // on failure (what was built so far stays for the owner's Release).
    int LoadNode(CVFileInMemory& file, CVMesh* rootMesh);

    // Names are stored lower-cased and compared ignoring case; a node without name matches none.
    void SetName(const char* newName); // null: no name
    int IsName(const char* text) const;
    int HasNode(const char* text) const; // this node or a descendant
    // The first node in depth-first order named oldName gets newName; 1 when one was renamed.
    virtual int RenameNode(const char* oldName, const char* newName);

    // Replaces the tree by one over this node's subsets; 1. Throws int 0 after a log line when a
    // buffer cannot be locked.
    int CreateOBBTree();
    void CreateOBBTrees(); // this node, then every descendant depth-first

    // 1 when the box (world space) touches a triangle of some node's tree; the touched triangles
    // of the first node that hits are appended to hits (may be null) in world space, from
    // hits->first on, which the caller sets. Nodes without tree are passed over.
    int Collide(const SOBB* box, const math::Matrix* nodeMatrices, SContactList* hits);
    int CollideOBB(const SOBB* box, const math::Matrix*& cursor, SContactList* hits);
    // Appends the root box of every node's tree moved by the node's matrix, in pre-order; nodes
    // without tree add nothing but still take their matrix.
    void CollectOBBs(const math::Matrix*& cursor, std::vector<SOBB>& out);

    // Draws `subset` of this node and its descendants, one matrix each, from the cursor on.
    void RenderNodes(uint32_t subset, const math::Matrix*& cursor) const;

    CVMeshNode** children = nullptr; // owned, exactly childCount entries
    int32_t childCount = 0;
    char* name = nullptr;                      // owned, lower case; null when none
    gfx::IndexBuffer** indexBuffers = nullptr; // subsetCount entries; null for a subset without faces
    uint32_t faceCount = 0;                    // sum over the subsets
    dx::AttributeRange* subsets = nullptr;     // subsetCount records
    uint32_t subsetCount = 0;
    CVTriangleTree* tree = nullptr; // owned, node space; may be null
    CVMesh* root = nullptr;         // the mesh at the top (for the root, itself)
    CVMeshAnimation* animation = nullptr;
    int32_t nodeKind = 0; // 1 the root mesh, 0 a child node; kept from the record, used by nothing

protected:
    void ReleaseIndexBuffers();

private:
    int LoadNodeAt(CVFileInMemory& file, CVMesh* rootMesh, int depth);
};

// out = in moved by m: axes and centre by m's 3x3 part, then the translation row added to the
// centre; half extents kept, axes not normalised.
void TransformOBB(SOBB* out, const SOBB* in, const math::Matrix* m);
