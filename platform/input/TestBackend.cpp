// The test backend's controls feed the same paths as the window layer's sink.

#include "platform/input/TestBackend.h"

#include "platform/input/DeviceList.h" // Required for: DeviceList

namespace dinput::test
{

void Key(uint8_t code, bool down)
{
    DeviceList::DeliverKey(code, down);
}

void SdlKey(const wnd::KeyEvent& event)
{
    DeviceList::DeliverSdlKey(event);
}

void LoseEvents()
{
    DeviceList::LoseEvents();
}

void SetFocus(bool focused)
{
    DeviceList::DeliverFocus(focused);
}

} // namespace dinput::test
