// CPLPlane: flight model, ground and water contact, destruction effects and the chase camera.

#include "game/CPLPlane.h"

#include "audio/CVAudioGroup.h"                // Required for: CVAudioGroup
#include "audio/CVAudioManager.h"              // Required for: g_AudioManager
#include "audio/CVAudioObject.h"               // Required for: CVAudioObject
#include "engine/collision/CVOrientedBox.h"    // Required for: CVOrientedBox::TransformInto
#include "engine/collision/CVTriangleTree.h"   // Required for: CVTriangleTree
#include "engine/core/CVCamera.h"              // Required for: g_pCamera
#include "engine/core/CVTimer.h"               // Required for: g_Timer
#include "engine/scene/CV3DObject.h"           // Required for: CV3DObject
#include "engine/scene/CVMesh.h"               // Required for: CVMesh::GetTriangleTree
#include "engine/world/CVEnvironmentManager.h" // Required for: g_EnvironmentManager
#include "engine/world/CVExplosion.h"          // Required for: CreateExplosion, DeleteEffect
#include "engine/world/CVSplashSystem.h"       // Required for: CVSplashSystem
#include "engine/world/CVTerrainManager.h"     // Required for: g_pTerrain
#include "engine/world/CVWaterManager.h"       // Required for: g_pWaterHeight
#include "game/CPLLevel.h"                     // Required for: g_Level
#include "game/PLGlobals.h"                    // Required for: g_WorldScale
#include "game/SVehicleKeys.h"                 // Required for: SVehicleKeys
#include "input/SKeyState.h"                   // Required for: SKeyState

#include <algorithm> // Required for: std::max, std::min
#include <cmath>     // Required for: std::asin, std::fabs, std::isfinite, NAN

namespace
{

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kAirDensity = 1.293f;
constexpr float kGravity = 10.0f;
constexpr float kTouchdownLimit = 0.91f; // up · n below this crashes a touchdown (about 24.5 degrees)
constexpr float kRollingLimit = 0.8f;    // and while rolling (about 36.9 degrees)
constexpr float kAlignLimit = 0.7f;      // ground steeper than this (normal y) is not followed
constexpr float kParallel = 0.0001f;

bool Down(const SKeyState* key)
{
    return key && key->down != 0;
}

float WrapPi(float angle)
{
    if (angle > kPi)
        angle -= kTwoPi;
    else if (angle < -kPi)
        angle += kTwoPi;
    return angle;
}

bool Finite(const math::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsZero(const math::Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// asin of a dot product of unit vectors, which rounding may push past 1.
float SafeAsin(float x)
{
    return std::asin(x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x));
}

float WaterHeight()
{
    return g_pWaterHeight ? *g_pWaterHeight : 0.0f;
}

// What one frame of the flight model or the contact may change, to fall back on should a
// non-finite value ever come out of it.
struct SPlaneState
{
    math::Vector3 position, velocity, axes[3], lastContact;
    SPlane groundPlane;
    float yaw, pitch, roll, speed, thrust, verticalSpeed;
};

SPlaneState Save(const CPLPlane& p)
{
    return {p.position,    p.velocity,     {p.axes[0], p.axes[1], p.axes[2]},
            p.lastContact, p.groundPlane,  p.yaw,
            p.pitch,       p.roll,         p.speed,
            p.thrust,      p.verticalSpeed};
}

bool Finite(const CPLPlane& p)
{
    return Finite(p.position) && Finite(p.velocity) && Finite(p.axes[0]) && Finite(p.axes[1]) &&
           Finite(p.axes[2]) && Finite(p.lastContact) && std::isfinite(p.groundPlane.d) &&
           Finite(p.groundPlane.normal) && std::isfinite(p.yaw) && std::isfinite(p.pitch) &&
           std::isfinite(p.roll) && std::isfinite(p.speed) && std::isfinite(p.thrust) &&
           std::isfinite(p.verticalSpeed);
}

void Restore(CPLPlane& p, const SPlaneState& s)
{
    p.position = s.position;
    p.velocity = s.velocity;
    for (int i = 0; i < 3; ++i)
        p.axes[i] = s.axes[i];
    p.lastContact = s.lastContact;
    p.groundPlane = s.groundPlane;
    p.yaw = s.yaw;
    p.pitch = s.pitch;
    p.roll = s.roll;
    p.speed = s.speed;
    p.thrust = s.thrust;
    p.verticalSpeed = s.verticalSpeed;
}

} // namespace

void PlaneFromTriangle(SPlane* plane, const math::Vector3* corners)
{
    const math::Vector3 e1 = corners[1] - corners[0];
    const math::Vector3 e2 = corners[2] - corners[0];
    math::Vector3 n;
    math::Vec3Cross(&n, &e1, &e2);
    math::Vec3Normalize(&plane->normal, &n);
    plane->d = -math::Vec3Dot(&plane->normal, &corners[0]);
}

int IntersectLinePlane(const math::Vector3* point, const math::Vector3* direction, const SPlane* plane,
                       math::Vector3* out)
{
    const float denominator = math::Vec3Dot(&plane->normal, direction);
    const float distance = math::Vec3Dot(&plane->normal, point) + plane->d;
    if (std::fabs(denominator) < kParallel)
    {
        if (std::fabs(distance) < kParallel)
        {
            *out = *point;
            return 1;
        }
        return 0;
    }
    const float t = -distance / denominator;
    *out = *point + *direction * t;
    return 1;
}

CPLPlane::CPLPlane()
{
    type = 2;
    restAxes[2] = math::Vector3(0, 0, -1);
    axes[2] = restAxes[2];
}

CPLPlane::~CPLPlane() = default;

void CPLPlane::LoadResources()
{
    soundGroup = g_AudioManager.AddGroup("PlaneSounds");
    g_AudioManager.LoadFileLib("data\\audio.vfl");
    explodeSound = g_AudioManager.AddSound("explode", 0);
    engineSound = g_AudioManager.AddSound("engine", 1);
    windSound = g_AudioManager.AddSound("wind", 1);
    groundSound = g_AudioManager.AddSound("ground", 1);
    g_AudioManager.LoadFileLib(nullptr);
    if (soundGroup)
    {
        soundGroup->AddAudioObject(explodeSound);
        soundGroup->AddAudioObject(engineSound);
        soundGroup->AddAudioObject(windSound);
        soundGroup->AddAudioObject(groundSound);
    }
    explosion = CreateExplosion(30.0f, 40.0f, "bilder\\exp", "dds", 8, "bilder\\expart.dds", 15.0f, nullptr);
    splash = new CVSplashSystem("bilder\\watersplash.dds");
    g_EnvironmentManager.AddParticleSystem(splash);
    Reset();
}

void CPLPlane::Release()
{
    CPLVehicle::Release();
    if (explosion)
        DeleteEffect(explosion);
    explosion = nullptr;
    splash = nullptr; // the environment manager deletes it with the level
}

void CPLPlane::Reset()
{
    CPLVehicle::Reset();
    verticalSpeed = 0.0f;
    if (!object)
        return;
    // The box and the contacts still belong to the old place (after a crash: the slope that was
    // hit); the first contact test after the restart would put the plane on that slope's plane.
    CVTriangleTree* tree = object->mesh ? object->mesh->GetTriangleTree() : nullptr;
    if (tree && tree->box && object->worldBox && worldMatrix && *worldMatrix)
    {
        tree->box->TransformInto(object->worldBox, **worldMatrix);
        // The next sweep starts here too: the way back from the crash site is not flown, and
        // swept it would meet whatever ground lies between.
        if (object->sweep && object->sweep->previousBox)
            *object->sweep->previousBox = *object->worldBox;
    }
    object->contacts.count = 0;
    object->contacts.hit = 0;
}

void CPLPlane::SetCamera(int flag)
{
    cameraAttached = flag;
    if (flag == 0)
        return;
    g_pCamera->SetMode(4);
    g_pCamera->SetTargetDistance(60.0f);
    g_pCamera->viewOffset = math::Vector3(0.0f, -1.2f, 0.0f);
    math::Quaternion rotation;
    math::QuaternionRotationYawPitchRoll(&rotation, kPi, 0.0872665f, 0.0f);
    g_pCamera->SetTargetRotation(rotation);
    g_Level.SetCameraTarget(this);
}

void CPLPlane::UpdateCamera()
{
    if (cameraAttached && worldMatrix && *worldMatrix)
        g_pCamera->UpdateChase(*worldMatrix);
}

void CPLPlane::SetDestroyed(int flag)
{
    CPLVehicle::SetDestroyed(flag);
    if (destroyed == 0)
        return;
    const float water = WaterHeight();
    if (position.y > water)
    {
        if (explosion)
        {
            explosion->SetPosition(position);
            if (!explosion->running)
                explosion->Start();
        }
    }
    else if (splash)
    {
        splash->SetPosition(math::Vector3(position.x, water, position.z));
        if (!splash->active)
            splash->Start(1);
    }
}

int CPLPlane::IsEffectRunning()
{
    return (explosion && explosion->running) || (splash && splash->active) ? 1 : 0;
}

void CPLPlane::UpdatePhysics()
{
    if (destroyed)
        return;
    const SPlaneState before = Save(*this);
    const float dt = g_Timer.frameTime;
    const SVehicleKeys none{};
    const SVehicleKeys& k = keys ? *keys : none;

    if (groundSound)
    {
        if (onGround && !groundSound->playing)
            groundSound->Play();
        else if (!onGround && groundSound->playing)
            groundSound->Stop();
    }

    // Thrust; both keys may act in the same frame.
    if (Down(k.w) && thrust < maxThrust)
    {
        thrust += thrustRate * dt;
        if (thrust > maxThrust)
            thrust = maxThrust;
    }
    if (Down(k.s))
    {
        dragCoefficient = 5.0f;
        if (thrust > minThrust)
        {
            thrust -= thrustRate * dt;
            if (thrust < minThrust)
                thrust = minThrust;
        }
    }
    else
    {
        dragCoefficient = 1.5f;
    }

    speed += thrust / mass * dt;
    if (speed < -20.0f)
        speed = -20.0f;
    // The drag is always taken off, so rolling backwards it speeds the plane up backwards.
    const float drag = dragArea * speed * speed * dragCoefficient * kAirDensity;
    speed -= drag / mass * dt;
    speed -= dt * axes[2].y * kGravity; // climbing slows, diving speeds up

    UpdateSounds();

    if (onGround)
    {
        if (speed > 0.0f)
            speed = std::max(0.0f, speed - 0.5f * dt);
        else if (speed < 0.0f)
            speed = std::min(0.0f, speed + 0.5f * dt);
    }

    velocity = axes[2] * speed;

    const bool nearGround = onGround || position.y <= lastContact.y + 5.0f;
    if (nearGround)
    {
        if (Down(k.left))
            yaw -= yawRate * dt;
        else if (Down(k.right))
            yaw += yawRate * dt;
        if (!onGround)
        {
            const float relax = 0.2f * rollRate * dt;
            if (roll < -0.001f)
                roll = std::min(0.0f, roll + relax);
            else if (roll > 0.001f)
                roll = std::max(0.0f, roll - relax);
        }
    }
    else
    {
        const float d = rollRate * dt;
        if (Down(k.right))
        {
            const float r = roll + d;
            if (r <= maxRoll - 0.7f)
                roll = r;
            else if (r <= maxRoll - 0.2f)
                roll += 0.5f * d;
            else
                roll = std::min(maxRoll, roll + 0.2f * d);
        }
        else if (Down(k.left))
        {
            const float r = roll - d;
            if (r >= 0.7f - maxRoll)
                roll = r;
            else if (r >= 0.2f - maxRoll)
                roll -= 0.5f * d;
            else
                roll = std::max(-maxRoll, roll - 0.2f * d);
        }
        else if (roll > 0.001f)
        {
            const float r = roll - d;
            if (r >= 0.7f)
                roll = r;
            else if (r >= 0.2f)
                roll -= 0.5f * d;
            else
                roll = std::max(0.0f, roll - 0.2f * d);
        }
        else if (roll < 0.001f)
        {
            const float r = roll + d;
            if (r <= -0.7f)
                roll = r;
            else if (r <= -0.2f)
                roll += 0.5f * d;
            else
                roll = std::min(0.0f, roll + 0.2f * d);
        }
    }
    roll = WrapPi(roll);

    verticalSpeed -= kGravity * dt;
    const float lift = speed / liftDivisor * dt * 10.0f;
    if (Down(k.down))
        verticalSpeed += lift;
    else if (Down(k.up))
        verticalSpeed -= 0.5f * lift;
    else if (verticalSpeed > 0.001f)
        verticalSpeed = std::max(0.0f, verticalSpeed - 0.2f * lift);
    else if (verticalSpeed < -0.001f)
        verticalSpeed = std::min(0.0f, verticalSpeed + 0.7f * lift);
    if (verticalSpeed > verticalSpeedLimit)
        verticalSpeed = verticalSpeedLimit;
    else if (verticalSpeed < -verticalSpeedLimit)
        verticalSpeed = -verticalSpeedLimit;

    if (!onGround)
    {
        yaw += dt * roll * turnFactor; // a banked plane turns
        pitch = verticalSpeed / verticalSpeedLimit * pitchFactor;
    }
    yaw = WrapPi(yaw);
    pitch = WrapPi(pitch);

    position += velocity * dt * g_WorldScale;
    position.y += verticalSpeed * dt * g_WorldScale;
    if (!Finite(*this))
        Restore(*this, before);
    RebuildWorld();
}

float CPLPlane::HalfHeight() const
{
    const float hh = object && object->worldBox ? object->worldBox->halfExtents.y : 0.0f;
    return std::isfinite(hh) ? hh : 0.0f;
}

float CPLPlane::Reach() const
{
    const float reach = object && object->worldBox ? math::Vec3Length(&object->worldBox->halfExtents) : 0.0f;
    return std::isfinite(reach) ? reach : 0.0f;
}

void CPLPlane::RebuildWorld()
{
    math::Matrix world;
    math::MatrixRotationYawPitchRoll(&world, yaw, pitch, roll);
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    if (worldMatrix && *worldMatrix)
        **worldMatrix = world;
    math::Vec3TransformNormalArray(axes, sizeof(math::Vector3), restAxes, sizeof(math::Vector3), &world, 3);
}

void CPLPlane::TestTouchdown(const math::Vector3& n, int checkWater)
{
    const float limit = onGround ? kRollingLimit : kTouchdownLimit;
    if (math::Vec3Dot(&axes[1], &n) < limit)
        SetDestroyed(1);
    if (checkWater && position.y < WaterHeight())
        SetDestroyed(1);
}

void CPLPlane::SettleOnGround(const math::Vector3* n)
{
    if (n && n->y > kAlignLimit)
    {
        // Each frame takes away 70 percent of the angle between the plane and the ground.
        roll -= SafeAsin(math::Vec3Dot(&axes[0], n)) * 0.7f;
        pitch -= SafeAsin(math::Vec3Dot(&axes[2], n)) * 0.7f;
    }
    math::Matrix world;
    math::MatrixRotationYawPitchRoll(&world, yaw, pitch, roll);
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    if (worldMatrix && *worldMatrix)
        **worldMatrix = world;
    // Later tests of this frame see the moved plane.
    CVTriangleTree* tree = object && object->mesh ? object->mesh->GetTriangleTree() : nullptr;
    if (tree && tree->box && object->worldBox)
        tree->box->TransformInto(object->worldBox, world);
    onGround = 1;
    verticalSpeed = 0.0f;
}

void CPLPlane::UpdateGroundContact()
{
    if (destroyed || !object)
        return;
    const SPlaneState before = Save(*this);
    const float hh = HalfHeight();
    const float water = WaterHeight();

    if (water + hh > position.y)
    {
        SetDestroyed(1);
        position.y = water + hh;
        if (worldMatrix && *worldMatrix)
            (*worldMatrix)->_42 = position.y;
        return;
    }

    if (object->contacts.hit)
    {
        bool firstHit = true;
        bool solid = false;            // a contact that is not flown through
        math::Vector3 firstSlope;      // the first contact's normal that the plane could follow
        bool hasSlope = false;
        const math::Vector3 up(0, 1, 0);
        // A box that touched a triangle stands within its half diagonal of the triangle's plane;
        // further away the vertical line meets that plane somewhere the plane never was (a
        // nearly vertical wall beside it would put the plane hundreds of units up or down).
        const float reach = Reach();
        const float touchedAt = position.y;
        const SContactList& list = object->contacts;
        for (int i = 0; list.entries && i < list.count; ++i)
        {
            const SContact& contact = list.entries[i];
            const auto* other = static_cast<const CVSceneObject*>(contact.tag);
            if (other && other->collisionMode == 1)
                continue; // flown through, like the rings
            SPlane plane;
            PlaneFromTriangle(&plane, contact.triangle);
            if (IsZero(plane.normal) || !Finite(plane.normal) || !std::isfinite(plane.d))
                continue; // collinear corners: no ground to stand on
            const math::Vector3 foot(position.x, 0.0f, position.z);
            math::Vector3 hit;
            if (IntersectLinePlane(&foot, &up, &plane, &hit) && std::isfinite(hit.y) &&
                std::fabs(hit.y - touchedAt) <= reach && (firstHit || hit.y + hh > position.y))
            {
                // The highest contact wins.
                firstHit = false;
                lastContact = hit;
                groundPlane = plane;
                position.y = lastContact.y + hh;
            }
            TestTouchdown(plane.normal, 1);
            onGround = 1; // the later contacts of this frame are tested as rolling
            solid = true;
            if (!hasSlope && plane.normal.y > kAlignLimit)
            {
                firstSlope = plane.normal;
                hasSlope = true;
            }
        }
        // The plane follows the ground it stands on (the highest contact under it) once a frame:
        // aligned once per contact, the many triangles of one touchdown would turn it over. When
        // the line under the plane missed every contact, the first one it could follow.
        if (solid)
            SettleOnGround(!firstHit ? &groundPlane.normal : (hasSlope ? &firstSlope : nullptr));
    }
    else if (g_pTerrain)
    {
        math::Vector3 ground = position;
        // Corners the query leaves unwritten mean no triangle under the plane.
        math::Vector3 triangle[3];
        for (math::Vector3& corner : triangle)
            corner = math::Vector3(NAN, NAN, NAN);
        g_pTerrain->GetHeights(&ground, 1, triangle);
        SPlane plane;
        PlaneFromTriangle(&plane, triangle);
        const bool hasGround = Finite(triangle[0]) && Finite(triangle[1]) && Finite(triangle[2]) &&
                               !IsZero(plane.normal) && Finite(plane.normal) && std::isfinite(ground.y);
        // The point below, also off the terrain, where the query answers with the water level.
        if (std::isfinite(ground.y))
            lastContact = ground;
        if (!hasGround)
        {
            onGround = 0;
        }
        else
        {
            if (lastContact.y + hh > position.y)
            {
                position.y = lastContact.y + hh;
                groundPlane = plane;
                TestTouchdown(groundPlane.normal, 0);
                SettleOnGround(&groundPlane.normal);
            }
            else
            {
                onGround = 0;
            }
        }
    }
    else
    {
        onGround = 0; // no terrain: only objects and the water stop the plane
    }

    if (!Finite(*this))
    {
        Restore(*this, before);
        RebuildWorld();
    }
}
