// The node tree: names and renaming, drawing by subset with one matrix per node in pre-order, the
// vertex-buffer binding cache, and the release warning.

#include "tests/engine/mesh/MeshTestSupport.h"

#include <clocale>

using namespace mesh_test;

namespace
{
class MeshTree : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        tools::SMeshFileRecord file = ThreeNodeFile();
        file.root.name = "Rumpf";
        file.root.children[0].name = "Rotor";
        file.root.children[0].children.push_back(Node("Heck", {0, 2, 1}, 9));
        ASSERT_EQ(Load(mesh, file), 1);
        gfx::recording::ClearCalls();
    }
    void TearDown() override
    {
        mesh.Release();
        MeshTest::TearDown();
    }
    CVMesh mesh;
};

std::string World(const math::Matrix& m)
{
    std::string s = "SetTransform(256,{";
    for (int i = 0; i < 16; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%g", m.m[i / 4][i % 4]);
        s += (i ? "," : "") + std::string(number);
    }
    return s + "})";
}
} // namespace

TEST_F(MeshTree, NamesAreLowerCasedAndFoundIgnoringCase)
{
    EXPECT_STREQ(mesh.children[0]->name, "rotor");
    EXPECT_EQ(mesh.HasNode("ROTOR"), 1);
    EXPECT_EQ(mesh.HasNode("heck"), 1);
    EXPECT_EQ(mesh.HasNode("Flosse"), 0);
    EXPECT_EQ(mesh.HasNode(nullptr), 0);
    EXPECT_EQ(mesh.IsName("RUMPF"), 1);
    EXPECT_EQ(mesh.IsName(nullptr), 0);
    mesh.SetName(nullptr);
    EXPECT_EQ(mesh.name, nullptr);
}

TEST_F(MeshTree, OnlyAsciiLettersFoldWhateverTheLocale)
{
    // The dialog toolkit sets the user's locale; in a single-byte one the C library would fold
    // "\xC4" (Ä) to "\xE4" (ä). Where the machine has such a locale the names are tried under it.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const char* latin1 : {"de_DE.ISO-8859-1", "de_DE.iso88591", "de_DE", "en_US.ISO-8859-1"})
        if (std::setlocale(LC_CTYPE, latin1))
            break;
    mesh.children[1]->SetName("\xC4rger");
    EXPECT_STREQ(mesh.children[1]->name, "\xC4rger");
    EXPECT_EQ(mesh.HasNode("\xC4RGER"), 1);
    EXPECT_EQ(mesh.HasNode("\xE4rger"), 0);
    EXPECT_EQ(mesh.children[1]->IsName("\xE4RGER"), 0);
    mesh.children[1]->SetName("\xD6L"); // Ö stays as it is, the L folds
    EXPECT_STREQ(mesh.children[1]->name, "\xD6l");
    std::setlocale(LC_CTYPE, before.c_str());
}

TEST_F(MeshTree, RenameChangesOnlyTheFirstMatchAndRefusesNamesInUse)
{
    struct Case
    {
        const char* from;
        const char* to;
        int result;
    };
    const Case cases[] = {
        {"Heck", "Rotor", 0},   // the new name is taken somewhere in the tree
        {"Flosse", "Neu", 0},   // no node has the old name
        {nullptr, "Neu", 0},    // no old name
        {"HECK", "Schwanz", 1}, // a grandchild, found through its parent
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesh.RenameNode(c.from, c.to), c.result) << (c.from ? c.from : "null") << " -> " << c.to;
    EXPECT_STREQ(mesh.children[0]->children[0]->name, "schwanz");
    EXPECT_STREQ(mesh.children[0]->name, "rotor");

    // Two nodes of the same name: only the first in depth-first order changes.
    mesh.children[1]->SetName("schwanz");
    EXPECT_EQ(mesh.RenameNode("schwanz", "erster"), 1);
    EXPECT_STREQ(mesh.children[0]->children[0]->name, "erster");
    EXPECT_STREQ(mesh.children[1]->name, "schwanz");
}

TEST_F(MeshTree, RenderDrawsOneSubsetOfEveryNodeWithItsMatrixInPreOrder)
{
    // Node order: R, A (rotor), A's child (heck), B.
    const math::Matrix matrices[4] = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0),
                                      Translation(4, 0, 0)};
    // A has no subset 1, B's is empty: they draw nothing, but the cursor still moves past them.
    mesh.subsets[0].FaceCount = 1;
    mesh.Render(0, matrices);
    const std::vector<std::string> expected = {
        "SetFVF(2)",       "SetStreamSource(0,vb1,0,12)",       World(matrices[0]),
        "SetIndices(ib1)", "DrawIndexedPrimitive(4,0,0,9,0,1)", World(matrices[1]),
        "SetIndices(ib2)", "DrawIndexedPrimitive(4,0,0,9,0,1)", World(matrices[2]),
        "SetIndices(ib3)", "DrawIndexedPrimitive(4,0,0,9,0,1)", World(matrices[3]),
        "SetIndices(ib4)", "DrawIndexedPrimitive(4,0,0,9,0,1)",
    };
    EXPECT_EQ(gfx::recording::Calls(), expected);

    // Subset 1 exists nowhere; a negative subset neither. The buffer stays bound.
    gfx::recording::ClearCalls();
    mesh.Render(1, matrices);
    mesh.Render(-1, matrices);
    EXPECT_TRUE(gfx::recording::Calls().empty());

    // After the cache is reset the next draw binds again.
    CVMesh::ResetVBCache();
    mesh.Render(1, matrices);
    EXPECT_EQ(Calls("SetStreamSource").size(), 1u);
}

TEST_F(MeshTree, RenderSkipsTheNodesWithoutThatSubset)
{
    const math::Matrix matrices[4] = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0),
                                      Translation(4, 0, 0)};
    mesh.children[0]->subsets[0].FaceCount = 0; // A: empty subset
    mesh.Render(0, matrices);
    const std::vector<std::string> worlds = Calls("SetTransform");
    ASSERT_EQ(worlds.size(), 3u);
    EXPECT_EQ(worlds[0], World(matrices[0]));
    EXPECT_EQ(worlds[1], World(matrices[2]));
    EXPECT_EQ(worlds[2], World(matrices[3]));
    mesh.children[0]->subsets[0].FaceCount = 1;
}

TEST_F(MeshTree, RenderSubsetDrawsTheRootsSubsetFromItsFirstIndexWithoutATransform)
{
    tools::SMeshFileRecord file = ThreeNodeFile();
    file.root.children.clear();
    file.root.subsets.resize(4);
    file.root.subsets[3].indices = {0, 1, 2, 3, 4, 5};
    file.root.subsets[3].vertexStart = 0;
    file.root.subsets[3].vertexCount = 6;
    CVMesh terrain;
    ASSERT_EQ(Load(terrain, file), 1);
    gfx::recording::ClearCalls();
    terrain.RenderSubset(3);
    terrain.RenderSubset(1); // no faces
    terrain.RenderSubset(4); // beyond the subsets
    const std::vector<std::string> expected = {"SetFVF(2)", "SetStreamSource(0,vb2,0,12)", "SetIndices(ib6)",
                                               "DrawIndexedPrimitive(4,0,0,6,0,2)"};
    EXPECT_EQ(gfx::recording::Calls(), expected);
    terrain.Release();
}

TEST_F(MeshTree, ReleaseOfAReferredMeshWarnsAndEmptiesIt)
{
    mesh.refCount = 2;
    mesh.Release();
    EXPECT_EQ(CountLog("WARN in CVMesh::Release: Mesh \"rumpf\" still referred 2 times!"), 1);
    EXPECT_EQ(mesh.childCount, 0);
    EXPECT_EQ(mesh.vertexBuffer, nullptr);
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
    mesh.refCount = 0;
}

TEST_F(MeshTree, ReleasedBufferIsNotTakenForTheBoundOne)
{
    const math::Matrix matrices[4] = {Identity(), Identity(), Identity(), Identity()};
    mesh.Render(0, matrices);
    mesh.Release();
    ASSERT_EQ(Load(mesh, ThreeNodeFile()), 1);
    gfx::recording::ClearCalls();
    mesh.Render(0, matrices);
    EXPECT_EQ(Calls("SetStreamSource").size(), 1u);
}
