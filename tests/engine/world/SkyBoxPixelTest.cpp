// The sky box on the OpenGL device in a real window (under Xvfb): each direction of view shows the
// face of that side in its image's colour, whole and unculled, and moving the eye without turning
// it leaves the frame as it was. Set PELORA_GFX_SHOTS to a folder to get the frames as PNG files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVSkyBox.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tests/support/Display.h"

namespace
{
constexpr int kSize = 96;
constexpr uint32_t kClear = 0xFF000000u;
// Per face (right, left, up, bottom, front, back) a plain colour.
constexpr uint32_t kColours[6] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0xFF00FFu, 0x00FFFFu};
const char* const kFiles[6] = {"rt.bmp", "lf.bmp", "up.bmp", "bt.bmp", "fr.bmp", "bk.bmp"};

class SkyBoxPixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite() { s_hwnd = test_support::OpenPixelWindow("PeloraSkyTest", "sky", kSize); }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_skypixel_"));
        for (int f = 0; f < 6; ++f)
        {
            tools::BmpImage image;
            image.width = image.height = 4;
            image.pixels.assign(16, kColours[f]);
            const tools::Bytes bytes = tools::WriteBmp(image);
            std::ofstream(kFiles[f], std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }

        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, true));
        CVTexture::ResetTextureCache();
        g_LightManager.ApplyDefaultLight(); // ambient 0.4, lighting on
        g_MaterialManager.CreateDefaultMaterial();
        g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::True);
        math::Matrix projection;
        math::MatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 0.1f, 100.0f);
        g_pD3DDevice->SetTransform(gfx::Transform::Projection, &projection);
    }

    void TearDown() override
    {
        if (!s_hwnd)
            return;
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    static math::Matrix View(math::Vector3 eye, math::Vector3 direction, math::Vector3 up)
    {
        const math::Vector3 at{eye.x + direction.x, eye.y + direction.y, eye.z + direction.z};
        math::Matrix view;
        math::MatrixLookAtLH(&view, &eye, &at, &up);
        return view;
    }

    std::vector<uint32_t> DrawFrame(CVSkyBox& box, const math::Matrix& view, const std::string& shotName)
    {
        g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, kClear, 1.0f, 0);
        g_pD3DDevice->BeginScene();
        box.Render(view);
        g_pD3DDevice->EndScene();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_EQ(gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height), gfx::Result::Ok);
        EXPECT_EQ(width, kSize);
        EXPECT_EQ(height, kSize);
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        test_support::KeepShot(shotName, pixels, kSize, kSize);
        return pixels;
    }

    static inline wnd::HWND s_hwnd = nullptr;
};
} // namespace

TEST_F(SkyBoxPixel, EachDirectionShowsItsFaceWhereverTheEyeStands)
{
    CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 5.0f);
    ASSERT_NE(box.vertexBuffer, nullptr);

    struct Case
    {
        const char* name;
        math::Vector3 direction, up;
        int face;
    };
    // With a 90-degree view straight at a face, that face fills the frame.
    const Case cases[] = {
        {"front", {0, 0, 1}, {0, 1, 0}, 4},  {"back", {0, 0, -1}, {0, 1, 0}, 5},
        {"plus_x", {1, 0, 0}, {0, 1, 0}, 1}, {"minus_x", {-1, 0, 0}, {0, 1, 0}, 0},
        {"up", {0, 1, 0}, {0, 0, 1}, 2},     {"down", {0, -1, 0}, {0, 0, 1}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> atOrigin = DrawFrame(box, View({0, 0, 0}, c.direction, c.up), c.name);
        ASSERT_EQ(atOrigin.size(), static_cast<size_t>(kSize * kSize));
        int faceColour = 0;
        for (uint32_t p : atOrigin)
            faceColour += p == kColours[c.face] ? 1 : 0;
        // Edges may blend with the neighbours; nearly every pixel is the face's own colour.
        EXPECT_GT(faceColour, kSize * kSize * 9 / 10);
        EXPECT_EQ(atOrigin[(kSize / 2) * kSize + kSize / 2], kColours[c.face]);

        // Far away from the origin the sky looks the same.
        const std::vector<uint32_t> away =
            DrawFrame(box, View({250, -40, 1200}, c.direction, c.up), std::string(c.name) + "_away");
        EXPECT_EQ(away, atOrigin);
    }

    // Turned half-way between two faces, both show, split down the middle.
    const std::vector<uint32_t> between = DrawFrame(box, View({3, 4, 5}, {1, 0, 1}, {0, 1, 0}), "between");
    EXPECT_EQ(between[(kSize / 2) * kSize + kSize / 4], kColours[4]);     // front on the left
    EXPECT_EQ(between[(kSize / 2) * kSize + 3 * kSize / 4], kColours[1]); // +x on the right
}
