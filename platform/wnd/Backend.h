#pragma once
// Which window system the layer talks to, chosen once at start-up. The game uses SDL; tests of
// engine logic use the scripted backend (ScriptedBackend.h), which needs no display. Without an
// Init call the first use starts the SDL backend.

namespace wnd
{

enum class Backend
{
    Sdl,
    Scripted,
};

// Shuts down what runs, then starts `backend`. False when SDL's video cannot start: window
// creation then fails (GenFailure), the screen size is 0 and the queue holds only posted messages.
bool Init(Backend backend);

// Destroys every window (without sending Destroy), forgets classes, queue, quit request and
// cursor counter, and stops SDL's video when it was started here. Sinks and focus listeners stay
// registered.
void Shutdown();

Backend GetBackend();

} // namespace wnd
