// The mesh file: a round trip through the writer and the reader, and damaged files that the reader
// must refuse with a log line and without touching memory beyond the bytes.

#include "tests/engine/mesh/MeshTestSupport.h"

#include <functional>

using namespace mesh_test;

namespace
{
// Adds nothing to MeshTest; it only groups the file tests under one fixture name.
class MeshFile : public MeshTest
{
};

// Builds an entry that has a material record and sets its first material value; the round trip
// reads that value back as the diffuse red.
tools::SMeshMaterialEntry PlainMaterial(float red)
{
    tools::SMeshMaterialEntry entry;
    entry.record.hasMaterial = true;
    entry.record.material[0] = red;
    return entry;
}
} // namespace

TEST_F(MeshFile, RoundTripKeepsVerticesSubsetsIndicesTreesNamesAndTheAnimationTree)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    // The Xyz format stores only a position, so the stride read back is 12 bytes.
    file.fvf = gfx::Fvf::Xyz;
    // Material flags 1, 0, 1: two materials, the second one in slot 1.
    file.materials = {PlainMaterial(1.0f), tools::SMeshMaterialEntry{false, {}}, PlainMaterial(0.5f)};
    // Root: subset 0 has no faces (no index data, no buffer), subset 1 the triangle.
    file.root.subsets.insert(file.root.subsets.begin(), tools::SMeshSubsetRecord{});
    // With the empty subset inserted at 0, the triangle's subset moves to 1 and carries attribute
    // 1.
    file.root.subsets[1].attribId = 1;
    file.root.name = "Rotor";
    // Because A is written without a tree, A's tree pointer is null after the load.
    file.root.children[0].hasTree = false; // A: the animation record follows at once
    // A1's indices 3, 5, 4 are read back in the same order from A1's own index buffer.
    file.root.children[0].children.push_back(Node("A1", {3, 5, 4}, 9));
    file.root.children[1].animation.rate = 10.0f;
    file.root.children[1].animation.length = 0.3f;
    file.root.children[1].animation.keys = {Translation(1, 2, 3), Translation(4, 5, 6), Translation(7, 8, 9)};
    // B1: a joint without faces; the writer gives it the empty tree its build makes.
    tools::SMeshNodeRecord jointRecord = Node("B1", {}, 9);
    // A record without indices still has hasTree set by default, so B1 is written with an empty
    // tree.
    ASSERT_TRUE(jointRecord.hasTree);
    file.root.children[1].children.push_back(jointRecord);

    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);

    EXPECT_EQ(mesh.vertexCount, 9u);
    EXPECT_EQ(mesh.vertexStride, 12u);
    EXPECT_EQ(mesh.fvf, gfx::Fvf::Xyz);
    // Vertex 7 of ThreeNodeFile is at (21,0,0), one corner of B's triangle.
    EXPECT_EQ(Positions(mesh)[7], math::Vector3(21, 0, 0));
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0]->d3dMaterial->Diffuse.r, 1.0f);
    EXPECT_EQ(mesh.materials[1]->d3dMaterial->Diffuse.r, 0.5f);
    EXPECT_EQ(mesh.refCount, 0);

    // The root has nodeKind 1, while child nodes such as A have 0; stored names are lowercased.
    EXPECT_EQ(mesh.nodeKind, 1);
    EXPECT_STREQ(mesh.name, "rotor");
    ASSERT_EQ(mesh.subsetCount, 2u);
    EXPECT_EQ(mesh.faceCount, 1u);
    // The face-less subset has no index buffer, and the node's face count is the sum over its
    // subsets, here 1.
    EXPECT_EQ(mesh.indexBuffers[0], nullptr);
    ASSERT_NE(mesh.indexBuffers[1], nullptr);
    EXPECT_EQ(LockedCopy<uint16_t>(mesh.indexBuffers[1], 3), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh.subsets[1].AttribId, 1u);
    EXPECT_EQ(mesh.subsets[1].VertexCount, 9u);
    ASSERT_NE(mesh.GetTriangleTree(), nullptr);
    EXPECT_EQ(mesh.GetTriangleTree()->box->localBox.center, math::Vector3(0.5f, 0.5f, 0.0f));

    ASSERT_EQ(mesh.childCount, 2);
    CVMeshNode* a = mesh.children[0];
    CVMeshNode* b = mesh.children[1];
    EXPECT_EQ(a->nodeKind, 0);
    // Every node, including the grandchild A1, points back at the mesh as its root.
    EXPECT_EQ(a->root, &mesh);
    EXPECT_STREQ(a->name, "a");
    EXPECT_EQ(a->tree, nullptr);
    ASSERT_EQ(a->childCount, 1);
    EXPECT_STREQ(a->children[0]->name, "a1");
    EXPECT_EQ(a->children[0]->root, &mesh);
    EXPECT_EQ(LockedCopy<uint16_t>(a->children[0]->indexBuffers[0], 3), (std::vector<uint16_t>{3, 5, 4}));
    ASSERT_NE(b->tree, nullptr);
    EXPECT_EQ(b->tree->box->localBox.center, math::Vector3(20.5f, 0.5f, 0.0f));
    ASSERT_EQ(b->childCount, 1);
    CVMeshNode* joint = b->children[0];
    EXPECT_STREQ(joint->name, "b1");
    EXPECT_EQ(joint->faceCount, 0u);
    EXPECT_EQ(joint->indexBuffers[0], nullptr);
    ASSERT_NE(joint->tree, nullptr);
    EXPECT_TRUE(joint->tree->IsEmpty());

    // The animation tree has the node tree's shape, each node's record in its place.
    CVMeshAnimation* animation = mesh.GetAnimation();
    ASSERT_NE(animation, nullptr);
    // The five animation nodes are R, A, A1, B and B1, in the same shape as the node tree.
    EXPECT_EQ(animation->GetNodeCount(), 5);
    ASSERT_EQ(animation->childCount, 2);
    // The animation tree's children are the same objects that the nodes hold as their animation
    // records.
    EXPECT_EQ(animation->children[0], a->animation);
    EXPECT_EQ(animation->children[0]->childCount, 1);
    EXPECT_EQ(animation->children[0]->children[0], a->children[0]->animation);
    EXPECT_EQ(b->animation->keyCount, 3);
    EXPECT_EQ(b->animation->keys[2], Translation(7, 8, 9));
    EXPECT_EQ(b->animation->rate, 10.0f);

    // Release clears the buffers, the animation, the counts and the materials, including the
    // global material manager, and leaves no recorded device resource live.
    mesh.Release();
    EXPECT_EQ(mesh.vertexBuffer, nullptr);
    EXPECT_EQ(mesh.animation, nullptr);
    EXPECT_EQ(mesh.childCount, 0);
    EXPECT_EQ(mesh.subsetCount, 0u);
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_TRUE(mesh.materials.empty());
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

TEST_F(MeshFile, UnnamedNodeMatchesNoName)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    // With the name removed, the root's name is null, and IsName reports no match, while HasNode
    // still finds the child b.
    file.root.name.reset();
    CVMesh mesh;
    ASSERT_EQ(Load(mesh, file), 1);
    EXPECT_EQ(mesh.name, nullptr);
    EXPECT_EQ(mesh.IsName(""), 0);
    EXPECT_EQ(mesh.HasNode("b"), 1);
    mesh.Release();
}

// A material and a grandchild are added so that the cuts also fall inside those records.
TEST_F(MeshFile, EveryTruncationIsRefusedWithoutLeakingBuffers)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    file.materials = {PlainMaterial(1.0f)};
    file.root.children[1].children.push_back(Node("B1", {0, 2, 1}, 9));
    CVFileInMemory whole;
    Serialize(whole, file);

    // Every prefix from 0 up to size - 1 bytes must be refused, and Release after each one must
    // leave no live device resource; only the full copy loads.
    for (uint32_t n = 0; n < whole.size; ++n)
    {
        CVFileInMemory part;
        CopyPrefix(part, whole, n);
        CVMesh mesh;
        EXPECT_EQ(mesh.LoadMesh(part), 0) << "cut at " << n << " of " << whole.size;
        mesh.Release();
        ASSERT_EQ(gfx::recording::LiveResources(), 0) << "cut at " << n;
    }
    CVFileInMemory all;
    CopyPrefix(all, whole, whole.size);
    CVMesh mesh;
    EXPECT_EQ(mesh.LoadMesh(all), 1);
    mesh.Release();
}

TEST_F(MeshFile, DamagedFilesAreRefusedWithTheirLogLine)
{
    // A null line marks the one case whose damage is patched into the bytes after serialising.
    struct Case
    {
        const char* what;
        std::function<void(tools::SMeshFileRecord&)> damage;
        const char* line; // start of the expected log line
    };
    const Case cases[] = {
        {"version 3.0001", [](tools::SMeshFileRecord& f) { f.version = 3.0001f; },
         "FEHLER in CVMesh::LoadMesh(): falsche Dateiversion"},
        {"vertex count beyond the bytes", [](tools::SMeshFileRecord& f) { f.vertexCount = 0x40000000u; },
         "FEHLER in CVMesh::LoadMesh(): 1073741824 Vertices"},
        {"stride without a position",
         [](tools::SMeshFileRecord& f)
         {
             // Eight bytes per vertex cannot hold a three-float position, so the stride is
             // refused.
             f.stride = 8;
             f.vertexCount = 9;
         },
         "FEHLER in CVMesh::LoadMesh(): Vertexgröße 8 zu klein"},
        {"no vertices",
         [](tools::SMeshFileRecord& f)
         {
             f.vertices.clear();
             f.root.subsets.clear();
             f.root.children.clear();
             f.root.hasTree = false;
         },
         "FEHLER in CVMesh::LoadMesh(): konnte VB nicht erstellen!"},
        {"index beyond the vertex count",
         [](tools::SMeshFileRecord& f)
         {
             f.root.children[1].subsets[0].indices[2] = 9;
             f.root.children[1].hasTree = false; // nothing to build a tree from
         },
         "FEHLER in CVMesh::LoadMesh(): Index 9 außerhalb von 9 Vertices"},
        {"vertex range beyond the buffer",
         [](tools::SMeshFileRecord& f) { f.root.subsets[0].vertexStart = 1; },
         "FEHLER in CVMesh::LoadMesh(): Vertexbereich von Subset 0"},
        {"face count not the subsets' sum", [](tools::SMeshFileRecord& f) { f.root.faceCount = 2; },
         "FEHLER in CVMesh::LoadMesh(): 2 Flächen, aber 1 in den Subsets"},
        {"subset face count beyond the bytes",
         [](tools::SMeshFileRecord& f)
         {
             // The log line names 0x7FFFFFFF as 2147483647 faces.
             f.root.subsets[0].faceCount = 0x7FFFFFFFu;
             f.root.faceCount = 0x7FFFFFFFu;
         },
         "FEHLER in CVMesh::LoadMesh(): 2147483647 Flächen, aber nur"},
        {"subset count beyond the bytes",
         [](tools::SMeshFileRecord& f)
         {
             f.root.subsets.resize(1);
             f.root.children.clear();
             f.root.childCount = 0;
             f.root.hasTree = false;
             // the count is patched into the bytes below
         },
         nullptr},
        {"negative child count", [](tools::SMeshFileRecord& f) { f.root.childCount = -1; },
         "FEHLER in CVMesh::LoadMesh(): -1 Kindknoten"},
        {"child count beyond the bytes", [](tools::SMeshFileRecord& f) { f.root.childCount = 1000000; },
         "FEHLER in CVMesh::LoadMesh(): 1000000 Kindknoten"},
        {"damaged material record",
         [](tools::SMeshFileRecord& f)
         {
             f.materials = {PlainMaterial(1.0f)};
             f.materials[0].record.version = 7.0f;
         },
         "FEHLER in CVMesh::LoadMesh(): Material 0 fehlerhaft"},
        {"damaged animation record",
         [](tools::SMeshFileRecord& f) { f.root.children[0].animation.keys.clear(); },
         "FEHLER in CVMeshAnimation::LoadNode(): 0: ungültige Schlüsselanzahl"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        tools::SMeshFileRecord file = ThreeNodeFile();
        c.damage(file);
        CVFileInMemory stream;
        Serialize(stream, file);
        if (!c.line) // subset count: offset of the root's subset count after header, vertices, materials
        {
            const uint32_t offset = 16 + 9 * 12 + 4 + 4;
            // 0x10000000 is 268435456, the subset count that the expected log line names.
            const uint32_t huge = 0x10000000u;
            std::memcpy(stream.data + offset, &huge, 4);
        }
        CVMesh mesh;
        // Every damaged file must be refused, leave no live device resource after Release, and
        // leave the global material manager empty.
        EXPECT_EQ(mesh.LoadMesh(stream), 0);
        mesh.Release();
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
        if (c.line)
            EXPECT_EQ(CountLog(c.line), 1) << "log: " << (Log().empty() ? "" : Log().back());
        else
            EXPECT_EQ(CountLog("FEHLER in CVMesh::LoadMesh(): 268435456 Subsets, aber nur"), 1);
        EXPECT_TRUE(g_MaterialManager.materials.empty());
    }
}

TEST_F(MeshFile, DamagedTreeRecordRefusesTheFile)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    CVFileInMemory stream;
    Serialize(stream, file);
    // The root's has-tree byte follows header, name "R", one subset and its indices.
    const uint32_t hasTree = 16 + 9 * 12 + 4 + 16 + 6 + 20 + 6;
    // These asserts check that the offset lands on the has-tree flag 1 followed by the tree
    // version 3, so a layout change fails here instead of patching the wrong bytes.
    ASSERT_EQ(stream.data[hasTree], 1);
    ASSERT_EQ(stream.data[hasTree + 1], 3);        // the tree record's version byte
    stream.data[hasTree + 1 + 1 + 4 + 60] = 0;     // the root node claims neither triangle ...
    stream.data[hasTree + 1 + 1 + 4 + 60 + 1] = 0; // ... nor children
    CVMesh mesh;
    EXPECT_EQ(mesh.LoadMesh(stream), 0);
    EXPECT_EQ(CountLog("FEHLER in CVMesh::LoadMesh(): Kollisionsbaum fehlerhaft"), 1);
    mesh.Release();
}

TEST_F(MeshFile, NestingIsAcceptedUpToTheLimitAndRefusedBeyond)
{
    // A chain exactly kMaxNodeDepth deep loads and has depth + 1 animation nodes counting the
    // root; one level deeper is refused with the nesting log line.
    for (int depth : {CVBaseMesh::kMaxNodeDepth, CVBaseMesh::kMaxNodeDepth + 1})
    {
        SCOPED_TRACE(depth);
        tools::SMeshFileRecord file = ThreeNodeFile();
        file.root.children.clear();
        tools::SMeshNodeRecord* node = &file.root;
        for (int i = 0; i < depth; ++i)
        {
            tools::SMeshNodeRecord child;
            child.hasTree = false;
            node->children.push_back(child);
            node = &node->children.back();
        }
        CVMesh mesh;
        const int expected = depth <= CVBaseMesh::kMaxNodeDepth ? 1 : 0;
        EXPECT_EQ(Load(mesh, file), expected);
        if (expected)
            EXPECT_EQ(mesh.GetAnimation()->GetNodeCount(), depth + 1);
        else
            EXPECT_EQ(CountLog("FEHLER in CVMesh::LoadMesh(): Knoten zu tief verschachtelt"), 1);
        mesh.Release();
    }
}
