#pragma once
// CVShadow: a blob shadow, a textured rectangle on the ground under a 3D object, the size of the
// x-z footprint of its mesh's box. Each frame the terrain's collision test moves the corners with
// the object (Update), drops them onto the ground and lifts them to the water; all visible shadows
// are then written into one shared dynamic vertex buffer (FillSharedBuffer) and drawn in one pass
// between the static and the moving objects (RenderAll), blended and without depth test.
//
// The shadow's material record is part of the 3D-object record and is read by Init.

#include <cstdint> // Required for: uint32_t

#include "foundation/CVObject.h"  // Required for: CVObject
#include "foundation/TDynArray.h" // Required for: TDynArray
#include "platform/gfx/Gfx.h"     // Required for: gfx::VertexBuffer, gfx::Fvf
#include "platform/math/Math.h"   // Required for: math::Vector3, math::Matrix

class CV3DObject;
class CVFileInMemory;
class CVMaterial;

// One corner of a shadow's fan: position, then texture coordinates.
struct SShadowVertex
{
    math::Vector3 position;
    float u, v;
};
static_assert(sizeof(SShadowVertex) == 20);

class CVShadow : public CVObject
{
public:
    static constexpr int kCornerCount = 6; // a fan of four triangles: centre, four corners, first again
    static constexpr uint32_t kFVF = gfx::Fvf::Xyz | gfx::Fvf::Tex1;               // 0x102
    static constexpr uint32_t kShadowBytes = kCornerCount * sizeof(SShadowVertex); // 120

    CVShadow();                     // no material, no owner, zero footprint and corners, invisible
    ~CVShadow() override = default; // the owner calls Release first

    // Reads the material record from the stream, takes the footprint from the owner's mesh box,
    // counts the shadow, grows the shared buffer by one shadow and joins g_ShadowList. When the
    // buffer cannot be made: a log line, and the shadow stays out of the list (still counted).
    void Init(CV3DObject* owner, CVFileInMemory& stream);
    // visible = the owner's show flag; when shown, the world corners = the footprint moved by the
    // owner's world matrix. The terrain's collision test calls it before it fits the heights.
    void Update();
    // When visible: copies the corners into the locked shared buffer behind the shadows queued so
    // far and queues the material. Only FillSharedBuffer calls it.
    void Render();
    // Gives back the material and leaves the shared state: the count drops, the buffer shrinks
    // (and goes with the last shadow), the shadow leaves g_ShadowList. Safe to call twice.
    void Release();

    // Writes every visible shadow of g_ShadowList into the shared buffer; once per frame after the
    // visibility pass. Nothing without shadows or without a buffer (lost device, failed creation).
    static void FillSharedBuffer();
    // Draws what FillSharedBuffer queued: identity world, alpha blended, depth test off.
    static void RenderAll();
    static void InvalidateDeviceObjects(); // releases the shared buffer
    static void RestoreLostDevice();       // creates it again for the current shadow count
    // Count and queue to 0, buffer and material queue freed. The shadows belong to their objects
    // and are left alone; their later Release calls find themselves uncounted and change nothing
    // shared, so the count never drops below 0.
    static void ReleaseAll();

    CVMaterial* material = nullptr;                // one material-manager reference
    math::Vector3 footprint[kCornerCount] = {};    // the fan in the owner's space
    math::Vector3 worldCorners[kCornerCount] = {}; // in world space, heights fitted to the ground
    CV3DObject* owner = nullptr;                   // owns the shadow
    math::Matrix** ownerMatrix = nullptr;          // address of the owner's world-matrix pointer
    // 1 when the shadow is drawn this frame. Starts at 0: no corners are drawn before the first
    // Update has set them.
    int visible = 0;

    static gfx::VertexBuffer* s_pVertexBuffer; // dynamic, default pool; null without shadows
    static int s_nShadowCount;                 // shadows initialised and not yet released
    static int s_nQueued;                      // shadows written into the buffer this frame
    static CVMaterial** s_ppMaterialQueue;     // material per queued shadow, s_nShadowCount entries
    static void* s_pLockedData;                // the buffer's memory while FillSharedBuffer fills it
    static SShadowVertex s_VertexTemplate[kCornerCount]; // the fan with its texture coordinates

private:
    static void CreateBuffer(const char* reporter); // for s_nShadowCount shadows, with a log line
    static void FreeBuffer();

    // Which counting the shadow belongs to: ReleaseAll starts a new one, so shadows counted before
    // it do not lower the new count. -1: not counted.
    int generation = -1;
    static int s_nGeneration;
    static int s_nBufferShadows; // shadows the current buffer has room for
    static int s_nQueueSize;     // entries of s_ppMaterialQueue
};

// Every shadow whose Init succeeded, in order of creation; not owning.
extern TDynArray<CVShadow*> g_ShadowList;
