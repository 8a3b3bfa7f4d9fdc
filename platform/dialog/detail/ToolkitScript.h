#pragma once
// The tests' user: plays actions through the dialog window's widgets once the window is on the
// screen, the same in this process and in the dialog process, and reports what the widgets show.
// One step per tick of the main loop; a step holds commands separated by ';':
//   title                  reports "title=<window title>"
//   state <id>             reports " <id>=<value>" (list row, combo entry, check 0/1, trackbar
//                          position; -1 for none), with "/off" for a disabled control
//   text <id>              reports " <id>=<the combo box's shown text>"
//   label <text>           reports " label=1" when a label or frame shows the text (\n, \t), else 0
//   size                   reports " size=<width>x<height>" of the window
//   watch <id>             from now on notes every value the control shows (as state gives it)
//   history <id>           reports " <id>=<v1>,<v2>,..." of what a watched control showed
//   box                    waits for a message box of the dialog and reports
//                          " box=<title>|<text>|<error|warning|info|none>|<modal|alone>" (modal:
//                          transient for the dialog's window)
//   answer                 clicks the message box's OK (reports " no box" without one)
//   parent                 reports " parent=<X11 window>" the box stays over (0: none)
// A box without a dialog stands in for the dialog's window: the play starts once it is up.
// The user's actions below do nothing on a widget the toolkit shows insensitive (a disabled one, or
// any while a box is modal to the window) and report " <command>: insensitive" instead.
//   pick <id> <n>          selects list row or combo entry n
//   check <id> <0|1>       sets the check box
//   move <id> <n>          moves the trackbar
//   click <id>             clicks the button
//   key <Return|Escape> [<id>]  presses the key, the focus first on control id (a list: its first row)
//   close                  the window's close box
//   drawn                  waits until the window has been drawn on the screen
//   pixel <x> <y>          reports " pixel=RRGGBB" of the window's on-screen content
//   shot <path>            saves the window's content as a PNG
//   sync                   waits until the program has answered every action sent before
//   off <id>               waits until the control is disabled (reports " watchdog: <id>" and goes
//                          on when that never happens, so that a lost message fails a test)
//   watchdog <seconds>     closes the window after that long, reporting " watchdog", when the
//                          dialog has not ended by then
//   exit <code>            ends the process at once (a crash)
//   stop                   stops the process (SIGSTOP: a hang)

#include <string> // Required for: std::string
#include <vector> // Required for: std::vector

typedef struct _GtkWidget GtkWidget;

namespace dlg::detail
{

using ScriptReport = void (*)(const std::string& text);
// Answers `sync`: true once the program has handled everything sent before the request, which
// `request` sends. Null: nothing is in flight (the dialog is in this process).
struct ScriptSync
{
    void (*request)(int id) = nullptr;
    bool (*answered)(int id) = nullptr;
};

void PlayToolkitScript(std::vector<std::string> steps, ScriptReport report, ScriptSync sync = {});

// The widget of `root` or below it named `name` (controls are named "control-<id>"), or null.
GtkWidget* FindWidgetByName(GtkWidget* root, const std::string& name);
// The dialog's window in this process (named "dialog"), only once it is mapped if `mappedOnly`.
GtkWidget* FindDialogWindow(bool mappedOnly);

// Splits "a;b" into its commands, without the spaces around them.
std::vector<std::string> ScriptCommands(const std::string& step);

} // namespace dlg::detail
