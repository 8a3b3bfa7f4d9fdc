// CVFlameParticle: initialisation and update of a flame spark.

#include "engine/world/CVFlameParticle.h"

#include "engine/world/TParticleSystem.h" // Required for: particle_detail

using particle_detail::Uniform;

// Each axis starts within 0.1 of the origin; velocity is three times direction plus up to 0.1 of
// jitter, so a unit direction gives about 3 units per second.
void CVFlameParticle::Init(math::Vector3 origin, math::Vector3 direction)
{
    position.x = origin.x + Uniform(-0.1f, 0.1f);
    position.y = origin.y + Uniform(-0.1f, 0.1f);
    position.z = origin.z + Uniform(-0.1f, 0.1f);
    pointSize = 0.5f;
    colour = 0xFFEE2200;
    age = 0.0f;
    lifetime = 1.0f;
    velocity.x = Uniform(-0.1f, 0.1f) + 3.0f * direction.x;
    velocity.y = Uniform(-0.1f, 0.1f) + 3.0f * direction.y;
    velocity.z = Uniform(-0.1f, 0.1f) + 3.0f * direction.z;
}

int CVFlameParticle::Update()
{
    const float dt = particle_detail::FrameTime();
    age += dt;
    // 0 retires the spark; the oldest test comes first, so ages from 0.4 to 0.6 s are red and
    // later ones grey.
    if (age >= lifetime)
        return 0;
    if (age > 0.6f)
        colour = 0xFF222222;
    else if (age >= 0.4f)
        colour = 0xFFCC3300;
    position.x += dt * velocity.x;
    position.y += dt * velocity.y;
    position.z += dt * velocity.z;
    return 1;
}
