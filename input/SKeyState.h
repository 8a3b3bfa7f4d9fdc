#pragma once
// SKeyState: the state of one key, four bytes that the game keeps pointers to and reads every
// frame. The input manager owns the records; a pointer stays valid for the manager's life.

#include <cstdint> // Required for: uint8_t

struct SKeyState
{
    uint8_t down;     // 1 while the key is held
    uint8_t pressed;  // 1 in the update in which a key-down event arrived
    uint8_t released; // 1 in the update in which a key-up event arrived, or all keys were released
    uint8_t watched;  // 1 once on the watch list; cleared only by the manager's Release
};
static_assert(sizeof(SKeyState) == 4);
