// The four particle kinds and their systems on the recording device: what each initialiser draws
// from the seeded generator, the common update (lifetime, move, gravity after the move), the flame
// colours, the render states around each system's draw, the debris switch and the splash from start
// to end at a slow and at a fast frame rate.

#include "tests/engine/world/ParticleTestSupport.h"

#include <algorithm>

#include "engine/world/CVDebrisSystem.h"
#include "engine/world/CVFlameSystem.h"
#include "engine/world/CVSmokeSystem.h"
#include "engine/world/CVSplashSystem.h"
#include "tools/ParticleSystemWriter.h"

using namespace particle_test;

namespace
{

// The draws the kinds make, replayed from the same seed: U(a, b) = a + r × (b − a).
struct Replay
{
    // Seeding here and reseeding before the initialiser lets the draws below follow the exact
    // sequence the particle consumes, so results compare with EXPECT_EQ rather than within a
    // tolerance.
    explicit Replay(uint32_t seed) { os::srand(seed); }
    // Maps a raw draw to 0..1 in steps of 0.0001: rand % 10001 gives 0..10000, so a raw 5000
    // becomes 0.5 and U(-0.13, 0.13) then yields 0.
    static float R() { return static_cast<float>(os::rand() % 10001) * 0.0001f; }
    float U(float a, float b) { return a + R() * (b - a); }
    // The unscaled draw, for places where the kind takes a draw modulo a count instead of a
    // fraction.
    int Raw() { return os::rand(); }
};

class ParticleKinds : public ParticleTest
{
};

} // namespace

TEST_F(ParticleKinds, SmokeSpawnsWithOneOffsetAndEqualDriftOnXAndZ)
{
    const math::Vector3 origin{10.0f, 20.0f, 30.0f};
    for (uint32_t seed : {1u, 2u, 99u, 12345u})
    {
        SCOPED_TRACE(seed);
        Replay replay(seed);
        // The four draws must be made in the order smoke's Spawn makes them: one jitter j shared
        // by all three axes, then size, then a single drift value a used for both x and z, then
        // the rise.
        const float j = replay.U(-0.13f, 0.13f);
        const float size = replay.U(0.5f, 0.7f);
        const float a = replay.U(0.0f, 0.55f);
        const float vy = replay.U(3.0f, 4.3f);

        // Reseeding with the same seed makes Spawn see the sequence Replay has just consumed.
        os::srand(seed);
        CVSmokeParticle p;
        // A non-zero age shows that Spawn resets it to 0.
        p.age = 3.0f;
        p.Spawn(&origin);
        EXPECT_EQ(p.position.x, origin.x + j);
        EXPECT_EQ(p.position.y, origin.y + j);
        EXPECT_EQ(p.position.z, origin.z + j);
        EXPECT_EQ(p.pointSize, size);
        EXPECT_EQ(p.velocity.x, a);
        EXPECT_EQ(p.velocity.z, a);
        // a is drawn from [0, 0.55], so the sideways drift can never be negative.
        EXPECT_GE(p.velocity.x, 0.0f);
        EXPECT_EQ(p.velocity.y, vy);
        EXPECT_EQ(p.colour, 0xFFFFFFFFu);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.lifetime, 7.0f);
    }
}

TEST_F(ParticleKinds, DebrisIsRedOneTimeInEightAndGreyOtherwise)
{
    const math::Vector3 origin{0.0f, 100.0f, 0.0f};
    bool sawRed = false, sawGrey = false;
    // The loop ends as soon as both colours have appeared; if 198 seeds never give one of them,
    // the check after the loop fails.
    for (uint32_t seed = 1; seed < 200 && !(sawRed && sawGrey); ++seed)
    {
        SCOPED_TRACE(seed);
        Replay replay(seed);
        const float j = replay.U(-3.0f, 4.0f);
        const float size = replay.U(0.4f, 1.0f);
        uint32_t colour = 0;
        // A raw draw divisible by 8 picks red, which takes a second raw draw: 206 + r % 50 puts
        // 206..255 in the red byte. Grey puts one value 0..99 in all three bytes, e.g. 40 gives
        // 0x282828. Because red makes that extra draw, the velocity draws come one later in the
        // sequence.
        const bool red = replay.Raw() % 8 == 0;
        if (red)
            colour = static_cast<uint32_t>(206 + replay.Raw() % 50) << 16;
        else
            colour = static_cast<uint32_t>(replay.Raw() % 100) * 0x010101u;
        const float vx = replay.U(-30.0f, 30.0f);
        const float vy = replay.U(10.0f, 30.0f);
        const float vz = replay.U(-30.0f, 30.0f);

        os::srand(seed);
        CVDebrisParticle p;
        p.Spawn(&origin);
        // The origin's x and z are 0, so those coordinates equal j alone, while y is 100 + j.
        EXPECT_EQ(p.position.x, j);
        EXPECT_EQ(p.position.y, 100.0f + j);
        EXPECT_EQ(p.position.z, j);
        EXPECT_GE(j, -3.0f);
        EXPECT_LE(j, 4.0f);
        EXPECT_EQ(p.pointSize, size);
        EXPECT_EQ(p.colour, colour);
        // Neither colour branch sets the top byte, so the alpha stays 0.
        EXPECT_EQ(p.colour >> 24, 0u);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.y, vy);
        EXPECT_EQ(p.velocity.z, vz);
        EXPECT_EQ(p.lifetime, 1.0f);
        (red ? sawRed : sawGrey) = true;
    }
    EXPECT_TRUE(sawRed && sawGrey);
}

TEST_F(ParticleKinds, SplashAndFlameInitialisers)
{
    {
        const math::Vector3 origin{1.0f, 2.0f, 3.0f};
        Replay replay(5);
        const float j = replay.U(-2.0f, 2.0f);
        const float size = replay.U(30.4f, 33.0f);
        const float vx = replay.U(-4.0f, 4.0f), vy = replay.U(35.0f, 45.0f), vz = replay.U(-4.0f, 4.0f);
        os::srand(5);
        CVSplashParticle p;
        p.colour = 0x12345678u; // the pool's copy of its template resets it; Spawn leaves it
        p.Spawn(&origin);
        EXPECT_EQ(p.position.x, 1.0f + j);
        EXPECT_EQ(p.position.z, 3.0f + j);
        EXPECT_EQ(p.pointSize, size);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.y, vy);
        EXPECT_EQ(p.velocity.z, vz);
        EXPECT_EQ(p.lifetime, 2.0f);
        EXPECT_EQ(p.colour, 0x12345678u);
    }
    {
        Replay replay(6);
        // The flame draws three position offsets, then three velocity offsets, each within ±0.1
        // and in this order.
        const float dx = replay.U(-0.1f, 0.1f), dy = replay.U(-0.1f, 0.1f), dz = replay.U(-0.1f, 0.1f);
        const float vx = replay.U(-0.1f, 0.1f), vy = replay.U(-0.1f, 0.1f), vz = replay.U(-0.1f, 0.1f);
        os::srand(6);
        CVFlameParticle p;
        // From the expectations below, the direction {0, 1, 2} is scaled by 3 before the velocity
        // jitter is added: y gains 3 and z gains 6.
        p.Init({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 2.0f});
        EXPECT_EQ(p.position.x, 1.0f + dx);
        EXPECT_EQ(p.position.y, 2.0f + dy);
        EXPECT_EQ(p.position.z, 3.0f + dz);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.y, vy + 3.0f);
        EXPECT_EQ(p.velocity.z, vz + 6.0f);
        EXPECT_EQ(p.pointSize, 0.5f);
        EXPECT_EQ(p.colour, 0xFFEE2200u);
        EXPECT_EQ(p.lifetime, 1.0f);
    }
}

TEST_F(ParticleKinds, EveryKindLivesUntilItsAgeReachesItsLifetime)
{
    // Lifetime 1.0 at 0.25 s frames: three updates live, the fourth dies and changes nothing.
    auto run = [](TArrayElement& p, float& lifetime, math::Vector3& velocity)
    {
        lifetime = 1.0f;
        velocity = {4.0f, 0.0f, 0.0f};
        std::vector<int> results;
        // At 0.25 s a frame the age goes 0.25, 0.5, 0.75 with Update returning 1; the fourth
        // update brings the age to 1.0, equal to the lifetime, and returns 0 without moving, so x
        // stops at 3 × 4 × 0.25 = 3.
        for (int i = 0; i < 4; ++i)
            results.push_back(p.Update());
        EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 0}));
        EXPECT_EQ(p.age, 1.0f);
        EXPECT_EQ(p.position.x, 3.0f); // three moves of 1.0, none in the dying update
    };
    SetFrameTime(0.25f);
    CVSmokeParticle smoke;
    CVDebrisParticle debris;
    CVFlameParticle flame;
    CVSplashParticle splash;
    {
        SCOPED_TRACE("smoke");
        run(smoke, smoke.lifetime, smoke.velocity);
        // Three live updates of 0.125 each take the size from 1.0 to 1.375.
        EXPECT_EQ(smoke.pointSize, 1.0f + 3 * 0.125f); // grows 0.5 a second
    }
    {
        SCOPED_TRACE("debris");
        run(debris, debris.lifetime, debris.velocity);
    }
    {
        SCOPED_TRACE("flame");
        run(flame, flame.lifetime, flame.velocity);
    }
    {
        SCOPED_TRACE("splash");
        run(splash, splash.lifetime, splash.velocity);
    }

    // No time passing changes nothing.
    SetFrameTime(0.0f);
    // With zero frame time the age stays at 0, below the lifetime of 7, so Update reports alive
    // while neither the position nor the size changes.
    CVSmokeParticle still;
    still.lifetime = 7.0f;
    still.velocity = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(still.Update(), 1);
    EXPECT_EQ(still.age, 0.0f);
    EXPECT_EQ(still.position.y, 0.0f);
    EXPECT_EQ(still.pointSize, 1.0f);
}

TEST_F(ParticleKinds, GravityPullsAfterTheMove)
{
    // Each case points into one particle, so a single loop drives three kinds through the same
    // steps.
    struct Case
    {
        const char* name;
        TArrayElement* particle;
        math::Vector3* velocity;
        float* lifetime;
        float vyAfter;
    };
    CVDebrisParticle debris;
    CVSplashParticle splash;
    CVSmokeParticle smoke;
    const Case cases[] = {
        {"debris, gravity 60", &debris, &debris.velocity, &debris.lifetime, 4.0f},
        {"splash, gravity 50", &splash, &splash.velocity, &splash.lifetime, 5.0f},
        {"smoke, none", &smoke, &smoke.velocity, &smoke.lifetime, 10.0f},
    };
    SetFrameTime(0.1f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        *c.lifetime = 5.0f;
        *c.velocity = {0.0f, 10.0f, 0.0f};
        // At 0.1 s the particle rises 10 × 0.1 = 1 using the velocity it had before gravity; then
        // vy drops by gravity × 0.1: debris 10 − 6 = 4, splash 10 − 5 = 5, smoke stays at 10.
        ASSERT_EQ(c.particle->Update(), 1);
        EXPECT_FLOAT_EQ(c.particle->position.y, 1.0f); // moved with the old velocity
        EXPECT_FLOAT_EQ(c.velocity->y, c.vyAfter);
    }
}

TEST_F(ParticleKinds, FlameColourFollowsItsAge)
{
    struct Case
    {
        float age;
        uint32_t colour;
        int lives;
    };
    // The bands' edges: 0.39 keeps the first colour, 0.4 switches to the second, 0.6 still has the
    // second, 0.601 has the third; at 1.0 the particle dies and keeps the colour Init gave it.
    const Case cases[] = {
        {0.0f, 0xFFEE2200u, 1},   {0.39f, 0xFFEE2200u, 1}, {0.4f, 0xFFCC3300u, 1}, {0.6f, 0xFFCC3300u, 1},
        {0.601f, 0xFF222222u, 1}, {0.99f, 0xFF222222u, 1}, {1.0f, 0xFFEE2200u, 0},
    };
    SetFrameTime(0.0f); // the age is what the case sets
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.age);
        CVFlameParticle p;
        p.Init({0, 0, 0}, {0, 0, 1});
        // Overwriting the age after Init puts the particle straight into the band under test.
        p.age = c.age;
        EXPECT_EQ(p.Update(), c.lives);
        EXPECT_EQ(p.colour, c.colour);
    }
}

TEST_F(ParticleKinds, TheSystemsBuiltInCode)
{
    CVSmokeSystem smoke;
    EXPECT_EQ(smoke.GetType(), 1);
    EXPECT_EQ(smoke.maxParticles, 70);
    EXPECT_EQ(smoke.rateMin, 7.0f);
    EXPECT_EQ(smoke.rateMax, 13.0f);
    ASSERT_NE(smoke.material, nullptr);
    EXPECT_STREQ(smoke.material->GetTextureName(0), nullptr); // the file is missing here
    // Until Start is called the splash is inactive, even though its emitting flag is already set.
    CVSplashSystem splash("bilder\\watersplash.dds");
    EXPECT_EQ(splash.GetType(), 0);
    EXPECT_EQ(splash.maxParticles, 15);
    EXPECT_EQ(splash.rateMin, 60.0f);
    EXPECT_EQ(splash.active, 0);
    EXPECT_EQ(splash.emitting, 1);
    CVFlameSystem flame;
    EXPECT_EQ(flame.GetType(), 3);
    // A default-built flame has no pool; the later tests reach flame.particles only after Load.
    EXPECT_EQ(flame.particles, nullptr);
    CVDebrisSystem debris;
    EXPECT_EQ(debris.GetType(), 2);
    EXPECT_EQ(debris.active, 0);
}

TEST_F(ParticleKinds, EachSystemFramesItsDrawWithItsOwnStates)
{
    // The identity matrix, which the multiplicative and alpha heads end with.
    const std::string identity = "SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})";
    // Lighting 137, src blend 19, dest blend 20, depth writes 14.
    const std::vector<std::string> multiplicative = {"SetRenderState(137,0)", "SetRenderState(19,1)",
                                                     "SetRenderState(20,3)", "SetRenderState(14,0)",
                                                     identity};
    const std::vector<std::string> alpha = {"SetRenderState(137,0)", "SetRenderState(19,5)",
                                            "SetRenderState(20,6)", "SetRenderState(14,0)", identity};
    // Debris sets the same four states as splash but no transform after them.
    const std::vector<std::string> debrisHead = {"SetRenderState(137,0)", "SetRenderState(19,5)",
                                                 "SetRenderState(20,6)", "SetRenderState(14,0)"};
    // The last two calls of every system's draw turn lighting and depth writes back on.
    const std::vector<std::string> restore = {"SetRenderState(137,1)", "SetRenderState(14,1)"};

    CVSmokeSystem smoke;
    CVFlameSystem flame;
    {
        CVFileInMemory stream;
        tools::WriteFlamePrefix(stream, tools::SFlamePrefix{});
        tools::SParticleSystemRecord record;
        // Equal minimum and maximum give the flame a fixed rate.
        record.rateMin = record.rateMax = 10.0f;
        tools::WriteParticleSystemRecord(stream, record);
        mat_test::Rewind(stream);
        ASSERT_EQ(flame.Load(stream), 1);
    }
    CVSplashSystem splash("splash.dds");
    // Starting the splash and setting debris active makes both emit during this Render, so each
    // has something to draw.
    splash.Start(1);
    CVDebrisSystem debris(40, 35.0f, 45.0f, "debris.dds");
    debris.active = 1;

    struct Case
    {
        const char* name;
        CVParticleSystem* system;
        std::vector<std::string> head;
    };
    const Case cases[] = {
        {"smoke", &smoke, multiplicative},
        {"flame", &flame, multiplicative},
        {"splash", &splash, alpha},
        {"debris", &debris, debrisHead},
    };
    SetFrameTime(0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfx::recording::ClearCalls();
        c.system->Render();
        const std::vector<std::string>& calls = gfx::recording::Calls();
        // Checking the size first keeps both slices below within the recorded calls.
        ASSERT_GE(calls.size(), c.head.size() + restore.size());
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + c.head.size()), c.head);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), restore);
        // Each system issues exactly one draw for its frame.
        EXPECT_EQ(Draws().size(), 1u);
    }
}

TEST_F(ParticleKinds, SmokeEmitsFromItsFirstFrameAndFillsItsPool)
{
    CVSmokeSystem smoke;
    smoke.SetPosition({5.0f, 0.0f, 5.0f});
    // A one-second frame at a rate between 7 and 13 a second gives the first Render 7 to 13
    // particles.
    SetFrameTime(1.0f);
    smoke.Render();
    EXPECT_GE(smoke.GetLiveCount(), 7);
    EXPECT_LE(smoke.GetLiveCount(), 13);
    for (int i = 0; i < 20; ++i)
        smoke.Render();
    // 7 s particles at 7 to 13 a second fill the 70 slots; the pool never overflows.
    EXPECT_LE(smoke.GetLiveCount(), 70);
    EXPECT_GE(smoke.GetLiveCount(), 42); // at least 7 a second from the last six frames
}

TEST_F(ParticleKinds, ADebrisSystemEmitsOnlyWhileActive)
{
    CVDebrisSystem level;
    {
        CVFileInMemory stream;
        tools::SParticleSystemRecord record;
        record.rateMin = record.rateMax = 100.0f;
        tools::WriteParticleSystemRecord(stream, record);
        mat_test::Rewind(stream);
        ASSERT_EQ(level.Load(stream), 1);
    }
    // The system stays inactive, so ten 0.1 s frames at 100 a second add neither particles nor
    // debt, and Render issues no device calls at all.
    SetFrameTime(0.1f);
    gfx::recording::ClearCalls();
    for (int i = 0; i < 10; ++i)
        level.Render();
    EXPECT_EQ(level.GetLiveCount(), 0);
    EXPECT_EQ(level.accumulator, 0.0f);
    EXPECT_TRUE(gfx::recording::Calls().empty());

    level.active = 1;
    // One active frame: 100 × 0.1 = 10 particles.
    level.Render();
    EXPECT_EQ(level.GetLiveCount(), 10);
    level.active = 0;
    level.Render();
    EXPECT_EQ(level.GetLiveCount(), 10); // those flying go on
    // Ten updates of 0.1 s in all take a debris particle to its 1 s lifetime.
    for (int i = 0; i < 9; ++i)
        level.Render();
    EXPECT_EQ(level.GetLiveCount(), 0); // and die after their second
}

TEST_F(ParticleKinds, AFlameThatFindsItsPoolFullStillOwesNineTenths)
{
    CVFlameSystem flame;
    CVFileInMemory stream;
    tools::WriteFlamePrefix(stream, tools::SFlamePrefix{});
    tools::SParticleSystemRecord record;
    record.rateMin = record.rateMax = 30.0f;
    record.maxParticles = 2;
    tools::WriteParticleSystemRecord(stream, record);
    mat_test::Rewind(stream);
    ASSERT_EQ(flame.Load(stream), 1);
    flame.SetPosition({0.0f, 1.0f, 0.0f});

    SetFrameTime(0.1f);
    // Emit is called directly, so no draw or update runs; 30 × 0.1 = 3 are owed.
    flame.Emit(); // owes 3, room for 2
    EXPECT_EQ(flame.GetLiveCount(), 2);
    EXPECT_FLOAT_EQ(flame.accumulator, 0.9f);
    // Each particle is thrown along the direction.
    EXPECT_NEAR(flame.particles->elements[0].velocity.z, 3.0f, 0.1f);
    EXPECT_NEAR(flame.particles->elements[0].position.y, 1.0f, 0.1f);

    // A frame owing 0.05 more keeps 0.95 and creates nothing, even with room.
    flame.particles->Delete(0);
    flame.rateMin = flame.rateMax = 0.5f;
    flame.Emit();
    EXPECT_EQ(flame.GetLiveCount(), 1);
    EXPECT_FLOAT_EQ(flame.accumulator, 0.95f);
    flame.rateMin = flame.rateMax = 1.0f;
    flame.Emit(); // 1.05: one particle
    EXPECT_EQ(flame.GetLiveCount(), 2);
}

TEST_F(ParticleKinds, SplashAtEighthSecondFrames)
{
    CVSplashSystem splash("splash.dds");
    splash.SetPosition({0.0f, 10.0f, 0.0f});
    splash.Start(1);
    // With the splash's rate of 60 a second, each eighth-second frame owes 7.5.
    SetFrameTime(kEighth);

    // Per frame: live particles after the frame, emitting, active.
    struct Frame
    {
        int live, emitting, active;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 20; ++i)
    {
        splash.Render();
        frames.push_back({splash.GetLiveCount(), splash.emitting, splash.active});
    }
    // 7.5 owed gives 7 and keeps 0.5; the next frame owes 8, filling the 15 slots.
    EXPECT_EQ(frames[0].live, 7);
    EXPECT_EQ(frames[1].live, 15); // full
    for (int i = 2; i <= 3; ++i)
        EXPECT_EQ(frames[i].emitting, 1) << i;
    // The fourth frame, at 0.5 s elapsed, still emits, and the fifth does not, so emission ends
    // after 0.5 s and no later than 0.625 s.
    EXPECT_EQ(frames[4].emitting, 0); // elapsed 0.625 s
    EXPECT_FLOAT_EQ(splash.elapsed, 20 * kEighth);
    // The first seven die in their sixteenth update, the other eight one frame later; the next
    // frame finds none and ends the splash.
    EXPECT_EQ(frames[14].live, 15);
    EXPECT_EQ(frames[15].live, 8);
    EXPECT_EQ(frames[16].live, 0);
    // The splash stays active in the frame its pool empties and switches off on the next one.
    EXPECT_EQ(frames[16].active, 1);
    EXPECT_EQ(frames[17].active, 0);
}

TEST_F(ParticleKinds, SplashAtAHundredAndTwentyFramesASecondIsSeenBeforeItEnds)
{
    CVSplashSystem splash("splash.dds");
    splash.Start(1);
    SetFrameTime(1.0f / 120.0f);

    // 60 × 1/120 = 0.5 is owed after the first frame, and 1.0 after the second, which creates one
    // drop.
    splash.Render(); // owes half a drop: nothing to draw yet, but the splash has only begun
    EXPECT_EQ(splash.GetLiveCount(), 0);
    EXPECT_EQ(splash.active, 1);
    splash.Render();
    EXPECT_EQ(splash.GetLiveCount(), 1);

    int frames = 2, maxLive = 0;
    // The 1000-frame cap ends the loop even if the splash never switches itself off.
    while (splash.active && frames < 1000)
    {
        splash.Render();
        ++frames;
        maxLive = std::max(maxLive, splash.GetLiveCount());
        if (!splash.active)
        {
            EXPECT_EQ(splash.emitting, 0);
        }
    }
    // The peak equals the pool's 15 slots.
    EXPECT_EQ(maxLive, 15);
    EXPECT_EQ(splash.GetLiveCount(), 0);
    // Emission for about 0.5 s, the last drop 2 s later, then one frame to notice.
    EXPECT_GT(frames, 2 * 120);
    EXPECT_LT(frames, 3 * 120);
}

TEST_F(ParticleKinds, SplashStartAndStop)
{
    CVSplashSystem splash("splash.dds");
    SetFrameTime(kEighth);
    // Without Start, Render neither emits nor activates.
    splash.Render(); // not started: nothing
    EXPECT_EQ(splash.GetLiveCount(), 0);
    EXPECT_EQ(splash.active, 0);

    splash.Start(1);
    splash.Render();
    splash.Render();
    EXPECT_EQ(splash.GetLiveCount(), 15);
    splash.Start(0); // both flags off at once; clock and debt kept
    EXPECT_EQ(splash.active, 0);
    EXPECT_EQ(splash.emitting, 0);
    EXPECT_FLOAT_EQ(splash.elapsed, 2 * kEighth);

    // A new start restarts the clock and the debt, whatever was running.
    splash.accumulator = 0.7f;
    splash.Start(1);
    EXPECT_EQ(splash.elapsed, 0.0f);
    EXPECT_EQ(splash.accumulator, 0.0f);
    EXPECT_EQ(splash.emitting, 1);
}
