#pragma once
// CPLLevel: the flown level as a whole. So far only its camera target: the actor the chase
// camera follows, which the plane registers when the camera is attached to it. Loading, play,
// pause and restart come with the level itself.

#include "game/CPLObject.h" // Required for: CPLObject

class CPLActor;

class CPLLevel : public CPLObject
{
public:
    CPLLevel();
    ~CPLLevel() override;
    CPLLevel(const CPLLevel&) = delete;
    CPLLevel& operator=(const CPLLevel&) = delete;

    // The previous target, if any, is detached (SetCamera 0); then the new one is kept.
    void SetCameraTarget(CPLActor* target);
    // Once per frame after the environment update: the target moves the camera.
    void UpdateCamera();

    CPLActor* cameraTarget = nullptr; // not owned
};

// The one level, a global of the game (game/PLGlobals.cpp).
extern CPLLevel g_Level;
