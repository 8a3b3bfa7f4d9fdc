#pragma once
// The dialog process's side (the helper program pelora3d-dialog): shows the one dialog the program
// sends over its socket with the GTK host until the program closes it or is gone. The program's
// side is ProcessHost.h.

namespace dlg::detail
{

// Returns the helper's exit status: 0, or 1 when the program went away while the dialog was up.
int RunDialogProcess(int fd);

} // namespace dlg::detail
