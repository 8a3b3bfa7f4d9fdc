#pragma once
// The engine's events to its client (CVApplication::OnEvent) and the records they carry, with the
// few globals that are such records: the error of event 3, the present settings of event 26, the
// update flag of event 4, and the typed-text buffer the window procedure fills.

#include <cstdint> // Required for: uint32_t

#include "platform/gfx/Gfx.h"     // Required for: gfx::DisplayMode, gfx::Rect, gfx::ClearRect, gfx::Color
#include "platform/wnd/Message.h" // Required for: wnd::HWND

enum EVEngineEvent
{
    EE_INITDEVICE = 1,     // SDeviceSettings*: before the device is created
    EE_FRAMESTART = 2,     // null: first step of every pass while the device is not lost
    EE_ERROR = 3,          // SEngineError*, always &g_EngineError
    EE_UPDATE = 4,         // int*, always &g_bUpdateWorld: the client's per-frame update
    EE_AFTERCOLLISION = 5, // null: after the collision pass
    EE_AFTERUPDATE = 6,    // null: after the world update, before the camera update
    EE_CREATEWINDOW = 23,  // SWindowParams*: before the window class is registered
    EE_SHUTDOWN = 24,      // null: first step of the shutdown
    EE_START = 25,         // null: once, after the device exists, unless quitting
    EE_BEFOREPRESENT = 26, // SPresentParams*, always &g_PresentParams
    EE_BEFORECLEAR = 27,   // SClearParams*: the engine manager's `clear`
};

// Event 1. Preset: windowed 1, the engine window, mode null, adapter 0, flags 0.
struct SDeviceSettings
{
    int windowed;                  // 0: full screen, and the cursor is hidden
    wnd::HWND window;              // focus and presentation window
    gfx::DisplayMode* mode;        // null: fallbackMode is filled and used
    uint32_t adapter;              // index into g_Adapters
    uint32_t behaviourFlags;       // not used: the device always gets software vertex processing
    gfx::DisplayMode fallbackMode; // windowed: all 0 (the desktop's mode); else 800x600 R5G6B5
};

// Event 3. Codes: 1 a data file failed to load, 2 an invalid adapter index, 3 no Direct3D.
struct SEngineError
{
    int code;
    char text[512]; // always NUL-terminated; longer messages are cut to 511 characters
};

// Event 23. Cleared, then class style 3, background 6, title null.
struct SWindowParams
{
    int x;
    int y;
    int width;     // outer size; 0: 75% of the screen width
    int height;    // 0: 75% of the screen height
    int iconId;    // 0: no icon
    int smallIcon; // non-zero: the small icon from the same resource as iconId
    int cursorId;  // 0: no cursor
    uint32_t classStyle;
    int background;    // system colour index + 1
    const char* title; // null: "vok3D-Engine Application"
};

// Event 26. Preset null, null, null, 1 before every event.
struct SPresentParams
{
    const gfx::Rect* sourceRect;
    const gfx::Rect* destRect;
    wnd::HWND destWindow;
    int present; // 0: EndScene without Present
};

// Event 27, and the clear block of a level file (28 bytes there). Preset every pass to 0, null,
// target | z-buffer, 0xFF64C8FF, 1.0, 0, 1.
struct SClearParams
{
    uint32_t rectCount;
    const gfx::ClearRect* rects;
    uint32_t flags;
    gfx::Color colour;
    float z;
    uint32_t stencil;
    int render; // 0: the pass draws and presents nothing
};

extern SEngineError g_EngineError;
extern SPresentParams g_PresentParams;
extern int g_bUpdateWorld; // set to 1 before every event 4; 0 skips timer and object updates

// Typed text: while g_bTextInput is non-zero, each Char message appends its byte until 8 are held;
// more are dropped. The client reads g_nTextInput bytes (no terminator) and resets the count.
constexpr int kTextInputSize = 8;
extern int g_bTextInput;
extern char g_TextInput[kTextInputSize];
extern int g_nTextInput;
