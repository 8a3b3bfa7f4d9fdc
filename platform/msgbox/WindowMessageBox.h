#pragma once
// A message box owned by a window of the program (the game's error box), or by none: shown from a
// dialog process of its own (a fresh program image, never a fork of this threaded program), kept
// over the window, and the caller waits for the user as with any box.

#include <cstdint> // Required for: uint32_t

#include "platform/wnd/Message.h" // Required for: wnd::HWND

namespace dlg
{

// `flags` and the answer as os::MessageBox has them (IdOk once closed). When the dialog process
// cannot show it the box shows in this process, and without a display it goes to stderr. Recorded
// instead of shown while an os::MessageBoxRecorder lives. What the host decided on its own is in
// dlg::TakeHostNotes().
int MessageBox(wnd::HWND owner, const char* text, const char* caption, uint32_t flags);

} // namespace dlg
