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
const char CPLMainMenu::kInfoText[] =
    "Willkommen bei Pelora 3D!\n"
    "\n"
    "Fliege das kleine Flugzeug durch alle\n"
    "sieben Ringe des Parcours und lande\n"
    "danach sicher auf der Piste, von der\n"
    "du gestartet bist. Die Uhr laeuft\n"
    "vom Start bis zur Landung.\n"
    "\n"
    "Steuerung:\n"
    "Pfeil hoch / runter: Nase senken / heben\n"
    "Pfeil links / rechts: seitlich rollen\n"
    "W / S: mehr / weniger Schub\n"
    "Escape: Pause-Menue\n"
    "\n"
    "Tipps:\n"
    "- Die Ringe zaehlen nur der Reihe nach.\n"
    "- Lande langsam und flach, sonst\n"
    "  zerbricht die Maschine.\n"
    "- Wasser ist kein Landeplatz!\n"
    "\n"
    "Die zehn besten Zeiten kommen mit\n"
    "deinem Namen in die Highscore-Liste.\n"
    "\n"
    "Im Menue waehlst du mit den Pfeilen,\n"
    "Return startet den Flug.\n"
    "Viel Spass beim Fliegen und gute Landung!";
static_assert(sizeof(CPLMainMenu::kInfoText) == 651 + 1);

void CPLMainMenu::Init()
{
    page = g_GuiManager.AddPage("MainMenu");

    const char* picture = kPicture;
    if (g_pCurrentAdapter && (g_pCurrentAdapter->caps.MaxTextureWidth < kMinTextureSize ||
                              g_pCurrentAdapter->caps.MaxTextureHeight < kMinTextureSize))
    {
        g_EngineLog.Printf("WARNUNG: Die Grafikkarte unterstützt nur Texturen, die maximal %ix%i groß sind. Es ist mit "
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
    selectionBar = g_GuiManager.AddImage(4.9f, kBarTop, 45.0f, 7.7f, whole, nullptr, &barMaterial, 3.0f, 0x50FFFFFFu, 1);
    selection = kStart;

    infoPage = g_GuiManager.AddPage("MenuInfo");
    g_GuiManager.AddImage(51.0f, 35.0f, 43.5f, 58.0f, whole, nullptr, &barMaterial, 3.6f, 0x50FFFFFFu, 1);
    if (CVGuiObject* info = g_GuiManager.AddText(51.5f, 35.5f, 3.5f, 1.1f, 2.1f, sizeof(kInfoText) - 1, kFont, 1, 1))
        info->SetText(kInfoText);
    infoPage->SetVisible(0);
}

void CPLMainMenu::Update()
{
    if (s_pKeyUp && s_pKeyUp->pressed)
    {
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
        if (selection > kQuit)
            selection = kQuit;
    }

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

    if (!selectionBar)
        return;
    const float target = kBarTop + kBarStep * static_cast<float>(selection);
    float& y = selectionBar->world->_42;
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
    page = nullptr;
    selectionBar = nullptr;
    infoPage = nullptr;
}
