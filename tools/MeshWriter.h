// Writes the engine's mesh file (the first entry of a mesh library) from plain records, so the data
// generator and the tests make meshes without the engine. Little-endian: float32 version 3.0;
// uint32 vertex count, FVF, stride; the vertex bytes; uint32 material count, each a uint8 present
// flag and a material record; then the node records depth-first: int32 kind, uint32 subset count,
// uint32 face count, int32 child count, stream-string name, 20 bytes per subset, the uint16 indices
// of every subset with faces, uint8 has tree [triangle-tree record], the animation record, the
// children.
#pragma once

#include <cstdint>  // Required for: uint8_t, uint16_t, uint32_t, int32_t
#include <memory>   // Required for: std::shared_ptr
#include <optional> // Required for: std::optional
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

#include "platform/math/Math.h" // Required for: math::Vector3, math::Matrix
#include "tools/MaterialWriter.h"
#include "tools/MeshAnimationWriter.h"

class CVFileInMemory;
class CVTriangleTree;

namespace tools
{

struct SMeshSubsetRecord
{
    uint32_t attribId = 0;
    uint32_t faceStart = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;     // three per face; written only when there are faces
    std::optional<uint32_t> faceCount; // default: indices.size() / 3
};

struct SMeshNodeRecord
{
    int32_t kind = 0;                // 1 for the root mesh
    std::optional<std::string> name; // none: a string of length 0
    std::vector<SMeshSubsetRecord> subsets;
    std::optional<uint32_t> faceCount; // default: the sum over the subsets
    std::optional<int32_t> childCount; // default: children.size()
    bool hasTree = true;
    // Written when hasTree; null: built from the node's indices and the file's vertex positions.
    std::shared_ptr<CVTriangleTree> tree;
    SMeshAnimationRecord animation{0.0f, 0.0f, {IdentityKey()}, {}};
    std::vector<SMeshNodeRecord> children;

    static math::Matrix IdentityKey();
};

struct SMeshMaterialEntry
{
    bool present = true;
    SMaterialRecord record; // written when present
};

struct SMeshFileRecord
{
    float version = 3.0f;
    uint32_t fvf = 0x002; // Xyz
    uint32_t stride = 12;
    std::vector<uint8_t> vertices;       // stride bytes per vertex, position first
    std::optional<uint32_t> vertexCount; // default: vertices.size() / stride
    std::vector<SMeshMaterialEntry> materials;
    SMeshNodeRecord root = []
    {
        SMeshNodeRecord node;
        node.kind = 1;
        return node;
    }();
};

// Vertex bytes of bare positions (stride 12).
std::vector<uint8_t> PositionVertices(const std::vector<math::Vector3>& positions);

// Appends the whole file to out.
void WriteMeshFile(CVFileInMemory& out, const SMeshFileRecord& record);

// Saves the bytes of `mesh` as the only entry `entryName` of a new library file at path (raw,
// uncompressed); false when it cannot be written.
bool SaveMeshLibrary(const char* path, const CVFileInMemory& mesh, const char* entryName = "mesh");

} // namespace tools
