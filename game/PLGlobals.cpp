// The game's globals, all in this one translation unit so that they are constructed in a fixed
// order: after the input manager (the level's game objects fetch their keys from it when they
// are made) and the audio manager, before the engine's globals (foundation/InitOrder.h):
//
//   the level object                  (a game object: it fetches the menu keys)
//   the unbound key record            (constant-initialised: usable before anything runs)
//
// They are destroyed in the reverse order after the entry function returns, before the audio and
// input managers.

#include "game/PLGlobals.h"

#include "foundation/InitOrder.h" // Required for: PELORA_INIT_GAME
#include "game/CPLLevel.h"        // Required for: CPLLevel
#include "input/SKeyState.h"      // Required for: SKeyState

// Plain values: constant-initialised before any object is constructed.
int g_GameState = 1;
CVAudioObject* g_pBackMusic = nullptr;
CVAudioObject* g_pLoadMusic = nullptr;
CVAudioObject* g_pPauseMusic = nullptr;
CVAudioObject* g_pWinJingle = nullptr;
char g_FpsString[20] = {};
float g_FpsTimer = 0.0f;
void (*g_pStartLevel)() = nullptr;
float g_WindPhase = 0.0f;
float g_WindWobble = 1.0f;
float g_WorldScale = 8.0f;

// A record of static storage rather than a heap block: it exists before any constructor runs
// and, like the record it stands for, is never freed.
static SKeyState s_UnboundKey = {};
SKeyState* g_pUnboundKey = &s_UnboundKey;

// Objects, in construction order (each marked PELORA_INIT_GAME).
CPLLevel g_Level PELORA_INIT_GAME;
