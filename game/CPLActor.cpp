// CPLActor: the actor base and its default operations.

#include "game/CPLActor.h"

#include "engine/scene/CV3DObject.h"        // Required for: CV3DObject::show
#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "foundation/CVLog.h"               // Required for: g_EngineLog

CPLActor::CPLActor() = default;

CPLActor::~CPLActor() = default;

// The base actor never loads from a file and always returns 0.
int CPLActor::LoadFromFile(const char*)
{
    return 0;
}

int CPLActor::Init(const char* objectName)
{
    // The pointer is borrowed from the 3D-object manager. A null name is logged as an empty
    // string.
    object = g_3DObjectManager.GetObject(objectName);
    if (!object)
    {
        g_EngineLog.Printf("pl3d ERROR : couldn't get object '%s' !", objectName ? objectName : "");
        return 0;
    }
    return 1;
}

// The base only stores the flag, and its UpdateCamera does nothing.
void CPLActor::SetCamera(int flag)
{
    cameraAttached = flag;
}

void CPLActor::UpdateCamera() {}

void CPLActor::MuteSounds(const int&) {}

int CPLActor::IsDestroyed()
{
    return destroyed;
}

void CPLActor::LoadResources() {}

void CPLActor::Release() {}

void CPLActor::SetDestroyed(int flag)
{
    destroyed = flag;
    // show becomes 1 only for flag 0, so SetDestroyed(2) hides the object too. With no object,
    // only the flag changes.
    if (object)
        object->show = flag == 0 ? 1 : 0;
}

CV3DObject* CPLActor::Get3DObject()
{
    return object;
}
