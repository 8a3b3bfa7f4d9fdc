#pragma once
// CVExplosion: a camera-facing billboard that plays the explosion's frames once, and a burst of
// debris that is thrown out while the frames play and falls back afterwards, both at one point.
// The debris lives in the explosion's own frame (its world matrix), so flying fragments move with
// the explosion. Explosions are made by CreateExplosion into g_EffectList, which owns them; the
// environment draws the list after its particle systems.

#include <cstdint> // Required for: int32_t

#include "engine/world/CVEffect.h" // Required for: CVEffect
#include "foundation/TDynArray.h"  // Required for: TDynArray
#include "platform/gfx/Gfx.h"      // Required for: gfx::Material
#include "platform/math/Math.h"    // Required for: math::Matrix, math::Vector3

class CVBillboard;
class CVDebrisSystem;
class CVTextureAnimation;

class CVExplosion : public CVEffect
{
public:
    // The frames are "<framePrefix><i as four digits>.<frameExtension>" for i = 1 .. frameCount;
    // those that do not load are left out. No material: a bright orange one. Idle until Start.
    CVExplosion(float width, float height, const char* framePrefix, const char* frameExtension,
                int frameCount, const char* debrisTexture, float framesPerSecond,
                const gfx::Material* material);
    ~CVExplosion() override; // ReleaseParts
    CVExplosion(const CVExplosion&) = delete;
    CVExplosion& operator=(const CVExplosion&) = delete;

    void SetPosition(const math::Vector3& position);
    // Plays the frames once from the start and throws out debris; may come at any time.
    void Start();
    // Draws while running, over everything drawn before (no depth test); returns the live debris
    // count (0 when idle). Running ends once the frames have played and the last fragment died.
    int Render();
    void ReleaseParts(); // deletes debris, billboard and animation; each pointer null afterwards

    CVBillboard* billboard = nullptr;        // owned
    CVDebrisSystem* debris = nullptr;        // owned
    CVTextureAnimation* animation = nullptr; // owned; the billboard refers to it
    int32_t running = 0;                     // the game reads it
    math::Matrix world;                      // the explosion's frame; its translation row is the position
};

// Every explosion made by CreateExplosion, in order of creation; the list owns them.
extern TDynArray<CVExplosion*> g_EffectList;

// A new explosion built with these arguments, appended to g_EffectList.
CVExplosion* CreateExplosion(float width, float height, const char* framePrefix, const char* frameExtension,
                             int frameCount, const char* debrisTexture, float framesPerSecond,
                             const gfx::Material* material);
// Removes `effect` from g_EffectList and deletes it: 1. 0 and nothing changed when it is not listed.
int DeleteEffect(CVExplosion* effect);
