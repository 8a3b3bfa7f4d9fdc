// A Dxt1 texture record on an OpenGL device whose driver cannot sample DXT1 blocks: the blocks are
// decoded into a 32-bit texture, which draws their colours, and the log says so once. Set
// PELORA_GFX_SHOTS to a folder to get the frame as a PNG file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/support/Display.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/MaterialWriter.h"

namespace
{

constexpr int kSize = 64;
constexpr uint32_t kClear = 0xFF203040;

// One DXT1 block of a single colour: both ends that colour (R5G6B5), every index 0.
std::vector<uint8_t> SolidBlock(uint16_t colour)
{
    return {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0};
}

class TextureRecordPixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_hwnd = test_support::OpenPixelWindow("PeloraRecordTest", "record", kSize);
    }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_recordpixel_"));
        gfx::HideGlExtension("GL_EXT_texture_compression_s3tc");
        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, false));
        CVTexture::ResetTextureCache();
        g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
    }

    void TearDown() override
    {
        gfx::HideGlExtension(nullptr);
        if (!s_hwnd)
            return;
        CVTexture::ResetTextureCache();
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    static inline wnd::HWND s_hwnd = nullptr;
};

TEST_F(TextureRecordPixel, Dxt1RecordWithoutS3tcDrawsItsColours)
{
    // 8 × 8 texels, four blocks: red and green above, blue and white below. The record stores 8 rows
    // of 16 bytes, of which the first two are the rows of blocks.
    tools::STextureRecord record;
    record.name = "bilder\\vier.dds";
    record.hasImage = true;
    record.format = gfx::Format::Dxt1;
    record.width = 8;
    record.height = 8;
    record.bytesPerPixel = 2;
    for (uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF})
    {
        const std::vector<uint8_t> block = SolidBlock(colour);
        record.pixels.insert(record.pixels.end(), block.begin(), block.end());
    }
    record.pixels.resize(8 * 16, 0);
    record.unique = 1;
    CVFileInMemory stream;
    tools::WriteTextureRecord(stream, record);
    stream.cursor = stream.data;

    CVTexture texture;
    ASSERT_TRUE(texture.LoadFromFile(stream));
    ASSERT_NE(texture.texture, nullptr);
    gfx::SurfaceDesc desc{};
    ASSERT_EQ(texture.texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
    EXPECT_EQ(desc.Format, gfx::Format::A8R8G8B8);
    EXPECT_EQ(CountLog("WARNUNG in CVTexture::LoadFromFile(): Textur bilder\\vier.dds ist DXT1"), 1);

    struct XyzTex
    {
        float x, y, z, u, v;
    };
    const XyzTex quad[] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {-1, -1, 0.5f, 0, 1},
                           {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    gfx::VertexBuffer* vb = nullptr;
    ASSERT_EQ(g_pD3DDevice->CreateVertexBuffer(sizeof quad, 0, 0x102, gfx::Pool::Managed, &vb, nullptr),
              gfx::Result::Ok);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), gfx::Result::Ok);
    std::memcpy(p, quad, sizeof quad);
    vb->Unlock();
    g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target, kClear, 1.0f, 0);
    CVTexture::SetTexture(&texture);
    g_pD3DDevice->SetStreamSource(0, vb, 0, sizeof(XyzTex));
    g_pD3DDevice->SetFVF(0x102);
    EXPECT_EQ(g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2), gfx::Result::Ok);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_EQ(test_support::ReadShot(g_pD3DDevice, "record-dxt1-without-s3tc", pixels, w, h),
              gfx::Result::Ok);
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
    const struct
    {
        int x, y;
        uint32_t rgb;
    } quarters[] = {{16, 16, 0xFF0000}, {48, 16, 0x00FF00}, {16, 48, 0x0000FF}, {48, 48, 0xFFFFFF}};
    for (const auto& q : quarters)
        EXPECT_EQ(pixels[size_t(q.y) * kSize + q.x] & 0xFFFFFFu, q.rgb) << q.x << "," << q.y;

    CVTexture::SetTexture(nullptr);
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    texture.Release();
}

} // namespace
