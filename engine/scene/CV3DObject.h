#pragma once
// CV3DObject: a placed instance of a mesh. Its world matrix is built each frame from position and
// rotation unless the game locks it; it plays its own copy of the mesh's animation into one world
// matrix per mesh node, and while it moves it keeps a swept box over the way from the box it had
// when last drawn to this frame's box, so fast objects do not pass through thin ones.
//
// 3D-object record (little-endian; strings as int32 length counting the NUL, then the bytes):
// int32 unused; float32 position x y z; float32 rotation pitch yaw roll; int32 matrix locked;
// int32 show; string name; 64 bytes world matrix; int32 has mesh [string mesh file]; int32 shadow
// block [int32 shadow wanted [shadow material record]]; the 16-byte scene-object record.
#include "engine/collision/SOBB.h"      // Required for: SOBB
#include "engine/scene/CVSceneObject.h" // Required for: CVSceneObject
#include "platform/math/Math.h"         // Required for: math::Vector3, math::Matrix

class CVFileInMemory;
class CVMesh;
class CVMeshAnimation;
class CVShadow;

// The boxes of a moving 3D object.
struct SSweptBox
{
    SOBB sweptBox{};             // from the previous box to this frame's; rebuilt by each update
    SOBB* previousBox = nullptr; // owned; the world box as it was when the object was last drawn
};

class CV3DObject : public CVSceneObject
{
public:
    static constexpr int kType = 1;

    CV3DObject(); // type 1, static, identity world matrix, shown, no mesh
    ~CV3DObject() override;

    // Gives back the mesh reference and frees the animation copy, node matrices, shadow and name.
    // The manager calls it before deleting the object.
    void Release();
    // Takes over a reference the mesh manager handed out; copies the mesh's animation and makes
    // one zeroed node matrix per mesh node.
    void SetMesh(CVMesh* newMesh);
    // Replaces the shadow by a new one that reads its material record from the stream.
    void CreateShadow(CVFileInMemory& file);
    // Reads one 3D-object record from the stream's position; 1.
    int LoadFromFile(CVFileInMemory& file);
    void Update();       // per frame: animation, then (moving objects only) matrix, world box, swept box
    void UpdateMatrix(); // world matrix = yaw-pitch-roll x translation, unless locked
    // Draws one subset when visible and shown; the last subset of the mesh ends the object's frame.
    void Render(int subset);
    // Resets the frame state and, for a moving object, swaps its boxes.
    void EndFrame();
    // True when the render queue holds the subset that ends the frame: the mesh's last subset has
    // a material slot. A mesh with fewer materials than subsets (or none) does not.
    bool EndsFrameInQueue() const;
    void SwapOBBs(); // world box and previous box exchange their buffers
    math::Vector3 GetPosition() const { return position; }

    void ResetFrameState() override;           // also hides the shadow
    void SetStatic(int isStaticFlag) override; // 0 adds the sweep record, else it goes
    // Tests the other 3D object's world box and then its swept box against this object's mesh;
    // contacts land in the other's list, tagged with this object. Other types: 0.
    int Collide(CVSceneObject* other) override;

    math::Vector3 position{0, 0, 0};
    math::Vector3 rotation{0, 0, 0};      // radians: x pitch, y yaw, z roll
    CVMesh* mesh = nullptr;               // one mesh-manager reference
    int matrixLocked = 0;                 // non-zero: the game writes the world matrix itself
    int show = 1;                         // 0 hides the object and its shadow
    math::Matrix* nodeMatrices = nullptr; // owned; one per mesh node, pre-order
    CVShadow* shadow = nullptr;           // owned; null without a blob shadow
    char* name = nullptr;                 // owned; compared ignoring case
    math::Matrix* worldMatrix = nullptr;  // owned block of one matrix
    CVMeshAnimation* animation = nullptr; // owned deep copy of the mesh's animation
    SSweptBox* sweep = nullptr;           // owned; only while moving

private:
    void ReleaseShadow(); // Release and delete of the shadow, if any
};
