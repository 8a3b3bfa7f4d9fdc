#pragma once
// What a window took from its class: the icon it shows and whether a cursor is shown over it.
// The engine has no use for it; the layer's tests read it.

#include "platform/wnd/Message.h" // Required for: HWND

namespace wnd
{

struct WindowLook
{
    int iconWidth; // 0 x 0: no icon
    int iconHeight;
    bool cursor; // false: the pointer is not shown over the window
};

// False for a handle that is not a live window.
bool GetWindowLook(HWND hwnd, WindowLook* look);

} // namespace wnd
