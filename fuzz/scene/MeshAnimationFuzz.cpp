// Arbitrary bytes as a run of mesh animation records: one byte before each record picks the
// parent of its node among those read so far. Whatever was accepted is copied, played and posed,
// and every accepted node must write back to a record that reads as the same node.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/CVTimer.h"
#include "engine/scene/CVMeshAnimation.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "platform/math/Math.h"
#include "tools/MeshAnimationWriter.h"

namespace
{
// Caps the tree at 64 nodes, however many records the bytes still hold.
constexpr int kMaxNodes = 64;
// Posing visits at most 64 frame indices, fewer when the longest node has fewer keys.
constexpr int kMaxPosedFrames = 64;

// The stream gets a heap copy of at least one byte, so an empty input still attaches to a real
// buffer of size 0.
void Attach(CVFileInMemory& stream, const uint8_t* data, size_t size)
{
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));
}

// Bytes between cursor and end, e.g. size 10 with the cursor at data + 4 gives 6; a stream without
// data counts as 0.
uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? stream.size - static_cast<uint32_t>(stream.cursor - stream.data) : 0;
}

// Key counts are compared first, so the key memcmp covers the same length in both. Floats compare
// bitwise: a NaN matches itself, while -0 and +0 differ.
bool SameNode(const CVMeshAnimation& a, const CVMeshAnimation& b)
{
    return a.keyCount == b.keyCount &&
           std::memcmp(a.keys, b.keys, sizeof(math::Matrix) * static_cast<size_t>(a.keyCount)) == 0 &&
           std::memcmp(&a.rate, &b.rate, sizeof(float)) == 0 &&
           std::memcmp(&a.length, &b.length, sizeof(float)) == 0 &&
           std::memcmp(a.reserved, b.reserved, sizeof(a.reserved)) == 0;
}

// A node that animates (positive length, more than one key) must keep its play time within [0,
// length); recurses through every child.
void CheckPlayState(const CVMeshAnimation& node)
{
    if (node.length > 0.0f && node.keyCount > 1 && !(node.time >= 0.0f && node.time < node.length))
        __builtin_trap();
    for (int i = 0; i < node.childCount; ++i)
        CheckPlayState(*node.children[i]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    CVFileInMemory stream;
    Attach(stream, data, size);

    std::vector<CVMeshAnimation*> nodes; // pre-order is not needed here; the tree owns them
    CVMeshAnimation* root = nullptr;
    // Each round reads a parent byte and then one record, stopping at the end of the bytes, at the
    // node cap or at the first refused record.
    while (Remaining(stream) > 0 && static_cast<int>(nodes.size()) < kMaxNodes)
    {
        uint8_t parent = 0;
        stream.Read(&parent, 1);
        const uint8_t* start = stream.cursor;
        auto* node = new CVMeshAnimation();
        const int loaded = node->LoadNode(stream);
        // Even a refused record must leave the cursor inside the bytes.
        if (stream.cursor < stream.data || stream.cursor > stream.data + stream.size)
            __builtin_trap();
        if (!loaded)
        {
            // A refused record must leave no keys behind.
            if (node->keyCount != 0 || node->keys)
                __builtin_trap();
            delete node;
            break;
        }
        // An accepted record has at least one key and took exactly the record size for its key
        // count.
        if (node->keyCount < 1 || stream.cursor - start != MeshAnimationRecordSize(node->keyCount))
            __builtin_trap();

        // Written back, the node reads as itself.
        SMeshAnimationRecord record;
        record.rate = node->rate;
        record.length = node->length;
        record.keys.assign(node->keys, node->keys + node->keyCount);
        std::memcpy(record.reserved, node->reserved, sizeof(record.reserved));
        CVFileInMemory written;
        WriteMeshAnimation(written, record);
        written.cursor = written.data;
        CVMeshAnimation again;
        if (again.LoadNode(written) != 1 || !SameNode(*node, again))
            __builtin_trap();

        // The first node is the root; later ones hang under an earlier node, e.g. byte 7 with 3
        // nodes picks node 1, so the tree never loops.
        if (nodes.empty())
            root = node;
        else
            nodes[parent % nodes.size()]->AddChild(node);
        nodes.push_back(node);
    }
    if (!root)
        return 0;
    fuzz_support::Accepted(data, size);

    const int count = root->GetNodeCount();
    if (count != static_cast<int>(nodes.size()))
        __builtin_trap();
    const int maxKeys = root->GetMaxKeyCount();
    std::vector<math::Matrix> out(static_cast<size_t>(count));
    math::Matrix identity;
    math::MatrixIdentity(&identity);

    // A copy plays on its own; the frame times span what the timer hands out.
    CVMeshAnimation* copy = new CVMeshAnimation(*root);
    // The frame time is global, so it is restored after the copy's run.
    const float saved = g_Timer.frameTime;
    const float frameTimes[] = {0.016f, 0.1f, 0.4f, 0.0f, 0.033f};
    for (float t : frameTimes)
    {
        g_Timer.frameTime = t;
        copy->ComputeMatrices(out.data(), &identity);
        CheckPlayState(*copy);
        // GetMatrices advances the cursor by one matrix per node, so it must end exactly count
        // matrices on.
        math::Matrix* cursor = out.data();
        copy->GetMatrices(cursor, &identity);
        if (cursor != out.data() + count)
            __builtin_trap();
    }
    g_Timer.frameTime = saved;
    // Playing the copy must not have moved the root's own time or frame.
    if (root->time != 0.0f || root->frame != 0)
        __builtin_trap();

    const int frames = maxKeys < kMaxPosedFrames ? maxKeys : kMaxPosedFrames;
    for (int f = 0; f < frames; ++f)
        root->GetFrameMatrices(out.data(), &identity, f);

    delete copy;
    delete root;
    return 0;
}
