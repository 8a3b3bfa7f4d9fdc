#pragma once
// DXT1 blocks decoded to 32-bit texels as Direct3D decodes them, for a device that cannot sample the
// blocks themselves: the DDS reader and the engine's texture record share it.

#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: uint8_t, uint32_t

namespace dx
{

// The four colours of a colour block (two R5G6B5 ends, then 2-bit indices) as 0xAARRGGBB. With
// threeColour and the first end not above the second, index 2 is midway and index 3 transparent
// black (DXT1); otherwise 2 and 3 lie a third and two thirds of the way (DXT1 and DXT3/DXT5 colour).
void DecodeBlockColours(const uint8_t* block, bool threeColour, uint32_t colours[4]);

// A Dxt1 level of width × height texels, rows of blocks `blockPitch` bytes apart, into A8R8G8B8
// rows `argbPitch` bytes apart (texels of a partial block outside the level are not written).
void DecodeDxt1(const uint8_t* blocks, size_t blockPitch, uint32_t width, uint32_t height, uint8_t* argb,
                size_t argbPitch);

// True for the header of a DDS file (at least its first 88 bytes) whose surface is DXT1.
bool IsDxt1Dds(const uint8_t* data, size_t size);

} // namespace dx
