// The box mesh: four vertices per side with the side's normal, two clockwise triangles per side.

#include "platform/d3dx/Mesh.h"

#include <cstring> // Required for: memcpy
#include <vector>  // Required for: std::vector

#include "platform/d3dx/detail/Adjacency.h" // Required for: detail::MakeAdjacency
#include "platform/math/Math.h"             // Required for: math::Vector3, math::Vec3Cross

namespace dx
{

gfx::HResult CreateBox(gfx::Device* device, float width, float height, float depth, Mesh** mesh,
                       Buffer** adjacency)
{
    if (mesh)
        *mesh = nullptr;
    if (adjacency)
        *adjacency = nullptr;
    if (!device || !mesh || !(width >= 0.0f) || !(height >= 0.0f) || !(depth >= 0.0f))
        return gfx::Result::InvalidCall;

    Mesh* box = nullptr;
    gfx::HResult r =
        CreateMeshFVF(12, 24, MeshOption::Managed, gfx::Fvf::Xyz | gfx::Fvf::Normal, device, &box);
    if (gfx::Failed(r))
        return r;

    // Sides -x, +y, +x, -y, +z, -z. For normal n and an edge direction v, u = n × v makes the corner
    // order (-u-v, -u+v, +u+v, +u-v) run clockwise seen from outside.
    const math::Vector3 normals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const math::Vector3 half(width * 0.5f, height * 0.5f, depth * 0.5f);
    const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    struct Vertex
    {
        math::Vector3 position, normal;
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    for (int side = 0; side < 6; ++side)
    {
        const math::Vector3& n = normals[side];
        const math::Vector3 v = n.y != 0 ? math::Vector3(0, 0, 1) : math::Vector3(0, 1, 0);
        math::Vector3 u;
        math::Vec3Cross(&u, &n, &v);
        for (const auto& s : signs)
        {
            const math::Vector3 p = n + u * s[0] + v * s[1];
            vertices.push_back({{p.x * half.x, p.y * half.y, p.z * half.z}, n});
        }
        const uint16_t b = static_cast<uint16_t>(side * 4);
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)})
            indices.push_back(i);
    }

    void* data = nullptr;
    if (gfx::Succeeded(r = box->LockVertexBuffer(0, &data)))
    {
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        box->UnlockVertexBuffer();
    }
    if (gfx::Succeeded(r) && gfx::Succeeded(r = box->LockIndexBuffer(0, &data)))
    {
        std::memcpy(data, indices.data(), indices.size() * sizeof(uint16_t));
        box->UnlockIndexBuffer();
    }
    // Every face is attribute 0 already; the sort builds the one-range table.
    if (gfx::Succeeded(r))
        r = box->OptimizeInplace(MeshOpt::AttrSort, nullptr, nullptr, nullptr, nullptr);
    if (gfx::Succeeded(r) && adjacency)
    {
        std::vector<math::Vector3> positions;
        for (const Vertex& v : vertices)
            positions.push_back(v.position);
        r = detail::MakeAdjacency(positions, indices, adjacency);
    }
    if (gfx::Failed(r))
    {
        box->Release();
        return r;
    }
    *mesh = box;
    return gfx::Result::Ok;
}

} // namespace dx
