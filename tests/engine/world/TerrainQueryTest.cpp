// A loaded terrain at work: the height query (pages, edges, grid row and column, misses, off the
// terrain), drawing the queued patches page by page on the recording device, the water under the
// camera, and the collision of moving 3D objects with the patches.

#include "tests/engine/world/TerrainTestSupport.h"

#include <cstring>

#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVCamera.h"
#include "engine/scene/CVMesh.h"
#include "engine/world/CVWorldTree.h"
#include "tests/engine/object/ObjectTestSupport.h"

using namespace terrain_test;

namespace
{

// Each test starts with the plateau terrain loaded as "land" at unit scale, and the fixture
// deletes it in TearDown. A test that swaps in another terrain deletes the old one first and
// reassigns this pointer, so exactly one terrain is deleted at the end.
class TerrainQuery : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        terrain = Load(tools::MakeHeightfieldTerrain(PlateauSpec()));
        // s_bValid is a static flag, so it is checked right after construction, before any test
        // reaches into pages or patches.
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        terrain->SetScale({1, 1, 1});
    }
    void TearDown() override
    {
        delete terrain;
        TerrainTest::TearDown();
    }

    // The query starts at y 500, above every plateau (they lie between 100 and about 141). For the
    // single point GetHeights returns 1 and overwrites y: with the ground height on the terrain,
    // or with the water level of 10 off it.
    float HeightAt(float x, float z, float startY = 500.0f)
    {
        math::Vector3 p{x, startY, z};
        EXPECT_EQ(terrain->GetHeights(&p, 1, nullptr), 1);
        return p.y;
    }

    CVTerrainManager* terrain = nullptr;
};

TEST_F(TerrainQuery, HeightComesFromThePatchUnderThePoint)
{
    struct Case
    {
        const char* what;
        float x, z;
        float height;
    };
    // Heights follow 100 + 10 * floor(z / 64) + floor(x / 64). For example, (326, 200) gives 100 +
    // 30 + 5 = 135, (256, 10) gives 104 and (10, 256) gives 140. The terrain covers 0 up to but
    // not including 512, so x 512, x -0.5 and z 600 all get the water level, 10.
    const Case cases[] = {
        {"first patch", 10, 10, 100},
        // Page (1, 0), page-local x 70 and z 200: its grid row 3, column 1 (global column 5).
        {"page (1, 0) row 3 column 1", 256 + 70, 200, 135},
        {"on page 0's max x: the next page", 256, 10, 104},
        {"on page 0's max z: the page above", 10, 256, 140},
        {"on the terrain's max x: off", 512, 10, 10},
        {"below min x: off", -0.5f, 10, 10},
        {"beyond max z: off", 10, 600, 10},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HeightAt(c.x, c.z), c.height) << c.what;
}

TEST_F(TerrainQuery, TriangleOutputHoldsTheGroundUnderThePoint)
{
    // The point lies inside the flat part of the patch at row 3, column 5. Its cells are 16 units
    // wide, so every corner of the triangle found is at 135 and within 16 of the point in x and z.
    math::Vector3 p{326, 500, 200};
    // The -1 sentinels show which corners the query wrote and which it left alone.
    math::Vector3 triangle[3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    terrain->GetHeights(&p, 1, triangle);
    for (const math::Vector3& corner : triangle)
    {
        EXPECT_FLOAT_EQ(corner.y, 135.0f);
        EXPECT_NEAR(corner.x, 326.0f, 16.0f);
        EXPECT_NEAR(corner.z, 200.0f, 16.0f);
    }

    // Off the terrain: the static water level, the triangle left alone, even while a water
    // surface stands elsewhere.
    float bobbing = 99.0f;
    // A different value behind g_pWaterHeight shows that the off-terrain answer is 10, the spec's
    // water level, and not the 99 stored here.
    g_pWaterHeight = &bobbing;
    p = {-100, 500, -100};
    triangle[0] = {-1, -1, -1};
    terrain->GetHeights(&p, 1, triangle);
    // The pointer is restored before any expectation, because TearDown fails the test if
    // g_pWaterHeight no longer points at g_fWaterLevel.
    g_pWaterHeight = &g_fWaterLevel;
    EXPECT_EQ(p.y, 10.0f);
    EXPECT_EQ(triangle[0].x, -1.0f);
}

TEST_F(TerrainQuery, AllPointsAreMeasuredOnThePatchUnderTheFirst)
{
    // The second point lies on another patch: the first point's tree misses it, so it keeps y.
    math::Vector3 points[2] = {{10, 500, 10}, {300, 77, 300}};
    // Both points are measured against the patch under (10, 10). The point (300, 300) lies on page
    // 3, so it is missed and keeps its 77, while the first point gets 100.
    terrain->GetHeights(points, 2, nullptr);
    EXPECT_EQ(points[0].y, 100.0f);
    EXPECT_EQ(points[1].y, 77.0f);
}

class TerrainHole : public TerrainTest
{
};

TEST_F(TerrainHole, AMissKeepsTheHeightUnlessAllOf32PointsMiss)
{
    // Patch 0 keeps only its first cell: the rest of it is a hole.
    tools::STerrainFileRecord record = tools::MakeHeightfieldTerrain(PlateauSpec());
    // Subset 0 of page 0's mesh is patch 0. Six indices are two triangles, so only one cell is
    // left, and the point (40, 40) falls in the hole.
    std::vector<uint16_t>& indices = record.pages[0].mesh.root.subsets[0].indices;
    indices.resize(6);
    CVTerrainManager* terrain = Load(record);
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({1, 1, 1});

    math::Vector3 p{40, 500, 40};
    EXPECT_EQ(terrain->GetHeights(&p, 1, nullptr), 1);
    EXPECT_EQ(p.y, 500.0f);

    // The x values run from 40 to 71, so the last eight points cross into the next patch. They are
    // still measured on the first point's patch, so all 32 miss, and each one then gets the water
    // level, 10, instead of keeping 500.
    math::Vector3 many[32];
    for (int i = 0; i < 32; ++i)
        many[i] = {40.0f + static_cast<float>(i), 500.0f, 40.0f};
    terrain->GetHeights(many, 32, nullptr);
    for (const math::Vector3& q : many)
        EXPECT_EQ(q.y, 10.0f);
    // This terrain is not the fixture's, so the test deletes it itself.
    delete terrain;
}

TEST_F(TerrainQuery, EachQueuedPatchIsDrawnOncePageByPage)
{
    CVTerrainPage* page0 = terrain->pages[0];
    CVTerrainPage* page3 = terrain->pages[3];
    // The world tree marks a patch once for every cell it lies in.
    for (int i = 0; i < 5; ++i)
        page0->grid[3]->SetVisible();
    page3->grid[0]->SetVisible();
    page0->grid[1]->SetVisible();
    EXPECT_EQ(page0->queueCount, 2);
    EXPECT_EQ(page0->grid[3]->visible, 1);

    gfx::recording::ClearCalls();
    math::Vector3 eye{0, 0, 0};
    // There is one indexed draw per queued patch. Rendering clears each patch's visible and queued
    // flags and the page's count.
    EXPECT_EQ(terrain->Render(&eye), 3 * 32); // 16 cells of two triangles per patch
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 3u);
    EXPECT_EQ(page0->queueCount, 0);
    EXPECT_EQ(page0->grid[3]->visible, 0);
    EXPECT_EQ(page0->grid[3]->queued, 0);

    const std::vector<std::string>& calls = gfx::recording::Calls();
    ASSERT_GE(calls.size(), 3u);
    // The recorded sequence opens by turning render state 137 off and setting the vertex format,
    // and closes by turning state 137 back on, so the state is restored for whatever draws next.
    EXPECT_EQ(calls[0], "SetRenderState(137,0)");
    EXPECT_EQ(calls[1], "SetFVF(578)");
    EXPECT_EQ(calls.back(), "SetRenderState(137,1)");
    // Texture stage 1 and sampler 0 are each changed once before the patches and set back once
    // after them, in that order.
    const std::vector<std::string> stage1 = Calls("SetTextureStageState(1,1,");
    EXPECT_EQ(stage1,
              (std::vector<std::string>{"SetTextureStageState(1,1,5)", "SetTextureStageState(1,1,1)"}));
    EXPECT_EQ(Calls("SetSamplerState(0,1,"),
              (std::vector<std::string>{"SetSamplerState(0,1,3)", "SetSamplerState(0,1,1)"}));

    // Drawn and emptied: the next frame draws nothing until the tree marks patches again.
    gfx::recording::ClearCalls();
    // The queue was emptied by the first Render, so nothing is drawn until patches are marked
    // again.
    EXPECT_EQ(terrain->Render(&eye), 0);
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
}

TEST_F(TerrainQuery, AnInvalidTerrainDrawsNothing)
{
    // The flag is static and shared by all tests. Render then returns 0 without a single device
    // call and logs once. The flag is reset afterwards so later tests and the fixture's delete see
    // a valid terrain.
    CVTerrainManager::s_bValid = 0;
    terrain->pages[0]->grid[0]->SetVisible();
    gfx::recording::ClearCalls();
    EXPECT_EQ(terrain->Render(nullptr), 0);
    EXPECT_TRUE(gfx::recording::Calls().empty());
    EXPECT_EQ(CountLog("Terrain ungültig!"), 1);
    CVTerrainManager::s_bValid = 1;
}

TEST_F(TerrainQuery, WideWaterFollowsTheCameraInWholeQuads)
{
    delete terrain;
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.terrainWater = true;
    terrain = Load(tools::MakeHeightfieldTerrain(spec));
    // With terrainWater set, the loaded terrain carries a water object, which RenderWater places
    // around the camera.
    ASSERT_NE(terrain->water, nullptr);
    const math::Vector3 saved = g_pCamera->position;
    // For a camera at x -100 and z 1000, the water's world offset comes out at x 0 and z 768. The
    // camera is restored before the checks.
    g_pCamera->position = {-100, 50, 1000};
    gfx::recording::ClearCalls();
    terrain->RenderWater(50);
    g_pCamera->position = saved;
    EXPECT_EQ(terrain->water->world._41, 0.0f);
    EXPECT_EQ(terrain->water->world._43, 768.0f);
    // The draw uses 1600 vertices and 800 triangles, which is 400 quads of four vertices and two
    // triangles each.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,1600,0,800)"}));
}

class TerrainShadow : public TerrainTest
{
};

TEST_F(TerrainShadow, CornersDropOntoThePatchAndStayAboveWater)
{
    // A slope, so that every corner that hits has a height of its own: y = 100 + x.
    tools::SHeightfieldTerrain spec;
    // On this slope every corner that hits the ground gets 100 + its x, so each corner's source
    // can be told apart by its height.
    spec.height = [](float x, float) { return 100.0f + x; };
    CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(spec));
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({1, 1, 1});
    CVTerrainPatch* patch = terrain->pages[0]->grid[0]; // x, z 0..64
    struct Case
    {
        const char* what;
        float xs[6];
        float water;
        float expected[6];
    };
    // A corner off the patch (negative x) borrows a neighbour's height: corners 0 and 5 take
    // corner 1's height of 120, and corner 2 takes corner 0's 110. When all six miss, each takes
    // corner 0's starting y of 300. With water at 125, the grounds at 110 and 120 are lifted to
    // 125, and the higher ones are kept.
    const Case cases[] = {
        {"all on the patch", {10, 20, 30, 40, 45, 10}, 0, {110, 120, 130, 140, 145, 110}},
        {"0 and 5 off: they take corner 1's", {-50, 20, 30, 40, 45, -50}, 0, {120, 120, 130, 140, 145, 120}},
        {"2 off: it takes corner 0's", {10, 20, -50, 40, 45, 10}, 0, {110, 120, 110, 140, 145, 110}},
        {"all off: corner 0's own height", {-50, -60, -70, -80, -90, -50}, 0, {300, 300, 300, 300, 300, 300}},
        {"below the water: lifted", {10, 20, 30, 40, 45, 10}, 125, {125, 125, 130, 140, 145, 125}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        math::Vector3 corners[6];
        for (int i = 0; i < 6; ++i)
            corners[i] = {c.xs[i], 300.0f + static_cast<float>(i), 20.0f};
        // The corners are fitted against g_fWaterLevel, which is reset to 0 after the loop.
        g_fWaterLevel = c.water;
        patch->FitShadowCorners(corners);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(corners[i].y, c.expected[i], 1e-3f) << "corner " << i;
    }
    g_fWaterLevel = 0.0f;
    delete terrain;
}

// Moving 3D objects against the patches, directly and through the world tree.
class TerrainCollision : public object_test::ObjectTest
{
protected:
    // The fixture loads the plateau terrain and a movable 3D object built from the box mesh of
    // size 1.
    void SetUp() override
    {
        ObjectTest::SetUp();
        SaveMesh("box.lib", object_test::BoxMesh(1));
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(PlateauSpec()));
        ASSERT_TRUE(tools::SaveTerrainLibrary("land.vtr", bytes));
        terrain = new CVTerrainManager("land");
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        terrain->SetScale({1, 1, 1});

        tools::SObjectRecord record;
        record.meshFile = "box.lib";
        record.isStatic = 0;
        plane = Read(record);
    }
    void TearDown() override
    {
        Destroy(plane);
        delete terrain;
        g_fWaterLevel = 0.0f;
        ObjectTest::TearDown();
    }

    // Places the 2 x 2 x 2 box with its centre at p, with a swept box of no length.
    void Place(math::Vector3 p)
    {
        plane->position = p;
        plane->Update();
        *plane->sweep->previousBox = *plane->worldBox;
        plane->Update();
        plane->contacts.count = 0;
        plane->contacts.hit = 0;
    }

    CVTerrainManager* terrain = nullptr;
    CV3DObject* plane = nullptr;
};

TEST_F(TerrainCollision, PatchReportsTouchingObjectsWithItselfAsTag)
{
    CVTerrainPatch* patch = terrain->pages[0]->grid[0];
    // The box's centre at 100.5 puts its bottom at 99.5, through the plateau at 100, so it
    // touches. At 110 its bottom is at 109 and clear of the ground.
    Place({30, 100.5f, 30});
    EXPECT_EQ(patch->Collide(plane), 1);
    EXPECT_GT(plane->contacts.count, 0);
    EXPECT_EQ(plane->contacts.tag, patch);
    EXPECT_EQ(plane->contacts.entries[0].tag, patch);
    EXPECT_EQ(plane->contacts.entries[0].triangle[0].y, 100.0f);

    Place({30, 110, 30});
    EXPECT_EQ(patch->Collide(plane), 0);
    EXPECT_EQ(plane->contacts.count, 0);

    // Only 3D objects are tested; a patch without a tree has no contact.
    Place({30, 100.5f, 30});
    // A patch is not a 3D object and a type 3 object is not tested, so both give 0. After Release
    // the patch has no tree and reports no contact.
    EXPECT_EQ(patch->Collide(&terrain->patches[1]), 0);
    CVSceneObject particles;
    particles.type = 3;
    EXPECT_EQ(patch->Collide(&particles), 0);
    patch->Release();
    EXPECT_EQ(patch->Collide(plane), 0);
    EXPECT_EQ(plane->contacts.count, 0);
}

TEST_F(TerrainCollision, APatchTreeWithoutNodesAnswersAsItsMeshTree)
{
    // The patch keeps only its tree's root box and compact copy; a tree built from the same
    // subset with its nodes must give the same contacts, boxes and heights bit for bit.
    CVTerrainPatch* patch = terrain->pages[0]->grid[0];
    CVTriangleTree* tree = patch->tree;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->left, nullptr);
    EXPECT_EQ(tree->right, nullptr);
    EXPECT_EQ(tree->triangle, nullptr);
    EXPECT_FALSE(tree->IsEmpty());
    CVTriangleTree* nodes = nullptr;
    // GetOBBTree builds the full tree for the patch's subset, with child nodes. The caller owns it
    // and deletes it at the end of the test.
    ASSERT_EQ(patch->page->mesh->GetOBBTree(static_cast<unsigned>(patch->subset), &nodes), 0);
    ASSERT_NE(nodes->left, nullptr);
    EXPECT_EQ(std::memcmp(&tree->box->localBox, &nodes->box->localBox, sizeof(SOBB)), 0);

    CVTriangleTree* meshTree = plane->mesh->GetTriangleTree();
    ASSERT_NE(meshTree, nullptr);
    int touched = 0;
    // The box bottoms are at 99.5, 100, 99.2 and 103. The third box reaches past the patch edge at
    // x 64, and the fourth box clears the ground, so three of the four touch.
    for (const math::Vector3 p : {math::Vector3{30, 100.5f, 30}, math::Vector3{10, 101, 50},
                                  math::Vector3{63.5f, 100.2f, 1}, math::Vector3{40, 104, 40}})
    {
        Place(p);
        SContactList a, b;
        a.Alloc();
        b.Alloc();
        const int hit = nodes->CollideTree(meshTree, plane->worldMatrix, &a);
        // The mesh tree's world box from the full tree's call is kept, to show that the compact
        // tree leaves exactly the same box.
        const SOBB world = meshTree->box->worldBox;
        EXPECT_EQ(tree->CollideTree(meshTree, plane->worldMatrix, &b), hit);
        EXPECT_EQ(std::memcmp(&meshTree->box->worldBox, &world, sizeof(SOBB)), 0);
        EXPECT_EQ(nodes->CollideOBB(&plane->sweep->sweptBox, &a),
                  tree->CollideOBB(&plane->sweep->sweptBox, &b));
        EXPECT_EQ(a.count, b.count);
        // The whole capacity of entries is compared, not only the first count of them.
        EXPECT_EQ(std::memcmp(a.entries, b.entries, SContactList::capacity * sizeof(SContact)), 0);
        touched += hit;

        // Two points are measured from y 0, the second one offset by 0.3 and -0.7, on both trees.
        math::Vector3 heights[2] = {{p.x, 0, p.z}, {p.x + 0.3f, 0, p.z - 0.7f}};
        math::Vector3 again[2] = {heights[0], heights[1]};
        EXPECT_EQ(tree->GetHeights(heights, 2, nullptr), nodes->GetHeights(again, 2, nullptr));
        EXPECT_EQ(std::memcmp(heights, again, sizeof(heights)), 0);
    }
    EXPECT_EQ(touched, 3);
    delete nodes;
}

TEST_F(TerrainCollision, WorldTreePairsTheObjectWithThePatchesUnderIt)
{
    float box[6];
    terrain->GetBoundingBox(box);
    const float span = box[4] - box[1];
    std::vector<CVSceneObject*> objects = {plane};
    terrain->CollectPatches(&objects);
    CVWorldTree tree;
    // The tree is built as in the environment: 2 pages times 4 patches over 2 gives 4, and the
    // tree's height reaches three spans above the terrain's floor.
    tree.Build({box[0], box[1], box[2], box[3], box[1] + 3 * span, box[5]},
               terrain->pagesPerSide * terrain->patchesPerSide / 2, 1, span);
    tree.AddObjects(objects.data(), static_cast<int>(objects.size()));

    // The counter is static because a lambda without captures can serve as the callback. It is
    // reset before each check.
    static int hits = 0;
    hits = 0;
    plane->collisionCallback = [](void*) { ++hits; };
    Place({30, 100.5f, 30});
    tree.UpdateDynamic();
    tree.Collide();
    EXPECT_GT(hits, 0);
    EXPECT_EQ(plane->contacts.hit, 1);

    hits = 0;
    Place({30, 150, 30});
    tree.UpdateDynamic();
    tree.Collide();
    EXPECT_EQ(hits, 0);
}

} // namespace
