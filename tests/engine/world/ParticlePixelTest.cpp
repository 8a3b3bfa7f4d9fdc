// Explosions and smoke on the OpenGL device in a real window (under Xvfb): the explosion's billboard
// shows its frames centred on its position and facing the camera, its debris flies around that
// point after the frames have played, and a smoke column rises above its emitter and darkens what
// lies behind it. Set PELORA_GFX_SHOTS to a folder to get every read-back as a PNG.

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/core/CVTimer.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVBillboard.h"
#include "engine/world/CVDebrisSystem.h"
#include "engine/world/CVExplosion.h"
#include "engine/world/CVSmokeSystem.h"
#include "engine/world/CVTextureAnimation.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/os/Random.h"
#include "tests/engine/material/MaterialTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tests/support/Display.h"

namespace
{
constexpr int kSize = 128;
constexpr float kPi = 3.14159265f;

void WriteImage(const std::string& path, uint32_t colour)
{
    tools::BmpImage image;
    image.width = image.height = 4;
    image.pixels.assign(16, colour);
    mat_test::WriteFileBytes(path, tools::WriteBmp(image));
}

// Frame colours: even frames red, odd frames green, so that a frame step shows.
constexpr uint32_t kRed = 0xFF0000u, kGreen = 0x00FF00u;

class ParticlePixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_hwnd = test_support::OpenPixelWindow("PeloraParticleTest", "particles", kSize);
    }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_particlepixel_"));
        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, true));
        CVTexture::ResetTextureCache();
        g_LightManager.ApplyDefaultLight();
        g_MaterialManager.CreateDefaultMaterial();
        g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::True);
        math::Matrix projection;
        math::MatrixPerspectiveFovLH(&projection, kPi / 2, 1.0f, 1.0f, 500.0f);
        g_pD3DDevice->SetTransform(gfx::Transform::Projection, &projection);
        savedView_ = g_Camera.view;
        savedFrameTime_ = g_Timer.frameTime;
        os::srand(4);
    }

    void TearDown() override
    {
        if (!s_hwnd)
            return;
        while (g_EffectList.count > 0)
            DeleteEffect(g_EffectList.data[0]);
        CVParticleSystem::InvalidateDeviceObjects();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        g_Camera.view = savedView_;
        g_Timer.frameTime = savedFrameTime_;
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    static void LookAt(math::Vector3 eye, math::Vector3 at)
    {
        const math::Vector3 up{0.0f, 1.0f, 0.0f};
        math::MatrixLookAtLH(&g_Camera.view, &eye, &at, &up);
        g_pD3DDevice->SetTransform(gfx::Transform::View, &g_Camera.view);
        CVBillboard::SetupBillboardMatrix();
    }

    // Where a world point lands on the screen, in pixels from the top left.
    static void Project(const math::Vector3& p, int& x, int& y)
    {
        math::Vector3 v;
        math::Vec3TransformCoord(&v, &p, &g_Camera.view);
        // 90 degrees: x / z and y / z run from -1 to 1 across the window.
        x = static_cast<int>((v.x / v.z + 1.0f) * 0.5f * kSize);
        y = static_cast<int>((1.0f - v.y / v.z) * 0.5f * kSize);
    }

    template <typename Draw> std::vector<uint32_t> Frame(uint32_t clear, Draw draw, const std::string& shot)
    {
        g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, clear, 1.0f, 0);
        g_pD3DDevice->BeginScene();
        draw();
        g_pD3DDevice->EndScene();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_EQ(gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height), gfx::Result::Ok);
        EXPECT_EQ(width, kSize);
        EXPECT_EQ(height, kSize);
        pixels.resize(size_t(kSize) * kSize);
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        test_support::KeepShot(shot, pixels, kSize, kSize);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kSize + x];
    }

    static inline wnd::HWND s_hwnd = nullptr;
    math::Matrix savedView_;
    float savedFrameTime_ = 0.0f;
};

} // namespace

TEST_F(ParticlePixel, AnExplosionShowsItsFramesFacingTheCameraAndThenItsDebris)
{
    for (int i = 1; i <= 8; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "bilder/exp%04i.bmp", i);
        WriteImage(name, i % 2 ? kRed : kGreen); // file 1 is frame 0
    }
    WriteImage("bilder/expart.bmp", 0xFFFFFFu);
    CVExplosion* explosion =
        CreateExplosion(30.0f, 40.0f, "bilder\\exp", "bmp", 8, "bilder\\expart.bmp", 15.0f, nullptr);
    ASSERT_EQ(explosion->animation->frameCount, 8);
    const math::Vector3 where{10.0f, 5.0f, 0.0f};
    explosion->SetPosition(where);
    explosion->Start();

    // From the side and above: the quad still faces the eye, 30 by 40 units at a distance of 70.
    const math::Vector3 eye{10.0f + 70.0f * std::sin(0.6f), 25.0f, -70.0f * std::cos(0.6f)};
    LookAt(eye, where);
    int cx = 0, cy = 0;
    Project(where, cx, cy);
    EXPECT_NEAR(cx, kSize / 2, 1);
    EXPECT_NEAR(cy, kSize / 2, 1);

    g_Timer.frameTime = 1.0f / 16.0f;
    const std::vector<int> frameShown = {0, 0, 1, 2};
    for (size_t f = 0; f < frameShown.size(); ++f)
    {
        SCOPED_TRACE(f);
        const std::vector<uint32_t> pixels = Frame(
            0xFF000000u, [&] { explosion->Render(); }, "explosion_frame" + std::to_string(f));
        const uint32_t expected = frameShown[f] % 2 ? kGreen : kRed;
        // Half widths on screen: 15 / 70 and 20 / 70 of the half window, less the tilt.
        const int hw = static_cast<int>(15.0f / 70.0f * kSize / 2),
                  hh = static_cast<int>(20.0f / 70.0f * kSize / 2);
        int inside = 0, total = 0;
        for (int y = cy - hh + 3; y <= cy + hh - 3; ++y)
            for (int x = cx - hw + 3; x <= cx + hw - 3; ++x)
            {
                ++total;
                inside += At(pixels, x, y) == expected ? 1 : 0;
            }
        EXPECT_GT(inside, total * 9 / 10); // the debris may cover a few
        // Nothing of the frame beyond the quad.
        EXPECT_EQ(At(pixels, cx - hw - 4, cy), 0u);
        EXPECT_EQ(At(pixels, cx + hw + 4, cy), 0u);
        EXPECT_EQ(At(pixels, cx, cy - hh - 4), 0u);
        EXPECT_EQ(At(pixels, cx, cy + hh + 4), 0u);
    }

    // Play the frames out; then only the debris is left, scattered around the explosion.
    for (int i = 0; i < 8; ++i)
        explosion->Render();
    ASSERT_EQ(explosion->billboard->visible, 0);
    ASSERT_GT(explosion->debris->GetLiveCount(), 0);
    LookAt({10.0f, 5.0f, -60.0f}, where);
    // A dark blue background, so that even the black fragments show.
    constexpr uint32_t kBlue = 0x000040u;
    const std::vector<uint32_t> debris = Frame(
        0xFF000000u | kBlue, [&] { explosion->Render(); }, "explosion_debris");
    int lit = 0, frameColoured = 0, left = 0, right = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint32_t p = At(debris, x, y);
            if (p == kBlue)
                continue;
            ++lit;
            frameColoured += p == kRed || p == kGreen ? 1 : 0;
            (x < kSize / 2 ? left : right) += 1;
        }
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, kSize * kSize / 10);
    EXPECT_EQ(frameColoured, 0);
    EXPECT_GT(left, 0); // thrown out to both sides
    EXPECT_GT(right, 0);
}

TEST_F(ParticlePixel, ASmokeColumnRisesAboveItsEmitterAndDarkensTheBackground)
{
    WriteImage("bilder/smokepart.bmp", 0xC0C0C0u);
    CVSmokeSystem smoke;
    const math::Vector3 emitter{0.0f, -15.0f, 0.0f};
    smoke.SetPosition(emitter);
    LookAt({0.0f, 0.0f, -45.0f}, {0.0f, 0.0f, 0.0f});
    g_Timer.frameTime = 0.1f;
    for (int i = 0; i < 60; ++i)
        smoke.Render(); // no scene: only the particles advance
    ASSERT_GT(smoke.GetLiveCount(), 30);

    const std::vector<uint32_t> pixels = Frame(
        0xFFFFFFFFu, [&] { smoke.Render(); }, "smoke_column");
    int ex = 0, ey = 0;
    Project(emitter, ex, ey);
    int darkAbove = 0, darkBelow = 0, coloured = 0, topmost = kSize;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint32_t p = At(pixels, x, y);
            if (p == 0xFFFFFFu)
                continue;
            const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            coloured += (r != g || g != b) ? 1 : 0;
            EXPECT_LE(r, 0xC2u); // at most the texture's grey: multiplied into the white
            (y < ey - 2 ? darkAbove : darkBelow) += 1;
            topmost = std::min(topmost, y);
        }
    EXPECT_EQ(coloured, 0);      // grey on white stays grey
    EXPECT_GT(darkAbove, 200);   // a column of puffs
    EXPECT_LT(darkBelow, 40);    // only the newest puffs around the emitter
    EXPECT_LT(topmost, ey - 25); // rising several units a second for seconds
    // It drifts toward +x (and +z, away from the eye): more of it right of the emitter.
    int leftOf = 0, rightOf = 0;
    for (int y = 0; y < ey; ++y)
        for (int x = 0; x < kSize; ++x)
            if (At(pixels, x, y) != 0xFFFFFFu)
                (x < ex ? leftOf : rightOf) += 1;
    EXPECT_GT(rightOf, leftOf);
}
