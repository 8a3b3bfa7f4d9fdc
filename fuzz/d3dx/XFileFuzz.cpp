// Arbitrary bytes as a .x file: a refused file hands out nothing; an accepted mesh has every index
// inside its vertices, an attribute table covering every face in order, a material for every
// attribute id and texture names that end inside the material buffer.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/d3dx/RecordingDevice.h"
#include "fuzz/support/Accepted.h"
#include "platform/d3dx/XFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The loader takes a 32-bit length, so longer inputs are skipped instead of cut.
    if (size > UINT32_MAX)
        return 0;
    gfx::Device* device = FuzzDevice();
    dx::Mesh* mesh = nullptr;
    dx::Buffer* materials = nullptr;
    dx::Buffer* adjacency = nullptr;
    uint32_t count = 0;
    const gfx::HResult r =
        dx::LoadMeshFromXInMemory(data, static_cast<uint32_t>(size), dx::MeshOption::SystemMem, device,
                                  &adjacency, &materials, nullptr, &count, &mesh);
    // A refused file must hand out no mesh, materials or adjacency and leave no device resource
    // alive; the call log is cleared so each input starts with an empty log.
    if (gfx::Failed(r))
    {
        if (mesh || materials || adjacency)
            std::abort();
        if (gfx::recording::LiveResources() != 0)
            std::abort();
        gfx::recording::ClearCalls();
        return 0;
    }
    fuzz_support::Accepted(data, size);
    const uint32_t faces = mesh->GetNumFaces(), vertices = mesh->GetNumVertices();
    void* locked = nullptr;
    if (mesh->LockIndexBuffer(gfx::Lock::ReadOnly, &locked) != gfx::Result::Ok)
        std::abort();
    // Indices are read as 16-bit values, three per face, and each must be below the vertex count.
    for (uint32_t i = 0; i < faces * 3; ++i)
        if (static_cast<const uint16_t*>(locked)[i] >= vertices)
            std::abort();
    mesh->UnlockIndexBuffer();

    uint32_t ranges = 0;
    // The first call, with a null table, only reports the range count; one slot is allocated even
    // for zero ranges.
    mesh->GetAttributeTable(nullptr, &ranges);
    dx::AttributeRange* table = new dx::AttributeRange[ranges ? ranges : 1];
    mesh->GetAttributeTable(table, &ranges);
    uint32_t next = 0;
    for (uint32_t i = 0; i < ranges; ++i)
    {
        // Ranges must follow each other from face 0 without gaps, be non-empty and name a
        // material; e.g. ranges of 4 and 6 faces start at 0 and 4, and next reaches 10, which must
        // equal faces.
        if (table[i].FaceStart != next || table[i].FaceCount == 0 || table[i].AttribId >= count ||
            table[i].VertexStart + table[i].VertexCount > vertices)
            std::abort();
        next += table[i].FaceCount;
    }
    delete[] table;
    if (next != faces)
        std::abort();

    const auto* begin = static_cast<const char*>(materials->GetBufferPointer());
    const char* end = begin + materials->GetBufferSize();
    const auto* records = reinterpret_cast<const dx::Material*>(begin);
    // Every texture name pointer must start inside the material buffer and reach a NUL before its
    // end.
    for (uint32_t i = 0; i < count; ++i)
        if (const char* name = records[i].pTextureFilename)
            if (name < begin || name >= end || !std::memchr(name, 0, static_cast<size_t>(end - name)))
                std::abort();
    // Adjacency is 12 bytes per face: 10 faces need 120.
    if (adjacency->GetBufferSize() != faces * 12)
        std::abort();

    adjacency->Release();
    materials->Release();
    mesh->Release();
    // With all three released, nothing the loader made may remain.
    if (gfx::recording::LiveResources() != 0)
        std::abort();
    gfx::recording::ClearCalls();
    return 0;
}
