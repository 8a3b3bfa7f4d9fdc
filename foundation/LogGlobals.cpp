// The engines' three logs.

#include "foundation/CVLog.h"

CVLog g_EngineLog;
CVLog g_AudioLog;
CVLog g_InputLog;
