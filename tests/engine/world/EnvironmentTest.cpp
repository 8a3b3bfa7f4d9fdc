// The environment manager on the recording device: the world tree of the first update and over a
// terrain, loading, appending and refusing levels and their parts, the update with the client's
// flag, the second draw pass's world matrix, and the release of everything at shutdown.

#include "tests/engine/world/TerrainTestSupport.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVExplosion.h"
#include "engine/world/CVParticleSystem.h"
#include "engine/world/CVSkyBox.h"
#include "engine/world/CVSmokeSystem.h"
#include "engine/world/CVWorldTree.h"
#include "engine/world/CVWorldTreeNode.h"
#include "foundation/CVFileLib.h"
#include "foundation/LevelPath.h"
#include "platform/os/Clock.h"
#include "tests/engine/object/ObjectTestSupport.h"
#include "tools/LevelWriter.h"

namespace
{

// The engine's client: records the events and lets a test act in the update.
class Client : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        // Every event code is recorded in order.
        events.push_back(code);
        // For EE_UPDATE the parameter is an int flag, which onUpdate may clear to stop the timer
        // and object update.
        if (code == EE_UPDATE && onUpdate)
            onUpdate(static_cast<int*>(param));
        if (code == EE_AFTERCOLLISION && afterCollision)
            afterCollision();
        return 0;
    }
    std::vector<int> events;
    std::function<void(int*)> onUpdate;
    std::function<void()> afterCollision;
};

tools::SParticleSystemEntry Smoke(float x)
{
    tools::SParticleSystemEntry entry;
    // Type 1 loads as a CVSmokeSystem, as the cast in the unknown-type test relies on.
    entry.type = 1;
    entry.record->position[0] = x;
    return entry;
}

tools::SObjectRecord Object(const char* name, float x, int isStatic = 1)
{
    tools::SObjectRecord r;
    r.name = name;
    // box.lib is the one-unit box mesh that SetUp saves, so these objects get a real mesh.
    r.meshFile = "box.lib";
    r.position = {x, 0, 0};
    r.isStatic = isStatic;
    return r;
}

// Whether a pass kept the world tree or built a new one is told by a mark on the tree, not by
// its address: a new tree may well be allocated where the old one was. The mark sits in the
// bounds' minimum x, which only the visibility pass reads (it does not run in these updates) and
// which a build sets afresh.
constexpr float kTreeMark = -1234.5f;
void MarkWorldTree()
{
    // The tree must exist and be unmarked, so a mark left from before cannot make WorldTreeMarked
    // pass.
    ASSERT_NE(g_pWorldTree, nullptr);
    ASSERT_NE(g_pWorldTree->bounds[0], kTreeMark);
    g_pWorldTree->bounds[0] = kTreeMark;
}
bool WorldTreeMarked()
{
    return g_pWorldTree && g_pWorldTree->bounds[0] == kTreeMark;
}

tools::SSkyBoxBlock Sky(float size)
{
    tools::SSkyBoxBlock block;
    block.size = size;
    return block;
}

class Environment : public terrain_test::TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        // The manual clock starts at 1000 s of ticks, and the timer is re-initialised after it so
        // it reads from this clock.
        clock_.SetTicks(1000 * os::kPerformanceFrequency);
        g_Timer.Release();
        g_Timer.Init();
        client_ = new Client; // makes g_pEngineManager
        g_MaterialManager.CreateDefaultMaterial();
        g_MeshManager.CreateDefaultMesh();
        SaveMesh("box.lib", object_test::BoxMesh(1));
        // rebuild 1 makes the first Update build the tree, and changed 0 lets tests see a load set
        // it.
        g_EnvironmentManager.rebuild = 1;
        g_EnvironmentManager.changed = 0;
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        // The level is cleared and the flags reset while the client still exists. The client is
        // then deleted and g_pApplication cleared.
        g_EnvironmentManager.ClearLevel();
        g_EnvironmentManager.rebuild = 1;
        g_EnvironmentManager.changed = 0;
        CVParticleSystem::InvalidateDeviceObjects();
        delete client_;
        g_pApplication = nullptr;
        g_Timer.Release();
        TerrainTest::TearDown();
    }

    static void SaveMesh(const char* path, const tools::SMeshFileRecord& record)
    {
        CVFileInMemory bytes;
        tools::WriteMeshFile(bytes, record);
        ASSERT_TRUE(tools::SaveMeshLibrary(path, bytes));
    }

    // "land.vtr": 2 x 2 pages of 2 x 2 patches of 64 units whose ground rises from y 10 at x 0 to
    // 110 at x 256.
    static void SaveLand()
    {
        tools::SHeightfieldTerrain spec;
        spec.patchesPerPageSide = 2;
        // The ground height is 10 at x 0 and 110 at x 256, whatever z is.
        spec.height = [](float x, float) { return 10.0f + 100.0f * x / 256.0f; };
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        ASSERT_TRUE(tools::SaveTerrainLibrary("land.vtr", bytes));
    }

    static int Load(const tools::SLevelFile& level, int clearFirst)
    {
        CVFileInMemory entry;
        tools::WriteLevelEntry(entry, level);
        // Writing leaves the cursor at the end, so it is moved back to the start for LoadLevel to
        // read.
        entry.cursor = entry.data;
        return g_EnvironmentManager.LoadLevel(entry, clearFirst);
    }

    static tools::SLevelTerrain Land()
    {
        tools::SLevelTerrain terrain;
        terrain.name = "land";
        return terrain;
    }

    int LogCount(const std::string& part) const
    {
        int n = 0;
        // Counts lines, not occurrences: a line holding the text twice counts once.
        for (const std::string& line : Log())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    Client* client_ = nullptr;
    os::ManualClock clock_;
    // Declared after clock_, so it installs clock_ as the clock source for the whole test and is
    // undone before clock_ is destroyed.
    os::ScopedClockSource scope_{&clock_};
};

TEST_F(Environment, FirstUpdateWithoutLevelBuildsTheWideTreeAndLaterOnesRefitIt)
{
    g_EnvironmentManager.Update();
    ASSERT_NE(g_pWorldTree, nullptr);
    // Without a terrain the tree spans ±9999.9 on every axis.
    const SWorldBounds wide{-9999.9f, -9999.9f, -9999.9f, 9999.9f, 9999.9f, 9999.9f};
    EXPECT_EQ(g_pWorldTree->bounds, wide);
    EXPECT_EQ(g_pWorldTree->leaves.count, 2); // depth 1: each root a leaf
    // The two roots meet at y 0: the first ends there and the second starts there.
    EXPECT_EQ(g_pWorldTree->roots[0]->bounds[4], 0.0f);
    EXPECT_EQ(g_pWorldTree->roots[1]->bounds[1], 0.0f);
    EXPECT_EQ(g_EnvironmentManager.rebuild, 0);
    EXPECT_EQ(g_EnvironmentManager.changed, 0);
    EXPECT_EQ(client_->events, (std::vector<int>{EE_UPDATE, EE_AFTERCOLLISION}));

    MarkWorldTree();
    g_EnvironmentManager.Update();
    EXPECT_TRUE(WorldTreeMarked()) << "the tree was kept";
    EXPECT_EQ(client_->events,
              (std::vector<int>{EE_UPDATE, EE_AFTERCOLLISION, EE_UPDATE, EE_AFTERCOLLISION}));
}

TEST_F(Environment, TerrainGivesTheTreeItsFloorThreeTimesItsHeightAndItsDepth)
{
    SaveLand();
    tools::SLevelFile level;
    level.terrain = Land();
    level.objects = {Object("a", 40)};
    ASSERT_EQ(Load(level, 1), 1);
    ASSERT_NE(g_pTerrain, nullptr);
    float box[6];
    // box holds min x, y, z then max x, y, z. From the height function, y runs from about 10 to
    // about 110.
    g_pTerrain->GetBoundingBox(box);
    EXPECT_NEAR(box[1], 10.0f, 0.5f);
    EXPECT_NEAR(box[4], 110.0f, 0.5f);

    g_EnvironmentManager.Update();
    ASSERT_NE(g_pWorldTree, nullptr);
    const float span = box[4] - box[1];
    // With a floor of 10 and a span of 100, the top is 10 + 3 * 100 = 310.
    const SWorldBounds expected{box[0], box[1], box[2], box[3], box[1] + 3.0f * span, box[5]};
    EXPECT_EQ(g_pWorldTree->bounds, expected);
    EXPECT_FLOAT_EQ(g_pWorldTree->roots[0]->bounds[4], box[1] + span); // the roots meet at the top
    // Depth (2 pages x 4 patches per side) / 2 = 4: 4^3 leaves per root.
    EXPECT_EQ(g_pWorldTree->leaves.count, 2 * 64);
    // The object and the 16 patches went in: the static object lies in every cell.
    EXPECT_EQ(g_pWorldTree->insideStatic.count, 1 + 16);
}

TEST_F(Environment, ASkyBoxMadeBeforeALoadWithClearGoesUnlessTheLevelHasOne)
{
    for (const bool levelHasSky : {false, true})
    {
        SCOPED_TRACE(levelHasSky ? "level with sky box" : "level without");
        // A sky box made by hand before the load becomes g_pSkyBox.
        CVSkyBox* made = g_EnvironmentManager.CreateSkyBox("rt.bmp", "lf.bmp", "up.bmp", "bt.bmp", "fr.bmp",
                                                           "bk.bmp", 5.0f);
        ASSERT_EQ(g_pSkyBox, made);
        tools::SLevelFile level;
        if (levelHasSky)
            level.skyBox = Sky(7.0f);
        ASSERT_TRUE(tools::SaveLevelFile("level.vlv", level));
        EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1), 1);
        if (levelHasSky)
        {
            ASSERT_NE(g_pSkyBox, nullptr);
            EXPECT_EQ(g_pSkyBox->size, 7.0f);
        }
        else
        {
            EXPECT_EQ(g_pSkyBox, nullptr);
        }
        EXPECT_EQ(g_EnvironmentManager.changed, 1);
        // Cleared so the next pass starts without a sky box or level.
        g_EnvironmentManager.ClearLevel();
    }
}

TEST_F(Environment, LoadingWithoutClearAddsAndReplacesOnlyWhatTheFlagsName)
{
    SaveLand();
    tools::SLevelFile first;
    first.particles = {Smoke(1)};
    first.terrain = Land();
    first.skyBox = Sky(3.0f);
    first.objects = {Object("a", 0)};
    ASSERT_EQ(Load(first, 1), 1);
    CVTerrainManager* terrain = g_pTerrain;
    CVSkyBox* sky = g_pSkyBox;
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(sky, nullptr);

    tools::SLevelFile second;
    tools::SParticleSystemEntry flame;
    flame.type = 3;
    second.particles = {flame};
    second.objects = {Object("b", 5), Object("c", 10)};
    // Without clear, the second file's particles and objects are appended to the first's: types 1
    // then 3, and 1 + 2 objects. The terrain and sky box it does not name keep the same pointers.
    ASSERT_EQ(Load(second, 0), 1);
    EXPECT_EQ(g_nParticleSystems, 2);
    EXPECT_EQ(g_ppParticleSystems[0]->GetType(), 1);
    EXPECT_EQ(g_ppParticleSystems[1]->GetType(), 3);
    EXPECT_EQ(g_3DObjectManager.objects.count, 3);
    EXPECT_EQ(g_pTerrain, terrain);
    EXPECT_EQ(g_pSkyBox, sky);

    // A new sky box replaces the old; a terrain whose file is missing leaves none.
    tools::SLevelFile third;
    third.skyBox = Sky(9.0f);
    tools::SLevelTerrain missing;
    missing.name = "nowhere";
    third.terrain = missing;
    // The terrain file "nowhere.vtr" does not exist, so g_pTerrain ends up null instead of keeping
    // "land". The objects stay at 3.
    ASSERT_EQ(Load(third, 0), 1);
    ASSERT_NE(g_pSkyBox, nullptr);
    EXPECT_EQ(g_pSkyBox->size, 9.0f);
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 3);
}

TEST_F(Environment, AnUnknownParticleTypeIsPassedOverAndTheRestOfTheLevelLoads)
{
    SaveLand();
    tools::SLevelFile level;
    tools::SParticleSystemEntry unknown;
    unknown.type = 7;
    // The unknown entry carries no record bytes, so the next entry's type starts right after its
    // own.
    unknown.record.reset(); // the next type follows right behind it
    level.particles = {Smoke(0), unknown, Smoke(2)};
    level.terrain = Land();
    level.skyBox = Sky(4.0f);
    level.objects = {Object("a", 0)};
    ASSERT_TRUE(tools::SaveLevelFile("level.vlv", level));
    EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1), 1);
    EXPECT_EQ(LogCount("Partikelsystemtyp 7 ist unbekannt!"), 1);
    // Only the unknown type is logged about; the two smoke systems load silently.
    EXPECT_EQ(LogCount("Partikelsystemtyp"), 1);
    ASSERT_EQ(g_nParticleSystems, 2);
    // Index 1 holds the second smoke system, Smoke(2), at x 2.
    EXPECT_EQ(static_cast<CVSmokeSystem*>(g_ppParticleSystems[1])->position.x, 2.0f);
    EXPECT_NE(g_pTerrain, nullptr);
    ASSERT_NE(g_pSkyBox, nullptr);
    EXPECT_EQ(g_pSkyBox->size, 4.0f);
    EXPECT_EQ(g_3DObjectManager.objects.count, 1);
    EXPECT_EQ(LogCount("nicht geladen"), 0);
    EXPECT_EQ(LogCount("beschädigt"), 0);
    EXPECT_EQ(g_EnvironmentManager.changed, 1);
}

TEST_F(Environment, ATerrainThatDoesNotLoadNamesItsFileAndNotTheLevel)
{
    // The three terrains fail in different ways. "nowhere" has no file. "noentry" is a library
    // holding only an entry named "other". "newer" is a terrain record with version 2.0.
    CVFileInMemory other;
    other.Write("x", 1);
    CVFileLib noEntry;
    ASSERT_TRUE(noEntry.AddFileFromMemory(other.data, other.size, "other", 0));
    ASSERT_TRUE(noEntry.Save("noentry.vtr"));
    noEntry.Clear();
    tools::SHeightfieldTerrain spec;
    spec.patchesPerPageSide = 2;
    tools::STerrainFileRecord newer = tools::MakeHeightfieldTerrain(spec);
    newer.version = 2.0f;
    CVFileInMemory bytes;
    tools::WriteTerrainFile(bytes, newer);
    ASSERT_TRUE(tools::SaveTerrainLibrary("newer.vtr", bytes));

    const char* const kDamaged = "ist beschädigt, das Level wurde nur teilweise geladen";
    for (const char* name : {"nowhere", "noentry", "newer"})
    {
        SCOPED_TRACE(name);
        tools::SLevelFile level;
        tools::SLevelTerrain terrain;
        terrain.name = name;
        level.terrain = terrain;
        level.skyBox = Sky(2.0f);
        level.objects = {Object("a", 0)};
        ASSERT_TRUE(tools::SaveLevelFile("level.vlv", level));
        // The counts are taken before each load, so only lines written by this load are compared.
        const int damaged = LogCount(kDamaged);
        const std::string line = std::string("Terrain ") + name + ".vtr konnte nicht geladen werden";
        const int named = LogCount(line);
        EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1), 1);
        EXPECT_EQ(LogCount(line) - named, 1);
        EXPECT_EQ(LogCount(kDamaged) - damaged, 0);
        EXPECT_EQ(g_pTerrain, nullptr);
        EXPECT_NE(g_pSkyBox, nullptr);
        EXPECT_EQ(g_3DObjectManager.objects.count, 1);
    }

    // A level whose own bytes are cut short is still called damaged.
    tools::SLevelFile level;
    level.objects = {Object("a", 0)};
    // The header promises two objects but one record is written, so the entry ends early.
    level.objectCount = 2;
    ASSERT_TRUE(tools::SaveLevelFile("level.vlv", level));
    const int damaged = LogCount(kDamaged);
    EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1), 1);
    EXPECT_EQ(LogCount("level.vlv " + std::string(kDamaged)) - damaged, 1);
}

TEST_F(Environment, ARefusedSkyBoxBlockEndsTheEntry)
{
    tools::SLevelFile level;
    // The NaN size makes the sky box block refused. Loading stops there: the sky box exists but
    // has no vertex buffer, and no objects are made.
    level.skyBox = Sky(std::numeric_limits<float>::quiet_NaN());
    level.objects = {Object("a", 0)};
    EXPECT_EQ(Load(level, 1), 1);
    EXPECT_EQ(LogCount("Himmelsbox-Block ist beschädigt"), 1);
    EXPECT_EQ(LogCount("Objekte werden nicht geladen"), 1);
    ASSERT_NE(g_pSkyBox, nullptr);
    EXPECT_EQ(g_pSkyBox->vertexBuffer, nullptr); // draws nothing
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
}

TEST_F(Environment, CountsBeyondTheBytesLeftStopAtTheEnd)
{
    struct Case
    {
        const char* label;
        int32_t particles;
        int32_t objects;
        int written; // object records
        int systems, made;
    };
    // The list takes the zeros of the sections behind it as unknown types, up to the end.
    const Case cases[] = {{"particle count", 0x7FFFFFFF, 0, 0, 1, 0},
                          {"object count", 1, 0x7FFFFFFF, 1, 1, 1}};
    // The two log counts at the end add up over both cases.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        tools::SLevelFile level;
        level.particles = {Smoke(0)};
        level.particleCount = c.particles;
        for (int i = 0; i < c.written; ++i)
            level.objects.push_back(Object("a", 0));
        level.objectCount = c.objects;
        EXPECT_EQ(Load(level, 1), 1);
        EXPECT_EQ(g_nParticleSystems, c.systems);
        EXPECT_EQ(g_3DObjectManager.objects.count, c.made);
    }
    EXPECT_EQ(LogCount("Partikelsystemtyp 0 ist unbekannt!"), 4);
    EXPECT_EQ(LogCount("Partikelsystemliste ist unvollständig"), 1);
}

TEST_F(Environment, AFileThatCannotBeReadKeepsTheLevelLoadedBefore)
{
    tools::SLevelFile level;
    level.objects = {Object("kept", 0)};
    ASSERT_EQ(Load(level, 1), 1);
    CVFileInMemory other;
    other.Write("x", 1);
    // The entry is named "somethingElse", so other.vlv holds no level entry.
    ASSERT_TRUE(tools::SaveLevelEntry("other.vlv", other, "somethingElse"));

    struct Case
    {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"missing.vlv", "FEHLER in int CVEnvironmentManager::LoadLevelFromFile(const char*, int): Datei "
                        "missing.vlv konnte nicht "
                        "geöffnet werden"},
        {"other.vlv",
         "FEHLER in int CVEnvironmentManager::LoadLevelFromFile(const char*, int): Datei other.vlv "
         "enthält keine Levelinformationen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // A failed file returns 0 and leaves the earlier level's single object "kept" in place.
        EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile(c.file, 1), 0);
        EXPECT_EQ(CountLog(c.line), 1);
        ASSERT_EQ(g_3DObjectManager.objects.count, 1);
        EXPECT_STREQ(g_3DObjectManager.objects.data[0]->name, "kept");
    }
}

TEST_F(Environment, AnEntryEndingAfterTheSetupBlockLoadsAnEmptyLevel)
{
    SaveLand();
    tools::SLevelFile old;
    old.terrain = Land();
    old.objects = {Object("old", 0)};
    ASSERT_EQ(Load(old, 1), 1);

    tools::SLevelSetupBlock setup;
    setup.fogEnabled = 1;
    setup.fogStart = 100.0f;
    setup.fogEnd = 500.0f;
    CVFileInMemory entry;
    // The entry holds only a setup block. With clear set, the old terrain and object go, and only
    // the fog settings come in.
    tools::WriteLevelSetupBlock(entry, setup);
    ASSERT_TRUE(tools::SaveLevelEntry("short.vlv", entry));
    EXPECT_EQ(g_EnvironmentManager.LoadLevelFromFile("short.vlv", 1), 1);
    EXPECT_EQ(g_nParticleSystems, 0);
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_EQ(g_pSkyBox, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    EXPECT_EQ(g_pEngineManager->fog.enabled, 1); // the setup block was applied
    EXPECT_EQ(g_pEngineManager->fog.end, 500.0f);
}

TEST_F(Environment, NamesThatLeaveTheGameFolderAreRefusedWhileALevelIsRead)
{
    SaveLand();
    // The refused forms are an absolute path, a parent step, a parent step with backslashes, a
    // drive letter and a leading backslash.
    const char* const refused[] = {"/tmp/land", "../land", "data\\..\\land", "C:\\land", "\\land"};
    for (const char* name : refused)
    {
        SCOPED_TRACE(name);
        tools::SLevelFile level;
        tools::SLevelTerrain terrain;
        terrain.name = name;
        level.terrain = terrain;
        tools::SObjectRecord object = Object("a", 0);
        object.meshFile = std::string(name) + ".lib";
        level.objects = {object};
        tools::SSkyBoxBlock sky = Sky(2.0f);
        tools::SMaterialRecord face;
        face.hasMaterial = true;
        tools::SMaterialSlot slot;
        slot.fileName = std::string(name) + ".bmp";
        face.slots.push_back(slot);
        // Face 0 of the sky box gets a material whose texture name uses the refused name as well.
        sky.faces[0].present = 1;
        sky.faces[0].material = face;
        level.skyBox = sky;

        const int before = CountLog("FEHLER in ");
        EXPECT_EQ(Load(level, 1), 1);
        // One refusal each for the terrain, the sky face's texture and the mesh; nothing else tried.
        EXPECT_EQ(LogCount(std::string("Pfad \"") + name), 3);
        EXPECT_EQ(CountLog("FEHLER in ") - before, 3);
        EXPECT_EQ(g_pTerrain, nullptr);
        ASSERT_EQ(g_3DObjectManager.objects.count, 1);
        // The mesh file was refused, so the object keeps the default mesh.
        EXPECT_EQ(g_3DObjectManager.objects.data[0]->mesh, g_pDefaultMesh);
        ASSERT_NE(g_pSkyBox, nullptr);
        // The reading-level flag is back at 0 after the load.
        EXPECT_EQ(g_bReadingLevel, 0);
    }

    // Relative names inside the folder load; outside a level read nothing is refused here.
    tools::SLevelFile good;
    good.terrain = Land();
    good.objects = {Object("a", 0)};
    EXPECT_EQ(Load(good, 1), 1);
    EXPECT_NE(g_pTerrain, nullptr);
    EXPECT_NE(g_3DObjectManager.objects.data[0]->mesh, g_pDefaultMesh);
    // Outside a level read, RefusesLevelPath returns 0 even for a parent step.
    EXPECT_EQ(RefusesLevelPath("../x.lib", "test"), 0);
}

TEST_F(Environment, WithTheUpdateFlagClearedOnlyTheCollisionPassAndARebuildRun)
{
    // A static box with a callback, and a moving box over it that the client moves away.
    tools::SLevelFile level;
    // "ground" is static and "mover" is not, and both sit at x 0, so their boxes overlap.
    level.objects = {Object("ground", 0), Object("mover", 0, 0)};
    ASSERT_EQ(Load(level, 1), 1);
    CV3DObject* ground = g_3DObjectManager.GetObject("ground");
    CV3DObject* mover = g_3DObjectManager.GetObject("mover");
    // Static so the capture-less callback can count into it.
    static int hits;
    hits = 0;
    ground->collisionCallback = [](void*) { ++hits; };

    g_EnvironmentManager.Update(); // builds, collides: the boxes overlap
    const int perPass = hits;      // one per leaf the two share
    ASSERT_GT(perPass, 0);
    MarkWorldTree();
    const int64_t timeBefore = g_Timer.now;
    const math::Vector3 boxBefore = mover->worldBox->center;

    // The clock moves 0.1 s, but with the flag cleared the timer must not take it.
    clock_.AdvanceTicks(os::kPerformanceFrequency / 10);
    client_->onUpdate = [&](int* flag)
    {
        *flag = 0;
        mover->position.x = 50; // would take it off the ground, but no object update runs
    };
    client_->events.clear();
    g_EnvironmentManager.Update();
    EXPECT_EQ(g_Timer.now, timeBefore);
    EXPECT_EQ(mover->worldBox->center.x, boxBefore.x);
    // The second update added one more pass's worth of hits.
    EXPECT_EQ(hits, 2 * perPass); // the collision pass still ran
    EXPECT_TRUE(WorldTreeMarked()) << "the tree was kept";
    EXPECT_EQ(client_->events, (std::vector<int>{EE_UPDATE, EE_AFTERCOLLISION}));

    // A change made during the event still rebuilds the tree in the same pass.
    client_->onUpdate = [](int* flag)
    {
        *flag = 0;
        // A change raised inside the event rebuilds the tree in the same update and clears changed
        // again.
        CVEnvironmentManager::SetChanged();
    };
    g_EnvironmentManager.Update();
    EXPECT_FALSE(WorldTreeMarked()) << "the tree was built anew";
    EXPECT_EQ(g_EnvironmentManager.changed, 0);
    EXPECT_EQ(hits, 3 * perPass);

    // With the flag left set the timer and the objects move on.
    client_->onUpdate = nullptr;
    g_EnvironmentManager.Update();
    EXPECT_GT(g_Timer.now, timeBefore);
    // Now the object update runs, and the box centre follows the position set earlier to x 50.
    EXPECT_NEAR(mover->worldBox->center.x, 50.0f, 1e-4f);
}

TEST_F(Environment, ParticleSystemsDrawWithTheIdentityWorldWhateverCameBefore)
{
    tools::SLevelFile level;
    tools::SParticleSystemEntry smoke = Smoke(3);
    // A fixed rate, with the 0.1 s frame set below, gives the smoke particles to draw.
    smoke.record->rateMin = smoke.record->rateMax = 100.0f;
    level.particles = {smoke};
    ASSERT_EQ(Load(level, 1), 1);
    g_Timer.frameTime = 0.1f;
    math::Matrix moved = object_test::Translation(7, 8, 9);
    // The world transform is left translated, so the test sees whether the particle pass sets its
    // own.
    g_pD3DDevice->SetTransform(gfx::Transform::World, &moved);
    gfx::recording::ClearCalls();
    EXPECT_EQ(g_EnvironmentManager.RenderParticleSystems(), 0);
    g_Timer.frameTime = 0.0f;
    // Finds the first DrawPrimitive(1, ...) call. The last SetTransform(256, ...) before it must
    // be the identity world.
    const int draw = []
    {
        const std::vector<std::string>& calls = gfx::recording::Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind("DrawPrimitive(1,", 0) == 0)
                return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GE(draw, 0) << "the smoke drew nothing";
    std::string lastWorld;
    for (int i = 0; i < draw; ++i)
        if (gfx::recording::Calls()[i].rfind("SetTransform(256,", 0) == 0)
            lastWorld = gfx::recording::Calls()[i];
    EXPECT_EQ(lastWorld, object_test::World(object_test::Identity()));
}

TEST_F(Environment, ReleaseFreesTheWorldTheGuiTheMeshesAndTheMaterials)
{
    SaveLand();
    tools::SLevelFile level;
    level.particles = {Smoke(0)};
    level.terrain = Land();
    level.skyBox = Sky(2.0f);
    tools::SObjectRecord shadowed = Object("s", 0, 0);
    shadowed.shadowBlock = 1;
    shadowed.shadowWanted = 1;
    shadowed.shadowMaterial.hasMaterial = true;
    level.objects = {shadowed, Object("t", 5)};
    ASSERT_EQ(Load(level, 1), 1);
    // An explosion is added as well, so the effect list holds something to free.
    CreateExplosion(1, 1, "exp", "bmp", 0, nullptr, 10, nullptr);
    g_EnvironmentManager.Update();
    // Only the non-static object asked for a shadow, so one shadow exists before release.
    ASSERT_EQ(CVShadow::s_nShadowCount, 1);

    g_EnvironmentManager.Release();
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_EQ(g_pSkyBox, nullptr);
    EXPECT_EQ(g_pWorldTree, nullptr);
    EXPECT_EQ(g_nParticleSystems, 0);
    EXPECT_EQ(g_ppParticleSystems, nullptr);
    EXPECT_EQ(g_EffectList.count, 0);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    EXPECT_EQ(g_pDefaultMesh, nullptr);
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
    EXPECT_EQ(g_ShadowList.count, 0);
    EXPECT_EQ(CVParticleSystem::s_pVertexBuffer, nullptr);
    // Release leaves changed at 1 and logs no "still referred" line.
    EXPECT_EQ(g_EnvironmentManager.changed, 1);
    EXPECT_EQ(LogCount("still referred"), 0);
}

} // namespace
