// Arbitrary bytes as a mesh file on the recording device. A mesh the reader accepts must be
// consistent (indices inside the vertices, faces adding up, an animation tree of the node tree's
// shape), must survive drawing, collision, tree rebuilding and bounds, and must give back every
// buffer and material on release; a refused one too.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/SContactList.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshAnimation.h"
#include "engine/scene/CVMeshNode.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{
constexpr int kMaxPosedKeys = 256; // bounds over more keys than this take too long per input

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Every node's indices lie within the root's vertices and its faces add up; returns the nodes.
int CheckNode(const CVBaseMesh& node, const CVMeshAnimation* animation, uint32_t vertexCount)
{
    Check(animation == node.animation && animation != nullptr);
    Check(animation->childCount == node.childCount);
    uint64_t faces = 0;
    for (uint32_t k = 0; k < node.subsetCount; ++k)
    {
        const dx::AttributeRange& range = node.subsets[k];
        faces += range.FaceCount;
        Check(static_cast<uint64_t>(range.VertexStart) + range.VertexCount <= vertexCount);
        Check((range.FaceCount == 0) == (node.indexBuffers[k] == nullptr));
        if (!node.indexBuffers[k])
            continue;
        void* data = nullptr;
        Check(node.indexBuffers[k]->Lock(0, 0, &data, gfx::Lock::ReadOnly) == gfx::Result::Ok);
        const uint16_t* indices = static_cast<const uint16_t*>(data);
        for (uint32_t i = 0; i < range.FaceCount * 3; ++i)
            Check(indices[i] < vertexCount);
        node.indexBuffers[k]->Unlock();
    }
    Check(faces == node.faceCount);
    int count = 1;
    for (int32_t i = 0; i < node.childCount; ++i)
    {
        Check(node.children[i]->root == node.root);
        count += CheckNode(*node.children[i], animation->children[i], vertexCount);
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice();
    if (!started || size > UINT32_MAX)
        return 0;

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    CVMesh mesh;
    if (mesh.LoadMesh(stream))
    {
        fuzz_support::Accepted(data, size);
        Check(mesh.vertexStride >= 12 && mesh.vertexBuffer != nullptr);
        const int nodes = CheckNode(mesh, mesh.GetAnimation(), mesh.vertexCount);
        Check(nodes == mesh.GetAnimation()->GetNodeCount());

        std::vector<math::Matrix> matrices(static_cast<size_t>(nodes));
        math::Matrix identity;
        math::MatrixIdentity(&identity);
        mesh.GetAnimation()->GetFrameMatrices(matrices.data(), &identity, 1);
        CVMesh::ResetVBCache();
        for (uint32_t k = 0; k <= mesh.subsetCount; ++k)
        {
            mesh.Render(static_cast<int>(k), matrices.data());
            mesh.RenderSubset(static_cast<int>(k));
        }

        SOBB box{};
        box.axes[0] = {1, 0, 0};
        box.axes[1] = {0, 1, 0};
        box.axes[2] = {0, 0, 1};
        box.halfExtents = {1, 1, 1};
        SContactList hits;
        hits.Alloc();
        mesh.Collide(&box, matrices.data(), &hits);
        Check(hits.count >= 0 && hits.count < SContactList::capacity);

        for (uint32_t k = 0; k < mesh.subsetCount; ++k)
        {
            CVTriangleTree* tree = nullptr;
            if (mesh.GetOBBTree(k, &tree) == 0)
                delete tree;
        }
        if (mesh.GetAnimation()->GetMaxKeyCount() <= kMaxPosedKeys)
            mesh.BuildBoundingBox();
        mesh.RenameNode(mesh.name, "fuzz");
    }
    // The device holds a reference on what is bound; unbind so the count below sees only ours.
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    g_pD3DDevice->SetIndices(nullptr);
    mesh.Release();
    CVMesh::ResetVBCache();
    g_MaterialManager.Release();
    Check(gfx::recording::LiveResources() == 0);
    gfx::recording::ClearCalls();
    return 0;
}
