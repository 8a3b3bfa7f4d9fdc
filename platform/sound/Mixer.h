#pragma once
// The device-free side of the sound library: which backend Init opens, and the mixing core that
// the audio device (or a test, or a benchmark) pulls.

#include <cstdint> // Required for: int16_t

namespace snd
{

enum class Backend
{
    Device, // SDL2's audio device pulls the mixer (default)
    Pulled  // no device: the caller pulls the mixer with Mix()
};

// Takes effect at the next Init.
void SelectBackend(Backend backend);

// Renders `frames` stereo frames (interleaved int16) into `out`, advancing every playing stream and
// module. With the Device backend the device does this itself; call it with Pulled. Returns the
// frames written (0 and silence while the library does not run).
int Mix(int16_t* out, int frames);

// Blocks until no end callback is queued or running. For tests: a stream's end is reported by the
// callback thread, so a test that pulled past the end waits here before it looks.
void WaitForCallbacks();

} // namespace snd
