#pragma once
// Test controls of the input layer's test backend (SelectBackend(Backend::Test)): key transitions,
// lost events and focus changes, delivered at once to the devices as the window layer's sink
// would deliver them. Needs no window and no display.

#include "platform/wnd/KeyboardSink.h" // Required for: wnd::KeyEvent
#include <cstdint>                     // Required for: uint8_t

namespace dinput::test
{

// A transition of the key with code `code` (Keys.h); 0 is no key and is dropped.
void Key(uint8_t code, bool down);

// A key event as the window layer hands it over: mapped from its SDL scan code, repeats and keys
// without a code dropped.
void SdlKey(const wnd::KeyEvent& event);

// Every acquired keyboard reports BufferOverflow at its next read, as if events had been lost.
void LoseEvents();

// The window gaining or losing the focus. The focus is there when the backend is selected.
void SetFocus(bool focused);

} // namespace dinput::test
