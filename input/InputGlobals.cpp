// The input engine's global object, constructed before the program's other globals need it. The
// key records work from construction on: the game fetches some before Init.

#include "foundation/InitOrder.h" // Required for: PELORA_INIT_INPUT
#include "input/CVInputManager.h"

CVInputManager g_InputManager PELORA_INIT_INPUT;
