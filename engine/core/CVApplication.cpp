// CVApplication: default event and window handling; owns the engine manager.

#include "engine/core/CVApplication.h"

#include <new> // Required for: std::nothrow

#include "engine/core/CVEngineManager.h" // Required for: CVEngineManager
#include "platform/wnd/Window.h"         // Required for: wnd::DefWindowProc

CVApplication::CVApplication()
{
    g_pEngineManager = new (std::nothrow) CVEngineManager(this);
}

CVApplication::~CVApplication()
{
    if (g_pEngineManager)
    {
        delete g_pEngineManager;
        g_pEngineManager = nullptr;
    }
}

int CVApplication::OnEvent(int code, void* param)
{
    return 0;
}

wnd::LRESULT CVApplication::WindowProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam,
                                       wnd::LPARAM lParam)
{
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}
