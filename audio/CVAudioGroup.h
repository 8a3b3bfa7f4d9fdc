#pragma once
// CVAudioGroup: a named list of audio objects the game handles together (stop all, mute all,
// remove all). The group does not own its members; the audio manager does.

#include "audio/CVAudioBase.h"

#include "foundation/TDynArray.h" // Required for: TDynArray

class CVAudioObject;

class CVAudioGroup : public CVAudioBase
{
public:
    CVAudioGroup() = default;
    ~CVAudioGroup() override; // frees the name; the member block goes with `objects`
    CVAudioGroup(const CVAudioGroup&) = delete;
    CVAudioGroup& operator=(const CVAudioGroup&) = delete;

    void SetName(const char* newName);          // a copy; null or "" leaves no name
    void AddAudioObject(CVAudioObject* object); // null is ignored
    void StopAll();
    void SetMuteAll(const int& flag);
    // Removes (releases and deletes) every member through the audio manager; the list itself
    // keeps the stale pointers. Nothing happens while no manager runs.
    void RemoveAll();
    // RemoveAll, then the name goes.
    void Release();

    TDynArray<CVAudioObject*> objects;
    char* name = nullptr;
};
