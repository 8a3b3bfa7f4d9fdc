/*
 * Serializes a CVTriangleTree into the stream record its stream constructor reads.
 * WriteTriangleTree first refuses a tree whose nodes were dropped, then writes version byte 3 and
 * hands the root to WriteNode, which recurses depth-first. Each node is written as a reserved
 * int32 0 and its local box. Then come a one-byte flag with the triangle's positions and indices
 * when there is a triangle, a flag and the left subtree, and a flag and the right subtree.
 */
#include "tools/TriangleTreeWriter.h"

#include <cstdint> // Required for: uint8_t, int32_t

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"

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

bool WriteTriangleTree(CVFileInMemory& out, const CVTriangleTree& tree)
{
    // Without its nodes the root would be written as a lone node without triangle, a record the
    // reader refuses.
    if (tree.NodesDropped())
    {
        g_EngineLog.Print(
            "FEHLER in WriteTriangleTree(): der Baum hat seine Knoten abgegeben, nichts geschrieben");
        return false;
    }
    const uint8_t version = 3;
    out.Write(&version, 1);
    WriteNode(out, tree);
    return true;
}
