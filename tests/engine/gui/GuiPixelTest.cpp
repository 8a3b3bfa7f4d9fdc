// The GUI pass on the OpenGL device in a real window (under Xvfb): texts drawn over the cleared
// frame show their ink in the Ambient colour of their material and leave the sheet's keyed-out
// background transparent. Set PELORA_GFX_SHOTS to a folder to get the frame as a PNG.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tests/support/Display.h"

using namespace gui_test;

namespace
{
constexpr int kSize = 128;
constexpr uint32_t kClear = 0xFF204060u;

class GuiPixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite() { s_hwnd = test_support::OpenPixelWindow("PeloraGuiTest", "gui", kSize); }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_guipixel_"));
        WriteFileBytes("bilder/font.bmp", SheetBmp());

        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, false));
        CVTexture::ResetTextureCache();
        g_LightManager.ApplyDefaultLight(); // ambient 0.4, lighting on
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

    // Clears, draws the GUI and reads the frame back.
    std::vector<uint32_t> DrawFrame(const char* shotName)
    {
        g_pD3DDevice->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, kClear, 1.0f, 0);
        g_pD3DDevice->BeginScene();
        g_GuiManager.Render();
        g_pD3DDevice->EndScene();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_EQ(gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height), gfx::Result::Ok);
        EXPECT_EQ(width, kSize);
        EXPECT_EQ(height, kSize);
        test_support::KeepShot(shotName, pixels, kSize, kSize);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, float guiX, float guiY)
    {
        const int x = static_cast<int>(guiX / 100 * kSize);
        const int y = static_cast<int>(guiY / 100 * kSize);
        return pixels[static_cast<size_t>(y) * kSize + x] & 0x00FFFFFFu;
    }

    static inline wnd::HWND s_hwnd = nullptr;
};
} // namespace

// 'D' (cell 3 of row 0) has four columns of ink: 4/64 × 6 character units, so a width factor of
// 40 gives 15 GUI units; the line height is 30, of which the sheet's gap row takes 30 / 8 from 7.5
// below the top.
TEST_F(GuiPixel, TextsShowTheirInkInTheirAmbientColourOverTheClearedFrame)
{
    CVGuiObject* white = g_GuiManager.AddText(10, 10, 1, 40, 30, 4, kFontFile, 0, 0);
    CVGuiObject* red = g_GuiManager.AddText(50, 50, 1, 40, 30, 4, kFontFile, 1, 1);
    ASSERT_TRUE(white && red);
    white->SetText("D");
    red->SetText("DD");
    red->material->d3dMaterial->Ambient = {2.5f, 0, 0, 1};
    ASSERT_FLOAT_EQ(white->rect.right - white->rect.left, 15.0f);

    const std::vector<uint32_t> pixels = DrawFrame("gui_texts");
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize));

    EXPECT_EQ(At(pixels, 17.5f, 25), 0xFFFFFFu);             // inside the white glyph
    EXPECT_EQ(At(pixels, 17.5f, 19.4f), kClear & 0xFFFFFFu); // its keyed-out gap is transparent
    EXPECT_EQ(At(pixels, 72.5f, 59.4f), kClear & 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 57.5f, 65), 0xFF0000u);       // inside the first red glyph
    EXPECT_EQ(At(pixels, 72.5f, 65), 0xFF0000u);       // and the second
    EXPECT_EQ(At(pixels, 5, 5), kClear & 0xFFFFFFu);   // nothing drawn
    EXPECT_EQ(At(pixels, 35, 25), kClear & 0xFFFFFFu); // right of the text: nothing
    EXPECT_EQ(At(pixels, 17.5f, 45), kClear & 0xFFFFFFu);

    // Only ink shows: the quads cover exactly the measured glyphs, so count the lit pixels.
    int whitePixels = 0, redPixels = 0, others = 0;
    for (uint32_t p : pixels)
    {
        const uint32_t rgb = p & 0xFFFFFFu;
        if (rgb == 0xFFFFFFu)
            ++whitePixels;
        else if (rgb == 0xFF0000u)
            ++redPixels;
        else if (rgb != (kClear & 0xFFFFFFu))
            ++others;
    }
    const int glyphPixels = static_cast<int>(15.0 / 100 * kSize * 30.0 / 100 * kSize * 7 / 8);
    EXPECT_NEAR(whitePixels, glyphPixels, glyphPixels / 5);
    EXPECT_NEAR(redPixels, 2 * glyphPixels, glyphPixels / 3);
    EXPECT_LT(others, glyphPixels / 2); // edges only
}
