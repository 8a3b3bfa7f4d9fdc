// The generated data set drawn on the OpenGL device in a real window (under Xvfb): the title
// picture with a text in the glyph sheet as the main menu draws them, and the level through the
// engine's own frame loop, seen from the plane's start and from above the course. Set
// PELORA_GFX_SHOTS to a folder to keep every read-back as a PNG.

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/CVLightManager.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVEnvironmentManager.h"
#include "tests/data/DataSetSupport.h"
#include "tests/engine/core/EngineTestSupport.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tests/support/Display.h"

namespace
{

struct Mean
{
    double r = 0, g = 0, b = 0;
};

// Mean colour of the rows [y0, y1) given as fractions of the height.
Mean RowsMean(const std::vector<uint32_t>& p, int width, int height, double y0, double y1)
{
    Mean m;
    int n = 0;
    for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t c = p[static_cast<size_t>(y) * width + x];
            m.r += (c >> 16) & 0xFF;
            m.g += (c >> 8) & 0xFF;
            m.b += c & 0xFF;
            ++n;
        }
    if (n)
    {
        m.r /= n;
        m.g /= n;
        m.b /= n;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------

constexpr int kMenuSize = 256;

class MenuPixel : public data_test::DataSetFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_hwnd = test_support::OpenPixelWindow("PeloraDataMenu", "menu", kMenuSize);
    }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(EnterDataSet("pelora_datamenu_"));
        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, false));
        CVTexture::ResetTextureCache();
        g_LightManager.ApplyDefaultLight();
    }
    void TearDown() override
    {
        if (!s_hwnd)
            return;
        g_GuiManager.Release();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    static inline wnd::HWND s_hwnd = nullptr;
};

// The main menu as the game builds it: the picture over the whole screen with an ambient of 2.5,
// the translucent bar on the first entry, and a line of text in the glyph sheet.
TEST_F(MenuPixel, TheTitlePictureShowsItsLabelsAndTheFontItsInk)
{
    for (const char* picture : {"bilder\\main.bmp", "bilder\\main256.bmp"})
    {
        g_GuiManager.AddPage("MainMenu");
        gfx::Material pictureMaterial{};
        pictureMaterial.Ambient = {2.5f, 2.5f, 2.5f, 2.5f};
        ASSERT_NE(g_GuiManager.AddImage(0, 0, 100, 100, {0, 0, 1, 1}, picture, &pictureMaterial, 4.0f,
                                        0xFFFFFFFFu, 1),
                  nullptr);
        gfx::Material barMaterial{};
        barMaterial.Ambient = {0, 2.0f, 0.5f, 2.5f};
        ASSERT_NE(g_GuiManager.AddImage(4.9f, 42.0f, 45.0f, 7.7f, {0, 0, 1, 1}, nullptr, &barMaterial, 3.0f,
                                        0x50FFFFFFu, 1),
                  nullptr);
        CVGuiObject* text = g_GuiManager.AddText(52, 88, 1.0f, 1.5f, 3.0f, 40, "bilder\\arslefnt.bmp", 1, 1);
        ASSERT_NE(text, nullptr);
        text->SetText("Ringe: 3/7 Tempo: 148 km/h");

        g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000u, 1.0f,
                            0);
        g_pD3DDevice->BeginScene();
        g_GuiManager.Render();
        g_pD3DDevice->EndScene();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_EQ(gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height), gfx::Result::Ok);
        test_support::KeepShot(std::string("data_menu_") + (picture[8] == 'm' && picture[12] == '2' ? "256" : "512"),
                  pixels, width, height);

        // the picture fills the screen: nothing of the black clear shows
        int black = 0;
        for (uint32_t p : pixels)
            black += (p & 0xFFFFFF) == 0 ? 1 : 0;
        EXPECT_LT(black, width * height / 100) << picture;
        // the sky at the top is blue, the meadow at the bottom green
        const Mean top = RowsMean(pixels, width, height, 0.0, 0.08);
        const Mean bottom = RowsMean(pixels, width, height, 0.9, 1.0);
        EXPECT_GT(top.b, top.r) << picture;
        EXPECT_GT(bottom.g, bottom.b) << picture;
        // each label row holds bright lettering: "Starten" under the bar, "Info", "Beenden"
        for (double rowY : {42.0, 64.4, 75.6})
        {
            int bright = 0;
            for (int y = static_cast<int>((rowY + 1.5) / 100 * height);
                 y < static_cast<int>((rowY + 6.5) / 100 * height); ++y)
                for (int x = static_cast<int>(0.08 * width); x < static_cast<int>(0.40 * width); ++x)
                {
                    const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
                    // white lettering, tinted green where the selection bar lies over it
                    bright += (((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) > 200) ? 1 : 0;
                }
            EXPECT_GT(bright, width / 4) << picture << " row " << rowY;
        }
        // the text's ink: white (ambient 2.5 on white) pixels on the line it stands on
        int ink = 0;
        for (int y = static_cast<int>(0.885 * height); y < static_cast<int>(0.905 * height); ++y)
            for (int x = static_cast<int>(0.52 * width); x < width; ++x)
                ink += (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        EXPECT_GT(ink, 20) << picture;

        g_GuiManager.Release();
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// ---------------------------------------------------------------------------------------------
// The level through the engine's frame loop.

class LevelApp : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        if (code == EE_FRAMESTART)
            ++passes;
        if (onEvent)
            onEvent(code, param);
        return 1;
    }
    int passes = 0;
    std::function<void(int, void*)> onEvent;
};

// The set as the game's working folder: a folder of links to the generated files (the engine
// writes its log there).
class LevelPixel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        if (!std::getenv("DISPLAY") || !wnd::Init(wnd::Backend::Sdl))
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        for (const auto& e : std::filesystem::recursive_directory_iterator(data_test::DataDir()))
        {
            const auto rel = std::filesystem::relative(e.path(), data_test::DataDir());
            if (e.is_directory())
                std::filesystem::create_directories(folder.Path() / rel);
            else
                std::filesystem::create_symlink(e.path(), folder.Path() / rel);
        }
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
        // SDL's video stays up to the end of the program: stopping it unloads Mesa's driver, and
        // the leak checker could then no longer name the library its left-overs come from.
    }

    WorkingFolder folder;
    os::ManualClock clock;
    os::ScopedClockSource scope{&clock};
    std::unique_ptr<LevelApp> app;
};

void LookAt(math::Vector3 eye, math::Vector3 at)
{
    g_pCamera->SetMode(CVCamera::MODE_LOOKAT);
    g_pCamera->position = eye;
    g_pCamera->lookAt = at;
    g_pCamera->up = {0, 1, 0};
}

TEST_F(LevelPixel, TheLevelDrawsFromTheStartAndFromAboveTheCourse)
{
    app = std::make_unique<LevelApp>();
    int loaded = -1;
    int objects = 0, rings = 0;
    struct Shot
    {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
    } start, above, plane, unshadowed;
    math::Vector3 shadowCorners[CVShadow::kCornerCount] = {};
    int shadowCount = 0;
    clock.SetStepPerRead(os::kPerformanceFrequency / 200); // time moves, so particles and water run
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            loaded = g_EnvironmentManager.LoadLevelFromFile("data\\level.vlv", 1);
            objects = g_3DObjectManager.GetObject("player") ? 1 : 0;
            for (int i = 1; i <= 7; ++i)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "ring%02d", i);
                rings += g_3DObjectManager.GetObject(name) ? 1 : 0;
            }
            // behind and above the plane at its start, looking down the runway to the east
            LookAt({15250.0f, 440.0f, 12571.0f}, {15900.0f, 380.0f, 12571.0f});
        }
        if (code == EE_FRAMESTART && app->passes == 6)
            // high over the lake, looking down the course toward the runway
            LookAt({6800.0f, 1500.0f, 19900.0f}, {9600.0f, 300.0f, 16200.0f});
        if (code == EE_FRAMESTART && app->passes == 11)
            // close by the plane at rest, from its left and a little behind
            LookAt({15330.0f, 420.0f, 12440.0f}, {15400.0f, 392.0f, 12571.0f});
        // the same view again with the plane's shadow left out of the frame
        if (code == EE_AFTERUPDATE && app->passes > 15 && g_ShadowList.count > 0)
            g_ShadowList.data[0]->visible = 0;
        if (code == EE_FRAMESTART && app->passes == 21)
            g_pEngineManager->quit = 1;
        if (code == EE_BEFOREPRESENT && app->passes == 5)
            gfx::ReadBackBuffer(g_pD3DDevice, start.pixels, start.width, start.height);
        if (code == EE_BEFOREPRESENT && app->passes == 10)
            gfx::ReadBackBuffer(g_pD3DDevice, above.pixels, above.width, above.height);
        if (code == EE_BEFOREPRESENT && app->passes == 15)
        {
            gfx::ReadBackBuffer(g_pD3DDevice, plane.pixels, plane.width, plane.height);
            shadowCount = g_ShadowList.count;
            math::Matrix viewProjection;
            math::MatrixMultiply(&viewProjection, &g_pCamera->view, &g_pCamera->projection);
            if (shadowCount > 0)
                for (int i = 0; i < CVShadow::kCornerCount; ++i)
                    math::Vec3TransformCoord(&shadowCorners[i], &g_ShadowList.data[0]->worldCorners[i],
                                             &viewProjection);
        }
        if (code == EE_BEFOREPRESENT && app->passes == 20)
            gfx::ReadBackBuffer(g_pD3DDevice, unshadowed.pixels, unshadowed.width, unshadowed.height);
    };
    static int instance = 0;
    g_pEngineManager->Run(&instance);

    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(rings, 7);
    ASSERT_GT(start.width, 0);
    ASSERT_GT(above.width, 0);
    test_support::KeepShot("data_level_start", start.pixels, start.width, start.height);
    test_support::KeepShot("data_level_above", above.pixels, above.width, above.height);
    test_support::KeepShot("data_level_plane", plane.pixels, plane.width, plane.height);

    // From the start: sky above, ground below, nothing of the clear colour anywhere.
    for (const Shot* s : {&start, &above})
    {
        int clear = 0;
        for (uint32_t p : s->pixels)
            clear += p == 0xFF64C8FFu ? 1 : 0;
        EXPECT_EQ(clear, 0);
    }
    const Mean sky = RowsMean(start.pixels, start.width, start.height, 0.0, 0.15);
    const Mean ground = RowsMean(start.pixels, start.width, start.height, 0.85, 1.0);
    EXPECT_GT(sky.b, sky.r + 20);
    EXPECT_GT(ground.g, ground.b);
    // From above: the lake's water and the meadows both show.
    int water = 0, meadow = 0;
    for (uint32_t p : above.pixels)
    {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        water += b > g && b > r + 30 ? 1 : 0;
        meadow += g > r && g > b ? 1 : 0;
    }
    EXPECT_GT(water, above.width * above.height / 50);
    EXPECT_GT(meadow, above.width * above.height / 20);
    // Close by, the red plane fills the middle of the view.
    int red = 0;
    for (int y = plane.height / 3; y < plane.height * 2 / 3; ++y)
        for (int x = plane.width / 3; x < plane.width * 2 / 3; ++x)
        {
            const uint32_t p = plane.pixels[static_cast<size_t>(y) * plane.width + x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            red += r > 120 && r > 2 * g && r > 2 * b ? 1 : 0;
        }
    EXPECT_GT(red, plane.width * plane.height / 150);

    // The plane's blob shadow darkens the ground it lies on: within the shadow's outline on the
    // screen, the frame with the shadow is darker than the same view without it, and hardly
    // anywhere brighter (a shadow drawn pale would brighten it).
    ASSERT_EQ(shadowCount, 1);
    ASSERT_EQ(unshadowed.width, plane.width);
    ASSERT_EQ(unshadowed.height, plane.height);
    double x0 = 1, x1 = -1, y0 = 1, y1 = -1;
    for (const math::Vector3& c : shadowCorners)
    {
        x0 = std::min<double>(x0, c.x);
        x1 = std::max<double>(x1, c.x);
        y0 = std::min<double>(y0, c.y);
        y1 = std::max<double>(y1, c.y);
    }
    const auto column = [&](double x)
    { return std::clamp(static_cast<int>((x * 0.5 + 0.5) * plane.width), 0, plane.width); };
    const auto row = [&](double y)
    { return std::clamp(static_cast<int>((0.5 - y * 0.5) * plane.height), 0, plane.height); };
    const auto luma = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
    int darker = 0, brighter = 0;
    for (int y = row(y1); y < row(y0); ++y)
        for (int x = column(x0); x < column(x1); ++x)
        {
            const size_t i = static_cast<size_t>(y) * plane.width + x;
            const int d = luma(unshadowed.pixels[i]) - luma(plane.pixels[i]);
            darker += d > 24 ? 1 : 0;
            brighter += d < -24 ? 1 : 0;
        }
    EXPECT_GT(darker, plane.width * plane.height / 200);
    EXPECT_LT(brighter, darker / 10);

    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    for (const std::string& line : log)
        EXPECT_TRUE(line.find("FEHLER") == std::string::npos && line.find("ERROR") == std::string::npos)
            << line;
}

} // namespace
