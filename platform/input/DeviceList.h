#pragma once
// Inside the layer only: the live devices, the chosen backend and the way events reach them.

#include "platform/input/DInput.h"     // Required for: Device, Backend
#include "platform/wnd/KeyboardSink.h" // Required for: wnd::KeyEvent

namespace dinput
{

struct DeviceList
{
    static void Add(Device* device);
    static void Remove(Device* device);

    // A key transition for every acquired keyboard.
    static void DeliverKey(uint8_t code, bool down);
    // A window-layer key event: mapped to its code; repeats and keys without a code are dropped.
    static void DeliverSdlKey(const wnd::KeyEvent& event);
    // Foreground devices are unacquired when the focus goes.
    static void DeliverFocus(bool focused);
    // Every acquired keyboard reports an overflow at its next read.
    static void LoseEvents();

    static bool HasFocus();
};

// The test backend's focus flag (true when it is selected).
extern bool g_testFocus;

} // namespace dinput
