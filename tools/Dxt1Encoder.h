#pragma once
// Dxt1Encoder: block compression of an opaque picture into DXT1 blocks, for the data set's large
// textures (a DXT1 texture takes an eighth of the memory of a 32-bit one). Deterministic: the
// same pixels give the same bytes on every machine.

#include <cstdint> // Required for: uint32_t
#include <vector>  // Required for: std::vector

#include "tools/ImageWriters.h" // Required for: tools::Bytes

namespace tools
{

// width × height pixels (0xAARRGGBB, rows from the top; alpha is ignored), both sides multiples
// of 4, into 8-byte blocks, a row of blocks at a time from the top. Every block uses the
// four-colour mode (first endpoint above the second) or, for a block of one colour, index 0 only,
// so no texel comes out transparent.
// Empty for sides that are not multiples of 4 or a pixel count that does not match.
Bytes EncodeDxt1(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

} // namespace tools
