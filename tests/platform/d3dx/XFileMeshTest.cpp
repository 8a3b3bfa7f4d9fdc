// Meshes from text .x files: frames and their transforms, fans, the vertex split by normal, texture
// coordinates, materials with texture names and references, attribute ids, and damaged files.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/d3dx/XFile.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/platform/d3dx/D3dxFixture.h"

namespace
{

namespace rec = gfx::recording;
using math::Vector3;

// One vertex of a mesh with position, normal and one texture coordinate pair: 3 + 3 + 2 floats, 32
// bytes, the stride the first test checks for Xyz | Normal | Tex1.
struct TexturedVertex
{
    Vector3 position, normal;
    float u, v;
};

// Owns what one load hands back and releases each non-null object when it goes out of scope. The
// result starts as Fail, so a load that never ran does not read as Ok.
struct Loaded
{
    gfx::HResult result = gfx::Result::Fail;
    dx::Mesh* mesh = nullptr;
    dx::Buffer* materials = nullptr;
    dx::Buffer* adjacency = nullptr;
    uint32_t numMaterials = 0;

    ~Loaded()
    {
        if (mesh)
            mesh->Release();
        if (materials)
            materials->Release();
        if (adjacency)
            adjacency->Release();
    }
    // Has no bounds check, so materials must be non-null and i below numMaterials; each caller
    // asserts the count first.
    const dx::Material& Material(uint32_t i) const
    {
        return static_cast<const dx::Material*>(materials->GetBufferPointer())[i];
    }
};

class XFileMeshTest : public d3dxtest::RecordingDeviceTest
{
protected:
    // Adjacency is requested only when withAdjacency is set; otherwise its out pointer is null.
    void Load(const std::string& text, Loaded& out, bool withAdjacency = false)
    {
        // A non-null value in the effects out pointer; the check after the call passes only if the
        // loader writes null there, on success and on failure.
        dx::Buffer* effects = reinterpret_cast<dx::Buffer*>(1);
        out.result = dx::LoadMeshFromXInMemory(
            text.data(), static_cast<uint32_t>(text.size()), dx::MeshOption::SystemMem, device_,
            withAdjacency ? &out.adjacency : nullptr, &out.materials, &effects, &out.numMaterials, &out.mesh);
        EXPECT_EQ(effects, nullptr);
    }

    // Copies GetNumVertices() elements of V out of the locked buffer, so V must have the mesh's
    // vertex size.
    template <typename V> static std::vector<V> Vertices(dx::Mesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(gfx::Lock::ReadOnly, &data), gfx::Result::Ok);
        const V* v = static_cast<const V*>(data);
        std::vector<V> out(v, v + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
        return out;
    }

    // Reads 16-bit indices, three per face.
    static std::vector<uint16_t> Indices(dx::Mesh* mesh)
    {
        void* data = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(gfx::Lock::ReadOnly, &data), gfx::Result::Ok);
        const auto* i = static_cast<const uint16_t*>(data);
        std::vector<uint16_t> out(i, i + mesh->GetNumFaces() * 3);
        mesh->UnlockIndexBuffer();
        return out;
    }

    // Reads one attribute id per face, in face order.
    static std::vector<uint32_t> Attributes(dx::Mesh* mesh)
    {
        uint32_t* a = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(gfx::Lock::ReadOnly, &a), gfx::Result::Ok);
        std::vector<uint32_t> out(a, a + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
        return out;
    }

    // The first call, with a null array, only fetches the entry count; the second fills a vector
    // of that size. A mesh with no table yields an empty vector.
    static std::vector<dx::AttributeRange> Table(dx::Mesh* mesh)
    {
        uint32_t n = 0;
        mesh->GetAttributeTable(nullptr, &n);
        std::vector<dx::AttributeRange> t(n);
        mesh->GetAttributeTable(t.data(), &n);
        return t;
    }
};

// Each component may differ by at most 1e-5.
void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A quad in a frame inside a frame, and a triangle in the outer frame.
const char* const kTwoFrames = R"(xof 0303txt 0032
// exported by hand
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
Header { 1; 0; 1; }
Material Red {
 1.000000;0.000000;0.000000;0.500000;;
 8.000000;
 0.500000;0.250000;0.125000;;
 0.100000;0.000000;0.000000;;
 TextureFilename { "bilder\red.bmp"; }
}
Frame Outer {
 FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }
 Frame Inner {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,5,0,1;; }
  Mesh Quad {
   4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
   1; 4;0,1,2,3;;
   MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; }
   MeshTextureCoords { 4; 0;1;, 1;1;, 1;0;, 0;0;; }
   MeshMaterialList { 1; 1; 0;; { Red } }
  }
 }
 Mesh Tri {
  3; 0;0;0;, 0;1;0;, 1;0;0;;
  1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;;
   Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }
  }
 }
}
)";

TEST_F(XFileMeshTest, MergesFramesWithTheirTransformsAndMaterials)
{
    Loaded l;
    Load(kTwoFrames, l, true);
    ASSERT_EQ(l.result, gfx::Result::Ok);
    EXPECT_EQ(l.mesh->GetFVF(), gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1);
    EXPECT_EQ(l.mesh->GetNumFaces(), 3u);
    // Seven vertices: four from the quad and three from the triangle.
    EXPECT_EQ(l.mesh->GetNumVertices(), 7u);
    gfx::VertexBuffer* vb = nullptr;
    l.mesh->GetVertexBuffer(&vb);
    gfx::VertexBufferDesc desc{};
    vb->GetDesc(&desc);
    // 7 vertices × (12 bytes of position + 12 of normal + 8 of texture coordinates).
    EXPECT_EQ(desc.Size, 7u * 32u);
    EXPECT_EQ(desc.Pool, gfx::Pool::SystemMem);
    vb->Release();

    const auto v = Vertices<TexturedVertex>(l.mesh);
    // Inner: scaled by 2, moved up 5, then the outer frame's move by 10 in x.
    ExpectNear(v[0].position, Vector3(10, 5, 0));
    // Corner (1,1,0) scaled by 2 gives (2,2,0); the inner move gives (2,7,0); the outer move gives
    // (12,7,0). The inner matrix applies first, then the outer one.
    ExpectNear(v[2].position, Vector3(12, 7, 0));
    ExpectNear(v[3].position, Vector3(10, 7, 0));
    ExpectNear(v[2].normal, Vector3(0, 0, -1)); // still unit length after the scale
    // Vertex 1 takes the second coordinate pair in the file, 1;1.
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[1].v, 1.0f);
    EXPECT_FLOAT_EQ(v[3].u, 0.0f);
    EXPECT_FLOAT_EQ(v[3].v, 0.0f);
    // The triangle: only the outer frame; no normals in the file.
    ExpectNear(v[6].position, Vector3(11, 0, 0));
    // A mesh without MeshNormals gets zero normals.
    ExpectNear(v[6].normal, Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(v[6].u, 0.0f);

    // The quad as a fan: (0 1 2) (0 2 3), clockwise like the file's corner order.
    EXPECT_EQ(Indices(l.mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    // Each mesh's material list is numbered after the previous ones: the quad's Red is 0, and the
    // triangle's inline material is 1.
    EXPECT_EQ(Attributes(l.mesh), (std::vector<uint32_t>{0, 0, 1}));
    const auto table = Table(l.mesh);
    ASSERT_EQ(table.size(), 2u);
    // The second range holds only the triangle: face 2 onward and vertices 4 to 6.
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, 2u);
    EXPECT_EQ(table[1].VertexStart, 4u);
    EXPECT_EQ(table[1].VertexCount, 3u);

    ASSERT_EQ(l.numMaterials, 2u);
    const dx::Material& red = l.Material(0);
    EXPECT_EQ(red.MatD3D.Diffuse, math::ColorF(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(red.MatD3D.Power, 8.0f);
    // The file gives only three specular components; the loader fills in an alpha of 1, and does
    // the same for emissive.
    EXPECT_EQ(red.MatD3D.Specular, math::ColorF(0.5f, 0.25f, 0.125f, 1));
    EXPECT_EQ(red.MatD3D.Emissive, math::ColorF(0.1f, 0, 0, 1));
    ASSERT_NE(red.pTextureFilename, nullptr);
    // The backslash in the file's name is kept as written.
    EXPECT_STREQ(red.pTextureFilename, "bilder\\red.bmp");
    EXPECT_EQ(l.Material(1).MatD3D.Diffuse, math::ColorF(0, 1, 0, 1));
    EXPECT_EQ(l.Material(1).pTextureFilename, nullptr);

    // The quad's two triangles share their diagonal.
    const auto* adj = static_cast<const uint32_t*>(l.adjacency->GetBufferPointer());
    // Three entries per face, one per edge. Edge i runs from corner i to corner i + 1, wrapping
    // round.
    EXPECT_EQ(adj[2], 1u); // edge 2-0 of face 0
    EXPECT_EQ(adj[3], 0u); // edge 0-2 of face 1
}

TEST_F(XFileMeshTest, SplitsVerticesByNormalAndKeepsTextureCoordinatesWithThePosition)
{
    // Two triangles over positions 0..3 sharing the edge 0-2. Position 0 has two normal entries of
    // the same value (one vertex), position 2 two different normals (two vertices).
    const std::string text = R"(xof 0303txt 0032
Mesh {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,3;;
 MeshNormals {
  6; 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;1;0;, 0;0;-1;;
  2; 3;0,1,2;, 3;3,4,5;;
 }
 MeshTextureCoords { 4; 0.0;0.0;, 0.25;0.0;, 0.5;0.5;, 0.0;1.0;; }
}
)";
    Loaded l;
    Load(text, l);
    ASSERT_EQ(l.result, gfx::Result::Ok);
    // Five vertices. Position 0 uses normals 0 and 3, both (0,0,-1), so it stays one vertex.
    // Position 2 uses normal 2 in face 0 and normal 4, (0,1,0), in face 1, so it splits in two.
    ASSERT_EQ(l.mesh->GetNumVertices(), 5u);
    const auto v = Vertices<TexturedVertex>(l.mesh);
    const auto idx = Indices(l.mesh);
    // The second face (0,2,3) becomes (0,3,4): 3 is the new copy of position 2 with the other
    // normal, and position 3 moves up to vertex 4.
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 0, 3, 4}));
    ExpectNear(v[2].normal, Vector3(0, 0, -1));
    ExpectNear(v[3].normal, Vector3(0, 1, 0));
    ExpectNear(v[3].position, v[2].position);
    EXPECT_FLOAT_EQ(v[3].u, 0.5f); // the split vertex keeps its position's coordinates
    EXPECT_FLOAT_EQ(v[3].v, 0.5f);
    // No material list: one white material of its own.
    ASSERT_EQ(l.numMaterials, 1u);
    EXPECT_EQ(l.Material(0).MatD3D.Diffuse, math::ColorF(1, 1, 1, 1));
    EXPECT_EQ(l.Material(0).pTextureFilename, nullptr);
}

TEST_F(XFileMeshTest, TriangulatesAsFansAndFillsMissingMaterialIndicesWithTheLast)
{
    const std::string text = R"(xof 0303txt 0032
Material Blue { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }
Mesh Shapes {
 6; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;, 5;5;5;;
 3; 5;0,1,2,3,4;, 3;0,2,4;, 3;1,2,3;;
 MeshMaterialList { 2; 2; 1, 0;;
  Material Green { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; }
  { Blue }
 }
}
)";
    Loaded l;
    Load(text, l);
    ASSERT_EQ(l.result, gfx::Result::Ok);
    // With no MeshTextureCoords the vertex has no Tex1, so its layout is not TexturedVertex and
    // only indices and attributes are read.
    EXPECT_EQ(l.mesh->GetFVF(), gfx::Fvf::Xyz | gfx::Fvf::Normal); // no texture coordinates
    EXPECT_EQ(l.mesh->GetNumFaces(), 5u);
    // Unused positions are dropped, so the five used positions become vertices 0 to 4.
    EXPECT_EQ(l.mesh->GetNumVertices(), 5u); // position 5 is used by no face
    // Faces in file order: the pentagon (material 1) as three triangles, then two triangles of
    // material 0 (the second takes the last index given). Sorted: material 0 first.
    EXPECT_EQ(Indices(l.mesh), (std::vector<uint16_t>{0, 2, 4, 1, 2, 3, 0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(Attributes(l.mesh), (std::vector<uint32_t>{0, 0, 1, 1, 1}));
    ASSERT_EQ(l.numMaterials, 2u);
    // Materials keep list order: the inline Green first, then the reference to the top-level Blue.
    EXPECT_EQ(l.Material(0).MatD3D.Diffuse, math::ColorF(0, 1, 0, 1));
    EXPECT_EQ(l.Material(1).MatD3D.Diffuse, math::ColorF(0, 0, 1, 1)); // the referenced one
}

TEST_F(XFileMeshTest, RefusesOtherFileKindsAndDamagedText)
{
    const std::string head = "xof 0303txt 0032\n";
    const std::string tri = "3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n";
    auto mesh = [&](const std::string& body) { return head + "Mesh {\n" + body + "}\n"; };
    // One hundred nested frames around a single mesh, closed by one hundred braces.
    std::string deep = head;
    for (int i = 0; i < 100; ++i)
        deep += "Frame {\n";
    deep += "Mesh {" + tri + "}";
    for (int i = 0; i < 100; ++i)
        deep += "}";
    const struct
    {
        const char* name;
        std::string text;
        gfx::HResult result;
    } cases[] = {
        {"binary", "xof 0303bin 0032" + tri, dx::Result::BadFileType},
        {"zip compressed", "xof 0303tzip0032" + tri, dx::Result::BadFileType},
        {"binary zip compressed", "xof 0303bzip0032" + tri, dx::Result::BadFileType},
        {"not a .x file", "xyz 0303txt 0032" + tri, dx::Result::BadFileType},
        {"shorter than the header", "xof 0303txt", dx::Result::BadFileType},
        {"other version", "xof 0201txt 0032" + tri, dx::Result::BadFileVersion},
        {"other float size", "xof 0303txt 0016" + tri, dx::Result::BadFileFloatSize},
        {"no mesh", head + "Header { 1; 0; 1; }\n", dx::Result::LoadedMeshHasNoData},
        {"a mesh without faces", mesh("3; 0;0;0;, 1;0;0;, 0;1;0;;\n 0;;\n"), dx::Result::LoadedMeshHasNoData},
        {"more vertices counted than given", mesh("5; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"),
         dx::Result::ParseError},
        {"more corners counted than given", mesh("3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 4;0,1,2;;\n"),
         dx::Result::ParseError},
        {"a face index beyond the vertices", mesh("3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,3;;\n"),
         dx::Result::InvalidData},
        {"a face of two corners", mesh("3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 2;0,1;;\n"), dx::Result::InvalidData},
        {"a negative count", mesh("-3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"), dx::Result::ParseError},
        {"a count that is no number", mesh("3x; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"),
         dx::Result::ParseError},
        {"a position that is no number", mesh("3; 0;0;0;, 1;1.#QNAN0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"),
         dx::Result::ParseError},
        {"an infinite position", mesh("3; 0;0;0;, 1;1e50;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"),
         dx::Result::ParseError},
        {"normals for another face count", mesh(tri + "MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"),
         dx::Result::InvalidData},
        {"normals for another corner count", mesh(tri + "MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; }\n"),
         dx::Result::InvalidData},
        {"a normal index beyond the normals", mesh(tri + "MeshNormals { 1; 0;0;1;; 1; 3;0,1,0;; }\n"),
         dx::Result::InvalidData},
        {"texture coordinates for another vertex count", mesh(tri + "MeshTextureCoords { 2; 0;0;, 1;1;; }\n"),
         dx::Result::InvalidData},
        {"a material index beyond the materials",
         mesh(tri + "MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"),
         dx::Result::InvalidData},
        {"more material indices than faces",
         mesh(tri + "MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"),
         dx::Result::InvalidData},
        {"fewer materials than counted",
         mesh(tri + "MeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"),
         dx::Result::InvalidData},
        {"a reference to no material", mesh(tri + "MeshMaterialList { 1; 1; 0;; { Nowhere } }\n"),
         dx::Result::InvalidData},
        {"a material cut short", mesh(tri + "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; } }\n"),
         dx::Result::ParseError},
        {"an unterminated texture name",
         mesh(tri + "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
                    "TextureFilename { \"a.bmp; } } }\n"),
         dx::Result::ParseError},
        {"a file that ends inside the mesh", head + "Mesh {\n" + tri, dx::Result::ParseError},
        {"a template that never ends",
         head + "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x;", dx::Result::ParseError},
        {"an unterminated GUID", head + "template Vector { <3D82AB5E", dx::Result::ParseError},
        {"a stray closing brace", head + "}\n", dx::Result::ParseError},
        {"frames nested too deeply", deep, dx::Result::ParseError},
    };
    // Each case must fail with exactly its own result and leave both the mesh and the materials
    // out pointer null.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loaded l;
        Load(c.text, l);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.mesh, nullptr);
        EXPECT_EQ(l.materials, nullptr);
    }
    // After all the failed loads the recording device reports no live resources, so no failure
    // path keeps a buffer or mesh.
    EXPECT_EQ(rec::LiveResources(), 0);
}

TEST_F(XFileMeshTest, ReadsBothTextVersionsAndFloatSizes)
{
    // Formats 0302 and 0303 are both read, with 32- or 64-bit float sizes, in every combination
    // besides the default.
    for (const char* header : {"xof 0302txt 0032", "xof 0303txt 0064", "xof 0302txt 0064"})
    {
        SCOPED_TRACE(header);
        Loaded l;
        Load(std::string(header) + "\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n", l);
        EXPECT_EQ(l.result, gfx::Result::Ok);
    }
}

// One face with `corners` corners over as many positions: a fan needing that many vertices.
std::string Fan(uint32_t corners)
{
    // Header and vertex count, then positions (i,0,0), then one face listing corners 0 to corners
    // − 1.
    std::string t = "xof 0303txt 0032\nMesh {\n" + std::to_string(corners) + ";\n";
    for (uint32_t i = 0; i < corners; ++i)
        t += std::to_string(i) + ";0;0;,";
    // The lone ';' ends the vertex list; the count 1 starts the face list.
    t += ";\n1;\n" + std::to_string(corners) + ";";
    for (uint32_t i = 0; i < corners; ++i)
        t += std::to_string(i) + ",";
    return t + ";;\n}\n";
}

TEST_F(XFileMeshTest, RefusesMoreVerticesThanSixteenBitIndicesReach)
{
    Loaded fits;
    // A fan of n corners yields n − 2 triangles: 65535 corners give 65533 faces over 65535
    // vertices.
    Load(Fan(65535), fits);
    ASSERT_EQ(fits.result, gfx::Result::Ok);
    EXPECT_EQ(fits.mesh->GetNumVertices(), 65535u);
    EXPECT_EQ(fits.mesh->GetNumFaces(), 65533u);

    Loaded tooMany;
    // One more corner needs 65536 vertices, and the load is refused with InvalidMesh and no mesh.
    Load(Fan(65536), tooMany);
    EXPECT_EQ(tooMany.result, dx::Result::InvalidMesh);
    EXPECT_EQ(tooMany.mesh, nullptr);
}

TEST_F(XFileMeshTest, LoadsAFileFoundIgnoringCase)
{
    // A folder per process id, so parallel runs do not collide.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelora_xfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Object");
    // The file's folder and name use a different case from the name passed to the loader below.
    FILE* f = std::fopen((dir / "Object" / "Arrow.X").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kTwoFrames, f);
    std::fclose(f);
    const std::filesystem::path old = std::filesystem::current_path();
    // The loader is given a relative path, so it resolves against this folder.
    std::filesystem::current_path(dir);

    dx::Mesh* mesh = nullptr;
    dx::Buffer* materials = nullptr;
    uint32_t count = 0;
    // A lower-case path with a backslash separator still finds Object/Arrow.X.
    EXPECT_EQ(dx::LoadMeshFromX("object\\arrow.x", dx::MeshOption::SystemMem, device_, nullptr, &materials,
                                nullptr, &count, &mesh),
              gfx::Result::Ok);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumFaces(), 3u);
    EXPECT_EQ(count, 2u);
    mesh->Release();
    materials->Release();

    // A non-null value, to show that a missing file sets the mesh out pointer to null.
    mesh = reinterpret_cast<dx::Mesh*>(1);
    EXPECT_EQ(dx::LoadMeshFromX("object\\missing.x", dx::MeshOption::SystemMem, device_, nullptr, nullptr,
                                nullptr, nullptr, &mesh),
              dx::Result::FileNotFound);
    EXPECT_EQ(mesh, nullptr);
    // The old working folder is restored before the folder is removed.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

} // namespace
