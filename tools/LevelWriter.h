#pragma once
// Writer of the whole level file: a file library whose entry "vok3dLevelData1.0" holds five
// sections back to back (little-endian), the bytes CVEnvironmentManager::LoadLevel reads:
//   1 setup block: int32 version 80000; clear block (uint32 rect count, uint32 rect pointer,
//     uint32 flags, uint32 colour, float32 z, uint32 stencil, int32 render); fog block (uint8
//     enabled, 3 padding bytes, uint32 colour, int32 mode, float32 start, float32 end);
//   2 particle-system list: int32 count; per system an int32 type and that system's record;
//   3 terrain reference: int32 flag [string name without ".vtr", float32 scale x y z];
//   4 sky box: int32 flag [sky-box block];
//   5 objects section: int32 unused, int32 count, the 3D-object records.
// Every count and flag is written as given, so the tests can also write damaged levels.

#include <cstdint>  // Required for: int32_t, uint8_t, uint32_t
#include <optional> // Required for: std::optional
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

#include "platform/math/Math.h"         // Required for: math::Vector3
#include "tools/ObjectWriter.h"         // Required for: SObjectRecord
#include "tools/ParticleSystemWriter.h" // Required for: SParticleSystemEntry
#include "tools/SkyBoxWriter.h"         // Required for: SSkyBoxBlock

class CVFileInMemory;

namespace tools
{

inline constexpr const char* kLevelEntryName = "vok3dLevelData1.0";

struct SLevelSetupBlock
{
    int32_t version = 80000;
    uint32_t rectCount = 0;
    uint32_t rectPointer = 0; // a raw value, meaningless on disk
    uint32_t clearFlags = 3;
    uint32_t clearColour = 0xFF64C8FF;
    float clearZ = 1.0f;
    uint32_t stencil = 0;
    int32_t render = 1;
    uint8_t fogEnabled = 0;
    uint8_t fogPadding[3] = {0, 0, 0};
    uint32_t fogColour = 0;
    int32_t fogMode = 3; // 1 exponential, 2 squared exponential, 3 linear
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
};

struct SLevelTerrain
{
    int32_t flag = 1;                // written as it is; 0 writes nothing more
    std::optional<std::string> name; // none: length 0
    math::Vector3 scale{1, 1, 1};
};

struct SLevelFile
{
    SLevelSetupBlock setup;
    std::vector<SParticleSystemEntry> particles;
    std::optional<int32_t> particleCount; // default: particles.size()
    std::optional<SLevelTerrain> terrain; // none: flag 0
    std::optional<SSkyBoxBlock> skyBox;   // none: flag 0
    int32_t skyBoxFlag = 1;               // written in front of the block when there is one
    std::vector<SObjectRecord> objects;
    std::optional<int32_t> objectCount; // default: objects.size()
    int32_t objectsUnused = 0;
};

// Appends the 52-byte setup block.
void WriteLevelSetupBlock(CVFileInMemory& out, const SLevelSetupBlock& block);

// Appends the bytes of the level entry: the five sections in order.
void WriteLevelEntry(CVFileInMemory& out, const SLevelFile& level);

// Writes a file library at `path` with the level entry under `entryName` (compressed when
// `compressed` is set). false when the library cannot be written.
bool SaveLevelFile(const char* path, const SLevelFile& level, const char* entryName = kLevelEntryName,
                   bool compressed = false);

// The same with entry bytes made elsewhere (a cut or damaged entry).
bool SaveLevelEntry(const char* path, const CVFileInMemory& entry, const char* entryName = kLevelEntryName,
                    bool compressed = false);

} // namespace tools
