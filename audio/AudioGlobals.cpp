// The audio engine's globals.

#include "audio/CVAudioManager.h"

CVAudioManager g_AudioManager;
CVAudioManager* g_pAudioManager = nullptr;
