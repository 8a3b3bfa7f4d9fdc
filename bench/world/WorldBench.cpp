// The world tree's per-frame passes and the terrain's height query on a terrain of the default
// data set's size (2 x 2 pages of 4 x 4 patches, 8 x 8 cells each), on the recording device.
//
// Each frame the moving 3D objects fly a little further (a swept box of one frame's way); the tree re-sorts
// them (update), runs the collision pass (collide) and marks what the camera sees (visibility). The reference
// in the same run is the pass without a tree: every moving object against every patch, every patch's box
// against the frustum. The reported time is the tree's per frame; brute_us is the reference per frame and
// ratio_to_brute ours / reference (below 1 is faster). The height benchmark runs 100,000 single-point queries
// through CVTerrainManager::GetHeights against a search over every patch.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVTimer.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVTerrainPage.h"
#include "engine/world/CVTerrainPatch.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWorldTree.h"
#include "foundation/CVFileInMemory.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tools/MeshWriter.h"
#include "tools/TerrainWriter.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kQueries = 100000;
constexpr float kFrame = 0.02f; // seconds of flight per frame

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

float Hills(float x, float z)
{
    return 40.0f + 25.0f * std::sin(x * 0.02f) * std::cos(z * 0.015f);
}

bool StartDevice()
{
    gfx::recording::Configure();
    gfx::SelectRecordingBackend();
    static gfx::Driver* driver = gfx::Direct3DCreate9(gfx::SdkVersion);
    if (!driver)
        return false;
    gfx::PresentParameters pp{};
    pp.Windowed = 1;
    pp.SwapEffect = gfx::SwapEffect::Discard;
    static int window;
    return driver->CreateDevice(0, gfx::DevType::Hal, reinterpret_cast<wnd::HWND>(&window),
                                gfx::Create::SoftwareVertexProcessing, &pp, &g_pD3DDevice) == gfx::Result::Ok;
}

// A 4 x 2 x 6 box, the size of a small plane.
CVMesh* PlaneMesh()
{
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 3.0f : -3.0f});
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    tools::SMeshFileRecord file;
    file.vertices = tools::PositionVertices(p);
    file.root.subsets.resize(1);
    file.root.subsets[0].vertexCount = 8;
    for (const auto& face : faces)
        for (uint16_t index : face)
            file.root.subsets[0].indices.push_back(index);
    auto* stream = new CVFileInMemory;
    tools::WriteMeshFile(*stream, file);
    stream->cursor = stream->data;
    CVMesh* mesh = g_MeshManager.AddMeshFromFileInMemory(stream);
    delete stream;
    return mesh;
}

struct World
{
    std::unique_ptr<CVTerrainManager> terrain;
    std::vector<CVSceneObject*> patches;
    float box[6] = {};
    CVMesh* mesh = nullptr;

    World()
    {
        if (!StartDevice())
            return;
        g_MaterialManager.CreateDefaultMaterial();
        tools::SHeightfieldTerrain spec;
        spec.cellsPerPatchSide = 8;
        spec.height = Hills;
        spec.waterLevel = 20.0f;
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        bytes.cursor = bytes.data;
        terrain = std::make_unique<CVTerrainManager>();
        if (!terrain->LoadFromStream(bytes))
            return;
        terrain->SetScale({4, 1, 4});
        terrain->CollectPatches(&patches);
        terrain->GetBoundingBox(box);
        mesh = PlaneMesh();

        // The camera over the near corner, looking across a part of the terrain.
        const math::Vector3 eye{100, 300, -200}, at{900, 0, 900}, up{0, 1, 0};
        math::MatrixLookAtLH(&g_pCamera->view, &eye, &at, &up);
        math::MatrixPerspectiveFovLH(&g_pCamera->projection, 1.0f, 4.0f / 3.0f, 1.0f, 900.0f);
        g_pCamera->position = eye;
        g_pCamera->ExtractFrustum();
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// n moving objects circling over the terrain at about the ground's height.
struct Flight
{
    std::vector<CV3DObject*> objects;
    std::vector<float> phases;

    explicit Flight(int n, CVMesh* mesh)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
        for (int i = 0; i < n; ++i)
        {
            auto* object = new CV3DObject;
            object->SetMesh(mesh);
            object->SetStatic(0);
            objects.push_back(object);
            phases.push_back(phase(random));
        }
        Move(0.0f, kFrame);
    }

    ~Flight()
    {
        for (CV3DObject* object : objects)
        {
            object->mesh = nullptr; // the mesh manager keeps the one reference
            object->Release();
            delete object;
        }
    }

    // The objects as they are at time t, having come from where they were at time t - dt: the
    // world box at t and the swept box from there. Both passes of a frame start from this state.
    void Move(float t, float dt)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            CV3DObject* object = objects[i];
            object->ResetFrameState();
            Place(i, t - dt);
            object->Update();
            *object->sweep->previousBox = *object->worldBox;
            Place(i, t);
            object->Update();
        }
    }

    void Place(size_t i, float t)
    {
        CV3DObject* object = objects[i];
        const float a = phases[i] + t * 0.3f;
        const float radius = 300.0f + 40.0f * static_cast<float>(i % 7);
        object->position = {1024.0f + radius * std::cos(a), 0.0f, 1024.0f + radius * std::sin(a)};
        object->position.y = Hills(object->position.x / 4.0f, object->position.z / 4.0f) + 1.0f;
        object->rotation = {0.0f, a, 0.0f};
    }
};

void ClearQueues(World& world)
{
    for (CVTerrainPage* page : world.terrain->pages)
    {
        for (int k = 0; k < page->queueCount; ++k)
            page->renderQueue[k]->queued = 0;
        page->queueCount = 0;
    }
    for (CVSceneObject* patch : world.patches)
        patch->visible = 0;
}

void BM_WorldTreePasses(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.terrain || !world.mesh)
    {
        state.SkipWithError("the terrain did not load");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    // 0: the depth the environment manager asks for, pages x patches per side / 2; else as given.
    const int depth = state.range(1) ? static_cast<int>(state.range(1))
                                     : world.terrain->pagesPerSide * world.terrain->patchesPerSide / 2;
    Flight flight(n, world.mesh);

    std::vector<CVSceneObject*> all(flight.objects.begin(), flight.objects.end());
    all.insert(all.end(), world.patches.begin(), world.patches.end());
    const float span = world.box[4] - world.box[1];
    CVWorldTree tree;
    tree.Build(
        {world.box[0], world.box[1], world.box[2], world.box[3], world.box[1] + 3 * span, world.box[5]},
        depth, n, span);
    tree.AddObjects(all.data(), static_cast<int>(all.size()));

    double ours = 0, brute = 0;
    int contactsOurs = 0, contactsBrute = 0;
    float t = 0;
    for (auto _ : state)
    {
        t += kFrame;
        flight.Move(t, kFrame);
        ClearQueues(world);
        const auto t0 = Clock::now();
        tree.UpdateDynamic();
        tree.Collide();
        tree.UpdateVisibility();
        const auto t1 = Clock::now();
        for (CV3DObject* object : flight.objects)
            contactsOurs += object->contacts.count;

        flight.Move(t, kFrame); // the same frame again for the reference
        ClearQueues(world);
        const auto t2 = Clock::now();
        for (CVSceneObject* patch : world.patches)
            for (CV3DObject* object : flight.objects)
                patch->Collide(object);
        for (CVSceneObject* patch : world.patches)
        {
            const auto* p = static_cast<CVTerrainPatch*>(patch);
            const float bounds[6] = {p->min.x, p->min.y, p->min.z, p->max.x, p->max.y, p->max.z};
            if (g_pCamera->TestBox(bounds))
                patch->SetVisible();
        }
        for (CV3DObject* object : flight.objects)
            object->SetVisible();
        const auto t3 = Clock::now();
        for (CV3DObject* object : flight.objects)
            contactsBrute += object->contacts.count;

        ours += Seconds(t0, t1);
        brute += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t1));
    }
    ClearQueues(world);
    const double frames = static_cast<double>(state.iterations());
    state.counters["objects"] = benchmark::Counter(n);
    state.counters["depth"] = benchmark::Counter(depth);
    state.counters["brute_us"] = benchmark::Counter(1e6 * brute / frames);
    state.counters["ratio_to_brute"] = benchmark::Counter(ours / brute);
    state.counters["contacts_per_frame"] = benchmark::Counter(contactsOurs / frames);
    state.counters["brute_contacts_per_frame"] = benchmark::Counter(contactsBrute / frames);
}
// Second argument: 0 for the environment's depth (8 here: 16 x 16 leaves per patch), 4 for one
// leaf per patch.
BENCHMARK(BM_WorldTreePasses)
    ->ArgsProduct({{1, 10, 100}, {0, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_HeightQueries(benchmark::State& state)
{
    World& world = TheWorld();
    if (!world.terrain)
    {
        state.SkipWithError("the terrain did not load");
        return;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(world.box[0], world.box[3]), z(world.box[2], world.box[5]);
    std::vector<math::Vector3> points(kQueries);
    for (math::Vector3& p : points)
        p = {x(random), 0.0f, z(random)};

    // Both must find the same ground before their speeds mean anything.
    int mismatches = 0;
    auto bruteHeight = [&world](math::Vector3* p, math::Vector3* triangle)
    {
        for (CVSceneObject* object : world.patches)
        {
            auto* patch = static_cast<CVTerrainPatch*>(object);
            if (patch->tree && patch->tree->GetHeights(p, 1, triangle) & 1)
                return;
        }
        p->y = g_fWaterLevel;
    };
    for (int i = 0; i < kQueries; i += 101)
    {
        math::Vector3 a = points[i], b = points[i];
        a.y = b.y = 1e6f;
        world.terrain->GetHeights(&a, 1, nullptr);
        bruteHeight(&b, nullptr);
        mismatches += std::fabs(a.y - b.y) > 0.01f;
    }

    double ours = 0, brute = 0;
    for (auto _ : state)
    {
        math::Vector3 triangle[3];
        float sum = 0;
        const auto t0 = Clock::now();
        for (const math::Vector3& point : points)
        {
            math::Vector3 p = point;
            world.terrain->GetHeights(&p, 1, triangle);
            sum += p.y;
        }
        const auto t1 = Clock::now();
        for (const math::Vector3& point : points)
        {
            math::Vector3 p = point;
            bruteHeight(&p, triangle);
            sum += p.y;
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += Seconds(t0, t1);
        brute += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["queries"] = benchmark::Counter(kQueries);
    state.counters["mismatches"] = benchmark::Counter(mismatches);
    state.counters["brute_ms"] = benchmark::Counter(1000.0 * brute / n);
    state.counters["ratio_to_brute"] = benchmark::Counter(ours / brute);
}
BENCHMARK(BM_HeightQueries)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
