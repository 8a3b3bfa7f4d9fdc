#pragma once
// TParticleSystem<P>: one particle kind's system: the pool of P, the material the sprites are drawn
// with, the emitter and the draw through the shared point-sprite buffer. The concrete systems
// (smoke, debris, flame, splash) decide when Emit runs and which render states frame the draw.
//
// Emit, once per frame before the particles advance: the frame owes frameTime × a rate drawn
// between rate min and rate max; the whole particles owed are created, the fraction carries over.
// A full pool is never asked for a slot: the debt is then capped at one particle.

#include <cstdint> // Required for: int32_t
#include <cstring> // Required for: std::memcpy

#include "engine/world/CVParticleSystem.h" // Required for: CVParticleSystem
#include "foundation/CRecyclingArray.h"    // Required for: CRecyclingArray
#include "platform/math/Math.h"            // Required for: math::Vector3

class CVMaterial;

namespace particle_detail
{
// The shared parts of every instance, so that the template stays small.
float FrameTime();
float RandomUnit();              // (rand() % 10001) × 0.0001: 0 .. 1 in steps of 0.0001
float Uniform(float a, float b); // a + RandomUnit() × (b − a), one draw
CVMaterial* AddMaterial(const char* textureFile);
void ReleaseMaterial(CVMaterial* material);
// Reads a particle-system record into the fields; false (with a log line) when it is cut short.
bool ReadRecord(CVFileInMemory& stream, float& rateMax, float& rateMin, int32_t& maxParticles,
                math::Vector3& position, CVMaterial*& material);
// Sets the point-sprite states, the stream and the material; false (nothing set) without a buffer.
bool BeginDraw(CVMaterial* material);
void* LockBuffer();         // the whole shared buffer, discarding its contents; null when that fails
void FlushBatch(int count); // unlocks and draws `count` points (none for 0)
void EndDraw();             // point sprites and alpha blending off again
// The render states around a level system's draw; the world transform is the identity, because
// the particles are in world coordinates whatever the previous draw left set.
void SetLevelDrawStates(uint32_t srcBlend, uint32_t destBlend);
void RestoreDrawStates(); // lighting and depth writes on again
} // namespace particle_detail

template <typename P> class TParticleSystem : public CVParticleSystem
{
public:
    // No pool until Load; creates the shared buffer when it is missing.
    TParticleSystem() { RestoreLostDevice(); }
    // A pool of maxParticles and the texture file's material; creates the shared buffer when missing.
    TParticleSystem(int maxParticles, float rateMin, float rateMax, const char* textureFile)
        : particles(new CRecyclingArray<P>(maxParticles)), maxParticles(maxParticles > 0 ? maxParticles : 0),
          material(particle_detail::AddMaterial(textureFile)), rateMin(rateMin), rateMax(rateMax)
    {
        RestoreLostDevice();
    }
    ~TParticleSystem() override
    {
        particle_detail::ReleaseMaterial(material);
        material = nullptr;
        delete particles;
        particles = nullptr;
    }

    // Reads a particle-system record; the old pool and material are given up first. 1 on success,
    // 0 (with a log line) for a record that is cut short: the system then has no pool and draws
    // nothing.
    int Load(CVFileInMemory& stream) override
    {
        particle_detail::ReleaseMaterial(material);
        material = nullptr;
        delete particles;
        particles = nullptr;
        maxParticles = 0;
        accumulator = 0.0f;
        int32_t count = 0;
        if (!particle_detail::ReadRecord(stream, rateMax, rateMin, count, position, material))
            return 0;
        maxParticles = count;
        particles = new CRecyclingArray<P>(maxParticles);
        return 1;
    }

    virtual void SetPosition(const math::Vector3& newPosition) { position = newPosition; }
    virtual void Move(const math::Vector3& velocity)
    {
        const float dt = particle_detail::FrameTime();
        position.x += dt * velocity.x;
        position.y += dt * velocity.y;
        position.z += dt * velocity.z;
    }
    virtual void Emit()
    {
        if (!AddOwed())
            return;
        while (true)
        {
            if (FreeSlots() < 1)
            {
                accumulator = 1.0f;
                return;
            }
            particles->New()->Spawn(&position);
            accumulator -= 1.0f;
            if (!(accumulator >= 1.0f))
                return;
        }
    }

    int GetLiveCount() const { return particles ? particles->usedCount : 0; }

    // The template's draw: every live particle is advanced once; the dead are freed, the living
    // copied to the shared buffer and drawn in batches of s_nBufferSize points. Returns at once
    // when nothing lives. Without a shared buffer the particles still age and die, but nothing is
    // drawn and no state is set.
    void Draw()
    {
        if (!particles || particles->usedCount == 0)
            return;
        if (!particle_detail::BeginDraw(material))
        {
            for (int i = 0; i < maxParticles; ++i)
                if (particles->usedFlags[i] && !particles->elements[i].Update())
                    particles->Delete(i);
            return;
        }
        auto* batch = static_cast<unsigned char*>(particle_detail::LockBuffer());
        int count = 0;
        for (int i = 0; i < maxParticles; ++i)
        {
            if (!particles->usedFlags[i])
                continue;
            P& particle = particles->elements[i];
            if (!particle.Update())
            {
                particles->Delete(i);
                continue;
            }
            if (!batch)
                continue; // the lock failed: advance only
            std::memcpy(batch + count * kVertexSize, &particle.position, kVertexSize);
            if (++count == s_nBufferSize)
            {
                particle_detail::FlushBatch(count);
                count = 0;
                batch = static_cast<unsigned char*>(particle_detail::LockBuffer());
            }
        }
        if (batch)
            particle_detail::FlushBatch(count);
        particle_detail::EndDraw();
    }

    CRecyclingArray<P>* particles = nullptr;  // owned; null until loaded or built with a size
    int32_t maxParticles = 0;                 // the pool's capacity and the bound of the draw loop
    CVMaterial* material = nullptr;           // one reference; null: the default material
    math::Vector3 position{0.0f, 0.0f, 0.0f}; // the emitter
    float rateMin = 0.0f;                     // particles per second
    float rateMax = 0.0f;
    float accumulator = 0.0f; // particles owed, carried from frame to frame

protected:
    int FreeSlots() const { return particles ? particles->capacity - particles->usedCount : 0; }
    // Adds this frame's debt; true when at least one whole particle is owed.
    bool AddOwed()
    {
        const float dt = particle_detail::FrameTime();
        const float lo = dt * rateMin;
        const float hi = dt * rateMax;
        const float n = lo == hi ? lo : lo + particle_detail::RandomUnit() * (hi - lo);
        accumulator += n;
        return accumulator >= 1.0f;
    }
};
