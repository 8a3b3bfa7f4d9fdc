// The main menu and the highscore screen on the OpenGL device in a real window (under Xvfb): the
// picture, the translucent bar on the selected entry, the info panel once the bar rests on it, and
// a table with a name being typed in its row, the other names, the times and the cursor. Set
// PELORA_GFX_SHOTS to a folder to get each frame as a PNG.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVLightManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"
#include "game/CPLHighscoreScreen.h"
#include "game/CPLMainMenu.h"
#include "input/CVInputManager.h"
#include "input/SKeyState.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/game/GamePictures.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tools/ImageWriters.h"
#include "tests/support/Display.h"

namespace
{
constexpr int kSize = 256;
constexpr uint32_t kClear = 0xFF000000u; // the game clears black behind the menu
constexpr uint32_t kPicture = 0x4060A0u; // the menu picture's plain colour
constexpr uint32_t kScores = 0x203040u;  // the highscore background's

class GamePixel : public test_support::EngineFixture
{
protected:
    static void SetUpTestSuite() { s_hwnd = test_support::OpenPixelWindow("PeloraGameTest", "game", kSize); }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_gamepixel_"));
        gui_test::WriteFileBytes("bilder/arslefnt.bmp", game_test::BoxFontBmp());
        gui_test::WriteFileBytes("bilder/main.bmp", game_test::PlainBmp(16, kPicture));
        gui_test::WriteFileBytes("bilder/scores.bmp", game_test::PlainBmp(16, kScores));
        std::filesystem::create_directories("data");

        ASSERT_NO_FATAL_FAILURE(CreateOpenGlDevice(s_hwnd, false));
        CVTexture::ResetTextureCache();
        g_LightManager.ApplyDefaultLight(); // ambient 0.4, lighting on
        g_Timer.frameTime = 0;
        g_InputManager.ReleaseAllKeys();
        g_InputManager.ClearEdges();
    }

    void TearDown() override
    {
        if (!s_hwnd)
            return;
        g_bTextInput = 0;
        g_nTextInput = 0;
        g_GuiManager.Release();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseOpenGlDevice();
        CloseFolderAndLog();
    }

    // Clears, draws the GUI and reads the frame back (opaque RGB).
    std::vector<uint32_t> DrawFrame(const std::string& shot)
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
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        test_support::KeepShot(shot, pixels, kSize, kSize);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, float guiX, float guiY)
    {
        const int x = static_cast<int>(guiX / 100 * kSize);
        const int y = static_cast<int>(guiY / 100 * kSize);
        return pixels[static_cast<size_t>(y) * kSize + x];
    }

    // How many pixels of the GUI rectangle have exactly `colour`.
    static int Count(const std::vector<uint32_t>& pixels, float left, float top, float right, float bottom,
                     uint32_t colour)
    {
        int n = 0;
        for (int y = static_cast<int>(top / 100 * kSize); y < static_cast<int>(bottom / 100 * kSize); ++y)
            for (int x = static_cast<int>(left / 100 * kSize); x < static_cast<int>(right / 100 * kSize); ++x)
                n += pixels[static_cast<size_t>(y) * kSize + x] == colour;
        return n;
    }

    static inline wnd::HWND s_hwnd = nullptr;
};
} // namespace

TEST_F(GamePixel, TheMainMenuShowsThePictureTheBarAndTheInfoPanelOnItsEntry)
{
    CPLMainMenu menu;
    menu.Init();
    const std::vector<uint32_t> start = DrawFrame("main_menu_start");
    EXPECT_EQ(At(start, 70, 20), kPicture); // the picture shows as it is (2.5 x the light's 0.4)
    const uint32_t bar = At(start, 25, 46);
    EXPECT_NE(bar, kPicture);
    EXPECT_GT(bar & 0x00FF00u, kPicture & 0x00FF00u); // the green bar over the picture
    EXPECT_EQ(At(start, 25, 56), kPicture);           // the skipped entry is not lit
    EXPECT_EQ(At(start, 2, 46), kPicture);            // left of the bar
    EXPECT_EQ(At(start, 70, 60), kPicture);           // no info panel yet

    CPLObject::s_pKeyDown->pressed = 1;
    g_Timer.frameTime = 1.0f;
    menu.Update(); // arrives at once
    CPLObject::s_pKeyDown->pressed = 0;
    menu.Update(); // rests: the panel shows
    const std::vector<uint32_t> info = DrawFrame("main_menu_info");
    EXPECT_EQ(At(info, 25, 46), kPicture); // the bar left the first entry
    EXPECT_EQ(At(info, 25, 68), bar);      // and lies on the third
    EXPECT_EQ(At(info, 70, 92), bar);      // the panel below the text, in the bar's colour
    EXPECT_EQ(At(info, 97, 60), kPicture); // right of the panel
    // The info text's ink, lit in the text's own colour, fills part of the panel.
    EXPECT_GT(Count(info, 51.5f, 35.5f, 94.5f, 92.0f, 0xFFFFFFu), 500);
    menu.Release();
}

TEST_F(GamePixel, TheHighscoreTableShowsTheRowsAndTheNameBeingTyped)
{
    CPLHighscoreList table;
    table.Alloc(CPLHighscoreList::kSlots);
    table.slots[0] = new CPLHighscoreEntry("Anna", 0, 1, 2.5f);
    table.slots[1] = new CPLHighscoreEntry("Bert", 0, 3, 10.0f);
    ASSERT_EQ(table.SaveToFile("data\\score.v3d"), 1);
    table.Clear();

    CPLHighscoreScreen screen;
    CPLHighscoreEntry result(nullptr, 0, 2, 5.25f);
    screen.Show("Test Level", "data\\score.v3d", &result);
    ASSERT_EQ(screen.rank, 2);
    const char typed[] = "Mia";
    std::memcpy(g_TextInput, typed, 3);
    g_nTextInput = 3;
    g_Timer.frameTime = 0.6f; // the cursor in its visible half
    screen.Update();
    ASSERT_EQ(screen.cursor->visible, 1);

    const std::vector<uint32_t> pixels = DrawFrame("highscore_typing");
    EXPECT_EQ(At(pixels, 5, 5), kScores); // the background (2.5 x 0.4)
    const uint32_t names = 0xCCA300u;     // (2.0, 1.6, 0) x 0.4
    const uint32_t editing = 0xFFFF33u;   // (2.5, 2.5, 0.5) x 0.4
    const uint32_t times = 0xFFFFFFu;
    const float row1 = 40.0f, row2 = 45.4f, row3 = 50.8f;
    EXPECT_GT(Count(pixels, 17, row1, 50, row1 + 4.5f, names), 20);   // "Anna"
    EXPECT_GT(Count(pixels, 17, row2, 50, row2 + 4.5f, editing), 20); // "Mia" being typed
    EXPECT_EQ(Count(pixels, 17, row2, 50, row2 + 4.5f, names), 0);
    EXPECT_GT(Count(pixels, 17, row3, 50, row3 + 4.5f, names), 20); // "Bert" moved down
    EXPECT_GT(Count(pixels, 60, row2, 91, row2 + 4.5f, times), 20); // "0:02:05,250"
    EXPECT_EQ(Count(pixels, 91.5f, row1, 100, 95, times), 0);       // nothing right of the times
    // The cursor stands right behind the typed name.
    const float cursorX = screen.nameText->rect.right + 0.25f;
    EXPECT_EQ(At(pixels, cursorX, row2 + 2), editing);
    EXPECT_GT(Count(pixels, 20, 28, 86, 35.5f, names), 50); // the title
    screen.Release();
}
