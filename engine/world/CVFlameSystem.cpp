// CVFlameSystem: a level's flame, thrown along its direction.

#include "engine/world/CVFlameSystem.h"

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "foundation/CVFileInMemory.h"   // Required for: CVFileInMemory
#include "foundation/CVLog.h"            // Required for: g_EngineLog

CVFlameSystem::CVFlameSystem()
{
    SetType(kTypeFlame);
}

int CVFlameSystem::Load(CVFileInMemory& stream)
{
    // Four bytes of marker plus three floats of direction; checking them first keeps the reads
    // below inside the stream.
    constexpr uint32_t kPrefixBytes = 16;
    const uint32_t remaining =
        stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
    if (remaining < kPrefixBytes)
    {
        g_EngineLog.Printf("FEHLER in %s: Flammen-Datensatz ist unvollständig", "CVFlameSystem::Load()");
        // Parking the cursor at the end stops the list reader from taking this entry's bytes as
        // the next type id.
        stream.cursor = stream.data ? stream.data + stream.size : nullptr;
        return 0;
    }
    int32_t marker = 0;
    // The marker is read only to step past it.
    stream.Read(&marker, sizeof marker).Read(&direction, sizeof direction);
    return TParticleSystem<CVFlameParticle>::Load(stream);
}

void CVFlameSystem::Emit()
{
    if (!AddOwed())
        return;
    while (true)
    {
        if (FreeSlots() < 1)
        {
            // A full pool leaves 0.9 owed, below one spark, so owed sparks do not pile up while no
            // slot is free.
            accumulator = 0.9f;
            return;
        }
        particles->New()->Init(position, direction);
        accumulator -= 1.0f;
        // Written as a negated test so that a NaN accumulator also ends the loop.
        if (!(accumulator >= 1.0f))
            return;
    }
}

void CVFlameSystem::Render()
{
    Emit();
    if (GetLiveCount() == 0 || !g_pD3DDevice)
        return;
    // Source factor Zero and destination factor SrcColor multiply what lies behind by the spark
    // colour, darkening it.
    particle_detail::SetLevelDrawStates(gfx::Blend::Zero, gfx::Blend::SrcColor);
    Draw();
    particle_detail::RestoreDrawStates();
}
