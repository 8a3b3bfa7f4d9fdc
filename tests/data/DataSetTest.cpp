// The generated data set: reproducible, and every file the game names loads through the engine
// (glyph sheet, pictures, sprites, sky, terrain, sounds), with the runway where the game's targets
// expect it.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h> // Required for: SF_FORMAT_* values

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/CVAudioManager.h"
#include "audio/CVAudioObject.h"
#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/SOBB.h"
#include "engine/gui/CVGuiFont.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVTexture.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVTerrainManager.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "foundation/CVLog.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "tests/data/DataSetSupport.h"
#include "tools/OggVorbisWriter.h"

using data_test::DataDir;

namespace
{

extern "C" char** environ;

int RunGenerator(const std::string& folder)
{
    std::vector<std::string> args = {PELORA_DATAGEN, folder, PELORA_FONT_BOLD, PELORA_FONT_REGULAR};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] = test_support::ReadFileBytes(e.path());
    return files;
}

} // namespace

TEST(DataSetReproducibility, TwoRunsOfTheGeneratorGiveTheSameBytes)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pelora_dataset_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path again = std::filesystem::path(pattern) / "set";
    ASSERT_EQ(RunGenerator(again.string()), 0);

    const auto built = FilesBelow(DataDir());
    const auto second = FilesBelow(again);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);

    ASSERT_GT(built.size(), 30u);
    ASSERT_EQ(built.size(), second.size());
    for (const auto& [name, bytes] : built)
    {
        const auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        EXPECT_TRUE(bytes == it->second) << name << " differs between two runs";
    }
}

namespace
{

class DataSetLoad : public data_test::DataSetFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EnterDataSet("pelora_dataset_load_"));
        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVTexture::ResetTextureCache();
    }
    void TearDown() override
    {
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseRecordingDevice();
        CloseFolderAndLog();
    }
};

uint32_t TextureWidth(CVMaterial* material)
{
    CVTexture* t = material ? material->GetTexture(0) : nullptr;
    if (!t || !t->texture)
        return 0;
    gfx::SurfaceDesc desc{};
    t->texture->GetLevelDesc(0, &desc);
    return desc.Width;
}

} // namespace

// Widths are in character units, a cell being 25 / 256 of the sheet: one texel of ink and the gap
// behind it are 25 / 256 units; every character has at least that, and none reaches its neighbour.
TEST_F(DataSetLoad, TheGlyphSheetHoldsItsSeventyNineCharactersEachAtLeastOneTexelWide)
{
    const float texel = 25.0f / 256.0f;
    CVGuiFont font;
    ASSERT_EQ(font.Init("bilder\\arslefnt.bmp"), 1);
    int glyphs = 0;
    for (int row = 0; row < CVGuiFont::kRows; ++row)
        for (int column = 0; column < CVGuiFont::kColumns; ++column)
        {
            const unsigned char c = CVGuiFont::CharacterAt(column, row);
            if (!c)
                continue;
            ++glyphs;
            const SGlyph* g = font.GetGlyph(static_cast<char>(c));
            EXPECT_GE(g->width, texel * 0.999f) << "character " << c;
            EXPECT_LE(g->width, 24 * texel) << "character " << c;
            EXPECT_GT(g->uRight, g->uLeft) << "character " << c;
        }
    EXPECT_EQ(glyphs, 79);
    // Characters that the game's texts use look proportional: an 'i' is narrower than an 'M'.
    EXPECT_LT(font.GetGlyph('i')->width, font.GetGlyph('M')->width * 0.6f);
    EXPECT_GE(font.GetGlyph('M')->width, 1.0f);
    font.Release();
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(DataSetLoad, EveryPictureTheGameAndTheLevelNameLoadsAtItsSize)
{
    const std::pair<const char*, uint32_t> images[] = {
        {"bilder\\main.bmp", 512},       {"bilder\\main256.bmp", 256},    {"bilder\\scores.bmp", 512},
        {"bilder\\exp0001.dds", 128},    {"bilder\\exp0008.dds", 128},    {"bilder\\expart.dds", 32},
        {"bilder\\watersplash.dds", 64}, {"bilder\\smokepart.bmp", 64},   {"bilder\\flamme.bmp", 64},
        {"bilder\\schatten.dds", 64},    {"bilder\\detail.bmp", 256},     {"bilder\\wasser.bmp", 256},
        {"bilder\\gelaende0.dds", 1024}, {"bilder\\gelaende3.dds", 2048}, {"cloudsky1_RT.bmp", 512},
        {"cloudsky1_LF.bmp", 512},       {"cloudsky1_UP.bmp", 512},       {"cloudsky1_BT.bmp", 512},
        {"cloudsky1_FR.bmp", 512},       {"cloudsky1_BK.bmp", 512},       {"cloudsky1_RT.dds", 512},
        {"cloudsky1_LF.dds", 512},       {"cloudsky1_UP.dds", 512},       {"cloudsky1_BT.dds", 512},
        {"cloudsky1_FR.dds", 512},       {"cloudsky1_BK.dds", 512}};
    for (const auto& [file, width] : images)
    {
        CVMaterial* m = g_MaterialManager.AddMaterial(nullptr, file, gfx::Format::Unknown, 0, 0);
        EXPECT_EQ(TextureWidth(m), width) << file;
        g_MaterialManager.ReleaseMaterial(m);
    }
    // the explosion frames in between
    for (int i = 2; i <= 7; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "bilder\\exp%04d.dds", i);
        CVMaterial* m = g_MaterialManager.AddMaterial(nullptr, name, gfx::Format::Unknown, 0, 0);
        EXPECT_EQ(TextureWidth(m), 128u) << name;
        g_MaterialManager.ReleaseMaterial(m);
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// The meshes of the level load from their libraries; the plane's box is the one the game expects:
// centred on the origin, half height 10, about 80 wide and 60 long.
TEST_F(DataSetLoad, ThePlaneMeshHasItsBoxCentredWithHalfHeightTen)
{
    CVFileLib library;
    ASSERT_EQ(library.Open("object\\plane.vms"), 1);
    SFileLibEntry* entries = nullptr;
    ASSERT_TRUE(library.GetEntries(entries));
    CVFileInMemory* stream = library.ExtractFile(entries[0].name);
    ASSERT_NE(stream, nullptr);
    CVMesh mesh;
    ASSERT_EQ(mesh.LoadMesh(*stream), 1);
    delete stream;
    ASSERT_NE(mesh.GetTriangleTree(), nullptr);
    const SOBB& box = mesh.GetTriangleTree()->box->localBox;
    EXPECT_NEAR(box.center.x, 0, 1.0);
    EXPECT_NEAR(box.center.y, 0, 0.01);
    EXPECT_NEAR(box.center.z, 0, 1.0);
    EXPECT_NEAR(box.halfExtents.y, 10.0, 0.01);
    EXPECT_NEAR(box.halfExtents.x, 40.0, 2.0);
    EXPECT_NEAR(box.halfExtents.z, 29.0, 2.0);
    mesh.Release();

    for (const char* file : {"object\\ring.vms", "object\\hangar.vms", "object\\tree.vms"})
    {
        CVFileLib lib;
        ASSERT_EQ(lib.Open(file), 1) << file;
        SFileLibEntry* e = nullptr;
        ASSERT_TRUE(lib.GetEntries(e));
        CVFileInMemory* s = lib.ExtractFile(e[0].name);
        ASSERT_NE(s, nullptr) << file;
        CVMesh m;
        EXPECT_EQ(m.LoadMesh(*s), 1) << file;
        delete s;
        m.Release();
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// The terrain as the level loads it (scaled by 48, 1, 48): the runway box lies on the flat
// plateau, the start stands on it, and nothing near the runway is steeper than a touchdown allows.
TEST_F(DataSetLoad, TheRunwayLiesOnAFlatPlateauThatTheStartStandsOn)
{
    CVTerrainManager* terrain = new CVTerrainManager("data\\gelaende");
    ASSERT_EQ(CVTerrainManager::s_bValid, 1);
    terrain->SetScale({48.0f, 1.0f, 48.0f});

    auto ground = [&](float x, float z)
    {
        math::Vector3 p{x, 10000.0f, z};
        math::Vector3 tri[3];
        terrain->GetHeights(&p, 1, tri);
        return p.y;
    };
    // The game's landing box: centre (15867.5, 388, 12571), half extents (545.5, 10, 27). A plane
    // standing on the ground there overlaps it while the ground lies between 358 and 398.
    for (float x = 15867.5f - 545.5f; x <= 15867.5f + 545.5f; x += 24.0f)
        for (float z = 12571.0f - 27.0f; z <= 12571.0f + 27.0f; z += 9.0f)
        {
            const float h = ground(x, z);
            ASSERT_GE(h, 358.0f) << x << ", " << z;
            ASSERT_LE(h, 398.0f) << x << ", " << z;
        }
    // the start (15400, 390, 12571): wheels on the ground
    EXPECT_NEAR(ground(15400.0f, 12571.0f) + 10.0f, 390.0f, 1.0f);

    // Every triangle within 2000 units of the runway box, rolling or touching down: the
    // touchdown limit (up · n >= 0.91) holds there, well inside the rolling limit of 0.8.
    float flattest = 1.0f;
    for (float x = 15322.0f - 2000.0f; x <= 16413.0f + 2000.0f; x += 64.0f)
        for (float z = 12544.0f - 2000.0f; z <= 12598.0f + 2000.0f; z += 64.0f)
        {
            math::Vector3 p{x, 10000.0f, z};
            math::Vector3 tri[3];
            ASSERT_NE(terrain->GetHeights(&p, 1, tri) & 1, 0) << x << ", " << z;
            math::Vector3 a{tri[1].x - tri[0].x, tri[1].y - tri[0].y, tri[1].z - tri[0].z};
            math::Vector3 b{tri[2].x - tri[0].x, tri[2].y - tri[0].y, tri[2].z - tri[0].z};
            math::Vector3 n;
            math::Vec3Cross(&n, &a, &b);
            math::Vec3Normalize(&n, &n);
            flattest = std::min(flattest, std::fabs(n.y));
        }
    EXPECT_GE(flattest, 0.91f);
    delete terrain;
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

namespace
{

class DataSetSounds : public data_test::DataSetFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(EnterDataSet("pelora_dataset_sound_")); }
    void TearDown() override { CloseFolderAndLog(); }
};

} // namespace

// Every sound entry the game names comes out of the archive and plays; the loops are at least
// 22,050 Hz and join their end to their start without a step.
TEST_F(DataSetSounds, EveryEntryTheGameNamesLoadsFromTheArchive)
{
    snd::SelectBackend(snd::Backend::Pulled);
    CVAudioManager manager;
    ASSERT_EQ(manager.Init(nullptr, g_EngineLog.GetShared()), 1);
    ASSERT_EQ(manager.LoadFileLib("data\\audio.vfl"), 1);
    constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16, kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    struct Want
    {
        const char* name;
        bool music, loop;
        int format;
        long long loopFrames;
    };
    // A loop's length is the one it was made to: whole bars of its tempo (16 at 112 bpm, 8 at
    // 84 bpm), whole periods of its pitch (88 of the engine's 44 Hz), whole seconds.
    const Want wanted[] = {{"backmusic", true, true, kOgg, 756000}, {"load", true, true, kOgg, 504000},
                           {"win", true, false, kWav, 0},           {"engine", false, true, kWav, 44100},
                           {"wind", false, true, kWav, 88200},      {"ground", false, true, kWav, 44100},
                           {"explode", false, false, kWav, 0},      {"ring", false, false, kWav, 0}};
    for (const Want& w : wanted)
    {
        CVAudioObject* o =
            w.music ? manager.AddMusic(w.name, w.loop ? 1 : 0, 1) : manager.AddSound(w.name, w.loop ? 1 : 0);
        EXPECT_NE(o, nullptr) << w.name;
    }
    manager.LoadFileLib(nullptr);
    manager.Release();
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    // The entries themselves, as the stream decoder reads them: 16-bit PCM WAV, or Ogg Vorbis for
    // the music loops that the game holds in memory while they play; at least 22,050 Hz; a loop's
    // last sample leads into its first no more steeply than the sound moves anyway.
    CVFileLib library;
    ASSERT_EQ(library.Open("data\\audio.vfl"), 1);
    for (const Want& w : wanted)
    {
        SCOPED_TRACE(w.name);
        CVFileInMemory* s = library.ExtractFile(w.name);
        ASSERT_NE(s, nullptr);
        const tools::DecodedSound sound = tools::ReadSound(s->data, s->size);
        EXPECT_EQ(sound.format, w.format);
        EXPECT_GE(sound.sampleRate, 22050);
        ASSERT_GT(sound.channels, 0);
        const size_t channels = static_cast<size_t>(sound.channels);
        const size_t frames = static_cast<size_t>(sound.frames);
        ASSERT_GT(frames, 1000u);
        if (w.format == kOgg)
        {
            EXPECT_LT(s->size, frames * channels * 2 / 5); // well below the PCM it replaces
            EXPECT_TRUE(
                tools::OggPagesValid(std::vector<uint8_t>(s->data, s->data + s->size), tools::kOggSerial));
        }
        const int16_t* pcm = sound.samples.data();
        if (w.loop)
        {
            EXPECT_EQ(sound.frames, w.loopFrames);
            for (size_t c = 0; c < channels; ++c)
            {
                auto at = [&](size_t i) { return static_cast<double>(pcm[(i % frames) * channels + c]); };
                // second differences: a click at the seam stands out against the median
                std::vector<double> curvature;
                for (size_t i = 1; i + 1 < frames; i += 7)
                    curvature.push_back(std::fabs(at(i + 1) - 2 * at(i) + at(i - 1)));
                std::sort(curvature.begin(), curvature.end());
                const double p99 = curvature[curvature.size() * 99 / 100];
                const double seam = std::max(std::fabs(at(0) - 2 * at(frames - 1) + at(frames - 2)),
                                             std::fabs(at(1) - 2 * at(0) + at(frames - 1)));
                EXPECT_LE(seam, p99 * 1.5 + 50) << "channel " << c;
            }
        }
        else
        {
            // one-shots start and end in silence
            EXPECT_LT(std::abs(pcm[0]), 200);
            EXPECT_LT(std::abs(pcm[(frames - 1) * channels]), 200);
        }
        delete s;
    }
}

// The shadow blob is black with its alpha falling off from the middle.
TEST_F(DataSetLoad, TheShadowBlobIsBlackWithAlphaInTheMiddle)
{
    CVMaterial* m =
        g_MaterialManager.AddMaterial(nullptr, "bilder\\schatten.dds", gfx::Format::Unknown, 0, 0);
    ASSERT_NE(m, nullptr);
    CVTexture* t = m->GetTexture(0);
    ASSERT_TRUE(t && t->texture);
    gfx::SurfaceDesc desc{};
    t->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, gfx::Format::A8R8G8B8);
    gfx::LockedRect locked{};
    ASSERT_EQ(t->texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
    auto texel = [&](uint32_t x, uint32_t y)
    {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                 y * locked.Pitch)[x];
    };
    const uint32_t middle = texel(desc.Width / 2, desc.Height / 2), corner = texel(0, 0);
    t->texture->UnlockRect(0);
    EXPECT_EQ(middle & 0xFFFFFF, 0u);
    EXPECT_GT(middle >> 24, 100u);
    EXPECT_EQ(corner >> 24, 0u);
    g_MaterialManager.ReleaseMaterial(m);
}

namespace
{

float GroundBelow(float x, float z)
{
    math::Vector3 p{x, 100000.0f, z};
    math::Vector3 tri[3];
    if (!g_pTerrain || (g_pTerrain->GetHeights(&p, 1, tri) & 1) == 0)
        return -1e9f; // off the terrain: nothing to hit
    return p.y;
}

math::Vector3 Translation(const math::Matrix& m)
{
    return {m._41, m._42, m._43};
}

} // namespace

// The whole level through the environment manager: every section loads without an error line,
// the plane at its start overlaps the game's landing box, and the course can be flown: no ring
// stands in the ground or in a hill, and the straight legs from the start through the rings to
// the runway clear the ground.
TEST_F(DataSetLoad, TheLevelLoadsAndItsCourseCanBeFlown)
{
    ASSERT_EQ(g_EnvironmentManager.LoadLevelFromFile("data\\level.vlv", 1), 1);
    ASSERT_NE(g_pTerrain, nullptr);
    EXPECT_NE(g_pSkyBox, nullptr);
    EXPECT_EQ(g_nParticleSystems, 2);

    CV3DObject* player = g_3DObjectManager.GetObject("player");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->mesh, nullptr);
    EXPECT_EQ(player->isStatic, 0);
    EXPECT_NE(player->shadow, nullptr);

    // At rest on the runway the plane's box overlaps the landing box of the game's targets.
    SOBB planeBox;
    player->mesh->GetTriangleTree()->box->TransformInto(&planeBox, *player->worldMatrix);
    const SOBB runway{
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {15867.5f, 388.0f, 12571.0f}, {545.5f, 10.0f, 27.0f}};
    EXPECT_EQ(SOBBIntersect(&planeBox, &runway), 1);
    const math::Vector3 start = Translation(*player->worldMatrix);
    EXPECT_NEAR(start.y - planeBox.halfExtents.y, GroundBelow(start.x, start.z), 1.0f)
        << "wheels on the ground";
    // facing +x: the plane's forward axis (0, 0, -1) turned by its rotation
    math::Vector3 forward{0, 0, -1}, turned;
    math::Vec3TransformNormal(&turned, &forward, player->worldMatrix);
    EXPECT_NEAR(turned.x, 1.0f, 1e-4f);

    std::vector<math::Vector3> legs{start};
    for (int i = 1; i <= 7; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "ring%02d", i);
        CV3DObject* ring = g_3DObjectManager.GetObject(name);
        ASSERT_NE(ring, nullptr) << name;
        EXPECT_EQ(ring->isStatic, 1) << name;
        EXPECT_EQ(ring->collisionMode, 1) << name;
        const math::Matrix& m = *ring->worldMatrix;
        const math::Vector3 c = Translation(m);
        const math::Vector3 side{m._11, m._12, m._13}, up{m._21, m._22, m._23}, axis{m._31, m._32, m._33};
        // the torus (radius 85, tube 14) stands clear of the ground all round
        for (int k = 0; k < 24; ++k)
        {
            const float a = 6.2831853f * static_cast<float>(k) / 24.0f, r = 99.0f;
            const math::Vector3 p{c.x + r * (std::cos(a) * side.x + std::sin(a) * up.x),
                                  c.y + r * (std::cos(a) * side.y + std::sin(a) * up.y),
                                  c.z + r * (std::cos(a) * side.z + std::sin(a) * up.z)};
            EXPECT_GT(p.y, GroundBelow(p.x, p.z) + 20.0f) << name << " touches the ground";
        }
        // and a plane can pass straight through it: 800 units before and after at its height
        for (float t = -800.0f; t <= 800.0f; t += 50.0f)
        {
            const math::Vector3 p{c.x + t * axis.x, c.y + t * axis.y, c.z + t * axis.z};
            EXPECT_GT(p.y - 40.0f, GroundBelow(p.x, p.z)) << name << " at " << t;
        }
        legs.push_back(c);
    }
    legs.push_back({15867.5f, 390.0f, 12571.0f}); // the runway
    // Every leg between two targets clears the ground by the plane's height, except where it
    // starts or ends on the runway; the climbs and descents are gentle.
    for (size_t i = 0; i + 1 < legs.size(); ++i)
    {
        const math::Vector3 a = legs[i], b = legs[i + 1];
        const float dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
        EXPECT_LT(std::fabs(b.y - a.y) / len, 0.3f) << "leg " << i;
        for (float t = 0.1f; t < 0.9f; t += 0.01f)
        {
            const math::Vector3 p{a.x + t * dx, a.y + t * (b.y - a.y), a.z + t * dz};
            EXPECT_GT(p.y, GroundBelow(p.x, p.z) + 20.0f) << "leg " << i << " at " << t;
        }
    }

    g_EnvironmentManager.ClearLevel();
    EXPECT_EQ(g_pTerrain, nullptr);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}
