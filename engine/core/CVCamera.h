#pragma once
// CVCamera: the engine's one camera. Builds the view matrix for its mode, keeps the projection,
// derives the six view-frustum planes and classifies axis-aligned boxes against them for the
// world tree's visibility pass.

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Vector3, math::Matrix, math::Quaternion

// One frustum plane: a point p is on the inner side when d + normal . p <= 0.
struct SFrustumPlane
{
    float d;
    math::Vector3 normal; // unit length, points out of the frustum
};

class CVCamera : public CVObject
{
public:
    // Modes of Update; any other value leaves the view matrix as it is.
    enum
    {
        MODE_LOOKAT = 0,
        MODE_ANGLES = 1,
        MODE_FREE = 2,
        MODE_CHASE = 4
    };
    // Frustum plane indices, in their stored order.
    enum
    {
        PLANE_LEFT,
        PLANE_RIGHT,
        PLANE_TOP,
        PLANE_BOTTOM,
        PLANE_FAR,
        PLANE_NEAR
    };

    CVCamera();
    ~CVCamera() override = default;

    int SetMode(int mode); // returns the previous mode
    void SetTargetDistance(const float& distance);
    void SetTargetRotation(math::Quaternion offset);
    // Restarts the chase blend towards the orientation of the chased object's world matrix.
    void UpdateChase(const math::Matrix* world);

    void Update(); // view matrix for the mode, then ExtractFrustum
    void ExtractFrustum();
    // box: min x, y, z then max x, y, z in world space. 0 outside, 1 inside, 2 crossing or
    // touching a plane.
    int TestBox(const float* box) const;
    void SetTransforms() const; // view and projection to g_pD3DDevice

    // Fields, read and written directly by the engine and the game.
    SFrustumPlane frustum[6]; // unset until the first Update
    int mode;
    math::Matrix view;
    math::Matrix projection;
    math::Matrix transform; // the camera's world matrix; written in mode 1 only
    math::Vector3 position; // eye in modes 0-2; the chased object's position in mode 4
    math::Vector3 lookAt;
    math::Vector3 up;
    math::Vector3 right;
    math::Vector3 forward;
    math::Vector3 angles; // yaw, pitch, roll in radians; per-call increments in mode 2
    math::Quaternion targetOrientation;
    math::Quaternion startOrientation;
    math::Quaternion currentOrientation;
    math::Quaternion rotationOffset;
    math::Vector3 viewOffset; // where the chased object sits in view space, besides the distance
    float currentDistance;
    float targetDistance;
    float distanceRate; // units per second, +10 or -10
    float blend;        // 0..1 while blending; 2.0 marks a finished blend
    float blendSpeed;   // blend progress per second

private:
    void UpdateChaseView();
    void UpdateFreeAxes();
};

extern CVCamera g_Camera;
extern CVCamera* g_pCamera; // always &g_Camera
