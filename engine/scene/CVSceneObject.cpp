// CVSceneObject: the base behaviour of everything the world tree handles.
#include "engine/scene/CVSceneObject.h"

#include <cstdint> // Required for: int32_t

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory

CVSceneObject::CVSceneObject() : worldBox(new SOBB{}) {}

CVSceneObject::~CVSceneObject()
{
    contacts.Free();
    delete worldBox;
    worldBox = nullptr;
}

void CVSceneObject::ResetFrameState()
{
    visible = 0;
    // Only the hit flag and count are cleared; a dynamic object keeps its allocated entries and
    // reuses them next frame.
    contacts.hit = 0;
    contacts.count = 0;
}

void CVSceneObject::Save(CVFileInMemory& file)
{
    // Load reads back exactly these four int32 in this order.
    const int32_t values[4] = {kRecordMagic, type, collisionMode, isStatic};
    file.Write(values, sizeof(values));
}

int CVSceneObject::Load(CVFileInMemory& file)
{
    int32_t magic = 0;
    int32_t values[3] = {};
    // The magic is read past without being compared, so the three values always come from the next
    // twelve bytes.
    file.Read(&magic, 4).Read(values, sizeof(values));
    type = values[0];
    collisionMode = values[1];
    isStatic = values[2];
    // Applied through the virtual setters so that overrides run; a flag of 0 allocates contact
    // entries, any other value frees them.
    SetStatic(isStatic);
    SetCollisionMode(collisionMode);
    return 1;
}

void CVSceneObject::SetStatic(int isStaticFlag)
{
    isStatic = isStaticFlag;
    if (isStaticFlag == 0)
        contacts.Alloc();
    else
        contacts.Free();
}

void CVSceneObject::SetVisible()
{
    visible = 1;
}

int CVSceneObject::Collide(CVSceneObject* /*other*/)
{
    // The base object never reports a contact.
    return 0;
}

void CVSceneObject::SetCollisionMode(int mode)
{
    collisionMode = mode;
}
