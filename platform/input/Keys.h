#pragma once
// Keyboard key codes: the PC scan codes of set 1, with 0x80 added for the extended keys (the
// arrows, the block above them, keypad Enter and divide, the right Ctrl and Alt). They index the
// input engine's key records, so they keep their original values.

#include <cstdint> // Required for: uint8_t

namespace dinput
{

namespace Key
{
constexpr uint8_t Escape = 0x01;
constexpr uint8_t D1 = 0x02; // D1..D9 are consecutive, then D0
constexpr uint8_t D2 = 0x03;
constexpr uint8_t D3 = 0x04;
constexpr uint8_t D4 = 0x05;
constexpr uint8_t D5 = 0x06;
constexpr uint8_t D6 = 0x07;
constexpr uint8_t D7 = 0x08;
constexpr uint8_t D8 = 0x09;
constexpr uint8_t D9 = 0x0A;
constexpr uint8_t D0 = 0x0B;
constexpr uint8_t Minus = 0x0C;
constexpr uint8_t Equals = 0x0D;
constexpr uint8_t Back = 0x0E;
constexpr uint8_t Tab = 0x0F;
constexpr uint8_t Q = 0x10;
constexpr uint8_t W = 0x11;
constexpr uint8_t E = 0x12;
constexpr uint8_t R = 0x13;
constexpr uint8_t T = 0x14;
constexpr uint8_t Y = 0x15;
constexpr uint8_t U = 0x16;
constexpr uint8_t I = 0x17;
constexpr uint8_t O = 0x18;
constexpr uint8_t P = 0x19;
constexpr uint8_t LBracket = 0x1A;
constexpr uint8_t RBracket = 0x1B;
constexpr uint8_t Return = 0x1C;
constexpr uint8_t LControl = 0x1D;
constexpr uint8_t A = 0x1E;
constexpr uint8_t S = 0x1F;
constexpr uint8_t D = 0x20;
constexpr uint8_t F = 0x21;
constexpr uint8_t G = 0x22;
constexpr uint8_t H = 0x23;
constexpr uint8_t J = 0x24;
constexpr uint8_t K = 0x25;
constexpr uint8_t L = 0x26;
constexpr uint8_t Semicolon = 0x27;
constexpr uint8_t Apostrophe = 0x28;
constexpr uint8_t Grave = 0x29;
constexpr uint8_t LShift = 0x2A;
constexpr uint8_t Backslash = 0x2B; // also the key left of Return on ISO keyboards
constexpr uint8_t Z = 0x2C;
constexpr uint8_t X = 0x2D;
constexpr uint8_t C = 0x2E;
constexpr uint8_t V = 0x2F;
constexpr uint8_t B = 0x30;
constexpr uint8_t N = 0x31;
constexpr uint8_t M = 0x32;
constexpr uint8_t Comma = 0x33;
constexpr uint8_t Period = 0x34;
constexpr uint8_t Slash = 0x35;
constexpr uint8_t RShift = 0x36;
constexpr uint8_t Multiply = 0x37; // keypad *
constexpr uint8_t LMenu = 0x38;    // left Alt
constexpr uint8_t Space = 0x39;
constexpr uint8_t Capital = 0x3A;
constexpr uint8_t F1 = 0x3B; // F1..F10 are consecutive
constexpr uint8_t F2 = 0x3C;
constexpr uint8_t F3 = 0x3D;
constexpr uint8_t F4 = 0x3E;
constexpr uint8_t F5 = 0x3F;
constexpr uint8_t F6 = 0x40;
constexpr uint8_t F7 = 0x41;
constexpr uint8_t F8 = 0x42;
constexpr uint8_t F9 = 0x43;
constexpr uint8_t F10 = 0x44;
constexpr uint8_t NumLock = 0x45;
constexpr uint8_t Scroll = 0x46;
constexpr uint8_t Numpad7 = 0x47;
constexpr uint8_t Numpad8 = 0x48;
constexpr uint8_t Numpad9 = 0x49;
constexpr uint8_t Subtract = 0x4A; // keypad -
constexpr uint8_t Numpad4 = 0x4B;
constexpr uint8_t Numpad5 = 0x4C;
constexpr uint8_t Numpad6 = 0x4D;
constexpr uint8_t Add = 0x4E; // keypad +
constexpr uint8_t Numpad1 = 0x4F;
constexpr uint8_t Numpad2 = 0x50;
constexpr uint8_t Numpad3 = 0x51;
constexpr uint8_t Numpad0 = 0x52;
constexpr uint8_t Decimal = 0x53; // keypad .
constexpr uint8_t Oem102 = 0x56;  // the extra key of ISO keyboards, "<>" on German ones
constexpr uint8_t F11 = 0x57;
constexpr uint8_t F12 = 0x58;
constexpr uint8_t F13 = 0x64;
constexpr uint8_t F14 = 0x65;
constexpr uint8_t F15 = 0x66;
constexpr uint8_t Kana = 0x70;
constexpr uint8_t AbntC1 = 0x73; // "/?" of Brazilian keyboards, "ro" of Japanese ones
constexpr uint8_t Convert = 0x79;
constexpr uint8_t NoConvert = 0x7B;
constexpr uint8_t Yen = 0x7D;
constexpr uint8_t NumpadEquals = 0x8D;
constexpr uint8_t PrevTrack = 0x90;
constexpr uint8_t NextTrack = 0x99;
constexpr uint8_t NumpadEnter = 0x9C;
constexpr uint8_t RControl = 0x9D;
constexpr uint8_t Mute = 0xA0;
constexpr uint8_t Calculator = 0xA1;
constexpr uint8_t PlayPause = 0xA2;
constexpr uint8_t MediaStop = 0xA4;
constexpr uint8_t VolumeDown = 0xAE;
constexpr uint8_t VolumeUp = 0xB0;
constexpr uint8_t WebHome = 0xB2;
constexpr uint8_t NumpadComma = 0xB3;
constexpr uint8_t Divide = 0xB5; // keypad /
constexpr uint8_t SysRq = 0xB7;  // Print Screen
constexpr uint8_t RMenu = 0xB8;  // right Alt
constexpr uint8_t Pause = 0xC5;
constexpr uint8_t Home = 0xC7;
constexpr uint8_t Up = 0xC8;
constexpr uint8_t Prior = 0xC9; // Page Up
constexpr uint8_t Left = 0xCB;
constexpr uint8_t Right = 0xCD;
constexpr uint8_t End = 0xCF;
constexpr uint8_t Down = 0xD0;
constexpr uint8_t Next = 0xD1; // Page Down
constexpr uint8_t Insert = 0xD2;
constexpr uint8_t Delete = 0xD3;
constexpr uint8_t LWin = 0xDB;
constexpr uint8_t RWin = 0xDC;
constexpr uint8_t Apps = 0xDD;
constexpr uint8_t Power = 0xDE;
constexpr uint8_t Sleep = 0xDF;
constexpr uint8_t WebSearch = 0xE5;
constexpr uint8_t WebFavorites = 0xE6;
constexpr uint8_t WebRefresh = 0xE7;
constexpr uint8_t WebStop = 0xE8;
constexpr uint8_t WebForward = 0xE9;
constexpr uint8_t WebBack = 0xEA;
constexpr uint8_t MyComputer = 0xEB;
constexpr uint8_t Mail = 0xEC;
constexpr uint8_t MediaSelect = 0xED;
} // namespace Key

// The key code of a physical key given as an SDL_Scancode value; 0 for keys without one
// (and for values out of range).
uint8_t KeyFromSdlScancode(int sdlScancode);

} // namespace dinput
