#pragma once
// Fixtures for the terrain and water tests: the mesh tests' recording device and temporary
// folder, terrain files written by the data generator's writer, and the usual terrain of
// 2 x 2 pages of 4 x 4 patches whose patches are plateaus of their own height.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVTerrainPage.h"
#include "engine/world/CVTerrainPatch.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWaterPatch.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/mesh/MeshTestSupport.h"
#include "tools/TerrainWriter.h"

namespace terrain_test
{

// Every patch (global row r, column c) is a plateau at 100 + 10 r + c, except the last cell
// along each axis, which slopes up to the next patch.
inline float PlateauHeight(float x, float z)
{
    return 100.0f + 10.0f * std::floor(z / 64.0f) + std::floor(x / 64.0f);
}

inline tools::SHeightfieldTerrain PlateauSpec()
{
    tools::SHeightfieldTerrain spec;
    spec.height = PlateauHeight;
    spec.waterLevel = 10.0f;
    return spec;
}

inline CVFileInMemory* Bytes(const tools::STerrainFileRecord& record)
{
    auto* stream = new CVFileInMemory;
    tools::WriteTerrainFile(*stream, record);
    stream->cursor = stream->data;
    return stream;
}

class TerrainTest : public mesh_test::MeshTest
{
protected:
    void SetUp() override
    {
        mesh_test::MeshTest::SetUp();
        g_fWaterLevel = 0.0f;
        g_pWaterHeight = &g_fWaterLevel;
    }

    void TearDown() override
    {
        EXPECT_EQ(g_pWaterHeight, &g_fWaterLevel) << "a water outlived its terrain";
        g_fWaterLevel = 0.0f;
        mesh_test::MeshTest::TearDown();
    }

    // Saves the record as "<name>.vtr" and loads it; the caller deletes the terrain.
    static CVTerrainManager* Load(const tools::STerrainFileRecord& record, const char* name = "land")
    {
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, record);
        EXPECT_TRUE(tools::SaveTerrainLibrary((std::string(name) + ".vtr").c_str(), bytes));
        return new CVTerrainManager(name);
    }

    // Loads from the bytes directly, as the constructor does after opening the library.
    static int LoadBytes(CVTerrainManager& terrain, const CVFileInMemory& bytes)
    {
        CVFileInMemory copy;
        copy.Write(bytes.data, bytes.size);
        copy.cursor = copy.data;
        return terrain.LoadFromStream(copy);
    }
};

} // namespace terrain_test
