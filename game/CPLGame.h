#pragma once
// CPLGame: the game's application object, the engine's client. It starts the audio engine and the
// background music, shows the setup dialog and hands the chosen settings to the engine, loads the
// game's resources when the engine starts, runs the game states once per frame (main menu,
// loading, level) with music fading between them, reports engine errors and releases everything
// at the end.

#include "engine/core/CVApplication.h" // Required for: CVApplication
#include "game/CPLObject.h"            // Required for: CPLObject
#include "platform/dialog/Dialog.h"    // Required for: dlg::HWND, dlg::INT_PTR

class CPLMainMenu;
class CVAudioObject;
class CVGuiObject;
class CVSetupDialog;
struct SDeviceSettings;

class CPLGame : public CPLObject, public CVApplication
{
public:
    enum
    {
        STATE_MAIN_MENU = 0,
        STATE_LOADING = 1,
        STATE_LEVEL = 2
    };
    static constexpr const char* kAudioLibrary = "data\\audio.vfl";
    static constexpr const char* kTextureLibrary = "data\\textures.vfl";
    static constexpr const char* kFont = "bilder\\arslefnt.bmp";
    static constexpr const char* kManual = "Pelora 3D Anleitung.htm";
    static const char kManualMissingText[];

    CPLGame();
    ~CPLGame() override; // the main menu, when still there; the base deletes the engine manager
    CPLGame(const CPLGame&) = delete;
    CPLGame& operator=(const CPLGame&) = delete;

    int OnEvent(int code, void* param) override; // always 1
    // A key press is taken here (1) and goes no further; everything else to DefWindowProc.
    wnd::LRESULT WindowProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam,
                            wnd::LPARAM lParam) override;

    // Leaves the old state, fades the music for the new one and enters it, at once.
    void SetGameState(int state);
    // The same from inside an update: it takes effect once the frame's update is over, so the
    // caller never runs on in what the change released. A later request replaces an earlier one.
    void RequestGameState(int state);
    // The menu's start entry: at the end of the frame's update the state becomes 1 and the level
    // loads (which sets state 2).
    void RequestStartLevel();

    void ShowSetupDialog();
    static dlg::INT_PTR SetupDialogProc(dlg::HWND dialog, dlg::UINT message, dlg::WPARAM wParam,
                                        dlg::LPARAM lParam);
    // The volume scale for a trackbar position 0 (top) to 5 (bottom): 1.0 down to 1/6.
    static float VolumeForPosition(int position);

    // The win jingle's end callback, on the sound library's thread.
    static void OnWinJingleEnd(int argument);

    // The music of the game, as the shutdown takes it apart in two halves. DetachMusic clears the
    // four pointers under the audio engine's mutex, so a jingle end from then on fades nothing;
    // RemoveMusic then removes the objects, the jingle first, whose removal waits out an end
    // callback that is still running.
    struct SMusic
    {
        CVAudioObject* back;
        CVAudioObject* load;
        CVAudioObject* pause;
        CVAudioObject* jingle;
    };
    static SMusic DetachMusic();
    static void RemoveMusic(const SMusic& music);

    // g_pApplication as the game; null when the engine's client is something else (tests).
    static CPLGame* Instance();

    CVGuiObject* fpsText = nullptr;
    CPLMainMenu* mainMenu = nullptr; // owned

private:
    void OnInitDevice(SDeviceSettings* settings); // event 1
    void OnInit();                                // event 25
    void OnFrame();                               // event 4
    void OnShutdown();                            // event 24
    void ApplyRequests();

    int m_PendingState = -1;
    bool m_bPendingStart = false;
};

// The setup dialog's objects while it runs.
extern CVSetupDialog* g_pSetupDialog;
extern CVAudioObject* g_pPreviewSound;
extern dlg::HWND g_hMusicSlider;
extern dlg::HWND g_hEffectsSlider;
