// 3D objects: the level record, the world matrix, the animation, the boxes and the collision.
#include "tests/engine/object/ObjectTestSupport.h"

#include <cstring>

namespace
{
using namespace object_test;

class Object3D : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        SaveMesh("box.lib", BoxMesh(1));
        SaveMesh("box3.lib", BoxMesh(3));
    }
};

tools::SObjectRecord FullRecord()
{
    tools::SObjectRecord r;
    r.unused = 77;
    r.position = {1, 2, 3};
    r.rotation = {0.1f, 0.2f, 0.3f};
    r.matrixLocked = 1;
    r.show = 0;
    r.name = "Ring7";
    r.worldMatrix = Translation(4, 5, 6);
    r.meshFile = "box.lib";
    r.collisionMode = 1;
    r.isStatic = 0;
    return r;
}

TEST_F(Object3D, RecordIsReadWholeWhateverTheShadowFieldsSay)
{
    struct Case
    {
        const char* label;
        int32_t block;
        int32_t wanted;
    };
    const Case cases[] = {
        {"no shadow block", 0, 0}, {"block, not wanted", 1, 0}, {"shadow with material", 1, 1}};
    const size_t materialsBefore = g_MaterialManager.materials.size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        tools::SObjectRecord r = FullRecord();
        r.shadowBlock = c.block;
        r.shadowWanted = c.wanted;
        r.shadowMaterial.hasMaterial = true;
        CVFileInMemory bytes;
        tools::WriteObjectRecord(bytes, r);
        uint32_t consumed = 0;
        CV3DObject* o = Read(r, &consumed);
        EXPECT_EQ(consumed, bytes.size);
        ExpectNear(o->position, {1, 2, 3});
        ExpectNear(o->rotation, {0.1f, 0.2f, 0.3f});
        EXPECT_EQ(o->matrixLocked, 1);
        EXPECT_EQ(o->show, 0);
        EXPECT_STREQ(o->name, "Ring7");
        EXPECT_EQ(*o->worldMatrix, Translation(4, 5, 6));
        ASSERT_NE(o->mesh, nullptr);
        EXPECT_NE(o->mesh, g_pDefaultMesh);
        EXPECT_EQ(o->mesh->refCount, 1);
        EXPECT_EQ(o->shadow != nullptr, c.block != 0 && c.wanted != 0);
        // The scene-object record at the end lines up: type, mode and static flag are right.
        EXPECT_EQ(o->type, 1);
        EXPECT_EQ(o->collisionMode, 1);
        EXPECT_EQ(o->isStatic, 0);
        EXPECT_NE(o->contacts.entries, nullptr);
        ASSERT_NE(o->sweep, nullptr);
        EXPECT_NE(o->sweep->previousBox, nullptr);
        ASSERT_NE(o->animation, nullptr);
        EXPECT_NE(o->nodeMatrices, nullptr);
        Destroy(o);
    }
    // The shadow's material was given back with the object: nothing of them is left.
    EXPECT_EQ(g_MaterialManager.materials.size(), materialsBefore);
}

TEST_F(Object3D, SceneObjectRecordRoundTripsAndStaticFlagDecidesTheEntries)
{
    CVSceneObject original;
    original.type = 3;
    original.collisionMode = 2;
    original.isStatic = 0;
    CVFileInMemory bytes;
    original.Save(bytes);
    ASSERT_EQ(bytes.size, 16u);
    int32_t words[4];
    std::memcpy(words, bytes.data, 16);
    EXPECT_EQ(words[0], 0xEA96);

    bytes.cursor = bytes.data;
    CVSceneObject copy;
    EXPECT_EQ(copy.Load(bytes), 1);
    EXPECT_EQ(copy.type, 3);
    EXPECT_EQ(copy.collisionMode, 2);
    EXPECT_EQ(copy.isStatic, 0);
    EXPECT_NE(copy.contacts.entries, nullptr);
    copy.SetStatic(1);
    EXPECT_EQ(copy.contacts.entries, nullptr);
}

TEST_F(Object3D, DamagedRecordsAreReadWithoutHarm)
{
    CVFileInMemory full;
    tools::WriteObjectRecord(full, FullRecord());
    // Cut at every field boundary and inside the name and the matrix.
    for (uint32_t cut : {0u, 3u, 20u, 36u, 40u, 45u, 80u, 110u, 114u, 125u, full.size - 1})
    {
        SCOPED_TRACE(cut);
        CVFileInMemory stream;
        mesh_test::CopyPrefix(stream, full, cut);
        CV3DObject o;
        EXPECT_EQ(o.LoadFromFile(stream), 1);
        EXPECT_LE(stream.cursor - stream.data, static_cast<long>(cut));
        o.Update();
        o.Release();
    }

    // A name length far beyond the bytes gives no name and no overrun.
    tools::SObjectRecord r = FullRecord();
    CVFileInMemory stream;
    tools::WriteObjectRecord(stream, r);
    const int32_t huge = 0x7fffffff;
    std::memcpy(stream.data + 36, &huge, 4);
    stream.cursor = stream.data;
    CV3DObject o;
    EXPECT_EQ(o.LoadFromFile(stream), 1);
    EXPECT_EQ(o.name, nullptr);
    EXPECT_EQ(stream.cursor, stream.data + stream.size);
    o.Release();
}

TEST_F(Object3D, WorldMatrixFromAnglesUnlessLockedOrStatic)
{
    math::Matrix rotation;
    math::Matrix translation;
    math::MatrixRotationYawPitchRoll(&rotation, 1.0f, 0.5f, 0.25f);
    math::MatrixTranslation(&translation, 10, 0, -5);
    const math::Matrix built = rotation * translation;
    const math::Matrix stored = Translation(7, 7, 7);

    struct Case
    {
        const char* label;
        int32_t locked;
        int32_t isStatic;
        bool rebuilt;
    };
    const Case cases[] = {{"dynamic", 0, 0, true}, {"dynamic, locked", 1, 0, false}, {"static", 0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        tools::SObjectRecord r;
        r.rotation = {0.5f, 1.0f, 0.25f};
        r.position = {10, 0, -5};
        r.worldMatrix = stored;
        r.matrixLocked = c.locked;
        r.isStatic = c.isStatic;
        r.meshFile = "box.lib";
        CV3DObject* o = Read(r);
        o->Update();
        o->Update();
        if (c.rebuilt)
            ExpectNear(*o->worldMatrix, built);
        else
            EXPECT_EQ(*o->worldMatrix, stored);
        if (c.isStatic)
        {
            // Never moved by the engine: its box stays all zero and so overlaps every cell.
            const SOBB zero{};
            EXPECT_EQ(std::memcmp(o->worldBox, &zero, sizeof(SOBB)), 0);
        }
        else
        {
            ExpectNear(o->worldBox->center, c.rebuilt ? math::Vector3{10, 0, -5} : math::Vector3{7, 7, 7});
        }
        Destroy(o);
    }

    // Yaw turns about y, pitch about x: yaw a quarter turn takes the x axis to -z.
    CV3DObject o;
    o.rotation = {0, 1.5707964f, 0};
    o.UpdateMatrix();
    ExpectNear({o.worldMatrix->_11, o.worldMatrix->_12, o.worldMatrix->_13}, {0, 0, -1});
    o.rotation = {1.5707964f, 0, 0};
    o.UpdateMatrix();
    ExpectNear({o.worldMatrix->_21, o.worldMatrix->_22, o.worldMatrix->_23}, {0, 0, 1});
}

TEST_F(Object3D, AnimationAdvancesEachObjectsOwnNodeMatrices)
{
    // Root with one child whose track has two keys, one per second.
    tools::SMeshFileRecord file = BoxMesh(1);
    tools::SMeshNodeRecord child = mesh_test::Node("wing", {0, 1, 2}, 8);
    child.animation = {1.0f, 2.0f, {Identity(), Translation(0, 3, 0)}, {}};
    file.root.children.push_back(child);
    SaveMesh("animated.lib", file);

    CV3DObject* a = g_3DObjectManager.Add3DObjectFromFile("animated.lib", 0);
    CV3DObject* b = g_3DObjectManager.Add3DObjectFromFile("animated.lib", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->mesh, b->mesh);
    ASSERT_NE(a->animation, b->animation); // each plays its own copy
    ASSERT_EQ(a->animation->GetNodeCount(), 2);
    a->position = {10, 0, 0};
    b->position = {20, 0, 0};

    // The animation is posed with the world matrix of the previous update, so the first update
    // of each happens still.
    g_Timer.frameTime = 0.0f;
    a->Update(); // frame 0
    b->Update();
    b->Update();
    g_Timer.frameTime = 1.0f;
    a->Update(); // frame 1
    ExpectNear(a->nodeMatrices[0], Translation(10, 0, 0));
    ExpectNear(a->nodeMatrices[1], Translation(10, 3, 0));
    ExpectNear(b->nodeMatrices[1], Translation(20, 0, 0));
    EXPECT_EQ(b->animation->children[0]->frame, 0);

    // Drawing subset 0 re-poses at the current frames after the world matrix moved.
    a->matrixLocked = 1;
    *a->worldMatrix = Translation(0, 0, 50);
    a->SetVisible();
    a->Render(0);
    ExpectNear(a->nodeMatrices[1], Translation(0, 3, 50));
    EXPECT_EQ(a->animation->children[0]->frame, 1);
}

TEST_F(Object3D, SweptBoxCoversTheWaySinceTheLastDraw)
{
    CV3DObject* o = g_3DObjectManager.Add3DObjectFromFile("box.lib", 0);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->sweep, nullptr);

    // Never drawn yet: the sweep starts at the current box, not at the origin.
    o->position = {0, 0, 30};
    o->Update();
    ExpectNear(o->sweep->sweptBox.center, {0, 0, 30});
    EXPECT_FLOAT_EQ(o->sweep->sweptBox.halfExtents.z, 0.0f);

    o->position = {0, 0, 0};
    o->Update();
    o->Render(0); // not visible: nothing drawn, but the frame ends and the boxes swap
    o->position = {0, 0, 8};
    o->Update();
    const SOBB& s = o->sweep->sweptBox;
    ExpectNear(s.center, {0, 0, 4});
    ExpectNear(s.halfExtents, {1, 1, 4});
    ExpectNear(s.axes[0], {1, 0, 0});
    ExpectNear(s.axes[1], {0, 1, 0});
    ExpectNear(s.axes[2], {0, 0, 1});
    ExpectNear(o->sweep->previousBox->center, {0, 0, 0});

    // An object not drawn keeps its previous box: the sweep keeps growing from there.
    o->position = {0, 0, 20};
    o->Update();
    ExpectNear(o->sweep->sweptBox.center, {0, 0, 10});

    // Back to static: the sweep record goes, the contact entries too.
    g_3DObjectManager.Remove3DObject(o);
}

TEST_F(Object3D, FrameEndsAtTheLastSubsetEvenWhenHidden)
{
    CV3DObject* o = g_3DObjectManager.Add3DObjectFromFile("box3.lib", 0);
    ASSERT_NE(o, nullptr);
    o->Update();
    SOBB* before = o->worldBox;

    for (int shown : {1, 0})
    {
        SCOPED_TRACE(shown);
        o->show = shown;
        o->SetVisible();
        o->contacts.hit = 1;
        o->contacts.count = 3;
        gfx::recording::ClearCalls();
        o->Render(0);
        o->Render(1);
        EXPECT_EQ(o->visible, 1);
        EXPECT_EQ(o->contacts.count, 3);
        o->Render(2);
        EXPECT_EQ(mesh_test::MeshTest::Calls("DrawIndexedPrimitive").size(), shown ? 3u : 0u);
        EXPECT_EQ(o->visible, 0);
        EXPECT_EQ(o->contacts.hit, 0);
        EXPECT_EQ(o->contacts.count, 0);
    }
    EXPECT_EQ(o->worldBox, before); // swapped twice
    // After the reset, later subsets of the same frame are skipped.
    gfx::recording::ClearCalls();
    o->show = 1;
    o->Render(0);
    EXPECT_TRUE(mesh_test::MeshTest::Calls("DrawIndexedPrimitive").empty());
}

TEST_F(Object3D, CollideFindsTheMovingObjectsBoxOrItsSweepAgainstTheMesh)
{
    CV3DObject* wall = g_3DObjectManager.Add3DObjectFromFile("box.lib", 1);
    CV3DObject* plane = g_3DObjectManager.Add3DObjectFromFile("box.lib", 0);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(plane, nullptr);
    wall->Update(); // node matrices at the identity world matrix

    struct Case
    {
        const char* label;
        math::Vector3 from;
        math::Vector3 to;
        int expected;
    };
    const Case cases[] = {
        {"overlapping", {1.5f, 0, 0}, {1.5f, 0, 0}, 1},
        {"touching a face", {0, 0, 2}, {0, 0, 2}, 1},
        {"far away", {0, 0, 10}, {0, 0, 10}, 0},
        {"passed through between two frames", {0, 0, -10}, {0, 0, 10}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane->position = c.from;
        plane->Update();
        plane->Render(0); // ends the frame: this box becomes the previous one
        plane->position = c.to;
        plane->Update();
        EXPECT_EQ(wall->Collide(plane), c.expected);
        EXPECT_EQ(plane->contacts.hit, c.expected);
        if (c.expected)
        {
            ASSERT_GT(plane->contacts.count, 0);
            EXPECT_EQ(plane->contacts.entries[0].tag, wall);
        }
        EXPECT_EQ(wall->contacts.count, 0);
        plane->ResetFrameState();
    }

    // Other kinds of scene object are not this test's business.
    CVSceneObject terrain;
    terrain.type = 2;
    terrain.SetStatic(0);
    *terrain.worldBox = *plane->worldBox;
    terrain.contacts.first = 5;
    EXPECT_EQ(wall->Collide(&terrain), 0);
    EXPECT_EQ(terrain.contacts.first, 5);
    EXPECT_EQ(terrain.contacts.tag, nullptr);
    EXPECT_EQ(terrain.contacts.hit, 0);
}

} // namespace
