// The sample level (tools/SampleLevel.h) on the OpenGL device in a real window (under a display):
//
// - load: the level file to its first presented frame (LoadLevelFromFile, then one whole frame),
//   and the clear after it untimed. The reference in the same run opens the level and terrain
//   libraries and takes their entries, which is the file work inside the load; "ratio_to_files"
//   is the load's time over it.
// - frame: one whole frame of the loaded level as the frame loop runs it: the world update with
//   the world tree and the collision pass, the camera and the visibility pass with the shadows'
//   buffer, both draw passes and the GUI, then the present. The reference in the same run is the
//   empty frame (clear and present only); "ratio_to_empty" is the frame's time over it.
//   "outside_driver" is the share of the frame spent before the first draw call: the engine's own
//   update, collision and visibility work, which does not wait on the GL driver.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/CVApplication.h"
#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/world/CVBillboard.h"
#include "engine/world/CVEnvironmentManager.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "platform/gfx/Gfx.h"
#include "platform/wnd/Backend.h"
#include "tools/SampleLevel.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The engine's client: a small window, a windowed device.
class BenchClient : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        if (code == EE_CREATEWINDOW)
        {
            auto* window = static_cast<SWindowParams*>(param);
            window->width = 320;
            window->height = 320;
        }
        return 0;
    }
};

// The engine on its real window and OpenGL device, in a folder holding the sample level.
struct Engine
{
    bool Open()
    {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        if (!std::getenv("DISPLAY") || !wnd::Init(wnd::Backend::Sdl))
            return false;
        gfx::SelectBackend(gfx::Backend::OpenGl);
        folder = std::filesystem::temp_directory_path() / ("pelora_levelbench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        if (!tools::SaveSampleLevel(sample))
            return false;
        client = new BenchClient; // makes g_pEngineManager
        g_Timer.Init();
        if (!g_pEngineManager->CreateEngineWindow() || !g_pEngineManager->InitD3D())
            return false;
        g_pEngineManager->InitDevice();
        if (!g_pD3DDevice)
            return false;
        g_Camera.SetMode(CVCamera::MODE_LOOKAT);
        g_Camera.position = sample.eye;
        g_Camera.lookAt = sample.lookAt;
        g_Camera.up = math::Vector3(0, 1, 0);
        return true;
    }

    // The frame loop's pass, with the time at which drawing starts.
    void Frame(Clock::time_point* drawStart = nullptr)
    {
        g_EnvironmentManager.Update();
        g_pCamera->Update();
        g_pCamera->Update();
        g_EnvironmentManager.UpdateFrame();
        g_pCamera->SetTransforms();
        if (drawStart)
            *drawStart = Clock::now();
        g_pEngineManager->BeginRender();
        CVBillboard::SetupBillboardMatrix();
        g_EnvironmentManager.Render();
        g_EnvironmentManager.RenderParticleSystems();
        g_GuiManager.Render();
        g_pEngineManager->EndRender();
    }

    void Close()
    {
        if (g_pEngineManager)
            g_pEngineManager->Release(); // the world, the device, the log
        delete client;
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    void EmptyFrame()
    {
        g_pEngineManager->BeginRender();
        g_pEngineManager->EndRender();
    }

    tools::SSampleLevel sample;
    std::filesystem::path folder;
    BenchClient* client = nullptr;
};

Engine g_engine;
int g_opened = -1; // -1 not tried yet

Engine* Shared()
{
    // One engine for the whole program: the window and the device are made once.
    if (g_opened < 0)
        g_opened = g_engine.Open() ? 1 : 0;
    return g_opened == 1 ? &g_engine : nullptr;
}

void BM_LevelLoad(benchmark::State& state)
{
    Engine* engine = Shared();
    if (!engine)
    {
        state.SkipWithError("needs a display");
        return;
    }
    double load = 0.0, files = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point a = Clock::now();
        const int loaded = g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1);
        engine->Frame();
        const Clock::time_point b = Clock::now();
        if (loaded != 1)
        {
            state.SkipWithError("the level did not load");
            return;
        }
        load += Seconds(a, b);

        state.PauseTiming();
        g_EnvironmentManager.ClearLevel();
        // The reference: the file work of the load alone.
        const Clock::time_point c = Clock::now();
        for (const char* name : {"level.vlv", "land.vtr"})
        {
            CVFileLib library;
            if (library.Open(name))
                delete library.ExtractFile(std::string(name) == "level.vlv" ? "vok3dLevelData1.0"
                                                                            : "TerraDat");
        }
        files += Seconds(c, Clock::now());
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_us"] = load / n * 1e6;
    state.counters["files_us"] = files / n * 1e6;
    state.counters["ratio_to_files"] = files > 0 ? load / files : 0.0;
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LevelFrame(benchmark::State& state)
{
    Engine* engine = Shared();
    if (!engine)
    {
        state.SkipWithError("needs a display");
        return;
    }
    if (g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1) != 1)
    {
        state.SkipWithError("the level did not load");
        return;
    }
    engine->Frame(); // builds the world tree
    double frame = 0.0, beforeDraw = 0.0, empty = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point a = Clock::now();
        Clock::time_point drawStart;
        engine->Frame(&drawStart);
        const Clock::time_point b = Clock::now();
        frame += Seconds(a, b);
        beforeDraw += Seconds(a, drawStart);

        state.PauseTiming();
        const Clock::time_point c = Clock::now();
        engine->EmptyFrame();
        empty += Seconds(c, Clock::now());
        state.ResumeTiming();
    }
    g_EnvironmentManager.ClearLevel();
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = frame / n * 1e6;
    state.counters["empty_us"] = empty / n * 1e6;
    state.counters["ratio_to_empty"] = empty > 0 ? frame / empty : 0.0;
    state.counters["outside_driver"] = frame > 0 ? beforeDraw / frame : 0.0;
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_opened >= 0)
        g_engine.Close();
    return 0;
}
