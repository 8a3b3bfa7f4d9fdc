// Writer of the sky-box block of the level file.

#include "tools/SkyBoxWriter.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory

namespace tools
{

void WriteSkyBoxBlock(CVFileInMemory& out, const SSkyBoxBlock& block)
{
    out.Write(&block.unused, sizeof block.unused);
    out.Write(&block.size, sizeof block.size);
    for (const SSkyBoxFace& face : block.faces)
    {
        out.Write(&face.present, sizeof face.present);
        if (face.present != 0 && face.material)
            WriteMaterialRecord(out, *face.material);
    }
}

} // namespace tools
