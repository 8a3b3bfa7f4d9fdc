// CVMesh: the mesh file reader, drawing by subset, names and the release. The conversion from
// D3DX meshes, the bounds and the per-subset trees are in CVMeshConversion.cpp.

#include "engine/scene/CVMesh.h"

#include <cstring> // Required for: strlen(), memcpy()

#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshAnimation.h"
#include "engine/scene/CVMeshNode.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"

gfx::VertexBuffer* CVMesh::s_pLastVertexBuffer = nullptr;

namespace
{
// LoadMesh compares this exactly, so a file with any other version is refused before anything is
// read or allocated.
constexpr float kFileVersion = 3.0f;
constexpr uint32_t kPositionBytes = 12;

// Bytes between the cursor and the end of the data, or 0 when there is no data; e.g. size 100 with
// the cursor at offset 40 gives 60. LoadMesh checks counts read from the file against it before
// allocating.
uint32_t RemainingBytes(const CVFileInMemory& file)
{
    return file.data ? static_cast<uint32_t>(file.data + file.size - file.cursor) : 0;
}
} // namespace

CVMesh::CVMesh()
{
    nodeKind = 1;
    // The mesh is the root of its own node tree.
    root = this;
}

void CVMesh::Release()
{
    // Only a warning: the release goes on whatever the count is.
    if (refCount > 0)
        g_EngineLog.Printf("WARN in %s: Mesh \"%s\" still referred %i times!", "CVMesh::Release",
                           name ? name : "", refCount);

    ReleaseIndexBuffers();
    // Each child empties its own nodes, buffers and tree before it is deleted; the children share
    // this mesh's vertex buffer and materials, which are released only here.
    for (int32_t i = 0; i < childCount; ++i)
    {
        children[i]->Release();
        delete children[i];
    }

    delete[] fileName;
    fileName = nullptr;
    delete animation; // the whole animation tree, the children's included
    animation = nullptr;
    delete[] children;
    children = nullptr;
    childCount = 0;
    delete[] name;
    name = nullptr;
    delete tree;
    tree = nullptr;
    if (vertexBuffer)
    {
        // A later buffer may be made at the same address; the draw cache must not take it for this one.
        if (s_pLastVertexBuffer == vertexBuffer)
            s_pLastVertexBuffer = nullptr;
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    delete[] indexBuffers;
    indexBuffers = nullptr;
    delete[] subsets;
    subsets = nullptr;
    subsetCount = 0;
    faceCount = 0;
    vertexCount = 0;
    fvf = 0;
    vertexStride = 0;

    // Each slot holds one material-manager reference, given back here one for one.
    for (CVMaterial* material : materials)
        g_MaterialManager.ReleaseMaterial(material);
    materials.clear();
}

// ---------------------------------------------------------------------------------------------
// Mesh file

int CVMesh::LoadMesh(CVFileInMemory& file)
{
    float version = 0.0f;
    file.Read(&version, sizeof(version));
    if (version != kFileVersion)
    {
        g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): falsche Dateiversion");
        return 0;
    }

    uint32_t count = 0;
    uint32_t format = 0;
    uint32_t stride = 0;
    file.Read(&count, sizeof(count));
    file.Read(&format, sizeof(format));
    file.Read(&stride, sizeof(stride));
    // Reset before any check, so even a refused file leaves the count at zero.
    refCount = 0;

    // Trees and collision read a position from the first 12 bytes of every vertex.
    if (stride < kPositionBytes)
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): Vertexgröße %u zu klein", stride);
        return 0;
    }
    // Widened so the product cannot wrap: 65536 vertices of 65536 bytes give 4294967296 here, but
    // 0 in 32 bits, which would pass the size check.
    const uint64_t bytes = static_cast<uint64_t>(count) * stride;
    if (bytes > RemainingBytes(file))
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %u Vertices zu %u Bytes, aber nur %u Bytes übrig",
                           count, stride, RemainingBytes(file));
        return 0;
    }

    if (!g_pD3DDevice ||
        gfx::Failed(g_pD3DDevice->CreateVertexBuffer(static_cast<uint32_t>(bytes), 0, format,
                                                     gfx::Pool::Managed, &vertexBuffer, nullptr)))
    {
        // Nulled so that Release does not release whatever the failed call left in the field.
        vertexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): konnte VB nicht erstellen!");
        return 0;
    }
    vertexCount = count;
    fvf = format;
    vertexStride = stride;

    void* data = nullptr;
    if (gfx::Failed(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): konnte VB nicht locken!");
        // The buffer is already created and counted; it stays owned by the mesh, and Release frees
        // it.
        return 0;
    }
    file.Read(data, static_cast<uint32_t>(bytes));
    vertexBuffer->Unlock();

    uint32_t materialCount = 0;
    file.Read(&materialCount, sizeof(materialCount));
    if (materialCount > RemainingBytes(file)) // every entry has its present byte at least
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %u Materialien, aber nur %u Bytes übrig",
                           materialCount, RemainingBytes(file));
        return 0;
    }
    // An absent entry adds no slot, so the list may end up shorter than materialCount.
    for (uint32_t i = 0; i < materialCount; ++i)
    {
        uint8_t present = 0;
        file.Read(&present, 1);
        if (!present)
            continue;
        CVMaterial* material = g_MaterialManager.LoadMaterial(file);
        if (!material) // a damaged record: the bytes after it cannot be trusted either
        {
            g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): Material %u fehlerhaft", i);
            // Materials taken before this one stay in the list; Release gives them back.
            return 0;
        }
        materials.push_back(material);
    }

    // Reads the root's node record and, through it, the children's; its result is LoadMesh's
    // result.
    return LoadNode(file, this);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CVMesh::BindVertexBuffer()
{
    // Only the pointer is compared, so a buffer freed and remade at the same address needs the
    // reset done in Release.
    if (vertexBuffer != s_pLastVertexBuffer)
    {
        g_pD3DDevice->SetFVF(fvf);
        g_pD3DDevice->SetStreamSource(0, vertexBuffer, 0, vertexStride);
        s_pLastVertexBuffer = vertexBuffer;
    }
}

void CVMesh::Render(int subset, const math::Matrix* nodeMatrices)
{
    BindVertexBuffer();
    const math::Matrix* cursor = nodeMatrices;
    RenderNodes(static_cast<uint32_t>(subset), cursor); // a negative subset is beyond every node's
}

void CVMesh::RenderSubset(int subset)
{
    BindVertexBuffer();
    // A negative subset becomes a huge unsigned value and fails the range check; e.g. -1 gives
    // 4294967295.
    const uint32_t k = static_cast<uint32_t>(subset);
    if (k >= subsetCount || !indexBuffers[k])
        return;
    g_pD3DDevice->SetIndices(indexBuffers[k]);
    // Each subset has its own index buffer, so the indices start at 0; VertexStart and VertexCount
    // give the range of vertices those indices reach.
    g_pD3DDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, subsets[k].VertexStart,
                                       subsets[k].VertexCount, 0, subsets[k].FaceCount);
}

void CVMesh::ResetVBCache()
{
    s_pLastVertexBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Names

int CVMesh::RenameNode(const char* oldName, const char* newName)
{
    // Checks every node of the tree, not just the one being renamed, so names stay unique across
    // the mesh.
    if (HasNode(newName))
        return 0;
    return CVBaseMesh::RenameNode(oldName, newName);
}

void CVMesh::SetFileName(const char* path)
{
    delete[] fileName;
    fileName = nullptr;
    // The old name is freed first, so a null or empty path leaves the mesh with no file name.
    if (!path || !*path)
        return;
    const size_t n = std::strlen(path);
    fileName = new char[n + 1];
    // n + 1 bytes so the terminator is copied as well.
    std::memcpy(fileName, path, n + 1);
}
