#pragma once
// Keyboard and focus events as the window layer sees them when it pumps its queue.
// The input layer registers here, so key states never wait for the one-message-per-frame rule
// of the engine's loop.

namespace wnd
{

struct KeyEvent
{
    int sdlScancode; // SDL_Scancode value of the physical key
    bool down;       // true on press, false on release
    bool repeat;     // auto-repeat of a held key
};

using KeyboardSinkFn = void (*)(void* user, const KeyEvent& event);
using FocusSinkFn = void (*)(void* user, bool focused);

// One keyboard sink; null removes it. Called on the thread that pumps the queue.
void SetKeyboardSink(KeyboardSinkFn fn, void* user);

// Any number of focus listeners (input devices, full-screen device loss).
void AddFocusListener(FocusSinkFn fn, void* user);
void RemoveFocusListener(FocusSinkFn fn, void* user);

// Whether the engine's window has the keyboard focus (false when there is no window).
bool HasFocus();

} // namespace wnd
