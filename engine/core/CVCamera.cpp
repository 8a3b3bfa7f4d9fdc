// CVCamera: view matrix per mode, chase blending, frustum planes and the box test.

#include "engine/core/CVCamera.h"

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/core/CVTimer.h"         // Required for: g_Timer.frameTime
#include "platform/gfx/Gfx.h"            // Required for: gfx::Device::SetTransform

#include <cmath> // Required for: std::isfinite

namespace
{
constexpr float kFieldOfView = 1.0471976f; // pi / 3
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 6500.0f;
constexpr float kBlendDone = 2.0f;

bool IsFinite(const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}
bool IsFinite(const math::Quaternion& q)
{
    const float values[4] = {q.x, q.y, q.z, q.w};
    return IsFinite(values, 4);
}
bool IsFinite(const math::Matrix& m)
{
    return IsFinite(&m.m[0][0], 16);
}
} // namespace

CVCamera::CVCamera()
    : frustum{}, mode(MODE_ANGLES), position(0.0f, 0.0f, -10.0f), lookAt(0.0f, 0.0f, 0.0f),
      up(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, 1.0f), angles(0.0f, 0.0f, 0.0f),
      targetOrientation(0.0f, 0.0f, 0.0f, 1.0f), startOrientation(0.0f, 0.0f, 0.0f, 1.0f),
      currentOrientation(0.0f, 0.0f, 0.0f, 1.0f), rotationOffset(0.0f, 0.0f, 0.0f, 1.0f),
      viewOffset(0.0f, 0.0f, 0.0f), currentDistance(10.0f), targetDistance(10.0f), distanceRate(1.0f),
      blend(1.0f), blendSpeed(0.4f)
{
    math::MatrixLookAtLH(&view, &position, &lookAt, &up);
    // Never recomputed: the aspect ratio stays 1.0 whatever the window's shape.
    math::MatrixPerspectiveFovLH(&projection, kFieldOfView, 1.0f, kNearPlane, kFarPlane);
    math::MatrixIdentity(&transform);
}

int CVCamera::SetMode(int newMode)
{
    int previous = mode;
    mode = newMode;
    return previous;
}

void CVCamera::SetTargetDistance(const float& distance)
{
    targetDistance = distance;
    distanceRate = distance < currentDistance ? -10.0f : 10.0f;
}

void CVCamera::SetTargetRotation(math::Quaternion offset)
{
    rotationOffset = offset;
}

void CVCamera::UpdateChase(const math::Matrix* world)
{
    math::Quaternion objectOrientation, target;
    math::QuaternionRotationMatrix(&objectOrientation, world);
    // The offset turns first, then the object's orientation.
    math::QuaternionMultiply(&target, &rotationOffset, &objectOrientation);
    const math::Vector3 chased(world->_41, world->_42, world->_43);
    // A matrix that is not a number anywhere would stay in the blend for good (every later blend
    // starts from where the camera stands): this frame's input is dropped instead.
    if (!IsFinite(target) || !std::isfinite(chased.x) || !std::isfinite(chased.y) || !std::isfinite(chased.z))
        return;

    startOrientation = currentOrientation;
    targetOrientation = target;
    blend = 0.0f;
    float k = math::QuaternionDot(&startOrientation, &targetOrientation);
    if (k < 0.0f)
        k = -k;
    blendSpeed = k == 0.0f ? 0.0f : 1.0f / k; // exactly opposite halves: the blend stands still
    position = chased;
}

void CVCamera::Update()
{
    switch (mode)
    {
    case MODE_LOOKAT:
    {
        // An eye on its look-at point, or an up axis along the line of sight, has no right axis,
        // and the frustum planes of such a view would divide by a zero length: the last view
        // stays, as it does for fields that are not numbers.
        math::Matrix lookAtView;
        math::MatrixLookAtLH(&lookAtView, &position, &lookAt, &up);
        const bool hasRightAxis = lookAtView._11 != 0.0f || lookAtView._21 != 0.0f || lookAtView._31 != 0.0f;
        if (hasRightAxis && IsFinite(lookAtView))
            view = lookAtView;
        break;
    }
    case MODE_ANGLES:
    {
        math::Quaternion q;
        math::QuaternionRotationYawPitchRoll(&q, angles.x, angles.y, angles.z);
        math::MatrixAffineTransformation(&transform, 1.0f, nullptr, &q, &position);
        math::MatrixInverse(&view, nullptr, &transform);
        break;
    }
    case MODE_FREE:
        UpdateFreeAxes();
        break;
    case MODE_CHASE:
        UpdateChaseView();
        break;
    default:
        break;
    }
    ExtractFrustum();
}

void CVCamera::UpdateFreeAxes()
{
    // Each rotation turns about the axis as it stood before this call; the angles are per call,
    // not scaled by the frame time.
    math::Matrix rp, ry, rr, m;
    math::MatrixRotationAxis(&rp, &right, angles.y);
    math::MatrixRotationAxis(&ry, &up, angles.x);
    math::MatrixRotationAxis(&rr, &forward, angles.z);
    math::MatrixMultiply(&m, &rp, &ry);
    math::MatrixMultiply(&m, &m, &rr);
    math::Vec3TransformCoord(&right, &right, &m);
    math::Vec3TransformCoord(&forward, &forward, &m);
    math::Vec3TransformCoord(&up, &up, &m);

    const math::Vector3& r = right;
    const math::Vector3& u = up;
    const math::Vector3& f = forward;
    const math::Vector3& e = position;
    view = math::Matrix(r.x, u.x, f.x, 0.0f, //
                        r.y, u.y, f.y, 0.0f, //
                        r.z, u.z, f.z, 0.0f, //
                        -math::Vec3Dot(&r, &e), -math::Vec3Dot(&u, &e), -math::Vec3Dot(&f, &e), 1.0f);
}

void CVCamera::UpdateChaseView()
{
    const float frameTime = g_Timer.frameTime;
    if (currentDistance != targetDistance)
    {
        currentDistance += frameTime * distanceRate;
        if ((distanceRate >= 0.0f && currentDistance >= targetDistance) ||
            (distanceRate < 0.0f && currentDistance <= targetDistance))
            currentDistance = targetDistance;
    }
    if (blend == kBlendDone)
        return;

    blend += frameTime * blendSpeed;
    if (blend >= 1.0f)
    {
        currentOrientation = targetOrientation;
        blend = kBlendDone;
    }
    else
    {
        math::QuaternionSlerp(&currentOrientation, &startOrientation, &targetOrientation, blend);
    }

    math::Matrix rotation;
    math::MatrixRotationQuaternion(&rotation, &currentOrientation);
    math::MatrixInverse(&view, nullptr, &rotation);
    math::Vector3 t;
    math::Vec3TransformCoord(&t, &position, &view);
    view._41 = viewOffset.x - t.x;
    view._42 = viewOffset.y - t.y;
    view._43 = currentDistance - t.z + viewOffset.z;
}

void CVCamera::ExtractFrustum()
{
    math::Matrix k;
    math::MatrixMultiply(&k, &view, &projection);
    // Column c of K as (row1, row2, row3, row4); planes as (normal, d).
    auto column = [&k](int c) { return math::Plane(k.m[0][c], k.m[1][c], k.m[2][c], k.m[3][c]); };
    const math::Plane k1 = column(0), k2 = column(1), k3 = column(2), k4 = column(3);
    auto sum = [](const math::Plane& a, const math::Plane& b, float sb)
    {
        // -(a + sb * b)
        return math::Plane(-(a.a + sb * b.a), -(a.b + sb * b.b), -(a.c + sb * b.c), -(a.d + sb * b.d));
    };
    const math::Plane planes[6] = {
        sum(k1, k4, 1.0f),  // left:   -(k1 + k4)
        sum(k4, k1, -1.0f), // right:  -(k4 - k1)
        sum(k4, k2, -1.0f), // top:    -(k4 - k2)
        sum(k2, k4, 1.0f),  // bottom: -(k2 + k4)
        sum(k4, k3, -1.0f), // far:    -(k4 - k3)
        sum(k3, k4, 1.0f),  // near:   -(k3 + k4), clip z = -w, nearer than the projection's near
    };
    for (int i = 0; i < 6; ++i)
    {
        const math::Plane& p = planes[i];
        math::Vector3 n(p.a, p.b, p.c);
        float length = math::Vec3Length(&n);
        frustum[i].normal = n / length;
        frustum[i].d = p.d / length;
    }
}

int CVCamera::TestBox(const float* box) const
{
    const float* lo = box;
    const float* hi = box + 3;
    bool crossed = false;
    for (const SFrustumPlane& plane : frustum)
    {
        const float n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
        float inner = plane.d;
        float outer = plane.d;
        for (int axis = 0; axis < 3; ++axis)
        {
            inner += n[axis] * (n[axis] >= 0.0f ? lo[axis] : hi[axis]);
            outer += n[axis] * (n[axis] >= 0.0f ? hi[axis] : lo[axis]);
        }
        if (inner > 0.0f)
            return 0; // wholly outside this plane
        if (outer >= 0.0f)
            crossed = true; // touching counts as crossing
    }
    return crossed ? 2 : 1;
}

void CVCamera::SetTransforms() const
{
    g_pD3DDevice->SetTransform(gfx::Transform::View, &view);
    g_pD3DDevice->SetTransform(gfx::Transform::Projection, &projection);
}
