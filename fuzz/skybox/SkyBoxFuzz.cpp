// Arbitrary bytes as a run of sky-box blocks read into one sky box on the recording device. A
// refused block leaves the cursor at the end of the stream (nothing of it is taken for a next
// section) and no new buffer; an accepted one has its buffer and draws. When the box is gone
// every material, texture and buffer it took is given back.

#include <cstdint>
#include <cstring>

#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/world/CVSkyBox.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{
constexpr int kMaxBlocks = 4;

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
    const uint8_t* end = stream.data + stream.size;

    {
        CVSkyBox box;
        for (int block = 0; block < kMaxBlocks && stream.cursor < end; ++block)
        {
            gfx::VertexBuffer* before = box.vertexBuffer;
            const int read = box.LoadFromFile(stream);
            Check(stream.cursor <= end);
            if (!read)
            {
                Check(stream.cursor == end);
                Check(box.vertexBuffer == before);
                break;
            }
            Check(box.vertexBuffer != nullptr);
            if (block == 0)
                fuzz_support::Accepted(data, size);
            math::Matrix view;
            math::MatrixIdentity(&view);
            view._41 = 3.0f;
            box.Render(view);
        }
    }
    // The device holds a reference on what is bound; unbind so the counts below see only ours.
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    Check(g_MaterialManager.materials.empty() && g_MaterialManager.textures.empty() &&
          g_MaterialManager.d3dMaterials.empty());
    g_MaterialManager.Release();
    Check(gfx::recording::LiveResources() == 0);
    gfx::recording::ClearCalls();
    return 0;
}
