// The engine on the real window and the OpenGL device (under Xvfb): ten passes, the cleared
// frame read back, and the log file as it lands on disk.

#include "EngineTestSupport.h"
#include "tests/support/Display.h"

namespace
{

class RealWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // wnd::Init returns false when the SDL backend finds no display, and PELORA_NO_DISPLAY
        // then ends the test with "no display" instead of running it without a window.
        if (!wnd::Init(wnd::Backend::Sdl))
            PELORA_NO_DISPLAY() << "no display";
        // Unlike EngineFixture, the device here is the OpenGL one, so no call list is recorded and
        // the frame has to be read back from the device itself.
        gfx::SelectBackend(gfx::Backend::OpenGl);
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init();
    }
    void TearDown() override
    {
        app.reset();
        ResetEngineState();
        // TearDown puts the recording backend back, because the EngineFixture tests in the same
        // process select and configure it.
        gfx::SelectRecordingBackend();
        wnd::Shutdown();
    }

    WorkingFolder folder;
    os::ManualClock clock; // the start-up's one-second sleep only advances it
    os::ScopedClockSource scope{&clock};
    std::unique_ptr<TestApp> app;
};

TEST_F(RealWindowTest, TenPassesClearTheFrameAndLogTheRun)
{
    app = std::make_unique<TestApp>();
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    gfx::HResult readBack = gfx::Result::Fail;
    // Quitting in the tenth pass's first event still lets that pass finish, so the read-back in
    // its EE_BEFOREPRESENT runs once, on the last frame, before it is presented.
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_FRAMESTART && app->passes == 10)
            g_pEngineManager->quit = 1;
        if (code == EE_BEFOREPRESENT && app->passes == 10)
            readBack = gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height);
    };
    static int instance = 0;
    g_pEngineManager->Run(&instance);

    // The three start-up events, ten drawn passes and the shutdown event, with nothing else in
    // between.
    EXPECT_EQ(app->events,
              Concat({{EE_CREATEWINDOW, EE_INITDEVICE, EE_START}, Repeat(FullPass(), 10), {EE_SHUTDOWN}}));
    ASSERT_EQ(readBack, gfx::Result::Ok);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
    // Every pixel must hold the expected clear value; the failure message shows the first pixel in
    // hex so a wrong clear can be seen at once.
    int wrong = 0;
    for (uint32_t p : pixels)
        wrong += p != 0xFF64C8FFu ? 1 : 0;
    EXPECT_EQ(wrong, 0) << "first pixel 0x" << std::hex << pixels[0];

    const std::string bytes = ReadFileBytes(folder.Path() / "vokLog.txt");
    ASSERT_FALSE(bytes.empty());
    // every line: "HH:MM:SS: " + text + CR LF
    size_t start = 0;
    int lines = 0;
    // ASSERT_NE leaves the test at the first line without CR LF; without it, `end` would be npos
    // and `start` would wrap around instead of ending the loop.
    while (start < bytes.size())
    {
        const size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without CR LF";
        const std::string line = bytes.substr(start, end - start);
        ASSERT_GE(line.size(), 10u);
        // Only lines of ten or more characters reach this check, so indexes 0 to 9 are always in
        // range.
        for (int i : {0, 1, 3, 4, 6, 7})
            EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
        EXPECT_EQ(line.substr(2, 1) + line.substr(5, 1) + line.substr(8, 2), "::: ") << line;
        // A bare LF inside a line would mean the text was written with a different line ending
        // from the CR LF that ends each line.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        start = end + 2;
        ++lines;
    }
    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    // LogTexts gives the texts without the time prefix, so the banner is checked from its first
    // character and must end in " Release".
    EXPECT_EQ(log.front().rfind("Starting vok3D-Engine, Version: ", 0), 0u);
    EXPECT_EQ(log.front().substr(log.front().size() - 8), " Release");
    EXPECT_EQ(log.back(), "VEngine beendet");
}

} // namespace
