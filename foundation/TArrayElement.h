#pragma once
// TArrayElement: the base of every element a CRecyclingArray holds. Its first three fields are
// exactly one point-sprite vertex (position, point size, colour: 20 bytes), so the particle
// renderer copies them into a vertex buffer as one block. Derived elements append their fields.

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Vector3

#include <cstddef> // Required for: offsetof
#include <cstdint> // Required for: uint32_t

class TArrayElement : public CVObject
{
public:
    TArrayElement() = default;
    ~TArrayElement() override = default;

    // Called by the pool's owner on a slot it has just taken, with the emitter's position.
    virtual void Spawn(const math::Vector3* origin) {}
    // Advances one frame; non-zero while the element lives, 0 once it died.
    virtual int Update() { return 0; }

    math::Vector3 position{0.0f, 0.0f, 0.0f};
    float pointSize = 1.0f;
    uint32_t colour = 0xFFFFFFFF; // A8R8G8B8
    float age = 0.0f;             // seconds
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // fine for this single-inheritance class
static_assert(sizeof(math::Vector3) == 12);
static_assert(offsetof(TArrayElement, pointSize) == offsetof(TArrayElement, position) + 12);
static_assert(offsetof(TArrayElement, colour) == offsetof(TArrayElement, position) + 16);
static_assert(offsetof(TArrayElement, age) == offsetof(TArrayElement, position) + 20,
              "position, point size and colour form one 20-byte vertex");
#pragma GCC diagnostic pop
