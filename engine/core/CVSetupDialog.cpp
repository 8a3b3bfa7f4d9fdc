// CVSetupDialog: adapter and mode lists, the window box, and the setup file.

#include "engine/core/CVSetupDialog.h"

#include <cstdint> // Required for: int32_t, uint32_t
#include <cstdio>  // Required for: std::snprintf

#include "engine/core/SAdapterInfo.h"        // Required for: g_Adapters
#include "engine/core/SetupDialogTemplate.h" // Required for: FindDialogTemplate(), control ids
#include "foundation/CVFileInMemory.h"       // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"            // Required for: CVFileLib
#include "foundation/CVLog.h"                // Required for: g_EngineLog
#include "platform/os/File.h"                // Required for: os::OpenFile

namespace
{

constexpr const char kSetupFile[] = "data\\setup.v3d";
constexpr const char kSetupEntry[] = "v3dSetupData1.0";
constexpr int kSetupLevel = 9;
constexpr int32_t kSetupMagic = 0xADA7;
constexpr uint32_t kSetupEntrySize = 28; // magic and the 24-byte record

// Gives 16 for the three 16-bit formats and 32 for every other format. It only feeds the mode list
// text: 800x600 in R5G6B5 shows as "800x600x16".
int ColourDepth(uint32_t format)
{
    return format == gfx::Format::R5G6B5 || format == gfx::Format::X1R5G5B5 || format == gfx::Format::A1R5G5B5
               ? 16
               : 32;
}

} // namespace

// The three control handles stay null until InitControls looks them up on the init-dialog message.
CVSetupDialog::CVSetupDialog()
    : hDlg(nullptr), hAdapterList(nullptr), hModeCombo(nullptr),
      hWindowedCheck(nullptr), setup{0, {0, 0, 0, 0}, 1}
{
}

CVSetupDialog::~CVSetupDialog() = default;

// Returns 1 for the init message and for every command, whether handled or not. Any other message
// returns 0.
dlg::INT_PTR CVSetupDialog::DlgProc(dlg::HWND hWnd, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    if (message == dlg::Message::InitDialog)
    {
        // hDlg must be stored before InitControls, which finds the controls through it.
        hDlg = hWnd;
        InitControls();
        return 1;
    }
    if (message != dlg::Message::Command)
        return 0;

    const uint32_t notification = dlg::HiWord(wParam);
    switch (static_cast<int>(dlg::LoWord(wParam)))
    {
    case kIdStart:
        // Saving comes before the hand-over, so the file holds the same choice that g_SetupData
        // receives. Start ends the dialog with 1 and Quit with 0.
        SaveSetup(kSetupFile);
        g_SetupData = setup;
        dlg::EndDialog(hWnd, 1);
        break;
    case kIdQuit:
        dlg::EndDialog(hWnd, 0);
        break;
    case kIdAdapterList:
        if (notification == dlg::Notify::ListSelChange)
        {
            // The mode list is refilled before setup.adapter changes. ShowDisplayModes may replace
            // setup.mode with the new adapter's first mode when the current mode is not among its
            // modes.
            const int selection = dlg::ListBoxGetCurSel(hAdapterList);
            ShowDisplayModes(static_cast<dlg::UINT>(selection));
            setup.adapter = selection;
        }
        break;
    case kIdModeCombo:
        if (notification == dlg::Notify::ComboSelChange)
        {
            const int selection = dlg::ComboBoxGetCurSel(hModeCombo);
            // The list shows the modes of setup.adapter; an index outside them picks nothing.
            if (setup.adapter >= 0 && static_cast<size_t>(setup.adapter) < g_Adapters.size())
            {
                const auto& modes = g_Adapters[static_cast<size_t>(setup.adapter)].modes;
                if (selection >= 0 && static_cast<size_t>(selection) < modes.size())
                    setup.mode = modes[static_cast<size_t>(selection)];
            }
        }
        break;
    case kIdWindowedCheck:
        if (notification == dlg::Notify::ButtonClicked)
        {
            // The mode list is enabled only for full screen. setup.mode keeps its value either
            // way.
            const bool windowed = dlg::ButtonGetCheck(hWindowedCheck) == dlg::Checked;
            dlg::EnableWindow(hModeCombo, windowed ? 0 : 1);
            setup.windowed = windowed ? 1 : 0;
        }
        break;
    default:
        break;
    }
    return 1;
}

// Needs g_Adapters to be filled first; if it is empty, this returns 0 with the controls untouched.
// The defaults are set before LoadSetup, so a missing or damaged file leaves them in place, while
// a file that reads replaces all three fields.
int CVSetupDialog::InitControls()
{
    if (g_Adapters.empty())
    {
        g_EngineLog.Print("FEHLER in CVSetupDialog::InitControls(): bitte zuerst D3D initialisieren");
        return 0;
    }

    setup.windowed = 1;
    setup.mode = g_Adapters[0].modes.empty() ? gfx::DisplayMode{0, 0, 0, 0} : g_Adapters[0].modes[0];
    setup.adapter = 0;
    LoadSetup(kSetupFile);

    hAdapterList = dlg::GetDlgItem(hDlg, kIdAdapterList);
    hModeCombo = dlg::GetDlgItem(hDlg, kIdModeCombo);
    hWindowedCheck = dlg::GetDlgItem(hDlg, kIdWindowedCheck);

    // The entries are added in g_Adapters order, so a list index equals an adapter index.
    for (const SAdapterInfo& adapter : g_Adapters)
        dlg::ListBoxAddString(hAdapterList, adapter.identifier.Description);

    dlg::ListBoxSetCurSel(hAdapterList, setup.adapter);
    // A loaded adapter index outside g_Adapters makes ShowDisplayModes log it and return 0,
    // leaving the mode list empty.
    ShowDisplayModes(static_cast<dlg::UINT>(setup.adapter));

    dlg::EnableWindow(hModeCombo, setup.windowed == 0 ? 1 : 0);
    dlg::ButtonSetCheck(hWindowedCheck, setup.windowed);
    return 1;
}

// Adds one "WxHxD" line per mode in list order, so a combo index equals a mode index. The match
// ignores the refresh rate and the last hit wins: with 1024x768 32-bit modes at 60 and 75 Hz, the
// later entry is selected.
int CVSetupDialog::ShowDisplayModes(dlg::UINT adapter)
{
    // Returns 0 with the combo left as it was.
    if (g_Adapters.empty() || adapter >= g_Adapters.size())
    {
        g_EngineLog.Printf(
            "FEHLER in CVSetupDialog::ShowDisplayModes(): ungültige AdapterID: %i, Anzahl Adapter: %i",
            static_cast<int>(adapter), static_cast<int>(g_Adapters.size()));
        return 0;
    }

    dlg::ComboBoxResetContent(hModeCombo);
    const auto& modes = g_Adapters[adapter].modes;
    int match = -1;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const gfx::DisplayMode& mode = modes[i];
        char text[64];
        std::snprintf(text, sizeof(text), "%ix%ix%i", static_cast<int>(mode.Width),
                      static_cast<int>(mode.Height), ColourDepth(mode.Format));
        dlg::ComboBoxAddString(hModeCombo, text);
        if (mode.Format == setup.mode.Format && mode.Width == setup.mode.Width &&
            mode.Height == setup.mode.Height)
            match = static_cast<int>(i);
    }
    dlg::ComboBoxSetCurSel(hModeCombo, match >= 0 ? match : 0);
    // The list shows its first entry when the chosen mode is not among the adapter's modes; the
    // choice follows it, so that starting never uses a mode the user cannot see.
    if (match < 0 && !modes.empty())
        setup.mode = modes[0];
    return 1;
}

// Returns 1 only when setup was replaced; every 0 leaves setup untouched. The fields are read in
// the order SaveSetup writes them.
int CVSetupDialog::LoadSetup(const char* path)
{
    // A file that is not there is the first start; one that is there but unreadable is named in
    // the log, so that a choice that seems forgotten can be traced to the file.
    auto damaged = [path](const char* why)
    {
        g_EngineLog.Printf(
            "WARNUNG in %s: %s ist beschädigt (%s), die Einstellungen beginnen mit den Vorgaben",
            "CVSetupDialog::LoadSetup()", path, why);
        return 0;
    };
    CVFileLib library;
    if (!library.Open(path))
    {
        // The file is opened only to tell a missing file from an unreadable one, and it is closed
        // at once.
        FILE* existing = path ? os::OpenFile(path, "rb") : nullptr;
        if (!existing)
            return 0;
        std::fclose(existing);
        return damaged("kein Archiv");
    }
    // The extracted stream belongs to this function and is deleted on every path that follows.
    CVFileInMemory* stream = library.ExtractFile(kSetupEntry);
    if (!stream)
        return damaged("Eintrag fehlt oder ist unlesbar");

    int32_t magic = 0;
    stream->Read(&magic, sizeof(magic));
    if (magic != kSetupMagic)
    {
        delete stream;
        return damaged("falsche Kennung");
    }
    // The size counts the whole entry, magic included. The 28-byte check keeps the six 4-byte
    // reads inside it, so a 20-byte entry is rejected.
    if (stream->size < kSetupEntrySize)
    {
        g_EngineLog.Printf("WARNUNG in %s: Eintrag %s in %s ist zu kurz (%u Bytes)",
                           "CVSetupDialog::LoadSetup()", kSetupEntry, path, stream->size);
        delete stream;
        return 0;
    }
    SSetupData loaded;
    stream->Read(&loaded.adapter, 4)
        .Read(&loaded.mode.Width, 4)
        .Read(&loaded.mode.Height, 4)
        .Read(&loaded.mode.RefreshRate, 4)
        .Read(&loaded.mode.Format, 4)
        .Read(&loaded.windowed, 4);
    delete stream;
    // Passed on as saved (the device start reports it); the line says where it came from.
    if (loaded.adapter < 0 || static_cast<size_t>(loaded.adapter) >= g_Adapters.size())
        g_EngineLog.Printf("WARNUNG in %s: %s nennt Adapter %i, es gibt %i", "CVSetupDialog::LoadSetup()",
                           path, static_cast<int>(loaded.adapter), static_cast<int>(g_Adapters.size()));
    // The record replaces setup only after all of it has been read, so a rejected file never
    // leaves a half-read choice.
    setup = loaded;
    return 1;
}

// Builds the 28-byte entry in the order LoadSetup reads it and stores it under kSetupEntry in a
// new archive at path. When adding the entry fails, no file is written.
void CVSetupDialog::SaveSetup(const char* path)
{
    CVFileInMemory stream;
    stream.Write(&kSetupMagic, 4);
    stream.Write(&setup.adapter, 4);
    stream.Write(&setup.mode.Width, 4);
    stream.Write(&setup.mode.Height, 4);
    stream.Write(&setup.mode.RefreshRate, 4);
    stream.Write(&setup.mode.Format, 4);
    stream.Write(&setup.windowed, 4);

    CVFileLib library;
    if (library.AddFileFromMemory(stream.data, stream.size, kSetupEntry, kSetupLevel))
        library.Save(path);
}

// Takes every pending host note. Errors and warnings are logged with the operation name; any other
// kind is logged as info without it.
void LogDialogHostNotes(const char* operation)
{
    for (const dlg::HostNote& note : dlg::TakeHostNotes())
    {
        if (note.kind == dlg::HostNote::Kind::Error)
            g_EngineLog.Printf("FEHLER in %s: %s", operation, note.text.c_str());
        else if (note.kind == dlg::HostNote::Kind::Warning)
            g_EngineLog.Printf("WARNUNG in %s: %s", operation, note.text.c_str());
        else
            g_EngineLog.Printf("INFO: %s", note.text.c_str());
    }
}

// Returns -1 when no template has resourceId. Otherwise it returns the dialog's result from
// DialogBoxParam. Host notes are logged after the dialog has closed.
int ShowDialog(wnd::HWND parent, HINSTANCE instance, dlg::DlgProc dialogProc, int resourceId)
{
    const dlg::Template* dialogTemplate = FindDialogTemplate(resourceId);
    if (!dialogTemplate)
    {
        g_EngineLog.Printf("FEHLER in %s: kein Dialog %i", "ShowDialog()", resourceId);
        return -1;
    }
    const int result = static_cast<int>(dlg::DialogBoxParam(*dialogTemplate, parent, dialogProc, 0));
    LogDialogHostNotes("ShowDialog()");
    return result;
}
