// Writer of the level file and of the level entry's own sections (setup block, terrain
// reference); the particle list, the sky-box block and the objects section come from their writers.

#include "tools/LevelWriter.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"      // Required for: CVFileLib

namespace tools
{

namespace
{
// Copies the value's in-memory bytes, so the host's byte order and type sizes decide the layout
// written.
template <typename T> void Put(CVFileInMemory& out, const T& value)
{
    out.Write(&value, sizeof value);
}
} // namespace

void WriteLevelSetupBlock(CVFileInMemory& out, const SLevelSetupBlock& block)
{
    Put(out, block.version);
    Put(out, block.rectCount);
    Put(out, block.rectPointer);
    Put(out, block.clearFlags);
    Put(out, block.clearColour);
    Put(out, block.clearZ);
    Put(out, block.stencil);
    Put(out, block.render);
    Put(out, block.fogEnabled);
    // The three padding bytes are written as given, keeping the following fog fields at the
    // offsets the loader expects.
    out.Write(block.fogPadding, sizeof block.fogPadding);
    Put(out, block.fogColour);
    Put(out, block.fogMode);
    Put(out, block.fogStart);
    Put(out, block.fogEnd);
}

void WriteLevelEntry(CVFileInMemory& out, const SLevelFile& level)
{
    WriteLevelSetupBlock(out, level.setup);
    WriteParticleSystemList(out, level.particles, level.particleCount);

    // No terrain writes flag 0; a terrain whose flag is 0 also writes nothing after the flag.
    const int32_t terrainFlag = level.terrain ? level.terrain->flag : 0;
    Put(out, terrainFlag);
    if (terrainFlag != 0)
    {
        // An empty optional name is passed as a null pointer.
        out.WriteString(level.terrain->name ? level.terrain->name->c_str() : nullptr);
        const float scale[3] = {level.terrain->scale.x, level.terrain->scale.y, level.terrain->scale.z};
        out.Write(scale, sizeof scale);
    }

    // Without a sky box the flag is 0 whatever skyBoxFlag holds; a sky box with flag 0 writes only
    // the flag.
    const int32_t skyFlag = level.skyBox ? level.skyBoxFlag : 0;
    Put(out, skyFlag);
    if (skyFlag != 0)
        WriteSkyBoxBlock(out, *level.skyBox);

    WriteObjectSection(out, level.objects, level.objectCount, level.objectsUnused);
}

bool SaveLevelEntry(const char* path, const CVFileInMemory& entry, const char* entryName, bool compressed)
{
    CVFileLib library;
    // Compression level 9 when compressed is set, otherwise 0.
    if (!library.AddFileFromMemory(entry.data, entry.size, entryName, compressed ? 9 : 0))
        return false;
    // Save reports success as a nonzero value.
    return library.Save(path) != 0;
}

bool SaveLevelFile(const char* path, const SLevelFile& level, const char* entryName, bool compressed)
{
    CVFileInMemory entry;
    WriteLevelEntry(entry, level);
    return SaveLevelEntry(path, entry, entryName, compressed);
}

} // namespace tools
