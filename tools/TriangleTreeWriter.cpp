#include "tools/TriangleTreeWriter.h"

#include <cstdint> // Required for: uint8_t, int32_t

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"

namespace
{
void WriteByte(CVFileInMemory& out, bool value)
{
    const uint8_t b = value ? 1 : 0;
    out.Write(&b, 1);
}

void WriteNode(CVFileInMemory& out, const CVTriangleTree& node)
{
    const int32_t reserved = 0;
    out.Write(&reserved, sizeof(reserved));
    out.Write(&node.box->localBox, sizeof(SOBB));
    WriteByte(out, node.triangle != nullptr);
    if (node.triangle)
    {
        out.Write(node.triangle->positions, sizeof(node.triangle->positions));
        out.Write(node.triangle->indices, sizeof(node.triangle->indices));
    }
    WriteByte(out, node.left != nullptr);
    if (node.left)
        WriteNode(out, *node.left);
    WriteByte(out, node.right != nullptr);
    if (node.right)
        WriteNode(out, *node.right);
}
} // namespace

void WriteTriangleTree(CVFileInMemory& out, const CVTriangleTree& tree)
{
    const uint8_t version = 3;
    out.Write(&version, 1);
    WriteNode(out, tree);
}
