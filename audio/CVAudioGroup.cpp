// Audio groups: a named set of objects stopped, muted and removed together.

#include "audio/CVAudioGroup.h"

#include "audio/CVAudioManager.h" // Required for: g_pAudioManager
#include "audio/CVAudioObject.h"  // Required for: CVAudioObject

#include <cstring> // Required for: strlen, memcpy

CVAudioGroup::~CVAudioGroup()
{
    delete[] name;
}

void CVAudioGroup::SetName(const char* newName)
{
    delete[] name;
    name = nullptr;
    if (newName && *newName)
    {
        const size_t n = strlen(newName) + 1;
        name = new char[n];
        memcpy(name, newName, n);
    }
}

void CVAudioGroup::AddAudioObject(CVAudioObject* object)
{
    if (!object)
        return;
    DynArrayInsertAfter(objects.data, objects.count, objects.count - 1, object);
    ++objects.count;
}

void CVAudioGroup::StopAll()
{
    for (int i = 0; i < objects.count; ++i)
        objects.data[i]->Stop();
}

void CVAudioGroup::SetMuteAll(const int& flag)
{
    for (int i = 0; i < objects.count; ++i)
        objects.data[i]->SetMute(flag);
}

void CVAudioGroup::RemoveAll()
{
    // Without a running manager the members are already gone (or never existed).
    if (!g_pAudioManager)
        return;
    for (int i = 0; i < objects.count; ++i)
        g_pAudioManager->RemoveAudioObject(objects.data[i]);
}

void CVAudioGroup::Release()
{
    RemoveAll();
    delete[] name;
    name = nullptr;
}
