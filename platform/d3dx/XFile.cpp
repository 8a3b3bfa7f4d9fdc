// Merging the meshes of a .x file into one Mesh; see XFile.h.

#include "platform/d3dx/XFile.h"

#include <array>   // Required for: std::array
#include <cstdio>  // Required for: fopen, fread
#include <cstring> // Required for: memcpy
#include <map>     // Required for: std::map
#include <vector>  // Required for: std::vector

#include "platform/d3dx/detail/Adjacency.h" // Required for: detail::MakeAdjacency
#include "platform/d3dx/detail/XParser.h"   // Required for: detail::ParseXFile
#include "platform/math/Math.h"             // Required for: matrix and vector functions
#include "platform/os/File.h"               // Required for: os::OpenFile

namespace dx
{

namespace
{

constexpr size_t MaxFileBytes = 256u << 20;

// The copy into the vertex buffer takes only the first stride bytes of each Vertex, so the fields
// must stay in the order position, normal, uv; with a 24-byte stride the uv is left out.
struct Vertex
{
    math::Vector3 position, normal;
    math::Vector2 uv;
};

// Holds every mesh of the scene merged into one: three entries of indices per entry of attributes,
// and each attribute is an index into materials.
struct Merged
{
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> attributes; // per face
    std::vector<detail::XMaterial> materials;
    bool hasUv = false;
};

// Computes each frame's world matrix, then for each mesh adds its materials, builds deduplicated
// vertices and splits its faces into triangles. Gives InvalidMesh once the vertex count would pass
// MaxMeshVertices, and LoadedMeshHasNoData when no mesh yields a triangle.
gfx::HResult Merge(const detail::XScene& scene, Merged& out)
{
    // Frames come before the frames inside them, so each parent's matrix is ready when needed.
    std::vector<math::Matrix> world(scene.frames.size());
    for (size_t i = 0; i < scene.frames.size(); ++i)
    {
        const detail::XFrame& f = scene.frames[i];
        if (f.parent < 0)
            world[i] = f.local;
        else
            math::MatrixMultiply(&world[i], &f.local, &world[static_cast<size_t>(f.parent)]);
    }
    // Decided over all meshes first, so the vertex format is the same for every mesh; vertices of
    // meshes without coordinates keep the zero uv from Vertex v{}.
    for (const detail::XMesh& mesh : scene.meshes)
        out.hasUv = out.hasUv || !mesh.uvs.empty();

    for (const detail::XMesh& mesh : scene.meshes)
    {
        math::Matrix m;
        if (mesh.frame < 0)
            math::MatrixIdentity(&m);
        else
            m = world[static_cast<size_t>(mesh.frame)];
        // Normals go with the inverse transpose, so that scaled frames keep them upright.
        math::Matrix inverse, normalMatrix = m;
        // When m cannot be inverted, normalMatrix stays m itself.
        if (math::MatrixInverse(&inverse, nullptr, &m))
            math::MatrixTranspose(&normalMatrix, &inverse);

        // This mesh's attribute ids are offset by the materials already merged; its single white
        // material, when it has no list, takes exactly this index.
        const uint32_t firstMaterial = static_cast<uint32_t>(out.materials.size());
        if (mesh.hasMaterialList)
            out.materials.insert(out.materials.end(), mesh.materials.begin(), mesh.materials.end());
        else
        {
            detail::XMaterial white;
            white.material.Diffuse = math::ColorF(1, 1, 1, 1);
            white.material.Specular = math::ColorF(0, 0, 0, 1);
            white.material.Emissive = math::ColorF(0, 0, 0, 1);
            out.materials.push_back(white);
        }

        // One vertex per position and distinct normal (by value); texture coordinates go with the position.
        std::map<std::pair<uint32_t, std::array<uint32_t, 3>>, uint16_t> made;
        std::vector<uint16_t> cornerVertex(mesh.corners.size());
        for (size_t c = 0; c < mesh.corners.size(); ++c)
        {
            const uint32_t p = mesh.corners[c];
            math::Vector3 normal(0, 0, 0);
            if (!mesh.normalIndex.empty())
                normal = mesh.normals[mesh.normalIndex[c]];
            std::array<uint32_t, 3> bits;
            std::memcpy(bits.data(), &normal, sizeof(bits));
            const auto key = std::make_pair(p, bits);
            const auto it = made.find(key);
            if (it != made.end())
            {
                cornerVertex[c] = it->second;
                continue;
            }
            // Checked only before a vertex is added, so out.vertices never grows past
            // MaxMeshVertices; the 16-bit index below relies on that limit.
            if (out.vertices.size() >= MaxMeshVertices)
                return Result::InvalidMesh;
            Vertex v{};
            math::Vec3TransformCoord(&v.position, &mesh.positions[p], &m);
            if (!mesh.normalIndex.empty())
            {
                math::Vec3TransformNormal(&v.normal, &normal, &normalMatrix);
                math::Vec3Normalize(&v.normal, &v.normal);
            }
            if (!mesh.uvs.empty())
                v.uv = mesh.uvs[p];
            const uint16_t index = static_cast<uint16_t>(out.vertices.size());
            out.vertices.push_back(v);
            made.emplace(key, index);
            cornerVertex[c] = index;
        }

        for (size_t f = 0; f < mesh.faceStart.size(); ++f)
        {
            const uint32_t start = mesh.faceStart[f], n = mesh.CornerCount(f);
            const uint32_t attribute = firstMaterial + (mesh.hasMaterialList ? mesh.faceMaterial[f] : 0);
            // A face of n corners gives n - 2 triangles: a quad of corners 0, 1, 2, 3 becomes (0,
            // 1, 2) and (0, 2, 3). Faces with fewer than three corners add nothing.
            for (uint32_t k = 1; k + 1 < n; ++k) // a fan around the first corner
            {
                out.indices.push_back(cornerVertex[start]);
                out.indices.push_back(cornerVertex[start + k]);
                out.indices.push_back(cornerVertex[start + k + 1]);
                out.attributes.push_back(attribute);
            }
        }
    }
    // No triangles were made, whether there were no meshes or only degenerate faces.
    if (out.attributes.empty())
        return Result::LoadedMeshHasNoData;
    return gfx::Result::Ok;
}

// Builds one buffer with every Material record first and the texture names after them. Example:
// two materials, one textured with "a.png", need 2 * sizeof(Material) + 6 bytes, and that record's
// pTextureFilename points at the name inside the same buffer.
gfx::HResult MakeMaterials(const std::vector<detail::XMaterial>& materials, Buffer** buffer)
{
    size_t names = 0;
    for (const detail::XMaterial& m : materials)
        if (m.hasTexture)
            names += m.texture.size() + 1;
    const size_t bytes = materials.size() * sizeof(Material) + names;
    // CreateBuffer takes a 32-bit size, so a larger total is refused before the cast.
    if (bytes > 0xFFFFFFFFu)
        return gfx::Result::OutOfMemory;
    const gfx::HResult r = CreateBuffer(static_cast<uint32_t>(bytes), buffer);
    if (gfx::Failed(r))
        return r;
    auto* records = static_cast<Material*>((*buffer)->GetBufferPointer());
    char* text = reinterpret_cast<char*>(records + materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
    {
        records[i].MatD3D = materials[i].material;
        records[i].pTextureFilename = nullptr;
        if (materials[i].hasTexture)
        {
            records[i].pTextureFilename = text;
            std::memcpy(text, materials[i].texture.c_str(), materials[i].texture.size() + 1);
            text += materials[i].texture.size() + 1;
        }
    }
    return gfx::Result::Ok;
}

} // namespace

// Every output is cleared before anything is checked, so a failure hands out nothing.
// effectInstances is only ever set to null.
gfx::HResult LoadMeshFromXInMemory(const void* data, uint32_t size, uint32_t options, gfx::Device* device,
                                   Buffer** adjacency, Buffer** materials, Buffer** effectInstances,
                                   uint32_t* numMaterials, Mesh** mesh)
{
    for (Buffer** out : {adjacency, materials, effectInstances})
        if (out)
            *out = nullptr;
    if (mesh)
        *mesh = nullptr;
    if (!data || !device || !mesh)
        return gfx::Result::InvalidCall;

    detail::XScene scene;
    gfx::HResult r = detail::ParseXFile(static_cast<const uint8_t*>(data), size, scene);
    if (gfx::Failed(r))
        return r;
    Merged merged;
    r = Merge(scene, merged);
    if (gfx::Failed(r))
        return r;

    // The 32- and 24-byte strides match this format with and without Tex1.
    const uint32_t fvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | (merged.hasUv ? gfx::Fvf::Tex1 : 0u);
    const uint32_t stride = merged.hasUv ? 32u : 24u;
    const uint32_t faces = static_cast<uint32_t>(merged.attributes.size());
    const uint32_t vertexCount = static_cast<uint32_t>(merged.vertices.size());
    Mesh* made = nullptr;
    r = CreateMeshFVF(faces, vertexCount, options, fvf, device, &made);
    if (gfx::Failed(r))
        return r;

    void* locked = nullptr;
    // Each lock runs only after the one before it succeeded, and r keeps the first failure for the
    // cleanup below.
    if (gfx::Succeeded(r = made->LockVertexBuffer(0, &locked)))
    {
        for (uint32_t i = 0; i < vertexCount; ++i)
            std::memcpy(static_cast<uint8_t*>(locked) + i * stride, &merged.vertices[i], stride);
        made->UnlockVertexBuffer();
    }
    if (gfx::Succeeded(r) && gfx::Succeeded(r = made->LockIndexBuffer(0, &locked)))
    {
        std::memcpy(locked, merged.indices.data(), merged.indices.size() * sizeof(uint16_t));
        made->UnlockIndexBuffer();
    }
    uint32_t* attributes = nullptr;
    if (gfx::Succeeded(r) && gfx::Succeeded(r = made->LockAttributeBuffer(0, &attributes)))
    {
        std::memcpy(attributes, merged.attributes.data(), faces * sizeof(uint32_t));
        made->UnlockAttributeBuffer();
    }
    // Sorting by attribute reorders the faces, so the adjacency below is computed from the index
    // buffer as read back after the sort, not from merged.indices.
    if (gfx::Succeeded(r))
        r = made->OptimizeInplace(MeshOpt::AttrSort, nullptr, nullptr, nullptr, nullptr);

    Buffer* adjacencyOut = nullptr;
    Buffer* materialsOut = nullptr;
    if (gfx::Succeeded(r) && adjacency &&
        gfx::Succeeded(r = made->LockIndexBuffer(gfx::Lock::ReadOnly, &locked)))
    {
        const auto* sorted = static_cast<const uint16_t*>(locked);
        const std::vector<uint16_t> indices(sorted, sorted + faces * 3);
        made->UnlockIndexBuffer();
        // The positions are indexed like the vertex buffer. MakeAdjacency compares them by exact
        // value, so vertices split for their normals still share edges.
        std::vector<math::Vector3> positions;
        for (const Vertex& v : merged.vertices)
            positions.push_back(v.position);
        r = detail::MakeAdjacency(positions, indices, &adjacencyOut);
    }
    if (gfx::Succeeded(r) && materials)
        r = MakeMaterials(merged.materials, &materialsOut);
    // The mesh and the adjacency buffer are released here, so nothing from a failed load reaches
    // the caller.
    if (gfx::Failed(r))
    {
        if (adjacencyOut)
            adjacencyOut->Release();
        made->Release();
        return r;
    }
    // The outputs are written only after every step has succeeded.
    if (adjacency)
        *adjacency = adjacencyOut;
    if (materials)
        *materials = materialsOut;
    if (numMaterials)
        *numMaterials = static_cast<uint32_t>(merged.materials.size());
    *mesh = made;
    return gfx::Result::Ok;
}

// Reads the whole file into memory and hands it to LoadMeshFromXInMemory, after clearing the
// outputs the same way.
gfx::HResult LoadMeshFromX(const char* filename, uint32_t options, gfx::Device* device, Buffer** adjacency,
                           Buffer** materials, Buffer** effectInstances, uint32_t* numMaterials, Mesh** mesh)
{
    for (Buffer** out : {adjacency, materials, effectInstances})
        if (out)
            *out = nullptr;
    if (mesh)
        *mesh = nullptr;
    if (!filename || !device || !mesh)
        return gfx::Result::InvalidCall;
    FILE* f = os::OpenFile(filename, "rb");
    if (!f)
        return Result::FileNotFound;
    std::vector<uint8_t> bytes;
    // The length comes from seeking to the end. A failed seek or tell, a file larger than
    // MaxFileBytes or a short read all give InvalidData.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && static_cast<size_t>(length) <= MaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok)
        return Result::InvalidData;
    // An empty file is refused as BadFileType before it is parsed.
    if (bytes.empty())
        return Result::BadFileType;
    return LoadMeshFromXInMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), options, device,
                                 adjacency, materials, effectInstances, numMaterials, mesh);
}

} // namespace dx
