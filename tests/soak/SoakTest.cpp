// The soak: the scripted session of the game run tests (main menu, level, rings, landing,
// highscore with a typed name, restart, back to the main menu) flown again and again in one
// process on the real window and the OpenGL device, with the frame clock. Each time the player is
// back in the main menu with the level released, the resident memory and a count of what the
// engine's managers hold are taken. What a flight leaves behind shows as growth from flight to
// flight; what is still referred at the end shows in the log.
//
// Not part of the default test run (it takes minutes); scripts/soak.sh builds and runs it.
// PELORA_SOAK_FLIGHTS sets the number of flights (default 30); PELORA_SOAK_SMAPS names a folder
// that receives the process's memory map (/proc/self/smaps) after each flight, to find what grows.

#include "tests/game_run/GameRunHarness.h"

#include <malloc.h>

#include <array>
#include <fstream>
#include <map>

#include "engine/gui/CVGuiFont.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVTexture.h"

namespace
{

using namespace gamerun;

// VmRSS of this process in KiB; -1 when /proc does not tell.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The heap's bytes in use (small blocks and mapped ones): unlike the resident size it does not
// depend on what the allocator keeps cached. 0 under AddressSanitizer, whose allocator it is not.
long HeapInUseKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

// What the engine's managers hold, with the references handed out. Fixed-size, so the records
// of 30 flights add nothing to the heap that is measured.
struct Census
{
    enum Item
    {
        TEXTURES,
        TEXTURE_REFS,
        MATERIALS,
        MATERIAL_REFS,
        D3D_MATERIALS,
        MESHES,
        MESH_REFS,
        FONTS,
        FONT_REFS,
        GUI_OBJECTS,
        GUI_PAGES,
        OBJECTS_3D,
        ITEM_COUNT
    };
    static constexpr const char* kNames[ITEM_COUNT] = {
        "textures", "texture refs", "materials", "material refs", "d3d materials", "meshes",
        "mesh refs", "fonts",       "font refs", "gui objects",   "gui pages",     "3d objects"};
    std::array<long, ITEM_COUNT> items{};

    static Census Take()
    {
        Census c;
        c.items[TEXTURES] = static_cast<long>(g_MaterialManager.textures.size());
        for (const CVTexture* t : g_MaterialManager.textures)
            c.items[TEXTURE_REFS] += t->refCount;
        c.items[MATERIALS] = static_cast<long>(g_MaterialManager.materials.size());
        for (const CVMaterial* m : g_MaterialManager.materials)
            c.items[MATERIAL_REFS] += m->refCount;
        c.items[D3D_MATERIALS] = static_cast<long>(g_MaterialManager.d3dMaterials.size());
        c.items[MESHES] = static_cast<long>(g_MeshManager.meshes.size());
        for (const CVMesh* m : g_MeshManager.meshes)
            c.items[MESH_REFS] += m->refCount;
        c.items[FONTS] = static_cast<long>(g_GuiManager.fonts.size());
        for (const CVGuiFont* f : g_GuiManager.fonts)
            c.items[FONT_REFS] += f->refCount;
        c.items[GUI_OBJECTS] = g_GuiManager.objects.count;
        c.items[GUI_PAGES] = g_GuiManager.pages.count;
        c.items[OBJECTS_3D] = g_3DObjectManager.objects.count;
        return c;
    }

    std::string Text() const
    {
        std::string s;
        for (int i = 0; i < ITEM_COUNT; ++i)
            s += (i ? ", " : "") + std::string(kNames[i]) + " " + std::to_string(items[i]);
        return s;
    }
};

struct Flight
{
    int endState = -1;
    int rings = 0;
    int frames = 0;
    bool named = false; // the table took the typed name
    long rawRssKiB = 0; // as the allocator left it
    long rssKiB = 0;    // after the allocator gave its free pages back
    long heapKiB = 0;
    Census census;
};

int FlightCount()
{
    const char* v = std::getenv("PELORA_SOAK_FLIGHTS");
    const int n = v ? std::atoi(v) : 30;
    return n < 2 ? 2 : n;
}

// Under AddressSanitizer the resident size is mostly its quarantine and shadow memory: there
// LeakSanitizer at exit is the check, the resident size is only shown.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

using Soak = GameRun;

TEST_F(Soak, FlightAfterFlightInOneProcessKeepsTheMemoryFlatAndReleasesEverything)
{
    const int wanted = FlightCount();
    constexpr int kMaxPhaseFrames = 30000; // a phase that lasts longer is stuck
    // A flight of the bundled level ends after some 7900 frames; one that has not ended after
    // this many is left through the pause menu (still a load and a release of the level).
    constexpr int kFlightFrames = 9000;
    int leaving = 0; // frames since the pause menu was opened to leave the flight
    maxFrames = wanted * 2 * kMaxPhaseFrames;
    // Drawing is most of a frame's cost on the software rasteriser; every fifth frame still
    // draws each part of the flight many times.
    drawEvery = 5;
    std::vector<Flight> flights;
    flights.reserve(static_cast<size_t>(wanted));
    std::string stuck;
    bool named = false; // this flight's table took the typed name
    Session s;
    const auto started = std::chrono::steady_clock::now();

    const int result = RunGame(
        [&](DrivenGame&)
        {
            if (s.phase == Session::NAME_TAKEN)
                named = true;
            if (s.phase == Session::FLY && s.phaseFrame >= kFlightFrames && !leaving)
                leaving = 1;
            std::set<uint8_t> keys;
            if (leaving)
            {
                // Escape, the entry back to the main menu, its confirmation's " Ja"
                namespace Key = dinput::Key;
                static const std::map<int, uint8_t> kSteps = {
                    {1, Key::Escape}, {10, Key::Down}, {20, Key::Return}, {30, Key::Return}};
                if (auto step = kSteps.find(leaving); step != kSteps.end())
                    keys.insert(step->second);
                if (leaving == 40)
                {
                    s.flightEnd = frame;
                    s.phase = Session::BACK_IN_MENU;
                    s.phaseFrame = 0;
                    leaving = 0;
                }
                else
                    ++leaving;
            }
            if (!leaving)
                keys = SessionKeys(s);
            if (s.phaseFrame > kMaxPhaseFrames && stuck.empty())
            {
                stuck = "phase " + std::to_string(s.phase) + " of flight " + std::to_string(flights.size() + 1) +
                        " did not end";
                g_pEngineManager->quit = 1;
            }
            // Back in the main menu, before the session goes for the quit entry: the level has
            // been released a few frames ago.
            if (s.phase == Session::BACK_IN_MENU && s.phaseFrame == 9)
            {
                Flight f;
                f.endState = s.endState;
                f.rings = s.ringsSeen;
                f.frames = s.flightEnd - s.flightStart;
                f.named = named;
                named = false;
                f.rawRssKiB = ResidentKiB();
                // The allocator keeps freed pages resident as it sees fit (the level's load
                // leaves 100 MB and more of them, more or less from flight to flight); given back,
                // what stays resident is what the process holds.
                if (kResidentSizeTells)
                    malloc_trim(0);
                f.rssKiB = ResidentKiB();
                f.heapKiB = HeapInUseKiB();
                shots.clear(); // the harness's list of pictures would grow by a few each flight
                f.census = Census::Take();
                flights.push_back(f);
                if (const char* dir = std::getenv("PELORA_SOAK_SMAPS"))
                {
                    // read as a stream: /proc files tell no size
                    std::ifstream in("/proc/self/smaps");
                    std::ofstream out(std::string(dir) + "/flight-" + std::to_string(flights.size()) + ".txt");
                    out << in.rdbuf();
                }
                std::printf("flight %2zu: %s, rings %d, %5d frames, %s, in the menu %s; RSS %ld KiB (untrimmed %ld KiB), heap %ld KiB\n",
                            flights.size(),
                            f.endState == CPLMission::STATE_FULFILLED ? "fulfilled"
                            : f.endState == CPLMission::STATE_FAILED  ? "failed"
                                                                      : "left by the pause menu",
                            f.rings, f.frames, f.named ? "name taken" : "no name", g_GameState == 0 && !g_Level.mission ? "and released" : "NOT released",
                            f.rssKiB, f.rawRssKiB, f.heapKiB);
                std::printf("           %s\n", f.census.Text().c_str());
                std::fflush(stdout);
                if (g_GameState != 0 || g_Level.mission)
                {
                    stuck = "flight " + std::to_string(flights.size()) + " did not end in the main menu";
                    g_pEngineManager->quit = 1;
                }
                else if (static_cast<int>(flights.size()) < wanted)
                {
                    // the next flight, from the main menu's first entry
                    s = Session{};
                    keys.clear();
                }
            }
            keyboard.Hold(keys);
        });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    ASSERT_TRUE(stuck.empty()) << stuck;
    EXPECT_EQ(result, 0) << "the program's exit status";
    ASSERT_EQ(static_cast<int>(flights.size()), wanted);
    EXPECT_EQ(s.phase, Session::QUITTING) << "the quit entry ends the run";

    int fulfilled = 0, failed = 0, namesTaken = 0;
    for (const Flight& f : flights)
    {
        namesTaken += f.named;
        fulfilled += f.endState == CPLMission::STATE_FULFILLED;
        failed += f.endState == CPLMission::STATE_FAILED;
    }
    const int left = wanted - fulfilled - failed;

    // The fifth flight is the reference: by then the allocator's and the driver's caches have
    // grown to what a flight needs.
    const Flight& reference = flights[std::min<size_t>(4, flights.size() - 2)];
    const size_t referenceNumber = static_cast<size_t>(&reference - flights.data()) + 1;
    const Flight& last = flights.back();
    const double growth =
        static_cast<double>(last.rssKiB - reference.rssKiB) / static_cast<double>(reference.rssKiB);
    std::printf("%d flights (%d fulfilled, %d failed, %d left by the pause menu, %d names taken) in %.0f s; RSS after "
                "flight %zu %ld KiB, after flight %d %ld KiB (%+.2f %%); untrimmed %ld KiB and %ld KiB; heap in use "
                "%ld KiB and %ld KiB\n",
                wanted, fulfilled, failed, left, namesTaken, seconds, referenceNumber, reference.rssKiB, wanted,
                last.rssKiB, growth * 100.0, reference.rawRssKiB, last.rawRssKiB, reference.heapKiB, last.heapKiB);
    // A few percent of slack for what the allocator cannot give back (pages with a block still
    // in use) and the driver's caches; a flight's leak of a level, a texture or a page is far
    // more than that over 25 flights.
    if (kResidentSizeTells && wanted >= 6)
    {
        EXPECT_LT(growth, 0.03) << "the resident memory grows from flight to flight";
    }
    // Every flight loads and releases the same level: from the second one on, the managers hold
    // exactly the same in the menu.
    for (size_t i = 2; i < flights.size(); ++i)
        EXPECT_EQ(flights[i].census.items, flights[1].census.items)
            << "after flight " << i + 1 << ": " << flights[i].census.Text() << "\nafter flight 2: "
            << flights[1].census.Text();

    // Nothing still referred or left over at the release: no warning at all in the log.
    int warnings = 0;
    for (const std::string& line : LogTexts(folder.Path() / "vokLog.txt"))
        if (line.find("still referred") != std::string::npos || line.find("WARN") != std::string::npos)
        {
            ++warnings;
            ADD_FAILURE() << line;
        }
    EXPECT_EQ(warnings, 0);
    ExpectAnUntroubledRun();
    ExpectACleanShutdown();
}

} // namespace
