// Device loss: the invalidation order when Present reports it, the restoring passes with their
// sleeps and freeze counter, the frozen first pass after the reset, and a reset that fails twice.

#include "EngineTestSupport.h"

#include "platform/wnd/ScriptedBackend.h"

namespace
{

using DeviceLossTest = EngineFixture;

// A default-pool buffer of the recording device, as the owners of shared buffers make them.
gfx::VertexBuffer* MakeBuffer()
{
    gfx::VertexBuffer* vb = nullptr;
    g_pD3DDevice->CreateVertexBuffer(64, gfx::Usage::Dynamic | gfx::Usage::WriteOnly, 0x102,
                                     gfx::Pool::Default, &vb, nullptr);
    return vb;
}

TEST_F(DeviceLossTest, LostForThreePassesThenReset)
{
    MakeApp();
    struct Seen
    {
        int freeze;
        int sleeps;
    };
    std::vector<Seen> atMessage;   // the state each dispatched message found
    std::vector<float> frameTimes; // at every event 5
    std::vector<int> freezeAtUpdate;
    std::string particles, gui, shadows; // the buffers' names in the call log
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            // made in another order than they are released
            CVGuiObject::s_pVertexBuffer = MakeBuffer();
            CVShadow::s_pVertexBuffer = MakeBuffer();
            CVParticleSystem::s_pVertexBuffer = MakeBuffer();
            gui = gfx::recording::NameOf(CVGuiObject::s_pVertexBuffer);
            shadows = gfx::recording::NameOf(CVShadow::s_pVertexBuffer);
            particles = gfx::recording::NameOf(CVParticleSystem::s_pVertexBuffer);
            gfx::recording::LoseDeviceAtPresent(1, 3);
            wnd::scripted::QueueText("abcdef");
        }
        if (code == EE_FRAMESTART)
        {
            clock.AdvanceSeconds(0.02);
            if (app->passes == 3)
                g_pEngineManager->quit = 1;
        }
        if (code == EE_AFTERCOLLISION)
        {
            frameTimes.push_back(g_Timer.frameTime);
            freezeAtUpdate.push_back(g_nTimeFreeze);
        }
    };
    app->onMessage = [&](wnd::UINT message, wnd::WPARAM)
    {
        if (message == wnd::Message::Char)
            atMessage.push_back({g_nTimeFreeze, clock.SleepCount()});
    };
    Run();

    // full pass, three lost passes, the restoring pass, then two full passes
    EXPECT_EQ(app->events,
              Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, Repeat(FullPass(), 3), {EE_SHUTDOWN}}));

    // the pass of the loss invalidates particles, GUI, (materials) and shadows in this order
    const int present = FindCall("Present");
    ASSERT_GE(present, 0);
    const int releaseParticles = FindCall("Release(" + particles + ")", present);
    const int releaseGui = FindCall("Release(" + gui + ")", present);
    const int releaseShadows = FindCall("Release(" + shadows + ")", present);
    EXPECT_GT(releaseParticles, present);
    EXPECT_GT(releaseGui, releaseParticles);
    EXPECT_GT(releaseShadows, releaseGui);
    EXPECT_EQ(CVParticleSystem::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVGuiObject::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVShadow::s_pVertexBuffer, nullptr);

    // one message per pass; each restoring pass sleeps a second first (the start-up sleep is 1)
    ASSERT_EQ(atMessage.size(), 6u);
    const Seen expected[] = {{0, 1}, {2, 2}, {1, 3}, {1, 4}, {3, 5}, {0, 5}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(atMessage[i].freeze, expected[i].freeze) << "message " << i;
        EXPECT_EQ(atMessage[i].sleeps, expected[i].sleeps) << "message " << i;
    }
    EXPECT_EQ(CountCalls("TestCooperativeLevel"), 4);
    EXPECT_EQ(CountCalls("Reset"), 1);

    // the first pass after the reset has frame time 0, the next one the clock's 0.02
    ASSERT_EQ(frameTimes.size(), 3u);
    EXPECT_NEAR(frameTimes[0], 0.02f, 1e-5f);
    EXPECT_EQ(frameTimes[1], 0.0f);
    EXPECT_EQ(freezeAtUpdate[1], 3);
    EXPECT_NEAR(frameTimes[2], 0.02f, 1e-5f);
    EXPECT_EQ(g_bDeviceLost, 0);
}

TEST_F(DeviceLossTest, ResetFailingTwiceStaysLostAndTriesAgain)
{
    MakeApp();
    int drawsWhileBroken = -1;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            gfx::recording::LoseDeviceAtPresent(1, 0);
            gfx::recording::InjectResult("Reset", gfx::Result::DeviceLost, 2);
        }
        if (code == EE_FRAMESTART && app->passes == 2)
            g_pEngineManager->quit = 1;
    };
    Run();

    // full pass, failed restore, successful restore, full pass
    EXPECT_EQ(app->events,
              Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, Repeat(FullPass(), 2), {EE_SHUTDOWN}}));
    EXPECT_EQ(CountCalls("Reset"), 3);
    EXPECT_EQ(clock.SleepCount(), 3); // start-up and two restoring passes

    // nothing is drawn between the failed and the successful reset
    const int secondReset = FindCall("Reset", FindCall("Reset") + 1);
    const int thirdReset = FindCall("Reset", secondReset + 1);
    ASSERT_GT(thirdReset, secondReset);
    drawsWhileBroken = 0;
    for (int i = secondReset; i < thirdReset; ++i)
    {
        const std::string& call = gfx::recording::Calls()[i];
        if (call.rfind("Clear(", 0) == 0 || call.rfind("BeginScene", 0) == 0 || call.rfind("Present", 0) == 0)
            ++drawsWhileBroken;
    }
    EXPECT_EQ(drawsWhileBroken, 0);

    const std::vector<std::string> log = Log();
    const std::string code = std::to_string(gfx::Result::DeviceLost);
    EXPECT_TRUE(Contains(log, "ResetDevice failed. Return Code: " + code + ", backbuffer-count: 2"));
    EXPECT_TRUE(Contains(log, "Noch ein Versuch"));
    EXPECT_TRUE(
        Contains(log, "Wieder fehlgeschlagen, schade. Return Code: " + code + ", backbuffer-count: 2"));
}

TEST_F(DeviceLossTest, ResetFailingOnceSucceedsOnTheRetry)
{
    MakeApp();
    std::vector<int> freezeAtMessage;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            gfx::recording::LoseDeviceAtPresent(1, 0);
            gfx::recording::InjectResult("Reset", gfx::Result::DeviceLost, 1);
            wnd::scripted::QueueText("abc");
        }
        if (code == EE_FRAMESTART && app->passes == 2)
            g_pEngineManager->quit = 1;
    };
    app->onMessage = [&](wnd::UINT message, wnd::WPARAM)
    {
        if (message == wnd::Message::Char)
            freezeAtMessage.push_back(g_nTimeFreeze);
    };
    Run();

    // full pass, one restoring pass with both attempts, full pass
    EXPECT_EQ(app->events,
              Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, Repeat(FullPass(), 2), {EE_SHUTDOWN}}));
    EXPECT_EQ(CountCalls("Reset"), 2);
    EXPECT_EQ(clock.SleepCount(), 2);
    EXPECT_EQ(freezeAtMessage, (std::vector<int>{0, 3, 0}))
        << "the retry's success freezes time as a first one";
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(Contains(log, "ResetDevice failed. Return Code: " + std::to_string(gfx::Result::DeviceLost) +
                                  ", backbuffer-count: 2"));
    EXPECT_TRUE(Contains(log, "Noch ein Versuch"));
    for (const std::string& line : log)
        EXPECT_EQ(line.rfind("Wieder fehlgeschlagen", 0), std::string::npos) << line;
}

TEST_F(DeviceLossTest, StillLostAfterAFailedResetKeepsTheCounterAtMinusOne)
{
    MakeApp();
    std::vector<int> freezeAtMessage;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            gfx::recording::LoseDeviceAtPresent(1, 0);
            gfx::recording::InjectResult("Reset", gfx::Result::DeviceLost, 2);
            // the pass after the failed reset finds the device lost again
            gfx::recording::InjectResult("TestCooperativeLevel", gfx::Result::DeviceLost, 1, 1);
            wnd::scripted::QueueText("abcde");
        }
        if (code == EE_FRAMESTART && app->passes == 2)
            g_pEngineManager->quit = 1;
    };
    app->onMessage = [&](wnd::UINT message, wnd::WPARAM)
    {
        if (message == wnd::Message::Char)
            freezeAtMessage.push_back(g_nTimeFreeze);
    };
    Run();

    // full pass, failed reset, still lost, reset, full pass
    EXPECT_EQ(freezeAtMessage, (std::vector<int>{0, -1, -1, 3, 0}));
    EXPECT_EQ(CountCalls("TestCooperativeLevel"), 3);
    EXPECT_EQ(CountCalls("Reset"), 3);
}

TEST_F(DeviceLossTest, ResetSendsFogAgainAndRestoresStates)
{
    MakeApp();
    size_t afterStart = 0;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            g_pEngineManager->SetFog(1, 0xFF808080, gfx::Fog::Linear, 10.0f, 20.0f);
            gfx::recording::LoseDeviceAtPresent(1, 0);
            afterStart = gfx::recording::Calls().size();
        }
        if (code == EE_FRAMESTART && app->passes == 2)
            g_pEngineManager->quit = 1;
    };
    Run();
    const int reset = FindCall("Reset", afterStart);
    ASSERT_GE(reset, 0);
    EXPECT_GT(FindCall("SetRenderState(7,1)", reset), reset);  // z test
    EXPECT_GT(FindCall("SetRenderState(23,4)", reset), reset); // less-equal
    EXPECT_GT(FindCall("SetLight(0,", reset), reset);
    EXPECT_GT(FindCall("SetSamplerState(7,7,2)", reset), reset); // the last stage's mip filter
    EXPECT_GT(FindCall("SetRenderState(28,1)", reset), reset);   // fog on again
    EXPECT_GT(FindCall("SetRenderState(37," + std::to_string(gfx::FloatBits(20.0f)) + ")", reset), reset);
}

} // namespace
