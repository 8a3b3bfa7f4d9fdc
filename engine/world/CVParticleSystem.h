#pragma once
// CVParticleSystem: the abstract base of every particle system. A particle system is a scene
// object that emits point particles, keeps them in a recycling pool, advances them once per frame
// and draws them as point sprites. It takes no part in collision or visibility: it is drawn every
// frame by its owner. All systems draw through one shared dynamic point-sprite buffer of the
// default pool, released before a device reset and created again after it.
//
// Particle-system record (little-endian): int32 marker (files hold 60; ignored); float32 rate max;
// float32 rate min (particles per second); int32 max particles; three float32 emitter position;
// int32 has material, and when it is not 0 a material record.
// Flame prefix, in front of a flame system's record: int32 marker (files hold -11112; ignored) and
// three float32 flame direction.
// The level's particle-system list: int32 count, then per entry an int32 type id (1 smoke,
// 2 debris, 3 flame) and that system's data (the flame prefix and record for 3, the record alone
// for 1 and 2). Entries carry no length.

#include <cstdint> // Required for: int32_t, uint32_t
#include <vector>  // Required for: std::vector

#include "engine/scene/CVSceneObject.h" // Required for: CVSceneObject
#include "platform/gfx/Gfx.h"           // Required for: gfx::VertexBuffer, gfx::Fvf

class CVFileInMemory;

class CVParticleSystem : public CVSceneObject
{
public:
    static constexpr int kTypeNone = 0; // the splash system keeps it
    static constexpr int kTypeSmoke = 1;
    static constexpr int kTypeDebris = 2;
    static constexpr int kTypeFlame = 3;

    static constexpr int32_t kMaxParticles = 10000; // what a record may ask for; more is clamped
    // What the pools of one level's list may hold together; a system beyond it is not loaded.
    static constexpr int32_t kListParticleBudget = 100000;
    static constexpr int s_nBufferSize = 200; // points in the shared buffer and per draw call
    static constexpr uint32_t kFVF = gfx::Fvf::Xyz | gfx::Fvf::PSize | gfx::Fvf::Diffuse; // 0x62
    static constexpr uint32_t kVertexSize = 20;
    static constexpr uint32_t kBufferUsage = gfx::Usage::WriteOnly | gfx::Usage::Points | gfx::Usage::Dynamic;

    CVParticleSystem(); // scene-object type 3, system type 0
    ~CVParticleSystem() override = default;

    void Save(CVFileInMemory& file) override; // particle systems are never saved: writes nothing
    int Load(CVFileInMemory& file) override;  // the base reads nothing: 0

    virtual void Render() {} // draws the system; the base does nothing
    virtual void SetType(int type) { systemType = type; }
    virtual int GetType() { return systemType; }

    // Creates the shared buffer when it is missing; a failure leaves it null with a log line.
    static void RestoreLostDevice();
    static void InvalidateDeviceObjects(); // releases the shared buffer

    int32_t systemType = kTypeNone; // 1 smoke, 2 debris, 3 flame; 0 otherwise

    static gfx::VertexBuffer* s_pVertexBuffer; // default pool; null until created and after release
};

// A new, unloaded system for a type id of the level's list (1 smoke, 2 debris in its inactive level
// form, 3 flame); null for any other id.
CVParticleSystem* CreateParticleSystem(int typeId);

// Reads the level's particle-system list from `stream` and appends every system it builds, loaded,
// to `systems` in file order; the caller owns them. `caller` names the reporting operation in the
// log lines. Returns 1 when the whole list was read. An unknown type id is logged and counts as an
// entry: the next type id is read from the 4 bytes behind it. A system whose pool does not fit in
// what kListParticleBudget leaves is read, logged and dropped. An entry that is cut short ends the
// list with a log line and returns 0; the systems read before it are kept.
int LoadParticleSystemList(CVFileInMemory& stream, const char* caller,
                           std::vector<CVParticleSystem*>& systems);
