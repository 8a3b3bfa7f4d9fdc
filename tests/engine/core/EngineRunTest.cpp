// Runs of the whole engine on the scripted window and the recording device: the order of events,
// what the client's settings change, quitting early, start-up failures and the typed-text buffer.

#include "EngineTestSupport.h"

#include "platform/os/LastError.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/ScriptedBackend.h"

namespace
{

using EngineRunTest = EngineFixture;

// Quitting in the third pass gives three full passes between the start-up events and the shutdown.
// Once Run returns, the device and the Direct3D object are null and the adapter list is empty, so
// nothing from the run is left behind.
TEST_F(EngineRunTest, EventOrderOverARun)
{
    MakeApp();
    QuitInPass(3);
    EXPECT_EQ(Run(), 0) << "a normal end";
    EXPECT_EQ(app->events,
              Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, Repeat(FullPass(), 3), {EE_SHUTDOWN}}));
    EXPECT_EQ(g_pD3DDevice, nullptr);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_TRUE(g_Adapters.empty());
    EXPECT_EQ(CountCalls("CreateDevice"), 1);
    // There is one Present per pass and one device for the whole run.
    EXPECT_EQ(CountCalls("Present"), 3);
    // the start-up sleep goes through the injected clock
    EXPECT_EQ(clock.SleepCount(), 1);
    EXPECT_EQ(clock.SleptMilliseconds(), 1000u);
}

// The client changes the engine's choices through the parameters of events. Setting render to 0
// skips Clear, BeginScene and EndScene. Setting present to 0 still draws but never presents.
// Setting update to 0 keeps the frame time at 0 even though the clock moves.
TEST_F(EngineRunTest, ClientSettingsOfClearPresentAndUpdate)
{
    struct Case
    {
        const char* what;
        int render;
        int present;
        int update;
        bool drawn;     // events 26 and EndScene
        int presents;   // Present calls over two passes
        bool timeMoves; // the frame time follows the clock
    };
    const Case cases[] = {
        {"defaults", 1, 1, 1, true, 2, true},
        {"render 0", 0, 1, 1, false, 0, true},
        {"present 0", 1, 0, 1, true, 0, true},
        {"update 0", 1, 1, 0, true, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case resets the fixture by hand, so the recorded calls, events and clock of one
        // case do not count in the next.
        TearDown();
        SetUp();
        MakeApp();
        std::vector<float> frameTimes;
        app->onEvent = [&](int code, void* param)
        {
            if (code == EE_FRAMESTART)
            {
                // The injected clock moves 0.02 s per pass, so a moving timer reads 0.02 at
                // EE_AFTERCOLLISION.
                clock.AdvanceSeconds(0.02);
                // Quitting in the second EE_FRAMESTART still finishes that pass, so the run has
                // two passes.
                if (app->passes == 2)
                    g_pEngineManager->quit = 1;
            }
            if (code == EE_UPDATE)
                *static_cast<int*>(param) = c.update;
            if (code == EE_AFTERCOLLISION)
                frameTimes.push_back(g_Timer.frameTime);
            if (code == EE_BEFORECLEAR)
            {
                static_cast<SClearParams*>(param)->render = c.render;
                // The freeze counter is set to 5 only in the last pass, so the final check reads 0
                // when that pass drew and 5 when render was 0.
                if (app->passes == 2)
                    g_nTimeFreeze = 5; // EndRender turns it back to 0 only when the pass draws
            }
            if (code == EE_BEFOREPRESENT)
                static_cast<SPresentParams*>(param)->present = c.present;
        };
        Run();
        EXPECT_EQ(app->events, Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START},
                                       Repeat(FullPass(c.drawn), 2),
                                       {EE_SHUTDOWN}}));
        // Clear and BeginScene follow render alone. EndScene follows drawn, and Present follows
        // both drawn and present, which is why "present 0" has 2 EndScene calls but 0 Present
        // calls.
        EXPECT_EQ(CountCalls("Clear("), c.render ? 2 : 0);
        EXPECT_EQ(CountCalls("BeginScene"), c.render ? 2 : 0);
        EXPECT_EQ(CountCalls("EndScene"), c.drawn ? 2 : 0);
        EXPECT_EQ(CountCalls("Present"), c.presents);
        if (c.render)
        {
            // These are the arguments of the default clear as the recording device logs them.
            EXPECT_GE(FindCall("Clear(0,null,3,0xFF64C8FF,1,0)"), 0);
        }
        ASSERT_EQ(frameTimes.size(), 2u);
        for (float t : frameTimes)
        {
            if (c.timeMoves)
                EXPECT_NEAR(t, 0.02f, 1e-5f);
            else
                EXPECT_EQ(t, 0.0f) << "the timer stays at the value of the device creation";
        }
        EXPECT_EQ(g_nTimeFreeze, c.render ? 0 : 5);
    }
}

// Quitting in EE_INITDEVICE skips the device and EE_START altogether. Quitting in EE_START still
// runs one full pass before the shutdown.
TEST_F(EngineRunTest, QuitDuringStartOrFirstEvents)
{
    struct Case
    {
        const char* what;
        int quitAt;
        std::vector<int> events;
        int devices;
    };
    const Case cases[] = {
        {"setup dialog cancelled in event 1",
         EE_INITDEVICE,
         {EE_CREATEWINDOW, EE_INITDEVICE, EE_SHUTDOWN},
         0},
        {"quit in event 25", EE_START,
         Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, FullPass(), {EE_SHUTDOWN}}), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeApp();
        int charsAtShutdown = -1;
        app->onEvent = [&](int code, void*)
        {
            if (code == EE_INITDEVICE)
                wnd::scripted::QueueText("xyz"); // left in the queue when the loop ends
            if (code == c.quitAt)
                g_pEngineManager->quit = 1;
            // The count is taken at the shutdown event, so it shows whether the three queued
            // characters were dispatched although the loop had already ended.
            if (code == EE_SHUTDOWN)
                charsAtShutdown = app->CountMessages(wnd::Message::Char);
        };
        EXPECT_EQ(Run(), 0) << "the quit message ends the drain, not the last character";
        EXPECT_EQ(app->events, c.events);
        EXPECT_EQ(CountCalls("CreateDevice"), c.devices);
        EXPECT_EQ(charsAtShutdown, 3) << "every message left is dispatched before the shutdown";
        EXPECT_TRUE(Contains(Log(), "VEngine beendet"));
    }
}

// A failed Direct3DCreate9 raises error 3 but still reaches EE_INITDEVICE, which then fails on
// adapter 0 with error 2. A CreateDevice that fails twice raises no error event, yet Run still
// returns 1.
TEST_F(EngineRunTest, StartWithoutDeviceEndsTheRunInOrder)
{
    struct Case
    {
        const char* what;
        const char* inject; // failing call, or null
        int times;
        uint32_t adapter;
        std::vector<int> events;
        std::vector<int> errors;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"no Direct3D",
         "Direct3DCreate9",
         1,
         0,
         {EE_CREATEWINDOW, EE_ERROR, EE_INITDEVICE, EE_ERROR, EE_SHUTDOWN},
         {3, 2},
         {"FEHLER in CVEngineManager::InitD3D(): D3D konnte nicht initialisiert werden",
          "FEHLER in CVEngineManager::InitDevice(): 0: ungültige Adapter-Id"}},
        {"invalid adapter",
         nullptr,
         0,
         1,
         {EE_CREATEWINDOW, EE_INITDEVICE, EE_ERROR, EE_SHUTDOWN},
         {2},
         {"FEHLER in CVEngineManager::InitDevice(): 1: ungültige Adapter-Id"}},
        {"device creation failing twice",
         "CreateDevice",
         2,
         0,
         {EE_CREATEWINDOW, EE_INITDEVICE, EE_SHUTDOWN},
         {},
         {"Noch ein Versuch"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The failure is injected before MakeApp, so it is in place for the first matching call of
        // the run.
        if (c.inject)
            gfx::recording::InjectResult(c.inject, gfx::Result::NotAvailable, c.times);
        MakeApp();
        std::vector<std::string> errorTexts;
        app->onEvent = [&](int code, void* param)
        {
            if (code == EE_INITDEVICE)
                static_cast<SDeviceSettings*>(param)->adapter = c.adapter;
            if (code == EE_ERROR)
                errorTexts.push_back(static_cast<SEngineError*>(param)->text);
        };
        EXPECT_EQ(Run(), 1) << "a run that could not start is a failure";
        EXPECT_EQ(app->events, c.events);
        EXPECT_EQ(app->errors, c.errors);
        EXPECT_EQ(g_pD3DDevice, nullptr);
        const std::vector<std::string> log = Log();
        for (const std::string& text : c.logged)
            EXPECT_TRUE(Contains(log, text)) << text;
        // The texts of the error events must equal the expected log lines in order. The third case
        // raises no error event, so nothing is compared there.
        for (size_t i = 0; i < errorTexts.size() && i < c.logged.size(); ++i)
            EXPECT_EQ(errorTexts[i], c.logged[i]);
        EXPECT_TRUE(Contains(log, "VEngine beendet"));
    }
}

// With two injected failures the retry of CreateDevice also fails: both messages are logged and
// the freeze counter stays at -1. With one failure the second attempt succeeds, and EE_START sees
// the counter at 0.
TEST_F(EngineRunTest, CreationFailureLogsAndRetries)
{
    gfx::recording::InjectResult("CreateDevice", gfx::Result::NotAvailable, 2);
    MakeApp();
    Run();
    const std::vector<std::string> log = Log();
    const std::string code = std::to_string(gfx::Result::NotAvailable);
    EXPECT_TRUE(Contains(log, "CreateDevice failed. Return Code: " + code + ", backbuffer-count: 2"));
    EXPECT_TRUE(
        Contains(log, "Wieder fehlgeschlagen, schade. Return Code: " + code + ", backbuffer-count: 2"));
    EXPECT_EQ(g_nTimeFreeze, -1);

    // one failure: the retry succeeds and the run goes on as usual
    TearDown();
    SetUp();
    gfx::recording::InjectResult("CreateDevice", gfx::Result::NotAvailable, 1);
    MakeApp();
    int freezeAtStart = 99;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            freezeAtStart = g_nTimeFreeze;
            g_pEngineManager->quit = 1;
        }
    };
    Run();
    EXPECT_EQ(freezeAtStart, 0);
    EXPECT_EQ(CountCalls("CreateDevice"), 2);
    EXPECT_EQ(app->events, Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, FullPass(), {EE_SHUTDOWN}}));
}

// Twelve characters are queued and one Char message is dispatched per pass. With g_bTextInput set,
// the buffer keeps only the first eight; with it cleared, the buffer stays empty while the client
// still receives all twelve.
TEST_F(EngineRunTest, TypedTextKeepsEightCharactersOnePerPass)
{
    struct Case
    {
        int collect;
        std::string kept;
    };
    const Case cases[] = {{1, "abcdefgh"}, {0, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.collect);
        TearDown();
        SetUp();
        MakeApp();
        std::vector<int> charsSeenAtPassStart;
        app->onEvent = [&](int code, void*)
        {
            if (code == EE_START)
            {
                g_bTextInput = c.collect;
                wnd::scripted::QueueText("abcdefghijkl");
            }
            if (code == EE_FRAMESTART)
            {
                charsSeenAtPassStart.push_back(app->CountMessages(wnd::Message::Char));
                // Fourteen passes leave room for all twelve characters at one per pass.
                if (app->passes == 14)
                    g_pEngineManager->quit = 1;
            }
        };
        Run();
        EXPECT_EQ(app->CountMessages(wnd::Message::Char), 12) << "every character reaches the client";
        EXPECT_EQ(g_nTextInput, static_cast<int>(c.kept.size()));
        EXPECT_EQ(std::string(g_TextInput, g_nTextInput), c.kept);
        ASSERT_GE(charsSeenAtPassStart.size(), 13u);
        // At the start of pass n, n characters have been dispatched. Pass 0 sees none because the
        // text is queued in EE_START, which comes before it.
        for (int pass = 0; pass < 13; ++pass)
            EXPECT_EQ(charsSeenAtPassStart[pass], pass) << "one message per pass";
    }
}

// A close message queued in EE_START is handled in the first pass. The loop then ends with exit
// code 0, after dispatching exactly one Close and one Destroy.
TEST_F(EngineRunTest, ClosingTheWindowEndsTheLoopAfterThatPass)
{
    MakeApp();
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
            wnd::scripted::QueueClose(g_hWnd);
    };
    EXPECT_EQ(Run(), 0); // the quit message's exit code
    EXPECT_EQ(app->events, Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, FullPass(), {EE_SHUTDOWN}}));
    EXPECT_EQ(app->CountMessages(wnd::Message::Close), 1);
    EXPECT_EQ(app->CountMessages(wnd::Message::Destroy), 1);
    // ShowCursor(TRUE) once for the close and once for the destroy
    EXPECT_EQ(wnd::ShowCursor(false), 1);
}

// The rectangle's right and bottom are position plus size. For example, x 100 with width 700 gives
// right 800, and y 100 with height 500 gives bottom 600.
TEST_F(EngineRunTest, WindowFromTheClientsParameters)
{
    struct Case
    {
        const char* what;
        bool set;
        wnd::Rect expected;
    };
    const Case cases[] = {
        {"ignored event 23: three quarters of 1280x1024 at (0, 0)", false, {0, 0, 960, 768}},
        {"the game's window", true, {100, 100, 800, 600}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeApp();
        wnd::Rect rect{};
        app->onEvent = [&](int code, void* param)
        {
            if (code == EE_CREATEWINDOW)
            {
                SWindowParams* p = static_cast<SWindowParams*>(param);
                // These are the engine's defaults as the client first sees them, before any case
                // changes them.
                EXPECT_EQ(p->classStyle, 3u);
                EXPECT_EQ(p->background, 6);
                EXPECT_EQ(p->title, nullptr);
                // A width of 0 leaves the size to the engine, which chooses 960 by 768, three
                // quarters of 1280 by 1024.
                EXPECT_EQ(p->width, 0);
                if (c.set)
                {
                    p->x = 100;
                    p->y = 100;
                    p->width = 700;
                    p->height = 500;
                    p->iconId = 107;
                }
            }
            if (code == EE_START)
            {
                wnd::GetWindowRect(g_hWnd, &rect);
                g_pEngineManager->quit = 1;
            }
        };
        Run();
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}

// Run is called directly with a null instance, bypassing the fixture helper. The engine stops
// before creating the window or sending any event.
TEST_F(EngineRunTest, NullInstanceStopsBeforeTheWindow)
{
    MakeApp();
    EXPECT_EQ(g_pEngineManager->Run(nullptr), 1);
    EXPECT_TRUE(app->events.empty());
    g_EngineLog.Close();
    EXPECT_TRUE(Contains(Log(), "FEHLER in CVEngineManager::Run(): hInst==0!"));
}

TEST_F(EngineRunTest, WindowClassThatCannotBeRegisteredStopsTheRun)
{
    // Registering the engine's class name first makes the engine's own registration fail.
    wnd::WndClassEx taken{};
    taken.wndProc = &wnd::DefWindowProc;
    taken.className = "vok3DEngineWindowClass";
    ASSERT_NE(wnd::RegisterClassEx(&taken), 0);
    MakeApp();
    EXPECT_EQ(Run(), 1);
    // The run stops right after EE_CREATEWINDOW, with no passes and no shutdown event, and the log
    // records the system's error code.
    EXPECT_EQ(app->events, std::vector<int>{EE_CREATEWINDOW}) << "no loop and no shutdown event";
    EXPECT_TRUE(
        Contains(Log(), "FEHLER in CVEngineManger::CreateEngineWindow(): Konnte Klasse nicht registrieren, "
                        "Fehlercode: " +
                            std::to_string(os::ErrorCode::ClassAlreadyExists)));
}

} // namespace
