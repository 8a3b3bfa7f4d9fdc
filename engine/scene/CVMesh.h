#pragma once
// CVMesh: the root of a mesh tree and the drawable, collidable shape of 3D objects and terrain
// pages. It owns the vertex buffer that every node's indices point into and the material list,
// whose slot k draws subset k of every node. Built once from a mesh file (LoadMesh), a DirectX .x
// file (CreateFromX) or a ready D3DX mesh (CreateFromMesh), emptied by Release before deletion.
//
// Mesh file (little-endian): float32 version 3.0; uint32 vertex count, FVF, stride; the vertices;
// uint32 material count, each a uint8 present flag and, when set, a material record; then the
// root's node record: int32 kind, uint32 subset count, uint32 face count, int32 child count, stream
// string name, the 20-byte subset records, the uint16 indices of every subset with faces, uint8 has
// tree [triangle-tree record], the animation record, then the children's node records.
//
// All buffers are in the managed pool, so a lost device does not touch them.

#include <cstdint> // Required for: uint32_t, int32_t
#include <vector>  // Required for: std::vector

#include "engine/scene/CVBaseMesh.h" // Required for: CVBaseMesh
#include "platform/d3dx/Buffer.h"    // Required for: dx::Buffer
#include "platform/d3dx/Mesh.h"      // Required for: dx::Mesh
#include "platform/gfx/Gfx.h"        // Required for: gfx::VertexBuffer
#include "platform/math/Math.h"      // Required for: math::Matrix

class CVFileInMemory;
class CVMaterial;
class CVMeshAnimation;
class CVTriangleTree;

class CVMesh : public CVBaseMesh
{
public:
    CVMesh();
    ~CVMesh() override = default; // frees the material list's storage only

    // Empties the mesh (warns first when it is still referred): nodes, buffers, tree, animation
    // tree, file name, and one material reference per slot. Afterwards it may be deleted.
    void Release();

    // Reads a mesh file from the stream's position; 1 on success, 0 with a log line.
    int LoadMesh(CVFileInMemory& file);

    // Draws `subset` of every node, each with its own matrix from nodeMatrices (pre-order).
    void Render(int subset, const math::Matrix* nodeMatrices);
    // Draws `subset` of the root node only; the caller has set the world transform.
    void RenderSubset(int subset);
    // Forgets the vertex buffer bound by the last mesh draw, so the next one binds its own.
    static void ResetVBCache();

    CVTriangleTree* GetTriangleTree() { return tree; } // its root box is the whole mesh's box
    CVMeshAnimation* GetAnimation() { return animation; }

    // Refuses (0) a new name that some node of the tree already has.
    int RenameNode(const char* oldName, const char* newName) override;
    void SetFileName(const char* path); // null or empty: none; case kept

    // Loads a DirectX .x file and converts it; 0 on success, else the failing call's result.
    int CreateFromX(const char* path);
    // Builds the mesh from a D3DX mesh (kept and released by the caller) and materialCount
    // dx::Material records in `materials`, which is released here. 0 on success, else the failing
    // call's result (1 when the D3DX mesh's vertex buffer cannot be had).
    int CreateFromMesh(dx::Mesh* mesh, dx::Buffer* materials, uint32_t materialCount, const char* meshName);
    // Rebuilds every node's tree and sets the root tree's box to cover the whole mesh in every key
    // frame. Throws int 0 when a buffer cannot be locked.
    void BuildBoundingBox();
    // A new tree over subset `index` of the root node for the caller to own; 0 on success, 1 on
    // failure (out unchanged).
    int GetOBBTree(unsigned index, CVTriangleTree** out);
    // Moves every vertex position by m in place; trees built before are not updated. Throws int 0
    // when the vertex buffer cannot be locked.
    void TransformVertices(const math::Matrix* m);

    uint32_t vertexStride = 0;
    gfx::VertexBuffer* vertexBuffer = nullptr; // managed pool; position is the first 12 bytes
    uint32_t vertexCount = 0;
    uint32_t fvf = 0;
    std::vector<CVMaterial*> materials; // one material-manager reference each
    int32_t refCount = 0;               // holders, kept by the mesh manager
    char* fileName = nullptr;           // owned; null when none

    // The vertex buffer the last mesh draw bound, shared by all meshes.
    static gfx::VertexBuffer* s_pLastVertexBuffer;

private:
    void BindVertexBuffer();
};
