// A box of a program window: the dialog helper shows it over the window's X11 window.

#include "platform/msgbox/WindowMessageBox.h"

#include "platform/dialog/detail/ProcessHost.h" // Required for: ShowBoxOver()
#include "platform/wnd/WndNative.h"             // Required for: wnd::GetX11Window()

namespace dlg
{

int MessageBox(wnd::HWND owner, const char* text, const char* caption, uint32_t flags)
{
    return detail::ShowBoxOver(owner, text, caption, flags, wnd::GetX11Window(owner));
}

} // namespace dlg
