#pragma once
// Inside the wnd module only: the layer's one state (backend, classes, windows, queue), shared by
// the window and the queue functions.

#include "platform/wnd/detail/WndBackend.h" // Required for: WndBackend, Window, InputEvent
#include <deque>                            // Required for: std::deque
#include <memory>                           // Required for: std::unique_ptr
#include <mutex>                            // Required for: std::recursive_mutex
#include <string>                           // Required for: std::string
#include <vector>                           // Required for: std::vector

namespace wnd::detail
{

struct ClassEntry
{
    std::string name;
    WndProc proc;
    int iconId;   // 0: no icon
    int cursorId; // 0: no cursor
};

// Guarded by `lock`, which is never held while a window procedure, sink or listener runs.
struct WndState
{
    std::recursive_mutex lock;
    std::unique_ptr<WndBackend> backend;
    std::vector<ClassEntry> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<Msg> queue;
    bool quitPending = false;
    int quitCode = 0;
    int cursorCount = 0;
};

WndState& State();

// Callers hold the lock.
bool IsLive(HWND hwnd);
HWND FocusedOrOnlyWindow();
HWND WindowBySdlId(uint32_t id);

// Turns the backend's pending events into messages and sink calls.
void Pump();

// Tells the focus listeners when the layer's focus (any window focused) changed since last time.
void UpdateFocus();
// Tells the window-going listeners (WndNative.h) that `hwnd` is about to go. Not under the lock.
void NotifyWindowGoing(HWND hwnd);
// Hands a key transition to the keyboard sink.
void NotifyKey(int sdlScancode, bool down, bool repeat);

} // namespace wnd::detail
