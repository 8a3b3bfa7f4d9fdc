// CPLVehicle: motion state, keys, reset and the vehicle's sounds.

#include "game/CPLVehicle.h"

#include "audio/CVAudioGroup.h"             // Required for: CVAudioGroup
#include "audio/CVAudioManager.h"           // Required for: g_AudioManager
#include "audio/CVAudioObject.h"            // Required for: CVAudioObject
#include "engine/core/CVTimer.h"            // Required for: g_Timer
#include "engine/scene/CV3DObject.h"        // Required for: CV3DObject
#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "foundation/WrapFloat.h"           // Required for: WrapFloat
#include "game/PLGlobals.h"                 // Required for: g_pUnboundKey, g_WindPhase, g_WindWobble
#include "game/SVehicleKeys.h"              // Required for: SVehicleKeys

#include <cmath> // Required for: std::sin, std::isfinite

namespace
{

constexpr float kTwoPi = 6.28318530718f;

// Truncation toward zero that stays defined for values an int cannot hold.
int Truncate(float value)
{
    // NaN and infinity both give 0, so an undefined engine or thrust value turns into silence
    // rather than undefined behaviour.
    if (!std::isfinite(value))
        return 0;
    // 2147483520 is the largest float below 2^31, so the bounds themselves convert exactly; 3e9
    // gives 2147483520.
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(value);
}

float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

int Clamp255(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

} // namespace

// The rest axes start as the identity basis, so with zero rotation right, up and forward are x, y
// and z.
CPLVehicle::CPLVehicle()
{
    restAxes[0] = math::Vector3(1, 0, 0);
    restAxes[1] = math::Vector3(0, 1, 0);
    restAxes[2] = math::Vector3(0, 0, 1);
    for (int i = 0; i < 3; ++i)
        axes[i] = restAxes[i];
    type = 1;
}

CPLVehicle::~CPLVehicle()
{
    delete keys;
}

// Keeps the address of the object's matrix pointer rather than the matrix, so later writes go
// through whatever matrix the object holds then; a null matrix stays null.
void CPLVehicle::TakeOverObject()
{
    worldMatrix = &object->worldMatrix;
    if (*worldMatrix)
        math::MatrixIdentity(*worldMatrix);
    object->matrixLocked = 1;
}

int CPLVehicle::Init(const char* objectName)
{
    if (!CPLActor::Init(objectName))
        return 0;
    TakeOverObject();
    return 1;
}

int CPLVehicle::LoadFromFile(const char* file)
{
    object = g_3DObjectManager.Add3DObjectFromFile(file, 0);
    if (!object)
    {
        g_EngineLog.Printf("FEHLER in CPLVehicle::LoadFromFile(): Objekt %s konnte nicht geladen werden",
                           file ? file : "");
        return 0;
    }
    TakeOverObject();
    return 1;
}

// Walks the eight pointer fields as one array starting at up, which the static_assert on
// SVehicleKeys guards. A first call with null fills all eight with g_pUnboundKey; a later call
// that gives only w replaces w and keeps the rest.
void CPLVehicle::SetKeys(const SVehicleKeys* newKeys)
{
    if (!keys)
        keys = new SVehicleKeys{};
    SKeyState** own = &keys->up;
    SKeyState* const* given = newKeys ? &newKeys->up : nullptr;
    for (int i = 0; i < 8; ++i)
    {
        if (given && given[i])
            own[i] = given[i];
        else if (!own[i])
            own[i] = g_pUnboundKey;
    }
}

void CPLVehicle::Reset()
{
    if (!object)
    {
        g_EngineLog.Printf("FEHLER in %s: object nicht gesetzt", "CPLVehicle::Reset");
        return;
    }
    if (soundGroup)
        soundGroup->StopAll();
    // Clears the destroyed state; on a vehicle not yet destroyed this plays nothing.
    SetDestroyed(0);
    // A placement the level file left non-finite would spread into every later frame.
    position = object->GetPosition();
    position = math::Vector3(Finite(position.x), Finite(position.y), Finite(position.z));
    yaw = Finite(object->rotation.y);
    pitch = Finite(object->rotation.x);
    roll = Finite(object->rotation.z);
    velocity = math::Vector3(0, 0, 0);
    speed = 0.0f;
    thrust = 0.0f;
    math::Matrix world;
    math::MatrixRotationYawPitchRoll(&world, yaw, pitch, roll);
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    if (worldMatrix && *worldMatrix)
        **worldMatrix = world;
    // A normal transform uses the rotation only, so the translation just written does not shift
    // the axes.
    math::Vec3TransformNormalArray(axes, sizeof(math::Vector3), restAxes, sizeof(math::Vector3), &world, 3);
    object->show = 1;
}

void CPLVehicle::SetDestroyed(int flag)
{
    // Only the step from intact to destroyed plays and stops sounds, so destroying it again does
    // not replay the explosion.
    if (flag != 0 && destroyed == 0)
    {
        if (explodeSound)
            explodeSound->Play();
        if (engineSound)
            engineSound->Stop();
        if (windSound)
            windSound->Stop();
        if (groundSound)
            groundSound->Stop();
    }
    CPLActor::SetDestroyed(flag);
}

void CPLVehicle::UpdateSounds()
{
    const int truncatedSpeed = Truncate(speed);
    if (engineSound)
    {
        if (!engineSound->playing)
            engineSound->Play();
        const int base = engineSound->baseFrequency;
        // The base rate is divided as an int. With base 22050, speed 50 and thrust 1000: 4 × 1050
        // × 2 + 17640 = 26040.
        engineSound->SetFrequency(4 * (truncatedSpeed + Truncate(thrust)) * (base / 11025) +
                                  Truncate(0.8f * static_cast<float>(base)));
        // Thrust 1000 gives 335 and is clamped to 255; reverse thrust -1500 gives -302 and is
        // clamped to 0.
        engineSound->SetVolume(Clamp255(Truncate(80.0f + 0.255f * static_cast<float>(Truncate(thrust)))));
    }
    if (windSound)
    {
        if (speed > 1.0f)
        {
            if (!windSound->playing)
                windSound->Play();
            // The phase advances only while the wind plays, and wrapping keeps it small so the
            // float keeps its precision.
            g_WindPhase += g_Timer.frameTime;
            g_WindWobble = 1.0f + 0.1f * std::sin(g_WindPhase);
            g_WindPhase = WrapFloat(g_WindPhase, kTwoPi);
            const int base = windSound->baseFrequency;
            // With base 22050 and speed 10: 22050 + 120 × 10 × 2 = 24450, then scaled by the
            // wobble.
            windSound->SetFrequency(
                Truncate(static_cast<float>(base + 120 * truncatedSpeed * (base / 11025)) * g_WindWobble));
            // Speed 21 gives 252; from 22 on the volume is capped at 255.
            const int volume = 12 * truncatedSpeed;
            windSound->SetVolume(volume > 255 ? 255 : volume);
        }
        else if (windSound->playing)
        {
            windSound->Stop();
        }
    }
    if (groundSound && groundSound->playing)
    {
        // Rolling backwards would give a negative volume: it is silence.
        const int volume = 20.0f * speed < 256.0f ? 20 * truncatedSpeed : 255;
        groundSound->SetVolume(volume < 0 ? 0 : volume);
    }
}

void CPLVehicle::Release()
{
    if (soundGroup)
    {
        soundGroup->StopAll();
        g_AudioManager.RemoveGroup(soundGroup);
        // The explosion, engine, wind and rolling sounds went with the group, so their pointers
        // are cleared below.
        soundGroup = nullptr; // the manager deleted it
    }
    explodeSound = nullptr;
    engineSound = nullptr;
    windSound = nullptr;
    groundSound = nullptr;
}

void CPLVehicle::MuteSounds(const int& flag)
{
    if (soundGroup)
        soundGroup->SetMuteAll(flag);
}
