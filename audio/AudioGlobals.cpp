// The audio engine's globals.

#include "audio/CVAudioManager.h"
#include "foundation/InitOrder.h" // Required for: PELORA_INIT_AUDIO

CVAudioManager g_AudioManager PELORA_INIT_AUDIO;
CVAudioManager* g_pAudioManager = nullptr;
