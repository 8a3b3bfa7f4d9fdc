#pragma once
// Fixtures for the particle, explosion and billboard tests: the recording device, the engine log in
// a temporary folder, a frame time the test sets, and the shared particle buffer and the effect list
// emptied again after each test.

#include "tests/engine/material/MaterialTestSupport.h"

#include <string>
#include <vector>

#include "engine/core/CVTimer.h"
#include "engine/world/CVExplosion.h"
#include "engine/world/CVParticleSystem.h"
#include "platform/os/Random.h"

namespace particle_test
{

// Frame times that are exact in binary, so sums of them are too.
constexpr float kEighth = 0.125f;
constexpr float kSixteenth = 0.0625f;

class ParticleTest : public mat_test::MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        g_MaterialManager.CreateDefaultMaterial();
        savedFrameTime_ = g_Timer.frameTime;
        g_Timer.frameTime = 0.0f;
        os::srand(1);
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        while (g_EffectList.count > 0)
            DeleteEffect(g_EffectList.data[0]);
        CVParticleSystem::InvalidateDeviceObjects();
        g_Timer.frameTime = savedFrameTime_;
        MaterialTest::TearDown();
    }

    static void SetFrameTime(float seconds) { g_Timer.frameTime = seconds; }

    // The recorded DrawPrimitive calls.
    static std::vector<std::string> Draws() { return test_support::CallsStartingWith("DrawPrimitive("); }

    float savedFrameTime_ = 0.0f;
};

} // namespace particle_test
