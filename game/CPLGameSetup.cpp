// CPLGame: the game's side of the setup dialog. The game handles the two volume trackbars, the
// two "Ton aus" boxes and the manual button and passes every message on to the engine's dialog,
// which handles adapter, mode, window and the start and quit buttons.

#include "game/CPLGame.h"

#include "audio/CVAudioManager.h"            // Required for: g_AudioManager
#include "audio/CVAudioObject.h"             // Required for: CVAudioObject
#include "engine/core/CVEngineGlobals.h"     // Required for: g_hWnd, g_hInstance
#include "engine/core/CVEngineManager.h"     // Required for: CVEngineManager::quit
#include "engine/core/CVSetupDialog.h"       // Required for: CVSetupDialog, ShowDialog
#include "engine/core/SetupDialogTemplate.h" // Required for: the control ids
#include "platform/os/MessageBox.h"          // Required for: os::MessageBoxFlags
#include "platform/os/Shell.h"               // Required for: os::ShellExecute

// The project has no web site yet: the address is a reserved example domain, so the box never sends
// a player to a site somebody else owns.
const char CPLGame::kManualMissingText[] = "Die Datei 'Pelora 3D Anleitung.htm' wurde nicht gefunden.\n"
                                           "Du findest die Anleitung auf http://www.example.org/pelora3d/ .";

namespace
{
void RestartPreview()
{
    if (g_pPreviewSound)
    {
        g_pPreviewSound->Stop();
        g_pPreviewSound->Play();
    }
}
} // namespace

float CPLGame::VolumeForPosition(int position)
{
    return static_cast<float>(5 - position) * (1.0f / 6.0f) + 1.0f / 6.0f;
}

void CPLGame::ShowSetupDialog()
{
    if (!g_pSetupDialog)
        g_pSetupDialog = new CVSetupDialog;
    const int result = ShowDialog(g_hWnd, g_hInstance, SetupDialogProc, kSetupDialogResource);
    // "Beenden", Escape or the close box (also a dialog lost while it was up). -1 (the dialog could
    // not be shown at all, no display) starts with the settings held already.
    if (result == 0 && g_pEngineManager)
        g_pEngineManager->quit = 1;
    delete g_pSetupDialog;
    g_pSetupDialog = nullptr;
}

dlg::INT_PTR CPLGame::SetupDialogProc(dlg::HWND dialog, dlg::UINT message, dlg::WPARAM wParam,
                                      dlg::LPARAM lParam)
{
    switch (message)
    {
    case dlg::Message::InitDialog:
        g_hMusicSlider = dlg::GetDlgItem(dialog, kIdMusicSlider);
        g_hEffectsSlider = dlg::GetDlgItem(dialog, kIdEffectsSlider);
        dlg::TrackbarSetRange(g_hMusicSlider, 1, 0, 5);
        dlg::TrackbarSetRange(g_hEffectsSlider, 1, 0, 5);
        dlg::ButtonSetCheck(dlg::GetDlgItem(dialog, kIdEffectsOff), dlg::Unchecked);
        dlg::ButtonSetCheck(dlg::GetDlgItem(dialog, kIdMusicOff), dlg::Unchecked);
        g_AudioManager.LoadFileLib(kAudioLibrary);
        g_pPreviewSound = g_AudioManager.AddSound("engine", 0);
        g_AudioManager.LoadFileLib(nullptr);
        break;
    case dlg::Message::Destroy:
        g_AudioManager.RemoveAudioObject(g_pPreviewSound);
        g_pPreviewSound = nullptr;
        break;
    case dlg::Message::Command:
        if (dlg::HiWord(wParam) != dlg::Notify::ButtonClicked)
            break;
        switch (dlg::LoWord(wParam))
        {
        case kIdMusicOff:
            if (dlg::ButtonGetCheck(dlg::GetDlgItem(dialog, kIdMusicOff)) == dlg::Checked)
                g_AudioManager.SetMusicVolume(0.0f);
            else
                g_AudioManager.SetMusicVolume(VolumeForPosition(dlg::TrackbarGetPos(g_hMusicSlider)));
            break;
        case kIdEffectsOff:
            if (dlg::ButtonGetCheck(dlg::GetDlgItem(dialog, kIdEffectsOff)) == dlg::Checked)
                g_AudioManager.SetSoundVolume(0.0f);
            else
            {
                g_AudioManager.SetSoundVolume(VolumeForPosition(dlg::TrackbarGetPos(g_hEffectsSlider)));
                RestartPreview();
            }
            break;
        case kIdManual:
            if (os::ShellExecute("open", kManual) < 32)
                // Modal to the dialog: the dialog takes no input until the box is closed.
                dlg::MessageBox(dialog, kManualMissingText, "Warnung", os::MessageBoxFlags::IconWarning);
            break;
        default:
            break;
        }
        break;
    case dlg::Message::VScroll:
    {
        auto* trackbar = reinterpret_cast<dlg::HWND>(lParam);
        if (!trackbar || (trackbar != g_hMusicSlider && trackbar != g_hEffectsSlider))
            break;
        if (dlg::LoWord(wParam) > dlg::TrackbarCode::ThumbTrack)
            return 0;
        const float volume = VolumeForPosition(dlg::TrackbarGetPos(trackbar));
        if (trackbar == g_hMusicSlider)
            g_AudioManager.SetMusicVolume(volume);
        else
        {
            g_AudioManager.SetSoundVolume(volume);
            RestartPreview();
        }
        break;
    }
    default:
        break;
    }
    return g_pSetupDialog ? g_pSetupDialog->DlgProc(dialog, message, wParam, lParam) : 0;
}
