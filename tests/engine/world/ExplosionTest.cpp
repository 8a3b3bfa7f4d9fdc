// Explosions, billboards and texture animations on the recording device: the parts an explosion is
// built from, its frames at 15 a second and its end once the debris has fallen, the effect list,
// the billboard's quad, loops and camera-facing matrix, and the animation's frames and passes.

#include "tests/engine/world/ParticleTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/CVCamera.h"
#include "engine/world/CVBillboard.h"
#include "engine/world/CVDebrisSystem.h"
#include "engine/world/CVTextureAnimation.h"
#include "tools/ImageWriters.h"

using namespace particle_test;

namespace
{

// Builds the file name of explosion frame i, padded to four digits, so 3 gives bilder/exp0003.bmp.
std::string FrameFile(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "bilder/exp%04i.bmp", i);
    return name;
}

// Writes a 2 x 2 BMP of one colour, which is enough for a texture to load; the colour only keeps
// the images apart.
void WriteImage(const std::string& path, uint32_t colour)
{
    tools::BmpImage image;
    image.width = image.height = 2;
    image.pixels.assign(4, colour);
    mat_test::WriteFileBytes(path, tools::WriteBmp(image));
}

// Prints the sixteen entries row by row with %g, so the identity prints as {1,0,0,0,0,1,0,0,...}.
// That is the form the recording device uses for SetTransform, so the two can be compared as
// strings.
std::string Matrix(const math::Matrix& m)
{
    std::string out = "{";
    for (int i = 0; i < 16; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(m.m[i / 4][i % 4]));
        out += (i ? "," : "") + std::string(number);
    }
    return out + "}";
}

class Explosion : public ParticleTest
{
protected:
    // Some tests overwrite g_Camera.view, so it is saved after the base setup and put back in
    // TearDown before the base teardown runs.
    void SetUp() override
    {
        ParticleTest::SetUp();
        savedView_ = g_Camera.view;
    }
    void TearDown() override
    {
        g_Camera.view = savedView_;
        ParticleTest::TearDown();
    }

    // The game's explosion, with frames exp0001 .. exp0008 of which those in `missing` are absent.
    CVExplosion* GameExplosion(std::vector<int> missing = {})
    {
        // Each present frame gets the colour 0x100000 times its number, so no two frames are the
        // same image.
        for (int i = 1; i <= 8; ++i)
            if (std::find(missing.begin(), missing.end(), i) == missing.end())
                WriteImage(FrameFile(i), 0x100000u * static_cast<uint32_t>(i));
        WriteImage("bilder/expart.bmp", 0x808080u);
        // The test ANewExplosionIsIdleAndDrawsNothing checks what this call yields: 8 frames at 15
        // a second, a debris system of type 2 with room for 40 fragments at 35 to 45 a second, and
        // expart.bmp as the debris texture. The frame prefix uses backslashes while the files were
        // written with forward slashes, and all 8 frames are still found.
        return CreateExplosion(30.0f, 40.0f, "bilder\\exp", "bmp", 8, "bilder\\expart.bmp", 15.0f, nullptr);
    }

    // The frames bound on stage 0 in the calls recorded so far, as frame indexes.
    static std::vector<int> FramesBound(const CVExplosion& explosion)
    {
        // Compares every recorded SetTexture call on stage 0 with the recording name of each frame
        // texture. Binds of other textures, such as the debris texture, match no frame and are
        // dropped, and each matching call adds one index.
        std::vector<int> out;
        for (const std::string& call : Calls("SetTexture(0,"))
            for (int k = 0; k < explosion.animation->frameCount; ++k)
                if (call ==
                    "SetTexture(0," + gfx::recording::NameOf(explosion.animation->frames[k]->texture) + ")")
                    out.push_back(k);
        return out;
    }

    math::Matrix savedView_;
};

} // namespace

TEST_F(Explosion, ANewExplosionIsIdleAndDrawsNothing)
{
    // A new explosion is the only entry in the effect list. It starts with running, the
    // billboard's visible flag and the debris's active flag all 0.
    CVExplosion* explosion = GameExplosion();
    ASSERT_EQ(g_EffectList.count, 1);
    EXPECT_EQ(g_EffectList.data[0], explosion);
    EXPECT_EQ(explosion->running, 0);
    ASSERT_NE(explosion->billboard, nullptr);
    EXPECT_EQ(explosion->billboard->visible, 0);
    EXPECT_EQ(explosion->billboard->animation, explosion->animation);
    EXPECT_EQ(explosion->animation->frameCount, 8);
    EXPECT_EQ(explosion->animation->framesPerSecond, 15.0f);
    ASSERT_NE(explosion->debris, nullptr);
    EXPECT_EQ(explosion->debris->GetType(), 2);
    EXPECT_EQ(explosion->debris->active, 0);
    EXPECT_EQ(explosion->debris->maxParticles, 40);
    EXPECT_EQ(explosion->debris->rateMin, 35.0f);
    EXPECT_EQ(explosion->debris->rateMax, 45.0f);
    EXPECT_STREQ(explosion->debris->material->GetTextureName(0), "bilder\\expart.bmp");
    // Without a material of the caller's: lit by the ambient colour alone, bright orange.
    const gfx::Material* d3d = explosion->billboard->material->d3dMaterial;
    EXPECT_EQ(d3d->Ambient.r, 8.0f);
    EXPECT_EQ(d3d->Ambient.g, 5.0f);
    EXPECT_EQ(d3d->Ambient.b, 1.0f);
    EXPECT_EQ(d3d->Diffuse.a, 0.0f);
    // The world matrix stays the identity until SetPosition is called.
    EXPECT_EQ(Matrix(explosion->world), "{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}");

    // Even with a nonzero frame time, an idle explosion returns 0 and records no device call.
    SetFrameTime(0.1f);
    gfx::recording::ClearCalls();
    EXPECT_EQ(explosion->Render(), 0);
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(Explosion, TheFramesPlayOnceAtFifteenASecondAndTheDebrisFallsBack)
{
    CVExplosion* explosion = GameExplosion();
    explosion->SetPosition({100.0f, 50.0f, -20.0f});
    explosion->Start();
    // Trace with steps of 1/16 s. The index is read before each draw, at times 0, 0.0625, 0.125
    // and so on, giving frames 0, 0, 1, 2 and onwards. At 0.5 it reads frame 7 (7/15 ≈ 0.467). The
    // ninth draw moves the time to 0.5625, past 8/15 ≈ 0.533, and the billboard hides.
    SetFrameTime(kSixteenth);

    // Frame k while the time lies in [k / 15, (k + 1) / 15); the pass of 8 / 15 s ends in the
    // ninth draw (time 0.5625), which still shows the last frame.
    const std::vector<int> expected = {0, 0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<int> shown;
    int emitted = 0;
    while (explosion->billboard->visible)
    {
        // Guards against a billboard that never hides, so the test fails instead of looping
        // forever.
        ASSERT_LT(shown.size(), 20u);
        const int index = explosion->animation->GetFrameIndex();
        shown.push_back(index);
        gfx::recording::ClearCalls();
        explosion->Render();
        // The texture bound is the frame for the time before this draw's step is added.
        EXPECT_EQ(FramesBound(*explosion), std::vector<int>{index});
        EXPECT_EQ(explosion->debris->active, 1);
        emitted = explosion->debris->GetLiveCount();
    }
    EXPECT_EQ(shown, expected);
    // 35 to 45 a second for 9 / 16 s.
    EXPECT_GE(emitted, 19);
    EXPECT_LE(emitted, 26);

    // From the next frame on nothing more is thrown out; running ends with the last fragment.
    int frames = 0;
    int live = explosion->Render();
    EXPECT_EQ(explosion->debris->active, 0);
    EXPECT_LE(live, emitted);
    while (explosion->running && frames < 100)
    {
        const int before = live;
        live = explosion->Render();
        EXPECT_LE(live, before);
        ++frames;
    }
    EXPECT_EQ(explosion->running, 0);
    EXPECT_EQ(live, 0);
    // 17 frames of 1/16 s make 1.0625 s, just over a fragment's lifetime.
    EXPECT_LE(frames, 17); // fragments live one second

    gfx::recording::ClearCalls();
    // Once running is 0 the explosion is idle again: Render returns 0 and records nothing.
    EXPECT_EQ(explosion->Render(), 0);
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(Explosion, ItDrawsOverEverythingAndRestoresTheDepthTest)
{
    CVExplosion* explosion = GameExplosion();
    explosion->SetPosition({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(explosion->world._41, 1.0f);
    EXPECT_EQ(explosion->world._43, 3.0f);
    EXPECT_EQ(explosion->billboard->position.y, 2.0f);
    // With an identity view the billboard matrix has no turn in it, so the first transform is a
    // pure move to 1,2,3.
    math::MatrixIdentity(&g_Camera.view);
    CVBillboard::SetupBillboardMatrix();
    explosion->Start();
    SetFrameTime(0.1f);
    gfx::recording::ClearCalls();
    EXPECT_GT(explosion->Render(), 0);

    const std::vector<std::string>& calls = gfx::recording::Calls();
    ASSERT_GT(calls.size(), 8u);
    // The draw opens with four render-state changes, one of them setting state 7 to 0, and then
    // sets the billboard's world transform.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"SetRenderState(27,1)", "SetRenderState(19,5)",
                                        "SetRenderState(20,6)", "SetRenderState(7,0)",
                                        "SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1})"}));
    // The debris draws in the explosion's frame.
    EXPECT_EQ(Calls("SetTransform(256,"),
              (std::vector<std::string>{"SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1})",
                                        "SetTransform(256," + Matrix(explosion->world) + ")"}));
    // There are two draws: first the billboard's strip of 2 primitives, then the debris with one
    // primitive per live fragment.
    EXPECT_EQ(Draws(), (std::vector<std::string>{
                           "DrawPrimitive(5,0,2)",
                           "DrawPrimitive(1,0," + std::to_string(explosion->debris->GetLiveCount()) + ")"}));
    // The last two calls put state 7 back to g_ZBufferType and state 27 back to 0, so the changes
    // made at the start do not reach later drawing.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"SetRenderState(7," + std::to_string(g_ZBufferType) + ")",
                                        "SetRenderState(27,0)"}));
}

TEST_F(Explosion, StartingAgainRestartsFramesAndDebris)
{
    CVExplosion* explosion = GameExplosion();
    explosion->Start();
    SetFrameTime(kSixteenth);
    // Twelve draws of 1/16 s make 0.75 s. That is past the nine-draw pass, so the billboard is
    // hidden and the debris is off. It is still under the fragments' one-second life, so running
    // stays 1.
    for (int i = 0; i < 12; ++i)
        explosion->Render();
    ASSERT_EQ(explosion->billboard->visible, 0);
    ASSERT_EQ(explosion->debris->active, 0);
    ASSERT_EQ(explosion->running, 1);

    // A nonzero accumulator lets the test show that Start clears it.
    explosion->debris->accumulator = 0.5f;
    explosion->Start();
    EXPECT_EQ(explosion->billboard->visible, 1);
    EXPECT_EQ(explosion->animation->GetFrameIndex(), 0);
    EXPECT_EQ(explosion->animation->loops, 0);
    EXPECT_EQ(explosion->debris->active, 1);
    EXPECT_EQ(explosion->debris->accumulator, 0.0f);
    gfx::recording::ClearCalls();
    explosion->Render();
    EXPECT_EQ(FramesBound(*explosion), std::vector<int>{0});
}

TEST_F(Explosion, MissingFramesAreLeftOutAndWithoutAnyItStillEnds)
{
    CVExplosion* some = GameExplosion({3, 8});
    // Without frames 3 and 8 the animation has 6 frames and 6/15 s. The loaded frames close up, so
    // slot 2 holds exp0004.
    EXPECT_EQ(some->animation->frameCount, 6);
    EXPECT_FLOAT_EQ(some->animation->length, 6.0f / 15.0f);
    EXPECT_STREQ(some->animation->frames[2]->fileName, "bilder\\exp0004.bmp");

    CVExplosion* none =
        CreateExplosion(30.0f, 40.0f, "missing\\exp", "dds", 8, "missing.dds", 15.0f, nullptr);
    EXPECT_EQ(none->animation->frameCount, 0);
    none->Start();
    SetFrameTime(kSixteenth);
    int frames = 0;
    while (none->running && frames < 200)
    {
        none->Render();
        ++frames;
    }
    EXPECT_EQ(none->running, 0);
    EXPECT_LE(frames, 20);
}

TEST_F(Explosion, DeleteEffectRemovesOnlyWhatTheListHolds)
{
    CVExplosion* first = GameExplosion();
    CVExplosion* second = GameExplosion();
    ASSERT_EQ(g_EffectList.count, 2);

    // This explosion lives on the stack and never enters the list. DeleteEffect returns 0 for it,
    // as it does for null, and the count stays 2.
    CVExplosion stranger(1.0f, 1.0f, "bilder\\exp", "bmp", 1, nullptr, 1.0f, nullptr);
    EXPECT_EQ(DeleteEffect(&stranger), 0);
    EXPECT_EQ(DeleteEffect(nullptr), 0);
    EXPECT_EQ(g_EffectList.count, 2);

    EXPECT_EQ(DeleteEffect(first), 1);
    ASSERT_EQ(g_EffectList.count, 1);
    EXPECT_EQ(g_EffectList.data[0], second);
    // Deleting the same pointer a second time finds nothing and returns 0.
    EXPECT_EQ(DeleteEffect(first), 0);
    // The frames are shared: the second explosion still holds them.
    EXPECT_NE(second->animation->frames[0]->texture, nullptr);
    EXPECT_EQ(DeleteEffect(second), 1);
    EXPECT_EQ(g_EffectList.count, 0);
    // Removing the last entry frees the list's array as well, which leaves data null.
    EXPECT_EQ(g_EffectList.data, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Billboards and texture animations

TEST_F(Explosion, ABillboardIsOneStripOfFourVerticesInAManagedBuffer)
{
    CVBillboard board;
    gfx::recording::ClearCalls();
    ASSERT_EQ(board.Init(6.0f, 4.0f, nullptr, nullptr), 1);
    // 96 bytes hold the four vertices of 24 bytes each.
    EXPECT_EQ(Calls("CreateVertexBuffer("), (std::vector<std::string>{"CreateVertexBuffer(96,8,322,1)"}));
    void* data = nullptr;
    ASSERT_EQ(board.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    const auto* v = static_cast<const SBillboardVertex*>(data);
    // The corners lie at half width 3 and half height 2 around the origin with z 0. Their order,
    // bottom-left, top-left, bottom-right, top-right, is the one a strip needs, and v runs from 1
    // at the bottom to 0 at the top.
    const float expected[4][4] = {{-3, -2, 0, 1}, {-3, 2, 0, 0}, {3, -2, 1, 1}, {3, 2, 1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].position.x, expected[i][0]);
        EXPECT_EQ(v[i].position.y, expected[i][1]);
        EXPECT_EQ(v[i].position.z, 0.0f);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].u, expected[i][2]);
        EXPECT_EQ(v[i].v, expected[i][3]);
    }
    board.vertexBuffer->Unlock();

    // Without an animation it draws every time and SetLoops leaves it alone.
    board.SetLoops(0);
    EXPECT_EQ(board.visible, 1);
    gfx::recording::ClearCalls();
    for (int i = 0; i < 3; ++i)
        board.Render();
    EXPECT_EQ(Draws().size(), 3u);
    EXPECT_EQ(Calls("SetFVF("), std::vector<std::string>(3, "SetFVF(322)"));

    // The position is made nonzero so that the test shows Release resetting it to 0.
    board.position = {5, 5, 5};
    board.Release();
    EXPECT_EQ(board.vertexBuffer, nullptr);
    EXPECT_EQ(board.material, nullptr);
    EXPECT_EQ(board.position.x, 0.0f);
}

TEST_F(Explosion, ABillboardShowsItsLoopsAndThenHides)
{
    WriteImage("a.bmp", 0xFF0000u);
    WriteImage("b.bmp", 0x00FF00u);
    // Two frames at 4 a second make a pass of 0.5 s.
    CVTextureAnimation animation(4.0f); // two frames: a pass of 0.5 s
    ASSERT_NE(animation.AddFrame("a.bmp", gfx::Format::Unknown), nullptr);
    ASSERT_NE(animation.AddFrame("b.bmp", gfx::Format::Unknown), nullptr);
    CVBillboard board;
    ASSERT_EQ(board.Init(1.0f, 1.0f, nullptr, nullptr), 1);
    board.SetTextureAnimation(&animation);
    SetFrameTime(kEighth);

    // A pass ends only once the time is past its length, so with 0.125 s frames the count of
    // passes reaches n in draw 4n + 1.
    struct Case
    {
        int loops, draws;
    };
    // With loops 1, four draws bring the time to exactly 0.5, which is not past the length, and
    // the fifth draw makes 0.625, ending the pass: 5 draws. With loops 3 the count is 13. With
    // loops 0 the board hides at once. Each case starts after the last, so these counts only hold
    // if SetLoops starts the passes afresh.
    for (const Case c : {Case{1, 5}, Case{3, 13}, Case{0, 0}})
    {
        SCOPED_TRACE(c.loops);
        board.SetLoops(c.loops);
        EXPECT_EQ(board.visible, c.loops ? 1 : 0);
        gfx::recording::ClearCalls();
        // Forty draws are far more than any case needs, so the board has certainly hidden by the
        // end.
        for (int i = 0; i < 40; ++i)
            board.Render();
        EXPECT_EQ(Draws().size(), static_cast<size_t>(c.draws));
        EXPECT_EQ(board.visible, 0);
    }

    // Max loops still −1 (never set): hidden after the first draw.
    CVBillboard fresh;
    ASSERT_EQ(fresh.Init(1.0f, 1.0f, nullptr, nullptr), 1);
    fresh.SetTextureAnimation(&animation);
    fresh.Render();
    EXPECT_EQ(fresh.visible, 0);
    fresh.Release();
    board.Release();
}

TEST_F(Explosion, ABillboardWithoutBufferStillRunsItsAnimation)
{
    WriteImage("a.bmp", 0xFF0000u);
    CVTextureAnimation animation(10.0f);
    ASSERT_NE(animation.AddFrame("a.bmp", gfx::Format::Unknown), nullptr);
    CVBillboard board;
    // The next CreateVertexBuffer fails, so Init returns 0 and writes its error line once.
    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    EXPECT_EQ(board.Init(1.0f, 1.0f, nullptr, nullptr), 0);
    EXPECT_EQ(CountLog("FEHLER in CVBillboard::Init(): konnte VB nicht erstellen"), 1);
    board.SetTextureAnimation(&animation);
    board.SetLoops(1);
    SetFrameTime(0.25f);
    gfx::recording::ClearCalls();
    // One step of 0.25 s passes the single 0.1 s frame and ends the only loop. The board hides
    // even though it drew nothing, so the animation advances without a buffer.
    board.Render();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(board.visible, 0);
    board.Release();
}

TEST_F(Explosion, TheBillboardMatrixTurnsTheQuadToTheCamera)
{
    struct Case
    {
        math::Vector3 eye, at, up;
    };
    // The cases are a head-on view, an oblique view and an up vector that is tilted.
    const Case cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
        {{30, 20, 5}, {-4, 0, 8}, {0, 1, 0}},
        {{-7, 3, 12}, {1, -2, -3}, {0.3f, 1, 0}},
    };
    const math::Vector3 centre{2.0f, -1.0f, 4.0f};
    for (const Case& c : cases)
    {
        math::MatrixLookAtLH(&g_Camera.view, &c.eye, &c.at, &c.up);
        CVBillboard::SetupBillboardMatrix();
        math::Matrix world = CVBillboard::s_BillboardMatrix;
        // The last column must be 0, 0, 0, 1, so the matrix has no projective part.
        EXPECT_EQ(world._14, 0.0f);
        EXPECT_EQ(world._24, 0.0f);
        EXPECT_EQ(world._34, 0.0f);
        EXPECT_EQ(world._44, 1.0f);
        // The centre goes into the last row, the same place SetPosition puts the explosion's
        // position.
        world._41 = centre.x;
        world._42 = centre.y;
        world._43 = centre.z;
        math::Matrix toView;
        math::MatrixMultiply(&toView, &world, &g_Camera.view);

        math::Vector3 centreInView;
        math::Vec3TransformCoord(&centreInView, &centre, &g_Camera.view);
        // Each corner lies in the plane through the centre facing the eye, offset by its own x and y.
        for (const math::Vector3 corner :
             {math::Vector3{-3, -2, 0}, math::Vector3{3, 2, 0}, math::Vector3{-3, 2, 0}})
        {
            math::Vector3 seen;
            math::Vec3TransformCoord(&seen, &corner, &toView);
            // If the billboard matrix undoes the view's turn, a corner keeps its own x and y
            // offsets in view space and sits at the centre's depth.
            EXPECT_NEAR(seen.x, centreInView.x + corner.x, 1e-4f);
            EXPECT_NEAR(seen.y, centreInView.y + corner.y, 1e-4f);
            EXPECT_NEAR(seen.z, centreInView.z, 1e-4f);
        }
    }
}

TEST_F(Explosion, TextureAnimationFramesAndRate)
{
    // A rate of 0 is turned into 1 frame a second.
    CVTextureAnimation zero(0.0f);
    EXPECT_EQ(zero.framesPerSecond, 1.0f);

    WriteImage("a.bmp", 0xFF0000u);
    WriteImage("b.bmp", 0x00FF00u);
    WriteImage("c.bmp", 0x0000FFu);
    const size_t textures = g_MaterialManager.textures.size();
    // A file that will not load returns null and adds no frame, and the texture count shows
    // nothing was left behind.
    EXPECT_EQ(zero.AddFrame("missing.bmp", gfx::Format::Unknown), nullptr);
    EXPECT_EQ(zero.frameCount, 0);
    EXPECT_EQ(g_MaterialManager.textures.size(), textures); // the empty texture was given back
    CVTexture* a = zero.AddFrame("a.bmp", gfx::Format::Unknown);
    CVTexture* b = zero.AddFrame("b.bmp", gfx::Format::Unknown);
    CVTexture* c = zero.AddFrame("c.bmp", gfx::Format::Unknown);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(zero.frameCount, 3);
    // Three frames at 1 a second give a length of 3 s.
    EXPECT_EQ(zero.length, 3.0f);

    // At 1 frame a second with 0.5 s frames: each frame twice; a pass ending exactly at the length
    // does not wrap, and the index stays on the last frame.
    SetFrameTime(0.5f);
    std::vector<CVTexture*> bound;
    // Each Apply binds the frame for the current time and then adds 0.5. Times 0 to 2.5 give a, a,
    // b, b, c, c, and the step to exactly 3.0 does not wrap. At 3.0 the index stays on c, and the
    // step to 3.5 wraps to 0.5, making loops 1. The last call binds a and ends at 1.0.
    for (int i = 0; i < 8; ++i)
    {
        zero.Apply();
        bound.push_back(CVTexture::s_StageTextures[0]);
    }
    EXPECT_EQ(bound, (std::vector<CVTexture*>{a, a, b, b, c, c, c, a}));
    EXPECT_EQ(zero.loops, 1);
    EXPECT_FLOAT_EQ(zero.time, 1.0f);

    // A frame time longer than several passes counts them all.
    SetFrameTime(7.25f);
    // From 1.0, adding 7.25 gives 8.25. Taking out two passes of 3 s leaves 2.25, and loops goes
    // from 1 to 3.
    zero.Apply();
    EXPECT_EQ(zero.loops, 3);
    EXPECT_FLOAT_EQ(zero.time, 2.25f);
}
