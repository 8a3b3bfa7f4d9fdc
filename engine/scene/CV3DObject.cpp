// CV3DObject: placement, animation, boxes, drawing and collision of one mesh instance.
#include "engine/scene/CV3DObject.h"

#include <cstdint> // Required for: int32_t
#include <cstring> // Required for: memset

#include "engine/collision/CVOrientedBox.h"  // Required for: CVOrientedBox::TransformInto
#include "engine/collision/CVTriangleTree.h" // Required for: CVTriangleTree
#include "engine/scene/CVMesh.h"             // Required for: CVMesh
#include "engine/scene/CVMeshAnimation.h"    // Required for: CVMeshAnimation
#include "engine/scene/CVMeshManager.h"      // Required for: g_MeshManager
#include "engine/scene/CVShadow.h"           // Required for: CVShadow
#include "foundation/CVFileInMemory.h"       // Required for: CVFileInMemory

namespace
{
// A fresh previous box is all zero; a box moved by any real world matrix has non-zero axes.
bool IsUnsetBox(const SOBB& box)
{
    // Only the axes are checked: a set box whose centre is the origin still counts as set.
    for (const math::Vector3& axis : box.axes)
    {
        if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f)
            return false;
    }
    return true;
}
} // namespace

CV3DObject::CV3DObject() : worldMatrix(new math::Matrix)
{
    type = kType;
    // SetStatic(0) is what later gives the object its sweep record.
    isStatic = 1; // no contact entries or sweep record for a static object
    math::MatrixIdentity(worldMatrix);
}

CV3DObject::~CV3DObject()
{
    delete worldMatrix;
    worldMatrix = nullptr;
    if (sweep)
    {
        delete sweep->previousBox;
        delete sweep;
        sweep = nullptr;
    }
    delete[] name;
    name = nullptr;
    ReleaseShadow();
    delete animation;
    animation = nullptr;
    delete[] nodeMatrices;
    nodeMatrices = nullptr;
}

void CV3DObject::ReleaseShadow()
{
    if (!shadow)
        return;
    shadow->Release();
    delete shadow;
    shadow = nullptr;
}

void CV3DObject::Release()
{
    ReleaseShadow();
    g_MeshManager.ReleaseMesh(mesh);
    mesh = nullptr;
    delete animation;
    animation = nullptr;
    delete[] nodeMatrices;
    nodeMatrices = nullptr;
    delete[] name;
    name = nullptr;
}

void CV3DObject::SetMesh(CVMesh* newMesh)
{
    // The animation copy and node matrices are always dropped, so the object never plays an
    // animation made for another mesh.
    mesh = newMesh;
    delete animation;
    animation = nullptr;
    delete[] nodeMatrices;
    nodeMatrices = nullptr;
    if (!mesh || !mesh->GetAnimation())
        return;
    // A copy, so each instance of a shared mesh keeps its own play state.
    animation = new CVMeshAnimation(*mesh->GetAnimation());
    const int nodes = animation->GetNodeCount();
    nodeMatrices = new math::Matrix[nodes];
    // Node matrices stay all zero until the animation first computes them in Update or Render.
    std::memset(static_cast<void*>(nodeMatrices), 0, sizeof(math::Matrix) * static_cast<size_t>(nodes));
}

void CV3DObject::CreateShadow(CVFileInMemory& file)
{
    ReleaseShadow();
    shadow = new CVShadow;
    shadow->Init(this, file);
}

int CV3DObject::LoadFromFile(CVFileInMemory& file)
{
    // The reads follow the record layout field by field; the first int32 is read only to move past
    // it.
    int32_t unused = 0;
    file.Read(&unused, 4);
    file.Read(&position, 12).Read(&rotation, 12);
    int32_t locked = 0;
    int32_t shown = 0;
    file.Read(&locked, 4).Read(&shown, 4);
    matrixLocked = locked;
    show = shown;
    delete[] name;
    name = nullptr;
    // ReadString allocates the name; the old one was freed just above.
    file.ReadString(name);
    file.Read(worldMatrix, sizeof(math::Matrix));

    int32_t hasMesh = 0;
    file.Read(&hasMesh, 4);
    if (hasMesh != 0)
    {
        char* meshFile = nullptr;
        file.ReadString(meshFile);
        // SetMesh takes over the reference AddMeshFromFile hands out.
        SetMesh(g_MeshManager.AddMeshFromFile(meshFile));
        delete[] meshFile;
    }

    int32_t shadowBlock = 0;
    file.Read(&shadowBlock, 4);
    // The block flag and the wanted flag are separate; only with both non-zero does a shadow
    // material record follow.
    if (shadowBlock != 0)
    {
        int32_t shadowWanted = 0;
        file.Read(&shadowWanted, 4);
        if (shadowWanted != 0)
            CreateShadow(file);
    }

    // The 16-byte scene-object record always comes last.
    CVSceneObject::Load(file);
    return 1;
}

void CV3DObject::UpdateMatrix()
{
    if (matrixLocked != 0)
        return;
    math::Matrix rotationMatrix;
    math::Matrix translation;
    // The argument order is yaw, pitch, roll, taken from rotation.y, rotation.x and rotation.z.
    math::MatrixRotationYawPitchRoll(&rotationMatrix, rotation.y, rotation.x, rotation.z);
    math::MatrixTranslation(&translation, position.x, position.y, position.z);
    *worldMatrix = rotationMatrix * translation;
}

void CV3DObject::Update()
{
    // Animation runs even for static objects; only the moving part below is skipped.
    if (animation && nodeMatrices)
        animation->ComputeMatrices(nodeMatrices, worldMatrix);
    if (isStatic != 0)
        return; // the engine never moves a static object: its box stays all zero

    UpdateMatrix();
    CVTriangleTree* tree = mesh ? mesh->GetTriangleTree() : nullptr;
    // TransformInto writes into the worldBox buffer, which after last frame's swap is the old
    // previous box's storage.
    if (tree && tree->box)
        tree->box->TransformInto(worldBox, *worldMatrix);
    if (!sweep)
        return;

    const SOBB& current = *worldBox;
    SOBB& previous = *sweep->previousBox;
    // On the first frame the swept box collapses onto the current one with a zero z half extent.
    if (IsUnsetBox(previous))
        previous = current; // never drawn yet: no way covered so far
    // Example: the centre moves from (0,0,0) to (0,0,4), giving a swept centre at (0,0,2) and a z
    // half extent of 2.
    const math::Vector3 moved = current.center - previous.center;
    const float distance = math::Vec3Length(&moved);
    SOBB& swept = sweep->sweptBox;
    swept.center = (previous.center + current.center) * 0.5f;
    swept.halfExtents = math::Vector3(current.halfExtents.x, current.halfExtents.y, distance * 0.5f);
    for (int i = 0; i < 3; ++i)
        swept.axes[i] = (current.axes[i] + previous.axes[i]) * 0.5f;
}

void CV3DObject::Render(int subset)
{
    if (!mesh)
        return;
    if (visible != 0 && show != 0)
    {
        // Only subset 0 recomputes the node matrices; the later subsets of the same frame reuse
        // them.
        if (subset == 0 && animation && nodeMatrices)
        {
            // Each node at its own current frame; catches moves of the world matrix since Update.
            math::Matrix* cursor = nodeMatrices;
            animation->GetMatrices(cursor, worldMatrix);
        }
        mesh->Render(subset, nodeMatrices);
    }
    // The frame ends even when the object is hidden, so contacts and boxes still roll over.
    if (subset == static_cast<int>(mesh->subsetCount) - 1)
        EndFrame();
}

void CV3DObject::EndFrame()
{
    ResetFrameState();
    // The swap makes this frame's box the previous one; the next Update writes into the other
    // buffer.
    if (isStatic == 0)
        SwapOBBs();
}

// Example: 3 subsets and 2 material slots give false, so the manager ends that object's frame
// itself after drawing.
bool CV3DObject::EndsFrameInQueue() const
{
    // The queue files one entry per material slot, 0 to the slot count - 1.
    return mesh && mesh->subsetCount > 0 && mesh->subsetCount <= mesh->materials.size();
}

void CV3DObject::SwapOBBs()
{
    if (!sweep)
        return;
    SOBB* box = worldBox;
    worldBox = sweep->previousBox;
    sweep->previousBox = box;
}

void CV3DObject::ResetFrameState()
{
    CVSceneObject::ResetFrameState();
    if (shadow)
        shadow->visible = 0;
}

void CV3DObject::SetStatic(int isStaticFlag)
{
    CVSceneObject::SetStatic(isStaticFlag);
    if (isStaticFlag == 0)
    {
        if (!sweep)
        {
            // The new previous box is zeroed, so IsUnsetBox treats the object as never drawn.
            sweep = new SSweptBox;
            sweep->previousBox = new SOBB{};
        }
    }
    else if (sweep)
    {
        delete sweep->previousBox;
        delete sweep;
        sweep = nullptr;
    }
}

int CV3DObject::Collide(CVSceneObject* other)
{
    if (!other || other->type != kType || !mesh)
        return 0;
    auto* moving = static_cast<CV3DObject*>(other);
    SContactList* list = &moving->contacts;
    // Contacts from this call start after those already listed, so the mesh maps only the new ones
    // back to world space.
    list->first = list->count;
    list->tag = this;
    // The mesh is placed by this object's own node matrices.
    if (mesh->Collide(moving->worldBox, nodeMatrices, list))
        return 1;
    // The swept box is tried only after the world box missed.
    if (moving->sweep && mesh->Collide(&moving->sweep->sweptBox, nodeMatrices, list))
        return 1;
    return 0;
}
