// Arbitrary bytes as a level entry, read by the whole level loader on the recording device, then
// one frame of the world (update with the world tree and the collision pass, visibility, shadows,
// both draw passes) and the clear. The working folder holds a terrain "land.vtr" and a mesh
// "box.lib" that the seeds name, so the loader reaches the terrain and the meshes too. After the
// clear nothing of the level may be left: no terrain, sky box, particle system, object or shadow,
// only the defaults' materials and no mesh in the managers.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/CVApplication.h"
#include "engine/core/CVTimer.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVParticleSystem.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/LevelPath.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/InFolder.h"
#include "fuzz/support/RecordingDevice.h"
#include "tools/MeshWriter.h"
#include "tools/TerrainWriter.h"

namespace
{
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The engine's client: the level loader's setup block goes through the engine manager it makes.
class QuietClient : public CVApplication
{
public:
    int OnEvent(int, void*) override { return 0; }
};

std::string g_folder; // the level's folder; each input runs in it

// A small box mesh and a terrain of 1 x 1 page of 2 x 2 patches in a fresh folder.
bool StartFolder()
{
    char pattern[] = "/tmp/pelora_levelfuzz_XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    g_folder = pattern;
    // The folder and what the run wrote into it go when the run ends.
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        });
    const fuzz_support::InFolder in(g_folder.c_str());
    if (!in.ok())
        return false;
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    tools::SMeshFileRecord box;
    box.vertices = tools::PositionVertices(p);
    box.root.subsets.resize(1);
    box.root.subsets[0].vertexCount = 8;
    for (uint16_t index : {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5})
        box.root.subsets[0].indices.push_back(index);
    CVFileInMemory mesh;
    tools::WriteMeshFile(mesh, box);
    if (!tools::SaveMeshLibrary("box.lib", mesh))
        return false;
    tools::SHeightfieldTerrain spec;
    spec.pagesPerSide = 1;
    spec.patchesPerPageSide = 2;
    spec.cellsPerPatchSide = 2;
    spec.height = [](float x, float z) { return 0.1f * x + 0.05f * z; };
    spec.terrainWater = true;
    spec.waterLevel = 2.0f;
    CVFileInMemory terrain;
    tools::WriteTerrainFile(terrain, tools::MakeHeightfieldTerrain(spec));
    return tools::SaveTerrainLibrary("land.vtr", terrain);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice() && StartFolder();
    static QuietClient* client = started ? new QuietClient : nullptr; // kept for the whole run
    if (!started || !client || size > UINT32_MAX)
        return 0;
    const fuzz_support::InFolder in(g_folder.c_str());
    Check(in.ok());
    gfx::recording::ClearCalls();
    g_MaterialManager.CreateDefaultMaterial();
    g_MeshManager.CreateDefaultMesh();
    g_Timer.frameTime = 0.1f;
    const size_t materialsBefore = g_MaterialManager.materials.size(); // the defaults' own

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));
    const int faultsBefore = CVEnvironmentManager::s_nLevelFaults;
    Check(g_EnvironmentManager.LoadLevel(stream, 1) == 1);
    // Read whole, and something of the level came of it.
    if (CVEnvironmentManager::s_nLevelFaults == faultsBefore &&
        (g_nParticleSystems > 0 || g_pTerrain || g_pSkyBox || g_3DObjectManager.objects.count > 0))
        fuzz_support::Accepted(data, size);
    Check(stream.cursor >= stream.data && stream.cursor <= stream.data + stream.size);
    Check(g_bReadingLevel == 0);

    g_EnvironmentManager.Update();
    Check(g_pWorldTree != nullptr);
    g_EnvironmentManager.UpdateFrame();
    Check(CVShadow::s_nQueued <= CVShadow::s_nShadowCount);
    g_EnvironmentManager.Render();
    g_EnvironmentManager.RenderParticleSystems();

    g_EnvironmentManager.ClearLevel();
    Check(g_pTerrain == nullptr && g_pSkyBox == nullptr && g_pWorldTree == nullptr);
    Check(g_nParticleSystems == 0 && g_ppParticleSystems == nullptr);
    Check(g_3DObjectManager.objects.count == 0);
    Check(CVShadow::s_nShadowCount == 0 && g_ShadowList.count == 0);
    Check(g_MeshManager.meshes.empty());
    // Only the defaults' materials are left: every record gave back what it took.
    Check(g_MaterialManager.materials.size() == materialsBefore);
    g_MeshManager.Release();
    g_MaterialManager.Release();
    CVTexture::ResetTextureCache();
    return 0;
}
