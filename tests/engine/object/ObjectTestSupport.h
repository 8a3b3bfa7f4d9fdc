#pragma once
// Fixtures for the 3D-object tests: the mesh tests' recording device and temporary folder, the
// default mesh, mesh libraries written to disk, and objects built from written records.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/core/CVTimer.h"
#include "engine/world/CVEnvironmentManager.h"
#include "tests/engine/mesh/MeshTestSupport.h"
#include "tools/ObjectWriter.h"

namespace object_test
{

using mesh_test::Identity;
using mesh_test::Translation;

// What the recording device logs for a world transform.
inline std::string World(const math::Matrix& m)
{
    std::string s = "SetTransform(256,{";
    for (int i = 0; i < 16; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%g", m.m[i / 4][i % 4]);
        s += (i ? "," : "") + std::string(number);
    }
    return s + "})";
}

inline tools::SMeshMaterialEntry Material(float red)
{
    tools::SMeshMaterialEntry entry;
    entry.record.hasMaterial = true;
    entry.record.material[0] = red;
    return entry;
}

// A 2 x 2 x 2 box around the origin (12 triangles) in `subsets` subsets: subset k holds the
// triangles k, k + subsets, ...; material k has Diffuse red k / 10.
inline tools::SMeshFileRecord BoxMesh(int subsets = 1)
{
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    tools::SMeshFileRecord file;
    file.vertices = tools::PositionVertices(p);
    file.root.subsets.resize(static_cast<size_t>(subsets));
    for (int k = 0; k < subsets; ++k)
    {
        file.root.subsets[k].vertexCount = 8;
        file.root.subsets[k].attribId = static_cast<uint32_t>(k);
        file.materials.push_back(Material(static_cast<float>(k) / 10.0f));
    }
    for (int f = 0; f < 12; ++f)
        for (uint16_t index : faces[f])
            file.root.subsets[f % subsets].indices.push_back(index);
    return file;
}

class ObjectTest : public mesh_test::MeshTest
{
protected:
    void SetUp() override
    {
        mesh_test::MeshTest::SetUp();
        g_MeshManager.CreateDefaultMesh();
        ASSERT_NE(g_pDefaultMesh, nullptr);
        g_Timer.frameTime = 0.0f;
        g_EnvironmentManager.changed = 0;
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        g_3DObjectManager.Clear();
        g_Timer.frameTime = 0.0f;
        mesh_test::MeshTest::TearDown();
    }

    static void SaveMesh(const char* path, const tools::SMeshFileRecord& record)
    {
        CVFileInMemory bytes;
        tools::WriteMeshFile(bytes, record);
        ASSERT_TRUE(tools::SaveMeshLibrary(path, bytes));
    }

    // An object read from the record; the caller releases and deletes it.
    static CV3DObject* Read(const tools::SObjectRecord& record, uint32_t* consumed = nullptr)
    {
        CVFileInMemory stream;
        tools::WriteObjectRecord(stream, record);
        stream.cursor = stream.data;
        auto* object = new CV3DObject;
        EXPECT_EQ(object->LoadFromFile(stream), 1);
        if (consumed)
            *consumed = static_cast<uint32_t>(stream.cursor - stream.data);
        return object;
    }

    static void Destroy(CV3DObject* object)
    {
        object->Release();
        delete object;
    }
};

inline void ExpectNear(const math::Vector3& a, const math::Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

inline void ExpectNear(const math::Matrix& a, const math::Matrix& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i / 4][i % 4], b.m[i / 4][i % 4], 1e-5f) << "element " << i;
}

} // namespace object_test
