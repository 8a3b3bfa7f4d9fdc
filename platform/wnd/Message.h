#pragma once
// Window messages: the record the queue hands out, the message numbers the engine handles (the
// numeric values of the original, so logs and comparisons stay meaningful) and the window
// procedure that receives them.

#include <cstdint> // Required for: uint32_t, uintptr_t, intptr_t

namespace wnd
{

struct Window;
using HWND = Window*; // null: no window (thread messages such as Quit)
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

using WndProc = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct Msg
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Paint and ActivateApp are never posted by this layer; they exist for code that compares.
namespace Message
{
constexpr UINT Null = 0x0000;
constexpr UINT Destroy = 0x0002;   // sent by DestroyWindow while the handle is still valid
constexpr UINT Size = 0x0005;      // lParam: client width (low 16 bits), height (high 16 bits)
constexpr UINT SetFocus = 0x0007;  // the window got the keyboard focus
constexpr UINT KillFocus = 0x0008; // the window lost it
constexpr UINT Paint = 0x000F;
constexpr UINT Close = 0x0010; // the user asked to close; DefWindowProc destroys the window
constexpr UINT Quit = 0x0012;  // wParam: the exit code given to PostQuitMessage
constexpr UINT ActivateApp = 0x001C;
constexpr UINT KeyDown = 0x0100; // wParam: virtual-key code; lParam: see below
constexpr UINT KeyUp = 0x0101;
constexpr UINT Char = 0x0102; // wParam: one Windows-1252 byte
} // namespace Message

// lParam of KeyDown and KeyUp: repeat count 1 in bits 0-15, bit 30 set when the key was down
// before (an auto-repeat, and every KeyUp), bit 31 set for KeyUp.
constexpr LPARAM kKeyPreviouslyDown = LPARAM(1) << 30;
constexpr LPARAM kKeyTransitionUp = LPARAM(1) << 31;

// Virtual-key codes that KeyDown and TranslateMessage use; letters and digits are their
// upper-case ASCII codes ('A', '0').
namespace VirtualKey
{
constexpr WPARAM Back = 0x08;
constexpr WPARAM Tab = 0x09;
constexpr WPARAM Return = 0x0D;
constexpr WPARAM Shift = 0x10;
constexpr WPARAM Control = 0x11;
constexpr WPARAM Menu = 0x12; // Alt
constexpr WPARAM Escape = 0x1B;
constexpr WPARAM Space = 0x20;
constexpr WPARAM Prior = 0x21;
constexpr WPARAM Next = 0x22;
constexpr WPARAM End = 0x23;
constexpr WPARAM Home = 0x24;
constexpr WPARAM Left = 0x25;
constexpr WPARAM Up = 0x26;
constexpr WPARAM Right = 0x27;
constexpr WPARAM Down = 0x28;
constexpr WPARAM Insert = 0x2D;
constexpr WPARAM Delete = 0x2E;
constexpr WPARAM F1 = 0x70; // F1..F12 are consecutive
} // namespace VirtualKey

} // namespace wnd
