#pragma once
// Writer of the level file's sky-box block, the bytes CVSkyBox::LoadFromFile reads (little-endian):
// int32 (not used); float32 size; six times an int32 present flag and, when it is non-zero, a
// material record. Faces in the order right, left, up, bottom, front, back.

#include <cstdint>  // Required for: int32_t
#include <optional> // Required for: std::optional

#include "tools/MaterialWriter.h" // Required for: SMaterialRecord

class CVFileInMemory;

namespace tools
{

struct SSkyBoxFace
{
    int32_t present = 0;                     // written as it is; any non-zero value counts as set
    std::optional<SMaterialRecord> material; // written after the flag when it is non-zero
};

struct SSkyBoxBlock
{
    int32_t unused = 0;
    float size = 1.0f;
    SSkyBoxFace faces[6];
};

// Appends the block (without the level file's has-sky-box flag in front of it) to out.
void WriteSkyBoxBlock(CVFileInMemory& out, const SSkyBoxBlock& block);

} // namespace tools
