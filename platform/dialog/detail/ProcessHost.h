#pragma once
// The default host: the GTK host in a dialog process of its own. The program keeps the dialog's
// state and runs its procedure; the dialog process shows that state and sends back what the user
// does. Once the dialog has ended, the process is gone with the toolkit's libraries' pages, theme,
// icon loaders and threads: a game that showed its setup dialog does not carry them in flight.
//
// A process that already has the toolkit open shows the dialog itself: a child would inherit its
// display connection.

#include "platform/dialog/Dialog.h" // Required for: Host

namespace dlg::detail
{

Host& ProcessHostInstance();

} // namespace dlg::detail
