#pragma once
// The GTK 3 host, showing the dialog in this process; the process host (ProcessHost.h) runs it in
// a dialog process of its own (the helper program). Widgets carry the name "control-<id>" (the dialog window
// "dialog") so tests under a virtual display can find them.

#include <string> // Required for: std::string

#include "platform/dialog/Dialog.h" // Required for: Host

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace dlg::detail
{

Host& GtkHostInstance();

// True once the GTK host has opened the toolkit in this process (no probe: asking the toolkit
// would set it up here). Code that opens the toolkit itself (test fixtures) says so with
// SetToolkitOpenHere, so that later dialogs show in this process too.
bool GtkToolkitOpenHere();
void SetToolkitOpenHere(bool open);

// Puts a message box owned by the dialog on the screen (named "message-box"), transient for the
// dialog's window and modal to it: the window is insensitive and the dialog takes no input
// (boxUp) until the box is closed. `answered` is called once, with IdOk, when the user closes it;
// a box that goes with its dialog's window is not answered. Texts are Windows-1252.
using BoxAnswered = void (*)(void* data, int answer);
// `givesInputBack` false: the dialog stays without input after the box went, until the caller's
// GiveInputBack.
void OpenMessageBox(DialogState& dialog, const std::string& text, const std::string& caption, uint32_t flags,
                    BoxAnswered answered, void* data, bool givesInputBack = true);
void GiveInputBack(DialogState& dialog);

// A message box as both of the above show it, not yet on the screen: over `parent` (may be null).
GtkWidget* NewMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption,
                         uint32_t flags);
// Keeps the box over a window of another process (its X11 window; 0: none), as its transient.
void StayOver(GtkWidget* box, unsigned long x11Window);
// A box without a dialog in this process, until the user closes it: IdOk; -1 without a display.
int ShowLoneBoxHere(const std::string& text, const std::string& caption, uint32_t flags);

} // namespace dlg::detail
