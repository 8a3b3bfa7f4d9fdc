// A whole level through the engine's real frame loop on the OpenGL device (under Xvfb): a level
// file written by the level writer (a sloping terrain of 2 x 2 pages with terrain-wide water, a sky
// box, a static red box, a moving yellow box with a blob shadow, a smoke column) is loaded in the
// start event, the loop runs from a fixed camera, and the last frame is read back: sky above the
// horizon, green ground, blue water, both boxes, the shadow on the ground under the yellow box and
// the smoke where its emitter is. The shutdown after it warns about nothing still referred. Set
// PELORA_GFX_SHOTS to a folder to get the frame as a PNG.

#include "tests/engine/core/EngineTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVSkyBox.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVWaterManager.h"
#include "foundation/CVFileInMemory.h"
#include "tests/platform/gfx/GlFixture.h"
#include "tools/ImageWriters.h"
#include "tools/LevelWriter.h"
#include "tools/MeshWriter.h"
#include "tools/TerrainWriter.h"

namespace
{

constexpr uint32_t kSky = 0xC0E0FFu;
constexpr uint32_t kWater = 0x2040C0u;
constexpr uint32_t kGround = 0xFF106010u; // doubled by the terrain's second stage
constexpr float kWaterLevel = 12.0f;
const math::Vector3 kEye{128, 70, -40};
const math::Vector3 kLookAt{128, 10, 110};
const math::Vector3 kMover{100, 40, 60};
const math::Vector3 kSmoke{116, 58, -18};
constexpr int kPasses = 30;
constexpr double kFrameSeconds = 0.05;

float Ground(float x, float)
{
    return 40.0f * x / 256.0f;
}

void SaveBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SaveBmp(const char* path, uint32_t colour)
{
    tools::BmpImage image;
    image.width = image.height = 4;
    image.pixels.assign(16, colour);
    SaveBytes(path, tools::WriteBmp(image));
}

// A material record of the Direct3D material (diffuse, ambient, emissive rgba) and an optional
// texture file.
tools::SMaterialRecord Material(const float diffuse[4], const float ambient[4], const float emissive[4],
                                const char* texture = nullptr)
{
    tools::SMaterialRecord m;
    m.hasMaterial = true;
    for (int i = 0; i < 4; ++i)
    {
        m.material[i] = diffuse[i];
        m.material[4 + i] = ambient[i];
        m.material[8 + i] = 0.0f;
        m.material[12 + i] = emissive[i];
    }
    if (texture)
    {
        tools::SMaterialSlot slot;
        slot.fileName = texture;
        m.slots.push_back(slot);
    }
    return m;
}

// A box of half size `half` around the origin in one colour, which it shows unlit. Its material
// carries a white texture, as every material of a real level does: a material sets only the
// texture stages it has textures for.
void SaveBox(const char* path, float half, float r, float g, float b)
{
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    tools::SMeshFileRecord file;
    file.vertices = tools::PositionVertices(p);
    file.root.subsets.resize(1);
    file.root.subsets[0].vertexCount = 8;
    for (const auto& face : faces)
        for (uint16_t index : face)
            file.root.subsets[0].indices.push_back(index);
    const float black[4] = {0, 0, 0, 1}, colour[4] = {r, g, b, 1};
    tools::SMeshMaterialEntry entry;
    entry.record = Material(black, black, colour, "white.bmp");
    file.materials.push_back(entry);
    CVFileInMemory bytes;
    tools::WriteMeshFile(bytes, file);
    ASSERT_TRUE(tools::SaveMeshLibrary(path, bytes));
}

void SaveLevel()
{
    SaveBmp("water.bmp", kWater);
    SaveBmp("sky.bmp", kSky);
    SaveBmp("smoke.bmp", 0x404040u);
    SaveBmp("white.bmp", 0xFFFFFFu);
    // The blob: black at half opacity (the first stage takes its alpha from the texture).
    SaveBytes("blob.dds", tools::WriteDds(4, 4, 21, std::vector<uint32_t>(16, 0x80000000u)));
    SaveBox("red.lib", 8.0f, 1, 0, 0);
    SaveBox("yellow.lib", 6.0f, 1, 1, 0);

    tools::SHeightfieldTerrain land;
    land.patchesPerPageSide = 2;
    land.height = Ground;
    land.color = [](float, float) { return kGround; };
    land.waterLevel = kWaterLevel;
    land.terrainWater = true;
    land.waterTexture = "water.bmp";
    CVFileInMemory terrain;
    tools::WriteTerrainFile(terrain, tools::MakeHeightfieldTerrain(land));
    ASSERT_TRUE(tools::SaveTerrainLibrary("land.vtr", terrain));

    tools::SLevelFile level;
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0}, bright[4] = {255, 255, 255, 255};
    tools::SParticleSystemEntry smoke;
    smoke.type = 1;
    smoke.record->rateMin = smoke.record->rateMax = 30.0f;
    smoke.record->maxParticles = 200;
    smoke.record->position[0] = kSmoke.x;
    smoke.record->position[1] = kSmoke.y;
    smoke.record->position[2] = kSmoke.z;
    smoke.record->material = Material(white, white, none, "smoke.bmp");
    level.particles = {smoke};
    tools::SLevelTerrain ref;
    ref.name = "land";
    level.terrain = ref;
    tools::SSkyBoxBlock sky;
    sky.size = 5.0f;
    for (tools::SSkyBoxFace& face : sky.faces)
    {
        face.present = 1;
        face.material = Material(none, bright, none, "sky.bmp");
    }
    level.skyBox = sky;

    tools::SObjectRecord red;
    red.name = "red";
    red.meshFile = "red.lib";
    red.worldMatrix = math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 180, Ground(180, 0) + 8, 100, 1);
    tools::SObjectRecord yellow;
    yellow.name = "yellow";
    yellow.meshFile = "yellow.lib";
    yellow.position = kMover;
    yellow.isStatic = 0;
    yellow.shadowBlock = 1;
    yellow.shadowWanted = 1;
    yellow.shadowMaterial = Material(white, none, none, "blob.dds");
    level.objects = {red, yellow};
    ASSERT_TRUE(tools::SaveLevelFile("level.vlv", level));
}

struct Pixel
{
    int x, y;
};

// Where the camera of the frame puts a world point; false behind the eye.
bool Project(const math::Vector3& p, int width, int height, Pixel& out)
{
    const math::Matrix viewProjection = g_Camera.view * g_Camera.projection;
    math::Vector4 clip;
    math::Vec3Transform(&clip, &p, &viewProjection);
    if (clip.w <= 0.0f)
        return false;
    out.x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width));
    out.y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height));
    return out.x >= 0 && out.y >= 0 && out.x < width && out.y < height;
}

int Red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
int Green(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}
bool Near(uint32_t a, uint32_t b, int tolerance = 24)
{
    return std::abs(Red(a) - Red(b)) <= tolerance && std::abs(Green(a) - Green(b)) <= tolerance &&
           std::abs(Blue(a) - Blue(b)) <= tolerance;
}
std::string Hex(uint32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", c & 0xFFFFFFu);
    return text;
}

class LevelPixel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !wnd::Init(wnd::Backend::Sdl))
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        gfx::SelectBackend(gfx::Backend::OpenGl);
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init();
    }
    void TearDown() override
    {
        app.reset();
        ResetEngineState();
        gfx::SelectRecordingBackend();
        wnd::Shutdown();
    }

    WorkingFolder folder;
    os::ManualClock clock;
    os::ScopedClockSource scope{&clock};
    std::unique_ptr<TestApp> app;
};

TEST_F(LevelPixel, AGeneratedLevelDrawsThroughTheFrameLoop)
{
    ASSERT_NO_FATAL_FAILURE(SaveLevel());
    app = std::make_unique<TestApp>();
    int loaded = -1;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int shadowsQueued = -1;
    std::string failure;
    app->onEvent = [&](int code, void* param)
    {
        if (code == EE_CREATEWINDOW)
        {
            auto* window = static_cast<SWindowParams*>(param);
            window->width = 160;
            window->height = 160;
        }
        if (code == EE_START)
        {
            loaded = g_EnvironmentManager.LoadLevelFromFile("level.vlv", 1);
            g_Camera.SetMode(CVCamera::MODE_LOOKAT);
            g_Camera.position = kEye;
            g_Camera.lookAt = kLookAt;
            g_Camera.up = math::Vector3(0, 1, 0);
        }
        if (code == EE_FRAMESTART)
        {
            clock.AdvanceSeconds(kFrameSeconds);
            if (app->passes == kPasses)
                g_pEngineManager->quit = 1;
        }
        if (code == EE_BEFOREPRESENT && app->passes == kPasses)
        {
            shadowsQueued = CVShadow::s_nQueued;
            if (gfx::ReadBackBuffer(g_pD3DDevice, pixels, width, height) != gfx::Result::Ok)
                failure = "no read-back";
        }
    };
    static int instance = 0;
    g_pEngineManager->Run(&instance);

    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(failure, "");
    ASSERT_GT(width, 0);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t& p : pixels)
        p &= 0xFFFFFFu;
    if (const char* shots = std::getenv("PELORA_GFX_SHOTS"))
        gfxtest::WritePng(std::string(shots) + "/level_frame.png", pixels, width, height);
    auto at = [&](Pixel p) { return pixels[static_cast<size_t>(p.y) * static_cast<size_t>(width) + p.x]; };
    auto project = [&](math::Vector3 world)
    {
        Pixel p{0, 0};
        EXPECT_TRUE(Project(world, width, height, p)) << world.x << "," << world.y << "," << world.z;
        return p;
    };

    // Sky along the top; never the clear colour anywhere.
    EXPECT_TRUE(Near(at({width / 2, 2}), kSky)) << Hex(at({width / 2, 2}));
    int cleared = 0;
    for (uint32_t p : pixels)
        cleared += p == 0x64C8FFu ? 1 : 0;
    EXPECT_EQ(cleared, 0);

    // Ground above the water is green, the low ground is under blue water.
    const uint32_t ground = at(project({220, Ground(220, 0), 150}));
    EXPECT_GT(Green(ground), Red(ground) + 60) << Hex(ground);
    EXPECT_GT(Green(ground), Blue(ground) + 60) << Hex(ground);
    const uint32_t water = at(project({128, kWaterLevel, 600}));
    EXPECT_TRUE(Near(water, kWater)) << Hex(water);

    // The two boxes in their colours.
    const uint32_t red = at(project({180, Ground(180, 0) + 8, 100}));
    EXPECT_TRUE(Near(red, 0xFF0000u)) << Hex(red);
    const uint32_t yellow = at(project(kMover));
    EXPECT_TRUE(Near(yellow, 0xFFFF00u)) << Hex(yellow);

    // The shadow lies on the ground under the moving box: about half as bright as the ground
    // beside it.
    EXPECT_EQ(shadowsQueued, 1);
    const float groundY = Ground(kMover.x, kMover.z);
    const uint32_t shaded = at(project({kMover.x, groundY, kMover.z}));
    const uint32_t beside = at(project({kMover.x + 14, Ground(kMover.x + 14, 0), kMover.z}));
    EXPECT_GT(Green(beside), Green(shaded) + 40) << Hex(beside) << " beside " << Hex(shaded);
    EXPECT_NEAR(Green(shaded), Green(beside) / 2, 24) << Hex(shaded);

    // The smoke darkens what lies behind it, at and above its emitter.
    const Pixel smoke = project(kSmoke);
    int dark = 0;
    for (int y = std::max(0, smoke.y - 30); y <= smoke.y + 4 && y < height; ++y)
        for (int x = std::max(0, smoke.x - 8); x <= smoke.x + 8 && x < width; ++x)
            dark += Green(at({x, y})) < 90 ? 1 : 0;
    EXPECT_GT(dark, 10) << "no smoke near " << smoke.x << "," << smoke.y;

    // The shutdown released the level, the GUI, the meshes and the materials without warnings.
    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    int warnings = 0;
    for (const std::string& line : log)
        warnings += line.find("still referred") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(log.back(), "VEngine beendet");
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_EQ(g_3DObjectManager.objects.count, 0);
    EXPECT_EQ(CVShadow::s_nShadowCount, 0);
}

} // namespace
