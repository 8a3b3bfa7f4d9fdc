// CVSplashParticle: spawn and update of a splash drop.

#include "engine/world/CVSplashParticle.h"

#include "engine/world/TParticleSystem.h" // Required for: particle_detail

using particle_detail::Uniform;

namespace
{
constexpr float kGravity = 50.0f;
}

void CVSplashParticle::Spawn(const math::Vector3* origin)
{
    const float j = Uniform(-2.0f, 2.0f); // one offset on all three axes
    position = {origin->x + j, origin->y + j, origin->z + j};
    age = 0.0f;
    lifetime = 2.0f;
    pointSize = Uniform(30.4f, 33.0f);
    velocity.x = Uniform(-4.0f, 4.0f);
    velocity.y = Uniform(35.0f, 45.0f);
    velocity.z = Uniform(-4.0f, 4.0f);
    // The colour stays the pool template's white.
}

int CVSplashParticle::Update()
{
    const float dt = particle_detail::FrameTime();
    age += dt;
    if (age >= lifetime)
        return 0;
    position.x += dt * velocity.x;
    position.y += dt * velocity.y;
    position.z += dt * velocity.z;
    velocity.y -= kGravity * dt; // after the move
    return 1;
}
