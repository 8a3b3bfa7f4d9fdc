// Edge matching for face adjacency; see Adjacency.h.

#include "platform/d3dx/detail/Adjacency.h"

#include <array>   // Required for: std::array
#include <cstring> // Required for: memcpy
#include <map>     // Required for: std::map

namespace dx::detail
{

namespace
{

using Corner = std::array<uint32_t, 3>; // the bits of a position, so equal positions compare equal

Corner Bits(const math::Vector3& v)
{
    Corner c;
    std::memcpy(c.data(), &v, sizeof(c));
    return c;
}

} // namespace

gfx::HResult MakeAdjacency(const std::vector<math::Vector3>& positions, const std::vector<uint16_t>& indices,
                           Buffer** adjacency)
{
    const size_t faces = indices.size() / 3;
    const gfx::HResult r = CreateBuffer(static_cast<uint32_t>(faces * 3 * sizeof(uint32_t)), adjacency);
    if (gfx::Failed(r))
        return r;
    uint32_t* out = static_cast<uint32_t*>((*adjacency)->GetBufferPointer());
    // Directed edges by their end positions; a neighbour runs the same edge the other way.
    std::map<std::pair<Corner, Corner>, uint32_t> edges;
    for (size_t f = 0; f < faces; ++f)
        for (size_t e = 0; e < 3; ++e)
        {
            const Corner a = Bits(positions[indices[f * 3 + e]]),
                         b = Bits(positions[indices[f * 3 + (e + 1) % 3]]);
            edges.emplace(std::make_pair(a, b), static_cast<uint32_t>(f));
        }
    for (size_t f = 0; f < faces; ++f)
        for (size_t e = 0; e < 3; ++e)
        {
            const Corner a = Bits(positions[indices[f * 3 + e]]),
                         b = Bits(positions[indices[f * 3 + (e + 1) % 3]]);
            const auto it = edges.find(std::make_pair(b, a));
            out[f * 3 + e] = it != edges.end() && it->second != f ? it->second : 0xFFFFFFFFu;
        }
    return gfx::Result::Ok;
}

} // namespace dx::detail
