// Arbitrary bytes as water-patch records read one after another into a water, as a terrain's
// page water reads them. Refused records take no patch; the accepted ones must fit the buffers
// exactly once each, draw, and be given back.

#include <cstdint>
#include <cstring>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVTimer.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWaterPatch.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{

// This caps the records read from one input.
constexpr int kMaxRecords = 64;

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice();
    if (!started || size > UINT32_MAX)
        return 0;

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    CVWaterManager water;
    for (int i = 0; i < kMaxRecords; ++i)
    {
        // A record is a float followed by kVertexBytes. A refused one may use up at most the
        // float.
        const uint8_t* before = stream.cursor;
        CVWaterPatch* patch = water.AddWaterPatch(stream);
        if (!patch)
        {
            Check(stream.cursor <= before + sizeof(float));
            break;
        }
        // An accepted record uses up exactly one float plus kVertexBytes.
        Check(stream.cursor == before + sizeof(float) + CVWaterPatch::kVertexBytes);
    }
    Check(water.patchCount == static_cast<int>(water.patchList.size()));
    if (water.patchCount > 0)
        fuzz_support::Accepted(data, size);
    water.InitBuffers(0.4f, 0.8f);
    // Every patch is added twice. The second call must not take a new slot, so 3 patches give 6
    // calls and slotCount 3, or 0 when there is no vertex buffer.
    for (int pass = 0; pass < 2; ++pass)
        for (CVWaterPatch* patch : water.patchList)
            patch->AddToManager();
    Check(water.slotCount == (water.vertexBuffer ? water.patchCount : 0));
    {
        // The slots are already full, so a patch outside the list must get slot -1. It is
        // destroyed before Render.
        CVWaterPatch spare;
        spare.manager = &water;
        spare.AddToManager();
        Check(spare.slot == -1);
    }
    // A fixed frame time makes Render advance by the same step on every input.
    g_Timer.frameTime = 0.1f;
    water.Render();

    // Unbinding first lets Release and the live count see only what the water itself holds.
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    g_pD3DDevice->SetIndices(nullptr);
    water.Release();
    CVMesh::ResetVBCache();
    g_MaterialManager.Release();
    Check(gfx::recording::LiveResources() == 0);
    gfx::recording::ClearCalls();
    return 0;
}
