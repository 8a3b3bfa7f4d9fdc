#pragma once
// The engine's window: class registration, creation, destruction, sizes, the screen size and the
// mouse cursor. Created OpenGL-capable, because the device is created on it later. Works on the
// backend chosen at start-up (Backend.h); the engine includes no SDL header for any of it.

#include "platform/wnd/Message.h" // Required for: HWND, UINT, WndProc, LRESULT
#include <cstdint>                // Required for: uint16_t, int32_t, uint32_t

namespace wnd
{

namespace ClassStyle
{
constexpr UINT VRedraw = 0x0001;
constexpr UINT HRedraw = 0x0002;
} // namespace ClassStyle

namespace WindowStyle
{
constexpr uint32_t Overlapped = 0x00000000;
constexpr uint32_t Popup = 0x80000000;   // no frame
constexpr uint32_t Visible = 0x10000000; // shown at creation
constexpr uint32_t Caption = 0x00C00000;
constexpr uint32_t SysMenu = 0x00080000;
constexpr uint32_t ThickFrame = 0x00040000; // resizable
constexpr uint32_t MinimizeBox = 0x00020000;
constexpr uint32_t MaximizeBox = 0x00010000;
constexpr uint32_t OverlappedWindow = Overlapped | Caption | SysMenu | ThickFrame | MinimizeBox | MaximizeBox;
} // namespace WindowStyle

namespace SystemMetric
{
constexpr int CxScreen = 0;
constexpr int CyScreen = 1;
} // namespace SystemMetric

struct Rect
{
    int32_t left;
    int32_t top;
    int32_t right;  // exclusive
    int32_t bottom; // exclusive
};

struct WndClassEx
{
    UINT style;            // ClassStyle bits; kept, no effect
    WndProc wndProc;       // required
    int iconId;            // 0: no icon; else the window shows the program's icon of that id (detail/Icon.h)
    int smallIconId;       // kept; the window system takes its small icon from the one icon
    int cursorId;          // 0: no cursor over the window; else a system cursor id, shown as the arrow
    int background;        // system colour index + 1; kept, the device paints the whole client
    const char* className; // required, compared ignoring ASCII case
};

// Non-zero on success. 0 with os::GetLastError() ClassAlreadyExists or InvalidParameter.
uint16_t RegisterClassEx(const WndClassEx* wc);

// x, y: top-left corner of the outer window; width, height: its outer size, frame included.
// Null on failure, with os::GetLastError() CannotFindWndClass or GenFailure (SDL refused).
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                    int width, int height);

// Sends Destroy to the window procedure, then the window and every message queued for it are
// gone and the handle is no longer valid. False for a handle that is not a live window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Close: DestroyWindow. Every other message: nothing. Returns 0.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Client area: left and top 0, right and bottom the size. False for a dead handle.
bool GetClientRect(HWND hwnd, Rect* rect);
// Outer rectangle on the screen.
bool GetWindowRect(HWND hwnd, Rect* rect);

// Screen width or height in pixels (the first display's desktop mode); 0 for other indices.
int GetSystemMetrics(int index);

// Raises (show) or lowers the display counter and returns its new value; the cursor is visible
// while the counter is 0 or above. The counter starts at 0.
int ShowCursor(bool show);

} // namespace wnd
