#pragma once
// The GTK 3 host, showing the dialog in this process; the process host (ProcessHost.h) runs it in
// a dialog process of its own (the helper program). Widgets carry the name "control-<id>" (the dialog window
// "dialog") so tests under a virtual display can find them.

#include "platform/dialog/Dialog.h" // Required for: Host

namespace dlg::detail
{

Host& GtkHostInstance();

// True once the GTK host has opened the toolkit in this process (no probe: asking the toolkit
// would set it up here). Code that opens the toolkit itself (test fixtures) says so with
// SetToolkitOpenHere, so that later dialogs show in this process too.
bool GtkToolkitOpenHere();
void SetToolkitOpenHere(bool open);

} // namespace dlg::detail
