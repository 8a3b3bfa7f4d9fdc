#pragma once
// The default host: the GTK host in a dialog process of its own, a fresh program image (the
// helper program pelora3d-dialog) started for each dialog. The program keeps the dialog's state
// and runs its procedure; the dialog process shows that state and sends back what the user does.
// Once the dialog has ended, the process is gone with the toolkit's libraries' pages, theme, icon
// loaders and threads: a game that showed its setup dialog does not carry them in flight.
//
// A process that has the toolkit open already (GtkToolkitOpenHere) shows the dialog itself, as it
// does when the dialog process cannot start or does not open its window in time.

#include <cstdint> // Required for: uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/dialog/Dialog.h" // Required for: Host

namespace dlg::detail
{

Host& ProcessHostInstance();

// A message box without a dialog, from a dialog process of its own, over the X11 window `parent`
// (0: none); in this process when that process cannot show it. Returns the answer (IdOk), 0 for a
// process lost with its box up, -1 without a display.
int ShowLoneBox(const std::string& text, const std::string& caption, uint32_t flags, unsigned long parent);

// A box of `owner` (recorded with it while an os::MessageBoxRecorder lives) as ShowLoneBox shows
// it, on stderr without a display. Returns the answer.
int ShowBoxOver(const void* owner, const char* text, const char* caption, uint32_t flags,
                unsigned long parent);

// The helper program's name beside the game's executable.
constexpr const char kDialogProgramName[] = "pelora3d-dialog";

// --- for tests ---------------------------------------------------------------------------------

// The limits of the waits that are not waits for the user, in milliseconds.
struct WaitLimits
{
    int windowOpens = 10000; // from the start to the dialog process's window on the screen
    int windowCloses = 2000; // after the program ended the dialog, and the process ending
};
WaitLimits SetWaitLimits(WaitLimits limits); // returns the ones before

// Called in the program with each dialog process's id right after its start.
void SetStartObserver(void (*observer)(int pid));

// User actions the next dialogs' process plays through its widgets (see ToolkitScript.h); what it
// reports is appended to ScriptReports().
void SetDialogProcessScript(std::vector<std::string> steps);
std::string& ScriptReports();

} // namespace dlg::detail
