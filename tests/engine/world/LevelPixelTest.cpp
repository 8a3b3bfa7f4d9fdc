// A whole level through the engine's real frame loop on the OpenGL device (under Xvfb): the sample
// level of tools/ (a sloping terrain of 2 x 2 pages with terrain-wide water, a sky box, a static
// red box, a moving yellow box with a blob shadow, a smoke column) is loaded in the start event,
// the loop runs from a fixed camera, and the last frame is read back: sky above the horizon, green
// ground, blue water, both boxes, the shadow on the ground under the yellow box and the smoke where
// its emitter is. The shutdown after it warns about nothing still referred. Set
// PELORA_GFX_SHOTS to a folder to get the frame as a PNG.

#include "tests/engine/core/EngineTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVSkyBox.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVWaterManager.h"
#include "foundation/CVFileInMemory.h"
#include "tests/support/PixelShots.h"
#include "tools/SampleLevel.h"
#include "tests/support/Display.h"

namespace
{

using tools::SSampleLevel;
const SSampleLevel kLevel;
constexpr int kPasses = 30;
constexpr double kFrameSeconds = 0.05;

struct Pixel
{
    int x, y;
};

// Where the camera of the frame puts a world point; false behind the eye.
bool Project(const math::Vector3& p, int width, int height, Pixel& out)
{
    const math::Matrix viewProjection = g_Camera.view * g_Camera.projection;
    math::Vector4 clip;
    math::Vec3Transform(&clip, &p, &viewProjection);
    if (clip.w <= 0.0f)
        return false;
    out.x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width));
    out.y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height));
    return out.x >= 0 && out.y >= 0 && out.x < width && out.y < height;
}

int Red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
int Green(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}
bool Near(uint32_t a, uint32_t b, int tolerance = 24)
{
    return std::abs(Red(a) - Red(b)) <= tolerance && std::abs(Green(a) - Green(b)) <= tolerance &&
           std::abs(Blue(a) - Blue(b)) <= tolerance;
}
std::string Hex(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", c & 0xFFFFFFu);
    return text;
}

class LevelPixel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !wnd::Init(wnd::Backend::Sdl))
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        gfx::SelectBackend(gfx::Backend::OpenGl);
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init();
    }
    void TearDown() override
    {
        app.reset();
        ResetEngineState();
        gfx::SelectRecordingBackend();
        wnd::Shutdown();
    }

    WorkingFolder folder;
    os::ManualClock clock;
    os::ScopedClockSource scope{&clock};
    std::unique_ptr<TestApp> app;
};

TEST_F(LevelPixel, AGeneratedLevelDrawsThroughTheFrameLoop)
{
    ASSERT_TRUE(tools::SaveSampleLevel(kLevel));
    app = std::make_unique<TestApp>();
    int loaded = -1;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int shadowsQueued = -1;
    std::string failure;
    app->onEvent = [&](int code, void* param)
    {
        if (code == EE_CREATEWINDOW)
        {
            auto* window = static_cast<SWindowParams*>(param);
            window->width = 160;
            window->height = 160;
        }
        if (code == EE_START)
        {
            loaded = g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1);
            g_Camera.SetMode(CVCamera::MODE_LOOKAT);
            g_Camera.position = kLevel.eye;
            g_Camera.lookAt = kLevel.lookAt;
            g_Camera.up = math::Vector3(0, 1, 0);
        }
        if (code == EE_FRAMESTART)
        {
            clock.AdvanceSeconds(kFrameSeconds);
            if (app->passes == kPasses)
                g_pEngineManager->quit = 1;
        }
        if (code == EE_BEFOREPRESENT && app->passes == kPasses)
        {
            shadowsQueued = CVShadow::s_nQueued;
            if (gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height) != gfx::Result::Ok)
                failure = "no read-back";
        }
    };
    static int instance = 0;
    g_pEngineManager->Run(&instance);

    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(failure, "");
    ASSERT_GT(width, 0);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t& p : pixels)
        p &= 0xFFFFFFu;
    test_support::KeepShot("level_frame", pixels, width, height);
    auto at = [&](Pixel p) { return pixels[static_cast<size_t>(p.y) * static_cast<size_t>(width) + p.x]; };
    auto project = [&](math::Vector3 world)
    {
        Pixel p{0, 0};
        EXPECT_TRUE(Project(world, width, height, p)) << world.x << "," << world.y << "," << world.z;
        return p;
    };

    // Sky along the top; never the clear colour anywhere.
    EXPECT_TRUE(Near(at({width / 2, 2}), SSampleLevel::kSky)) << Hex(at({width / 2, 2}));
    int cleared = 0;
    for (uint32_t p : pixels)
        cleared += p == 0x64C8FFu ? 1 : 0;
    EXPECT_EQ(cleared, 0);

    // Ground above the water is green, the low ground is under blue water.
    const uint32_t ground = at(project({220, SSampleLevel::Ground(220, 0), 150}));
    EXPECT_GT(Green(ground), Red(ground) + 60) << Hex(ground);
    EXPECT_GT(Green(ground), Blue(ground) + 60) << Hex(ground);
    const uint32_t water = at(project({128, SSampleLevel::kWaterLevel, 600}));
    EXPECT_TRUE(Near(water, SSampleLevel::kWater)) << Hex(water);

    // The two boxes in their colours.
    const uint32_t red = at(project(kLevel.red));
    EXPECT_TRUE(Near(red, 0xFF0000u)) << Hex(red);
    const uint32_t yellow = at(project(kLevel.mover));
    EXPECT_TRUE(Near(yellow, 0xFFFF00u)) << Hex(yellow);

    // The shadow lies on the ground under the moving box: about half as bright as the ground
    // beside it.
    EXPECT_EQ(shadowsQueued, 1);
    const math::Vector3 m = kLevel.mover;
    const uint32_t shaded = at(project({m.x, SSampleLevel::Ground(m.x, m.z), m.z}));
    const uint32_t beside = at(project({m.x + 14, SSampleLevel::Ground(m.x + 14, m.z), m.z}));
    EXPECT_GT(Green(beside), Green(shaded) + 40) << Hex(beside) << " beside " << Hex(shaded);
    EXPECT_NEAR(Green(shaded), Green(beside) / 2, 24) << Hex(shaded);

    // The smoke darkens what lies behind it, at and above its emitter.
    const Pixel smoke = project(kLevel.smoke);
    int dark = 0;
    for (int y = std::max(0, smoke.y - 30); y <= smoke.y + 4 && y < height; ++y)
        for (int x = std::max(0, smoke.x - 8); x <= smoke.x + 8 && x < width; ++x)
            dark += Green(at({x, y})) < 90 ? 1 : 0;
    EXPECT_GT(dark, 10) << "no smoke near " << smoke.x << "," << smoke.y;

    // The shutdown released the level, the GUI, the meshes and the materials without warnings.
    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    int warnings = 0;
    for (const std::string& line : log)
        warnings += line.find("still referred") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(log.back(), "VEngine beendet");
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
}

} // namespace
