// CPLMainMenu: the title screen and its selection.

#include "game/CPLMainMenu.h"

#include "engine/core/CVApplication.h"   // Required for: g_pEngineManager
#include "engine/core/CVEngineManager.h" // Required for: CVEngineManager::quit
#include "engine/core/CVTimer.h"         // Required for: g_Timer
#include "engine/core/SAdapterInfo.h"    // Required for: g_pCurrentAdapter
#include "engine/gui/CVGuiManager.h"     // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"      // Required for: CVGuiObject
#include "engine/gui/CVGuiPage.h"        // Required for: CVGuiPage
#include "foundation/CVLog.h"            // Required for: g_EngineLog
#include "game/PLGlobals.h"              // Required for: g_pStartLevel
#include "input/SKeyState.h"             // Required for: SKeyState

// Plain ASCII: the menu font has no umlauts.
const char CPLMainMenu::kInfoText[] = "Willkommen bei Pelora 3D!\n"
                                      "Fliege mit dem kleinen\n"
                                      "Flugzeug durch alle sieben\n"
                                      "Ringe des Parcours und\n"
                                      "lande danach sicher auf\n"
                                      "der Piste, von der du zu\n"
                                      "Beginn gestartet bist.\n"
                                      "Die Uhr laeuft vom Start\n"
                                      "bis zur fertigen Landung.\n"
                                      "Steuerung des Flugzeugs:\n"
                                      "Pfeil hoch: Nase senken\n"
                                      "Pfeil runter: Nase heben\n"
                                      "Pfeil links und rechts:\n"
                                      "seitlich um die Achse und\n"
                                      "in enge Kurven rollen\n"
                                      "W: mehr Motorschub geben\n"
                                      "S: weniger Schub, bremsen\n"
                                      "Escape: Pause-Menue, Ende\n"
                                      "Die Ringe zaehlen nur in\n"
                                      "ihrer festen Reihenfolge.\n"
                                      "Lande langsam und flach,\n"
                                      "sonst zerbricht es dir!\n"
                                      "Wasser ist kein Flugplatz.\n"
                                      "Die zehn besten Flugzeiten\n"
                                      "kommen in die Highscores.\n"
                                      "Guten Flug und viel Spass!";
// 651 characters plus the NUL. Init sizes the text object to exactly sizeof(kInfoText) - 1, so
// editing the text means changing this count too.
static_assert(sizeof(CPLMainMenu::kInfoText) == 651 + 1);

void CPLMainMenu::Init()
{
    page = g_GuiManager.AddPage("MainMenu");

    const char* picture = kPicture;
    // The smaller picture is used when either the maximum texture width or the maximum height is
    // below kMinTextureSize. Without an adapter, the full picture is used.
    if (g_pCurrentAdapter && (g_pCurrentAdapter->caps.MaxTextureWidth < kMinTextureSize ||
                              g_pCurrentAdapter->caps.MaxTextureHeight < kMinTextureSize))
    {
        g_EngineLog.Printf(
            "WARNUNG: Die Grafikkarte unterstützt nur Texturen, die maximal %ix%i groß sind. Es ist mit "
            "qualitätsverlusten zu rechnen!",
            static_cast<int>(g_pCurrentAdapter->caps.MaxTextureWidth),
            static_cast<int>(g_pCurrentAdapter->caps.MaxTextureHeight));
        picture = kSmallPicture;
    }
    const SUVRect whole{0, 0, 1, 1};
    gfx::Material pictureMaterial{};
    pictureMaterial.Ambient = math::ColorF(2.5f, 2.5f, 2.5f, 2.5f);
    g_GuiManager.AddImage(0, 0, 100, 100, whole, picture, &pictureMaterial, 4.0f, 0xFFFFFFFFu, 1);

    gfx::Material barMaterial{};
    barMaterial.Ambient = math::ColorF(0, 2.0f, 0.5f, 2.5f);
    // The bar starts at kBarTop, the row of selection 0. Update slides it to the row of the
    // current selection.
    selectionBar =
        g_GuiManager.AddImage(4.9f, kBarTop, 45.0f, 7.7f, whole, nullptr, &barMaterial, 3.0f, 0x50FFFFFFu, 1);
    selection = kStart;

    // The info panel and its text are added after this page, which alone is hidden at first.
    // Release deletes both pages.
    infoPage = g_GuiManager.AddPage("MenuInfo");
    g_GuiManager.AddImage(51.0f, 35.0f, 43.5f, 58.0f, whole, nullptr, &barMaterial, 3.6f, 0x50FFFFFFu, 1);
    if (CVGuiObject* info =
            g_GuiManager.AddText(51.5f, 35.5f, 3.5f, 1.1f, 2.1f, sizeof(kInfoText) - 1, kFont, 1, 1))
        info->SetText(kInfoText);
    infoPage->SetVisible(0);
}

void CPLMainMenu::Update()
{
    if (s_pKeyUp && s_pKeyUp->pressed)
    {
        // Up steps past kSkipped and stops at kStart without wrapping. From kSkipped + 1, the
        // selection moves to kSkipped - 1, or to kStart if that would lie below it.
        --selection;
        while (selection == kSkipped)
            --selection;
        if (selection < kStart)
            selection = kStart;
    }
    else if (s_pKeyDown && s_pKeyDown->pressed)
    {
        ++selection;
        while (selection == kSkipped)
            ++selection;
        // Down likewise skips kSkipped and stays at kQuit instead of wrapping.
        if (selection > kQuit)
            selection = kQuit;
    }

    // Return is checked in the same frame as the arrows and acts on the selection as just moved,
    // even while the bar is still sliding.
    if (s_pKeyReturn && s_pKeyReturn->pressed)
    {
        if (selection == kStart)
        {
            // Leaves the menu: the game state's switch releases it, so nothing below may touch the
            // pages afterwards (Release nulls the bar).
            if (g_pStartLevel)
                g_pStartLevel();
        }
        else if (selection == kQuit)
        {
            if (g_pEngineManager)
                g_pEngineManager->quit = 1;
        }
    }

    // Null after Release, for example when Start has just left the menu: nothing below runs then.
    if (!selectionBar)
        return;
    // Selection 2, for instance, gives kBarTop + 2 * kBarStep.
    const float target = kBarTop + kBarStep * static_cast<float>(selection);
    // The bar is moved by writing its world matrix's y translation directly.
    float& y = selectionBar->world->_42;
    // Beyond kBarRest from the target, the bar moves kBarSpeed units per second, scaled by the
    // frame time, and is clamped so it never overshoots. With a speed of 50 and a 0.02 s frame,
    // that is 1 unit per frame.
    if (y > target + kBarRest)
    {
        y -= kBarSpeed * g_Timer.frameTime;
        if (y < target)
            y = target;
    }
    else if (y < target - kBarRest)
    {
        y += kBarSpeed * g_Timer.frameTime;
        if (y > target)
            y = target;
    }
    else if (infoPage)
        infoPage->SetVisible(selection == kInfo ? 1 : 0);
}

void CPLMainMenu::Release()
{
    if (page)
        g_GuiManager.DeletePage(page);
    if (infoPage)
        g_GuiManager.DeletePage(infoPage);
    // Nulling the pointers makes a second Release delete nothing and makes Update stop before
    // touching the bar.
    page = nullptr;
    selectionBar = nullptr;
    infoPage = nullptr;
}
