#pragma once
// CVAudioManager: the front of the audio engine. It starts the sound library, caches audio files
// by name, creates and owns every playable object, sorts them into music and sounds with a volume
// scale each, keeps named groups, takes files from the audio archive before the disk, and runs the
// fade worker: a thread that every 100 ms advances each running fade by 0.1 s under the named
// mutex "vokAudioRunMutex".
//
// One global manager, g_AudioManager; g_pAudioManager points to it from a successful Init to
// Release, and the objects and groups reach the manager through it.

#include "audio/CVAudioBase.h"

#include "foundation/TDynArray.h" // Required for: TDynArray
#include "platform/os/Handle.h"   // Required for: os::Handle

#include <cstdint> // Required for: int32_t
#include <vector>  // Required for: std::vector

class CVAudioFile;
class CVAudioGroup;
class CVAudioObject;
class CVFileLib;
struct SLogFile;

class CVAudioManager : public CVAudioBase
{
public:
    CVAudioManager() = default;
    // Frees the lists' blocks only: no sound-library call, no object deleted.
    ~CVAudioManager() override = default;
    CVAudioManager(const CVAudioManager&) = delete;
    CVAudioManager& operator=(const CVAudioManager&) = delete;

    // Opens the log (attached to `log` when given), starts the sound library, the mutex and the
    // fade worker. 1 on success; 0 (logged) when the sound library does not start.
    int Init(void* window, SLogFile* log);
    // Stops the worker, releases and deletes every object and file, closes the mutex and the log.
    // Harmless after a failed Init and when called twice.
    void Release();
    // Replaces the open archive by `path`; null only closes it (0). 0 (logged) when it does not open.
    int LoadFileLib(const char* path);
    // A file from the cache, the archive or the disk with one more reference; null when none loads.
    CVAudioFile* GetAudioFile(const char* name, int inMemory);
    // Gives one reference back; the last one deletes the file. 0 for null, else 1.
    int ReleaseAudioFile(CVAudioFile* file);
    CVAudioObject* AddSound(const char* name, int loop); // always from memory
    CVAudioObject* AddMusic(const char* name, int loop, int inMemory);
    CVAudioGroup* AddGroup(const char* name);
    // Removes the group's members from the manager (releasing and deleting them) and the group.
    int RemoveGroup(CVAudioGroup* group);
    // Takes the object off every list (the fade list under the mutex), releases and deletes it.
    int RemoveAudioObject(CVAudioObject* object);
    void SetMusicVolume(const float& scale);
    void SetSoundVolume(const float& scale);

    // Runs one cycle of the fade worker on the calling thread: steps every fading object and drops
    // the finished ones. False when the worker is asked to stop. The worker calls it every 100 ms.
    bool RunFadeCycle();
    // For tests: `probe` (arg) is called by every fade cycle after its steps, while the cycle
    // still holds the mutex. Null removes it.
    void SetCycleProbe(void (*probe)(void*), void* arg);

    TDynArray<CVAudioFile*> files;        // the file cache; owned
    TDynArray<CVAudioObject*> objects;    // every object made here; owned
    TDynArray<CVAudioGroup*> groups;      // owned
    TDynArray<CVAudioObject*> music;      // made by AddMusic; also in `objects`
    TDynArray<CVAudioObject*> sounds;     // made by AddSound; also in `objects`
    std::vector<CVAudioObject*> fadeList; // running fades in the order they started; under `mutex`
    CVFileLib* library = nullptr;         // the open audio archive
    float soundVolumeScale = 1.0f;
    float musicVolumeScale = 1.0f;
    os::Handle mutex = nullptr; // "vokAudioRunMutex"; null before Init
    int32_t stopWorker = 0;     // under `mutex`

private:
    static uint32_t FadeWorker(void* manager);
    CVAudioObject* AddObject(const char* name, int loop, int inMemory, const float& scale,
                             TDynArray<CVAudioObject*>& list);

    os::Handle worker = nullptr;         // the fade worker's thread
    bool soundStarted = false;           // this manager started the sound library
    void (*cycleProbe)(void*) = nullptr; // under `mutex`
    void* cycleProbeArg = nullptr;
};

extern CVAudioManager g_AudioManager;
extern CVAudioManager* g_pAudioManager;
