// Buffers, the mesh object (buffers, locks, pools), the attribute sort with its table, and the box.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "platform/d3dx/Buffer.h"
#include "platform/d3dx/Mesh.h"
#include "platform/d3dx/Result.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/platform/d3dx/D3dxFixture.h"

namespace dx
{
// Byte-wise equality lets EXPECT_EQ compare whole attribute tables. PrintTo shows a range as
// {AttribId,FaceStart,FaceCount,VertexStart,VertexCount} in failure messages.
bool operator==(const AttributeRange& a, const AttributeRange& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
void PrintTo(const AttributeRange& r, std::ostream* os)
{
    *os << "{" << r.AttribId << "," << r.FaceStart << "," << r.FaceCount << "," << r.VertexStart << ","
        << r.VertexCount << "}";
}
} // namespace dx

namespace
{

namespace rec = gfx::recording;
using math::Vector3;

// The test reads the box's vertex data through this layout: position, then normal, as the Xyz |
// Normal FVF orders them.
struct BoxVertex
{
    Vector3 position, normal;
};

class DxMeshTest : public d3dxtest::RecordingDeviceTest
{
protected:
    // Builds a box through dx::CreateBox. On failure it records a nonfatal failure and returns
    // whatever the call left in `mesh`. The adjacency buffer is filled only when asked for.
    dx::Mesh* Box(float w, float h, float d, dx::Buffer** adjacency = nullptr)
    {
        dx::Mesh* mesh = nullptr;
        EXPECT_EQ(dx::CreateBox(device_, w, h, d, &mesh, adjacency), gfx::Result::Ok);
        return mesh;
    }

    // Copies the vertices under a read-only lock, so the mesh is unlocked again before the test
    // inspects anything.
    static std::vector<BoxVertex> Vertices(dx::Mesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(gfx::Lock::ReadOnly, &data), gfx::Result::Ok);
        const auto* v = static_cast<const BoxVertex*>(data);
        std::vector<BoxVertex> out(v, v + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
        return out;
    }

    static std::vector<uint16_t> Indices(dx::Mesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(gfx::Lock::ReadOnly, &data), gfx::Result::Ok);
        const auto* i = static_cast<const uint16_t*>(data);
        // Three 16-bit indices per face.
        std::vector<uint16_t> out(i, i + mesh->GetNumFaces() * 3);
        mesh->UnlockIndexBuffer();
        return out;
    }

    // Two calls: the first, with a null array, only reports the number of ranges; the second fills
    // an array of that size.
    static std::vector<dx::AttributeRange> Table(dx::Mesh* mesh)
    {
        uint32_t n = 0;
        EXPECT_EQ(mesh->GetAttributeTable(nullptr, &n), gfx::Result::Ok);
        std::vector<dx::AttributeRange> table(n);
        EXPECT_EQ(mesh->GetAttributeTable(table.data(), &n), gfx::Result::Ok);
        return table;
    }
};

TEST(DxBufferTest, HoldsZeroedBytesAndCountsReferences)
{
    dx::Buffer* b = nullptr;
    ASSERT_EQ(dx::CreateBuffer(72, &b), gfx::Result::Ok);
    EXPECT_EQ(b->GetBufferSize(), 72u);
    const auto* bytes = static_cast<const uint8_t*>(b->GetBufferPointer());
    for (int i = 0; i < 72; ++i)
        ASSERT_EQ(bytes[i], 0);
    // A new buffer holds one reference: AddRef gives 2, and each Release counts down to 0, which
    // frees it.
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u);

    // Even a zero-size buffer hands out a non-null pointer.
    ASSERT_EQ(dx::CreateBuffer(0, &b), gfx::Result::Ok);
    EXPECT_NE(b->GetBufferPointer(), nullptr);
    EXPECT_EQ(b->GetBufferSize(), 0u);
    b->Release();
    EXPECT_EQ(dx::CreateBuffer(4, nullptr), gfx::Result::InvalidCall);
}

TEST_F(DxMeshTest, BoxHasFourVerticesPerSideAndClockwiseOutsideFaces)
{
    dx::Mesh* box = Box(2.0f, 4.0f, 6.0f);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetNumVertices(), 24u);
    EXPECT_EQ(box->GetNumFaces(), 12u);
    EXPECT_EQ(box->GetFVF(), gfx::Fvf::Xyz | gfx::Fvf::Normal);
    gfx::VertexBuffer* vb = nullptr;
    ASSERT_EQ(box->GetVertexBuffer(&vb), gfx::Result::Ok);
    gfx::VertexBufferDesc desc{};
    vb->GetDesc(&desc);
    // 24 vertices of 24 bytes (two three-float vectors) each.
    EXPECT_EQ(desc.Size, 24u * 24u); // the engine derives the stride from this
    EXPECT_EQ(desc.Pool, gfx::Pool::Managed);
    vb->Release();

    const std::vector<BoxVertex> v = Vertices(box);
    const std::vector<uint16_t> idx = Indices(box);
    const Vector3 half(1, 2, 3);
    std::set<std::vector<float>> corners, normals;
    for (const BoxVertex& p : v)
    {
        // On the side its normal names, at a corner of the box.
        EXPECT_FLOAT_EQ(std::fabs(p.normal.x) + std::fabs(p.normal.y) + std::fabs(p.normal.z), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.position.x), half.x);
        EXPECT_FLOAT_EQ(std::fabs(p.position.y), half.y);
        EXPECT_FLOAT_EQ(std::fabs(p.position.z), half.z);
        // The dot product is positive only when the vertex lies on the side its normal faces. For
        // example, (1, 2, 3)·(0, 0, 1) = 3.
        EXPECT_GT(p.position.x * p.normal.x + p.position.y * p.normal.y + p.position.z * p.normal.z, 0.0f);
        corners.insert({p.position.x, p.position.y, p.position.z});
        normals.insert({p.normal.x, p.normal.y, p.normal.z});
    }
    // 24 vertices collapse to the box's 8 corners, and there is one normal per side.
    EXPECT_EQ(corners.size(), 8u);
    EXPECT_EQ(normals.size(), 6u);
    for (uint32_t f = 0; f < 12; ++f)
    {
        const BoxVertex &a = v[idx[f * 3]], &b = v[idx[f * 3 + 1]], &c = v[idx[f * 3 + 2]];
        // All three vertices of a face share their side's normal, so no face crosses an edge of
        // the box.
        EXPECT_TRUE(a.normal == b.normal && b.normal == c.normal) << "face " << f;
        // Clockwise seen from outside in a left-handed frame: (b - a) × (c - a) points outwards.
        const Vector3 e1 = b.position - a.position, e2 = c.position - a.position;
        Vector3 n;
        math::Vec3Cross(&n, &e1, &e2);
        EXPECT_GT(n.x * a.normal.x + n.y * a.normal.y + n.z * a.normal.z, 0.0f) << "face " << f;
    }
    // A fresh box is a single range: attribute 0, faces 0 to 11, vertices 0 to 23.
    EXPECT_EQ(Table(box), (std::vector<dx::AttributeRange>{{0, 0, 12, 0, 24}}));
    box->Release();
}

TEST_F(DxMeshTest, BoxAdjacencyLinksEveryEdgeBothWays)
{
    dx::Buffer* adjacency = nullptr;
    dx::Mesh* box = Box(5, 5, 5, &adjacency);
    ASSERT_NE(adjacency, nullptr);
    // Three 32-bit neighbour numbers per face.
    ASSERT_EQ(adjacency->GetBufferSize(), 12u * 3u * 4u);
    const auto* adj = static_cast<const uint32_t*>(adjacency->GetBufferPointer());
    for (uint32_t f = 0; f < 12; ++f)
        for (uint32_t e = 0; e < 3; ++e)
        {
            const uint32_t g = adj[f * 3 + e];
            ASSERT_LT(g, 12u);
            EXPECT_NE(g, f);
            // Adjacency must be mutual: if g is a neighbour of f, then f appears among g's three
            // neighbours.
            EXPECT_TRUE(adj[g * 3] == f || adj[g * 3 + 1] == f || adj[g * 3 + 2] == f);
        }
    adjacency->Release();
    box->Release();
}

TEST_F(DxMeshTest, BoxRefusesNegativeSizes)
{
    dx::Mesh* mesh = reinterpret_cast<dx::Mesh*>(1);
    EXPECT_EQ(dx::CreateBox(device_, -1.0f, 1.0f, 1.0f, &mesh, nullptr), gfx::Result::InvalidCall);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(dx::CreateBox(device_, 1.0f, 1.0f, NAN, &mesh, nullptr), gfx::Result::InvalidCall);
    EXPECT_EQ(dx::CreateBox(nullptr, 1.0f, 1.0f, 1.0f, &mesh, nullptr), gfx::Result::InvalidCall);
}

TEST_F(DxMeshTest, AttributeSortGroupsFacesStablyAndBuildsTheTable)
{
    dx::Buffer* adjacency = nullptr;
    dx::Mesh* mesh = Box(1, 1, 1, &adjacency);
    const std::vector<uint16_t> before = Indices(mesh);
    // Face f gets attributes[f]; all three values occur.
    const uint32_t attributes[12] = {2, 0, 1, 0, 2, 1, 0, 0, 1, 2, 2, 0};
    uint32_t* attr = nullptr;
    ASSERT_EQ(mesh->LockAttributeBuffer(0, &attr), gfx::Result::Ok);
    std::memcpy(attr, attributes, sizeof(attributes));
    mesh->UnlockAttributeBuffer();
    // Writing to the attribute buffer does not rebuild the table; only a sort does.
    EXPECT_EQ(Table(mesh).size(), 1u); // unchanged until the next sort

    std::vector<uint32_t> remap(12), newAdjacency(36);
    const auto* oldAdjacency = static_cast<const uint32_t*>(adjacency->GetBufferPointer());
    ASSERT_EQ(mesh->OptimizeInplace(dx::MeshOpt::AttrSort | dx::MeshOpt::DoNotSplit, oldAdjacency,
                                    newAdjacency.data(), remap.data(), nullptr),
              gfx::Result::Ok);

    // Stable order by attribute. First the faces with 0 (1, 3, 6, 7, 11), then 1 (2, 5, 8), then 2
    // (0, 4, 9, 10). remap[new face] holds the old face number.
    const std::vector<uint32_t> order = {1, 3, 6, 7, 11, 2, 5, 8, 0, 4, 9, 10};
    EXPECT_EQ(remap, order);
    const std::vector<uint16_t> after = Indices(mesh);
    ASSERT_EQ(mesh->LockAttributeBuffer(gfx::Lock::ReadOnly, &attr), gfx::Result::Ok);
    for (uint32_t f = 0; f < 12; ++f)
    {
        EXPECT_EQ(attr[f], attributes[order[f]]);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(after[f * 3 + k], before[order[f] * 3 + k]);
        for (uint32_t e = 0; e < 3; ++e) // neighbours renumbered: new face order[f]'s neighbour, new number
            EXPECT_EQ(order[newAdjacency[f * 3 + e]], oldAdjacency[order[f] * 3 + e]);
    }
    mesh->UnlockAttributeBuffer();
    // Side s of the box: face 2s uses vertices 4s, 4s + 1, 4s + 2; face 2s + 1 uses 4s, 4s + 2, 4s + 3.
    // Attribute 1 has faces 2, 5, 8 (vertices 4 .. 18), attribute 2 faces 0, 4, 9, 10 (0 .. 22).
    EXPECT_EQ(Table(mesh),
              (std::vector<dx::AttributeRange>{{0, 0, 5, 0, 24}, {1, 5, 3, 4, 15}, {2, 8, 4, 0, 23}}));

    // Room for one range: the first is written, and room comes back as the full count of 3.
    dx::AttributeRange one[1] = {};
    uint32_t room = 1;
    ASSERT_EQ(mesh->GetAttributeTable(one, &room), gfx::Result::Ok);
    EXPECT_EQ(room, 3u);
    EXPECT_EQ(one[0], (dx::AttributeRange{0, 0, 5, 0, 24}));
    adjacency->Release();
    mesh->Release();
}

TEST_F(DxMeshTest, AttributeSortRefusesWhatItCannotDo)
{
    dx::Mesh* mesh = Box(1, 1, 1);
    // Refused: no flags, Compact alone, and AttrSort combined with VertexCache.
    for (uint32_t flags : {0u, dx::MeshOpt::Compact, dx::MeshOpt::AttrSort | dx::MeshOpt::VertexCache})
        EXPECT_EQ(mesh->OptimizeInplace(flags, nullptr, nullptr, nullptr, nullptr), gfx::Result::InvalidCall);
    uint32_t out[36];
    // An output adjacency without an input adjacency is refused as well.
    EXPECT_EQ(mesh->OptimizeInplace(dx::MeshOpt::AttrSort, nullptr, out, nullptr, nullptr),
              gfx::Result::InvalidCall);

    // An index beyond the vertices: refused, nothing moved.
    void* data = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, &data), gfx::Result::Ok);
    // 24 is one past the last vertex (0 to 23).
    static_cast<uint16_t*>(data)[35] = 24;
    mesh->UnlockIndexBuffer();
    uint32_t* attr = nullptr;
    mesh->LockAttributeBuffer(0, &attr);
    // Changes an attribute so that a sort would move faces, which shows whether anything moved.
    attr[0] = 1;
    mesh->UnlockAttributeBuffer();
    const std::vector<uint16_t> before = Indices(mesh);
    EXPECT_EQ(mesh->OptimizeInplace(dx::MeshOpt::AttrSort, nullptr, nullptr, nullptr, nullptr),
              dx::Result::InvalidMesh);
    EXPECT_EQ(Indices(mesh), before);
    // The table also keeps its single range after the refusal.
    EXPECT_EQ(Table(mesh).size(), 1u);
    mesh->Release();
}

TEST_F(DxMeshTest, HandsOutItsBuffersAndDeviceWithAReference)
{
    dx::Mesh* mesh = Box(1, 1, 1);
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    gfx::Device* dev = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), gfx::Result::Ok);
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), gfx::Result::Ok);
    ASSERT_EQ(mesh->GetDevice(&dev), gfx::Result::Ok);
    EXPECT_EQ(dev, device_);
    // Release returning 1 shows that the mesh still holds its own reference to each buffer.
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(ib->Release(), 1u);
    dev->Release();
    gfx::IndexBufferDesc desc{};
    mesh->GetIndexBuffer(&ib);
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Format, gfx::Format::Index16);
    // 12 faces × 3 indices × 2 bytes = 72.
    EXPECT_EQ(desc.Size, 12u * 6u);
    ib->Release();
    EXPECT_EQ(mesh->AddRef(), 2u);
    EXPECT_EQ(mesh->Release(), 1u);
    EXPECT_EQ(mesh->Release(), 0u); // the fixture checks that the buffers went with it
}

TEST_F(DxMeshTest, CreateMeshPlacesBuffersByOptionsAndRefusesWhatDoesNotFit)
{
    const struct
    {
        uint32_t options, vbPool, ibPool;
    } pools[] = {{dx::MeshOption::SystemMem, gfx::Pool::SystemMem, gfx::Pool::SystemMem},
                 {dx::MeshOption::Managed, gfx::Pool::Managed, gfx::Pool::Managed},
                 {dx::MeshOption::VbManaged, gfx::Pool::Managed, gfx::Pool::Default}};
    for (const auto& p : pools)
    {
        rec::ClearCalls();
        dx::Mesh* mesh = nullptr;
        // 2 faces and 4 vertices. The recorded vertex buffer size of 128 is 4 × 32 bytes for this
        // FVF, 274 is 0x112 in decimal, and the index buffer size of 12 is 2 × 3 × 2 bytes.
        ASSERT_EQ(dx::CreateMeshFVF(2, 4, p.options, 0x112, device_, &mesh), gfx::Result::Ok);
        EXPECT_EQ(mesh->GetOptions(), p.options);
        // The vertex buffer is created first, then the index buffer.
        EXPECT_EQ(rec::Calls().at(0), "CreateVertexBuffer(128,0,274," + std::to_string(p.vbPool) + ")");
        EXPECT_EQ(rec::Calls().at(1), "CreateIndexBuffer(12,0,101," + std::to_string(p.ibPool) + ")");
        mesh->Release();
    }
    dx::Mesh* mesh = nullptr;
    // Refused: 65536 vertices, the 32-bit index option, zero faces, and an FVF without a position.
    EXPECT_EQ(dx::CreateMeshFVF(1, 65536, 0, 0x112, device_, &mesh), gfx::Result::InvalidCall);
    EXPECT_EQ(dx::CreateMeshFVF(1, 3, dx::MeshOption::Use32Bit, 0x112, device_, &mesh),
              gfx::Result::InvalidCall);
    EXPECT_EQ(dx::CreateMeshFVF(0, 3, 0, 0x112, device_, &mesh), gfx::Result::InvalidCall);
    EXPECT_EQ(dx::CreateMeshFVF(1, 3, 0, gfx::Fvf::Normal, device_, &mesh), gfx::Result::InvalidCall);
    // The index buffer fails after the vertex buffer was made. LiveResources of 0 below shows the
    // vertex buffer was released again.
    rec::InjectResult("CreateIndexBuffer", gfx::Result::OutOfVideoMemory);
    EXPECT_EQ(dx::CreateMeshFVF(1, 3, 0, 0x112, device_, &mesh), gfx::Result::OutOfVideoMemory);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(rec::LiveResources(), 0);
}

} // namespace
