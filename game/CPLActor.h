#pragma once
// CPLActor: a game object that drives one 3D object of the loaded level, found by its name. It
// knows whether the chase camera follows it and whether it is destroyed. The level creates actors
// by name and type and calls their virtual operations each frame.

#include "game/CPLObject.h" // Required for: CPLObject

class CV3DObject;

class CPLActor : public CPLObject
{
public:
    CPLActor();
    ~CPLActor() override;
    CPLActor(const CPLActor&) = delete;
    CPLActor& operator=(const CPLActor&) = delete;

    // Actors are found in the level, not loaded: 0.
    virtual int LoadFromFile(const char* file);
    // object = the level's 3D object of that name (case ignored); 1 when there is one, else 0 and
    // a log line.
    virtual int Init(const char* objectName);
    virtual void SetCamera(int flag);
    virtual void UpdateCamera();
    virtual void MuteSounds(const int& flag);
    virtual int IsDestroyed();
    virtual void LoadResources();
    virtual void Release();
    // destroyed = flag; the 3D object is hidden for a non-zero flag and shown for 0.
    virtual void SetDestroyed(int flag);
    virtual CV3DObject* Get3DObject();

    CV3DObject* object = nullptr; // not owned: the 3D-object manager's
    int cameraAttached = 0;       // 1 while the chase camera follows this actor
    int destroyed = 0;            // 1 after a crash or sinking, until the next reset
    int type = 0;                 // 1 vehicle, 2 plane
};
