#pragma once
// CPLPlane: the aircraft the player flies. An arcade flight model (thrust against drag, lift from
// the elevator, roll that turns the plane), a ground and water contact that decides between
// rolling, landing, crashing and sinking, an explosion or a water splash for its destruction, and
// the chase-camera settings.
//
// Per frame: UpdatePhysics in the game update writes the world matrix; the engine moves the 3D
// object's box and runs the collision pass, which fills its contact list; UpdateGroundContact
// after the pass reads the contacts (or else asks the terrain) and puts the plane on the ground.
// Speeds are metres per second; positions move by speed × frame time × g_WorldScale.

#include "game/CPLVehicle.h"    // Required for: CPLVehicle
#include "platform/math/Math.h" // Required for: math::Vector3

class CVExplosion;
class CVSplashSystem;

// A plane in space: normal · p + d = 0 for its points.
struct SPlane
{
    float d;
    math::Vector3 normal;
};

// normal = (p1 - p0) × (p2 - p0) normalised, d = -(normal · p0). Collinear corners give the zero
// normal, which callers skip.
void PlaneFromTriangle(SPlane* plane, const math::Vector3* corners);
// Where the line point + t × direction meets the plane; 1 with out written, 0 (out untouched)
// when the line runs parallel to the plane outside it. A line within the plane gives out = point.
int IntersectLinePlane(const math::Vector3* point, const math::Vector3* direction, const SPlane* plane,
                       math::Vector3* out);

class CPLPlane : public CPLVehicle
{
public:
    CPLPlane();
    ~CPLPlane() override;

    // The chase settings on the camera and the level's camera target for a non-zero flag.
    void SetCamera(int flag) override;
    void UpdateCamera() override;
    // The sound group and the sounds from the audio archive, the explosion, the splash; then Reset.
    void LoadResources() override;
    // The sounds and the explosion go; the splash belongs to the environment manager.
    void Release() override;
    // After the vehicle's destruction: the explosion above the water, the splash at or below it.
    void SetDestroyed(int flag) override;
    void UpdatePhysics() override;
    void UpdateGroundContact() override;
    void Reset() override; // also the vertical speed 0

    // 1 while the explosion runs or the splash is active.
    int IsEffectRunning();

    math::Vector3 lastContact{0, 0, 0}; // the last ground point found below the plane
    SPlane groundPlane{0.0f, {0, 1, 0}};
    float verticalSpeed = 0.0f; // m/s, climbing positive
    float liftDivisor = 14.0f;
    float maxRoll = 1.3707963f; // pi/2 - 0.2
    float pitchFactor = 1.0f;
    float verticalSpeedLimit = 50.0f;
    float rollRate = 1.1f;   // per second
    float turnFactor = 0.6f; // yaw per second per radian of roll
    float yawRate = 0.5f;    // per second, steering on the ground
    CVExplosion* explosion = nullptr;
    CVSplashSystem* splash = nullptr; // owned by the environment manager's particle list
    int onGround = 0;

private:
    // The landing test against one ground normal (and, for object contacts, the water below).
    void TestTouchdown(const math::Vector3& normal, int checkWater);
    // The slope alignment toward the ground's normal (null: none), the moved world matrix and box
    // and the ground state, once per frame: shared by the object contacts and the terrain.
    void SettleOnGround(const math::Vector3* normal);
    void RebuildWorld();
    float HalfHeight() const;
    float Reach() const; // the world box's half diagonal
};
