// Mesh animation: the record reader, the play-time update and the pre-order matrix walks.

#include "engine/scene/CVMeshAnimation.h"

#include <cmath>   // Required for: std::fmod
#include <cstdint> // Required for: INT32_MAX, INT32_MIN, uint64_t
#include <cstring> // Required for: std::memcpy

#include "engine/core/CVTimer.h"       // Required for: g_Timer
#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVLog.h"          // Required for: g_EngineLog
#include "foundation/TDynArray.h"      // Required for: DynArrayInsertAfter

namespace
{
constexpr float kRecordVersion = 1.0f;
// Rate, length, key count and the three reserved values that follow the version.
constexpr uint32_t kHeaderBytes = 4 + 4 + 4 + 3 * 4;
constexpr uint32_t kKeyBytes = sizeof(math::Matrix); // 16 float32, row order

uint32_t RemainingBytes(const CVFileInMemory& file)
{
    if (!file.data || !file.cursor)
        return 0;
    return file.size - static_cast<uint32_t>(file.cursor - file.data);
}

// Truncation toward zero that stays defined for every float the rate and time can give: NaN is
// frame 0, values beyond the int range saturate (the key lookup clamps them anyway).
int32_t TruncateFrame(float value)
{
    if (value != value)
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

CVMeshAnimation::CVMeshAnimation() : keys(new math::Matrix[1]), keyCount(1)
{
    math::MatrixIdentity(&keys[0]);
}

CVMeshAnimation::CVMeshAnimation(const CVMeshAnimation& other)
    : CVObject(), keyCount(other.keyCount), frame(other.frame), rate(other.rate), time(other.time),
      length(other.length)
{
    std::memcpy(reserved, other.reserved, sizeof(reserved));
    if (keyCount > 0)
    {
        keys = new math::Matrix[keyCount];
        std::memcpy(keys, other.keys, sizeof(math::Matrix) * static_cast<size_t>(keyCount));
    }
    for (int i = 0; i < other.childCount; ++i)
        AddChild(new CVMeshAnimation(*other.children[i]));
}

CVMeshAnimation::~CVMeshAnimation()
{
    Release();
}

void CVMeshAnimation::Release()
{
    for (int i = 0; i < childCount; ++i)
        delete children[i];
    delete[] children;
    children = nullptr;
    childCount = 0;
    delete[] keys;
    keys = nullptr;
    keyCount = 0;
    rate = 0.0f;
    time = 0.0f;
    length = 0.0f;
}

int CVMeshAnimation::LoadNode(CVFileInMemory& file)
{
    Release();

    float version = 0.0f;
    file.Read(&version, sizeof(version));
    if (version != kRecordVersion)
    {
        g_EngineLog.Printf("FEHLER in CVMeshAnimation::LoadNode(): %f: falsche Dateiversion", version);
        return 0;
    }

    // The key count comes from outside: it must fit the bytes that are really there before a
    // block is allocated for it.
    if (RemainingBytes(file) < kHeaderBytes)
    {
        g_EngineLog.Print("FEHLER in CVMeshAnimation::LoadNode(): Datensatz unvollständig");
        return 0;
    }
    float newRate = 0.0f;
    float newLength = 0.0f;
    int32_t count = 0;
    uint32_t newReserved[3] = {};
    file.Read(&newRate, sizeof(newRate));
    file.Read(&newLength, sizeof(newLength));
    file.Read(&count, sizeof(count));
    file.Read(newReserved, sizeof(newReserved));
    if (count < 1)
    {
        g_EngineLog.Printf("FEHLER in CVMeshAnimation::LoadNode(): %i: ungültige Schlüsselanzahl", count);
        return 0;
    }
    const uint32_t left = RemainingBytes(file);
    if (static_cast<uint64_t>(count) * kKeyBytes > left)
    {
        g_EngineLog.Printf("FEHLER in CVMeshAnimation::LoadNode(): %i Schlüssel, aber nur %u Bytes übrig",
                           count, left);
        return 0;
    }

    keys = new math::Matrix[count];
    file.Read(keys, static_cast<uint32_t>(count) * kKeyBytes);
    keyCount = count;
    rate = newRate;
    length = newLength;
    std::memcpy(reserved, newReserved, sizeof(reserved));
    time = 0.0f;
    frame = 0;
    return 1;
}

void CVMeshAnimation::AddChild(CVMeshAnimation* child)
{
    DynArrayInsertAfter(children, childCount, childCount - 1, child);
    ++childCount;
}

void CVMeshAnimation::Update()
{
    if (keyCount == 1)
        return;
    // A zero length is a still track. So are a negative and a NaN length: the wrap below could
    // never bring the time into [0, length).
    if (!(length > 0.0f))
        return;
    time += g_Timer.frameTime;
    // The exact remainder in one step rather than subtracting the length until the time is below
    // it: that never ends once the length is tiny against the time (time - length == time).
    if (time >= length)
        time = std::fmod(time, length);
    frame = TruncateFrame(rate * time);
}

const math::Matrix& CVMeshAnimation::KeyAt(int f) const
{
    // Rate x length may exceed the key count, and a negative rate gives negative frames.
    // WARNING: a node without keys (a refused record) has nothing to look up.
    if (f >= keyCount)
        f = keyCount - 1;
    if (f < 0)
        f = 0;
    return keys[f];
}

void CVMeshAnimation::UpdateMatrices(math::Matrix*& cursor, const math::Matrix* parent)
{
    Update();
    math::Matrix* mine = cursor;
    math::MatrixMultiply(mine, &KeyAt(frame), parent);
    ++cursor;
    for (int i = 0; i < childCount; ++i)
        children[i]->UpdateMatrices(cursor, mine);
}

void CVMeshAnimation::GetMatrices(math::Matrix*& cursor, const math::Matrix* parent) const
{
    math::Matrix* mine = cursor;
    math::MatrixMultiply(mine, &KeyAt(frame), parent);
    ++cursor;
    for (int i = 0; i < childCount; ++i)
        children[i]->GetMatrices(cursor, mine);
}

void CVMeshAnimation::GetMatricesAtFrame(math::Matrix*& cursor, const math::Matrix* parent, int f) const
{
    math::Matrix* mine = cursor;
    math::MatrixMultiply(mine, &KeyAt(f), parent);
    ++cursor;
    for (int i = 0; i < childCount; ++i)
        children[i]->GetMatricesAtFrame(cursor, mine, f);
}

void CVMeshAnimation::ComputeMatrices(math::Matrix* out, const math::Matrix* parent)
{
    math::Matrix* cursor = out;
    UpdateMatrices(cursor, parent);
}

void CVMeshAnimation::GetFrameMatrices(math::Matrix* out, const math::Matrix* parent, int f) const
{
    math::Matrix* cursor = out;
    GetMatricesAtFrame(cursor, parent, f);
}

int CVMeshAnimation::GetNodeCount() const
{
    int count = 1;
    for (int i = 0; i < childCount; ++i)
        count += CountNodesRecursive(children[i]);
    return count;
}

int CVMeshAnimation::CountNodesRecursive(const CVMeshAnimation* node)
{
    int count = 1;
    for (int i = 0; i < node->childCount; ++i)
        count += CountNodesRecursive(node->children[i]);
    return count;
}

int CVMeshAnimation::GetMaxKeyCount() const
{
    int maximum = 0;
    MaxKeysRecursive(this, maximum);
    return maximum;
}

void CVMeshAnimation::MaxKeysRecursive(const CVMeshAnimation* node, int& maximum)
{
    if (node->keyCount > maximum)
        maximum = node->keyCount;
    for (int i = 0; i < node->childCount; ++i)
        MaxKeysRecursive(node->children[i], maximum);
}
