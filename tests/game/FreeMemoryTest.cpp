// When the level gives the allocator's free pages back: the walk over the heap takes milliseconds,
// so it must stay out of the stopwatch. It never runs while the stopwatch runs, nor inside the
// stopwatch's first step, which covers the time since the timer's reading in the pass before the
// one whose Return starts the flight: not at the first start, not at a restart.
//
// The release is seen through malloc_trim, which this program defines in front of the C library's
// and hands on to it.

#include <dlfcn.h>
#include <malloc.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/CVStopTimer.h"
#include "engine/core/CVTimer.h"
#include "game/CPLPlane.h"
#include "tests/game/GameAppFixture.h"

namespace
{
std::function<void()> g_OnTrim;
}

extern "C" int malloc_trim(size_t pad) noexcept
{
    using Trim = int (*)(size_t);
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    if (g_OnTrim)
        g_OnTrim();
    return next ? next(pad) : 0;
}

using namespace game_test;

namespace
{

constexpr uint8_t kReturn = dinput::Key::Return;

CPLPlane* Player()
{
    return g_Level.actors.count > 0 ? dynamic_cast<CPLPlane*>(g_Level.actors.data[0]) : nullptr;
}

bool StopwatchRunning()
{
    return g_Level.mission && g_Level.mission->timer && g_Level.mission->timer->running;
}

struct Release
{
    int frame;
    bool stopwatchRunning;
    int64_t reading; // the timer's latest reading before it
};

// A flight's start: the stopwatch's first step runs from `from` to `to`.
struct Start
{
    int frame;
    int64_t from, to;
};

struct Case
{
    const char* name;
    std::vector<int> returns; // frames with Return after the load
    bool crashFirst;          // the plane is destroyed with the second Return
    size_t flights;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class FreeMemory : public GameApp, public ::testing::WithParamInterface<Case>
{
protected:
    void TearDown() override
    {
        g_OnTrim = nullptr;
        GameApp::TearDown();
    }

    // Runs the game with `keys(frame)` at every frame's start; Return in frame 5 loads the level.
    void Run(int lastFrame, const std::function<void(int)>& keys)
    {
        bool wasRunning = false;
        int64_t previousReading = g_Timer.now;
        g_OnTrim = [&] { releases.push_back({frame, StopwatchRunning(), g_Timer.now}); };
        after = [&](int code, void*)
        {
            if (code != EE_AFTERCOLLISION) // the timer has taken this pass's reading
                return;
            const bool running = StopwatchRunning();
            if (running && !wasRunning)
                starts.push_back({frame, previousReading, g_Timer.now});
            wasRunning = running;
            previousReading = g_Timer.now;
        };
        RunGame(
            [&]
            {
                if (frame == 5)
                    Press(kReturn);
                else if (frame > 5)
                    keys(frame);
                if (frame >= lastFrame)
                    g_pEngineManager->quit = 1;
            });
        g_OnTrim = nullptr;
    }

    std::vector<Release> releases;
    std::vector<Start> starts;
};

TEST_P(FreeMemory, PagesGoBackOutsideTheStopwatch)
{
    const Case& c = GetParam();
    Run(c.returns.back() + 5,
        [&](int f)
        {
            for (size_t i = 0; i < c.returns.size(); ++i)
                if (f == c.returns[i])
                {
                    if (c.crashFirst && i == 1 && Player())
                        Player()->SetDestroyed(1);
                    Press(kReturn);
                }
        });
    ASSERT_EQ(starts.size(), c.flights);
    EXPECT_FALSE(releases.empty()) << "the load gives its pages back";
    for (const Release& r : releases)
    {
        EXPECT_FALSE(r.stopwatchRunning) << "release in frame " << r.frame;
        for (const Start& s : starts)
            EXPECT_FALSE(r.reading >= s.from && r.reading < s.to)
                << "the release in frame " << r.frame
                << " lies in the first step of the flight started in frame " << s.frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FreeMemory,
    ::testing::Values(Case{"StartedAtOnce", {6}, false, 1},
                      Case{"StartedAfterAFewIntroFrames", {12}, false, 1},
                      // A crash, Return for the table, Return for the restart, Return again.
                      Case{"RestartedAfterACrash", {8, 12, 14, 20}, true, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
