// CVSmokeParticle: spawn and update of a smoke puff.

#include "engine/world/CVSmokeParticle.h"

#include "engine/world/TParticleSystem.h" // Required for: particle_detail

using particle_detail::Uniform;

void CVSmokeParticle::Spawn(const math::Vector3* origin)
{
    const float j = Uniform(-0.13f, 0.13f); // one offset on all three axes
    position = {origin->x + j, origin->y + j, origin->z + j};
    colour = 0xFFFFFFFF;
    age = 0.0f;
    lifetime = 7.0f;
    pointSize = Uniform(0.5f, 0.7f);
    const float a = Uniform(0.0f, 0.55f); // the same drift on x and z
    velocity.x = a;
    velocity.z = a;
    velocity.y = Uniform(3.0f, 4.3f);
}

int CVSmokeParticle::Update()
{
    const float dt = particle_detail::FrameTime();
    age += dt;
    if (age >= lifetime)
        return 0;
    pointSize += 0.5f * dt;
    position.x += dt * velocity.x;
    position.y += dt * velocity.y;
    position.z += dt * velocity.z;
    return 1;
}
