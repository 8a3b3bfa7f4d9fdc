#pragma once
// CVSetupDialog: the engine's half of the setup dialog (dialog 101). It fills the adapter list
// and the mode list from g_Adapters, keeps the user's choice in `setup`, loads the previous
// choice from "data\\setup.v3d" and, when the user starts, saves the new one and copies it into
// g_SetupData. The game owns the dialog window and passes the messages it does not handle on to
// DlgProc.
//
// The setup file is a file library with one entry "v3dSetupData1.0" of 28 bytes: the int32
// magic 0xADA7, then adapter, Width, Height, RefreshRate, Format and windowed (little-endian).

#include "engine/core/CVEngineGlobals.h" // Required for: HINSTANCE
#include "engine/core/SSetupData.h"      // Required for: SSetupData
#include "foundation/CVObject.h"         // Required for: CVObject
#include "platform/dialog/Dialog.h"      // Required for: dlg::HWND, dlg::DlgProc

class CVSetupDialog : public CVObject
{
public:
    // Handles null; setup = adapter 0, a zero mode, windowed 1.
    CVSetupDialog();
    ~CVSetupDialog() override;

    // InitDialog and Command (start, quit, adapter list, mode list, window box) return TRUE;
    // every other message FALSE.
    dlg::INT_PTR DlgProc(dlg::HWND hWnd, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam);

    // Resets `setup`, loads the saved choice and fills the controls. 0 (controls left empty)
    // when there are no adapters.
    int InitControls();
    // Fills the mode list with the adapter's modes and selects the one of `setup` (else the
    // first, which `setup` then takes over, so that what is started is what is shown). 0 for an
    // adapter index out of range.
    int ShowDisplayModes(dlg::UINT adapter);

    // 1 when `setup` was read from the file; a missing file or entry, another magic or a short
    // entry leaves `setup` as it was and gives 0.
    int LoadSetup(const char* path);
    // Replaces the file with a new library holding `setup`; a file that cannot be written is
    // left as it was, without a report.
    void SaveSetup(const char* path);

    dlg::HWND hDlg;           // the dialog, stored at InitDialog
    dlg::HWND hAdapterList;   // list box 1000
    dlg::HWND hModeCombo;     // combo box 1002
    dlg::HWND hWindowedCheck; // check box 1003
    SSetupData setup;         // the choice being edited
};

// Shows dialog `resourceId` modally with `dialogProc` and returns the value given to EndDialog,
// or -1 when the dialog cannot be shown (no display, no such dialog). What the dialog host had to
// decide on its own (the dialog shown in the program because its process did not come up, a lost
// dialog process ending the dialog as the close box does) is written to the engine log.
int ShowDialog(wnd::HWND parent, HINSTANCE instance, dlg::DlgProc dialogProc, int resourceId);

// Writes what the dialog host decided on its own since the last call (dlg::TakeHostNotes) to the
// engine log, as errors, warnings and infos of `operation`.
void LogDialogHostNotes(const char* operation);
