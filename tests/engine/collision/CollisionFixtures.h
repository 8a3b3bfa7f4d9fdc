// Small meshes and helpers shared by the collision tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "platform/math/Math.h"

namespace collision_test
{
using math::Vector3;

// A small linear congruential generator: the same cases on every machine.
struct Random
{
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // lo .. hi in steps of (hi - lo) / 4096.
    float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 4097) / 4096.0f; }
};

struct Mesh
{
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;

    int TriangleCount() const { return static_cast<int>(indices.size() / 3); }

    // Appends one triangle with its own three vertices.
    void Add(Vector3 a, Vector3 b, Vector3 c)
    {
        const auto base = static_cast<uint16_t>(positions.size());
        positions.insert(positions.end(), {a, b, c});
        indices.insert(indices.end(),
                       {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    }

    // The tree over a copy of the indices (the build reorders what it is given).
    std::unique_ptr<CVTriangleTree> Build() const
    {
        std::vector<uint16_t> scratch = indices;
        return std::make_unique<CVTriangleTree>(scratch.data(), TriangleCount(), positions.data());
    }
};

// n x n cells of two upward-facing triangles each over [0, n] in x and z, height y = h(x, z).
template <typename Height> Mesh Grid(int n, Height h)
{
    Mesh mesh;
    auto p = [&](int x, int z) { return Vector3{float(x), h(float(x), float(z)), float(z)}; };
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            mesh.Add(p(x, z), p(x, z + 1), p(x + 1, z));
            mesh.Add(p(x + 1, z), p(x, z + 1), p(x + 1, z + 1));
        }
    }
    return mesh;
}

inline Mesh FlatGrid(int n)
{
    return Grid(n, [](float, float) { return 0.0f; });
}

// Axis-aligned box by centre and half extents.
inline SOBB Box(Vector3 center, Vector3 halfExtents)
{
    return SOBB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, center, halfExtents};
}

// Appends the leaves in left-first order. A tree that let its nodes go (DropNodes) has none left
// to walk, only its compact copy: false, and nothing is appended.
[[nodiscard]] inline bool Leaves(const CVTriangleTree* node, std::vector<const CVTriangleTree*>& out)
{
    if (node->left)
        return Leaves(node->left, out) && Leaves(node->right, out);
    if (!node->triangle)
        return false;
    out.push_back(node);
    return true;
}

inline bool SameTriangle(const Vector3* a, const Vector3* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
} // namespace collision_test
