#pragma once
// CVApplication: the engine's one client. The game derives from it; its constructor creates the
// engine manager, which reports every point of interest through OnEvent and hands every window
// message on to WindowProc after its own handling.

#include "foundation/CVObject.h"  // Required for: CVObject
#include "platform/wnd/Message.h" // Required for: wnd::HWND, wnd::UINT, wnd::WPARAM, wnd::LPARAM, wnd::LRESULT

class CVEngineManager;

class CVApplication : public CVObject
{
public:
    CVApplication();           // creates g_pEngineManager with this object as its client
    ~CVApplication() override; // deletes g_pEngineManager

    // code: an EVEngineEvent; param: its record (see EVEngineEvent.h). The result is ignored.
    virtual int OnEvent(int code, void* param);
    // Every message of the engine window. An override passes what it does not consume to
    // wnd::DefWindowProc itself.
    virtual wnd::LRESULT WindowProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam,
                                    wnd::LPARAM lParam);
};

extern CVApplication* g_pApplication;     // set by the engine manager's constructor; never cleared
extern CVEngineManager* g_pEngineManager; // owned by the CVApplication
