// CVMesh: conversion from DirectX .x files and D3DX meshes, the bounds over every key frame, the
// per-subset trees of terrain patches and the in-place vertex transform.

#include "engine/scene/CVMesh.h"

#include <cstring> // Required for: strlen(), memcpy()
#include <vector>  // Required for: std::vector

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/SOBB.h"
#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshAnimation.h"
#include "foundation/CVLog.h"
#include "platform/d3dx/XFile.h"

namespace
{
constexpr uint32_t kLoadOptions = dx::MeshOption::SystemMem; // 0x110

// Grows the running bounds low/high to take in the axis-aligned extent of one oriented box; e.g.
// low.x -1 with a box reaching -3 becomes -3, while a box inside the bounds leaves them unchanged.
void Widen(math::Vector3& low, math::Vector3& high, const SOBB& box)
{
    math::Vector3 boxLow;
    math::Vector3 boxHigh;
    GetOBBBounds(&box, &boxLow, &boxHigh);
    low.x = boxLow.x < low.x ? boxLow.x : low.x;
    low.y = boxLow.y < low.y ? boxLow.y : low.y;
    low.z = boxLow.z < low.z ? boxLow.z : low.z;
    high.x = boxHigh.x > high.x ? boxHigh.x : high.x;
    high.y = boxHigh.y > high.y ? boxHigh.y : high.y;
    high.z = boxHigh.z > high.z ? boxHigh.z : high.z;
}
} // namespace

int CVMesh::CreateFromX(const char* path)
{
    // The path is copied into an owned, null-terminated buffer so that a null path reaches the
    // loader as an empty string; the copy is freed on both exits.
    const size_t n = path ? std::strlen(path) : 0;
    char* copy = new char[n + 1];
    if (path)
        std::memcpy(copy, path, n);
    copy[n] = '\0';

    dx::Mesh* mesh = nullptr;
    dx::Buffer* materialBuffer = nullptr;
    uint32_t materialCount = 0;
    const gfx::HResult result = dx::LoadMeshFromX(copy, kLoadOptions, g_pD3DDevice, nullptr, &materialBuffer,
                                                  nullptr, &materialCount, &mesh);
    if (gfx::Failed(result))
    {
        g_EngineLog.Print("CVMesh::CreateFromX(): FEHLER konnte XFile nicht laden");
        delete[] copy;
        // The loader's failure result is returned as is, so any nonzero value means the mesh was
        // not built.
        return result;
    }

    // The loaded mesh is released after conversion, because CreateFromMesh copies its vertices and
    // indices into buffers of its own.
    const int converted = CreateFromMesh(mesh, materialBuffer, materialCount, copy);
    mesh->Release();
    delete[] copy;
    return converted;
}

int CVMesh::CreateFromMesh(dx::Mesh* mesh, dx::Buffer* materialBuffer, uint32_t materialCount,
                           const char* meshName)
{
    // Sorting the faces by attribute makes each subset's faces contiguous, which the attribute
    // table read below and its FaceStart offsets depend on.
    gfx::HResult result = mesh->OptimizeInplace(dx::MeshOpt::AttrSort, nullptr, nullptr, nullptr, nullptr);
    if (gfx::Failed(result))
    {
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte mesh nicht optimieren!");
        if (materialBuffer)
            materialBuffer->Release();
        return result;
    }

    SetName(meshName);

    // The buffer must really hold the records it is said to hold.
    const uint64_t needed = static_cast<uint64_t>(materialCount) * sizeof(dx::Material);
    if (materialCount > 0 && (!materialBuffer || materialBuffer->GetBufferSize() < needed))
    {
        g_EngineLog.Printf("FEHLER in CVMesh::CreateFromMesh(): %u Materialien passen nicht in den Puffer",
                           materialCount);
        if (materialBuffer)
            materialBuffer->Release();
        return gfx::Result::InvalidCall;
    }
    // The material buffer is released on every path through this method that reaches it, so
    // callers must not release it themselves.
    if (materialBuffer)
    {
        dx::Material* entries = static_cast<dx::Material*>(materialBuffer->GetBufferPointer());
        for (uint32_t i = 0; i < materialCount; ++i)
        {
            // Ambient is taken from diffuse before the record is registered, so each material's
            // ambient colour follows its diffuse colour.
            entries[i].MatD3D.Ambient = entries[i].MatD3D.Diffuse;
            materials.push_back(
                g_MaterialManager.AddMaterial(&entries[i].MatD3D, entries[i].pTextureFilename, 0, 0, 0));
        }
        materialBuffer->Release();
    }

    faceCount = mesh->GetNumFaces();
    vertexCount = mesh->GetNumVertices();

    gfx::VertexBuffer* meshVertices = nullptr;
    if (gfx::Failed(mesh->GetVertexBuffer(&meshVertices)) || !meshVertices)
    {
        g_EngineLog.Print("CVMesh::CreateFromMesh(): FEHLER konnte VB nicht holen!");
        return 1;
    }
    gfx::VertexBufferDesc desc{};
    meshVertices->GetDesc(&desc);
    // The stride is the vertex buffer size over the vertex count, e.g. 768 bytes for 24 vertices
    // gives 32; with no vertices it stays 0.
    vertexStride = vertexCount > 0 ? desc.Size / vertexCount : 0;
    meshVertices->Release();

    uint32_t rangeCount = 0;
    // The first call only reports the subset count so the arrays can be sized; the second fills
    // them.
    mesh->GetAttributeTable(nullptr, &rangeCount);
    // Index buffers and arrays from an earlier conversion are freed first. The new arrays are
    // value-initialised, so subsets without faces keep a null index buffer.
    ReleaseIndexBuffers();
    delete[] subsets;
    delete[] indexBuffers;
    subsets = new dx::AttributeRange[rangeCount]();
    indexBuffers = new gfx::IndexBuffer*[rangeCount]();
    subsetCount = rangeCount;
    mesh->GetAttributeTable(subsets, &rangeCount);

    fvf = mesh->GetFVF();
    // Exactly vertexCount times vertexStride bytes are copied, the vertex data without any tail
    // left over by the division.
    const uint32_t bytes = vertexCount * vertexStride;
    if (!g_pD3DDevice)
    {
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte VB nicht erstellen!");
        return gfx::Result::InvalidCall;
    }
    result = g_pD3DDevice->CreateVertexBuffer(bytes, 0, fvf, gfx::Pool::Managed, &vertexBuffer, nullptr);
    if (gfx::Failed(result))
    {
        vertexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte VB nicht erstellen!");
        return result;
    }
    void* target = nullptr;
    result = vertexBuffer->Lock(0, 0, &target, 0);
    if (gfx::Failed(result))
    {
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte VB nicht locken!");
        return result;
    }
    void* source = nullptr;
    result = mesh->LockVertexBuffer(gfx::Lock::ReadOnly, &source);
    if (gfx::Failed(result))
    {
        vertexBuffer->Unlock();
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte MeshVB nicht locken!");
        return result;
    }
    std::memcpy(target, source, bytes);
    mesh->UnlockVertexBuffer();
    vertexBuffer->Unlock();

    void* meshIndexData = nullptr;
    result = mesh->LockIndexBuffer(gfx::Lock::ReadOnly, &meshIndexData);
    if (gfx::Failed(result))
    {
        g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte MeshIB nicht locken!");
        return result;
    }
    const uint16_t* meshIndices = static_cast<const uint16_t*>(meshIndexData);
    for (uint32_t k = 0; k < subsetCount; ++k)
    {
        const uint32_t faces = subsets[k].FaceCount;
        if (faces == 0)
            continue; // nothing to hold; the draws pass it over
        // One 16-bit index buffer per subset: 3 indices of 2 bytes per face, e.g. 10 faces give 60
        // bytes.
        result = g_pD3DDevice->CreateIndexBuffer(faces * 6, 0, gfx::Format::Index16, gfx::Pool::Managed,
                                                 &indexBuffers[k], nullptr);
        if (gfx::Failed(result))
        {
            indexBuffers[k] = nullptr;
            mesh->UnlockIndexBuffer();
            g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte IB nicht erstellen!");
            return result;
        }
        void* data = nullptr;
        result = indexBuffers[k]->Lock(0, 0, &data, 0);
        if (gfx::Failed(result))
        {
            mesh->UnlockIndexBuffer();
            g_EngineLog.Print("FEHLER in CVMesh::CreateFromMesh(): konnte IB nicht locken!");
            return result;
        }
        // The subset's indices start 3 times FaceStart entries into the mesh's index data, e.g.
        // FaceStart 40 gives entry 120.
        std::memcpy(data, meshIndices + static_cast<size_t>(subsets[k].FaceStart) * 3, faces * 6);
        indexBuffers[k]->Unlock();
    }

    // The mesh index buffer stays locked while the trees are built, and it is unlocked on both the
    // normal and the exception path.
    root = this;
    // A failed lock while the trees are built would otherwise end the program; here it fails the
    // conversion, and the manager hands out the default mesh instead.
    try
    {
        BuildBoundingBox();
    }
    catch (int)
    {
        mesh->UnlockIndexBuffer();
        return gfx::Result::Fail;
    }
    mesh->UnlockIndexBuffer();
    return 0;
}

void CVMesh::BuildBoundingBox()
{
    // The trees are built first; without an animation, a tree or a root box, the box from
    // CreateOBBTrees is kept as it is.
    CreateOBBTrees();
    if (!animation || !tree || !tree->box)
        return;

    // The loop runs over the largest key count in the animation tree. GetFrameMatrices clamps the
    // frame for each node, so a node with 1 key keeps key 0 while another node runs through its 4.
    const int keys = animation->GetMaxKeyCount();
    std::vector<math::Matrix> matrices(static_cast<size_t>(animation->GetNodeCount()));

    math::Vector3 low;
    math::Vector3 high;
    // The starting bounds are the root box placed by the root's first key, or by a
    // default-constructed matrix when the root has no keys.
    const math::Matrix first = animation->keyCount > 0 ? animation->keys[0] : math::Matrix{};
    GetOBBBounds(tree->box->Transform(first), &low, &high);

    math::Matrix identity;
    math::MatrixIdentity(&identity);
    std::vector<SOBB> boxes;
    for (int f = 0; f < keys; ++f)
    {
        animation->GetFrameMatrices(matrices.data(), &identity, f);
        boxes.clear();
        const math::Matrix* cursor = matrices.data();
        // CollectOBBs reads the matrices from the cursor in the same depth-first pre-order in
        // which GetFrameMatrices wrote them.
        CollectOBBs(cursor, boxes);
        for (const SOBB& box : boxes)
            Widen(low, high, box);
    }
    // The root box is replaced by the axis-aligned union over every frame.
    tree->box->SetFromMinMax(low, high);
}

int CVMesh::GetOBBTree(unsigned index, CVTriangleTree** out)
{
    // Returns 1 without touching out for an index past the subsets, a missing vertex buffer or a
    // subset without faces; returns 0 when out receives a new tree.
    if (!vertexBuffer || index >= subsetCount)
        return 1;
    if (!indexBuffers[index]) // a subset without faces has nothing to build from
        return 1;

    const uint32_t faces = subsets[index].FaceCount;
    // Only the subset's own indices are copied, but every vertex position is copied, because those
    // indices refer to the whole vertex buffer.
    std::vector<uint16_t> indices(static_cast<size_t>(faces) * 3);
    std::vector<math::Vector3> positions(vertexCount);
    try
    {
        void* data = nullptr;
        if (gfx::Failed(indexBuffers[index]->Lock(0, 0, &data, gfx::Lock::ReadOnly)) || !data)
        {
            g_EngineLog.Print("CVMesh::GetOBBTree(): FEHLER konnte IB nicht locken!");
            throw 0;
        }
        std::memcpy(indices.data(), data, indices.size() * sizeof(uint16_t));
        indexBuffers[index]->Unlock();

        data = nullptr;
        if (gfx::Failed(vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly)) || !data)
        {
            g_EngineLog.Print("CVMesh::GetOBBTree(): FEHLER konnte VB nicht locken!");
            throw 0;
        }
        const uint8_t* vertex = static_cast<const uint8_t*>(data);
        // Each position is taken from the first three floats of a vertex, stepping by the stride;
        // the rest of each vertex is skipped.
        for (uint32_t v = 0; v < vertexCount; ++v, vertex += vertexStride)
            std::memcpy(&positions[v], vertex, sizeof(math::Vector3));
        vertexBuffer->Unlock();

        *out = new CVTriangleTree(indices.data(), static_cast<int>(faces), positions.data());
    }
    catch (int)
    {
        // The locks report failure by throwing int 0, which lands here and turns into result 1.
        g_EngineLog.Print("FEHLER in CVMesh::GetOBBTree(): konnte OOB-Tree nicht erstellen!");
        return 1;
    }
    return 0;
}

void CVMesh::TransformVertices(const math::Matrix* m)
{
    if (!vertexBuffer)
        return;
    void* data = nullptr;
    // A failed lock throws int 0 rather than returning, so callers must be ready to catch int.
    if (gfx::Failed(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        g_EngineLog.Print("CVMesh::TransformVertices(): FEHLER konnte VB nicht locken!");
        throw 0;
    }
    math::Vector3* positions = static_cast<math::Vector3*>(data);
    // Only the leading position of each vertex is transformed in place as a point, with the stride
    // skipping the other vertex data.
    math::Vec3TransformCoordArray(positions, vertexStride, positions, vertexStride, m, vertexCount);
    vertexBuffer->Unlock();
}
