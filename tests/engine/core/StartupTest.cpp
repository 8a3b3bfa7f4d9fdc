// Start-up: the adapter list with its mode enumeration, the device settings of event 1 and the
// line logged before the device is created.

#include "EngineTestSupport.h"

namespace gfx
{
// For comparing mode lists in these tests.
static bool operator==(const DisplayMode& a, const DisplayMode& b)
{
    // All four fields take part, so modes that differ only in refresh rate are unequal; the
    // enumerated lists are expected to carry refresh rate 0.
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate &&
           a.Format == b.Format;
}
} // namespace gfx

namespace
{

using StartupTest = EngineFixture;

// The arguments come in the order width, height, refresh rate, format.
gfx::DisplayMode Mode(uint32_t w, uint32_t h, uint32_t hz, uint32_t format)
{
    return gfx::DisplayMode{w, h, hz, format};
}

// Makes a failure readable as e.g. "640x480@0/23 " for each mode in the list.
std::string Describe(const std::vector<gfx::DisplayMode>& modes)
{
    std::string s;
    for (const gfx::DisplayMode& m : modes)
        s += std::to_string(m.Width) + "x" + std::to_string(m.Height) + "@" + std::to_string(m.RefreshRate) +
             "/" + std::to_string(m.Format) + " ";
    return s;
}

// The enumerated list keeps one entry per size and format with refresh rate 0, in ascending size
// order within a format; for adapter 0 the twelve configured modes collapse to six.
TEST_F(StartupTest, AdapterListOneEntryPerSizeAndFormatSorted)
{
    using gfx::Format::A8R8G8B8;
    using gfx::Format::R5G6B5;
    using gfx::Format::X8R8G8B8;
    gfx::recording::Setup setup;
    // the example: three sizes at two refresh rates in X8R8G8B8 and the same sizes in R5G6B5
    gfx::recording::AdapterSetup both = gfx::recording::DefaultAdapter();
    // Adapter 0 lists the same three sizes at 60 and 75 Hz in both formats, so the dropped refresh
    // rates halve its count.
    both.modes.clear();
    for (uint32_t format : {X8R8G8B8, R5G6B5})
        for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            for (uint32_t hz : {60u, 75u})
                both.modes.push_back(Mode(w, h, hz, format));
    // 32-bit modes only in A8R8G8B8, listed from the largest size down; no 16-bit modes
    gfx::recording::AdapterSetup alphaOnly = gfx::recording::DefaultAdapter();
    alphaOnly.modes = {Mode(800, 600, 60, A8R8G8B8), Mode(640, 480, 60, A8R8G8B8)};
    // nothing at all
    gfx::recording::AdapterSetup none = gfx::recording::DefaultAdapter();
    none.modes.clear();
    // 16-bit only: no complaint
    gfx::recording::AdapterSetup sixteen = gfx::recording::DefaultAdapter();
    sixteen.modes = {Mode(640, 480, 60, R5G6B5)};
    setup.adapters = {both, alphaOnly, none, sixteen};
    gfx::recording::Configure(setup);

    MakeApp();
    g_EngineLog.Open("vokLog.txt");
    EXPECT_EQ(g_pEngineManager->InitD3D(), 1);
    g_EngineLog.Close();

    // One entry per configured adapter, including the adapter without modes.
    ASSERT_EQ(g_Adapters.size(), 4u);
    const std::vector<gfx::DisplayMode> expected[4] = {
        {Mode(640, 480, 0, R5G6B5), Mode(800, 600, 0, R5G6B5), Mode(1024, 768, 0, R5G6B5),
         Mode(640, 480, 0, X8R8G8B8), Mode(800, 600, 0, X8R8G8B8), Mode(1024, 768, 0, X8R8G8B8)},
        {Mode(640, 480, 0, A8R8G8B8), Mode(800, 600, 0, A8R8G8B8)},
        {},
        {Mode(640, 480, 0, R5G6B5)},
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g_Adapters[i].modes, expected[i])
            << "adapter " << i << ": " << Describe(g_Adapters[i].modes);
    EXPECT_STREQ(g_Adapters[0].identifier.Description, both.identifier.Description);

    // each group asks its formats in turn and stops at the first one that has modes
    const std::vector<std::string> asked[4] = {
        {"0,22", "0,23"},
        {"1,22", "1,21", "1,23", "1,25", "1,24"},
        {"2,22", "2,21", "2,31", "2,23", "2,25", "2,24"},
        {"3,22", "3,21", "3,31", "3,23"},
    };
    std::vector<std::string> expectedCounts;
    for (const std::vector<std::string>& a : asked)
        for (const std::string& args : a)
            expectedCounts.push_back("GetAdapterModeCount(" + args + ")");
    // Only the mode-count queries are kept, in call order across all four adapters.
    std::vector<std::string> counts;
    for (const std::string& call : gfx::recording::Calls())
        if (call.rfind("GetAdapterModeCount(", 0) == 0)
            counts.push_back(call);
    EXPECT_EQ(counts, expectedCounts);

    const std::vector<std::string> log = Log();
    const char* complaint =
        "FEHLER bei Enumeration von Device %d: es konnten keine passenden Videomodi gefunden werden!";
    char line[200];
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(line, sizeof(line), complaint, i);
        // Only adapters 1 and 2 get the complaint, the two whose second group found no modes;
        // adapter 3's lack of modes in the first group raises none.
        EXPECT_EQ(Contains(log, line), i == 1 || i == 2) << i;
    }
}

// Event 1 receives windowed 1, the engine's window, no mode and adapter 0, and each case overrides
// these. Windowed runs use the desktop's 1024x768 mode with back-buffer size 0,0. Full screen
// without a mode falls back to 800x600 in format 23. A given mode with format 0 takes the
// adapter's current mode, refresh rate 60 included.
TEST_F(StartupTest, DeviceSettingsAndTheLineBeforeCreation)
{
    struct Case
    {
        const char* what;
        int windowed;
        bool giveMode;
        gfx::DisplayMode mode;
        const char* line;
        gfx::DisplayMode used;
        // present parameters: back-buffer size, format, count, multisampling, swap effect, window,
        // windowed, depth buffer and its format, flags, refresh rate, interval
        const char* present;
    };
    const Case cases[] = {
        {"ignored event 1: windowed in the desktop's mode",
         1,
         false,
         {},
         "Gonna init Device with: 1024x768x22@60Hz; Windowed=true; Adapter=0",
         Mode(1024, 768, 60, 22),
         "{0,0,22,2,0,0,2,hwnd,1,1,80,0,0,0}"},
        {"full screen without a mode",
         0,
         false,
         {},
         "Gonna init Device with: 800x600x23@0Hz; Windowed=false; Adapter=0",
         Mode(800, 600, 0, 23),
         "{800,600,23,2,0,0,2,hwnd,0,1,80,0,0,0}"},
        {"full screen with a listed mode", 0, true, Mode(640, 480, 0, 22),
         "Gonna init Device with: 640x480x22@0Hz; Windowed=false; Adapter=0", Mode(640, 480, 0, 22),
         "{640,480,22,2,0,0,2,hwnd,0,1,80,0,0,0}"},
        {"full screen with format 0: the adapter's current mode", 0, true, Mode(640, 480, 0, 0),
         "Gonna init Device with: 1024x768x22@60Hz; Windowed=false; Adapter=0", Mode(1024, 768, 60, 22),
         "{1024,768,22,2,0,0,2,hwnd,0,1,80,0,60,0}"},
        {"windowed with a mode: the desktop's mode", 1, true, Mode(640, 480, 0, 23),
         "Gonna init Device with: 1024x768x22@60Hz; Windowed=true; Adapter=0", Mode(1024, 768, 60, 22),
         "{0,0,22,2,0,0,2,hwnd,1,1,80,0,0,0}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case runs on a fresh engine, backend setup and working folder; the fixture's own
        // TearDown still runs after the last case.
        TearDown();
        SetUp();
        MakeApp();
        // `chosen` is a copy that outlives Run, so the pointer handed to the engine in event 1
        // stays valid while the engine reads it.
        gfx::DisplayMode chosen = c.mode;
        SSetupData inUse{};
        app->onEvent = [&](int code, void* param)
        {
            if (code == EE_INITDEVICE)
            {
                SDeviceSettings* s = static_cast<SDeviceSettings*>(param);
                EXPECT_EQ(s->windowed, 1);
                EXPECT_EQ(s->window, g_hWnd);
                EXPECT_EQ(s->mode, nullptr);
                EXPECT_EQ(s->adapter, 0u);
                s->windowed = c.windowed;
                if (c.giveMode)
                    s->mode = &chosen;
                s->behaviourFlags = gfx::Create::HardwareVertexProcessing;
            }
            if (code == EE_START)
            {
                // g_SetupData is copied in EE_START, after the device exists, and quitting there
                // ends the run before the frame loop matters.
                inUse = g_SetupData;
                g_pEngineManager->quit = 1;
            }
        };
        Run();
        EXPECT_TRUE(Contains(Log(), c.line)) << c.line;
        EXPECT_EQ(inUse.mode, c.used);
        EXPECT_EQ(inUse.windowed, c.windowed);
        EXPECT_EQ(wnd::ShowCursor(true), c.windowed ? 1 : 0) << "full screen hides the cursor";
        // full screen tests its mode (the fallback 800x600 R5G6B5 too) unless the format is 0
        EXPECT_EQ(CountCalls("CheckDeviceType"), !c.windowed && (!c.giveMode || c.mode.Format != 0) ? 1 : 0);
        // on the HAL device of adapter 0 with software vertex processing (32) whatever the client
        // asked for
        const int create = FindCall("CreateDevice(");
        ASSERT_GE(create, 0);
        EXPECT_EQ(gfx::recording::Calls()[create],
                  std::string("CreateDevice(0,1,hwnd,32,") + c.present + ")");
    }
}

// Each refused Init leaves exactly one log line, creates no device and leaves g_pD3DDevice null;
// the case without Direct3D expects the result 1.
TEST_F(StartupTest, InitRefusesBeforeCreatingADevice)
{
    struct Case
    {
        const char* what;
        bool withDirect3D;
        const char* inject; // failing call, or null
        int windowed;
        gfx::DisplayMode mode;
        gfx::HResult result;
        const char* line;
    };
    const Case cases[] = {
        {"no Direct3D",
         false,
         nullptr,
         1,
         {},
         1,
         "FEHLER in CVEngineManager::Init(): D3D noch nicht initialisiert! Bitte zuerst InitD3D() aufrufen!"},
        {"full-screen format refused", true, "CheckDeviceType", 0, Mode(640, 480, 0, 23),
         gfx::Result::NotAvailable,
         "FEHLER beim initialisieren von D3D: Displayformat ungueltig 640x480x23!"},
        {"no desktop mode",
         true,
         "GetAdapterDisplayMode",
         1,
         {},
         gfx::Result::NotAvailable,
         "GetAdapterDisplayMode failed."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        MakeApp();
        // Init is called directly rather than through Run, so the log is opened here and closed
        // before Log() reads the file.
        g_EngineLog.Open("vokLog.txt");
        if (c.withDirect3D)
            g_pEngineManager->InitD3D();
        if (c.inject)
            gfx::recording::InjectResult(c.inject, gfx::Result::NotAvailable);
        // The empty mode of the windowed cases is passed by address too, so Init always receives a
        // non-null mode pointer.
        EXPECT_EQ(g_pEngineManager->Init(nullptr, c.windowed, &c.mode, 0, 0), c.result);
        g_EngineLog.Close();
        EXPECT_EQ(Log(), std::vector<std::string>{c.line});
        EXPECT_EQ(CountCalls("CreateDevice"), 0);
        EXPECT_EQ(g_pD3DDevice, nullptr);
        // The adapter list that InitD3D filled is emptied by hand before the next case.
        g_Adapters.clear();
    }
}

// One pass is enough to get the banner first and the end line last; the raw bytes then confirm the
// first line's time prefix and the CR LF at the file's end.
TEST_F(StartupTest, BannerAndEndLineInTheLog)
{
    MakeApp();
    QuitInPass(1);
    Run();
    const std::string bytes = ReadFileBytes(folder.Path() / "vokLog.txt");
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front().rfind("Starting vok3D-Engine, Version: ", 0), 0u) << log.front();
    EXPECT_EQ(log.back(), "VEngine beendet");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes[2], ':');
    EXPECT_EQ(bytes[5], ':');
    EXPECT_EQ(bytes.substr(8, 2), ": ");
}

} // namespace

namespace
{

// With the W-buffer cap, g_ZBufferType becomes 2; without it, 1. The calls that follow
// CreateDevice must be, in order: state 7 with that type, state 23 with 4, the default light
// sequence and the three sampler calls for each of eight stages.
TEST_F(StartupTest, DeviceStatesAfterCreation)
{
    for (bool wBuffer : {false, true})
    {
        SCOPED_TRACE(wBuffer);
        TearDown();
        SetUp();
        gfx::recording::Setup setup = gfx::recording::DefaultSetup();
        // The cap is cleared as well as set, so the result does not depend on what DefaultSetup
        // reports.
        if (wBuffer)
            setup.adapters[0].caps.RasterCaps |= gfx::RasterCaps::WBuffer;
        else
            setup.adapters[0].caps.RasterCaps &= ~gfx::RasterCaps::WBuffer;
        gfx::recording::Configure(setup);
        MakeApp();
        int zType = 0;
        app->onEvent = [&](int code, void*)
        {
            if (code == EE_START)
            {
                zType = g_ZBufferType;
                EXPECT_EQ(g_pCurrentAdapter, &g_Adapters[0]);
                g_pEngineManager->quit = 1;
            }
        };
        Run();
        EXPECT_EQ(zType, wBuffer ? 2 : 1);

        const std::string light = "SetLight(0,{t=3 d=0.7,0.7,0.7,0 s=0,0,0,0 a=0.4,0.4,0.4,0 p=0,0,0 "
                                  "dir=-0.57735,-0.57735,0.57735 r=1000 f=0 att=1,0,0 th=0 ph=0})";
        std::vector<std::string> expected = {"SetRenderState(7," + std::to_string(zType) + ")",
                                             "SetRenderState(23,4)",
                                             light,
                                             "LightEnable(0,1)",
                                             "SetRenderState(137,1)",
                                             light,
                                             "LightEnable(0,1)"};
        for (int stage = 0; stage < 8; ++stage)
            for (int type : {5, 6, 7})
                expected.push_back("SetSamplerState(" + std::to_string(stage) + "," + std::to_string(type) +
                                   ",2)");
        const std::vector<std::string>& calls = gfx::recording::Calls();
        const int create = FindCall("CreateDevice(");
        ASSERT_GE(create, 0);
        // Ensures the slice below stays inside the call list before it is copied.
        ASSERT_GE(calls.size(), create + 1 + expected.size());
        EXPECT_EQ(std::vector<std::string>(calls.begin() + create + 1,
                                           calls.begin() + create + 1 + expected.size()),
                  expected);
    }
}

// Event 24 still sees the device, the adapters and the stop timers; the timer afterwards warns
// about the remaining one and ends with none left.
TEST_F(StartupTest, ShutdownOrder)
{
    MakeApp();
    bool deviceAtShutdown = false;
    CVStopTimer* released = nullptr;
    CVStopTimer* left = nullptr;
    int removed = 0;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            released = g_Timer.AddStopTimer();
            left = g_Timer.AddStopTimer();
            g_pEngineManager->quit = 1;
        }
        if (code == EE_SHUTDOWN)
        {
            // True only when both the device and the adapter list are still present at shutdown.
            deviceAtShutdown = g_pD3DDevice != nullptr && !g_Adapters.empty();
            removed = g_Timer.RemoveStopTimer(released);
        }
    };
    Run();
    EXPECT_TRUE(deviceAtShutdown) << "the client releases its resources first";
    EXPECT_EQ(removed, 1) << "the stopwatches still exist in event 24";
    // the timer then warns about the one left, before the end line
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    // The warning is the line just before the end line and names the remaining timer by its
    // address printed as an integer.
    const std::string& warning = log[log.size() - 2];
    EXPECT_EQ(warning.rfind("WARNUNG in ", 0), 0u) << warning;
    EXPECT_NE(
        warning.find(": stop timer " + std::to_string(reinterpret_cast<intptr_t>(left)) + " noch vorhanden!"),
        std::string::npos)
        << warning;
    EXPECT_EQ(g_Timer.stopTimers.count, 0);
    const std::vector<std::string>& calls = gfx::recording::Calls();
    const int unbind = FindCall("SetIndices(null)");
    ASSERT_GE(unbind, 0);
    // Between the unbinding and the device, the world's release frees the default mesh's buffers
    // and the material manager's.
    const std::vector<std::string> expected = {
        "SetIndices(null)",   "SetStreamSource(0,null,0,0)", "SetTexture(0,null)", "SetTexture(1,null)",
        "SetTexture(2,null)", "SetTexture(3,null)",          "Release(ib2)=0",     "Release(vb2)=0",
        "SetTexture(0,null)", "Release(device)=0",           "Release(driver)=0"};
    // Equal sizes mean the unbinding block runs to the very end of the call list, with no call
    // after the driver's release.
    ASSERT_EQ(calls.size(), unbind + expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin() + unbind, calls.end()), expected);
    EXPECT_EQ(g_pCurrentAdapter, nullptr);
    // the camera's transforms go to the device in every pass
    EXPECT_EQ(CountCalls("SetTransform(2,"), 1);
    EXPECT_EQ(CountCalls("SetTransform(3,"), 1);
}

} // namespace
