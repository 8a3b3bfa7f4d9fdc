#pragma once
// CV3DObjectManager: owns every 3D object of the running level, those of the level file and those
// the game adds from mesh files; updates them once per frame, draws them through its render queue
// (static objects, then the shadows, then moving objects), finds them by name and removes them.
// Every change of the object set marks the level changed, so the world tree rebuilds.
//
// Objects section of the level file (little-endian): int32 unused, int32 object count (0 or
// below: none), then the 3D-object records one after the other.
#include "engine/scene/CVRenderQueue.h" // Required for: CVRenderQueue
#include "foundation/CVObject.h"        // Required for: CVObject
#include "foundation/TDynArray.h"       // Required for: TDynArray

class CV3DObject;
class CVFileInMemory;

class CV3DObjectManager : public CVObject
{
public:
    // The smallest 3D-object record: no name, no mesh, no shadow.
    static constexpr unsigned kMinRecordSize = 128;

    CV3DObjectManager() = default;
    // Frees the list's block only: Clear or ReleaseAll have emptied objects and queue before.
    ~CV3DObjectManager() override = default;
    CV3DObjectManager(const CV3DObjectManager&) = delete;
    CV3DObjectManager& operator=(const CV3DObjectManager&) = delete;

    // A new unnamed object showing the mesh of that file (the default mesh when it cannot be
    // loaded); null with a log line only when not even a default mesh exists.
    CV3DObject* Add3DObjectFromFile(const char* meshFile, int isStaticFlag);
    // Reads the objects section at the stream's position; 1.
    int LoadFromStream(CVFileInMemory& file);
    // The first object in list order whose name equals (case ignored); null when none.
    CV3DObject* GetObject(const char* name);
    // Takes the object out of the queue; when it is managed, also releases and deletes it.
    void Remove3DObject(CV3DObject* object);
    void Update();
    void Render();
    void Clear();      // queue emptied, every object released and deleted
    void ReleaseAll(); // Clear, then the mesh manager's Release (default mesh included)

    CVRenderQueue renderQueue;
    TDynArray<CV3DObject*> objects; // owned, in order of creation

private:
    void InsertSubsets(CV3DObject* object);
};

extern CV3DObjectManager g_3DObjectManager;
