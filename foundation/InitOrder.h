#pragma once
// InitOrder: the construction order of the globals that live in different libraries. Objects
// marked with a priority are constructed before every unmarked global, lower numbers first, and
// destroyed in the reverse order, whatever order the linker puts the libraries in. The engine's
// own globals stay unmarked (one translation unit, engine/core/Globals.cpp), so they come after
// these.
//
//   input manager, audio manager, the game's globals (level, unbound key record), engine globals

#define PELORA_INIT_INPUT __attribute__((init_priority(1001)))
#define PELORA_INIT_AUDIO __attribute__((init_priority(1002)))
#define PELORA_INIT_GAME __attribute__((init_priority(1003)))
