#pragma once
// Globals of the engine core that many modules read: the Direct3D object and device, the window
// and program instance, the depth-test value, the device-loss flag and the freeze counter.

#include "platform/gfx/Gfx.h"     // Required for: gfx::Driver, gfx::Device
#include "platform/wnd/Message.h" // Required for: wnd::HWND

using HINSTANCE = void*; // the program instance handed to CVEngineManager::Run; only tested for null

extern gfx::Driver* g_pD3D;       // created by InitD3D, released at shutdown
extern gfx::Device* g_pD3DDevice; // created by Init, released at shutdown
extern wnd::HWND g_hWnd;
extern HINSTANCE g_hInstance;
// gfx::ZBuffer::UseW when the adapter offers a w-buffer, else gfx::ZBuffer::True. Code that
// switches depth testing off restores ZEnable to this value.
extern int g_ZBufferType;
// 1 from the Present that reported the loss until the device has been reset.
extern int g_bDeviceLost;
// Holds game time still while above 0. -1: no device yet, or the last creation or reset needed a
// second attempt; 0 running; 2 then 1 while the device stays lost; 3 right after a reset.
extern int g_nTimeFreeze;
