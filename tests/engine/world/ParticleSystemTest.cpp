// The particle-system framework on the recording device: the emitter's accounting of owed particles,
// the batched point-sprite draw through the shared buffer, the buffer around a device loss, and the
// readers of the particle-system record and of the level's particle-system list.

#include "tests/engine/world/ParticleTestSupport.h"

#include <cmath>
#include <cstring>

#include "engine/world/CVDebrisSystem.h"
#include "engine/world/CVFlameSystem.h"
#include "engine/world/CVSmokeSystem.h"
#include "engine/world/TParticleSystem.h"
#include "tools/ImageWriters.h"
#include "tools/MaterialWriter.h"
#include "tools/ParticleSystemWriter.h"

using namespace particle_test;
using mat_test::Remaining;
using mat_test::Rewind;

namespace
{

using SmokePool = TParticleSystem<CVSmokeParticle>;

// Takes `n` slots and makes their particles live long and sit still.
void Fill(SmokePool& system, int n)
{
    // Each New takes the next free slot, and the draw test's slot-order check relies on a fresh
    // pool giving out slots 0 to n−1 in this order.
    for (int i = 0; i < n; ++i)
    {
        CVSmokeParticle* p = system.particles->New();
        // A lifetime of 1000 seconds outlasts every frame time these tests set, so a filled
        // particle dies only when a test shortens its lifetime.
        p->lifetime = 1000.0f;
        p->position = {static_cast<float>(i), 0.5f, -1.0f};
        // The low bits carry the slot index, so each particle's vertex bytes differ and the byte
        // comparison of the last batch can tell one slot from another.
        p->colour = 0xFF000000u | static_cast<uint32_t>(i);
    }
}

// Adds nothing to ParticleTest; it only gives the emitter and draw tests their own suite name.
class ParticleFramework : public ParticleTest
{
};

} // namespace

TEST_F(ParticleFramework, EmitCreatesTheWholeParticlesOwedAndCarriesTheRest)
{
    // Each case gives the frame time, the two rates, the debt carried in from earlier frames and
    // how full the pool already is, then the whole particles expected and the fraction left owed.
    struct Case
    {
        const char* name;
        float dt, rateMin, rateMax, accumulator;
        int capacity, taken; // slots already in use before the frame
        int created;
        float carried;
    };
    // Worked through: "0.4 owed and 2.3 more" owes 0.4 + 0.1 × 23 = 2.7, so 2 particles are made
    // and 0.7 is carried, and "exactly one" owes 0.125 × 8 = 1.0 with nothing over. When the pool
    // ends full the debt is capped at 1. So 0.5 + 0.6 = 1.1 becomes 1.0, and 3.0 owed with one
    // free slot makes one particle and keeps 1.0. A debt of 0.2 + 0.3 = 0.5 stays as it is.
    const Case cases[] = {
        {"no time passes", 0.0f, 10, 10, 0.25f, 10, 0, 0, 0.25f},
        {"a fraction is kept", 0.1f, 5, 5, 0.0f, 10, 0, 0, 0.5f},
        {"0.4 owed and 2.3 more", 0.1f, 23, 23, 0.4f, 10, 0, 2, 0.7f},
        {"exactly one", kEighth, 8, 8, 0.0f, 10, 0, 1, 0.0f},
        {"full pool, debt reaches one", 0.1f, 6, 6, 0.5f, 4, 4, 0, 1.0f},
        {"full pool, debt stays below one", 0.1f, 3, 3, 0.2f, 4, 4, 0, 0.5f},
        {"the pool fills up on the way", 0.1f, 30, 30, 0.0f, 4, 3, 1, 1.0f},
        {"capacity 0", 0.1f, 30, 30, 0.0f, 0, 0, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmokePool system(c.capacity, c.rateMin, c.rateMax, nullptr);
        Fill(system, c.taken);
        // The debt is written straight into the accumulator so that Emit starts from a known
        // carried fraction.
        system.accumulator = c.accumulator;
        SetFrameTime(c.dt);
        system.Emit();
        EXPECT_EQ(system.particles->usedCount - c.taken, c.created);
        EXPECT_NEAR(system.accumulator, c.carried, 1e-6f);
        // The cap applies only when the pool ends full, including capacity 0, where 0 + 0 equals
        // 0. In those cases the test demands exactly 1.0, not a value within 1e-6.
        if (c.carried == 1.0f && c.taken + c.created == c.capacity)
        {
            EXPECT_EQ(system.accumulator, 1.0f); // exactly, not about
        }
    }
}

TEST_F(ParticleFramework, EmitDrawsOneRandomNumberOnlyWhenTheRatesDiffer)
{
    SetFrameTime(0.1f);

    // Equal rates: the generator is not touched.
    os::srand(77);
    // first is the value the generator gives right after seeding with 77. If Emit drew a number,
    // the rand after it would return a later value instead.
    const int first = os::rand();
    os::srand(77);
    SmokePool equal(10, 5.0f, 5.0f, nullptr);
    equal.Emit();
    EXPECT_EQ(os::rand(), first);

    // Different rates, either way round: n = lo + r × (hi − lo) from one draw.
    struct Case
    {
        float rateMin, rateMax;
    };
    // Both orders run because the draw interpolates from rateMin towards rateMax, so with {5, 1}
    // the owed amount falls from 0.5 towards 0.1 as r grows.
    for (const Case c : {Case{1.0f, 5.0f}, Case{5.0f, 1.0f}})
    {
        os::srand(77);
        // This repeats the one draw Emit is expected to make: a value from 0 to 10000 scaled to r
        // in [0, 1] in steps of 0.0001. second is the value after it, and it must be the next one
        // left once Emit has drawn exactly once.
        const float r = static_cast<float>(os::rand() % 10001) * 0.0001f;
        const int second = os::rand();
        os::srand(77);
        SmokePool system(10, c.rateMin, c.rateMax, nullptr);
        system.Emit();
        // At 0.1 s per frame the owed amount lies between 0.1 and 0.5, below one. So no particle
        // is made, which the usedCount check confirms, and the accumulator holds the whole drawn
        // amount.
        const float lo = 0.1f * c.rateMin, hi = 0.1f * c.rateMax;
        EXPECT_FLOAT_EQ(system.accumulator, lo + r * (hi - lo));
        EXPECT_EQ(system.particles->usedCount, 0);
        EXPECT_EQ(os::rand(), second);
    }
}

TEST_F(ParticleFramework, DrawBatchesTheLivePointsInTwoHundreds)
{
    struct Case
    {
        int live;
        std::vector<std::string> draws;
    };
    // Batches hold at most 200 points: 201 live points give a batch of 200 and one of 1, and 400
    // give two full batches.
    const Case cases[] = {
        {1, {"DrawPrimitive(1,0,1)"}},
        {200, {"DrawPrimitive(1,0,200)"}},
        {201, {"DrawPrimitive(1,0,200)", "DrawPrimitive(1,0,1)"}},
        {400, {"DrawPrimitive(1,0,200)", "DrawPrimitive(1,0,200)"}},
    };
    // A frame time of 0.01 s ages the filled particles far less than their 1000-second lifetime,
    // so all of them are drawn.
    SetFrameTime(0.01f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.live);
        // Rates of 0 keep the live count at exactly what Fill adds.
        SmokePool system(400, 0.0f, 0.0f, nullptr);
        // The constructor makes the shared buffer when none exists. Its recorded name is needed to
        // build the expected lock and stream-source calls.
        ASSERT_NE(CVParticleSystem::s_pVertexBuffer, nullptr);
        const std::string vb = gfx::recording::NameOf(CVParticleSystem::s_pVertexBuffer);
        Fill(system, c.live);
        // Clearing here leaves only Draw's own calls, so the head and tail below line up with its
        // first and last calls.
        gfx::recording::ClearCalls();
        system.Draw();
        EXPECT_EQ(Draws(), c.draws);

        // Every batch is written through a discarding lock of the whole buffer.
        const std::string lock = "Lock(" + vb + ",0,0,8192)";
        // A full batch is followed by one more lock, so 200 live points lock twice for one draw
        // and 400 lock three times for two draws. The cases of 1 and 201 lock once per draw.
        EXPECT_EQ(Calls("Lock(").size(), c.draws.size() + (c.live % 200 == 0 ? 1 : 0));
        for (const std::string& call : Calls("Lock("))
            EXPECT_EQ(call, lock);

        const std::vector<std::string> calls = gfx::recording::Calls();
        // The first nine calls are the state and stream setup made before any batch. Taking them
        // by position needs at least nine calls, which any case with a live point gives.
        const std::vector<std::string> head(calls.begin(), calls.begin() + 9);
        const std::vector<std::string> expectedHead = {"SetRenderState(156,1)",
                                                       "SetRenderState(157,1)",
                                                       "SetRenderState(155,0)",
                                                       "SetRenderState(158,0)",
                                                       "SetRenderState(159,0)",
                                                       "SetRenderState(160,1065353216)",
                                                       "SetRenderState(27,1)",
                                                       "SetStreamSource(0," + vb + ",0,20)",
                                                       "SetFVF(98)"};
        EXPECT_EQ(head, expectedHead);
        // The last three calls set back to 0 the three states the setup turned to 1.
        const std::vector<std::string> tail(calls.end() - 3, calls.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"SetRenderState(156,0)", "SetRenderState(157,0)",
                                                  "SetRenderState(27,0)"}));

        // The last batch holds the last particles' 20 vertex bytes, in slot order. (After a full
        // batch the buffer was locked once more with discard, so nothing is left to look at.)
        if (c.live % 200 == 0)
            continue;
        // For 201 live points inLast is 1 and the one vertex checked is slot 200; for 1 live point
        // it is slot 0.
        const int inLast = c.live % 200;
        void* data = nullptr;
        // A read-only lock reads back what the last partial batch wrote. That data is still there
        // because no further discarding lock followed the batch.
        ASSERT_EQ(CVParticleSystem::s_pVertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
        for (int k = 0; k < inLast; ++k)
        {
            const CVSmokeParticle& p = system.particles->elements[c.live - inLast + k];
            // The comparison takes 20 bytes starting at the particle's position member. So the
            // particle must keep its vertex data contiguous from position onward, in the same
            // 20-byte layout as the buffer's stride.
            EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(data) + 20 * k, &p.position, 20), 0) << k;
        }
        CVParticleSystem::s_pVertexBuffer->Unlock();
    }
}

TEST_F(ParticleFramework, NoLiveParticleDrawsNothingAndTouchesNoState)
{
    SmokePool system(10, 0.0f, 0.0f, nullptr);
    SmokePool unloaded;
    gfx::recording::ClearCalls();
    system.Draw();
    unloaded.Draw();
    // Neither an empty pool nor a default-constructed system may issue any device call, not even
    // the render-state setup that comes before a batch.
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(ParticleFramework, AParticleThatDiesIsFreedInThePassAndNotDrawn)
{
    SmokePool system(3, 0.0f, 0.0f, nullptr);
    Fill(system, 3);
    // 0.005 s is less than the 0.01 s frame, so this particle reaches its lifetime during the pass
    // and is freed before its vertex is written, leaving 2 of 3 drawn.
    system.particles->elements[1].lifetime = 0.005f;
    SetFrameTime(0.01f);
    gfx::recording::ClearCalls();
    system.Draw();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(1,0,2)"}));
    EXPECT_EQ(system.particles->usedCount, 2);
    EXPECT_EQ(system.particles->usedFlags[1], 0);
    // Every live particle aged by one frame, the dead one included.
    EXPECT_FLOAT_EQ(system.particles->elements[0].age, 0.01f);

    // The next frame's emission gets the freed slot.
    system.rateMin = system.rateMax = 100.0f;
    // At 100 particles a second and 0.01 s per frame, 100 × 0.01 = 1.0 particle is owed. The one
    // New takes the lowest free slot, 1, and its age starts again at 0.
    system.Emit();
    EXPECT_EQ(system.particles->usedFlags[1], 1);
    EXPECT_EQ(system.particles->elements[1].age, 0.0f);
}

TEST_F(ParticleFramework, TheSharedBufferIsRecreatedAfterADeviceLoss)
{
    SmokePool system(10, 0.0f, 0.0f, nullptr);
    Fill(system, 5);
    const std::string before = gfx::recording::NameOf(CVParticleSystem::s_pVertexBuffer);
    // The first system makes the shared buffer.
    EXPECT_EQ(Calls("CreateVertexBuffer("), (std::vector<std::string>{"CreateVertexBuffer(4000,584,98,0)"}));
    // A second system finds the shared buffer in place and does not create another.
    SmokePool another(1, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(Calls("CreateVertexBuffer(").size(), 1u);
    SetFrameTime(0.01f);

    // While the default-pool buffer lives the device cannot be reset.
    gfx::PresentParameters pp{};
    pp.Windowed = 1;
    pp.SwapEffect = gfx::SwapEffect::Discard;
    EXPECT_NE(g_pD3DDevice->Reset(&pp), gfx::Result::Ok);

    // Releasing the shared buffer drops its last reference, as the "=0" in the recorded Release
    // shows. It also sets the pointer to null, so later draws see the buffer gone.
    CVParticleSystem::InvalidateDeviceObjects();
    EXPECT_EQ(CVParticleSystem::s_pVertexBuffer, nullptr);
    EXPECT_EQ(Calls("Release(" + before + ")"), (std::vector<std::string>{"Release(" + before + ")=0"}));
    CVParticleSystem::InvalidateDeviceObjects(); // a second time: nothing left to release
    // With the buffer gone the reset now succeeds, which is why invalidation has to come before
    // Reset.
    ASSERT_EQ(g_pD3DDevice->Reset(&pp), gfx::Result::Ok);

    // Lost: nothing drawn, but the particles go on living.
    gfx::recording::ClearCalls();
    system.Draw();
    EXPECT_TRUE(Draws().empty());
    // The 5 particles with 1000-second lifetimes survive a draw without a buffer, so the count is
    // unchanged.
    EXPECT_EQ(system.particles->usedCount, 5);

    gfx::recording::ClearCalls();
    // Restoring makes exactly one new buffer, with the same arguments as the first.
    CVParticleSystem::RestoreLostDevice();
    EXPECT_EQ(Calls("CreateVertexBuffer("), (std::vector<std::string>{"CreateVertexBuffer(4000,584,98,0)"}));
    const void* restored = CVParticleSystem::s_pVertexBuffer;
    ASSERT_NE(restored, nullptr);
    CVParticleSystem::RestoreLostDevice(); // one buffer is enough
    EXPECT_EQ(CVParticleSystem::s_pVertexBuffer, restored);

    const std::string after = gfx::recording::NameOf(CVParticleSystem::s_pVertexBuffer);
    // A different recorded name shows that a new buffer object was made, rather than the old
    // pointer coming back.
    EXPECT_NE(after, before);
    gfx::recording::ClearCalls();
    system.Draw();
    EXPECT_EQ(Calls("SetStreamSource("), (std::vector<std::string>{"SetStreamSource(0," + after + ",0,20)"}));
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(1,0,5)"}));
}

TEST_F(ParticleFramework, WithoutABufferTheParticlesAgeAndDieButNothingIsSet)
{
    // Invalidating first ensures no buffer exists, so the constructor below has to create one and
    // meets the injected failure.
    CVParticleSystem::InvalidateDeviceObjects();
    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    SmokePool system(4, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(CVParticleSystem::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVParticleSystem::RestoreLostDevice() beim erstellen des VB"), 1);

    Fill(system, 2);
    // Worked through: with 0.25 s frames this particle's age reaches 0.5 after the second Draw. It
    // counts as dead at an age equal to its lifetime, and all three values are exact in binary, so
    // the equality holds exactly.
    system.particles->elements[0].lifetime = 0.5f;
    SetFrameTime(0.25f);
    gfx::recording::ClearCalls();
    system.Draw();
    system.Draw();
    // Without a buffer Draw still runs the aging pass but issues no device call, not even the
    // states.
    EXPECT_TRUE(gfx::recording::Calls().empty());
    EXPECT_EQ(system.particles->usedCount, 1); // the short-lived one has gone, so effects still end
}

TEST_F(ParticleFramework, MoveAndSetPositionShiftTheEmitter)
{
    SmokePool system(1, 0.0f, 0.0f, nullptr);
    system.SetPosition({1.0f, 2.0f, 3.0f});
    SetFrameTime(0.5f);
    // Move scales the step by the frame time: (1, 2, 3) + 0.5 × (2, −4, 0) = (2, 0, 3).
    system.Move({2.0f, -4.0f, 0.0f});
    EXPECT_EQ(system.position.x, 2.0f);
    EXPECT_EQ(system.position.y, 0.0f);
    EXPECT_EQ(system.position.z, 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Records and the level's list

namespace
{

// The maximum rate comes before the minimum here, so Record(12, 4, …) gives rateMax 12 and rateMin
// 4.
tools::SParticleSystemRecord Record(float rateMax, float rateMin, int32_t count, float x, float y, float z)
{
    tools::SParticleSystemRecord r;
    r.rateMax = rateMax;
    r.rateMin = rateMin;
    r.maxParticles = count;
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
    return r;
}

// A material record with one texture slot naming the file and 0.25 as its first value, enough for
// the reader to build a textured material.
tools::SMaterialRecord FileMaterial(const char* file)
{
    tools::SMaterialRecord m;
    m.hasMaterial = true;
    m.material[0] = 0.25f;
    tools::SMaterialSlot slot;
    slot.fileName = file;
    m.slots.push_back(slot);
    return m;
}

class ParticleRecords : public ParticleTest
{
protected:
    // The 2×2 grey image gives the material records a real file to load as their texture.
    void SetUp() override
    {
        ParticleTest::SetUp();
        tools::BmpImage image;
        image.width = image.height = 2;
        image.pixels.assign(4, 0x808080u);
        mat_test::WriteFileBytes("puff.bmp", tools::WriteBmp(image));
    }
};

} // namespace

TEST_F(ParticleRecords, ARecordReplacesRatesCountPositionAndMaterial)
{
    CVFileInMemory stream;
    tools::SParticleSystemRecord record = Record(12.0f, 4.0f, 33, 1.0f, 2.0f, 3.0f);
    record.marker = 12345; // ignored
    record.material = FileMaterial("puff.bmp");
    tools::WriteParticleSystemRecord(stream, record);
    // end marks where the first record stops. The Remaining check then shows that Load read
    // exactly one record and left the second untouched.
    const uint32_t end = stream.size;
    tools::WriteParticleSystemRecord(stream, Record(1.0f, 1.0f, 2, 0, 0, 0)); // the next one, no material
    Rewind(stream);

    CVSmokeSystem smoke;
    CVMaterial* const constructed = smoke.material;
    // A leftover debt is set so that the check below shows Load resetting it to 0.
    smoke.accumulator = 0.75f;
    ASSERT_EQ(smoke.Load(stream), 1);
    EXPECT_EQ(Remaining(stream), stream.size - end);
    EXPECT_EQ(smoke.rateMax, 12.0f);
    EXPECT_EQ(smoke.rateMin, 4.0f);
    EXPECT_EQ(smoke.maxParticles, 33);
    ASSERT_NE(smoke.particles, nullptr);
    EXPECT_EQ(smoke.particles->capacity, 33);
    EXPECT_EQ(smoke.position.x, 1.0f);
    EXPECT_EQ(smoke.position.y, 2.0f);
    EXPECT_EQ(smoke.position.z, 3.0f);
    EXPECT_EQ(smoke.accumulator, 0.0f);
    ASSERT_NE(smoke.material, nullptr);
    // The loaded material replaces the one the constructor made, so the two pointers differ.
    EXPECT_NE(smoke.material, constructed);
    ASSERT_NE(smoke.material->GetTexture(0), nullptr);
    EXPECT_STREQ(smoke.material->GetTexture(0)->fileName, "puff.bmp");

    // Loading again gives the first material back and takes no other.
    ASSERT_EQ(smoke.Load(stream), 1);
    EXPECT_EQ(smoke.material, nullptr);
    // The second record carries no material, so the first material is released and the system ends
    // with none. Its pool is rebuilt at capacity 2.
    EXPECT_EQ(smoke.particles->capacity, 2);
    EXPECT_EQ(g_MaterialManager.materials.size(), 1u); // the default material alone
}

TEST_F(ParticleRecords, AMaterialThatDoesNotReadLeavesTheDefault)
{
    CVFileInMemory stream;
    tools::SParticleSystemRecord record = Record(1, 1, 5, 0, 0, 0);
    record.hasMaterial = 7; // a flag without a record behind it
    tools::WriteParticleSystemRecord(stream, record);
    Rewind(stream);
    CVSmokeSystem smoke;
    // Load still returns 1: a flag whose material fails to read costs only the material, not the
    // record.
    EXPECT_EQ(smoke.Load(stream), 1);
    EXPECT_EQ(smoke.material, nullptr);
    EXPECT_EQ(smoke.particles->capacity, 5);
}

TEST_F(ParticleRecords, TheParticleCountIsKeptInASaneRange)
{
    struct Case
    {
        int32_t stored, used;
        bool logged;
    };
    // Counts from 0 to 10000 are kept as written. A negative count becomes 0 and anything above
    // 10000 becomes 10000, each with one warning line.
    const Case cases[] = {
        {1, 1, false}, {70, 70, false},      {10000, 10000, false},     {0, 0, false},
        {-5, 0, true}, {10001, 10000, true}, {2147483647, 10000, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        const int before = CountLog("WARNUNG in TParticleSystem::Load(): Partikelanzahl");
        CVFileInMemory stream;
        tools::WriteParticleSystemRecord(stream, Record(1, 1, c.stored, 0, 0, 0));
        Rewind(stream);
        // A debris system reads the same record, which shows the clamp belongs to the shared
        // TParticleSystem loader.
        CVDebrisSystem debris;
        ASSERT_EQ(debris.Load(stream), 1);
        EXPECT_EQ(debris.maxParticles, c.used);
        EXPECT_EQ(debris.particles->capacity, c.used);
        EXPECT_EQ(CountLog("WARNUNG in TParticleSystem::Load(): Partikelanzahl") - before, c.logged ? 1 : 0);
    }

    // A stored system of no particles never has one, however fast it emits.
    CVFileInMemory stream;
    tools::WriteParticleSystemRecord(stream, Record(100, 100, 0, 0, 0, 0));
    Rewind(stream);
    CVSmokeSystem smoke;
    ASSERT_EQ(smoke.Load(stream), 1);
    SetFrameTime(0.25f);
    // Each Render at 0.25 s owes 100 × 0.25 = 25 particles. Yet a pool of capacity 0 takes none in
    // three frames, and nothing is drawn.
    for (int frame = 0; frame < 3; ++frame)
        smoke.Render();
    EXPECT_EQ(smoke.GetLiveCount(), 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ParticleRecords, TheListsPoolsTogetherStayWithinTheLevelsBudget)
{
    // Ten full pools fill the budget; what comes after is read past and dropped, unless it is empty.
    std::vector<tools::SParticleSystemEntry> entries(13);
    // Types cycle 1, 2, 3 by index, so entry 11 has type 1 + 11 % 3 = 3.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].type = static_cast<int32_t>(1 + i % 3);
        entries[i].record = Record(1, 1, CVParticleSystem::kMaxParticles, static_cast<float>(i), 0, 0);
    }
    // Entries 0 to 9 already fill the budget, so even one more particle is too many and entry 10
    // is dropped.
    entries[10].record->maxParticles = 1;
    entries[11].record->maxParticles = 0;
    entries[12].record->maxParticles = 2147483647; // clamped to a full pool first
    CVFileInMemory stream;
    tools::WriteParticleSystemList(stream, entries);
    Rewind(stream);
    const char* const kLine = "FEHLER in X: Partikelsystem";
    const int before = CountLog(kLine);
    std::vector<CVParticleSystem*> systems;
    // Dropped entries are still read to their end, so the stream is used up and the load succeeds.
    EXPECT_EQ(LoadParticleSystemList(stream, "X", systems), 1);
    EXPECT_EQ(Remaining(stream), 0u);
    // Ten full pools plus the empty entry 11 make 11 systems. Entries 10 and 12 give the two
    // logged lines.
    ASSERT_EQ(systems.size(), 11u);
    EXPECT_EQ(systems[10]->GetType(), 3); // the empty flame of entry 12
    EXPECT_EQ(CountLog(kLine) - before, 2);
    // The log numbers systems from 1, so entry index 10 appears as system 11.
    EXPECT_EQ(CountLog("FEHLER in X: Partikelsystem 11 mit 1 Partikeln übersteigt die Grenze von 100000 "
                       "Partikeln je Level und wird nicht geladen"),
              1);
    // The caller owns each system the list builds and must delete it.
    for (CVParticleSystem* s : systems)
        delete s;
}

TEST_F(ParticleRecords, ARecordCutShortIsRefusedAndTheSystemDrawsNothing)
{
    CVFileInMemory full;
    tools::WriteParticleSystemRecord(full, Record(5, 5, 10, 0, 0, 0));
    CVFileInMemory stream;
    // Only the first 31 bytes of the record are kept, so the reader runs out part-way.
    stream.Write(full.data, 31);
    Rewind(stream);

    CVSmokeSystem smoke;
    EXPECT_EQ(smoke.Load(stream), 0);
    // A refused record still leaves the cursor at the end of what was there, and the pool is never
    // made.
    EXPECT_EQ(Remaining(stream), 0u);
    EXPECT_EQ(smoke.particles, nullptr);
    EXPECT_EQ(CountLog("FEHLER in TParticleSystem::Load(): Partikelsystem-Datensatz ist unvollständig"), 1);
    SetFrameTime(0.5f);
    gfx::recording::ClearCalls();
    // With no pool, Render at 0.5 s issues no device call at all.
    smoke.Render();
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(ParticleRecords, AFlameReadsItsDirectionBeforeTheRecord)
{
    CVFileInMemory stream;
    tools::SFlamePrefix prefix;
    prefix.direction[0] = 0.0f;
    prefix.direction[1] = 1.0f;
    prefix.direction[2] = -0.5f;
    // The prefix is written first, so the flame must read its direction before the shared record.
    tools::WriteFlamePrefix(stream, prefix);
    tools::WriteParticleSystemRecord(stream, Record(9, 8, 12, 4, 5, 6));
    Rewind(stream);
    CVFlameSystem flame;
    EXPECT_EQ(flame.direction.z, 1.0f); // before loading
    ASSERT_EQ(flame.Load(stream), 1);
    EXPECT_EQ(Remaining(stream), 0u);
    EXPECT_EQ(flame.direction.y, 1.0f);
    EXPECT_EQ(flame.direction.z, -0.5f);
    EXPECT_EQ(flame.maxParticles, 12);
    EXPECT_EQ(flame.position.x, 4.0f);
}

TEST_F(ParticleRecords, TheLevelListBuildsEachKindInFileOrder)
{
    std::vector<tools::SParticleSystemEntry> entries(3);
    entries[0].type = 1;
    entries[0].record = Record(13, 7, 70, 1, 0, 0);
    entries[1].type = 2;
    entries[1].record = Record(45, 35, 40, 2, 0, 0);
    entries[2].type = 3;
    entries[2].flame = tools::SFlamePrefix{};
    entries[2].flame->direction[0] = 1.0f;
    entries[2].record = Record(20, 10, 30, 3, 0, 0);
    CVFileInMemory stream;
    tools::WriteParticleSystemList(stream, entries);
    Rewind(stream);

    std::vector<CVParticleSystem*> systems;
    EXPECT_EQ(LoadParticleSystemList(stream, "CVEnvironmentManager::LoadLevel()", systems), 1);
    EXPECT_EQ(Remaining(stream), 0u);
    ASSERT_EQ(systems.size(), 3u);
    EXPECT_NE(dynamic_cast<CVSmokeSystem*>(systems[0]), nullptr);
    auto* debris = dynamic_cast<CVDebrisSystem*>(systems[1]);
    ASSERT_NE(debris, nullptr);
    // The loaded debris system starts inactive.
    EXPECT_EQ(debris->active, 0);
    auto* flame = dynamic_cast<CVFlameSystem*>(systems[2]);
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->direction.x, 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        // GetType gives each kind's list code, 1 to 3, matching the type written for its entry.
        EXPECT_EQ(systems[i]->GetType(), i + 1);
        EXPECT_EQ(systems[i]->type, 3); // scene-object type: particle system
    }
    EXPECT_EQ(static_cast<CVSmokeSystem*>(systems[0])->position.x, 1.0f);
    EXPECT_EQ(debris->position.x, 2.0f);
    EXPECT_EQ(flame->position.x, 3.0f);
    EXPECT_EQ(flame->maxParticles, 30);
    for (CVParticleSystem* s : systems)
        delete s;
}

TEST_F(ParticleRecords, ListsWithoutSystemsOrWithBadEntries)
{
    const char* const kCaller = "CVEnvironmentManager::LoadLevel()";
    struct Case
    {
        const char* name;
        std::vector<int32_t> types; // entries; the known kinds with a record (flame prefix for 3)
        // When unset, the writer chooses the count. When set, it is written as given, so a count
        // of 2 over one entry claims more than follows.
        std::optional<int32_t> count;
        size_t built;
        int result;
        const char* log; // the line expected, or null
    };
    // Worked cases: a count of 0 or −3 builds nothing and succeeds without a log line. A type of 4
    // or 0 logs once and reading goes on. A count of 2 over one entry builds the debris, then
    // fails with one line.
    const Case cases[] = {
        {"empty", {}, 0, 0, 1, nullptr},
        {"negative count", {}, -3, 0, 1, nullptr},
        // The type behind an unknown one is read from the next 4 bytes.
        {"unknown type between two smokes",
         {1, 4, 1},
         std::nullopt,
         2,
         1,
         "FEHLER in CVEnvironmentManager::LoadLevel(): Partikelsystemtyp 4 ist unbekannt!"},
        {"type 0",
         {0},
         std::nullopt,
         0,
         1,
         "FEHLER in CVEnvironmentManager::LoadLevel(): Partikelsystemtyp 0 ist unbekannt!"},
        {"count beyond the entries",
         {2},
         2,
         1,
         0,
         "FEHLER in CVEnvironmentManager::LoadLevel(): Partikelsystemliste ist unvollständig"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<tools::SParticleSystemEntry> entries;
        for (int32_t t : c.types)
        {
            tools::SParticleSystemEntry e;
            e.type = t;
            // Known kinds get a 3-particle record. Other types are written with no record after
            // them, so the next entry's type follows directly.
            if (t >= 1 && t <= 3)
                e.record = Record(1, 1, 3, 0, 0, 0);
            else
                e.record.reset();
            entries.push_back(e);
        }
        CVFileInMemory stream;
        tools::WriteParticleSystemList(stream, entries, c.count);
        Rewind(stream);
        // Counting the line before the load lets the check below see only this case's line.
        const int before = c.log ? CountLog(c.log) : 0;
        std::vector<CVParticleSystem*> systems;
        EXPECT_EQ(LoadParticleSystemList(stream, kCaller, systems), c.result);
        EXPECT_EQ(systems.size(), c.built);
        if (c.log)
        {
            EXPECT_EQ(CountLog(c.log) - before, 1);
        }
        for (CVParticleSystem* s : systems)
            delete s;
    }

    // Nothing at all where the count should be.
    CVFileInMemory empty;
    std::vector<CVParticleSystem*> none;
    // An empty stream cannot give the count, so the load fails and builds nothing.
    EXPECT_EQ(LoadParticleSystemList(empty, kCaller, none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(ParticleRecords, ASystemCutShortInTheListIsNotKept)
{
    CVFileInMemory full;
    std::vector<tools::SParticleSystemEntry> entries(2);
    entries[0].type = 1;
    entries[1].type = 3;
    tools::WriteParticleSystemList(full, entries);
    CVFileInMemory stream;
    // Cutting the last 4 bytes leaves the flame's data short. The smoke entry before it is built
    // and returned, the flame is not, and the result is 0.
    stream.Write(full.data, full.size - 4);
    Rewind(stream);
    std::vector<CVParticleSystem*> systems;
    EXPECT_EQ(LoadParticleSystemList(stream, "X", systems), 0);
    ASSERT_EQ(systems.size(), 1u);
    // Systems built before a failure are still handed to the caller and must be deleted.
    delete systems[0];
}
