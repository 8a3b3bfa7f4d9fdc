// Water on the recording device: the quad from two corners, the water-patch record against its
// writer, the buffers and the slots they are filled through, the texture's alpha rule, and the
// bobbing draw.

#include "tests/engine/world/TerrainTestSupport.h"

#include <cmath>
#include <cstring>

#include "engine/core/CVTimer.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVTexture.h"
#include "tests/engine/material/MaterialTestSupport.h"
#include "tools/ImageWriters.h"
#include "tools/WaterWriter.h"

using namespace terrain_test;

namespace
{

// The fixture owns a water manager. TearDown releases it and zeroes the frame time, because Render
// advances the bobbing phase by that time.
class Water : public TerrainTest
{
protected:
    void TearDown() override
    {
        water.Release();
        g_Timer.frameTime = 0.0f;
        TerrainTest::TearDown();
    }
    CVWaterManager water;
};

TEST_F(Water, QuadFromTwoCornersTakesTheFirstCornersHeight)
{
    // All four vertices take y 5 from the first corner, and the second corner's 99 is ignored. The
    // table shows u0 = x / 128 and u1 = x / 8, so 768 gives 6 and 96. Every vertex gets the colour
    // 0x11FFFFFF. A patch keeps slot -1 until it is put into a manager's buffer.
    const CVWaterPatch patch({0, 5, 0}, {768, 99, 768});
    const float expected[4][7] = {// x, y, z, u0, v0, u1, v1
                                  {0, 5, 768, 0, 6, 0, 96},
                                  {768, 5, 768, 6, 6, 96, 96},
                                  {768, 5, 0, 6, 0, 96, 0},
                                  {0, 5, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        const SWaterVertex& v = patch.vertices[i];
        const float got[7] = {v.position.x, v.position.y, v.position.z, v.u0, v.v0, v.u1, v.v1};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(got[k], expected[i][k]) << "vertex " << i << " value " << k;
        EXPECT_EQ(v.color, 0x11FFFFFFu);
    }
    EXPECT_EQ(patch.slot, -1);

    // The writer makes the same quad, byte for byte, and the record reads back into it.
    CVFileInMemory bytes;
    tools::WriteWaterPatchRecord(bytes, tools::WaterQuad({0, 5, 0}, {768, 99, 768}));
    // The record is a 4-byte version followed by the vertex block.
    ASSERT_EQ(bytes.size, 4u + CVWaterPatch::kVertexBytes);
    bytes.cursor = bytes.data;
    CVWaterPatch read;
    ASSERT_TRUE(read.LoadWaterPatch(bytes));
    EXPECT_EQ(std::memcmp(read.vertices, patch.vertices, CVWaterPatch::kVertexBytes), 0);
}

TEST_F(Water, RecordVersionsBelowOneAreRefusedAndLeaveTheVerticesUnread)
{
    struct Case
    {
        float version;
        bool accepted;
    };
    // Versions 0.9 and -1 are refused and versions 1.0 and 2.5 are accepted. A refused record
    // consumes only its 4-byte version and logs one line from each of the two loaders, so there
    // are two version errors in all and two patches kept.
    for (const Case c : {Case{0.9f, false}, Case{1.0f, true}, Case{2.5f, true}, Case{-1.0f, false}})
    {
        tools::SWaterPatchRecord record = tools::WaterQuad({1, 2, 3}, {4, 5, 6});
        record.version = c.version;
        CVFileInMemory bytes;
        tools::WriteWaterPatchRecord(bytes, record);
        bytes.cursor = bytes.data;
        const int before = CountLog("FEHLER in CVWaterManager::AddWaterPatch(): konnte patch nicht laden");
        CVWaterPatch* patch = water.AddWaterPatch(bytes);
        EXPECT_EQ(patch != nullptr, c.accepted) << c.version;
        const uint32_t consumed = static_cast<uint32_t>(bytes.cursor - bytes.data);
        EXPECT_EQ(consumed, c.accepted ? bytes.size : 4u) << c.version;
        EXPECT_EQ(CountLog("FEHLER in CVWaterManager::AddWaterPatch(): konnte patch nicht laden") - before,
                  c.accepted ? 0 : 1);
        if (patch)
        {
            EXPECT_EQ(patch->manager, &water);
        }
    }
    EXPECT_EQ(CountLog("FEHLER in CVWaterPatch::LoadWaterPatch(): Falsche Dateiversion"), 2);
    EXPECT_EQ(water.patchCount, 2);

    // Cut short after the version: refused, nothing read.
    CVFileInMemory cut;
    tools::WriteWaterPatchRecord(cut, tools::WaterQuad({1, 2, 3}, {4, 5, 6}));
    // Cutting the record to 40 bytes leaves part of the vertex block missing. The patch is refused
    // and the cursor goes back to the start, so not even the version counts as read.
    cut.size = 40;
    cut.cursor = cut.data;
    EXPECT_EQ(water.AddWaterPatch(cut), nullptr);
    EXPECT_EQ(cut.cursor, cut.data);
}

TEST_F(Water, BuffersHoldEveryPatchOnceAndNothingBeyond)
{
    CVWaterPatch* a = water.CreateWaterPatch({0, 0, 0}, {10, 0, 10});
    CVWaterPatch* b = water.CreateWaterPatch({10, 0, 0}, {20, 0, 10});
    // The buffers are sized for the two patches created. No slot is used until a patch adds
    // itself.
    water.InitBuffers(0.5f, 0.7f);
    ASSERT_NE(water.vertexBuffer, nullptr);
    ASSERT_NE(water.indexBuffer, nullptr);
    EXPECT_EQ(water.slotCount, 0);

    // Indices 0 1 2, 0 2 3 per quad.
    void* data = nullptr;
    ASSERT_EQ(water.indexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    uint16_t indices[12];
    std::memcpy(indices, data, sizeof indices);
    water.indexBuffer->Unlock();
    // Each quad gets 0 1 2 and 0 2 3, shifted by 4 for each quad that comes before it.
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(indices, expected, sizeof indices), 0);

    // Slots go in the order of adding, so b takes slot 0 and its vertices open the vertex buffer.
    // b's second add takes no second slot.
    b->AddToManager();
    b->AddToManager(); // once only
    a->AddToManager();
    EXPECT_EQ(water.slotCount, 2);
    EXPECT_EQ(b->slot, 0);
    EXPECT_EQ(a->slot, 1);
    ASSERT_EQ(water.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    EXPECT_EQ(std::memcmp(data, b->vertices, CVWaterPatch::kVertexBytes), 0);
    water.vertexBuffer->Unlock();

    // No room for a third quad: refused with a log line, the buffer untouched.
    CVWaterPatch extra({0, 0, 0}, {1, 0, 1});
    // Both slots are taken, so the third patch gets none and keeps slot -1. The log line names
    // index 2.
    EXPECT_EQ(water.AddPatchToBuffer(&extra), 2);
    EXPECT_EQ(extra.slot, -1);
    EXPECT_EQ(CountLog("FEHLER in CVWaterManager::AddPatchToBuffer(): kein Platz für Patch 2"), 1);
}

TEST_F(Water, WithoutPatchesThereAreNoBuffersAndDrawingOnlyBobs)
{
    water.InitBuffers(1.0f, 2.0f);
    EXPECT_EQ(water.vertexBuffer, nullptr);
    EXPECT_EQ(water.indexBuffer, nullptr);
    // With no buffers, Render only advances the phase. A frame time of 0.25 with a rate of 2.0
    // gives 0.5, and no device calls are made.
    g_Timer.frameTime = 0.25f;
    gfx::recording::ClearCalls();
    water.Render();
    EXPECT_EQ(water.phase, 0.5f);
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(Water, BobbingFollowsThePhaseOfThePreviousFrame)
{
    // CreateWaterPatch returns a patch whose manager is this water, so the buffers are set up
    // through that manager.
    water.CreateWaterPatch({0, 0, 0}, {10, 0, 10})->manager->InitBuffers(0.5f, 0.7f);
    water.patchList[0]->AddToManager();
    water.baseHeight = 10.0f;
    g_Timer.frameTime = 0.25f;
    water.Render();
    EXPECT_EQ(water.world._42, 10.0f); // phase 0 drawn, then advanced
    for (int i = 0; i < 3; ++i)
        water.Render();
    // Four frames at 0.25 with a rate of 0.7 add 0.175 each, for a phase of 0.7.
    EXPECT_FLOAT_EQ(water.phase, 0.7f);
    water.Render();
    // The fifth frame is drawn at phase 0.7 and lifts the water by the amplitude 0.5 times
    // sin(0.7).
    EXPECT_FLOAT_EQ(water.world._42, 10.0f + 0.5f * std::sin(0.7f));

    // One indexed draw of all quads with the water's own world matrix.
    EXPECT_EQ(Calls("DrawIndexedPrimitive").back(), "DrawIndexedPrimitive(4,0,0,4,0,2)");
}

TEST_F(Water, TextureAlphaDecidesTheBlending)
{
    tools::BmpImage image;
    image.width = 2;
    image.height = 2;
    // Every texel of the image has alpha 0, so the alpha read back can only come from the value
    // passed to SetTexture.
    image.pixels.assign(4, 0x00336699u);
    mat_test::WriteFileBytes("water.bmp", tools::WriteBmp(image));
    water.CreateWaterPatch({0, 0, 0}, {10, 0, 10});
    water.InitBuffers(0.5f, 0.7f);
    water.patchList[0]->AddToManager();

    struct Case
    {
        uint8_t alpha;
        uint8_t translucent;
    };
    for (const Case c : {Case{255, 0}, Case{128, 1}})
    {
        water.SetTexture("water.bmp", c.alpha);
        EXPECT_EQ(water.translucent, c.translucent);
        ASSERT_NE(water.material, nullptr);
        CVTexture* texture = water.material->GetTexture(0);
        ASSERT_NE(texture, nullptr);
        gfx::LockedRect rect{};
        ASSERT_EQ(texture->texture->LockRect(0, &rect, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        uint32_t texel = 0;
        std::memcpy(&texel, rect.pBits, sizeof texel);
        texture->texture->UnlockRect(0);
        EXPECT_EQ(texel >> 24, c.alpha);

        gfx::recording::ClearCalls();
        water.Render();
        // Render state 27 is set twice around the draw when the water is translucent, and not at
        // all when it is opaque.
        EXPECT_EQ(Calls("SetRenderState(27,").size(), c.translucent ? 2u : 0u) << int(c.alpha);
    }
    // These two states appear once across both frames, so they are set only in the translucent
    // frame.
    EXPECT_EQ(Calls("SetRenderState(19,5)").size(), 1u);
    EXPECT_EQ(Calls("SetRenderState(20,6)").size(), 1u);
}

} // namespace
