// Blob shadows on the recording device: the footprint from the owner's mesh box, the corners moved
// by the owner, the shared buffer filled back to back with only the visible shadows and drawn fan
// by fan, the buffer's size following the count down to none and back, the count after the
// environment's early reset, a buffer that cannot be made or locked, a device loss, and the shadow
// of a moving object outside the world tree, which lies on the water.
#include "tests/engine/object/ObjectTestSupport.h"

#include <cstring>
#include <vector>

#include "engine/scene/CVShadow.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWorldTree.h"
#include "engine/world/SObjectList.h"

namespace
{
using namespace object_test;

// A box with centre (0, 1, 0) and half extents (2, 1, 3).
tools::SMeshFileRecord WideBox()
{
    tools::SMeshFileRecord file = BoxMesh(1);
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 2.0f : 0.0f, i & 4 ? 3.0f : -3.0f});
    file.vertices = tools::PositionVertices(p);
    return file;
}

class Shadow : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        SaveMesh("wide.lib", WideBox());
        ASSERT_EQ(CVShadow::s_nShadowCount, 0);
        ASSERT_EQ(g_ShadowList.count, 0);
    }

    void TearDown() override
    {
        for (CV3DObject* o : made_)
            Destroy(o);
        made_.clear();
        CVShadow::ReleaseAll();
        ObjectTest::TearDown();
    }

    // A moving object at x with a shadow whose material has Diffuse red `red`.
    CV3DObject* WithShadow(float x, float red = 0.5f)
    {
        tools::SObjectRecord r;
        r.meshFile = "wide.lib";
        r.position = {x, 0, 0};
        r.isStatic = 0;
        r.shadowBlock = 1;
        r.shadowWanted = 1;
        r.shadowMaterial.hasMaterial = true;
        r.shadowMaterial.material[0] = red;
        r.shadowMaterial.materialUnique = 1; // one material per shadow, so the queue can be told apart
        CV3DObject* o = Read(r);
        made_.push_back(o);
        return o;
    }

    void Forget(CV3DObject* o)
    {
        Destroy(o);
        std::erase(made_, o);
    }

    // The shadow buffers created (the meshes' own are in the managed pool).
    static std::vector<std::string> ShadowBuffers()
    {
        std::vector<std::string> out;
        for (const std::string& call : Calls("CreateVertexBuffer("))
            if (call.find(",520,258,0)") != std::string::npos)
                out.push_back(call);
        return out;
    }

    static std::vector<SShadowVertex> Buffer(int shadows)
    {
        std::vector<SShadowVertex> out(static_cast<size_t>(shadows) * CVShadow::kCornerCount);
        void* data = nullptr;
        EXPECT_EQ(CVShadow::s_pVertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
        std::memcpy(out.data(), data, out.size() * sizeof(SShadowVertex));
        CVShadow::s_pVertexBuffer->Unlock();
        return out;
    }

    // One frame's shadow pass: the fans RenderAll draws.
    static std::vector<std::string> DrawnFans()
    {
        gfx::recording::ClearCalls();
        g_MaterialManager.CreateDefaultMaterial();
        CVShadow::RenderAll();
        return Calls("DrawPrimitive(");
    }

    std::vector<CV3DObject*> made_;
};

void ExpectCorners(const math::Vector3* corners, const std::vector<math::Vector3>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("corner " + std::to_string(i));
        ExpectNear(corners[i], expected[i]);
    }
}

TEST_F(Shadow, FootprintIsTheMeshBoxRectangleAndFollowsTheOwnerOnceUpdated)
{
    CV3DObject* o = WithShadow(10.0f);
    ASSERT_NE(o->shadow, nullptr);
    CVShadow& s = *o->shadow;
    EXPECT_EQ(s.owner, o);
    EXPECT_EQ(s.ownerMatrix, &o->worldMatrix);
    EXPECT_NE(s.material, nullptr);
    ExpectCorners(s.footprint, {{0, 1, 0}, {-2, 1, 3}, {2, 1, 3}, {2, 1, -3}, {-2, 1, -3}, {-2, 1, 3}});

    // Not drawn before its first update: its corners are not known yet.
    EXPECT_EQ(s.visible, 0);
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 0);

    o->Update(); // moving: the world matrix becomes the translation to x = 10
    s.Update();
    EXPECT_EQ(s.visible, 1);
    ExpectCorners(s.worldCorners, {{10, 1, 0}, {8, 1, 3}, {12, 1, 3}, {12, 1, -3}, {8, 1, -3}, {8, 1, 3}});

    // Hidden owner: the shadow goes invisible and keeps its corners.
    o->show = 0;
    o->position.x = 20;
    o->Update();
    s.Update();
    EXPECT_EQ(s.visible, 0);
    EXPECT_NEAR(s.worldCorners[0].x, 10.0f, 1e-5f);

    // The owner's end of frame hides it again.
    o->show = 1;
    s.Update();
    o->ResetFrameState();
    EXPECT_EQ(s.visible, 0);
}

TEST_F(Shadow, OnlyVisibleShadowsAreWrittenBackToBackAndDrawnOneFanEach)
{
    CV3DObject* a = WithShadow(0.0f, 0.1f);
    CV3DObject* b = WithShadow(10.0f, 0.2f);
    CV3DObject* c = WithShadow(20.0f, 0.3f);
    ASSERT_EQ(g_ShadowList.count, 3);
    EXPECT_EQ(ShadowBuffers().back(), "CreateVertexBuffer(360,520,258,0)");
    b->show = 0;
    for (CV3DObject* o : {a, b, c})
    {
        o->Update();
        o->shadow->Update();
    }

    CVShadow::FillSharedBuffer();
    ASSERT_EQ(CVShadow::s_nQueued, 2);
    EXPECT_EQ(CVShadow::s_ppMaterialQueue[0], a->shadow->material);
    EXPECT_EQ(CVShadow::s_ppMaterialQueue[1], c->shadow->material);
    const std::vector<SShadowVertex> v = Buffer(2);
    const float uv[6][2] = {{0.5f, 0.5f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int shadow = 0; shadow < 2; ++shadow)
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE("shadow " + std::to_string(shadow) + " vertex " + std::to_string(i));
            const CV3DObject* owner = shadow == 0 ? a : c;
            ExpectNear(v[shadow * 6 + i].position, owner->shadow->worldCorners[i]);
            EXPECT_EQ(v[shadow * 6 + i].u, uv[i][0]);
            EXPECT_EQ(v[shadow * 6 + i].v, uv[i][1]);
        }

    gfx::recording::ClearCalls();
    g_MaterialManager.CreateDefaultMaterial();
    g_ZBufferType = 2;
    CVShadow::RenderAll();
    g_ZBufferType = 1;
    std::vector<std::string> draws;
    for (const std::string& call : gfx::recording::Calls())
        for (const char* kind :
             {"SetTransform", "SetRenderState", "SetFVF", "SetStreamSource", "DrawPrimitive"})
            if (call.rfind(kind, 0) == 0)
                draws.push_back(call);
    const std::string buffer = gfx::recording::NameOf(CVShadow::s_pVertexBuffer);
    const std::vector<std::string> expected = {World(Identity()),
                                               "SetRenderState(27,1)",
                                               "SetRenderState(19,5)",
                                               "SetRenderState(20,6)",
                                               "SetRenderState(7,0)",
                                               "SetFVF(258)",
                                               "SetStreamSource(0," + buffer + ",0,20)",
                                               "DrawPrimitive(6,0,4)",
                                               "DrawPrimitive(6,6,4)",
                                               "SetRenderState(7,2)",
                                               "SetRenderState(27,0)"};
    EXPECT_EQ(draws, expected);
    // The two shadows' own materials, in queue order.
    const std::vector<std::string> materials = Calls("SetMaterial");
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0].rfind("SetMaterial({d=0.1,", 0), 0u) << materials[0];
    EXPECT_EQ(materials[1].rfind("SetMaterial({d=0.3,", 0), 0u) << materials[1];
}

TEST_F(Shadow, BufferFollowsTheCountDownToNoneAndBack)
{
    CV3DObject* a = WithShadow(0.0f);
    CV3DObject* b = WithShadow(5.0f);
    EXPECT_EQ(ShadowBuffers(), (std::vector<std::string>{"CreateVertexBuffer(120,520,258,0)",
                                                         "CreateVertexBuffer(240,520,258,0)"}));
    EXPECT_EQ(CVShadow::s_nShadowCount, 2);

    gfx::recording::ClearCalls();
    Forget(b);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
    EXPECT_EQ(g_ShadowList.count, 1);
    EXPECT_EQ(ShadowBuffers(), std::vector<std::string>{"CreateVertexBuffer(120,520,258,0)"});

    Forget(a);
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
    EXPECT_EQ(g_ShadowList.count, 0);
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVShadow::s_ppMaterialQueue, nullptr);
    EXPECT_EQ(ShadowBuffers().size(), 1u); // none for the count of 0

    gfx::recording::ClearCalls();
    WithShadow(0.0f);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
    EXPECT_EQ(ShadowBuffers(), std::vector<std::string>{"CreateVertexBuffer(120,520,258,0)"});
}

TEST_F(Shadow, ReleaseAllBeforeTheOwnersGoLeavesTheCountAtZero)
{
    CV3DObject* a = WithShadow(0.0f);
    CV3DObject* b = WithShadow(5.0f);
    const size_t materialsBefore = g_MaterialManager.materials.size();

    // The environment's release resets the shadows before it deletes the objects.
    CVShadow::ReleaseAll();
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);
    gfx::recording::ClearCalls();
    Forget(a);
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
    EXPECT_TRUE(ShadowBuffers().empty());

    // A new shadow while an old one still lives: the old one's release leaves the new count alone.
    CV3DObject* c = WithShadow(9.0f);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
    Forget(b);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
    ASSERT_NE(CVShadow::s_pVertexBuffer, nullptr);
    EXPECT_EQ(g_ShadowList.count, 1);
    EXPECT_EQ(g_ShadowList.data[0], c->shadow);
    // The materials went back all the same.
    EXPECT_EQ(g_MaterialManager.materials.size(), materialsBefore - 1);
}

TEST_F(Shadow, ABufferThatCannotBeMadeLeavesTheShadowUnlistedUntilItsRelease)
{
    // An object without shadow holds the mesh, so that no mesh buffer is made below.
    tools::SObjectRecord plain;
    plain.meshFile = "wide.lib";
    made_.push_back(Read(plain));
    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    CV3DObject* o = WithShadow(0.0f);
    ASSERT_NE(o->shadow, nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVShadow::Init() beim erstellen des VB mit größe 120"), 1);
    EXPECT_EQ(g_ShadowList.count, 0);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);
    o->Update();
    o->shadow->Update();
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 0);
    EXPECT_TRUE(DrawnFans().empty());

    // The next shadow makes a buffer with room for both; only it is listed, written and drawn.
    CV3DObject* next = WithShadow(5.0f);
    EXPECT_EQ(ShadowBuffers().back(), "CreateVertexBuffer(240,520,258,0)");
    EXPECT_EQ(g_ShadowList.count, 1);
    EXPECT_EQ(g_ShadowList.data[0], next->shadow);
    for (CV3DObject* obj : {o, next})
    {
        obj->Update();
        obj->shadow->Update();
    }
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 1);
    EXPECT_EQ(DrawnFans(), std::vector<std::string>{"DrawPrimitive(6,0,4)"});
    Forget(o);
    EXPECT_EQ(CVShadow::s_nShadowCount, 1);
}

TEST_F(Shadow, AFrameWhoseBufferCannotBeLockedDrawsNoShadow)
{
    CV3DObject* a = WithShadow(0.0f);
    CV3DObject* b = WithShadow(10.0f);
    for (CV3DObject* o : {a, b})
    {
        o->Update();
        o->shadow->Update();
    }
    CVShadow::FillSharedBuffer();
    ASSERT_EQ(DrawnFans(), (std::vector<std::string>{"DrawPrimitive(6,0,4)", "DrawPrimitive(6,6,4)"}));

    // Not last frame's shadows again.
    gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall);
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 0);
    EXPECT_EQ(CVShadow::s_pLockedData, nullptr);
    EXPECT_TRUE(DrawnFans().empty());

    // The next frame locks again.
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(DrawnFans().size(), 2u);
}

TEST_F(Shadow, AMovingObjectOutsideTheWorldTreeHasItsShadowOnTheWater)
{
    CV3DObject* outside = WithShadow(1000.0f);
    CV3DObject* inside = WithShadow(50.0f);
    for (CV3DObject* o : {outside, inside})
    {
        o->Update();
        o->shadow->Update();
    }
    math::Vector3 before[2][CVShadow::kCornerCount];
    std::memcpy(before[0], outside->shadow->worldCorners, sizeof before[0]);
    std::memcpy(before[1], inside->shadow->worldCorners, sizeof before[1]);
    outside->shadow->visible = 0; // the pass leaves the flag alone

    float water = 7.5f;
    float* const savedHeight = g_pWaterHeight;
    g_pWaterHeight = &water;
    CVWorldTree tree;
    tree.Build({0, -10, 0, 100, 30, 100}, 1, 2, 10.0f);
    std::vector<CVSceneObject*> objects = {outside, inside};
    tree.AddObjects(objects.data(), static_cast<int>(objects.size()));
    ASSERT_EQ(tree.outsideMoving->count, 1);
    tree.Collide();
    g_pWaterHeight = savedHeight;

    for (int i = 0; i < CVShadow::kCornerCount; ++i)
    {
        SCOPED_TRACE("corner " + std::to_string(i));
        ExpectNear(outside->shadow->worldCorners[i], {before[0][i].x, 7.5f, before[0][i].z});
        ExpectNear(inside->shadow->worldCorners[i], before[1][i]); // no patch reached it
    }
    EXPECT_EQ(outside->shadow->visible, 0);
}

TEST_F(Shadow, LostDeviceDrawsNothingUntilTheBufferIsRestored)
{
    CV3DObject* o = WithShadow(0.0f);
    o->Update();
    o->shadow->Update();
    // A frame before the loss draws its shadow.
    CVShadow::FillSharedBuffer();
    ASSERT_EQ(DrawnFans(), std::vector<std::string>{"DrawPrimitive(6,0,4)"});

    CVShadow::InvalidateDeviceObjects();
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 0);
    EXPECT_TRUE(DrawnFans().empty());

    gfx::recording::ClearCalls();
    CVShadow::RestoreLostDevice();
    EXPECT_EQ(ShadowBuffers(), std::vector<std::string>{"CreateVertexBuffer(120,520,258,0)"});
    CVShadow::FillSharedBuffer();
    EXPECT_EQ(CVShadow::s_nQueued, 1);
    EXPECT_EQ(DrawnFans(), std::vector<std::string>{"DrawPrimitive(6,0,4)"});

    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    CVShadow::InvalidateDeviceObjects();
    CVShadow::RestoreLostDevice();
    EXPECT_EQ(CountLog("FEHLER in CVShadow::RestoreLostDevice() beim erstellen des VB mit größe 120"), 1);
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);
}

} // namespace
