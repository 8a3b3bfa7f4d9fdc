// The audio manager: start and stop of the engine, the file cache, object and group lists, the
// two volume scales, the archive and the fade worker.

#include "audio/CVAudioManager.h"

#include "audio/CVAudioFile.h"         // Required for: CVAudioFile
#include "audio/CVAudioGroup.h"        // Required for: CVAudioGroup
#include "audio/CVAudioObject.h"       // Required for: CVAudioObject
#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"      // Required for: CVFileLib
#include "foundation/CVLog.h"          // Required for: g_AudioLog, SLogFile
#include "platform/os/BuildInfo.h"     // Required for: os::kBuildDate, os::kBuildTime
#include "platform/os/Clock.h"         // Required for: os::Sleep
#include "platform/os/Handle.h"        // Required for: os::WaitForSingleObject, os::CloseHandle
#include "platform/os/Mutex.h"         // Required for: os::CreateMutex, os::ReleaseMutex
#include "platform/os/Thread.h"        // Required for: os::CreateThread
#include "platform/sound/Sound.h"      // Required for: snd::Init, snd::Close, snd::SetHWND

#include <algorithm> // Required for: std::find, std::remove_if
#include <strings.h> // Required for: strcasecmp

namespace
{

template <typename T> void Append(TDynArray<T>& list, const T& item)
{
    DynArrayInsertAfter(list.data, list.count, list.count - 1, item);
    ++list.count;
}

template <typename T> bool Contains(const TDynArray<T>& list, const T& item)
{
    for (int i = 0; i < list.count; ++i)
        if (list.data[i] == item)
            return true;
    return false;
}

template <typename T> void Empty(TDynArray<T>& list)
{
    delete[] list.data;
    list.data = nullptr;
    list.count = 0;
}

} // namespace

int CVAudioManager::Init(void* window, SLogFile* log)
{
    if (log)
        g_AudioLog.Attach(log);
    else
        g_AudioLog.Open("vokAudioLog.txt");
    g_AudioLog.Printf("Starting vokAudio-Engine, Version: %s %s Release", os::kBuildDate, os::kBuildTime);
    g_AudioLog.Print("Sound by libsndfile (libsndfile.github.io), libxmp (xmp.sourceforge.net) and SDL "
                     "(www.libsdl.org) - thanks to their authors!");
    if (window)
        snd::SetHWND(window);
    if (!snd::Init(44100, 32, 0))
    {
        g_AudioLog.Print("FSOUND_Init() failed!");
        return 0;
    }
    soundStarted = true;
    g_pAudioManager = this;
    mutex = os::CreateMutex("vokAudioRunMutex");
    stopWorker = 0;
    worker = os::CreateThread(FadeWorker, this);
    return 1;
}

void CVAudioManager::Release()
{
    if (mutex)
    {
        os::WaitForSingleObject(mutex, os::kInfinite);
        stopWorker = 1;
        os::ReleaseMutex(mutex);
    }
    if (worker)
    {
        os::WaitForSingleObject(worker, os::kInfinite);
        os::CloseHandle(worker);
        worker = nullptr;
    }
    LoadFileLib(nullptr);

    // Every stream is closed before any object is deleted and before the mutex goes: closing waits
    // out the stream's end callback, and a callback still running may fade another object (which
    // must still exist) or wait for the mutex (which must still be open; with stopWorker set the
    // fade does nothing).
    for (int i = 0; i < objects.count; ++i)
        objects.data[i]->Release();
    for (int i = 0; i < objects.count; ++i)
        delete objects.data[i];
    for (int i = 0; i < files.count; ++i)
    {
        CVAudioFile* file = files.data[i];
        while (file->Release() > 0)
        {
        }
        delete file;
    }
    Empty(files);
    Empty(objects);
    Empty(music);
    Empty(sounds);
    fadeList.clear();
    fadeList.shrink_to_fit();
    if (soundStarted)
    {
        snd::Close();
        soundStarted = false;
    }
    if (mutex)
    {
        os::CloseHandle(mutex);
        mutex = nullptr;
    }
    g_AudioLog.Close();
    if (g_pAudioManager == this)
        g_pAudioManager = nullptr;
}

uint32_t CVAudioManager::FadeWorker(void* arg)
{
    auto* manager = static_cast<CVAudioManager*>(arg);
    while (manager->RunFadeCycle())
        os::Sleep(100);
    return 0;
}

bool CVAudioManager::RunFadeCycle()
{
    if (!mutex)
        return false;
    os::WaitForSingleObject(mutex, os::kInfinite);
    if (stopWorker)
    {
        os::ReleaseMutex(mutex);
        return false;
    }
    for (CVAudioObject* object : fadeList)
        object->UpdateFade();
    fadeList.erase(std::remove_if(fadeList.begin(), fadeList.end(),
                                  [](const CVAudioObject* o) { return o->fading == 0; }),
                   fadeList.end());
    if (cycleProbe)
        cycleProbe(cycleProbeArg);
    os::ReleaseMutex(mutex);
    return true;
}

void CVAudioManager::SetCycleProbe(void (*probe)(void*), void* arg)
{
    if (mutex)
        os::WaitForSingleObject(mutex, os::kInfinite);
    cycleProbe = probe;
    cycleProbeArg = arg;
    if (mutex)
        os::ReleaseMutex(mutex);
}

int CVAudioManager::LoadFileLib(const char* path)
{
    if (library)
    {
        library->Clear();
        delete library;
        library = nullptr;
    }
    if (!path)
        return 0;
    library = new CVFileLib;
    if (library->Open(path))
        return 1;
    library->Clear();
    delete library;
    library = nullptr;
    g_AudioLog.Printf("FEHLER in %s: Konnte Library %s nicht laden", __PRETTY_FUNCTION__, path);
    return 0;
}

CVAudioFile* CVAudioManager::GetAudioFile(const char* name, int inMemory)
{
    if (name)
    {
        for (int i = 0; i < files.count; ++i)
        {
            CVAudioFile* cached = files.data[i];
            if (cached->name && strcasecmp(cached->name, name) == 0)
            {
                ++cached->refCount;
                return cached;
            }
        }
    }
    CVAudioFile* file = nullptr;
    if (library && name)
    {
        if (CVFileInMemory* stream = library->ExtractFile(name))
        {
            file = new CVAudioFile;
            const int size = static_cast<int>(stream->size);
            if (!file->LoadFromFileInMemory(stream->data, size, AUDIOFILE_STREAM, name) &&
                !file->LoadFromFileInMemory(stream->data, size, AUDIOFILE_MODULE, name))
            {
                delete file;
                file = nullptr;
            }
            delete stream;
        }
    }
    if (!file)
    {
        file = new CVAudioFile;
        if (!file->Load(name, inMemory))
        {
            delete file;
            g_AudioLog.Printf("FEHLER in %s: Konnte Datei %s nicht laden!", __PRETTY_FUNCTION__,
                              name ? name : "");
            return nullptr;
        }
    }
    Append(files, file);
    ++file->refCount;
    return file;
}

int CVAudioManager::ReleaseAudioFile(CVAudioFile* file)
{
    if (!file)
        return 0;
    if (file->Release() == 0)
    {
        files.Remove(file);
        delete file;
    }
    return 1;
}

namespace
{
// The library lists the entry (letter case ignored).
bool Lists(const CVFileLib* library, const char* name)
{
    SFileLibEntry* entries = nullptr;
    if (!library || !name || !library->GetEntries(entries))
        return false;
    for (uint32_t i = 0; i < library->GetFileCount(); ++i)
        if (entries[i].name && strcasecmp(entries[i].name, name) == 0)
            return true;
    return false;
}
} // namespace

CVAudioObject* CVAudioManager::AddObject(const char* name, int loop, int inMemory, const float& scale,
                                         TDynArray<CVAudioObject*>& list)
{
    auto* object = new CVAudioObject;
    CVAudioFile* file = GetAudioFile(name, inMemory);
    if (!object->Init(file, loop))
    {
        // The lines before name the sound only; a damaged entry is one of the library's. Without
        // a running sound library nothing can be opened, and the entry is not to blame.
        if (soundStarted && Lists(library, name))
            g_AudioLog.Printf("FEHLER in %s: Eintrag %s in %s ist beschädigt", __PRETTY_FUNCTION__, name,
                              library->GetFileName());
        delete object;
        ReleaseAudioFile(file);
        return nullptr;
    }
    object->SetVolumeScale(scale);
    Append(list, object);
    Append(objects, object);
    return object;
}

CVAudioObject* CVAudioManager::AddSound(const char* name, int loop)
{
    return AddObject(name, loop, 1, soundVolumeScale, sounds);
}

CVAudioObject* CVAudioManager::AddMusic(const char* name, int loop, int inMemory)
{
    return AddObject(name, loop, inMemory, musicVolumeScale, music);
}

CVAudioGroup* CVAudioManager::AddGroup(const char* name)
{
    auto* group = new CVAudioGroup;
    group->SetName(name);
    Append(groups, group);
    return group;
}

int CVAudioManager::RemoveGroup(CVAudioGroup* group)
{
    if (!group || !Contains(groups, group))
        return 0;
    groups.Remove(group);
    group->Release();
    delete group;
    return 1;
}

int CVAudioManager::RemoveAudioObject(CVAudioObject* object)
{
    if (!object || !objects.Remove(object))
        return 0;
    if (!sounds.Remove(object))
        music.Remove(object);
    if (mutex)
    {
        os::WaitForSingleObject(mutex, os::kInfinite);
        auto it = std::find(fadeList.begin(), fadeList.end(), object);
        if (it != fadeList.end())
            fadeList.erase(it);
        object->m_bRemoving = true; // the release below waits out its end callback, which may fade it
        os::ReleaseMutex(mutex);
    }
    object->Release();
    delete object;
    return 1;
}

void CVAudioManager::SetMusicVolume(const float& scale)
{
    musicVolumeScale = scale;
    for (int i = 0; i < music.count; ++i)
        music.data[i]->SetVolumeScale(scale);
}

void CVAudioManager::SetSoundVolume(const float& scale)
{
    soundVolumeScale = scale;
    for (int i = 0; i < sounds.count; ++i)
        sounds.data[i]->SetVolumeScale(scale);
}
