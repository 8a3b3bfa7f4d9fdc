#pragma once
// Face adjacency for the loaders' optional adjacency output: for each face edge the face that shares
// it, matching edge ends by exact position (so sides split for their normals still meet).

#include <cstdint> // Required for: uint16_t, uint32_t
#include <vector>  // Required for: std::vector

#include "platform/d3dx/Buffer.h" // Required for: dx::Buffer
#include "platform/math/Math.h"   // Required for: math::Vector3

namespace dx::detail
{

// Three face numbers per face (edges 0-1, 1-2, 2-0), 0xFFFFFFFF where no other face has the edge.
gfx::HResult MakeAdjacency(const std::vector<math::Vector3>& positions, const std::vector<uint16_t>& indices,
                           Buffer** adjacency);

} // namespace dx::detail
