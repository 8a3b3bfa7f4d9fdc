// A small generated terrain on the OpenGL device in a real window (under Xvfb): 2 x 2 pages of
// 4 x 4 patches shaped as a bowl, with the terrain-wide water, seen from a fixed camera through
// the world tree's visibility pass. The ground shows where it lies above the water, the water
// where the ground dips under it, and no patch is drawn twice. Set PELORA_GFX_SHOTS to a folder
// to get each read-back as a PNG.

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVSceneObject.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVTerrainPage.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWorldTree.h"
#include "foundation/CVFileInMemory.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tools/TerrainWriter.h"
#include "tests/support/Display.h"

namespace
{

constexpr int kSize = 128;
constexpr uint32_t kSky = 0x000000u;
constexpr uint32_t kGround = 0x30A040u; // the vertices above the water
constexpr uint32_t kShore = 0x806020u;  // the vertices below it, hidden by the water
constexpr uint32_t kWater = 0x2050C0u;  // the water texture
constexpr float kWaterLevel = 12.0f;

float Bowl(float x, float z)
{
    const float dx = x - 256.0f, dz = z - 256.0f;
    return 0.0003f * (dx * dx + dz * dz);
}

void WriteImage(const char* file, uint32_t colour)
{
    tools::BmpImage image;
    image.width = image.height = 4;
    image.pixels.assign(16, colour);
    const tools::Bytes bytes = tools::WriteBmp(image);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Near(uint32_t actual, uint32_t expected, int tolerance = 6)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class TerrainPixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_hwnd = test_support::OpenPixelWindow("PeloraTerrainTest", "terrain", kSize);
    }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_terrainpixel_"));
        // Stage 0 white and stage 1 mid grey (doubled: 1.0): the ground shows its vertex colours.
        WriteImage("white.bmp", 0xFFFFFFu);
        WriteImage("grey.bmp", 0x808080u);
        WriteImage("water.bmp", kWater);

        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, true));
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        g_MaterialManager.CreateDefaultMaterial();
        g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::True);

        savedCamera_ = g_Camera;
        const math::Vector3 eye{256, 420, -200}, at{256, 0, 256}, up{0, 1, 0};
        math::MatrixLookAtLH(&g_pCamera->view, &eye, &at, &up);
        math::MatrixPerspectiveFovLH(&g_pCamera->projection, 3.14159265f / 3, 1.0f, 1.0f, 3000.0f);
        g_pCamera->position = eye;
        g_pCamera->ExtractFrustum();
        g_pCamera->SetTransforms();
    }

    void TearDown() override
    {
        if (!s_hwnd)
            return;
        delete terrain_;
        terrain_ = nullptr;
        g_Camera = savedCamera_;
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        ReleaseOpenGlDevice();
        g_fWaterLevel = 0.0f;
        CloseFolderAndLog();
    }

    void LoadTerrain()
    {
        tools::SHeightfieldTerrain spec;
        spec.height = Bowl;
        spec.color = [](float x, float z)
        { return 0xFF000000u | (Bowl(x, z) >= kWaterLevel ? kGround : kShore); };
        spec.waterLevel = kWaterLevel;
        spec.terrainWater = true;
        spec.waterTexture = "water.bmp";
        spec.waterAlpha = 255;
        tools::SMaterialRecord material;
        for (const char* file : {"white.bmp", "grey.bmp"})
        {
            tools::SMaterialSlot slot;
            slot.fileName = file;
            material.slots.push_back(slot);
        }
        spec.pageMaterial = material;
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        ASSERT_TRUE(tools::SaveTerrainLibrary("bowl.vtr", bytes));
        terrain_ = new CVTerrainManager("bowl");
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        terrain_->SetScale({1, 1, 1});
    }

    // The visibility pass of a tree built as the environment does it; every patch in view is
    // queued with its page.
    void MarkVisible(CVWorldTree& tree)
    {
        float box[6];
        terrain_->GetBoundingBox(box);
        const float span = box[4] - box[1];
        std::vector<CVSceneObject*> objects;
        terrain_->CollectPatches(&objects);
        tree.Build({box[0], box[1], box[2], box[3], box[1] + 3 * span, box[5]},
                   terrain_->pagesPerSide * terrain_->patchesPerSide / 2, 0, span);
        tree.AddObjects(objects.data(), static_cast<int>(objects.size()));
        tree.UpdateVisibility();
    }

    std::vector<uint32_t> Read(const std::string& shot)
    {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_EQ(gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height), gfx::Result::Ok);
        EXPECT_EQ(width, kSize);
        EXPECT_EQ(height, kSize);
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        test_support::KeepShot(shot, pixels, kSize, kSize);
        return pixels;
    }

    // Where a world point lands in the frame.
    static void ToScreen(math::Vector3 p, int* x, int* y)
    {
        math::Matrix vp;
        math::MatrixMultiply(&vp, &g_pCamera->view, &g_pCamera->projection);
        math::Vector3 clip;
        math::Vec3TransformCoord(&clip, &p, &vp);
        *x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSize);
        *y = static_cast<int>((1.0f - clip.y) * 0.5f * kSize);
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, math::Vector3 p)
    {
        int x = 0, y = 0;
        ToScreen(p, &x, &y);
        EXPECT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << p.x << "," << p.z;
        return pixels[size_t(y) * kSize + x];
    }

    static inline wnd::HWND s_hwnd = nullptr;
    CVCamera savedCamera_;
    CVTerrainManager* terrain_ = nullptr;
};

TEST_F(TerrainPixel, GroundAboveWaterBelowAndNoPatchTwice)
{
    ASSERT_NO_FATAL_FAILURE(LoadTerrain());

    // Frame 1: the ground alone, added onto black. A patch queued by several cells of the world
    // tree and drawn more than once would show brighter than its vertex colour.
    CVWorldTree tree;
    MarkVisible(tree);
    // A deeper tree, or a patch on a cell boundary, marks a patch from several cells.
    std::vector<CVSceneObject*> patches;
    terrain_->CollectPatches(&patches);
    for (CVSceneObject* patch : patches)
        patch->SetVisible();
    int queued = 0;
    for (CVTerrainPage* page : terrain_->pages)
        queued += page->queueCount;
    EXPECT_EQ(queued, 64); // the whole terrain is in view, each patch once

    g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000u | kSky,
                        1.0f, 0);
    g_pD3DDevice->BeginScene();
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::One);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::One);
    const math::Vector3 eye = g_pCamera->position;
    EXPECT_EQ(terrain_->Render(&eye), 64 * 32);
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    g_pD3DDevice->EndScene();
    const std::vector<uint32_t> ground = Read("terrain_ground_additive");
    // Between the two vertex colours the rasteriser blends; nothing may be brighter than the
    // brighter of them in any channel, which a second draw of a patch would be.
    int groundPixels = 0, shorePixels = 0, tooBright = 0;
    for (uint32_t p : ground)
    {
        groundPixels += Near(p, kGround) ? 1 : 0;
        shorePixels += Near(p, kShore) ? 1 : 0;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            const uint32_t limit = std::max((kGround >> shift) & 0xFF, (kShore >> shift) & 0xFF) + 6;
            tooBright += ((p >> shift) & 0xFF) > limit ? 1 : 0;
        }
    }
    EXPECT_GT(groundPixels, kSize * kSize / 8);
    EXPECT_GT(shorePixels, kSize * kSize / 20);
    EXPECT_EQ(tooBright, 0);
    EXPECT_TRUE(Near(At(ground, {256, 0, 256}), kShore));

    // Frame 2: ground and water as the environment draws them.
    tree.UpdateVisibility();
    g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000u | kSky,
                        1.0f, 0);
    g_pD3DDevice->BeginScene();
    terrain_->Render(&eye);
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
    terrain_->RenderWater(eye.y);
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
    g_pD3DDevice->EndScene();
    const std::vector<uint32_t> scene = Read("terrain_with_water");

    struct Probe
    {
        const char* what;
        math::Vector3 at;
        uint32_t colour;
    };
    const Probe probes[] = {
        {"the bowl's bottom is under water", {256, 0, 256}, kWater},
        {"half-way to the shore", {256, 0, 150}, kWater},
        {"the near rim", {256, Bowl(256, 20), 20}, kGround},
        {"the far left corner", {30, Bowl(30, 480), 480}, kGround},
        {"the right rim", {490, Bowl(490, 256), 256}, kGround},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(At(scene, p.at), p.colour)) << p.what << ": " << std::hex << At(scene, p.at);
    // Around the terrain the terrain-wide water reaches to the top of the frame.
    EXPECT_TRUE(Near(scene[0], kWater));
    EXPECT_TRUE(Near(scene[kSize - 1], kWater));
    int water = 0;
    for (uint32_t p : scene)
        water += Near(p, kWater) ? 1 : 0;
    EXPECT_GT(water, kSize * kSize / 20);
}

} // namespace
