// The flight display over a drawn level on the OpenGL device in a real window (under Xvfb): a sky
// box, a ground slab, the first ring ahead and the plane, the arrow above the plane pointing at the
// ring, the display's panel with the time, rings and speed, and the throttle gauge at full thrust;
// then the intro's message panel over the same scene. Set PELORA_GFX_SHOTS to a folder to get each
// frame as a PNG.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/core/CVTimer.h"
#include "engine/gui/CVGuiFont.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVSkyBox.h"
#include "foundation/CVFileInMemory.h"
#include "game/CPLLevel.h"
#include "game/CPLMission.h"
#include "game/CPLPlane.h"
#include "input/CVInputManager.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/game/GameFixture.h"
#include "tests/game/GamePictures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tools/MeshWriter.h"
#include "tests/support/Display.h"

namespace
{
constexpr int kSize = 256;
constexpr uint32_t kClear = 0xFF000000u;
// Sky box faces right, left, up, bottom, front, back: a pale horizon, a blue zenith, green below.
constexpr uint32_t kSky[6] = {0x90B0E0u, 0x90B0E0u, 0x3060C0u, 0x306020u, 0x90B0E0u, 0x90B0E0u};
const char* const kSkyFiles[6] = {"rt.bmp", "lf.bmp", "up.bmp", "bt.bmp", "fr.bmp", "bk.bmp"};

// The arrow, 40 long along +y, in glowing yellow.
const char* const kArrow = R"(xof 0303txt 0032
Mesh {
 6; -5;0;0;, 5;0;0;, 0;40;0;, 0;0;-5;, 0;0;5;, 0;40;0;;
 4; 3;0,2,1;, 3;0,1,2;, 3;3,5,4;, 3;3,4,5;;
 MeshMaterialList { 1; 4; 0, 0, 0, 0;;
  Material { 1;1;0;1;; 0; 0;0;0;; 1;1;0;; }
 }
}
)";

// A library of one box mesh lit only by its ambient colour (the box has no normals).
void SaveBox(const char* path, math::Vector3 lo, math::Vector3 hi, math::ColorF ambient)
{
    tools::SMeshFileRecord record = game_test::BoxMesh(lo, hi);
    record.materials[0].record.hasMaterial = true;
    const float material[17] = {1, 1, 1, 1, ambient.r, ambient.g, ambient.b, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(material, material + 17, record.materials[0].record.material);
    CVFileInMemory bytes;
    tools::WriteMeshFile(bytes, record);
    ASSERT_TRUE(tools::SaveMeshLibrary(path, bytes));
}

class FlightDisplayPixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_hwnd = test_support::OpenPixelWindow("PeloraFlightTest", "flight", kSize);
    }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_flightpixel_"));
        gui_test::WriteFileBytes("bilder/arslefnt.bmp", game_test::BoxFontBmp());
        for (int f = 0; f < 6; ++f)
            gui_test::WriteFileBytes(kSkyFiles[f], game_test::PlainBmp(4, kSky[f]));
        std::filesystem::create_directories("object");
        std::ofstream("object/arrow.x") << kArrow;

        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, true));
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        g_LightManager.ApplyDefaultLight(); // ambient 0.4, lighting on
        g_MaterialManager.CreateDefaultMaterial();
        g_MeshManager.CreateDefaultMesh();
        g_InputManager.ReleaseAllKeys();
        g_Timer.frameTime = 0;

        ASSERT_NO_FATAL_FAILURE(
            SaveBox("ground.lib", {-3000, -12, -3000}, {3000, -10, 6000}, {0.6f, 1.2f, 0.4f, 1}));
        ASSERT_NO_FATAL_FAILURE(SaveBox("ring.lib", {-60, -60, -3}, {60, 60, 3}, {2.5f, 1.2f, 0, 1}));
        ASSERT_NO_FATAL_FAILURE(SaveBox("plane.lib", {-30, -8, -25}, {30, 8, 25}, {1.5f, 1.5f, 1.8f, 1}));
        ground = Add("ground.lib", "ground", {0, 0, 0}, 1);
        // ring01 .. ring03 behind the plane (passed), ring04 ahead, the rest far off.
        for (int i = 0; i < 7; ++i)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "ring%02d", i + 1);
            const math::Vector3 at = i < 3 ? math::Vector3(0, 60, -2000.0f * (i + 1))
                                           : math::Vector3(0, 60, 700 + 3000.0f * (i - 3));
            rings[i] = Add("ring.lib", name, at, 1);
        }
        player = Add("plane.lib", "player", {0, 10, 0}, 0);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(plane.Init("player"), 1);
        plane.Reset(); // the world matrix from the object's place
        plane.thrust = 1700;
        plane.speed = 41.2f;
    }

    void TearDown() override
    {
        if (!s_hwnd)
            return;
        mission.Release();
        if (g_Level.cameraTarget == &plane)
            g_Level.SetCameraTarget(nullptr);
        plane.Release();
        g_GuiManager.Release();
        g_3DObjectManager.Clear();
        g_MeshManager.Release();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    static CV3DObject* Add(const char* file, const char* name, math::Vector3 at, int isStatic)
    {
        CV3DObject* object = g_3DObjectManager.Add3DObjectFromFile(file, isStatic);
        if (!object)
            return nullptr;
        object->name = game_test::CopyName(name);
        object->position = at;
        object->UpdateMatrix();
        object->Update();
        return object;
    }

    // The level, the objects in view, then the GUI; read back as opaque RGB.
    std::vector<uint32_t> DrawFrame(const std::string& shot)
    {
        math::Matrix view, projection;
        Camera(&view, &projection);
        g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, kClear, 1.0f, 0);
        g_pD3DDevice->BeginScene();
        g_pD3DDevice->SetTransform(gfx::Transform::Projection, &projection);
        sky->Render(view);
        g_pD3DDevice->SetTransform(gfx::Transform::View, &view);
        g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::True);
        g_3DObjectManager.Update();
        for (CV3DObject* object : {ground, rings[3], player, mission.arrow})
            if (object)
                object->visible = 1; // what the world tree's visibility pass marks
        g_3DObjectManager.Render();
        g_GuiManager.Render();
        g_pD3DDevice->EndScene();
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

    static void Camera(math::Matrix* view, math::Matrix* projection)
    {
        const math::Vector3 eye(-100, 70, -160), at(0, 40, 300), up(0, 1, 0);
        math::MatrixLookAtLH(view, &eye, &at, &up);
        math::MatrixPerspectiveFovLH(projection, 3.14159265f / 3, 1.0f, 1.0f, 10000.0f);
    }

    // Where a world point lands in GUI coordinates (0..100, y down).
    static math::Vector2 OnScreen(math::Vector3 p)
    {
        math::Matrix view, projection;
        Camera(&view, &projection);
        const math::Matrix both = view * projection;
        math::Vector3 clip;
        math::Vec3TransformCoord(&clip, &p, &both);
        return {(clip.x + 1) * 50, (1 - clip.y) * 50};
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, float guiX, float guiY)
    {
        const int x = static_cast<int>(guiX / 100 * kSize);
        const int y = static_cast<int>(guiY / 100 * kSize);
        return pixels[static_cast<size_t>(y) * kSize + x];
    }
    static int R(uint32_t c) { return (c >> 16) & 0xFF; }
    static int G(uint32_t c) { return (c >> 8) & 0xFF; }
    static int B(uint32_t c) { return c & 0xFF; }

    // Pixels of the GUI rectangle for which `test` holds.
    template <typename F>
    static int Count(const std::vector<uint32_t>& pixels, float left, float top, float right, float bottom,
                     F test)
    {
        int n = 0;
        for (int y = static_cast<int>(top / 100 * kSize); y < static_cast<int>(bottom / 100 * kSize); ++y)
            for (int x = static_cast<int>(left / 100 * kSize); x < static_cast<int>(right / 100 * kSize); ++x)
                n += test(pixels[static_cast<size_t>(y) * kSize + x]) ? 1 : 0;
        return n;
    }

    static inline wnd::HWND s_hwnd = nullptr;
    CV3DObject* ground = nullptr;
    CV3DObject* rings[7] = {};
    CV3DObject* player = nullptr;
    CPLPlane plane;
    CPLMission mission;
    CVSkyBox* sky = nullptr;
};
} // namespace

TEST_F(FlightDisplayPixel, TheDisplayAndTheArrowShowOverTheLevel)
{
    CVSkyBox skyBox(kSkyFiles[0], kSkyFiles[1], kSkyFiles[2], kSkyFiles[3], kSkyFiles[4], kSkyFiles[5], 5.0f);
    sky = &skyBox;
    mission.Init(&plane, "Spieler");
    ASSERT_NE(mission.arrow, nullptr);
    ASSERT_NE(mission.hudText, nullptr);

    // The intro: the message panel lies over the scene's middle.
    mission.Update();
    const std::vector<uint32_t> intro = DrawFrame("flight_intro");
    const auto reddish = [](uint32_t c) { return R(c) > G(c) + 40 && R(c) > B(c) + 40; };
    EXPECT_GT(Count(intro, 21, 16, 79, 74, reddish), 0.8 * (58 * 58 * kSize * kSize / 10000));

    // In flight after 1:05.25 with three rings passed, at full thrust.
    mission.SetState(CPLMission::STATE_RUNNING);
    mission.timer->minutes = 1;
    mission.timer->seconds = 5.25f;
    for (int i = 0; i < 3; ++i) // the collision pass's calls for the rings passed
        rings[i]->collisionCallback(rings[i]->callbackData);
    mission.Update();
    EXPECT_STREQ(CPLMission::s_HudText, "00:01:05,250\nRinge: 3/7\n\nTempo:\n148 km/h");
    const std::vector<uint32_t> flight = DrawFrame("flight_display");

    // The sky above, the ground below, the orange ring ahead.
    EXPECT_EQ(At(flight, 50, 2), kSky[0] & 0xFFFFFFu);
    const auto orange = [](uint32_t c) { return R(c) > 110 && G(c) > 50 && G(c) < R(c) - 40 && B(c) < 30; };
    const math::Vector2 ringAt = OnScreen(rings[3]->position);
    EXPECT_TRUE(orange(At(flight, ringAt.x, ringAt.y))) << std::hex << At(flight, ringAt.x, ringAt.y);
    // The glowing yellow arrow hovers above the plane, its point towards the ring: yellow along its
    // axis from the base to near the point.
    const math::Matrix& arrow = *mission.arrow->worldMatrix;
    const math::Vector3 base(arrow._41, arrow._42, arrow._43), axis(arrow._21, arrow._22, arrow._23);
    EXPECT_EQ(base, plane.position + math::Vector3(0, 20, 0));
    const math::Vector3 toRing = rings[3]->position - base;
    EXPECT_GT(math::Vec3Dot(&axis, &toRing), 0.999f * math::Vec3Length(&toRing));
    const auto yellow = [](uint32_t c) { return R(c) > 220 && G(c) > 220 && B(c) < 60; };
    for (float along : {4.0f, 16.0f, 28.0f})
    {
        const math::Vector2 at = OnScreen(base + axis * along);
        EXPECT_GT(Count(flight, at.x - 1.5f, at.y - 1.5f, at.x + 1.5f, at.y + 1.5f, yellow), 0) << along;
    }
    EXPECT_EQ(Count(flight, 0, 0, 100, 100, yellow), Count(flight, 50, 40, 90, 75, yellow)); // nowhere else
    // No message panel while flying: its corner shows the scene.
    EXPECT_FALSE(reddish(At(flight, 22, 72)));
    // The display's red panel, with the yellow text on it.
    const uint32_t panel = At(flight, 97, 98);
    EXPECT_TRUE(reddish(panel)) << std::hex << panel;
    const auto ink = [](uint32_t c) { return R(c) > 180 && G(c) > 130 && B(c) < 60; };
    EXPECT_GT(Count(flight, 70, 80, 99, 99, ink), 150);
    // The gauge is green at full thrust, with its white marker at the top.
    const uint32_t bar = At(flight, 2, 96);
    EXPECT_GT(G(bar), R(bar) + 40) << std::hex << bar;
    const uint32_t marker = At(flight, 3.5f, 82.5f);
    EXPECT_GT(R(marker), R(bar) + 60) << std::hex << marker;
    EXPECT_GT(B(marker), B(bar) + 60) << std::hex << marker;
    EXPECT_EQ(At(flight, 3.5f, 89.5f), bar); // not at idle
}
