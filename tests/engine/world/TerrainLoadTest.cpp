// Reading terrain files: the usual terrain, its scaling, the exact record versions, and files
// whose counts, places, subsets or lengths do not add up, which must leave no terrain behind.

#include "tests/engine/world/TerrainTestSupport.h"

#include <cstring>

#include "engine/collision/CVTriangleTree.h"
#include "engine/scene/CVMesh.h"

using namespace terrain_test;

namespace
{

class TerrainLoad : public TerrainTest
{
};

TEST_F(TerrainLoad, UsualTerrainLoadsWithItsGridAndBounds)
{
    CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(PlateauSpec()));
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    EXPECT_EQ(terrain->pagesPerSide, 2);
    EXPECT_EQ(terrain->patchesPerSide, 8);
    EXPECT_EQ(terrain->pages.size(), 4u);
    EXPECT_EQ(CVTerrainManager::s_nPageSize, 256);
    EXPECT_EQ(CVTerrainManager::s_nPatchesPerPage, 16);
    EXPECT_EQ(g_fWaterLevel, 10.0f);
    EXPECT_STREQ(terrain->name, "land");

    // Page (1, 0) holds the patches of rows 0..3 and columns 4..7 of the whole terrain.
    CVTerrainPage* page = terrain->pages[1];
    EXPECT_EQ(page->pageX, 1);
    EXPECT_EQ(page->pageZ, 0);
    EXPECT_EQ(page->grid[0], &terrain->patches[4]);
    EXPECT_EQ(page->grid[3 * 4 + 1], &terrain->patches[3 * 8 + 5]);
    for (int k = 0; k < 64; ++k)
        EXPECT_NE(terrain->patches[k].tree, nullptr) << "patch " << k;

    std::vector<CVSceneObject*> list;
    terrain->CollectPatches(&list);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[16], terrain->pages[1]->grid[0]);
    float box[6];
    EXPECT_EQ(terrain->GetBoundingBox(box), box);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(box[2], 0.0f);
    EXPECT_EQ(box[3], 512.0f);
    EXPECT_EQ(box[5], 512.0f);
    EXPECT_EQ(box[1], 100.0f);
    EXPECT_EQ(box[4], 188.0f); // the far corner, where the last cells slope up to row and column 8

    delete terrain;
    EXPECT_EQ(CVTerrainManager::s_bValid, 0);
}

TEST_F(TerrainLoad, ScalingMovesGeometryBoundsAndWaterLevel)
{
    CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(PlateauSpec()));
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({2, 3, 2});
    EXPECT_EQ(g_fWaterLevel, 30.0f);

    CVTerrainPage* page = terrain->pages[1];
    EXPECT_EQ(page->min.x, 512.0f);
    EXPECT_EQ(page->max.x, 1024.0f);
    EXPECT_EQ(page->min.z, 0.0f);
    EXPECT_EQ(page->max.z, 512.0f);
    EXPECT_FLOAT_EQ(page->min.y, 3.0f * 104.0f);
    EXPECT_FLOAT_EQ(page->max.y, 3.0f * 148.0f); // its far corner: row 4, column 8

    // The first patch of that page: x 512..640, z 0..128 after scaling; its box shrunk by 0.97.
    CVTerrainPatch* patch = page->grid[0];
    EXPECT_FLOAT_EQ(patch->min.x, 512.0f);
    EXPECT_FLOAT_EQ(patch->max.x, 640.0f);
    EXPECT_FLOAT_EQ(patch->max.z, 128.0f);
    EXPECT_FLOAT_EQ(patch->worldBox->center.x, 576.0f);
    EXPECT_FLOAT_EQ(patch->worldBox->halfExtents.x, 64.0f * 0.97f);
    // The mesh now holds world positions: the tree over it answers in world units.
    math::Vector3 p{520.0f, 0.0f, 10.0f};
    EXPECT_NE(patch->tree->GetHeights(&p, 1, nullptr) & 1, 0);
    EXPECT_FLOAT_EQ(p.y, 3.0f * 104.0f);

    // Scaling again goes from the current scale, not from the stored one.
    terrain->SetScale({1, 1, 1});
    EXPECT_FLOAT_EQ(g_fWaterLevel, 10.0f);
    EXPECT_FLOAT_EQ(page->grid[0]->max.x, 320.0f);
    delete terrain;
}

TEST_F(TerrainLoad, AFailedLockWhileScalingLeavesTheMatrixTellingWhereTheVerticesAre)
{
    // The page's first lock brings its mesh to page space; the second, which would bring it to
    // world space, fails. With `times` 1 the mesh goes back to its stored place, with 2 it stays
    // in page space; either way the next scaling starts from what the vertices really carry.
    for (const int times : {1, 2})
    {
        SCOPED_TRACE(times);
        CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(PlateauSpec()));
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        CVTerrainPage* page = terrain->pages[1]; // stored at x 256..512: a translation of 256
        const math::Matrix stored = page->matrix;
        ASSERT_EQ(stored._41, 256.0f);
        const math::Vector3 big{2, 3, 2};
        gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall, times, 1);
        page->SetScale(&big);
        EXPECT_EQ(page->grid[0]->tree, nullptr); // no collision while it is not in place
        math::Matrix expected = stored;
        if (times == 2)
            math::MatrixIdentity(&expected);
        EXPECT_EQ(std::memcmp(&page->matrix, &expected, sizeof expected), 0);

        const math::Vector3 one{1, 1, 1};
        page->SetScale(&one);
        math::Vector3 p{266.0f, 500.0f, 10.0f};
        EXPECT_EQ(terrain->GetHeights(&p, 1, nullptr), 1);
        EXPECT_FLOAT_EQ(p.y, PlateauHeight(266.0f, 10.0f));
        EXPECT_FLOAT_EQ(page->grid[0]->min.x, 256.0f);
        delete terrain;
    }
}

TEST_F(TerrainLoad, AHugePageSizeGivesPageBoundsBeyondTheIntRange)
{
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.patchesPerPageSide = 2;
    tools::STerrainFileRecord record = tools::MakeHeightfieldTerrain(spec);
    record.pageSize = 1 << 30;
    CVTerrainManager* terrain = Load(record);
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({1, 1, 1});
    CVTerrainPage* page = terrain->pages[3]; // page (1, 1)
    ASSERT_EQ(page->pageX, 1);
    ASSERT_EQ(page->pageZ, 1);
    EXPECT_EQ(page->min.x, 1073741824.0f);
    EXPECT_EQ(page->max.x, 2147483648.0f);
    EXPECT_EQ(page->min.z, 1073741824.0f);
    EXPECT_EQ(page->max.z, 2147483648.0f);
    EXPECT_EQ(page->matrix._41, 1073741824.0f);
    delete terrain;
}

TEST_F(TerrainLoad, RecordVersionsAreComparedExactly)
{
    struct Case
    {
        const char* what;
        float version;
        bool accepted;
        const char* logLine; // null: no line expected
    };
    const Case cases[] = {
        {"header", 1.0f, true, nullptr},
        {"header", 1.1f, false, nullptr},
        {"header", 0.99999994f, false, nullptr},
        {"page", 1.2f, true, nullptr},
        {"page", 1.1f, false,
         "FEHLER in CVTerrainPage::CVTerrainPage(): 1.100000 Falsche Dateiversion, benötigt: 1.200000"},
        {"page", 1.0f, false,
         "FEHLER in CVTerrainPage::CVTerrainPage(): 1.000000 Falsche Dateiversion, benötigt: 1.200000"},
        {"patch", 1.1f, true, nullptr},
        {"patch", 1.0f, false, "FEHLER in CVTerrainPatch::LoadPatch(): Falsche Dateiversion"},
        {"patch", 1.2f, false, "FEHLER in CVTerrainPatch::LoadPatch(): Falsche Dateiversion"},
    };
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.pagesPerSide = 1;
    spec.patchesPerPageSide = 2;
    for (const Case& c : cases)
    {
        tools::STerrainFileRecord record = tools::MakeHeightfieldTerrain(spec);
        if (std::string(c.what) == "header")
            record.version = c.version;
        else if (std::string(c.what) == "page")
            record.pages[0].version = c.version;
        else
            record.patches[3].version = c.version;
        const int before = static_cast<int>(Log().size());
        CVTerrainManager* terrain = Load(record);
        EXPECT_EQ(CVTerrainManager::s_bValid, c.accepted ? 1 : 0) << c.what << " " << c.version;
        const std::vector<std::string> log = Log();
        const std::vector<std::string> added(log.begin() + before, log.end());
        // A refused file ends with the line that names it.
        const std::string named =
            "FEHLER in CVTerrainManager::CVTerrainManager(): Terrain land.vtr konnte nicht "
            "geladen werden";
        if (c.logLine)
        {
            EXPECT_EQ(added, (std::vector<std::string>{c.logLine, named})) << c.what << " " << c.version;
        }
        else if (!c.accepted)
        {
            EXPECT_EQ(added, std::vector<std::string>{named}) << c.what << " " << c.version;
        }
        if (!c.accepted)
        {
            EXPECT_TRUE(terrain->pages.empty());
            EXPECT_EQ(terrain->patches, nullptr);
        }
        delete terrain;
    }
}

TEST_F(TerrainLoad, MissingFileOrEntryLeavesNoTerrain)
{
    CVTerrainManager missing("nowhere");
    EXPECT_EQ(CVTerrainManager::s_bValid, 0);
    EXPECT_EQ(CountLog("FEHLER in CVTerrainManager::CVTerrainManager() beim Laden des Terrains"), 1);

    CVFileInMemory other;
    other.Write("abc", 3);
    ASSERT_TRUE(tools::SaveMeshLibrary("other.vtr", other, "NotTerrain"));
    CVTerrainManager wrongEntry("other");
    EXPECT_EQ(CVTerrainManager::s_bValid, 0);
    EXPECT_EQ(CountLog("FEHLER in CVTerrainManager::CVTerrainManager() beim Laden des Terrains"), 2);
}

// A file whose numbers do not add up is refused with a log line, leaves neither pages nor
// patches, and hands back every buffer and material it had taken.
TEST_F(TerrainLoad, InconsistentFilesAreRefusedWhole)
{
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.pageMaterial = tools::SMaterialRecord{};
    spec.pageMaterial->hasMaterial = true;
    struct Case
    {
        const char* what;
        void (*damage)(tools::STerrainFileRecord&);
        const char* logStart;
    };
    const Case cases[] = {
        {"no pages", [](tools::STerrainFileRecord& r) { r.pagesPerSide = 0; },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"M of 0", [](tools::STerrainFileRecord& r) { r.patchesPerPageSide = 0; },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"P not N x M", [](tools::STerrainFileRecord& r) { r.patchesPerSide = 7; },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"patches per page", [](tools::STerrainFileRecord& r) { r.patchesPerPage = 17; },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"patch size 0", [](tools::STerrainFileRecord& r) { r.patchSize = 0; },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"huge grid",
         [](tools::STerrainFileRecord& r)
         {
             r.pagesPerSide = 40000;
             r.patchesPerSide = 160000;
         },
         "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter"},
        {"page outside", [](tools::STerrainFileRecord& r) { r.pages[3].pageX = 2; },
         "FEHLER in CVTerrainPage::CVTerrainPage(): Seite (2, 1) liegt außerhalb des Gitters"},
        {"negative page", [](tools::STerrainFileRecord& r) { r.pages[0].pageZ = -1; },
         "FEHLER in CVTerrainPage::CVTerrainPage(): Seite (0, -1) liegt außerhalb des Gitters"},
        {"page twice",
         [](tools::STerrainFileRecord& r)
         {
             r.pages[2].pageX = 1;
             r.pages[2].pageZ = 0;
         },
         "FEHLER in CVTerrainPage::CVTerrainPage(): Seite (1, 0) doppelt"},
        {"subset beyond", [](tools::STerrainFileRecord& r) { r.patches[9].subset = 16; },
         "FEHLER in CVTerrainPatch::LoadPatch(): Subset 16 außerhalb der Tabelle"},
        {"negative subset", [](tools::STerrainFileRecord& r) { r.patches[9].subset = -1; },
         "FEHLER in CVTerrainPatch::LoadPatch(): Subset -1 außerhalb der Tabelle"},
        {"water patch refused",
         [](tools::STerrainFileRecord& r)
         {
             r.patches[5].water = tools::WaterQuad({0, 0, 0}, {1, 0, 1});
             r.patches[5].water->version = 0.5f;
         },
         "FEHLER in CVTerrainPatch::LoadPatch(): Wasser-Patch fehlerhaft"},
    };
    for (const Case& c : cases)
    {
        tools::STerrainFileRecord record = tools::MakeHeightfieldTerrain(spec);
        c.damage(record);
        const int before = CountLog(c.logStart);
        CVTerrainManager* terrain = Load(record);
        EXPECT_EQ(CVTerrainManager::s_bValid, 0) << c.what;
        EXPECT_TRUE(terrain->pages.empty()) << c.what;
        EXPECT_EQ(terrain->patches, nullptr) << c.what;
        EXPECT_EQ(CountLog(c.logStart) - before, 1) << c.what;
        delete terrain;
        EXPECT_TRUE(g_MaterialManager.materials.empty()) << c.what;
        EXPECT_EQ(gfx::recording::LiveResources(), 0) << c.what;
    }
}

TEST_F(TerrainLoad, TruncatedFilesAreRefusedAtEveryLength)
{
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.pagesPerSide = 1;
    spec.patchesPerPageSide = 2;
    spec.cellsPerPatchSide = 1;
    spec.pageWater = true;
    spec.waterLevel = 200.0f;
    spec.terrainMaterial = tools::SMaterialRecord{};
    CVFileInMemory whole;
    tools::WriteTerrainFile(whole, tools::MakeHeightfieldTerrain(spec));
    {
        CVTerrainManager terrain;
        ASSERT_EQ(LoadBytes(terrain, whole), 1);
    }
    // Every cut drops the tail material's flag or more; the flag alone reads as 0 past the end.
    for (uint32_t length = 0; length + 1 < whole.size; length += 7)
    {
        CVFileInMemory cut;
        mesh_test::CopyPrefix(cut, whole, length);
        CVTerrainManager terrain;
        EXPECT_EQ(LoadBytes(terrain, cut), 0) << "length " << length;
        EXPECT_EQ(CVTerrainManager::s_bValid, 0) << "length " << length;
        EXPECT_TRUE(terrain.pages.empty()) << "length " << length;
    }
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

TEST_F(TerrainLoad, WaterQuadOfAPageWithoutWaterIsReadPast)
{
    tools::STerrainFileRecord record = tools::MakeHeightfieldTerrain(PlateauSpec());
    record.patches[5].water = tools::WaterQuad({0, 0, 0}, {64, 0, 64});
    CVTerrainManager* terrain = Load(record);
    EXPECT_EQ(CVTerrainManager::s_bValid, 1);
    EXPECT_EQ(terrain->patches[5].waterPatch, nullptr);
    EXPECT_NE(terrain->patches[6].tree, nullptr);
    delete terrain;
}

TEST_F(TerrainLoad, ZeroScalesAndASingularMatrixGiveNoHeightAndNoCrash)
{
    // A stored scale of 0: the water level cannot be rescaled and stays; the rest scales.
    tools::STerrainFileRecord zeroScale = tools::MakeHeightfieldTerrain(PlateauSpec());
    zeroScale.scale = {0, 0, 0};
    CVTerrainManager* terrain = Load(zeroScale);
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({2, 2, 2});
    EXPECT_EQ(g_fWaterLevel, 10.0f);
    EXPECT_EQ(CountLog("WARNUNG in CVTerrainManager::SetScale(): gespeicherte Skalierung ist 0"), 1);
    // A new scale of 0 would flatten the pages beyond repair: refused.
    terrain->SetScale({1, 0, 1});
    EXPECT_EQ(CountLog("FEHLER in CVTerrainManager::SetScale(): Skalierung"), 1);
    EXPECT_EQ(terrain->scale.y, 2.0f);
    delete terrain;

    // A page stored with scale 0 cannot place a point before scaling: no height.
    tools::STerrainFileRecord zeroPage = tools::MakeHeightfieldTerrain(PlateauSpec());
    zeroPage.pages[0].scale = {0, 0, 0};
    terrain = Load(zeroPage);
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    math::Vector3 p{10, 500, 10};
    EXPECT_EQ(terrain->GetHeights(&p, 1, nullptr), 1);
    EXPECT_EQ(p.y, 10.0f);
    delete terrain;

    // A singular page matrix: the page keeps its stored geometry but has no trees.
    tools::STerrainFileRecord singular = tools::MakeHeightfieldTerrain(PlateauSpec());
    std::memset(&singular.pages[0].matrix, 0, sizeof(math::Matrix));
    terrain = Load(singular);
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({1, 1, 1});
    EXPECT_EQ(CountLog("FEHLER in CVTerrainPage::SetScale(): Matrix der Seite (0, 0) ist singulär"), 1);
    EXPECT_EQ(terrain->pages[0]->grid[0]->tree, nullptr);
    EXPECT_NE(terrain->pages[1]->grid[0]->tree, nullptr);
    p = {10, 500, 10};
    terrain->GetHeights(&p, 1, nullptr);
    EXPECT_EQ(p.y, 10.0f);
    delete terrain;
}

TEST_F(TerrainLoad, TerrainWideWaterOwnsTheWaterHeightWhileItLives)
{
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.terrainWater = true;
    spec.waterAlpha = 128;
    CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(spec));
    ASSERT_NE(terrain->water, nullptr);
    EXPECT_EQ(terrain->water->patchCount, 400);
    EXPECT_EQ(terrain->water->slotCount, 400);
    EXPECT_EQ(g_pWaterHeight, &terrain->water->world._42);
    EXPECT_EQ(*g_pWaterHeight, 10.0f);
    EXPECT_EQ(terrain->water->amplitude, 0.5f);
    EXPECT_EQ(terrain->water->speed, 0.7f);
    // Column by column: the second quad is the first one's neighbour in z.
    EXPECT_EQ(terrain->water->patchList[0]->vertices[3].position.x, -7680.0f);
    EXPECT_EQ(terrain->water->patchList[1]->vertices[3].position.z, -6912.0f);

    terrain->SetScale({1, 2, 1});
    EXPECT_EQ(terrain->water->baseHeight, 20.0f);
    delete terrain;
    EXPECT_EQ(g_pWaterHeight, &g_fWaterLevel);
}

TEST_F(TerrainLoad, PageWaterQuadsReachTheBuffer)
{
    tools::SHeightfieldTerrain spec = PlateauSpec();
    spec.pageWater = true;
    spec.waterLevel = 115.0f; // above the plateaus of rows 0 and 1 of the whole terrain
    CVTerrainManager* terrain = Load(tools::MakeHeightfieldTerrain(spec));
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    CVWaterManager* water = terrain->pages[0]->water;
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->patchCount, 8);
    EXPECT_EQ(water->slotCount, 8);
    EXPECT_EQ(water->amplitude, 0.4f);
    EXPECT_EQ(water->speed, 0.8f);
    EXPECT_EQ(terrain->patches[0].waterPatch, water->patchList[0]);
    EXPECT_EQ(terrain->pages[2]->water->slotCount, 0); // rows 4..7 lie above the water
    delete terrain;
}

} // namespace
