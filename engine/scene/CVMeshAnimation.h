#pragma once
// CVMeshAnimation: the key track of one mesh node, a loop of matrices that place the node relative
// to its parent, played at a fixed key rate without interpolation. The animations of a mesh form a
// tree shaped like its node tree; the root owns the whole tree.
//
// The matrix walks write one matrix per node into a caller-owned array in depth-first pre-order
// (node, then each child's complete subtree in order); GetNodeCount() gives its size. A node's
// matrix is key[frame] x parent (row vectors: the key applies first).

#include <cstdint> // Required for: int32_t, uint32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Matrix

class CVFileInMemory;

class CVMeshAnimation : public CVObject
{
public:
    CVMeshAnimation(); // one identity key, still, no children
    // Deep copy of the whole subtree, play time and frame included, so that objects sharing a
    // mesh keep their own time.
    CVMeshAnimation(const CVMeshAnimation& other);
    CVMeshAnimation& operator=(const CVMeshAnimation&) = delete;
    ~CVMeshAnimation() override; // Release(): the whole subtree goes

    // Deletes the children (whole subtrees) and frees the keys; key count, child count, rate,
    // time and length become 0.
    void Release();

    // Reads this node's animation record (children are attached by the mesh reader with
    // AddChild). 1 on success; 0 with a log line when the record is refused, the node then empty
    // (key count 0).
    int LoadNode(CVFileInMemory& file);
    // Appends child; this node owns it from then on.
    void AddChild(CVMeshAnimation* child);

    // Advances this node's play time by the timer's frame time and picks its frame. Children are
    // not touched.
    void Update();

    // Per-node walks: write this node's matrix at cursor, advance it, then recurse into each child
    // with the matrix just written as its parent. UpdateMatrices calls Update on every node first,
    // GetMatrices uses the current frames, GetMatricesAtFrame uses key min(frame, key count - 1)
    // on every node and changes no state.
    void UpdateMatrices(math::Matrix*& cursor, const math::Matrix* parent);
    void GetMatrices(math::Matrix*& cursor, const math::Matrix* parent) const;
    void GetMatricesAtFrame(math::Matrix*& cursor, const math::Matrix* parent, int frame) const;

    // Whole-tree entries: out holds GetNodeCount() matrices. ComputeMatrices advances every node
    // once (the 3D object's per-frame call); GetFrameMatrices poses the tree at one frame (the
    // mesh bounds).
    void ComputeMatrices(math::Matrix* out, const math::Matrix* parent);
    void GetFrameMatrices(math::Matrix* out, const math::Matrix* parent, int frame) const;

    int GetNodeCount() const;   // nodes of the tree, this one included
    int GetMaxKeyCount() const; // largest key count in the tree; never below 0

    math::Matrix* keys = nullptr; // owned, keyCount matrices
    int32_t keyCount = 0;
    int32_t frame = 0;                    // key in use as computed; lookups clamp it into the key block
    float rate = 0.0f;                    // keys per second
    float time = 0.0f;                    // seconds, kept in [0, length)
    float length = 0.0f;                  // loop length in seconds
    uint32_t reserved[3] = {};            // taken from the record, copied with the node, read by nothing
    CVMeshAnimation** children = nullptr; // owned, exactly childCount entries
    int32_t childCount = 0;

private:
    static int CountNodesRecursive(const CVMeshAnimation* node);
    static void MaxKeysRecursive(const CVMeshAnimation* node, int& maximum);
    // The key that frame f selects: f limited to the key block.
    const math::Matrix& KeyAt(int f) const;
};
