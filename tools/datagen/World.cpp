// The world of the level: the height field with its hills, lake and runway plateau, the painted
// terrain textures, the terrain file, and the level file with the sky, the fog, the particle
// systems, the plane, the rings and the scenery.

#include "tools/datagen/World.h"

#include <algorithm> // Required for: std::max, std::min, std::clamp
#include <cmath>     // Required for: sqrt, exp, atan2, floor
#include <cstring>   // Required for: memcpy
#include <string>    // Required for: std::string

#include "foundation/CVFileInMemory.h"
#include "tools/CloudSky.h"
#include "tools/Dxt1Encoder.h"
#include "tools/ImageWriters.h"
#include "tools/LevelWriter.h"
#include "tools/TerrainWriter.h"
#include "tools/datagen/Canvas.h"
#include "tools/datagen/DataSet.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Scene.h"

namespace datagen
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct Hill
{
    double x, z, radius, height;
};
const Hill kHills[] = {{20600, 16600, 2600, 650},
                       {13200, 20600, 2200, 420},
                       {4800, 7600, 2600, 520},
                       {19600, 6600, 2400, 380},
                       {10400, 8600, 1600, 180}};

// The lake's ellipse.
constexpr double kLakeX = 8200, kLakeZ = 17400, kLakeRX = 2900, kLakeRZ = 2100;

// The plateau: flat at 380 inside the rectangle, blended out over kPlateauBlend.
constexpr double kPlateauHalfX = 1700, kPlateauHalfZ = 760, kPlateauBlend = 1500;

double PlateauWeight(double x, double z)
{
    const double dx = std::max(0.0, std::fabs(x - kRunwayCentre[0]) - kPlateauHalfX);
    const double dz = std::max(0.0, std::fabs(z - kRunwayCentre[2]) - kPlateauHalfZ);
    const double d = std::sqrt(dx * dx + dz * dz);
    return 1 - SmoothStep(0, kPlateauBlend, d);
}

double LakeDistance(double x, double z)
{
    const double dx = (x - kLakeX) / kLakeRX, dz = (z - kLakeZ) / kLakeRZ;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

float TerrainHeight(float xf, float zf)
{
    const double x = xf, z = zf;
    double h = 250 + 230 * Fbm2(x / 6000, z / 6000, 1001, 4) + 60 * (Fbm2(x / 1500, z / 1500, 1002, 3) - 0.5);
    for (const Hill& hill : kHills)
    {
        const double d2 =
            ((x - hill.x) * (x - hill.x) + (z - hill.z) * (z - hill.z)) / (hill.radius * hill.radius);
        h += hill.height * std::exp(-d2 * 2.2) * (0.8 + 0.4 * Fbm2(x / 900, z / 900, 1003, 2));
    }
    // hills round the edges of the world
    const double edge = std::min(std::min(x, z), std::min(kWorldSize - x, kWorldSize - z));
    h += 1150 * (1 - SmoothStep(600, 4800, edge)) * (0.65 + 0.5 * Fbm2(x / 2500, z / 2500, 1004, 3));
    // the lake, well below the water
    const double lake = LakeDistance(x, z);
    h += (70 - h) * (1 - SmoothStep(0.72, 1.12, lake)); // banks steep enough that the water line stays crisp
    // the runway's plateau
    h += (kPlateauHeight - h) * PlateauWeight(x, z);
    return static_cast<float>(h);
}

std::vector<RingPlacement> RingCourse()
{
    // Waypoints of the course: take-off east, a left turn over the eastern hill, west along the
    // north over the lake, south past the western hills, and the final approach from the west.
    struct P
    {
        double x, z, y;
    };
    const P start{kStart[0], kStart[2], kStart[1]};
    const P rings[7] = {{18700, 12650, 650}, {21300, 15800, 1150}, {18400, 19300, 1000}, {13400, 18300, 760},
                        {8300, 17300, 420},  {5400, 13600, 760},   {10600, 12571, 620}};
    const P land{kRunwayCentre[0], kRunwayCentre[2], kPlateauHeight};
    std::vector<RingPlacement> out;
    for (int i = 0; i < 7; ++i)
    {
        const P& prev = i == 0 ? start : rings[i - 1];
        const P& next = i == 6 ? land : rings[i + 1];
        const double dx = next.x - prev.x, dz = next.z - prev.z;
        const double yaw = i == 6 ? kPi / 2 : std::atan2(dx, dz); // the last one lines up with the runway
        // keep the whole ring clear of the ground below and around it
        double ground = 0;
        for (int a = 0; a < 16; ++a)
            for (double r : {0.0, 200.0, 400.0})
                ground = std::max(ground, static_cast<double>(TerrainHeight(
                                              static_cast<float>(rings[i].x + r * std::cos(a * kPi / 8)),
                                              static_cast<float>(rings[i].z + r * std::sin(a * kPi / 8)))));
        const double y = std::max(rings[i].y, ground + kRingRadius + kRingTube + 120);
        out.push_back({static_cast<float>(rings[i].x), static_cast<float>(y), static_cast<float>(rings[i].z),
                       static_cast<float>(yaw)});
    }
    return out;
}

namespace
{

// ---------------------------------------------------------------------------------------------
// Terrain textures: painted from the mesh's own height grid, so shading and rock follow the
// surface the player sees; the runway and its taxiway are painted into the page that holds them.

constexpr int kGrid = kPagesPerSide * kPatchesPerPageSide * kCellsPerPatchSide; // cells per world side
constexpr double kCell = kWorldSize / kGrid;                                    // 192 world units

struct HeightGrid
{
    std::vector<float> h; // (kGrid + 1)^2
    HeightGrid() : h(static_cast<size_t>(kGrid + 1) * (kGrid + 1))
    {
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i)
                h[static_cast<size_t>(j) * (kGrid + 1) + i] =
                    TerrainHeight(static_cast<float>(i * kCell), static_cast<float>(j * kCell));
    }
    float At(int i, int j) const
    {
        i = std::clamp(i, 0, kGrid);
        j = std::clamp(j, 0, kGrid);
        return h[static_cast<size_t>(j) * (kGrid + 1) + i];
    }
    // Bilinear height and its gradient at world (x, z).
    double Sample(double x, double z, double& dhdx, double& dhdz) const
    {
        const double gx = x / kCell, gz = z / kCell;
        const int i = static_cast<int>(std::floor(gx)), j = static_cast<int>(std::floor(gz));
        const double fx = gx - i, fz = gz - j;
        const double a = At(i, j), b = At(i + 1, j), c = At(i, j + 1), d = At(i + 1, j + 1);
        dhdx = ((b - a) * (1 - fz) + (d - c) * fz) / kCell;
        dhdz = ((c - a) * (1 - fx) + (d - b) * fx) / kCell;
        return (a * (1 - fx) + b * fx) * (1 - fz) + (c * (1 - fx) + d * fx) * fz;
    }
};

// How much of the runway's paint covers world (x, z): 0 none, else the colour to lay over.
bool RunwayPaint(double x, double z, Rgba& colour)
{
    const double cx = kRunwayCentre[0], cz = kRunwayCentre[2];
    const double halfLen = 620, halfWid = 38;
    const double lx = x - cx, lz = z - cz;
    // taxiway from the runway to the hangar's door
    const double taxiX = 15650;
    if (std::fabs(x - taxiX) < 14 && z > cz && z < cz + 330)
    {
        colour = Hex(0x4A4C50);
        return true;
    }
    if (std::fabs(lx) > halfLen || std::fabs(lz) > halfWid)
        return false;
    Rgba asphalt = Mix(Hex(0x3C3E42), Hex(0x4E5054), Fbm2(x / 40, z / 40, 2001, 3));
    const double ax = std::fabs(lx), az = std::fabs(lz);
    const Rgba paint = Hex(0xF2F2EE);
    // edge lines
    if (az > halfWid - 3 && az < halfWid - 0.5)
        asphalt = paint;
    // centre line: dashes of 40 with gaps of 30
    if (az < 1.6 && ax < halfLen - 90 && std::fmod(lx + 2000, 70) < 40)
        asphalt = paint;
    // threshold bars at both ends
    if (ax > halfLen - 60 && ax < halfLen - 10 && az < halfWid - 6 && std::fmod(az + 100, 8) < 4.5)
        asphalt = paint;
    // touchdown marks
    if (ax > halfLen - 200 && ax < halfLen - 150 && az > 8 && az < 20)
        asphalt = paint;
    colour = asphalt;
    return true;
}

Rgba GroundColour(const HeightGrid& grid, double x, double z)
{
    double gx, gz;
    const double h = grid.Sample(x, z, gx, gz);
    const double slope = std::sqrt(gx * gx + gz * gz);
    const double n1 = Fbm2(x / 700, z / 700, 3001, 4), n2 = Fbm2(x / 90, z / 90, 3002, 3);
    // meadows of several greens, a patchwork of fields in the lowlands
    Rgba c = Mix(Hex(0x4F8A34), Hex(0x73A347), n1);
    c = Mix(c, Hex(0x3E7330), SmoothStep(0.55, 0.8, n2) * 0.5);
    {
        // farmland only in a few broad stretches of the lowlands
        const double fx = std::floor(x / 650 + 0.37 * std::floor(z / 480)), fz = std::floor(z / 480);
        const double pick = Unit(static_cast<uint32_t>(static_cast<int>(fx) + 1000),
                                 static_cast<uint32_t>(static_cast<int>(fz) + 1000), 0, 3003);
        const double farmland =
            SmoothStep(0.52, 0.62, Fbm2(x / 5000, z / 5000, 3005, 3)) * (1 - SmoothStep(420, 520, h));
        const Rgba field = pick < 0.3 ? Hex(0xBFAE62) : (pick < 0.5 ? Hex(0x86A84C) : Hex(0x8E7650));
        c = Mix(c, Mix(field, c, 0.25 * n2), farmland * 0.8 * (pick < 0.65 ? 1 : 0));
    }
    // forest on the hills' flanks
    c = Mix(c, Hex(0x2C5A26),
            SmoothStep(0.55, 0.7, Fbm2(x / 1200, z / 1200, 3004, 3)) * SmoothStep(450, 650, h) * 0.9);
    // rock on steep ground and high up, snow on the tops
    c = Mix(
        c, Mix(Hex(0x7D766B), Hex(0x9A958C), n2),
        Clamp01(SmoothStep(0.35, 0.6, slope) * SmoothStep(250, 400, h) + SmoothStep(1050, 1350, h) * 0.7));
    c = Mix(c, Hex(0xF4F6FA), SmoothStep(1380, 1520, h + 80 * (n1 - 0.5)));
    // beaches and the lake bed
    c = Mix(c, Hex(0xD8C99A), 1 - SmoothStep(kWaterLevel + 8, kWaterLevel + 40, h));
    c = Mix(c, Hex(0x6F7A5A), 1 - SmoothStep(kWaterLevel - 60, kWaterLevel - 5, h));
    // a mown strip round the runway
    {
        const double dx = std::max(0.0, std::fabs(x - kRunwayCentre[0]) - 700);
        const double dz = std::max(0.0, std::fabs(z - kRunwayCentre[2]) - 90);
        c = Mix(c, Mix(Hex(0x7DB552), Hex(0x86BC5A), n2),
                (1 - SmoothStep(0, 60, std::sqrt(dx * dx + dz * dz))) * 0.8);
    }
    // the sun from the south-west, baked in (the terrain draws without lighting)
    const double nx = -gx, ny = 1, nz = -gz, nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double lx = -0.45, ly = 0.8, lz = -0.4, ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double diffuse = std::max(0.0, (nx * lx + ny * ly + nz * lz) / (nl * ll));
    const double shade = 0.3 + 0.85 * diffuse;
    c.r *= shade;
    c.g *= shade;
    c.b *= shade;
    Rgba paint;
    if (RunwayPaint(x, z, paint))
    {
        const double s = 0.8 + 0.2 * shade;
        c = {paint.r * s, paint.g * s, paint.b * s, 1};
    }
    c.a = 1;
    return c;
}

std::string PageTextureName(int px, int pz)
{
    return "bilder\\gelaende" + std::to_string(pz * kPagesPerSide + px) + ".dds";
}

void WritePageTexture(Output& out, const HeightGrid& grid, int px, int pz)
{
    const double pageWorld = kWorldSize / kPagesPerSide;
    // the page with the runway gets twice the texels, so its markings stay crisp
    const bool runwayPage = kRunwayCentre[0] >= px * pageWorld && kRunwayCentre[0] < (px + 1) * pageWorld &&
                            kRunwayCentre[2] >= pz * pageWorld && kRunwayCentre[2] < (pz + 1) * pageWorld;
    const int n = runwayPage ? 2048 : 1024;
    Canvas c(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // texture set 0 runs from the page's origin: u along x, v along z (row 0 at the page's low z)
            const double x = (px + (i + 0.5) / n) * pageWorld, z = (pz + (j + 0.5) / n) * pageWorld;
            c.At(i, j) = GroundColour(grid, x, z);
        }
    // DXT1: the page textures are the largest pictures of the set, and compressed they take an
    // eighth of the memory they would take in 32 bits
    const auto side = static_cast<uint32_t>(n);
    const std::string name = PageTextureName(px, pz);
    out.Write(name, tools::WriteDdsBlocks(side, side, "DXT1", tools::EncodeDxt1(side, side, c.ToPixels())));
    out.Preview(name.substr(7), runwayPage ? c.Half().Half() : c.Half());
}

void WriteDetailAndWater(Output& out)
{
    {
        constexpr int N = 256;
        Canvas c(N, N);
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
            {
                const double v = 0.5 + 0.22 * (Fbm2(i / 16.0, j / 16.0, 4001, 4, 16) - 0.5) +
                                 0.12 * (ValueNoise2(i / 2.0, j / 2.0, 4002, 128) - 0.5);
                c.At(i, j) = {v, v, v, 1};
            }
        tools::BmpImage image;
        image.width = image.height = N;
        image.pixels = c.ToPixels();
        out.Write("bilder\\detail.bmp", tools::WriteBmp(image));
        out.Preview("detail.bmp", c);
    }
    {
        constexpr int N = 256;
        Canvas c(N, N);
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
            {
                const double w = Fbm2(i / 32.0, j / 32.0, 4101, 4, 8);
                const double ripple = 0.5 + 0.5 * std::sin(2 * kPi * (i / 64.0 + 2 * w));
                Rgba col = Mix(Hex(0x1E5A86), Hex(0x3C86B0), w);
                col = Mix(col, Hex(0xBFE0F0), std::pow(ripple, 12) * 0.35);
                c.At(i, j) = col;
            }
        tools::BmpImage image;
        image.width = image.height = N;
        image.pixels = c.ToPixels();
        out.Write("bilder\\wasser.bmp", tools::WriteBmp(image));
        out.Preview("wasser.bmp", c);
    }
}

tools::SMaterialRecord TextureMaterial(std::vector<std::string> files)
{
    tools::SMaterialRecord m;
    m.version = 1.2f;
    m.hasMaterial = true;
    for (const std::string& f : files)
    {
        tools::SMaterialSlot slot;
        slot.present = !f.empty();
        slot.fileName = f;
        m.slots.push_back(slot);
    }
    return m;
}

void WriteTerrain(Output& out)
{
    tools::SHeightfieldTerrain spec;
    spec.pagesPerSide = kPagesPerSide;
    spec.patchesPerPageSide = kPatchesPerPageSide;
    spec.patchSize = kPatchSize;
    spec.cellsPerPatchSide = kCellsPerPatchSide;
    spec.height = [](float x, float z) { return TerrainHeight(x * kScaleXZ, z * kScaleXZ); };
    spec.waterLevel = kWaterLevel;
    spec.terrainWater = true;
    spec.waterTexture = "bilder\\wasser.bmp";
    spec.waterAlpha = 190;
    // stage 1 carries the detail for every page; each page's own material sets stage 0
    spec.terrainMaterial = TextureMaterial({"", "bilder\\detail.bmp"});
    tools::STerrainFileRecord file = tools::MakeHeightfieldTerrain(spec);
    for (tools::STerrainPageRecord& page : file.pages)
    {
        page.material = TextureMaterial({PageTextureName(page.pageX, page.pageZ)});
        // the detail repeats every two page units (96 world units)
        const size_t stride = 32;
        for (size_t o = 0; o + stride <= page.mesh.vertices.size(); o += stride)
        {
            float p[3];
            std::memcpy(p, page.mesh.vertices.data() + o, sizeof(p));
            const float uv[2] = {p[0] / 2.0f, p[2] / 2.0f};
            std::memcpy(page.mesh.vertices.data() + o + 24, uv, sizeof(uv));
        }
    }
    CVFileInMemory stream;
    stream.growStep = 8u << 20; // the stream grows by this much: megabytes of records in few copies
    tools::WriteTerrainFile(stream, file);
    if (!tools::SaveTerrainLibrary(out.DiskPath("data\\gelaende.vtr").c_str(), stream))
        out.Fail("cannot write data\\gelaende.vtr");
}

// ---------------------------------------------------------------------------------------------
// The level file.

math::Matrix Placement(float x, float y, float z, float yaw)
{
    math::Matrix r, t, m;
    math::MatrixRotationYawPitchRoll(&r, yaw, 0, 0);
    math::MatrixTranslation(&t, x, y, z);
    math::MatrixMultiply(&m, &r, &t);
    return m;
}

tools::SObjectRecord StaticObject(const char* name, const char* mesh, float x, float y, float z, float yaw,
                                  int collisionMode)
{
    tools::SObjectRecord o;
    o.position = {x, y, z};
    o.rotation = {0, yaw, 0};
    o.name = name ? std::optional<std::string>(name) : std::nullopt;
    o.worldMatrix = Placement(x, y, z, yaw);
    o.meshFile = mesh;
    o.collisionMode = collisionMode;
    o.isStatic = 1;
    return o;
}

void WriteLevel(Output& out)
{
    tools::SLevelFile level;
    tools::SetCloudSkyAndFog(level);
    level.terrain = tools::SLevelTerrain{1, std::string("data\\gelaende"), {kScaleXZ, 1.0f, kScaleXZ}};

    // the player's plane at the runway's west end, facing +x, with its blob shadow
    tools::SObjectRecord player;
    player.position = {kStart[0], kStart[1], kStart[2]};
    player.rotation = {0, static_cast<float>(-kPi / 2), 0};
    player.name = "player";
    player.worldMatrix = Placement(kStart[0], kStart[1], kStart[2], static_cast<float>(-kPi / 2));
    player.meshFile = kPlaneMesh;
    player.shadowBlock = 1;
    player.shadowWanted = 1;
    player.shadowMaterial = TextureMaterial({kShadowTexture});
    {
        const float black[17] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::copy(black, black + 17, player.shadowMaterial.material);
    }
    player.collisionMode = 0;
    player.isStatic = 0;
    level.objects.push_back(player);

    const std::vector<RingPlacement> rings = RingCourse();
    for (size_t i = 0; i < rings.size(); ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "ring%02d", static_cast<int>(i + 1));
        level.objects.push_back(
            StaticObject(name, kRingMesh, rings[i].x, rings[i].y, rings[i].z, rings[i].yaw, 1));
    }

    // scenery: the hangar north of the runway, its door toward it, and a few firs
    const float hangarX = 15650, hangarZ = kRunwayCentre[2] + 400;
    level.objects.push_back(
        StaticObject("hangar", kHangarMesh, hangarX, TerrainHeight(hangarX, hangarZ), hangarZ, 0, 0));
    const float trees[][2] = {{14500, 13150}, {14650, 13230}, {14420, 12980},
                              {17150, 11980}, {17300, 12080}, {16950, 13300}};
    for (const auto& t : trees)
        level.objects.push_back(
            StaticObject(nullptr, kTreeMesh, t[0], TerrainHeight(t[0], t[1]) - 2, t[1], 0, 0));

    // smoke over the hangar's chimney, a flame at a camp fire beside the hangar
    {
        tools::SParticleSystemEntry smoke;
        smoke.type = 1;
        tools::SParticleSystemRecord r;
        r.rateMin = 7.0f;
        r.rateMax = 13.0f;
        r.maxParticles = 70;
        r.position[0] = hangarX + kChimneyTop[0];
        r.position[1] = TerrainHeight(hangarX, hangarZ) + kChimneyTop[1] + 1.0f;
        r.position[2] = hangarZ + kChimneyTop[2];
        r.material = TextureMaterial({"bilder\\smokepart.bmp"});
        smoke.record = r;
        level.particles.push_back(smoke);

        tools::SParticleSystemEntry flame;
        flame.type = 3;
        flame.flame = tools::SFlamePrefix{-11112, {0.0f, 1.0f, 0.0f}};
        tools::SParticleSystemRecord f;
        f.rateMin = 20.0f;
        f.rateMax = 30.0f;
        f.maxParticles = 30;
        const float fireX = hangarX - 170, fireZ = hangarZ + 60;
        f.position[0] = fireX;
        f.position[1] = TerrainHeight(fireX, fireZ) + 0.5f;
        f.position[2] = fireZ;
        f.material = TextureMaterial({"bilder\\flamme.bmp"});
        flame.record = f;
        level.particles.push_back(flame);
    }

    if (!tools::SaveLevelFile(out.DiskPath("data\\level.vlv").c_str(), level, tools::kLevelEntryName, true))
        out.Fail("cannot write data\\level.vlv");
}

// A map of the whole world with the course on it, for looking at the layout (north is up).
void PreviewMap(Output& out, const HeightGrid& grid)
{
    constexpr int N = 768;
    Canvas c(N, N);
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
        {
            const double x = (i + 0.5) / N * kWorldSize, z = (N - j - 0.5) / N * kWorldSize;
            double gx, gz;
            Rgba g = GroundColour(grid, x, z);
            if (grid.Sample(x, z, gx, gz) < kWaterLevel)
                g = Mix(g, Hex(0x2A6A9A), 0.7);
            c.At(i, j) = g;
        }
    auto px = [](double x) { return x / kWorldSize * N; };
    auto pz = [](double z) { return (1 - z / kWorldSize) * N; };
    double lx = px(kStart[0]), lz = pz(kStart[2]);
    for (const RingPlacement& r : RingCourse())
    {
        c.Line(lx, lz, px(r.x), pz(r.z), 1.5, {1, 1, 1, 0.7});
        lx = px(r.x);
        lz = pz(r.z);
        c.Disc(lx, lz, 5, Hex(0xFF8A10), 1);
        c.Line(lx - 7 * std::cos(r.yaw), lz - 7 * std::sin(r.yaw), lx + 7 * std::cos(r.yaw),
               lz + 7 * std::sin(r.yaw), 2, Hex(0xFFFF40));
    }
    c.Line(lx, lz, px(kRunwayCentre[0]), pz(kRunwayCentre[2]), 1.5, {1, 1, 1, 0.7});
    out.Preview("map", c);
}

} // namespace

void WriteWorld(Output& out)
{
    const HeightGrid grid;
    if (out.Previewing())
        PreviewMap(out, grid);
    for (int pz = 0; pz < kPagesPerSide; ++pz)
        for (int px = 0; px < kPagesPerSide; ++px)
            WritePageTexture(out, grid, px, pz);
    WriteDetailAndWater(out);
    WriteTerrain(out);
    WriteLevel(out);
}

} // namespace datagen
