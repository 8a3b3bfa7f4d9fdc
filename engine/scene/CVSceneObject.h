#pragma once
// CVSceneObject: what the world tree sorts into its cells, finds in the view frustum and tests for
// collisions: 3D objects, terrain patches and particle systems. It carries a box in world space,
// the per-frame visible flag, the static flag, a type code, the collision mode, the contact list
// and a collision callback with its user data.
//
// Scene-object record (little-endian, four int32): magic 0xEA96 (ignored when read), type,
// collision mode, static flag.
#include "engine/collision/SContactList.h" // Required for: SContactList
#include "engine/collision/SOBB.h"         // Required for: SOBB
#include "foundation/CVObject.h"           // Required for: CVObject

class CVFileInMemory;

class CVSceneObject : public CVObject
{
public:
    static constexpr int kRecordMagic = 0xEA96;

    CVSceneObject(); // zeroed world box, static, type 0, solid, no contact entries
    ~CVSceneObject() override;
    CVSceneObject(const CVSceneObject&) = delete;
    CVSceneObject& operator=(const CVSceneObject&) = delete;

    // End of the object's frame: visible flag, contact hit flag and contact count 0.
    virtual void ResetFrameState();
    virtual void Save(CVFileInMemory& file);
    // Reads the record, then applies static flag and collision mode through the virtual table; 1.
    virtual int Load(CVFileInMemory& file);
    // 0 makes the object dynamic with 16 fresh contact entries; any other value frees them.
    virtual void SetStatic(int isStaticFlag);
    virtual void SetVisible();
    // Called for a static object with a dynamic other whose boxes meet; 1 on contact.
    virtual int Collide(CVSceneObject* other);
    virtual void SetCollisionMode(int mode);

    SOBB* worldBox = nullptr; // owned
    int visible = 0;          // 1 once the world tree found the object in the view frustum this frame
    int isStatic = 1;         // 1 placed once and never moved; 0 moving (contact entries exist)
    int type = 0;             // 1 3D object, 2 terrain patch, 3 particle system
    int collisionMode = 0;    // 0 solid; 1 solid but ignored by the plane's ground contact; 2 no tests
    SContactList contacts;
    void (*collisionCallback)(void* userData) = nullptr; // called by the world tree after a contact
    void* callbackData = nullptr;
};
