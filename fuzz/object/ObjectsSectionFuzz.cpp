// Arbitrary bytes as the level file's objects section on the recording device. The reader never
// reads past the bytes and files one queue entry per material slot of each object's mesh; the
// objects survive an update, the collision of every static object with every moving one and a
// draw, after which every frame has ended (visible flag, hit flag and contact count 0, also for
// meshes with fewer materials than subsets); lookup by name finds a named object; removal and
// clearing give back every mesh, material and buffer.
//
// Mesh paths in the records resolve in a folder of the target's own under the temporary folder,
// which holds "mesh.lib": three subsets, material flags 1, 0, 1 and a child node.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVRenderQueue.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tools/MeshWriter.h"

namespace
{
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

std::filesystem::path g_Folder;

// Works in the target's folder while it lives; libFuzzer itself needs the caller's one back, since
// it reads its corpus by relative paths between inputs.
struct InFolder
{
    InFolder() : caller(std::filesystem::current_path()) { std::filesystem::current_path(g_Folder); }
    ~InFolder() { std::filesystem::current_path(caller); }
    std::filesystem::path caller;
};

tools::SMeshNodeRecord Triangle(uint16_t first, uint32_t attribute)
{
    tools::SMeshSubsetRecord subset;
    subset.attribId = attribute;
    subset.vertexCount = 6;
    subset.indices = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)};
    tools::SMeshNodeRecord node;
    node.subsets = {subset};
    return node;
}

bool Start()
{
    if (!fuzz_support::StartRecordingDevice())
        return false;
    // One folder for every run (and every parallel job): its only file is rewritten with the
    // same bytes each time, so nothing piles up in the temporary folder.
    std::error_code failed;
    g_Folder = std::filesystem::temp_directory_path(failed) / "pelora_fuzz_objects";
    if (!failed)
        std::filesystem::create_directories(g_Folder, failed);
    if (failed)
        return false;
    const InFolder here;

    tools::SMeshFileRecord file;
    file.vertices =
        tools::PositionVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 2}, {0, 1, 2}, {1, 0, 2}});
    tools::SMeshNodeRecord root = Triangle(0, 0);
    root.kind = 1;
    root.name = "Rumpf";
    root.subsets.resize(3, root.subsets[0]); // the same triangle in all three subsets
    root.subsets[1].attribId = 1;
    root.subsets[2].attribId = 2;
    tools::SMeshNodeRecord child = Triangle(3, 0);
    child.name = "Rotor";
    root.children = {child};
    file.root = root;
    tools::SMeshMaterialEntry material;
    material.record.hasMaterial = true;
    file.materials = {material, tools::SMeshMaterialEntry{false, {}}, material};
    file.materials[2].record.material[0] = 0.5f;
    CVFileInMemory bytes;
    tools::WriteMeshFile(bytes, file);
    if (!tools::SaveMeshLibrary("mesh.lib", bytes))
        return false;
    g_MeshManager.CreateDefaultMesh();
    return g_pDefaultMesh != nullptr;
}

int QueueEntries(const CVRenderQueue& queue, const CV3DObject* object)
{
    int entries = 0;
    for (int list = 0; list < 2; ++list)
    {
        SRenderBucket* const* buckets = list ? queue.staticBuckets : queue.dynamicBuckets;
        const int count = list ? queue.staticBucketCount : queue.dynamicBucketCount;
        for (int b = 0; b < count; ++b)
            for (int e = 0; e < buckets[b]->entryCount; ++e)
                entries += buckets[b]->entries[e].object == object ? 1 : 0;
    }
    return entries;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    if (!started || size > UINT32_MAX)
        return 0;
    static const size_t materialsBefore = g_MaterialManager.materials.size();
    static const int resourcesBefore = gfx::recording::LiveResources();
    const InFolder here;

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    Check(g_3DObjectManager.LoadFromStream(stream) == 1);
    Check(stream.cursor <= stream.data + stream.size);

    TDynArray<CV3DObject*>& objects = g_3DObjectManager.objects;
    if (objects.count > 0)
        fuzz_support::Accepted(data, size);
    for (int i = 0; i < objects.count; ++i)
    {
        CV3DObject* o = objects.data[i];
        // A record without mesh gives an object without entries; a missing mesh is the default box.
        const int slots = o->mesh ? static_cast<int>(o->mesh->materials.size()) : 0;
        Check(QueueEntries(g_3DObjectManager.renderQueue, o) == slots);
    }

    g_3DObjectManager.Update();
    for (int i = 0; i < objects.count; ++i)
        for (int j = 0; j < objects.count; ++j)
            if (objects.data[i]->isStatic && !objects.data[j]->isStatic)
                objects.data[i]->Collide(objects.data[j]);
    for (int i = 0; i < objects.count; ++i)
    {
        CV3DObject* o = objects.data[i];
        Check(o->contacts.count >= 0 && o->contacts.count < SContactList::capacity);
        o->SetVisible();
    }
    CVMesh::ResetVBCache();
    g_3DObjectManager.Render();
    for (int i = 0; i < objects.count; ++i)
    {
        const CV3DObject* o = objects.data[i];
        Check(o->visible == 0 && o->contacts.hit == 0 && o->contacts.count == 0);
    }

    if (objects.count > 0)
    {
        CV3DObject* first = objects.data[0];
        if (first->name)
        {
            const CV3DObject* found = g_3DObjectManager.GetObject(first->name);
            Check(found != nullptr && found->name && std::strcmp(found->name, first->name) == 0);
        }
        g_3DObjectManager.Remove3DObject(first);
        Check(QueueEntries(g_3DObjectManager.renderQueue, first) == 0);
    }
    g_3DObjectManager.Clear();
    Check(g_3DObjectManager.objects.count == 0 && g_MeshManager.meshes.empty());

    // The device holds a reference on what is bound; unbind so the counts below see only ours.
    g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
    g_pD3DDevice->SetIndices(nullptr);
    CVMesh::ResetVBCache();
    Check(g_MaterialManager.materials.size() == materialsBefore);
    Check(gfx::recording::LiveResources() == resourcesBefore);
    gfx::recording::ClearCalls();
    return 0;
}
