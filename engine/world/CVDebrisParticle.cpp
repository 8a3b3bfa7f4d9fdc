// CVDebrisParticle: spawn and update of an explosion fragment.

#include "engine/world/CVDebrisParticle.h"

#include "engine/world/TParticleSystem.h" // Required for: particle_detail
#include "platform/os/Random.h"           // Required for: os::rand

using particle_detail::Uniform;

namespace
{
constexpr float kGravity = 60.0f;
}

void CVDebrisParticle::Spawn(const math::Vector3* origin)
{
    const float j = Uniform(-3.0f, 4.0f); // one offset on all three axes
    position = {origin->x + j, origin->y + j, origin->z + j};
    pointSize = Uniform(0.4f, 1.0f);
    // One in eight glows red, the rest are grey; the alpha byte stays 0, only the colour tints.
    if (os::rand() % 8 == 0)
    {
        const uint32_t red = 206 + static_cast<uint32_t>(os::rand() % 50);
        colour = red << 16;
    }
    else
    {
        const uint32_t grey = static_cast<uint32_t>(os::rand() % 100);
        colour = grey * 0x010101u;
    }
    age = 0.0f;
    lifetime = 1.0f;
    velocity.x = Uniform(-30.0f, 30.0f);
    velocity.y = Uniform(10.0f, 30.0f);
    velocity.z = Uniform(-30.0f, 30.0f);
}

int CVDebrisParticle::Update()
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
