#pragma once
// The GTK 3 host, the default one. Widgets carry the name "control-<id>" (the dialog window
// "dialog") so tests under a virtual display can find them.

#include "platform/dialog/Dialog.h" // Required for: Host

namespace dlg::detail
{

Host& GtkHostInstance();

} // namespace dlg::detail
