#pragma once
// The game's globals. They are defined in game/PLGlobals.cpp, in one translation unit, and
// constructed after the input and audio managers and before the engine's globals (see
// foundation/InitOrder.h), in the order listed there.

struct SKeyState;
class CVAudioObject;

// The game state: 0 main menu, 1 loading, 2 level; 1 at start.
extern int g_GameState;

// A key record that is never pressed (all four flags 0), for vehicle controls without a key.
// Allocated while the globals are constructed and never freed.
extern SKeyState* g_pUnboundKey;

// The wind sound's wobble: the phase in radians (kept within one turn) and the frequency factor
// 1 + 0.1 × sin(phase) it gives; 0 and 1.0 at start.
extern float g_WindPhase;
extern float g_WindWobble;

// World units per metre: the flight model moves by speed × frame time × this (8.0).
extern float g_WorldScale;

// The game's music; null while not loaded or missing from the audio archive.
extern CVAudioObject* g_pBackMusic;
extern CVAudioObject* g_pLoadMusic;
extern CVAudioObject* g_pPauseMusic;
extern CVAudioObject* g_pWinJingle;

// The frame-rate text and the seconds since it was last written.
extern char g_FpsString[20];
extern float g_FpsTimer;

// Starts a flight from the main menu: the game state becomes 1 (loading) and the level loads,
// which switches to state 2. Set by the game application when it is constructed; while it is
// null the menu's start entry does nothing.
extern void (*g_pStartLevel)();
