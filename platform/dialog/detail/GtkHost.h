#pragma once
// The GTK 3 host, showing the dialog in this process; the process host (ProcessHost.h) runs it in
// a dialog process of its own. Widgets carry the name "control-<id>" (the dialog window "dialog")
// so tests under a virtual display can find them.

#include "platform/dialog/Dialog.h" // Required for: Host

namespace dlg::detail
{

Host& GtkHostInstance();

// True once this process has opened the toolkit's display.
bool GtkToolkitOpenHere();

} // namespace dlg::detail
