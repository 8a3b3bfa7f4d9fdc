#pragma once
// Test controls of the scripted backend: window-system events that the next PeekMessage or
// GetMessage turns into messages and sink calls exactly as it does with SDL's events.

#include "platform/wnd/Message.h" // Required for: HWND

namespace wnd::scripted
{

// What GetSystemMetrics reports; 1280 x 1024 after Init.
void SetScreenSize(int width, int height);

// A key transition of the physical key `sdlScancode` (SDL_Scancode value): the keyboard sink gets
// it, and KeyDown or KeyUp is queued for the focused window (or the only one).
void QueueKey(int sdlScancode, bool down, bool repeat = false);

// Typed text in UTF-8: one Char per Windows-1252 byte; characters outside the code page are
// dropped.
void QueueText(const char* utf8);

// The user closing the window: Close is queued for it.
void QueueClose(HWND hwnd);

// Focus gained or lost: SetFocus or KillFocus is queued and the focus listeners are told. A
// scripted window has the focus from its creation.
void QueueFocus(HWND hwnd, bool focused);

} // namespace wnd::scripted
