// Audio objects: opening, playing, volume, scale, mute, pause, frequency and the timed fade.

#include "audio/CVAudioObject.h"

#include "audio/CVAudioFile.h"    // Required for: CVAudioFile
#include "audio/CVAudioManager.h" // Required for: g_pAudioManager, its mutex and fade list
#include "foundation/CVLog.h"     // Required for: g_AudioLog
#include "platform/os/Handle.h"   // Required for: os::WaitForSingleObject
#include "platform/os/Mutex.h"    // Required for: os::ReleaseMutex
#include "platform/sound/Sound.h" // Required for: snd::Running, streams and modules

#include <algorithm> // Required for: std::find

namespace
{

constexpr float kSilentScale = 0.001f; // below this a volume scale means "off"

// Holds the running manager's mutex for a scope; nothing while no manager runs. The mutex is
// recursive, so the fade worker, which holds it while stepping, takes it again at once.
class AudioLock
{
public:
    AudioLock() : m_Mutex(g_pAudioManager ? g_pAudioManager->mutex : nullptr)
    {
        if (m_Mutex)
            os::WaitForSingleObject(m_Mutex, os::kInfinite);
    }
    ~AudioLock()
    {
        if (m_Mutex)
            os::ReleaseMutex(m_Mutex);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    os::Handle m_Mutex;
};

snd::Module* AsModule(void* handle)
{
    return static_cast<snd::Module*>(handle);
}

snd::Stream* AsStream(void* handle)
{
    return static_cast<snd::Stream*>(handle);
}

} // namespace

bool CVAudioObject::IsModule() const
{
    return audioFile && audioFile->type == AUDIOFILE_MODULE;
}

int CVAudioObject::EffectiveVolume() const
{
    return static_cast<int>(static_cast<float>(volume) * volumeScale);
}

int CVAudioObject::Init(CVAudioFile* file, int loop)
{
    if (!file)
    {
        g_AudioLog.Printf("FEHLER in %s: ungültige Datei übergeben", __PRETTY_FUNCTION__);
        return 0;
    }
    audioFile = file;
    if (file->type == AUDIOFILE_MODULE)
    {
        handle = file->inMemory ? snd::MusicLoadSongMemory(file->data, static_cast<int>(file->size))
                                : snd::MusicLoadSong(file->name);
        if (handle)
        {
            snd::MusicSetLooping(AsModule(handle), loop != 0);
            return 1;
        }
    }
    else
    {
        const unsigned loopMode = loop ? snd::LoopNormal : 0u;
        handle = file->inMemory
                     ? snd::StreamOpenFile(reinterpret_cast<const char*>(file->data),
                                           snd::LoadMemory | loopMode, static_cast<int>(file->size))
                     : snd::StreamOpenFile(file->name, loopMode, 0);
        if (handle)
        {
            snd::StreamSetEndCallback(AsStream(handle), StreamEndCallback, this);
            return 1;
        }
    }
    // Without a running sound library nothing opens, whatever the file holds: its start said so
    // once already, and the file is not to blame.
    if (!snd::Running())
        return 0;
    if (file->inMemory)
        g_AudioLog.Printf("FEHLER in %s: beim laden der datei %s aus dem speicher!", __PRETTY_FUNCTION__,
                          file->name ? file->name : "");
    else
        g_AudioLog.Printf("FEHLER in %s: beim laden der datei %s als stream!", __PRETTY_FUNCTION__,
                          file->name ? file->name : "");
    return 0;
}

void CVAudioObject::Release()
{
    // Not under the mutex: closing a stream waits for its end callback, which may be waiting for
    // the mutex in a fade. The library refuses a closed handle, so a callback of another stream
    // that touches this object meanwhile does no harm.
    if (handle)
    {
        if (IsModule())
            snd::MusicFreeSong(AsModule(handle));
        else
        {
            if (channel != -1)
                snd::SetReserved(channel, false);
            snd::StreamClose(AsStream(handle));
        }
    }
    {
        AudioLock lock;
        handle = nullptr;
    }
    if (g_pAudioManager)
        g_pAudioManager->ReleaseAudioFile(audioFile);
    audioFile = nullptr;
}

void CVAudioObject::Play()
{
    AudioLock lock;
    if (!handle || playing || volumeScale < kSilentScale)
        return;
    playing = 1;
    if (IsModule())
    {
        snd::MusicPlaySong(AsModule(handle));
        SetVolume(volume);
        snd::MusicSetPaused(AsModule(handle), paused != 0);
        return;
    }
    if (channel == -1)
    {
        const int given = snd::StreamPlayEx(snd::Free, AsStream(handle), nullptr, paused != 0);
        if (given == -1)
        {
            playing = 0; // every channel is taken: nothing plays, a later Play tries again
            return;
        }
        channel = given;
        snd::SetReserved(channel, true);
        frequency = snd::GetFrequency(channel);
        if (baseFrequency == 0)
            baseFrequency = frequency;
    }
    else
    {
        if (snd::StreamPlayEx(channel, AsStream(handle), nullptr, paused != 0) == -1)
        {
            playing = 0;
            return;
        }
        frequency = snd::GetFrequency(channel); // a replay starts at the stream's own rate
    }
    snd::SetMute(channel, muted != 0); // a mute asked for before the first play had no channel
    SetVolume(volume);
    if (!paused)
        snd::SetPaused(channel, false);
}

void CVAudioObject::Stop()
{
    AudioLock lock;
    if (!handle || !playing)
        return;
    playing = 0;
    if (IsModule())
        snd::MusicStopSong(AsModule(handle));
    else
        snd::StreamStop(AsStream(handle));
}

void CVAudioObject::SetVolume(int newVolume)
{
    AudioLock lock;
    volume = newVolume;
    if (IsModule())
    {
        if (handle && !muted)
            snd::MusicSetMasterVolume(AsModule(handle), EffectiveVolume());
    }
    else
        snd::SetVolume(channel, EffectiveVolume()); // no channel before the first play: no-op
}

void CVAudioObject::SetVolumeScale(const float& scale)
{
    AudioLock lock;
    if (scale < kSilentScale)
    {
        if (playing)
        {
            Stop();
            playing = 1; // silent, but still counted as playing
        }
    }
    else if (volumeScale < kSilentScale)
    {
        volumeScale = scale;
        if (playing)
        {
            playing = 0;
            SetVolume(volume);
            Play(); // from the beginning
        }
    }
    volumeScale = scale;
    SetVolume(volume);
}

void CVAudioObject::SetFrequency(int newFrequency)
{
    AudioLock lock;
    if (IsModule())
        return;
    snd::SetFrequency(channel, newFrequency);
    frequency = newFrequency;
}

void CVAudioObject::SetMute(const int& flag)
{
    AudioLock lock;
    if (flag == muted)
        return;
    if (IsModule())
    {
        if (handle)
            snd::MusicSetMasterVolume(AsModule(handle), flag ? 0 : EffectiveVolume());
    }
    else if (channel != -1)
        snd::SetMute(channel, flag != 0);
    muted = flag;
}

void CVAudioObject::SetPause(const int& flag)
{
    AudioLock lock;
    if (!playing)
        return;
    if (IsModule())
        snd::MusicSetPaused(AsModule(handle), flag != 0);
    else if (channel != -1)
    {
        if (flag && !paused)
            snd::SetPaused(channel, true);
        else if (!flag && paused)
            snd::SetPaused(channel, false);
    }
    paused = flag;
}

void CVAudioObject::Fade(const float& duration, const int& endVolume, const int& startVolume,
                         const int& endAction)
{
    CVAudioManager* manager = g_pAudioManager;
    if (!manager)
        return; // no fade list and no worker
    AudioLock lock;
    // While the engine shuts down the worker is gone: a fade asked for now (by a stream's end
    // callback) would stay on the list forever. An object being removed must not be listed again.
    if (manager->stopWorker || m_bRemoving)
        return;
    if (fading)
    {
        auto it = std::find(manager->fadeList.begin(), manager->fadeList.end(), this);
        if (it != manager->fadeList.end())
            manager->fadeList.erase(it);
        fading = 0;
    }
    fadeDuration = duration;
    fadeTime = 0.0f;
    if (duration == 0.0f)
        return;
    manager->fadeList.push_back(this);
    if (startVolume == -1)
        fadeStartVolume = volume;
    else
    {
        fadeStartVolume = startVolume == -2 ? referenceVolume : startVolume;
        SetVolume(fadeStartVolume);
    }
    fadeEndVolume = endVolume == -1 ? volume : endVolume == -2 ? referenceVolume : endVolume;
    if (paused)
    {
        SetPause(0);
        paused = 0; // a stopped object keeps its pause (SetPause ignores it); the fade wakes it
    }
    if (muted)
        SetMute(0);
    if (!playing)
        Play();
    fading = 1;
    fadeEndAction = endAction;
}

void CVAudioObject::UpdateFade()
{
    AudioLock lock;
    if (!fading)
        return;
    // Single precision throughout: ten steps of 0.1f reach 1.0f, so a 1 s fade ends at step ten.
    fadeTime += 0.1f;
    if (fadeTime < fadeDuration)
    {
        SetVolume(
            static_cast<int>(static_cast<float>(fadeStartVolume) +
                             static_cast<float>(fadeEndVolume - fadeStartVolume) * fadeTime / fadeDuration));
        return;
    }
    SetVolume(fadeEndVolume);
    if (fadeEndVolume == 0)
    {
        if (fadeEndAction == 1)
            SetPause(1);
        else if (fadeEndAction == 2)
            SetMute(1);
        else
            Stop();
    }
    fading = 0;
}

bool CVAudioObject::StreamEndCallback(snd::Stream*, void*, int, void* userData)
{
    auto* object = static_cast<CVAudioObject*>(userData);
    if (object->endCallback)
        object->endCallback(object->endCallbackArg);
    // Stopped and played again while this end was on its way: the new play goes on.
    AudioLock lock;
    if (!snd::IsPlaying(object->channel))
        object->playing = 0;
    return true;
}
