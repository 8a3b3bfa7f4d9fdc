// Conversion from .x files and D3DX meshes, bounds over every key frame, per-subset trees, the
// vertex transform and the failed locks that raise.

#include "tests/engine/mesh/MeshTestSupport.h"

#include "platform/d3dx/Buffer.h"
#include "platform/d3dx/Mesh.h"
#include "tools/ImageWriters.h"

using namespace mesh_test;

namespace
{
// Adds nothing to MeshTest; it only groups the conversion tests under one fixture name.
class MeshConversion : public MeshTest
{
};

// Two quads side by side with a material each; the faces of the second material come first in
// the file, so the attribute sort has work to do.
const char* const kArrow = R"(xof 0303txt 0032
Mesh Arrow {
 8; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;0;0;, 3;0;0;, 3;1;0;, 2;1;0;;
 4; 3;4,5,6;, 3;4,6,7;, 3;0,1,2;, 3;0,2,3;;
 MeshMaterialList { 2; 4; 1, 1, 0, 0;;
  Material Red { 1;0;0;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { "bilder\rot.bmp"; } }
  Material Blue { 0;0;1;1;; 4; 0;0;0;; 0;0;0;; }
 }
}
)";

// Compares a box only through the low and high corners that GetOBBBounds derives from it, each
// within 1e-5, so the test does not depend on the order or sign of the box's axes.
void ExpectBox(const SOBB& box, math::Vector3 low, math::Vector3 high)
{
    math::Vector3 boxLow;
    math::Vector3 boxHigh;
    GetOBBBounds(&box, &boxLow, &boxHigh);
    EXPECT_NEAR(boxLow.x, low.x, 1e-5f);
    EXPECT_NEAR(boxLow.y, low.y, 1e-5f);
    EXPECT_NEAR(boxLow.z, low.z, 1e-5f);
    EXPECT_NEAR(boxHigh.x, high.x, 1e-5f);
    EXPECT_NEAR(boxHigh.y, high.y, 1e-5f);
    EXPECT_NEAR(boxHigh.z, high.z, 1e-5f);
}
} // namespace

TEST_F(MeshConversion, XFileBecomesOneNodeWithSortedSubsetsMaterialsAndTree)
{
    // The 1x1 bitmap is written under the path that the red material's TextureFilename names, so
    // the texture name refers to an existing file; no check below reads its pixel.
    WriteText("object/Arrow.x", kArrow);
    tools::BmpImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0x00FF0000};
    const tools::Bytes bmp = tools::WriteBmp(image);
    WriteText("bilder/rot.bmp", std::string(bmp.begin(), bmp.end()));
    CVMesh mesh;
    // The path is passed with a backslash and mixed case; the name stored afterwards is the
    // lowercased path with the backslash kept, while fileName stays null.
    ASSERT_EQ(mesh.CreateFromX("object\\Arrow.x"), 0);

    EXPECT_STREQ(mesh.name, "object\\arrow.x");
    EXPECT_EQ(mesh.fileName, nullptr); // the manager sets it
    EXPECT_EQ(mesh.childCount, 0);
    EXPECT_EQ(mesh.faceCount, 4u);
    EXPECT_EQ(mesh.vertexCount, 8u);
    EXPECT_GE(mesh.vertexStride, 12u);
    ASSERT_EQ(mesh.subsetCount, 2u);
    // The file lists the faces with attributes 1, 1, 0, 0, so the blue faces come first; after the
    // sort, subset 0 is AttribId 0 and holds the two red faces.
    EXPECT_EQ(mesh.subsets[0].AttribId, 0u);
    EXPECT_EQ(mesh.subsets[0].FaceCount, 2u);
    EXPECT_EQ(mesh.subsets[1].FaceCount, 2u);

    // Subset 0 holds the red quad's faces (vertices 0 to 3), each subset its own indices from 0.
    const std::vector<math::Vector3> positions = Positions(mesh);
    // Each subset has its own index buffer of 6 indices, two triangles. The red quad's vertices
    // lie at x 0..1 and the blue quad's at x 2..3, so the 1.5 split shows which quad every index
    // refers to.
    for (uint16_t index : LockedCopy<uint16_t>(mesh.indexBuffers[0], 6))
        EXPECT_LT(positions[index].x, 1.5f);
    for (uint16_t index : LockedCopy<uint16_t>(mesh.indexBuffers[1], 6))
        EXPECT_GT(positions[index].x, 1.5f);

    // Materials: ambient taken from diffuse, texture name kept.
    ASSERT_EQ(mesh.materials.size(), 2u);
    // Ambient is checked against the diffuse colour of each Material record, (1,0,0,1) for Red and
    // (0,0,1,1) for Blue; the texture name keeps the backslash that the .x string gives it.
    EXPECT_EQ(mesh.materials[0]->d3dMaterial->Ambient, math::ColorF(1, 0, 0, 1));
    EXPECT_STREQ(mesh.materials[0]->GetTextureName(0), "bilder\\rot.bmp");
    EXPECT_EQ(mesh.materials[1]->d3dMaterial->Ambient, math::ColorF(0, 0, 1, 1));

    ASSERT_NE(mesh.GetTriangleTree(), nullptr);
    // The root tree's box covers both quads: x 0 to 3, y 0 to 1, and flat in z.
    ExpectBox(mesh.GetTriangleTree()->box->localBox, {0, 0, 0}, {3, 1, 0});
    // A mesh converted from one .x file has no children, so its animation tree has a single node.
    EXPECT_EQ(mesh.GetAnimation()->GetNodeCount(), 1);
    mesh.Release();
}

TEST_F(MeshConversion, MissingXFileFailsWithTheLoadersResult)
{
    CVMesh mesh;
    // A file that does not exist gives a nonzero result and exactly one log line from CreateFromX.
    EXPECT_NE(mesh.CreateFromX("object\\fehlt.x"), 0);
    EXPECT_EQ(CountLog("CVMesh::CreateFromX(): FEHLER konnte XFile nicht laden"), 1);
    mesh.Release();
}

TEST_F(MeshConversion, ConversionStepFailuresLogTheirLineAndLeaveTheRestForRelease)
{
    // Here call names the device call whose result is injected, skip is the number of earlier
    // calls of that name that pass first, and line is the log line expected from the step that
    // fails.
    struct Case
    {
        const char* call;
        int skip;
        const char* line;
    };
    // The box's own buffers are made before the injections take effect.
    const Case cases[] = {
        {"CreateVertexBuffer", 0, "FEHLER in CVMesh::CreateFromMesh(): konnte VB nicht erstellen!"},
        {"CreateIndexBuffer", 0, "FEHLER in CVMesh::CreateFromMesh(): konnte IB nicht erstellen!"},
        {"Lock", 0, "FEHLER in CVMesh::CreateFromMesh(): konnte mesh nicht optimieren!"}, // the sort's own
        {"Lock", 1, "FEHLER in CVMesh::CreateFromMesh(): konnte VB nicht locken!"},
        {"Lock", 2, "FEHLER in CVMesh::CreateFromMesh(): konnte MeshVB nicht locken!"},
        {"Lock", 3, "FEHLER in CVMesh::CreateFromMesh(): konnte MeshIB nicht locken!"},
        {"Lock", 4, "FEHLER in CVMesh::CreateFromMesh(): konnte IB nicht locken!"},
        // A lock failing while the trees are built fails the conversion instead of the program.
        {"Lock", 5, "FEHLER in CVBaseMesh::CreateOBBTree() beim Locken eines IBs"},
        {"Lock", 6, "CVMeshNode::CreateOBBTree(): FEHLER konnte VB nicht locken!"},
    };
    // For each case a fresh box mesh and a one-material buffer are made, and one call fails. The
    // conversion must return nonzero and log exactly its line. For example, Lock with skip 3 lets
    // the sort's, VB and MeshVB locks pass and fails the MeshIB lock. After Release and Configure,
    // no recorded resource may still be live, so everything created before the failure must be
    // released by Release.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " after " + std::to_string(c.skip));
        dx::Mesh* box = nullptr;
        ASSERT_EQ(dx::CreateBox(g_pD3DDevice, 2, 2, 2, &box, nullptr), gfx::Result::Ok);
        dx::Buffer* buffer = nullptr;
        ASSERT_EQ(dx::CreateBuffer(sizeof(dx::Material), &buffer), gfx::Result::Ok);
        // One InvalidCall result is injected for the named call after c.skip calls of it have gone
        // through.
        gfx::recording::InjectResult(c.call, gfx::Result::InvalidCall, 1, c.skip);
        CVMesh mesh;
        EXPECT_NE(mesh.CreateFromMesh(box, buffer, 1, "Box"), 0);
        EXPECT_EQ(CountLog(c.line), 1);
        box->Release();
        mesh.Release();
        gfx::recording::Configure(); // drop what the injection left
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
    }
}

TEST_F(MeshConversion, MaterialBufferTooSmallForTheCountIsRefused)
{
    // The count passed is 2, but the buffer holds only one dx::Material, so the call is refused
    // and no material is created.
    dx::Mesh* box = nullptr;
    ASSERT_EQ(dx::CreateBox(g_pD3DDevice, 2, 2, 2, &box, nullptr), gfx::Result::Ok);
    dx::Buffer* buffer = nullptr;
    ASSERT_EQ(dx::CreateBuffer(sizeof(dx::Material), &buffer), gfx::Result::Ok);
    CVMesh mesh;
    EXPECT_NE(mesh.CreateFromMesh(box, buffer, 2, "Box"), 0);
    EXPECT_TRUE(mesh.materials.empty());
    box->Release();
    mesh.Release();
}

TEST_F(MeshConversion, BoundsOfAOneKeyMeshAreItsTreesBox)
{
    // Without children, ThreeNodeFile keeps only the root R and its triangle at x 0..1, y 0..1, z
    // 0.
    tools::SMeshFileRecord file = ThreeNodeFile();
    file.root.children.clear();
    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);
    // With a single key frame, the bounds are the root tree's box unchanged: the same corners, and
    // axes still along the world axes.
    mesh.BuildBoundingBox();
    ExpectBox(mesh.GetTriangleTree()->box->localBox, {0, 0, 0}, {1, 1, 0});
    EXPECT_EQ(mesh.GetTriangleTree()->box->localBox.axes[0], math::Vector3(1, 0, 0));
    mesh.Release();
}

TEST_F(MeshConversion, BoundsCoverEveryNodeInEveryKeyFrame)
{
    // Root: one still key moved up by 1. Child A: three keys moving it along x by 0, 5 and -7,
    // relative to the root. B has no tree and adds nothing.
    tools::SMeshFileRecord file = ThreeNodeFile();
    // The root's only key lifts everything by 1 in y, so every bound below spans y 1 to 2.
    file.root.animation.keys = {Translation(0, 1, 0)};
    file.root.children[0].animation.keys = {Translation(0, 0, 0), Translation(5, 0, 0),
                                            Translation(-7, 0, 0)};
    file.root.children[1].hasTree = false;
    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);
    // Any tree that B has after loading is removed here, so the non-null check below shows that
    // BuildBoundingBox built it again.
    delete mesh.children[1]->tree;
    mesh.children[1]->tree = nullptr;
    mesh.BuildBoundingBox();
    // BuildBoundingBox builds every node's tree anew, B's too: B spans x 20..21.
    ExpectBox(mesh.GetTriangleTree()->box->localBox, {0, 1, 0}, {21, 2, 0});
    ASSERT_NE(mesh.children[1]->tree, nullptr);

    // Without B the child's keys decide: A spans 10..11 shifted by -7 .. +5.
    mesh.children[1]->subsets[0].FaceCount = 0;
    mesh.children[1]->indexBuffers[0]->Release();
    mesh.children[1]->indexBuffers[0] = nullptr;
    mesh.children[1]->faceCount = 0;
    mesh.BuildBoundingBox();
    ExpectBox(mesh.GetTriangleTree()->box->localBox, {0, 1, 0}, {16, 2, 0});
    mesh.Release();
}

TEST_F(MeshConversion, GetOBBTreeBuildsOneSubsetsTreeForTheCaller)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    file.root.children.clear();
    // The added subset on the root uses indices 6, 7, 8, which are B's triangle at x 20..21, over
    // all 9 vertices.
    file.root.subsets.push_back(tools::SMeshSubsetRecord{});
    file.root.subsets[1].indices = {6, 7, 8};
    file.root.subsets[1].vertexCount = 9;
    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);

    // The sentinel shows that a refused index returns 1 and leaves the out pointer exactly as it
    // was.
    CVTriangleTree* tree = reinterpret_cast<CVTriangleTree*>(&mesh); // a sentinel, never used
    EXPECT_EQ(mesh.GetOBBTree(2, &tree), 1);                         // index equal to the subset count
    EXPECT_EQ(tree, reinterpret_cast<CVTriangleTree*>(&mesh));

    tree = nullptr;
    // On success GetOBBTree returns 0 and hands over a new tree, which the caller must delete.
    ASSERT_EQ(mesh.GetOBBTree(1, &tree), 0);
    ASSERT_NE(tree, nullptr);
    ExpectBox(tree->box->localBox, {20, 0, 0}, {21, 1, 0});
    delete tree;

    // Each failed lock makes the call return 1 with a null tree and logs that lock's own line.
    // Both failures also log the shared tree line, so that line is counted twice.
    for (int skip : {0, 1}) // the index buffer's lock, then the vertex buffer's
    {
        tree = nullptr;
        gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall, 1, skip);
        EXPECT_EQ(mesh.GetOBBTree(1, &tree), 1);
        EXPECT_EQ(tree, nullptr);
    }
    EXPECT_EQ(CountLog("CVMesh::GetOBBTree(): FEHLER konnte IB nicht locken!"), 1);
    EXPECT_EQ(CountLog("CVMesh::GetOBBTree(): FEHLER konnte VB nicht locken!"), 1);
    EXPECT_EQ(CountLog("FEHLER in CVMesh::GetOBBTree(): konnte OOB-Tree nicht erstellen!"), 2);
    mesh.Release();
}

TEST_F(MeshConversion, TransformVerticesMovesPositionsAndRaisesOnAFailedLock)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    // With a 16-byte stride, each vertex carries a fourth float of 42 after its position, and that
    // float must not be transformed.
    file.stride = 16; // a fourth float per vertex that must stay as it is
    std::vector<uint8_t> vertices;
    for (size_t i = 0; i < 9; ++i)
    {
        const float v[4] = {static_cast<float>(i), 0, 0, 42.0f};
        vertices.insert(vertices.end(), reinterpret_cast<const uint8_t*>(v),
                        reinterpret_cast<const uint8_t*>(v + 4));
    }
    file.vertices = vertices;
    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);

    math::Matrix scale;
    math::MatrixScaling(&scale, 2, 1, 1);
    // The scale is applied first, then the translation. Vertex 5 at (5,0,0) becomes (10,0,0) and
    // then (10,3,0). f[4 * 5 + k] reads float k of vertex 5, at four floats per vertex, and slot 3
    // must still hold 42.
    const math::Matrix m = scale * Translation(0, 3, 0);
    mesh.TransformVertices(&m);
    void* data = nullptr;
    ASSERT_EQ(mesh.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    const float* f = static_cast<const float*>(data);
    EXPECT_EQ(f[4 * 5 + 0], 10.0f);
    EXPECT_EQ(f[4 * 5 + 1], 3.0f);
    EXPECT_EQ(f[4 * 5 + 3], 42.0f);
    mesh.vertexBuffer->Unlock();

    gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall);
    // When its vertex buffer lock fails, TransformVertices logs the failure and throws an int.
    EXPECT_THROW(mesh.TransformVertices(&m), int);
    EXPECT_EQ(CountLog("CVMesh::TransformVertices(): FEHLER konnte VB nicht locken!"), 1);

    gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall);
    try
    {
        // CreateOBBTree with a failed lock also throws an int, here with value 0, and the catch
        // below checks that value.
        mesh.CreateOBBTree();
        ADD_FAILURE() << "no exception";
    }
    catch (int value)
    {
        EXPECT_EQ(value, 0);
    }
    mesh.Release();
}

TEST(TransformOBB, ScalesAxesAndCentreThenMovesTheCentre)
{
    // The axes (1,0,0), (0,1,0) and (0,0,1) are scaled by 2, and the centre (1,2,3) is scaled to
    // (2,4,6) and then moved by 10 in x to (12,4,6). The half extents stay the same and the matrix
    // is left unchanged. Passing the same box as input and output gives the same centre.
    SOBB in{};
    in.axes[0] = {1, 0, 0};
    in.axes[1] = {0, 1, 0};
    in.axes[2] = {0, 0, 1};
    in.center = {1, 2, 3};
    in.halfExtents = {0.5f, 1, 1.5f};
    math::Matrix scale;
    math::MatrixScaling(&scale, 2, 2, 2);
    const math::Matrix m = scale * Translation(10, 0, 0);
    const math::Matrix before = m;
    SOBB out;
    TransformOBB(&out, &in, &m);
    EXPECT_EQ(out.axes[0], math::Vector3(2, 0, 0));
    EXPECT_EQ(out.axes[1], math::Vector3(0, 2, 0));
    EXPECT_EQ(out.axes[2], math::Vector3(0, 0, 2));
    EXPECT_EQ(out.center, math::Vector3(12, 4, 6));
    EXPECT_EQ(out.halfExtents, in.halfExtents);
    EXPECT_EQ(m, before);
    TransformOBB(&in, &in, &m); // in place
    EXPECT_EQ(in.center, math::Vector3(12, 4, 6));
}
