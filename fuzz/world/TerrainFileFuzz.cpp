// Arbitrary bytes as a terrain entry on the recording device. A terrain the reader accepts must be
// whole (every page placed, every patch on a page with a tree) and must survive scaling, the
// height query anywhere, drawing and its water; a refused one must leave nothing behind. Either
// way every buffer and material is given back and the water height points home again.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVSceneObject.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVTerrainPage.h"
#include "engine/world/CVTerrainPatch.h"
#include "engine/world/CVWaterManager.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Checks that an accepted terrain is whole, then drives it through scaling, height queries,
// drawing and its water. The pages form an n by n grid, and the patch grid has n times
// s_nPatchesPerPageSide patches on a side. For example, n = 2 gives 4 pages.
void Exercise(CVTerrainManager& terrain)
{
    const int n = terrain.pagesPerSide;
    Check(n >= 1 && terrain.pages.size() == static_cast<size_t>(n) * n);
    Check(terrain.patchesPerSide == n * CVTerrainManager::s_nPatchesPerPageSide);
    const int patchCount = terrain.patchesPerSide * terrain.patchesPerSide;
    for (int k = 0; k < patchCount; ++k)
        Check(terrain.patches[k].page != nullptr && terrain.patches[k].tree != nullptr);

    std::vector<CVSceneObject*> list;
    terrain.CollectPatches(&list);
    // CollectPatches must hand over each patch exactly once, with none left out.
    Check(list.size() == static_cast<size_t>(patchCount));
    float box[6];
    // box[3] and box[5] serve below as the x and z of the far corner. The box is taken before any
    // scaling, so the probes can land off a rescaled terrain.
    terrain.GetBoundingBox(box);

    for (const math::Vector3 scale : {math::Vector3{2, 3, 2}, math::Vector3{0.5f, 1, 0.25f}})
    {
        terrain.SetScale(scale);
        // The probes are the origin, the middle, the far corner and a point far outside. Every one
        // must still yield exactly one triangle.
        const float probes[][2] = {{0, 0}, {box[3] * 0.5f, box[5] * 0.5f}, {box[3], box[5]}, {-1e30f, 1e30f}};
        for (const auto& probe : probes)
        {
            // The probe starts at a height of 1e6, far above any ground.
            math::Vector3 point{probe[0], 1e6f, probe[1]};
            math::Vector3 triangle[3];
            Check(terrain.GetHeights(&point, 1, triangle) == 1);
        }
    }

    for (CVSceneObject* patch : list)
    {
        // SetVisible runs twice on the same patch. The check after Render demands that every
        // page's queue ends up empty all the same.
        patch->SetVisible();
        patch->SetVisible();
    }
    const math::Vector3 eye{0, 0, 0};
    terrain.Render(&eye);
    for (CVTerrainPage* page : terrain.pages)
        Check(page->queueCount == 0);
    terrain.RenderWater(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice();
    // Attach takes a 32-bit size, so larger inputs are skipped.
    if (!started || size > UINT32_MAX)
        return 0;
    g_MaterialManager.CreateDefaultMaterial();

    CVFileInMemory stream;
    // At least one byte is allocated, so an empty input still gets a real buffer.
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    {
        // This scope makes the terrain's destructor run before the checks on the water height and
        // the live resources.
        CVTerrainManager terrain;
        if (terrain.LoadFromStream(stream))
        {
            Check(CVTerrainManager::s_bValid == 1);
            fuzz_support::Accepted(data, size);
            Exercise(terrain);
        }
        else
        {
            // A refused load must leave no pages, no patches and no water.
            Check(CVTerrainManager::s_bValid == 0);
            Check(terrain.pages.empty() && terrain.patches == nullptr && terrain.water == nullptr);
        }
    }
    Check(g_pWaterHeight == &g_fWaterLevel);

    // The device keeps whatever is bound: the stream, the indices and 8 texture stages. These are
    // unbound, and the vertex-buffer cache is reset, before the live count must reach 0.
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    g_pD3DDevice->SetIndices(nullptr);
    for (uint32_t stage = 0; stage < 8; ++stage)
        g_pD3DDevice->SetTexture(stage, nullptr);
    CVMesh::ResetVBCache();
    g_MaterialManager.Release();
    Check(gfx::recording::LiveResources() == 0);
    // This drops the recorded calls, so they do not pile up across inputs.
    gfx::recording::ClearCalls();
    return 0;
}
