// The 3D-object manager and its render queue: loading, lookup, removal, release, draw order.
#include "tests/engine/object/ObjectTestSupport.h"

#include <vector>

#include "engine/scene/CVMaterial.h"

namespace
{
using namespace object_test;

// Fixture for the manager tests: it writes four mesh libraries whose materials decide how many
// render-queue buckets each test expects.
class ObjectManager : public ObjectTest
{
protected:
    // two.lib has two subsets with Diffuse red 0 and 0.1, other.lib and third.lib have one with
    // 0.5 and 0.7, and same.lib has one with red 0. That gives four distinct materials, and
    // two.lib and same.lib share one bucket.
    void SetUp() override
    {
        ObjectTest::SetUp();
        SaveMesh("two.lib", BoxMesh(2));
        // The one-subset record is reused, and only its material is overwritten between saves, so
        // other.lib and third.lib differ in nothing but material.
        tools::SMeshFileRecord other = BoxMesh(1);
        other.materials[0] = Material(0.5f);
        SaveMesh("other.lib", other);
        other.materials[0] = Material(0.7f);
        SaveMesh("third.lib", other);
        SaveMesh("same.lib", BoxMesh(1)); // its material equals two.lib's first one
    }

    CVRenderQueue& Queue() { return g_3DObjectManager.renderQueue; }

    // The objects and subsets drawn, read from the recorded calls: "M" for a material set,
    // otherwise the x translation of the object's world matrix and the subset.
    static std::vector<std::string> DrawOrder(const std::vector<CV3DObject*>& objects)
    {
        std::vector<std::string> out;
        for (const std::string& call : gfx::recording::Calls())
        {
            // rfind at position 0 is a prefix test, so each SetMaterial call adds one "M" whatever
            // its arguments.
            if (call.rfind("SetMaterial(", 0) == 0)
                out.push_back("M");
            // Each call is compared with the exact transform string World builds for every object.
            // Because AddAt gives each object its own x, an object drawn at x = 3 adds "3".
            for (CV3DObject* o : objects)
                if (call == World(*o->worldMatrix))
                    out.push_back(std::to_string(static_cast<int>(o->worldMatrix->_41)));
        }
        return out;
    }

    // Builds an object at x with a locked, hand-set translation. This keeps the world matrix
    // unique, so DrawOrder can tell the objects apart.
    static CV3DObject* AddAt(const char* file, int isStatic, float x)
    {
        CV3DObject* o = g_3DObjectManager.Add3DObjectFromFile(file, isStatic);
        EXPECT_NE(o, nullptr);
        o->position = {x, 0, 0};
        // Locking keeps a moving object's update from rebuilding the matrix out of position and
        // rotation, which would overwrite the translation written below.
        o->matrixLocked = 1;
        *o->worldMatrix = Translation(x, 0, 0);
        return o;
    }
};

// ring keeps the record's default isStatic, so its two subsets fill two static buckets. player is
// moving and fills the single dynamic bucket.
TEST_F(ObjectManager, ObjectsSectionCreatesTheObjectsAndFilesTheirSubsets)
{
    tools::SObjectRecord ring;
    ring.name = "ring";
    ring.meshFile = "two.lib";
    tools::SObjectRecord player;
    player.name = "player";
    player.meshFile = "other.lib";
    player.isStatic = 0;
    CVFileInMemory stream;
    tools::WriteObjectSection(stream, {ring, player});
    stream.cursor = stream.data;
    EXPECT_EQ(g_3DObjectManager.LoadFromStream(stream), 1);
    // The cursor ending exactly at the end shows the whole section, both records included, was
    // consumed.
    EXPECT_EQ(stream.cursor, stream.data + stream.size);
    ASSERT_EQ(g_3DObjectManager.objects.count, 2);
    EXPECT_EQ(g_EnvironmentManager.changed, 1);

    ASSERT_EQ(Queue().staticBucketCount, 2);
    ASSERT_EQ(Queue().dynamicBucketCount, 1);
    EXPECT_EQ(Queue().staticBuckets[0]->entryCount, 1);
    EXPECT_EQ(Queue().staticBuckets[1]->entries[0].subset, 1);
    EXPECT_EQ(Queue().dynamicBuckets[0]->entries[0].object, g_3DObjectManager.objects.data[1]);

    // Lookup ignores case: "PLAYER" finds "player" and "Ring" finds "ring". An unknown or null
    // name gives null.
    EXPECT_EQ(g_3DObjectManager.GetObject("PLAYER"), g_3DObjectManager.objects.data[1]);
    EXPECT_EQ(g_3DObjectManager.GetObject("Ring"), g_3DObjectManager.objects.data[0]);
    EXPECT_EQ(g_3DObjectManager.GetObject("nobody"), nullptr);
    EXPECT_EQ(g_3DObjectManager.GetObject(nullptr), nullptr);
}

TEST_F(ObjectManager, ObjectsSectionCountsThatCreateNothingOrTooMuch)
{
    struct Case
    {
        const char* label;
        int32_t count;
        int records;
        int expectedObjects;
        bool refused;
    };
    // A count of 0 or below reads no record, even when one follows. A count larger than the
    // records written loads the two that exist and logs the truncation once.
    const Case cases[] = {
        {"count 0", 0, 0, 0, false},
        {"negative count", -3, 1, 0, false},
        {"count beyond the records", 1000000000, 2, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<tools::SObjectRecord> records(static_cast<size_t>(c.records));
        CVFileInMemory stream;
        tools::WriteObjectSection(stream, records, c.count);
        stream.cursor = stream.data;
        EXPECT_EQ(g_3DObjectManager.LoadFromStream(stream), 1);
        EXPECT_EQ(g_3DObjectManager.objects.count, c.expectedObjects);
        // When no record is read, the loader still moves exactly 8 bytes into the stream.
        if (c.records == 0 || c.count < 0)
        {
            EXPECT_EQ(stream.cursor - stream.data, 8);
        }
        EXPECT_EQ(CountLog("CV3DObjectManager::LoadFromStream: FEHLER Objektliste nach 2 von 1000000000 "
                           "Objekten abgeschnitten!"),
                  c.refused ? 1 : 0);
        // Cleared after each case so the next case's object count starts from zero.
        g_3DObjectManager.Clear();
    }
}

// A file that cannot be read falls back to the shared default mesh. The object has no name, and
// the default mesh's single subset gives one static entry.
TEST_F(ObjectManager, MissingMeshFileGivesTheDefaultBoxWithOneEntry)
{
    CV3DObject* o = g_3DObjectManager.Add3DObjectFromFile("gone.lib", 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->mesh, g_pDefaultMesh);
    EXPECT_EQ(o->name, nullptr);
    ASSERT_EQ(Queue().staticBucketCount, 1);
    EXPECT_EQ(Queue().staticBuckets[0]->entryCount, 1);
    EXPECT_EQ(Queue().dynamicBucketCount, 0);
}

TEST_F(ObjectManager, RemovalDeletesEmptyBucketsAndKeepsTheOthersInOrder)
{
    CV3DObject* a = AddAt("two.lib", 1, 1);
    CV3DObject* b = AddAt("other.lib", 1, 2);
    CV3DObject* c = AddAt("third.lib", 1, 3);
    // Buckets, in order: red 0 and 0.1 from a, 0.5 from b, 0.7 from c.
    ASSERT_EQ(Queue().staticBucketCount, 4);
    CVMaterial* m0 = Queue().staticBuckets[0]->material;
    CVMaterial* m3 = Queue().staticBuckets[3]->material;

    // Reset first, so the check below shows that Remove3DObject itself marks the environment as
    // changed.
    g_EnvironmentManager.changed = 0;
    g_3DObjectManager.Remove3DObject(b);
    EXPECT_EQ(g_EnvironmentManager.changed, 1);
    ASSERT_EQ(g_3DObjectManager.objects.count, 2);
    EXPECT_EQ(g_3DObjectManager.objects.data[0], a);
    EXPECT_EQ(g_3DObjectManager.objects.data[1], c);
    // Only b's 0.5 bucket goes away. m3 slides from index 3 to 2, and the other buckets keep their
    // relative order.
    ASSERT_EQ(Queue().staticBucketCount, 3);
    EXPECT_EQ(Queue().staticBuckets[0]->material, m0);
    EXPECT_EQ(Queue().staticBuckets[2]->material, m3);
    EXPECT_EQ(Queue().staticBuckets[2]->entries[0].object, c);

    // An object the manager does not hold is only taken out of the queue.
    CV3DObject stranger;
    // Type 1 is set because the queue is filled directly here, bypassing the manager's loader.
    stranger.type = 1;
    Queue().Insert(&stranger, 0, m0);
    EXPECT_EQ(Queue().staticBuckets[0]->entryCount, 2);
    g_3DObjectManager.Remove3DObject(&stranger);
    EXPECT_EQ(g_3DObjectManager.objects.count, 2);
    EXPECT_EQ(Queue().staticBuckets[0]->entryCount, 1);
    g_3DObjectManager.Remove3DObject(nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 2);

    // Removing every object empties both lists.
    g_3DObjectManager.Remove3DObject(a);
    g_3DObjectManager.Remove3DObject(c);
    // With no buckets left, the bucket array itself is freed as well, not just its count zeroed.
    EXPECT_EQ(Queue().staticBucketCount, 0);
    EXPECT_EQ(Queue().staticBuckets, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
}

TEST_F(ObjectManager, DrawsStaticBeforeMovingGroupedByMaterial)
{
    CV3DObject* a = AddAt("two.lib", 1, 1);
    CV3DObject* b = AddAt("two.lib", 1, 2);
    // s shares a's and b's subset-0 bucket, so that bucket holds three entries. d is moving, so
    // its two subsets go to two separate dynamic buckets.
    CV3DObject* s = AddAt("same.lib", 1, 3); // material equal to two.lib's subset 0
    CV3DObject* d = AddAt("two.lib", 0, 4);
    ASSERT_EQ(Queue().staticBucketCount, 2);
    EXPECT_EQ(Queue().staticBuckets[0]->entryCount, 3);
    ASSERT_EQ(Queue().dynamicBucketCount, 2);

    // Update runs before SetVisible, matching the frame order of the other tests.
    g_3DObjectManager.Update();
    for (CV3DObject* o : {a, b, s, d})
        o->SetVisible();
    g_MaterialManager.currentMaterial = nullptr;
    gfx::recording::ClearCalls();
    g_3DObjectManager.Render();

    // Expected order: static bucket red 0 draws a, b, s (1, 2, 3); static bucket 0.1 draws a, b;
    // then d's dynamic buckets draw 4 twice, each after its own material.
    const std::vector<std::string> expected = {"M", "1", "2", "3", "M", "1", "2", "M", "4", "M", "4"};
    EXPECT_EQ(DrawOrder({a, b, s, d}), expected);
    // Every object ended its frame at its last subset.
    for (CV3DObject* o : {a, b, s, d})
        EXPECT_EQ(o->visible, 0);

    // The next frame with nothing visible draws nothing but still binds the buckets' materials.
    gfx::recording::ClearCalls();
    g_3DObjectManager.Render();
    EXPECT_TRUE(mesh_test::MeshTest::Calls("DrawIndexedPrimitive").empty());
}

// Three subsets but only two material slots, so the cut object's last subset never gets a queue
// entry.
TEST_F(ObjectManager, ObjectsWhoseLastSubsetHasNoMaterialStillEndTheirFrame)
{
    // Three subsets but material flags 1, 0, 1: two slots, so subset 2 is never queued.
    tools::SMeshFileRecord shortList = BoxMesh(3);
    shortList.materials[1].present = false;
    SaveMesh("short.lib", shortList);
    CV3DObject* whole = AddAt("two.lib", 0, 1);
    CV3DObject* cut = AddAt("short.lib", 0, 2);
    ASSERT_EQ(cut->mesh->materials.size(), 2u);
    ASSERT_EQ(cut->mesh->subsetCount, 3u);
    EXPECT_TRUE(whole->EndsFrameInQueue());
    // whole's last subset is queued; cut's subset 2 is not. Even so, the loop below shows the
    // frame-end reset still happens for cut.
    EXPECT_FALSE(cut->EndsFrameInQueue());

    g_3DObjectManager.Update();
    // Two frames are run to show the reset and the box swap repeat each frame, not just the first.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        SOBB* before = cut->worldBox;
        for (CV3DObject* o : {whole, cut})
        {
            o->SetVisible();
            o->contacts.hit = 1;
            o->contacts.count = 2;
        }
        gfx::recording::ClearCalls();
        g_3DObjectManager.Render();
        // The queued subsets of both are drawn as before, by bucket: the first material is
        // shared, the cut mesh's second slot holds its third material.
        EXPECT_EQ(DrawOrder({whole, cut}), (std::vector<std::string>{"M", "1", "2", "M", "1", "M", "2"}));
        for (CV3DObject* o : {whole, cut})
        {
            EXPECT_EQ(o->visible, 0);
            EXPECT_EQ(o->contacts.hit, 0);
            EXPECT_EQ(o->contacts.count, 0);
        }
        EXPECT_NE(cut->worldBox, before); // the moving object's boxes swapped once per frame
    }
}

TEST_F(ObjectManager, ClearAndReleaseAllEmptyEverything)
{
    AddAt("two.lib", 1, 1);
    AddAt("two.lib", 0, 2);
    CVMesh* shared = g_3DObjectManager.objects.data[0]->mesh;
    // Both objects load two.lib, so they hold one mesh with a reference count of 2.
    EXPECT_EQ(shared->refCount, 2);
    g_EnvironmentManager.changed = 0;
    g_3DObjectManager.Clear();
    EXPECT_EQ(g_EnvironmentManager.changed, 1);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    EXPECT_EQ(Queue().staticBucketCount + Queue().dynamicBucketCount, 0);
    EXPECT_TRUE(g_MeshManager.meshes.empty()); // the last reference destroyed the mesh

    // ReleaseAll also takes the default mesh: nothing can be added until it exists again.
    AddAt("two.lib", 1, 1);
    g_3DObjectManager.ReleaseAll();
    EXPECT_EQ(g_pDefaultMesh, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    // With the default mesh gone there is no fallback, so a missing file now yields null and the
    // failure is logged once.
    EXPECT_EQ(g_3DObjectManager.Add3DObjectFromFile("gone.lib", 1), nullptr);
    EXPECT_EQ(
        CountLog(
            "CV3DObjectManager::Add3DObjectFromFile: FEHLER Mesh \"gone.lib\" konnte nicht erstellt werden!"),
        1);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
}

} // namespace
