#pragma once
// CVAudioBase: the empty root of the audio engine's classes, so any of them can be deleted
// through a root pointer. Deliberately not a CVObject.

class CVAudioBase
{
public:
    virtual ~CVAudioBase() = default;
};
