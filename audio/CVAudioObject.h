#pragma once
// CVAudioObject: one playable instance of an audio file. It owns the sound library's module or
// stream handle and carries volume, volume scale, mute, pause, playback frequency and a timed
// volume fade that the audio manager's fade worker advances every 100 ms.
//
// The game reads `playing`, `frequency` and `baseFrequency` and writes `referenceVolume`,
// `endCallback` and `endCallbackArg` directly.
//
// Threads: the game calls everything on the main thread, except that a stream's end callback (on
// the sound library's thread) may start a fade. Every operation that changes the sound takes the
// manager's mutex, which the fade worker holds while it steps, so they never interleave with a
// step on the same object. Release is the exception: closing a stream waits for its end
// callback, which may itself be waiting for the mutex.

#include "audio/CVAudioBase.h"

#include "platform/sound/Sound.h" // Required for: snd::Stream

#include <atomic>  // Required for: std::atomic
#include <cstdint> // Required for: int32_t

class CVAudioFile;

class CVAudioObject : public CVAudioBase
{
public:
    CVAudioObject() = default;
    // No sound-library call: Release frees the handle.
    ~CVAudioObject() override = default;
    CVAudioObject(const CVAudioObject&) = delete;
    CVAudioObject& operator=(const CVAudioObject&) = delete;

    // Binds the file and opens it in the sound library; 1 on success. On failure (logged) the
    // file stays bound and there is no handle.
    int Init(CVAudioFile* file, int loop);
    // Frees the handle and gives the file back to the audio manager.
    void Release();
    // Nothing without a handle, while playing, or while the volume scale is below 0.001.
    void Play();
    void Stop();
    // The effective volume is volume × volumeScale, truncated.
    void SetVolume(int newVolume);
    // Below 0.001 the object falls silent but keeps counting as playing; raising the scale again
    // starts it anew from its beginning.
    void SetVolumeScale(const float& scale);
    void SetFrequency(int newFrequency); // streams only
    void SetMute(const int& flag);
    void SetPause(const int& flag); // ignored while not playing
    // Starts (duration > 0), restarts or cancels (duration 0) a fade. A volume of -1 means the
    // current `volume`, -2 `referenceVolume`. The end action (1 pause, 2 mute, else stop) is taken
    // only when the fade ends at volume 0. Does nothing without a running audio manager.
    void Fade(const float& duration, const int& endVolume, const int& startVolume, const int& endAction);
    // One 0.1 s step of the fade; the worker calls it with the mutex held.
    void UpdateFade();

    // Registered for every stream; `userData` is the object.
    static bool StreamEndCallback(snd::Stream* stream, void* buffer, int length, void* userData);

    CVAudioFile* audioFile = nullptr;
    void* handle = nullptr;    // snd::Module* for a module, snd::Stream* for a stream
    int32_t channel = -1;      // the stream's channel from its first play on
    int32_t frequency = 0;     // the stream's playback frequency
    int32_t baseFrequency = 0; // the frequency read at the first play
    int32_t volume = 255;      // 0..255 before scaling
    float volumeScale = 1.0f;
    int32_t referenceVolume = 255;
    int32_t muted = 0;
    float fadeTime = 0.0f;     // seconds of the running fade elapsed
    float fadeDuration = 0.0f; // seconds
    int32_t fadeStartVolume = 255;
    int32_t fadeEndVolume = 255;
    std::atomic<int32_t> playing{0}; // also cleared by the stream's end on the library's thread
    int32_t fading = 0;              // 1 while on the manager's fade list
    int32_t fadeEndAction = 0;
    int32_t paused = 0;
    void (*endCallback)(int) = nullptr; // called when the stream ends, on the library's thread
    int32_t endCallbackArg = 0;

private:
    friend class CVAudioManager; // marks the object it is removing

    bool IsModule() const;
    int EffectiveVolume() const;

    // Set under the mutex when the manager takes the object off the fade list to delete it: its own
    // end callback, which the removal waits out, may still ask for a fade.
    bool m_bRemoving = false;
};
