// CPLGame: the engine's events, the game states with their music, the frame-rate text, start-up
// and shutdown.

#include "game/CPLGame.h"

#include <cstdio> // Required for: std::snprintf

#include "audio/CVAudioManager.h"        // Required for: g_AudioManager
#include "audio/CVAudioObject.h"         // Required for: CVAudioObject
#include "engine/core/CVCamera.h"        // Required for: g_pCamera
#include "engine/core/CVEngineGlobals.h" // Required for: g_hWnd, g_hInstance
#include "engine/core/CVEngineManager.h" // Required for: CVEngineManager
#include "engine/core/CVSetupDialog.h"   // Required for: CVSetupDialog, LogDialogHostNotes
#include "engine/core/CVTimer.h"         // Required for: g_Timer
#include "engine/core/EVEngineEvent.h"   // Required for: EE_*, SDeviceSettings, SClearParams
#include "engine/core/SSetupData.h"      // Required for: g_SetupData
#include "engine/gui/CVGuiManager.h"     // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"      // Required for: CVGuiObject
#include "engine/scene/CVMaterial.h"     // Required for: CVMaterial
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "foundation/CVLog.h"            // Required for: g_EngineLog
#include "game/CPLLevel.h"               // Required for: g_Level
#include "game/CPLMainMenu.h"            // Required for: CPLMainMenu
#include "game/PLGlobals.h"              // Required for: g_GameState, the music, g_FpsString
#include "input/CVInputManager.h"        // Required for: g_InputManager
#include "platform/msgbox/WindowMessageBox.h" // Required for: dlg::MessageBox
#include "platform/os/Handle.h"          // Required for: os::WaitForSingleObject
#include "platform/os/MessageBox.h"      // Required for: os::MessageBoxFlags
#include "platform/os/Mutex.h"           // Required for: os::ReleaseMutex
#include "platform/wnd/Message.h"        // Required for: wnd::Message
#include "platform/wnd/Window.h"         // Required for: wnd::DefWindowProc

CVSetupDialog* g_pSetupDialog = nullptr;
CVAudioObject* g_pPreviewSound = nullptr;
dlg::HWND g_hMusicSlider = nullptr;
dlg::HWND g_hEffectsSlider = nullptr;

namespace
{
constexpr int kPauseAtEnd = 1;
constexpr int kCurrent = -1;
constexpr int kReference = -2;

void Fade(CVAudioObject* music, float duration, int endVolume, int startVolume)
{
    if (music)
        music->Fade(duration, endVolume, startVolume, kPauseAtEnd);
}

// Holds the audio engine's mutex for a scope (recursive; nothing while the engine does not run).
// The win jingle's end callback runs on the sound library's thread and reads g_pBackMusic under
// it; the shutdown clears the pointers under it before it removes the objects.
class AudioMutex
{
public:
    AudioMutex() : m_Mutex(g_AudioManager.mutex)
    {
        if (m_Mutex)
            os::WaitForSingleObject(m_Mutex, os::kInfinite);
    }
    ~AudioMutex()
    {
        if (m_Mutex)
            os::ReleaseMutex(m_Mutex);
    }
    AudioMutex(const AudioMutex&) = delete;
    AudioMutex& operator=(const AudioMutex&) = delete;

private:
    os::Handle m_Mutex;
};

void StartLevelFromMenu()
{
    if (CPLGame* game = CPLGame::Instance())
        game->RequestStartLevel();
}
} // namespace

CPLGame::CPLGame()
{
    g_pBackMusic = nullptr;
    g_GameState = STATE_LOADING;
    mainMenu = new CPLMainMenu;
    g_pStartLevel = StartLevelFromMenu;
}

CPLGame::~CPLGame()
{
    delete mainMenu;
    mainMenu = nullptr;
    if (g_pStartLevel == StartLevelFromMenu)
        g_pStartLevel = nullptr;
}

CPLGame* CPLGame::Instance()
{
    return dynamic_cast<CPLGame*>(g_pApplication);
}

int CPLGame::OnEvent(int code, void* param)
{
    switch (code)
    {
    case EE_INITDEVICE:
        OnInitDevice(static_cast<SDeviceSettings*>(param));
        break;
    case EE_ERROR:
        dlg::MessageBox(g_hWnd, static_cast<SEngineError*>(param)->text, "Fehler", os::MessageBoxFlags::Ok);
        LogDialogHostNotes("CPLGame::OnEvent()");
        break;
    case EE_UPDATE:
        OnFrame();
        break;
    case EE_AFTERCOLLISION:
        if (g_GameState == STATE_LEVEL)
            g_Level.PostUpdate();
        break;
    case EE_AFTERUPDATE:
        g_Level.UpdateCamera();
        break;
    case EE_CREATEWINDOW:
    {
        auto* window = static_cast<SWindowParams*>(param);
        window->x = 100;
        window->y = 100;
        window->width = 700;
        window->height = 500;
        window->iconId = 107;
        window->smallIcon = 107;
        break;
    }
    case EE_SHUTDOWN:
        OnShutdown();
        break;
    case EE_START:
        OnInit();
        break;
    case EE_BEFORECLEAR:
        if (g_GameState == STATE_MAIN_MENU)
            static_cast<SClearParams*>(param)->colour = 0xFF000000u;
        break;
    default:
        break;
    }
    return 1;
}

wnd::LRESULT CPLGame::WindowProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    if (message == wnd::Message::KeyDown)
        return 1;
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

void CPLGame::OnInitDevice(SDeviceSettings* settings)
{
    g_AudioManager.Init(g_hWnd, g_EngineLog.GetShared());
    g_AudioManager.SetSoundVolume(0.3f);
    g_AudioManager.LoadFileLib(kAudioLibrary);
    g_pBackMusic = g_AudioManager.AddMusic("backmusic", 1, 1);
    g_AudioManager.LoadFileLib(nullptr);
    if (g_pBackMusic)
    {
        g_pBackMusic->referenceVolume = 100;
        g_pBackMusic->SetVolume(0);
        g_pBackMusic->Play();
        Fade(g_pBackMusic, 1.0f, kReference, kCurrent);
    }

    ShowSetupDialog();

    if (settings)
    {
        settings->behaviourFlags = 0x40;
        settings->windowed = g_SetupData.windowed;
        settings->adapter = static_cast<uint32_t>(g_SetupData.adapter);
        settings->mode = &g_SetupData.mode;
    }
}

void CPLGame::OnInit()
{
    g_MaterialManager.LoadTextureLibrary(kTextureLibrary);
    g_InputManager.Init(g_hInstance, g_hWnd, g_EngineLog.GetShared(), 8, 8);

    fpsText = g_GuiManager.AddText(90.0f, 0.0f, 0.0f, 1.0f, 2.0f, 20, kFont, 0, 0);
    // The font's shared material: every text that shares it is drawn black from now on.
    if (fpsText && fpsText->material && fpsText->material->d3dMaterial)
    {
        fpsText->material->d3dMaterial->Ambient.r = 0.0f;
        fpsText->material->d3dMaterial->Ambient.g = 0.0f;
        fpsText->material->d3dMaterial->Ambient.b = 0.0f;
    }

    if (g_pCamera)
        g_pCamera->SetMode(4);
    SetGameState(STATE_MAIN_MENU);

    g_AudioManager.LoadFileLib(kAudioLibrary);
    g_pLoadMusic = g_AudioManager.AddMusic("load", 1, 1);
    g_pPauseMusic = g_AudioManager.AddMusic("load", 1, 1);
    CVAudioObject* jingle = g_AudioManager.AddMusic("win", 0, 0);
    g_AudioManager.LoadFileLib(nullptr);

    if (g_pPauseMusic)
        g_pPauseMusic->SetVolume(0);
    if (g_pLoadMusic)
        g_pLoadMusic->SetVolume(0);
    if (jingle)
    {
        jingle->SetVolume(255);
        AudioMutex lock;
        jingle->endCallbackArg = 0;
        jingle->endCallback = OnWinJingleEnd;
    }
    g_pWinJingle = jingle;
}

void CPLGame::OnFrame()
{
    g_InputManager.Update();

    g_FpsTimer += g_Timer.frameTime;
    if (g_FpsTimer >= 0.5f)
    {
        std::snprintf(g_FpsString, sizeof(g_FpsString), "fps: %.2f", static_cast<double>(g_Timer.fps));
        if (fpsText)
            fpsText->SetText(g_FpsString);
        while (g_FpsTimer > 0.5f)
            g_FpsTimer -= 0.5f;
    }

    if (g_GameState == STATE_LEVEL)
        g_Level.Update();
    else if (g_GameState == STATE_MAIN_MENU && mainMenu)
        mainMenu->Update();

    ApplyRequests();
}

void CPLGame::RequestGameState(int state)
{
    m_PendingState = state;
    m_bPendingStart = false;
}

void CPLGame::RequestStartLevel()
{
    m_bPendingStart = true;
    m_PendingState = -1;
}

void CPLGame::ApplyRequests()
{
    // A load that fails asks for the main menu again; the loop takes that request too.
    for (int guard = 0; guard < 4 && (m_bPendingStart || m_PendingState >= 0); ++guard)
    {
        if (m_bPendingStart)
        {
            m_bPendingStart = false;
            SetGameState(STATE_LOADING);
            g_Level.Load();
        }
        else
        {
            const int state = m_PendingState;
            m_PendingState = -1;
            SetGameState(state);
        }
    }
}

void CPLGame::SetGameState(int state)
{
    if (g_GameState == STATE_MAIN_MENU && mainMenu)
        mainMenu->Release();
    else if (g_GameState == STATE_LEVEL)
        g_Level.Release();

    switch (state)
    {
    case STATE_MAIN_MENU:
        Fade(g_pBackMusic, 1.0f, kReference, kCurrent);
        // A load that failed comes back here without the level's state: its music sinks again as
        // it would on the way into the level.
        if (g_GameState == STATE_LOADING)
            Fade(g_pLoadMusic, 1.0f, 0, kCurrent);
        break;
    case STATE_LOADING:
        Fade(g_pBackMusic, 1.0f, 0, kCurrent);
        Fade(g_pLoadMusic, 2.0f, kReference, 0);
        break;
    case STATE_LEVEL:
        Fade(g_pBackMusic, 2.0f, kReference, kCurrent);
        Fade(g_pLoadMusic, 1.0f, 0, kCurrent);
        break;
    default:
        break;
    }

    if (state == STATE_MAIN_MENU && mainMenu)
        mainMenu->Init();
    g_GameState = state;
}

void CPLGame::OnWinJingleEnd(int)
{
    AudioMutex lock;
    if (g_pBackMusic)
        g_pBackMusic->Fade(1.0f, kReference, kCurrent, kPauseAtEnd);
}

CPLGame::SMusic CPLGame::DetachMusic()
{
    // Under the mutex, which the jingle's end callback takes before it looks at g_pBackMusic: it
    // has faded the back music already or finds none from now on. Its pointer on the jingle stays
    // as it is: the sound thread reads it without a lock, and the jingle's removal waits out a
    // running callback and drops one that has not begun.
    AudioMutex lock;
    const SMusic music = {g_pBackMusic, g_pLoadMusic, g_pPauseMusic, g_pWinJingle};
    g_pBackMusic = nullptr;
    g_pLoadMusic = nullptr;
    g_pPauseMusic = nullptr;
    g_pWinJingle = nullptr;
    return music;
}

void CPLGame::RemoveMusic(const SMusic& music)
{
    // The jingle first: its removal waits out a callback that is still running.
    g_AudioManager.RemoveAudioObject(music.jingle);
    g_AudioManager.RemoveAudioObject(music.back);
    g_AudioManager.RemoveAudioObject(music.load);
    g_AudioManager.RemoveAudioObject(music.pause);
}

void CPLGame::OnShutdown()
{
    RemoveMusic(DetachMusic());

    if (fpsText)
        g_GuiManager.DeleteGuiObject(fpsText);
    fpsText = nullptr;
    g_Level.Release();
    if (mainMenu)
    {
        mainMenu->Release();
        delete mainMenu;
        mainMenu = nullptr;
    }
    g_InputManager.Release();
    delete g_pSetupDialog;
    g_pSetupDialog = nullptr;
    g_AudioManager.Release();
}
