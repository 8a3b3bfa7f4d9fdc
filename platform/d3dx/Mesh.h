#pragma once
// A triangle mesh as the engine receives it from the .x loader and the box maker: one vertex
// buffer, one 16-bit index buffer (three indices per face), one attribute id per face, and the
// attribute table that the attribute sort builds (one range of faces per attribute id).

#include <cstdint> // Required for: uint32_t
#include <vector>  // Required for: std::vector

#include "platform/d3dx/Buffer.h" // Required for: dx::Buffer
#include "platform/gfx/Gfx.h"     // Required for: gfx::Device, gfx::VertexBuffer, gfx::IndexBuffer

namespace dx
{

// The faces of one attribute id after sorting; the vertex range covers every index they use.
struct AttributeRange
{
    uint32_t AttribId;
    uint32_t FaceStart;
    uint32_t FaceCount;
    uint32_t VertexStart;
    uint32_t VertexCount;
};

// A material of a loaded mesh. The name points into the same material buffer (null: no texture).
// WARNING: 80 bytes here, not the 72 of 32-bit builds (the pointer takes 8 and is aligned to 8):
// size material buffers with sizeof(Material).
struct Material
{
    gfx::Material MatD3D;
    char* pTextureFilename;
};

// Where the mesh's buffers live (options of CreateMeshFVF and LoadMeshFromX).
namespace MeshOption
{
constexpr uint32_t Use32Bit = 0x001; // refused: indices are 16-bit here
constexpr uint32_t VbSystemMem = 0x010;
constexpr uint32_t VbManaged = 0x020;
constexpr uint32_t IbSystemMem = 0x100;
constexpr uint32_t IbManaged = 0x200;
constexpr uint32_t SystemMem = VbSystemMem | IbSystemMem;
constexpr uint32_t Managed = VbManaged | IbManaged;
} // namespace MeshOption

// OptimizeInplace flags. Only the attribute sort is done; the three hints beside it are accepted.
namespace MeshOpt
{
constexpr uint32_t DeviceIndependent = 0x00400000;
constexpr uint32_t Compact = 0x01000000;
constexpr uint32_t AttrSort = 0x02000000;
constexpr uint32_t VertexCache = 0x04000000;
constexpr uint32_t StripReorder = 0x08000000;
constexpr uint32_t IgnoreVerts = 0x10000000;
constexpr uint32_t DoNotSplit = 0x20000000;
} // namespace MeshOpt

constexpr uint32_t MaxMeshVertices = 65535; // what 16-bit indices reach

static_assert(sizeof(Material) == 80 || sizeof(void*) != 8);

class Mesh final : public gfx::Unknown
{
public:
    uint32_t AddRef() override;
    uint32_t Release() override;

    uint32_t GetNumFaces() const { return numFaces_; }
    uint32_t GetNumVertices() const { return numVertices_; }
    uint32_t GetFVF() const { return fvf_; }
    uint32_t GetOptions() const { return options_; }
    gfx::HResult GetDevice(gfx::Device** device);             // with a reference for the caller
    gfx::HResult GetVertexBuffer(gfx::VertexBuffer** buffer); // with a reference for the caller
    gfx::HResult GetIndexBuffer(gfx::IndexBuffer** buffer);   // with a reference for the caller

    // The whole buffer; flags as for gfx buffers (Lock::ReadOnly, ...).
    gfx::HResult LockVertexBuffer(uint32_t flags, void** data);
    gfx::HResult UnlockVertexBuffer();
    gfx::HResult LockIndexBuffer(uint32_t flags, void** data);
    gfx::HResult UnlockIndexBuffer();
    // One attribute id per face. Changing them does not change the attribute table until the next
    // attribute sort.
    gfx::HResult LockAttributeBuffer(uint32_t flags, uint32_t** data);
    gfx::HResult UnlockAttributeBuffer();

    // table null: *size becomes the number of ranges. Otherwise *size is the room in table; that
    // many ranges at most are copied and *size becomes the number of ranges.
    gfx::HResult GetAttributeTable(AttributeRange* table, uint32_t* size);

    // MeshOpt::AttrSort: the faces are sorted by attribute id, keeping their order within an id,
    // and the attribute table is built. Vertices stay where they are. adjacencyIn/adjacencyOut
    // (three face numbers per face, 0xFFFFFFFF for none), faceRemap (the old number of each new face)
    // and vertexRemap (the old number of each vertex: the identity) are optional. A mesh with an
    // index beyond its vertices is InvalidMesh and stays as it was; other flags are InvalidCall.
    gfx::HResult OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                                 uint32_t* faceRemap, Buffer** vertexRemap);

private:
    friend gfx::HResult CreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, gfx::Device*, Mesh**);
    Mesh() = default;
    ~Mesh() override;

    uint32_t refs_ = 1;
    uint32_t numFaces_ = 0, numVertices_ = 0, fvf_ = 0, options_ = 0;
    gfx::Device* device_ = nullptr;
    gfx::VertexBuffer* vertices_ = nullptr;
    gfx::IndexBuffer* indices_ = nullptr;
    std::vector<uint32_t> attributes_;
    std::vector<AttributeRange> table_;
};

// An empty mesh (zeroed vertices, indices and attribute ids) for numFaces faces and numVertices
// vertices of the vertex format fvf; both counts above 0, at most MaxMeshVertices vertices.
gfx::HResult CreateMeshFVF(uint32_t numFaces, uint32_t numVertices, uint32_t options, uint32_t fvf,
                           gfx::Device* device, Mesh** mesh);

// A box centred on the origin: 24 vertices (position and normal, four per side so that each side has
// its own normal), 12 faces, clockwise seen from outside (the front faces of a left-handed frame),
// attribute 0, managed pool, an attribute table of one range. Sizes below 0 are InvalidCall.
// adjacency may be null; otherwise it receives three neighbouring face numbers per face.
gfx::HResult CreateBox(gfx::Device* device, float width, float height, float depth, Mesh** mesh,
                       Buffer** adjacency);

} // namespace dx
