#pragma once
// CPLVehicle: an actor with a thrust-and-drag motion state, a table of control keys and the
// vehicle's sounds (explosion, engine, wind, rolling). It writes its 3D object's world matrix
// itself (the matrix is locked), and a reset puts it back to the object's placement from the
// level. The flown aircraft, CPLPlane, supplies the flight model and the ground contact.

#include "game/CPLActor.h"      // Required for: CPLActor
#include "platform/math/Math.h" // Required for: math::Vector3, math::Matrix

class CVAudioGroup;
class CVAudioObject;
struct SVehicleKeys;

class CPLVehicle : public CPLActor
{
public:
    CPLVehicle();
    ~CPLVehicle() override; // deletes the key table

    // Adds the mesh file as a new moving 3D object and takes it over as in Init; 0 (logged) when
    // it cannot be loaded.
    int LoadFromFile(const char* file) override;
    // Finds the object like CPLActor::Init, then locks its world matrix (identity) so that the
    // engine's update no longer builds it from the object's position and rotation.
    int Init(const char* objectName) override;
    void MuteSounds(const int& flag) override;
    // Stops and removes the sound group with its sounds; the sound pointers become null.
    void Release() override;
    // A first destruction plays the explosion sound and stops the engine, wind and rolling
    // sounds; then as CPLActor::SetDestroyed.
    void SetDestroyed(int flag) override;

    virtual void UpdatePhysics() {}
    virtual void UpdateGroundContact() {}
    // Back to the 3D object's position and rotation, at rest, not destroyed, shown.
    virtual void Reset();
    // Once per frame: the engine sound from thrust and speed, the wind above 1 m/s, the rolling
    // sound's volume from the speed.
    virtual void UpdateSounds();

    // Copies the non-null entries; an entry that is null in both gets g_pUnboundKey, so no entry
    // of the vehicle's table is null afterwards. The first call makes the table.
    void SetKeys(const SVehicleKeys* newKeys);

    SVehicleKeys* keys = nullptr;         // owned
    math::Matrix** worldMatrix = nullptr; // the 3D object's world-matrix pointer field
    float thrust = 0.0f;
    float speed = 0.0f; // m/s along the forward axis; negative: backwards
    float maxThrust = 1700.0f;
    float minThrust = -1500.0f; // reverse thrust
    float thrustRate = 1000.0f; // per second while a thrust key is held
    float mass = 800.0f;
    float dragArea = 0.55f;
    float dragCoefficient = 1.5f;    // 5.0 while the brake is held
    math::Vector3 position{0, 0, 0}; // world units
    math::Vector3 velocity{0, 0, 0}; // speed × forward axis
    math::Vector3 axes[3];           // right, up, forward: the rest axes turned by the rotation
    math::Vector3 restAxes[3];       // right, up, forward at zero rotation
    float yaw = 0.0f;                // radians, as MatrixRotationYawPitchRoll takes them
    float pitch = 0.0f;
    float roll = 0.0f;
    CVAudioObject* explodeSound = nullptr; // the audio manager's, like the others
    CVAudioObject* engineSound = nullptr;  // looping
    CVAudioObject* windSound = nullptr;    // looping
    CVAudioObject* groundSound = nullptr;  // looping; started and stopped by the flight model
    CVAudioGroup* soundGroup = nullptr;    // the audio manager's

protected:
    // Locks the found or loaded object's world matrix for the vehicle to write.
    void TakeOverObject();
};
