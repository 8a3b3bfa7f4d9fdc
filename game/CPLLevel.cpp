// CPLLevel: loading and releasing the level, its sub-states (play, highscore screen, pause menu,
// restart), the actors and the camera target.

#include "game/CPLLevel.h"

#include <cstdio> // Required for: std::snprintf

#include "audio/CVAudioObject.h"               // Required for: CVAudioObject
#include "engine/core/CVApplication.h"         // Required for: g_pApplication
#include "engine/core/EVEngineEvent.h"         // Required for: g_EngineError, EE_ERROR
#include "engine/gui/CVGuiManager.h"           // Required for: g_GuiManager
#include "engine/gui/CVMenu.h"                 // Required for: CVMenu
#include "engine/world/CVEnvironmentManager.h" // Required for: g_EnvironmentManager
#include "foundation/CVLog.h"                  // Required for: g_EngineLog
#include "game/CPLActor.h"                     // Required for: CPLActor
#include "game/CPLGame.h"                      // Required for: CPLGame
#include "game/CPLMission.h"                   // Required for: CPLMission
#include "game/CPLPlane.h"                     // Required for: CPLPlane
#include "game/CPLVehicle.h"                   // Required for: CPLVehicle
#include "game/PLGlobals.h"                    // Required for: g_pPauseMusic, g_pBackMusic, g_GameState
#include "input/SKeyState.h"                   // Required for: SKeyState
#include "platform/os/Memory.h"                // Required for: os::ReleaseFreeMemory

namespace
{
const math::ColorF kNormal = {2.0f, 1.6f, 0.0f, 1.0f};
const math::ColorF kHighlighted = {2.5f, 2.5f, 0.5f, 1.0f};
const math::ColorF kPressed = {2.5f, 2.5f, 1.0f, 1.0f};
constexpr int kPauseAtEnd = 1;

bool Pressed(const SKeyState* key)
{
    return key && key->pressed;
}

// Game-state changes asked for from inside the level's update take effect once the frame's update
// is over, so nothing the change releases is touched by the caller afterwards.
void RequestGameState(int state)
{
    if (CPLGame* game = CPLGame::Instance())
        game->RequestGameState(state);
    else
        g_GameState = state;
}

void FadeOut(CVAudioObject* music, float duration)
{
    if (music)
        music->Fade(duration, 0, -1, kPauseAtEnd);
}

void FadeIn(CVAudioObject* music, float duration)
{
    if (music)
        music->Fade(duration, -2, -1, kPauseAtEnd);
}
} // namespace

CPLLevel::CPLLevel() = default;

CPLLevel::~CPLLevel()
{
    // The actors belong to Release; only the list's block goes here.
}

int CPLLevel::Load()
{
    Release();
    g_EnvironmentManager.CreateSkyBox("cloudsky1_RT.bmp", "cloudsky1_LF.bmp", "cloudsky1_UP.bmp",
                                      "cloudsky1_BT.bmp", "cloudsky1_FR.bmp", "cloudsky1_BK.bmp", 5.0f);
    g_EnvironmentManager.LoadLevelFromFile(kLevelFile, 1);

    CPLActor* player = CreateActor("player", 2);
    if (!player)
    {
        // The mission's initialisation, reset and update all expect a player: without one the
        // flight cannot start, so the user is told and taken back to the main menu.
        std::snprintf(g_EngineError.text, sizeof(g_EngineError.text),
                      "FEHLER in CPLLevel::Load(): das Level %s enthaelt kein Objekt 'player'", kLevelFile);
        g_EngineError.code = 0;
        g_EngineLog.Print(g_EngineError.text);
        if (g_pApplication)
            g_pApplication->OnEvent(EE_ERROR, &g_EngineError);
        Release();
        RequestGameState(0);
        return 0;
    }
    mission = new CPLMission;
    mission->Init(static_cast<CPLVehicle*>(player), kPlayerName);

    CVMenu* confirmation = new CVMenu;
    confirmation->Init(45, 60, 3.0f, 1.5f, 3.5f, kNormal, kHighlighted, kPressed);
    confirmation->AddMenuPoint(" Ja", ID_YES, kFont, nullptr);
    confirmation->AddMenuPoint("Nein", ID_NO, kFont, nullptr);
    confirmation->SetVisible(0);

    pauseMenu = new CVMenu;
    pauseMenu->Init(30, 30, 4.0f, 2.0f, 5.0f, kNormal, kHighlighted, kPressed);
    pauseMenu->AddMenuPoint("fortfahren", ID_CONTINUE, kFont, nullptr);
    pauseMenu->AddMenuPoint("beenden", ID_QUIT, kFont, confirmation);

    g_GuiManager.SetCurrentPage(pauseMenu->page);
    gfx::Material panel{};
    panel.Ambient = {1.5f, 0.0f, 0.0f, 1.0f};
    g_GuiManager.AddImage(25, 25, 50, 50, SUVRect{0, 0, 1, 1}, nullptr, &panel, 1.5f, 0xAAFFFFFFu, 1);
    pauseMenu->SetVisible(0);

    if (CPLGame* game = CPLGame::Instance())
        game->SetGameState(2);
    else
        g_GameState = 2;
    Restart();
    // What the load held only while it ran (files, archives, decoded pictures) is free now: its
    // pages go back, so the flight does not keep the loading peak. This is the only walk: another
    // after the intro's first frames gives nothing more back in flight, and the stopwatch, which
    // Return starts in the pass after the load at the earliest, never holds it.
    os::ReleaseFreeMemory();
    return 1;
}

void CPLLevel::Release()
{
    if (g_pPauseMusic && g_pPauseMusic->playing)
        FadeOut(g_pPauseMusic, 1.0f);
    if (cameraTarget)
    {
        cameraTarget->SetCamera(0);
        cameraTarget = nullptr;
    }
    for (int i = 0; i < actors.count; ++i)
    {
        actors.data[i]->Release();
        delete actors.data[i];
    }
    delete[] actors.data;
    actors.data = nullptr;
    actors.count = 0;
    if (mission)
    {
        mission->Release();
        delete mission;
        mission = nullptr;
    }
    highscoreScreen.Release();
    if (pauseMenu)
    {
        pauseMenu->Release();
        delete pauseMenu;
        pauseMenu = nullptr;
    }
    g_EnvironmentManager.ClearLevel();
}

void CPLLevel::Restart()
{
    if (mission)
        mission->Reset();
    for (int i = 0; i < actors.count; ++i)
        if (actors.data[i]->type >= 1)
            static_cast<CPLVehicle*>(actors.data[i])->Reset();
    SetSubState(SUB_PLAY);
}

void CPLLevel::SetSubState(int newState)
{
    if (subState == SUB_HIGHSCORE)
        highscoreScreen.Release();
    if (subState == SUB_PAUSE)
    {
        FadeOut(g_pPauseMusic, 1.0f);
        FadeIn(g_pBackMusic, 1.5f);
        if (pauseMenu)
            pauseMenu->SetVisible(0);
        for (int i = 0; i < actors.count; ++i)
            actors.data[i]->MuteSounds(0);
    }
    subState = newState;
    switch (newState)
    {
    case SUB_PLAY:
        if (mission)
            mission->SetPaused(0);
        break;
    case SUB_HIGHSCORE:
        highscoreScreen.Show(kHighscoreTitle, CPLHighscoreScreen::kFile, mission ? mission->result : nullptr);
        break;
    case SUB_PAUSE:
        for (int i = 0; i < actors.count; ++i)
            actors.data[i]->MuteSounds(1);
        if (pauseMenu)
        {
            pauseMenu->SetVisible(1);
            pauseMenu->CloseSubMenu();
            pauseMenu->Select(0);
        }
        if (mission)
            mission->SetPaused(1);
        FadeIn(g_pPauseMusic, 1.5f);
        FadeOut(g_pBackMusic, 1.5f);
        break;
    case SUB_RESTART:
        Restart();
        break;
    default:
        break;
    }
}

void CPLLevel::Update()
{
    switch (subState)
    {
    case SUB_PLAY:
        if (!mission)
            return;
        if (mission->IsPlayerAlive() && mission->state != CPLMission::STATE_FULFILLED)
        {
            if (mission->state == CPLMission::STATE_INTRO)
            {
                if (Pressed(s_pKeyReturn))
                    mission->SetState(CPLMission::STATE_RUNNING);
                else if (Pressed(s_pKeyEscape))
                    RequestGameState(0);
            }
            else
            {
                for (int i = 0; i < actors.count; ++i)
                    if (actors.data[i]->type >= 1)
                        static_cast<CPLVehicle*>(actors.data[i])->UpdatePhysics();
                if (Pressed(s_pKeyEscape))
                    SetSubState(SUB_PAUSE);
            }
        }
        else if (Pressed(s_pKeyReturn))
            SetSubState(SUB_HIGHSCORE);
        break;
    case SUB_HIGHSCORE:
        if (highscoreScreen.done && Pressed(s_pKeyReturn))
            SetSubState(SUB_RESTART);
        highscoreScreen.Update();
        break;
    case SUB_PAUSE:
        if (!pauseMenu)
            return;
        if (Pressed(s_pKeyDown))
            pauseMenu->SelectNext();
        else if (Pressed(s_pKeyUp))
            pauseMenu->SelectPrevious();
        else if (Pressed(s_pKeyReturn))
        {
            if (pauseMenu->Activate() == -1)
            {
                switch (pauseMenu->GetSelectedId())
                {
                case ID_CONTINUE:
                    SetSubState(SUB_PLAY);
                    break;
                case ID_NO:
                    pauseMenu->CloseSubMenu();
                    break;
                case ID_YES:
                    RequestGameState(0);
                    break;
                default:
                    break;
                }
            }
        }
        else if (Pressed(s_pKeyEscape))
            pauseMenu->CloseSubMenu();
        break;
    default:
        break;
    }
}

void CPLLevel::PostUpdate()
{
    for (int i = 0; i < actors.count; ++i)
        if (actors.data[i]->type >= 1)
            static_cast<CPLVehicle*>(actors.data[i])->UpdateGroundContact();
    if (mission)
        mission->Update();
}

void CPLLevel::UpdateCamera()
{
    if (cameraTarget)
        cameraTarget->UpdateCamera();
}

void CPLLevel::SetCameraTarget(CPLActor* target)
{
    // The same target again stays attached: detaching it would leave the camera standing.
    if (cameraTarget && cameraTarget != target)
        cameraTarget->SetCamera(0);
    cameraTarget = target;
}

CPLActor* CPLLevel::CreateActor(const char* objectName, int type)
{
    CPLActor* actor = nullptr;
    if (type == 1)
        actor = new CPLVehicle;
    else if (type == 2)
        actor = new CPLPlane;
    else
        return nullptr;
    if (!actor->Init(objectName))
    {
        delete actor;
        return nullptr;
    }
    actor->LoadResources();
    DynArrayInsertBefore(actors.data, actors.count, actors.count, actor);
    ++actors.count;
    return actor;
}
