/*
 * Builds the bytes of a mesh file: WriteMeshFile writes the vertex block and the material entries,
 * then WriteNode writes the root node and, recursively, its children depth-first. The vertex
 * positions are pulled out of the file's vertex bytes once and passed to every node. A node that
 * wants a tree but has none prebuilt gets one built from its own indices against those file-wide
 * positions. Optional counts fall back to values derived from the vectors, so tests can write
 * counts that disagree with the data. SaveMeshLibrary then stores the finished bytes as one
 * library entry.
 */
#include "tools/MeshWriter.h"

#include <cstring> // Required for: memcpy()

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "tools/TriangleTreeWriter.h"

namespace tools
{

namespace
{
template <typename T> void Put(CVFileInMemory& out, const T& value)
{
    out.Write(&value, sizeof(value));
}

std::vector<math::Vector3> Positions(const SMeshFileRecord& file)
{
    std::vector<math::Vector3> positions;
    // Vertices too short to hold a position give no positions at all. A trailing partial vertex is
    // skipped, so stride 24 over 50 bytes yields two positions.
    if (file.stride < 12)
        return positions;
    for (size_t offset = 0; offset + file.stride <= file.vertices.size(); offset += file.stride)
    {
        math::Vector3 p;
        std::memcpy(&p, file.vertices.data() + offset, sizeof(p));
        positions.push_back(p);
    }
    return positions;
}

void WriteNode(CVFileInMemory& out, const SMeshNodeRecord& node, const std::vector<math::Vector3>& positions)
{
    // The node's face count comes before the subset table, so the sum is gathered first; subsets
    // of 6 and 9 indices give 2 + 3 = 5, unless a subset's faceCount overrides its share.
    uint32_t sum = 0;
    for (const SMeshSubsetRecord& subset : node.subsets)
        sum += subset.faceCount.value_or(static_cast<uint32_t>(subset.indices.size() / 3));

    Put(out, node.kind);
    Put(out, static_cast<uint32_t>(node.subsets.size()));
    Put(out, node.faceCount.value_or(sum));
    // An overriding childCount changes only the number written; every entry in children is still
    // written at the end.
    Put(out, node.childCount.value_or(static_cast<int32_t>(node.children.size())));
    out.WriteString(node.name ? node.name->c_str() : nullptr);
    for (const SMeshSubsetRecord& subset : node.subsets)
    {
        // Five uint32 per subset make up the 20 bytes. An overridden faceCount changes this field
        // but not the index bytes written below.
        Put(out, subset.attribId);
        Put(out, subset.faceStart);
        Put(out, subset.faceCount.value_or(static_cast<uint32_t>(subset.indices.size() / 3)));
        Put(out, subset.vertexStart);
        Put(out, subset.vertexCount);
    }
    for (const SMeshSubsetRecord& subset : node.subsets)
    {
        if (!subset.indices.empty())
            out.Write(subset.indices.data(), static_cast<uint32_t>(subset.indices.size() * sizeof(uint16_t)));
    }

    const uint8_t hasTree = node.hasTree ? 1 : 0;
    Put(out, hasTree);
    if (node.hasTree)
    {
        if (node.tree)
            WriteTriangleTree(out, *node.tree);
        else
        {
            std::vector<uint16_t> indices;
            for (const SMeshSubsetRecord& subset : node.subsets)
                indices.insert(indices.end(), subset.indices.begin(), subset.indices.end());
            // Indices that a damaged fixture points beyond its vertices see zero positions.
            const int faces = static_cast<int>(indices.size() / 3);
            // The padding is done on a copy, so padding for one node never reaches the positions
            // that its siblings and children see.
            std::vector<math::Vector3> padded = positions;
            for (uint16_t index : indices)
                if (index >= padded.size())
                    padded.resize(static_cast<size_t>(index) + 1, math::Vector3{0, 0, 0});
            CVTriangleTree built(indices.data(), faces, padded.data());
            WriteTriangleTree(out, built);
        }
    }
    WriteMeshAnimation(out, node.animation);
    for (const SMeshNodeRecord& child : node.children)
        WriteNode(out, child, positions);
}
} // namespace

math::Matrix SMeshNodeRecord::IdentityKey()
{
    math::Matrix m;
    math::MatrixIdentity(&m);
    return m;
}

std::vector<uint8_t> PositionVertices(const std::vector<math::Vector3>& positions)
{
    std::vector<uint8_t> bytes(positions.size() * sizeof(math::Vector3));
    if (!positions.empty())
        std::memcpy(bytes.data(), positions.data(), bytes.size());
    return bytes;
}

void WriteMeshFile(CVFileInMemory& out, const SMeshFileRecord& record)
{
    Put(out, record.version);
    // Without an override the count covers whole vertices only, and stride 0 writes 0 instead of
    // dividing; 36 bytes at stride 12 give 3.
    Put(out, record.vertexCount.value_or(
                 record.stride ? static_cast<uint32_t>(record.vertices.size() / record.stride) : 0u));
    Put(out, record.fvf);
    Put(out, record.stride);
    if (!record.vertices.empty())
        out.Write(record.vertices.data(), static_cast<uint32_t>(record.vertices.size()));
    Put(out, static_cast<uint32_t>(record.materials.size()));
    for (const SMeshMaterialEntry& entry : record.materials)
    {
        const uint8_t present = entry.present ? 1 : 0;
        Put(out, present);
        if (entry.present)
            WriteMaterialRecord(out, entry.record);
    }
    // Materials are written before the nodes, and the positions come from the record's own vertex
    // bytes so that built trees match the written vertices.
    WriteNode(out, record.root, Positions(record));
}

bool SaveMeshLibrary(const char* path, const CVFileInMemory& mesh, const char* entryName)
{
    CVFileLib library;
    if (!library.AddFileFromMemory(mesh.data, mesh.size, entryName, 0))
        return false;
    return library.Save(path) != 0;
}

} // namespace tools
