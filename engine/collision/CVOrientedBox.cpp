#include "engine/collision/CVOrientedBox.h"

namespace
{
// The box's axes and centre go through the matrix with its translation row cleared, then the
// translation is added to the centre alone.
void MoveBox(SOBB* out, const SOBB& in, math::Matrix m)
{
    const math::Vector3 t{m._41, m._42, m._43};
    m._41 = 0.0f;
    m._42 = 0.0f;
    m._43 = 0.0f;
    SOBB moved;
    for (int i = 0; i < 3; ++i)
        math::Vec3TransformCoord(&moved.axes[i], &in.axes[i], &m);
    math::Vec3TransformCoord(&moved.center, &in.center, &m);
    moved.center.x += t.x;
    moved.center.y += t.y;
    moved.center.z += t.z;
    moved.halfExtents = in.halfExtents;
    *out = moved; // in and out may be the same box
}
} // namespace

CVOrientedBox::CVOrientedBox()
{
    SetFromMinMax(math::Vector3{0.0f, 0.0f, 0.0f}, math::Vector3{0.0f, 0.0f, 0.0f});
}

CVOrientedBox::CVOrientedBox(math::Vector3 min, math::Vector3 max)
{
    SetFromMinMax(min, max);
}

CVOrientedBox::CVOrientedBox(SOBB box) : localBox(box), worldBox{} {}

CVOrientedBox::~CVOrientedBox() = default;

void CVOrientedBox::SetFromMinMax(math::Vector3 min, math::Vector3 max)
{
    localBox.center = math::Vector3{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    localBox.halfExtents =
        math::Vector3{max.x - localBox.center.x, max.y - localBox.center.y, max.z - localBox.center.z};
    localBox.axes[0] = math::Vector3{1.0f, 0.0f, 0.0f};
    localBox.axes[1] = math::Vector3{0.0f, 1.0f, 0.0f};
    localBox.axes[2] = math::Vector3{0.0f, 0.0f, 1.0f};
    worldBox = localBox;
}

SOBB* CVOrientedBox::Transform(math::Matrix m)
{
    MoveBox(&worldBox, localBox, m);
    return &worldBox;
}

void CVOrientedBox::TransformInto(SOBB* out, math::Matrix m) const
{
    MoveBox(out, localBox, m);
}
