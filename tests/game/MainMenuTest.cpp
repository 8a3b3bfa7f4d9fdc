// The main menu: its pages and picture, the selection that skips the second entry and stops at
// both ends, the gliding bar with its snap, the info panel that waits for the bar, and Return.

#include "game/CPLMainMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/SAdapterInfo.h"
#include "game/PLGlobals.h"
#include "platform/input/Keys.h"
#include "tests/game/GameGuiTest.h"

using namespace game_test;

namespace
{
int s_starts = 0;
void CountStart()
{
    ++s_starts;
}

class MainMenu : public GameGuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameGuiTest::SetUp());
        gui_test::WriteFileBytes("bilder/main.bmp", Picture(16));
        gui_test::WriteFileBytes("bilder/main256.bmp", Picture(8));
        s_starts = 0;
        g_pStartLevel = CountStart;
    }
    void TearDown() override
    {
        menu.Release();
        g_pStartLevel = nullptr;
        g_pCurrentAdapter = nullptr;
        GameGuiTest::TearDown();
    }

    static std::vector<uint8_t> Picture(uint32_t size)
    {
        tools::BmpImage image;
        image.width = image.height = size;
        image.pixels.assign(size * size, 0x336699);
        return tools::WriteBmp(image);
    }

    // Runs frames of `seconds` each until the bar rests (at most `frames`); returns the count.
    int Glide(float seconds, int frames = 100)
    {
        g_Timer.frameTime = seconds;
        int n = 0;
        Press(nullptr);
        while (n < frames && std::fabs(BarY() - Target()) > CPLMainMenu::kBarRest)
        {
            menu.Update();
            ++n;
        }
        menu.Update(); // the frame at rest
        return n;
    }
    float BarY() const { return menu.selectionBar->world->_42; }
    float Target() const { return 42.0f + 11.2f * menu.selection; }
    bool InfoShown() const { return Visible(menu.infoPage) == 2; }

    CPLMainMenu menu;
};
} // namespace

TEST_F(MainMenu, InitBuildsThePictureTheBarAndTheHiddenInfoPanel)
{
    menu.selection = 3;
    menu.Init();
    ASSERT_NE(menu.page, nullptr);
    ASSERT_NE(menu.infoPage, nullptr);
    EXPECT_STREQ(menu.page->name, "MainMenu");
    EXPECT_STREQ(menu.infoPage->name, "MenuInfo");
    EXPECT_EQ(menu.selection, 0);
    ASSERT_EQ(menu.page->objects.count, 2);
    CVGuiObject* picture = menu.page->objects.data[0];
    ASSERT_NE(picture->material->GetTexture(0), nullptr);
    EXPECT_STREQ(picture->material->GetTexture(0)->fileName, "bilder\\main.bmp");
    EXPECT_EQ(picture->material->d3dMaterial->Ambient, math::ColorF(2.5f, 2.5f, 2.5f, 2.5f));
    EXPECT_EQ(menu.selectionBar, menu.page->objects.data[1]);
    EXPECT_FLOAT_EQ(BarY(), 42.0f);
    EXPECT_EQ(menu.selectionBar->material->d3dMaterial->Ambient, math::ColorF(0, 2.0f, 0.5f, 2.5f));
    ASSERT_EQ(menu.infoPage->objects.count, 2);
    EXPECT_EQ(Visible(menu.infoPage), 0);
    // The whole info text is laid out: one quad per character that is not a blank or a line break.
    int inked = 0;
    for (const char* c = CPLMainMenu::kInfoText; *c; ++c)
        inked += *c != ' ' && *c != '\n';
    EXPECT_EQ(menu.infoPage->objects.data[1]->vertexCount, inked * 4);
    EXPECT_EQ(CountLog("WARNUNG"), 0);
}

TEST_F(MainMenu, ASmallTextureLimitTakesTheSmallPictureWithAWarning)
{
    struct Case
    {
        uint32_t w, h;
        const char* picture;
    };
    const Case cases[] = {{512, 512, "bilder\\main.bmp"},
                          {256, 2048, "bilder\\main256.bmp"},
                          {2048, 511, "bilder\\main256.bmp"}};
    int warnings = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture);
        SAdapterInfo adapter{};
        adapter.caps.MaxTextureWidth = c.w;
        adapter.caps.MaxTextureHeight = c.h;
        g_pCurrentAdapter = &adapter;
        menu.Init();
        EXPECT_STREQ(menu.page->objects.data[0]->material->GetTexture(0)->fileName, c.picture);
        menu.Release();
        g_pCurrentAdapter = nullptr;
        warnings += c.w < 512 || c.h < 512;
        EXPECT_EQ(CountLog("WARNUNG: Die Grafikkarte unterstützt nur Texturen, die maximal "), warnings);
    }
    const std::vector<std::string> log = Log();
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "WARNUNG: Die Grafikkarte unterstützt nur Texturen, die maximal 256x2048 groß sind. Es ist "
                  "mit qualitätsverlusten zu rechnen!"),
        log.end());
}

TEST_F(MainMenu, TheSelectionSkipsTheSecondEntryAndStopsAtBothEnds)
{
    menu.Init();
    SKeyState* up = CPLObject::s_pKeyUp;
    SKeyState* down = CPLObject::s_pKeyDown;
    ASSERT_EQ(up, g_InputManager.GetKey(dinput::Key::Up));
    ASSERT_EQ(down, g_InputManager.GetKey(dinput::Key::Down));
    struct Step
    {
        SKeyState* key;
        int selection;
    };
    const Step steps[] = {{up, 0}, {down, 2}, {down, 3}, {down, 3}, {up, 2}, {up, 0}, {up, 0}, {down, 2}};
    for (const Step& s : steps)
    {
        Press(s.key);
        menu.Update();
        EXPECT_EQ(menu.selection, s.selection);
    }
    // Both at once: up wins.
    Press(up);
    down->pressed = 1;
    menu.Update();
    EXPECT_EQ(menu.selection, 0);
}

TEST_F(MainMenu, TheBarGlidesAtSixtyUnitsASecondAndSnapsOntoItsTarget)
{
    menu.Init();
    Press(CPLObject::s_pKeyDown);
    g_Timer.frameTime = 0.1f;
    menu.Update(); // selection 2: 22.4 below
    EXPECT_NEAR(BarY(), 48.0f, 1e-4f);
    Press(nullptr);
    menu.Update();
    menu.Update();
    EXPECT_NEAR(BarY(), 60.0f, 1e-4f);
    EXPECT_FALSE(InfoShown()); // still moving
    menu.Update();             // would pass 64.4: snaps
    EXPECT_FLOAT_EQ(BarY(), 64.4f);
    EXPECT_FALSE(InfoShown()); // the frame that arrived still counts as moving
    menu.Update();
    EXPECT_TRUE(InfoShown());

    // Up to the first entry in one huge frame: exactly on the target.
    Press(CPLObject::s_pKeyUp);
    g_Timer.frameTime = 1000.0f;
    menu.Update();
    EXPECT_FLOAT_EQ(BarY(), 42.0f);
    EXPECT_TRUE(InfoShown()); // keeps its visibility until the bar rests
    Press(nullptr);
    menu.Update();
    EXPECT_FALSE(InfoShown());
}

TEST_F(MainMenu, TheInfoPanelShowsOnlyOnceTheBarRestsOnItsEntry)
{
    menu.Init();
    Press(CPLObject::s_pKeyDown);
    menu.Update();
    // 22.4 units at 60 a second: 0.3733 s, 23 frames of 1/60 s and the one at rest.
    const int frames = Glide(1.0f / 60);
    EXPECT_GE(frames, 22);
    EXPECT_LE(frames, 23);
    EXPECT_TRUE(InfoShown());
    Press(CPLObject::s_pKeyDown); // to the last entry
    g_Timer.frameTime = 1.0f / 60;
    menu.Update();
    EXPECT_TRUE(InfoShown());
    Glide(1.0f / 60);
    EXPECT_FALSE(InfoShown());
}

TEST_F(MainMenu, ReturnStartsFromTheFirstEntryQuitsFromTheLastAndIgnoresTheInfo)
{
    CVApplication app; // makes the engine manager with its quit flag
    ASSERT_NE(g_pEngineManager, nullptr);
    CVEngineManager& manager = *g_pEngineManager;

    menu.Init();
    Press(CPLObject::s_pKeyReturn);
    menu.Update();
    EXPECT_EQ(s_starts, 1);
    EXPECT_EQ(manager.quit, 0);

    Press(CPLObject::s_pKeyDown);
    menu.Update();
    Press(CPLObject::s_pKeyReturn);
    menu.Update();
    EXPECT_EQ(s_starts, 1);
    EXPECT_EQ(manager.quit, 0);

    Press(CPLObject::s_pKeyDown);
    menu.Update();
    Press(CPLObject::s_pKeyReturn);
    menu.Update();
    EXPECT_EQ(s_starts, 1);
    EXPECT_EQ(manager.quit, 1);
}

// The game's start hook leaves the menu, which releases it inside Update: the rest of that frame
// must leave the deleted pages alone.
TEST_F(MainMenu, StartingReleasesTheMenuInsideItsOwnUpdate)
{
    static CPLMainMenu* s_menu;
    s_menu = &menu;
    g_pStartLevel = [] { s_menu->Release(); };
    menu.Init();
    Press(CPLObject::s_pKeyReturn);
    g_Timer.frameTime = 0.1f;
    menu.Update();
    EXPECT_EQ(menu.page, nullptr);
    EXPECT_EQ(menu.selectionBar, nullptr);
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    menu.Update(); // and later frames too
}

TEST_F(MainMenu, AMissingPictureAndFontLeaveAWorkingMenu)
{
    std::filesystem::remove_all("bilder");
    menu.Init();
    EXPECT_EQ(menu.infoPage->objects.count, 1); // the panel without its text
    Press(CPLObject::s_pKeyDown);
    menu.Update();
    Glide(0.1f);
    EXPECT_EQ(Visible(menu.infoPage), 1);
}
