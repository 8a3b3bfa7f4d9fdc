#pragma once
// Fixtures for the mesh tests: the recording device as g_pD3DDevice, the engine log in a temporary
// working folder, mesh files from the writer, and read-backs of buffers, log lines and device calls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshAnimation.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVMeshNode.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/support/EngineFixture.h"
#include "tools/MeshWriter.h"

namespace mesh_test
{

using test_support::ReadFileBytes;

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    if (!path.parent_path().empty())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline math::Matrix Identity()
{
    math::Matrix m;
    math::MatrixIdentity(&m);
    return m;
}

inline math::Matrix Translation(float x, float y, float z)
{
    math::Matrix m;
    math::MatrixTranslation(&m, x, y, z);
    return m;
}

// A unit triangle in the xy plane placed at `at`: three vertices, one face.
inline std::vector<math::Vector3> TriangleAt(math::Vector3 at)
{
    return {at, at + math::Vector3(1, 0, 0), at + math::Vector3(0, 1, 0)};
}

// A node with one subset of the given triangles (indices into the file's vertices).
inline tools::SMeshNodeRecord Node(const char* name, std::vector<uint16_t> indices, uint32_t vertexCount)
{
    tools::SMeshNodeRecord node;
    if (name)
        node.name = name;
    tools::SMeshSubsetRecord subset;
    subset.vertexStart = 0;
    subset.vertexCount = vertexCount;
    subset.indices = std::move(indices);
    node.subsets.push_back(subset);
    return node;
}

// Root R with children A and B, each with one triangle of its own: R's at the origin, A's at
// x = 10, B's at x = 20 (vertices 0-2, 3-5, 6-8).
inline tools::SMeshFileRecord ThreeNodeFile()
{
    std::vector<math::Vector3> positions = TriangleAt({0, 0, 0});
    for (float x : {10.0f, 20.0f})
        for (const math::Vector3& p : TriangleAt({x, 0, 0}))
            positions.push_back(p);
    tools::SMeshFileRecord file;
    file.vertices = tools::PositionVertices(positions);
    file.root = Node("R", {0, 1, 2}, 9);
    file.root.kind = 1;
    file.root.children.push_back(Node("A", {3, 4, 5}, 9));
    file.root.children.push_back(Node("B", {6, 7, 8}, 9));
    return file;
}

inline void Serialize(CVFileInMemory& out, const tools::SMeshFileRecord& record)
{
    tools::WriteMeshFile(out, record);
    out.cursor = out.data;
}

// The bytes of a stream as a new stream over a copy of its first `n` bytes.
inline void CopyPrefix(CVFileInMemory& out, const CVFileInMemory& in, uint32_t n)
{
    out.Free();
    out.Write(in.data, n);
    out.cursor = out.data;
}

template <typename T> std::vector<T> LockedCopy(gfx::IndexBuffer* buffer, size_t count)
{
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    std::vector<T> out(static_cast<const T*>(data), static_cast<const T*>(data) + count);
    buffer->Unlock();
    return out;
}

inline std::vector<math::Vector3> Positions(CVMesh& mesh)
{
    void* data = nullptr;
    EXPECT_EQ(mesh.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    std::vector<math::Vector3> out(mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        std::memcpy(&out[i], static_cast<const uint8_t*>(data) + i * mesh.vertexStride,
                    sizeof(math::Vector3));
    mesh.vertexBuffer->Unlock();
    return out;
}

using test_support::ErrorApp;

class MeshTest : public test_support::EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_mesh_"));
        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVMesh::ResetVBCache();
        CVTexture::ResetTextureCache();
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        g_MeshManager.Release();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        g_pApplication = nullptr;
        ReleaseRecordingDevice();
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
        CloseFolderAndLog();
    }

    // Loads `record` into `mesh`; the result of LoadMesh.
    static int Load(CVMesh& mesh, const tools::SMeshFileRecord& record)
    {
        CVFileInMemory stream;
        Serialize(stream, record);
        return mesh.LoadMesh(stream);
    }

};

} // namespace mesh_test
