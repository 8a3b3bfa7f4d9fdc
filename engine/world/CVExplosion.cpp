// CVExplosion: billboard frames and debris at one point; CreateExplosion and DeleteEffect on the
// global effect list.

#include "engine/world/CVExplosion.h"

#include <cstdio> // Required for: std::snprintf

#include "engine/core/CVEngineGlobals.h"     // Required for: g_pD3DDevice, g_ZBufferType
#include "engine/world/CVBillboard.h"        // Required for: CVBillboard
#include "engine/world/CVDebrisSystem.h"     // Required for: CVDebrisSystem
#include "engine/world/CVTextureAnimation.h" // Required for: CVTextureAnimation

namespace
{
// Pool size and the lower and upper emission rates handed to the CVDebrisSystem constructor for
// every explosion.
constexpr int kDebrisParticles = 40;
constexpr float kDebrisRateMin = 35.0f;
constexpr float kDebrisRateMax = 45.0f;

// Lit by the ambient light alone, far above 1 so that the frames glow orange whatever the light.
gfx::Material DefaultMaterial()
{
    gfx::Material m{};
    m.Ambient = {8.0f, 5.0f, 1.0f, 1.0f};
    return m;
}
} // namespace

CVExplosion::CVExplosion(float width, float height, const char* framePrefix, const char* frameExtension,
                         int frameCount, const char* debrisTexture, float framesPerSecond,
                         const gfx::Material* material)
{
    // Used only when the caller passes no material.
    const gfx::Material fallback = DefaultMaterial();
    billboard = new CVBillboard();
    billboard->Init(width, height, nullptr, material ? material : &fallback);
    // The billboard starts hidden; Render reads a hidden billboard as frames that have finished,
    // and from then on it stops debris emission.
    billboard->visible = 0;

    animation = new CVTextureAnimation(framesPerSecond);
    // Frame numbers start at 1: prefix "boom", extension "png" and frameCount 3 give boom0001.png,
    // boom0002.png and boom0003.png, while a frameCount of 0 or less adds no frames.
    for (int i = 1; i <= frameCount; ++i)
    {
        char name[512];
        const int n = std::snprintf(name, sizeof name, "%s%04i.%s", framePrefix ? framePrefix : "", i,
                                    frameExtension ? frameExtension : "");
        // A negative result, or one of 512 or more (the name was cut short), skips that frame
        // instead of loading a file under a wrong name.
        if (n > 0 && static_cast<size_t>(n) < sizeof name)
            animation->AddFrame(name, gfx::Format::Unknown);
    }
    // The animation stays owned here; ReleaseParts deletes it only after the billboard that refers
    // to it is gone.
    billboard->SetTextureAnimation(animation);

    debris = new CVDebrisSystem(kDebrisParticles, kDebrisRateMin, kDebrisRateMax, debrisTexture);
    // Identity puts the debris at the origin until SetPosition writes the translation row.
    math::MatrixIdentity(&world);
}

CVExplosion::~CVExplosion()
{
    ReleaseParts();
}

void CVExplosion::ReleaseParts()
{
    delete debris;
    debris = nullptr;
    // The null test matters because Release is called on the billboard itself, and ReleaseParts
    // can run twice (once directly, once from the destructor).
    if (billboard)
    {
        billboard->Release();
        delete billboard;
    }
    billboard = nullptr;
    delete animation;
    animation = nullptr;
}

void CVExplosion::SetPosition(const math::Vector3& position)
{
    // _41, _42 and _43 are the translation row that Render sets as the world transform for the
    // debris; the billboard keeps a separate copy of the position.
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    if (billboard)
        billboard->position = position;
}

void CVExplosion::Start()
{
    if (billboard)
        billboard->SetLoops(1);
    if (debris)
    {
        debris->active = 1;
        // Clearing the accumulator drops emission owed from an earlier run, so a restart begins a
        // fresh burst.
        debris->accumulator = 0.0f;
    }
    running = 1;
}

int CVExplosion::Render()
{
    if (!running || !billboard || !debris)
        return 0;
    // Once the frames stop showing, emission stops, but running stays 1 until every fragment
    // already thrown has died, so falling debris is still drawn.
    if (!billboard->visible)
    {
        debris->active = 0;
        if (debris->GetLiveCount() == 0)
        {
            running = 0;
            return 0;
        }
    }
    // With no device nothing is drawn, but the live count is still returned, so callers still see
    // the explosion as running.
    if (!g_pD3DDevice)
        return debris->GetLiveCount();

    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    // Depth test off so the explosion draws over everything drawn before it; it is set back to
    // g_ZBufferType below.
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::False);

    billboard->Render();

    // Set after the billboard draws, so the debris, held in local coordinates, lands at the
    // explosion's position.
    g_pD3DDevice->SetTransform(gfx::Transform::World, &world);
    debris->Render();

    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, static_cast<uint32_t>(g_ZBufferType));
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    return debris->GetLiveCount();
}

CVExplosion* CreateExplosion(float width, float height, const char* framePrefix, const char* frameExtension,
                             int frameCount, const char* debrisTexture, float framesPerSecond,
                             const gfx::Material* material)
{
    CVExplosion* explosion = new CVExplosion(width, height, framePrefix, frameExtension, frameCount,
                                             debrisTexture, framesPerSecond, material);
    // Inserting after the last index appends, which keeps the list in creation order.
    DynArrayInsertAfter(g_EffectList.data, g_EffectList.count, g_EffectList.count - 1, explosion);
    ++g_EffectList.count;
    return explosion;
}

int DeleteEffect(CVExplosion* effect)
{
    // An effect that is null or not listed is left alone and gives 0; only a listed effect is
    // deleted.
    if (!effect || !g_EffectList.Remove(effect))
        return 0;
    delete effect;
    return 1;
}
