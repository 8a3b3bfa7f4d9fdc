// The whole game on its real window and OpenGL device (under a display), on a copy of the bundled
// data set, run in-process as its entry function runs it (the game object, the engine's Run) with
// the setup dialog answered "Starten" by a scripted host, the keys through the input test backend
// and message boxes captured. The game's clock moves by one 0.02 s frame per pass, so every run
// simulates the same thing; the figures are the wall time those passes take. Audio runs on the
// mixer's pulled backend, which nobody pulls: the figures hold no mixing.
//
// - start: from the entry function's first step (with SDL's video started afresh, as the first
//   window call of a fresh process starts it) to the return of the first present of the main
//   menu. A restart in one process splits its time between the video's start and the first window
//   otherwise than a fresh process does, with about the same sum. Arg 0 is the first start in a
//   fresh copy of the data set, arg 1 a later start in a folder an earlier run wrote into. The
//   engine's start-up pause of one second is a fixed wait, not work: it is not waited here, and
//   "fixed_wait_ms" says what a real start adds. The reference in the same iteration is the engine
//   alone with an empty client (SDL's video, the window, the device, the first clear and present);
//   "ratio_to_engine" is the game's time over it.
// - load: from the start of the pass in which the menu's Return loads the level to the return of
//   that pass's present, the level's first frame, in a folder an earlier run loaded the level in
//   ("first_in_folder_ms" is that first run, in a fresh copy of the data set). "load_call_ms" is
//   the part inside the game's update (the menu's release and the level's load); "load_again_ms"
//   a second load in the same run, after going back to the menu. The reference is the level's
//   file work: every entry of the level and terrain libraries read and inflated; "ratio_to_files"
//   is the load's time over it.
// - flight: one pass of the frame loop while a small autopilot flies the plane toward the rings,
//   in the game's 700 x 500 window, after the take-off and the climb. Where the time goes:
//   DriverTime.cpp times every call of the gfx backend into OpenGL and the swap, so "gl_share" is
//   the pass's time inside GL calls (the driver's state, upload and vertex work on this thread),
//   "present_share" the time inside the swap (the driver finishing the frame and copying it to the
//   window; with a software rasteriser most of the drawing waits there) and "our_share" the rest:
//   the game, the engine and the gfx backend's own code. Each timed call reads the clock twice,
//   "clock_read_ns" each; "gl_calls" per pass shows what that weighs. "other_threads_cpu_ms" is
//   the process's CPU time per pass beyond the main thread's (a software rasteriser's worker
//   threads, the audio engine's fade worker). The reference in the same loop, between the passes,
//   is the empty frame (the engine's clear and present only) on the same window and device, the
//   driver's floor; "ratio_to_empty" is the pass's time over it. "resident_mib" is the process's
//   resident size in flight (the mean of samples taken between the measured passes, llvmpipe's own
//   share included), "peak_resident_mib" the highest resident size from this benchmark's start of
//   the program through the level's load and the flight (the kernel's high-water mark, reset when
//   the benchmark begins).
//
// The benchmarks time by hand (manual time); their CPU column covers the whole loop body (starts,
// quits, references) and says nothing about the figures. Set PELORA_GFX_SHOTS to a folder to keep
// a picture of the main menu and of a flight frame (both from untimed passes).

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/game/DriverTime.h"
#include "engine/core/CVApplication.h"
#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SAdapterInfo.h"
#include "engine/core/SSetupData.h"
#include "engine/core/SetupDialogTemplate.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVParticleSystem.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "game/CPLGame.h"
#include "game/CPLLevel.h"
#include "game/CPLLevelTarget.h"
#include "game/CPLMission.h"
#include "game/CPLPlane.h"
#include "game/PLGlobals.h"
#include "platform/dialog/ScriptedHost.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/input/DInput.h"
#include "platform/input/Keys.h"
#include "platform/input/TestBackend.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageBox.h"
#include "platform/sound/Mixer.h"
#include "platform/wnd/Backend.h"
#include "tests/support/EngineState.h"
#include "tests/support/KeyBoard.h"
#include "tests/support/PixelShots.h"

namespace
{

constexpr double kFrame = 0.02; // simulated seconds per pass
constexpr double kStartPauseMs = 1000; // the engine's sleep before its window

double Ms(int64_t ns)
{
    return double(ns) / 1e6;
}

// The process's resident size now, in MiB.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident size since the last ResetPeakResident(), in MiB.
double PeakResidentMiB()
{
    double kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof(line), f))
            if (std::sscanf(line, "VmHWM: %lf", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib / 1024.0;
}

void ResetPeakResident()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w"))
    {
        std::fputs("5", f);
        std::fclose(f);
    }
}

int64_t CpuNs(clockid_t id)
{
    timespec t{};
    clock_gettime(id, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Time moves only by whole frames, which the benchmark advances at the start of each pass. A sleep
// on the main thread returns at once (the engine's start pause is a fixed wait, not work); on
// other threads (the audio engine's fade worker sleeps in a loop) it waits a moment of real time.
class FrameClock : public os::ClockSource
{
public:
    int64_t Counter() override { return m_nTicks.load(); }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_nTicks.load() / 10000); }
    void Sleep(uint32_t ms) override
    {
        if (std::this_thread::get_id() != m_Main)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? ms : 20));
    }
    void AdvanceSeconds(double seconds)
    {
        m_nTicks.fetch_add(static_cast<int64_t>(std::llround(seconds * os::kPerformanceFrequency)));
    }

private:
    std::atomic<int64_t> m_nTicks{1000 * os::kPerformanceFrequency};
    std::thread::id m_Main = std::this_thread::get_id();
};

FrameClock g_Clock;

// A working folder holding a copy of the bundled data set, made the current folder for its life.
class DataFolder
{
public:
    DataFolder()
    {
        m_Previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "pelora_gamebench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_Path = pattern;
        std::error_code error;
        std::filesystem::copy(PELORA_DATA_DIR, m_Path, std::filesystem::copy_options::recursive, error);
        m_bReady = !error && std::filesystem::exists(m_Path / "data" / "level.vlv");
        std::filesystem::current_path(m_Path);
    }
    ~DataFolder()
    {
        std::filesystem::current_path(m_Previous);
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    bool Ready() const { return m_bReady; }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Path;
    bool m_bReady = false;
};

// The back buffer as a picture, when PELORA_GFX_SHOTS names a folder (before the present).
void Shot(const char* name)
{
    const char* dir = std::getenv("PELORA_GFX_SHOTS");
    if (!dir || !g_pD3DDevice)
        return;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    test_support::ReadShot(g_pD3DDevice, name, pixels, w, h);
}

// The game with a hook in front of its own event handling; the update's own time is kept.
class BenchGame : public CPLGame
{
public:
    int OnEvent(int code, void* param) override
    {
        if (hook)
            hook(code, param);
        if (code != EE_UPDATE)
            return CPLGame::OnEvent(code, param);
        const int before = g_GameState;
        const int64_t start = drivertime::NowNs();
        const int result = CPLGame::OnEvent(code, param);
        lastUpdateNs = drivertime::NowNs() - start;
        stateChanged = before != g_GameState;
        return result;
    }
    std::function<void(int, void*)> hook;
    int64_t lastUpdateNs = 0;
    bool stateChanged = false; // in the last update
};

// The engine with an empty client: the platform's part of a start, and the empty frame.
class EmptyClient : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        if (code == EE_CREATEWINDOW)
        {
            auto* window = static_cast<SWindowParams*>(param);
            window->x = 100;
            window->y = 100;
            window->width = 700; // as the game's
            window->height = 500;
        }
        if (code == EE_FRAMESTART)
            g_Clock.AdvanceSeconds(kFrame);
        return 0;
    }
};

using test_support::KeyBoard;

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

CPLPlane* Player()
{
    return g_Level.actors.count > 0 ? dynamic_cast<CPLPlane*>(g_Level.actors.data[0]) : nullptr;
}

// Flies toward the mission's next target well clear of the ground: the heading by the bank, the
// height by the vertical speed, full thrust. It does not land; after the rings it circles the
// runway's target.
std::set<uint8_t> PilotKeys()
{
    using namespace dinput;
    std::set<uint8_t> keys;
    CPLPlane* plane = Player();
    math::Vector3 target;
    if (!plane || !g_Level.mission || !g_Level.mission->targets.GetCurrentTargetPosition(&target))
        return keys;
    const math::Vector3& p = plane->position;
    const float groundAlt = p.y - plane->lastContact.y;
    float wantVs = Clamp((target.y - p.y) / 8.0f * 0.5f, -6.0f, 8.0f);
    if (groundAlt < 200.0f && !plane->onGround)
        wantVs = std::max(wantVs, (200.0f - groundAlt) / 8.0f * 0.5f + 1.0f);

    const float course = std::atan2(plane->axes[2].x, plane->axes[2].z);
    float error = std::atan2(target.x - p.x, target.z - p.z) - course;
    while (error > 3.14159265f)
        error -= 6.2831853f;
    while (error < -3.14159265f)
        error += 6.2831853f;
    if (plane->onGround || groundAlt <= 5.0f)
    {
        if (error > 0.01f)
            keys.insert(Key::Right);
        else if (error < -0.01f)
            keys.insert(Key::Left);
    }
    else
    {
        const float wantRoll = Clamp(error * 2.0f, -0.7f, 0.7f);
        if (plane->roll < wantRoll - 0.03f)
            keys.insert(Key::Right);
        else if (plane->roll > wantRoll + 0.03f)
            keys.insert(Key::Left);
    }
    if (plane->verticalSpeed < wantVs - 0.3f)
        keys.insert(Key::Down); // pulls the nose up
    else if (plane->verticalSpeed > wantVs + 0.3f)
        keys.insert(Key::Up);
    keys.insert(Key::W);
    return keys;
}

bool g_DisplayChecked = false;
bool g_HasDisplay = false;

// Once per program: the backends the runs use, and whether SDL's video starts here at all.
bool Prepare(benchmark::State& state)
{
    if (!g_DisplayChecked)
    {
        g_DisplayChecked = true;
        setenv("SDL_VIDEODRIVER", "x11", 0);
        g_HasDisplay = std::getenv("DISPLAY") && wnd::Init(wnd::Backend::Sdl);
        gfx::SelectBackend(gfx::Backend::OpenGl);
        snd::SelectBackend(snd::Backend::Pulled);
        g_HasDisplay = g_HasDisplay && dinput::SelectBackend(dinput::Backend::Test);
        os::SetClockSource(&g_Clock);
    }
    if (!g_HasDisplay)
        state.SkipWithError("needs a display with OpenGL (run under xvfb-run)");
    return g_HasDisplay;
}

int g_VideoRetries = 0; // SDL video starts refused and tried again

// SDL's video started afresh, as the first window call of a fresh process starts it (the same
// work: wnd::Init is what that call does). Xvfb now and then refuses a restart in the same
// process; that attempt is not timed and the start is tried again. Returns the time just before
// the start that worked.
int64_t StartVideo()
{
    for (int attempt = 0;; ++attempt)
    {
        wnd::Shutdown();
        const int64_t start = drivertime::NowNs();
        if (wnd::Init(wnd::Backend::Sdl) || attempt == 5)
            return start;
        ++g_VideoRetries;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A run of the program as its entry function makes it, with `hook` in front of the game's events.
// `started` is the time just before the entry function's first step. Returns what Run returned.
int RunProgram(const std::function<void(BenchGame&, int, void*)>& hook, int64_t* started = nullptr)
{
    ResetEngineState(); // the benchmark runs the program again and again in one process
    g_Timer.Release();
    g_Timer.Init();
    dlg::ScriptedHost host{{dlg::UserAction::Click(kIdStart)}};
    dlg::Host* previousHost = dlg::SetHost(&host);
    os::MessageBoxRecorder boxes; // a fault's box must not wait for a click
    static int instance = 0;
    int result = 0;
    const int64_t start = StartVideo();
    if (started)
        *started = start;
    {
        BenchGame game;
        game.hook = [&](int code, void* param) { hook(game, code, param); };
        result = g_pEngineManager->Run(&instance);
    }
    drivertime::SetAfterSwap(nullptr);
    dlg::SetHost(previousHost);
    ResetEngineState();
    return result;
}

// The engine alone, to its first present; the time from its entry to that present's return.
int64_t EngineStartNs()
{
    int64_t started = 0, presented = -1;
    drivertime::SetAfterSwap(
        [&]
        {
            if (presented < 0)
                presented = drivertime::NowNs();
            if (g_pEngineManager)
                g_pEngineManager->quit = 1;
        });
    ResetEngineState();
    g_Timer.Release();
    g_Timer.Init();
    os::MessageBoxRecorder boxes;
    static int instance = 0;
    started = StartVideo();
    {
        EmptyClient client;
        g_pEngineManager->Run(&instance);
    }
    drivertime::SetAfterSwap(nullptr);
    ResetEngineState();
    return presented < 0 ? -1 : presented - started;
}

// The game from its entry to the return of the first present of the main menu; -1 when it never
// got there. `shoot`: keep a picture of that frame (in an untimed run only: the read-back is slow).
int64_t GameStartNs(bool shoot = false)
{
    int64_t started = 0, presented = -1;
    drivertime::SetAfterSwap(
        [&]
        {
            if (presented < 0 && g_GameState == CPLGame::STATE_MAIN_MENU)
            {
                presented = drivertime::NowNs();
                g_pEngineManager->quit = 1;
            }
        });
    int frames = 0;
    RunProgram(
        [&](BenchGame&, int code, void*)
        {
            if (code == EE_FRAMESTART)
            {
                g_Clock.AdvanceSeconds(kFrame);
                if (++frames > 200)
                    g_pEngineManager->quit = 1;
            }
            if (shoot && code == EE_BEFOREPRESENT && presented < 0 && g_GameState == CPLGame::STATE_MAIN_MENU)
                Shot("bench_main_menu");
        },
        &started);
    return presented < 0 ? -1 : presented - started;
}

void BM_StartToMainMenu(benchmark::State& state)
{
    if (!Prepare(state))
        return;
    const bool later = state.range(0) == 1;
    std::unique_ptr<DataFolder> warm;
    if (later)
    {
        warm = std::make_unique<DataFolder>();
        if (!warm->Ready() || GameStartNs(true) < 0) // the first start writes the setup file
        {
            state.SkipWithError("the game did not start");
            return;
        }
    }
    double game = 0, engine = 0;
    const int retriesBefore = g_VideoRetries;
    for (auto _ : state)
    {
        std::unique_ptr<DataFolder> fresh;
        if (!later)
        {
            fresh = std::make_unique<DataFolder>();
            if (!fresh->Ready())
            {
                state.SkipWithError("no copy of the data set");
                return;
            }
        }
        const int64_t g = GameStartNs();
        const int64_t e = EngineStartNs();
        if (g < 0 || e < 0)
        {
            state.SkipWithError(g < 0 ? "the game drew no main menu" : "the engine alone drew no frame");
            return;
        }
        state.SetIterationTime(double(g) / 1e9);
        game += Ms(g);
        engine += Ms(e);
    }
    const double n = double(state.iterations());
    state.counters["game_ms"] = game / n;
    state.counters["engine_floor_ms"] = engine / n;
    state.counters["ratio_to_engine"] = engine > 0 ? game / engine : 0;
    state.counters["fixed_wait_ms"] = kStartPauseMs;
    state.counters["video_retries"] = g_VideoRetries - retriesBefore;
}
BENCHMARK(BM_StartToMainMenu)
    ->ArgName("later")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The level's file work alone: every entry of its level and terrain libraries read and inflated.
int64_t LevelFilesNs()
{
    const int64_t start = drivertime::NowNs();
    for (const char* name : {"data\\level.vlv", "data\\gelaende.vtr"})
    {
        CVFileLib library;
        SFileLibEntry* entries = nullptr;
        if (!library.Open(name) || !library.GetEntries(entries))
            continue;
        const uint32_t count = library.GetFileCount();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i)
            names.emplace_back(entries[i].name);
        for (const std::string& entry : names)
            delete library.ExtractFile(entry.c_str());
    }
    return drivertime::NowNs() - start;
}

// Takes one run from the main menu into the level (Return once the menu has stood for 30 frames)
// and times the load: from the start of the pass whose update loads to the return of that pass's
// present, the level's first frame.
struct LevelRun
{
    enum Phase
    {
        MENU,
        LOADED, // the level's first frame presented
    };
    Phase phase = MENU;
    int phaseFrame = 0;
    int frame = 0;
    int64_t passStart = 0;     // the current pass's start
    int64_t loadPassStart = 0; // the start of the pass whose update loaded
    int64_t loadCallNs = 0;
    int64_t toFirstFrameNs = -1;
    bool loading = false; // between the loading update and the next present
    KeyBoard keys;

    void FrameStart()
    {
        g_Clock.AdvanceSeconds(kFrame);
        ++frame;
        ++phaseFrame;
        passStart = drivertime::NowNs();
    }

    // In the menu: Return at its 30th frame, the load follows in that pass's update.
    void MenuKeys()
    {
        std::set<uint8_t> hold;
        if (phase == MENU && g_GameState == CPLGame::STATE_MAIN_MENU && phaseFrame == 30)
            hold.insert(dinput::Key::Return);
        keys.Hold(hold);
    }

    void AfterUpdate(BenchGame& game)
    {
        if (phase == MENU && game.stateChanged && g_GameState == CPLGame::STATE_LEVEL)
        {
            loadPassStart = passStart;
            loadCallNs = game.lastUpdateNs;
            loading = true;
        }
    }

    void AfterSwap()
    {
        if (loading)
        {
            loading = false;
            toFirstFrameNs = drivertime::NowNs() - loadPassStart;
            phase = LOADED;
            phaseFrame = 0;
        }
    }
};

struct LoadFigures
{
    int64_t toFirstFrameNs = -1;
    int64_t loadCallNs = 0;
    int64_t againNs = -1;
};

// One run: the start, the load, back to the main menu, the load again, the quit.
LoadFigures LoadTwice()
{
    LoadFigures figures;
    LevelRun run;
    bool back = false;
    drivertime::SetAfterSwap([&] { run.AfterSwap(); });
    RunProgram(
        [&](BenchGame& game, int code, void*)
        {
            if (code == EE_AFTERCOLLISION)
                run.AfterUpdate(game);
            if (code != EE_FRAMESTART)
                return;
            run.FrameStart();
            if (run.frame > 400)
                g_pEngineManager->quit = 1;
            if (run.phase == LevelRun::LOADED && run.phaseFrame == 2)
            {
                if (!back)
                {
                    figures.toFirstFrameNs = run.toFirstFrameNs;
                    figures.loadCallNs = run.loadCallNs;
                    back = true;
                    game.RequestGameState(CPLGame::STATE_MAIN_MENU); // as the pause menu's " Ja"
                    run.phase = LevelRun::MENU;
                    run.phaseFrame = -1; // the request takes effect in this pass's update
                }
                else
                {
                    figures.againNs = run.toFirstFrameNs;
                    g_pEngineManager->quit = 1;
                }
            }
            run.MenuKeys();
        });
    run.keys.Hold({});
    return figures;
}

void BM_LevelLoad(benchmark::State& state)
{
    if (!Prepare(state))
        return;
    DataFolder folder;
    // The first run in a fresh copy: whatever a first start does more, it shows here.
    const LoadFigures firstInFolder = folder.Ready() ? LoadTwice() : LoadFigures{};
    if (firstInFolder.againNs < 0)
    {
        state.SkipWithError("the level did not load");
        return;
    }
    double toFrame = 0, loadCall = 0, again = 0, files = 0;
    for (auto _ : state)
    {
        const LoadFigures f = LoadTwice();
        if (f.againNs < 0)
        {
            state.SkipWithError("the level did not load");
            return;
        }
        state.SetIterationTime(double(f.toFirstFrameNs) / 1e9);
        toFrame += Ms(f.toFirstFrameNs);
        loadCall += Ms(f.loadCallNs);
        again += Ms(f.againNs);
        files += Ms(LevelFilesNs());
    }
    const double n = double(state.iterations());
    state.counters["to_first_frame_ms"] = toFrame / n;
    state.counters["load_call_ms"] = loadCall / n;
    state.counters["load_again_ms"] = again / n;
    state.counters["first_in_folder_ms"] = Ms(firstInFolder.toFirstFrameNs);
    state.counters["files_ms"] = files / n;
    state.counters["ratio_to_files"] = files > 0 ? toFrame / files : 0;
}
BENCHMARK(BM_LevelLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FlightFrame(benchmark::State& state)
{
    if (!Prepare(state))
        return;
    DataFolder folder;
    if (!folder.Ready() || GameStartNs() < 0)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    ResetPeakResident(); // the peak of the run below: its start, the level's load, the flight
    // Frames of flight before the measured ones: the take-off roll (about 600 frames) and the climb.
    constexpr int kClimb = 1000;

    LevelRun run;
    int flightFrame = -1; // frames since the intro was left; -1 before
    bool measuring = false, done = false, shot = false;
    int64_t frameStart = -1;
    drivertime::Tally before;
    int64_t mainCpuStart = 0, processCpuStart = 0;
    double frames = 0, frameMs = 0, glMs = 0, swapMs = 0, emptyMs = 0, mainCpuMs = 0, processCpuMs = 0,
           calls = 0, residentMiB = 0, residentSamples = 0;
    int rings = 0;       // targets passed, for the record of what was flown
    bool failed = false; // the plane crashed

    auto beginFrame = [&]
    {
        before = drivertime::Totals();
        mainCpuStart = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        processCpuStart = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        frameStart = drivertime::NowNs();
    };
    // The pass that began at frameStart has ended (this is the next pass's start).
    auto endFrame = [&]
    {
        const int64_t ns = drivertime::NowNs() - frameStart;
        const int64_t mainCpu = CpuNs(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart;
        const int64_t processCpu = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart;
        const drivertime::Tally& t = drivertime::Totals();
        state.SetIterationTime(double(ns) / 1e9);
        frames += 1;
        frameMs += Ms(ns);
        glMs += Ms(t.glNs - before.glNs);
        swapMs += Ms(t.swapNs - before.swapNs);
        calls += double(t.glCalls - before.glCalls);
        mainCpuMs += Ms(mainCpu);
        processCpuMs += Ms(processCpu);
    };
    // The reference: the engine's clear and present only, on the same window and device.
    auto emptyFrame = [&]
    {
        const int64_t start = drivertime::NowNs();
        g_pEngineManager->BeginRender();
        g_pEngineManager->EndRender();
        emptyMs += Ms(drivertime::NowNs() - start);
    };

    drivertime::SetAfterSwap([&] { run.AfterSwap(); });
    RunProgram(
        [&](BenchGame& game, int code, void*)
        {
            if (code == EE_AFTERCOLLISION)
                run.AfterUpdate(game);
            if (code == EE_BEFOREPRESENT && !shot && flightFrame == kClimb - 1)
            {
                shot = true;
                Shot("bench_flight"); // the last pass before the measured ones
            }
            if (code != EE_FRAMESTART)
                return;
            if (g_Level.mission)
            {
                rings = g_Level.mission->targets.CurrentOrder();
                failed = g_Level.mission->state == CPLMission::STATE_FAILED;
            }
            if (measuring)
            {
                endFrame();
                if (int64_t(frames) % 50 == 1)
                {
                    residentMiB += ResidentMiB();
                    residentSamples += 1;
                }
                emptyFrame();
                if (!state.KeepRunning())
                {
                    measuring = false;
                    done = true;
                    g_pEngineManager->quit = 1;
                    return;
                }
            }
            run.FrameStart();
            if (run.frame > kClimb + 500 && !measuring)
                g_pEngineManager->quit = 1; // never got into the air
            std::set<uint8_t> hold;
            if (run.phase == LevelRun::MENU)
                run.MenuKeys();
            else
            {
                if (flightFrame < 0 && run.phaseFrame == 10)
                {
                    hold.insert(dinput::Key::Return); // out of the intro
                    flightFrame = 0;
                }
                else if (flightFrame >= 0)
                {
                    hold = PilotKeys();
                    if (++flightFrame == kClimb)
                        measuring = state.KeepRunning(); // the first measured pass is this one
                }
                run.keys.Hold(hold);
            }
            if (measuring)
                beginFrame();
        });
    run.keys.Hold({});
    if (!done)
    {
        state.SkipWithError("the flight did not come about");
        return;
    }
    state.counters["fps"] = frameMs > 0 ? frames / (frameMs / 1e3) : 0;
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["our_share"] = (frameMs - glMs - swapMs) / frameMs;
    state.counters["gl_share"] = glMs / frameMs;
    state.counters["present_share"] = swapMs / frameMs;
    state.counters["gl_calls"] = calls / frames;
    state.counters["clock_read_ns"] = drivertime::ClockReadNs();
    state.counters["main_cpu_ms"] = mainCpuMs / frames;
    state.counters["other_threads_cpu_ms"] = (processCpuMs - mainCpuMs) / frames;
    state.counters["empty_frame_ms"] = emptyMs / frames;
    state.counters["ratio_to_empty"] = emptyMs > 0 ? frameMs / emptyMs : 0;
    state.counters["rings_passed"] = std::min(rings, CPLLevelTarget::kRingCount);
    state.counters["crashed"] = failed ? 1 : 0;
    state.counters["resident_mib"] = residentSamples > 0 ? residentMiB / residentSamples : 0;
    state.counters["peak_resident_mib"] = PeakResidentMiB();
}
BENCHMARK(BM_FlightFrame)->Iterations(1500)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
