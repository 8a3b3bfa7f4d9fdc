// The pictures of the data set: the glyph sheet, the title and highscore pictures, the cloud sky,
// the particle and explosion sprites and the shadow blob. The terrain's own textures are painted
// with the terrain (World.cpp), which knows its heights.

#include <algorithm> // Required for: std::clamp, std::max
#include <cmath>     // Required for: sin, cos, sqrt, pow, atan2
#include <cstdio>    // Required for: snprintf

#include "tools/CloudSky.h"
#include "tools/Dxt1Encoder.h"
#include "tools/ImageWriters.h"
#include "tools/datagen/Canvas.h"
#include "tools/datagen/DataSet.h"
#include "tools/datagen/Noise.h"

namespace datagen
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

void WriteBmp24(Output& out, const std::string& gamePath, const Canvas& canvas)
{
    tools::BmpImage image;
    image.width = static_cast<uint32_t>(canvas.Width());
    image.height = static_cast<uint32_t>(canvas.Height());
    image.bitsPerPixel = 24;
    image.pixels = canvas.ToPixels();
    out.Write(gamePath, tools::WriteBmp(image));
    out.Preview(gamePath.substr(gamePath.find_last_of('\\') + 1), canvas);
}

void WriteDds32(Output& out, const std::string& gamePath, const Canvas& canvas)
{
    const std::vector<uint32_t> pixels = canvas.ToPixels();
    out.Write(gamePath, tools::WriteDds(static_cast<uint32_t>(canvas.Width()),
                                        static_cast<uint32_t>(canvas.Height()), 21, pixels));
    out.Preview(gamePath.substr(gamePath.find_last_of('\\') + 1), canvas);
}

// ---------------------------------------------------------------------------------------------
// Glyph sheet: 10 × 8 cells of the 79 characters, one-bit ink on black.

const char kSheetCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.:,;()[]/*+-%!?=@";

void WriteFontSheet(Output& out, const Settings& settings)
{
    constexpr int W = 256, H = 256;
    const int cellW = static_cast<int>(0.1 * W);   // 25, as the loader measures
    const int cellH = static_cast<int>(0.125 * H); // 32
    Canvas sheet(W, H, {0, 0, 0, 1});
    TextFace face(settings.fontFile);
    if (!face.Ok())
    {
        out.Fail("cannot open the font " + settings.fontFile);
        return;
    }
    constexpr int kPixelSize = 23;
    constexpr int kBaseline = 24; // in the cell, from its top
    const int maxInk = cellW - 3; // never up to the cell's last column
    for (int i = 0; kSheetCharacters[i]; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(kSheetCharacters[i]);
        const int column = i % 10, row = i / 10;
        const int x0 = static_cast<int>(column * 0.1 * W);
        const int y0 = static_cast<int>(row * 0.125 * H);
        TextFace::Glyph g = face.Render(c, kPixelSize, true);
        if (g.width > maxInk)
            g = face.Render(c, kPixelSize, true, static_cast<double>(maxInk) / g.width);
        // Ink columns must run unbroken, or the loader would cut the character at the gap.
        std::vector<int> columnInk(static_cast<size_t>(g.width), 0);
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.coverage[static_cast<size_t>(gy) * g.width + gx])
                    columnInk[gx] = 1;
        int firstInk = -1, lastInk = -1;
        for (int gx = 0; gx < g.width; ++gx)
            if (columnInk[gx])
            {
                if (firstInk < 0)
                    firstInk = gx;
                lastInk = gx;
            }
        if (firstInk < 0)
        {
            out.Fail(std::string("glyph without ink: ") + static_cast<char>(c));
            continue;
        }
        for (int gx = firstInk; gx <= lastInk; ++gx)
            if (!columnInk[gx])
            {
                out.Fail(std::string("glyph with a gap: ") + static_cast<char>(c));
                break;
            }
        const int inkWidth = lastInk - firstInk + 1;
        const int left = x0 + 1 + (maxInk - inkWidth) / 2 * 0; // characters start at the cell's left
        for (int gy = 0; gy < g.height; ++gy)
        {
            const int y = y0 + kBaseline - g.top + gy;
            if (y < y0 || y >= y0 + cellH)
                continue; // keeps every cell's ink inside its own rows
            for (int gx = firstInk; gx <= lastInk; ++gx)
                if (g.coverage[static_cast<size_t>(gy) * g.width + gx])
                    sheet.At(left + gx - firstInk, y) = {1, 1, 1, 1};
        }
    }
    WriteBmp24(out, "bilder\\arslefnt.bmp", sheet);
}

// ---------------------------------------------------------------------------------------------
// Sky colours shared by the sky box and the title picture.

const Rgba kZenith = Hex(0x2F6FD0);
const Rgba kHorizon = Hex(0xB4D2F0); // the level's fog colour

Rgba SkyColour(double x, double y, double z)
{
    const double len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    Rgba c;
    if (y >= 0)
        c = Mix(kHorizon, kZenith, std::pow(y, 0.55));
    else
        c = kHorizon; // below the horizon the sky is the fog's colour, so the far edge of the ground melts
                      // into it
    // a soft sun glow high in the south-east
    const double sx = 0.55, sy = 0.5, sz = 0.67;
    const double sl = std::sqrt(sx * sx + sy * sy + sz * sz);
    const double cosSun = (x * sx + y * sy + z * sz) / sl;
    c = Mix(c, Hex(0xFFF6DC),
            0.55 * std::pow(std::max(0.0, cosSun), 60.0) + 0.2 * std::pow(std::max(0.0, cosSun), 6.0));
    c = Mix(c, {1, 1, 1, 1}, std::pow(std::max(0.0, cosSun), 900.0));
    if (y > -0.05)
    {
        // Clouds from 3D noise on the direction itself, so neighbouring faces meet without a seam.
        const double k = 2.6;
        double n = Fbm3(x * k + 10, y * k * 1.6 + 3, z * k + 7, 4711, 6);
        const double cover = SmoothStep(0.50, 0.68, n);
        const double horizonFade = SmoothStep(-0.02, 0.18, y);
        const double density = cover * horizonFade;
        if (density > 0)
        {
            const double shade = Fbm3(x * k * 2 + 40, y * k * 2 + 17, z * k * 2 + 23, 99, 4);
            const double light = 0.82 + 0.25 * shade - 0.12 * cover;
            const Rgba cloud = Mix(Hex(0x9FAFC4), {1, 1, 1, 1}, Clamp01(light));
            c = Mix(c, cloud, Clamp01(density * 1.1));
        }
    }
    c.a = 1;
    return c;
}

// Directions of the texel centres of each sky face, as the engine lays the faces out.
void FaceDirection(int face, double u, double v, double& x, double& y, double& z)
{
    switch (face)
    {
    case 0:
        x = -1, y = 1 - 2 * v, z = 1 - 2 * u;
        break; // right
    case 1:
        x = 1, y = 1 - 2 * v, z = 2 * u - 1;
        break; // left
    case 2:
        x = 2 * u - 1, y = 1, z = 1 - 2 * v;
        break; // up
    case 3:
        x = 1 - 2 * u, y = -1, z = 1 - 2 * v;
        break; // bottom
    case 4:
        x = 1 - 2 * u, y = 1 - 2 * v, z = 1;
        break; // front
    default:
        x = 2 * u - 1, y = 1 - 2 * v, z = -1;
        break; // back
    }
}

void WriteSky(Output& out)
{
    constexpr int N = 512;
    // The game makes its own sky box of the bitmaps while the level loads; the level's sky block
    // names the same faces as DXT1 files, which the flight keeps at an eighth of the memory.
    const char* names[6] = {"cloudsky1_RT.bmp", "cloudsky1_LF.bmp", "cloudsky1_UP.bmp",
                            "cloudsky1_BT.bmp", "cloudsky1_FR.bmp", "cloudsky1_BK.bmp"};
    for (int f = 0; f < 6; ++f)
    {
        Canvas face(N, N);
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
            {
                double x, y, z;
                FaceDirection(f, (i + 0.5) / N, (j + 0.5) / N, x, y, z);
                face.At(i, j) = SkyColour(x, y, z);
            }
        WriteBmp24(out, names[f], face);
        out.Write(tools::kCloudSkyFaces[f],
                  tools::WriteDdsBlocks(N, N, "DXT1", tools::EncodeDxt1(N, N, face.ToPixels())));
    }
}

// ---------------------------------------------------------------------------------------------
// Title picture: a sunny landscape with the plane, the game's name, and the menu labels in the
// rows where the selection bar stops.

void PaintLandscape(Canvas& c, double horizon, uint32_t seed)
{
    const int W = c.Width(), H = c.Height();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            // a view looking north-ish: screen x to azimuth, screen y to elevation
            const double az = (x / static_cast<double>(W) - 0.5) * 1.6;
            const double el = (horizon - y) / static_cast<double>(H) * 1.5;
            c.At(x, y) = SkyColour(std::sin(az), std::tan(el), std::cos(az));
        }
    // three ranges of hills, far to near
    const Rgba ranges[3] = {Hex(0x7E9DB5), Hex(0x5E9A56), Hex(0x3F8238)};
    for (int r = 0; r < 3; ++r)
    {
        for (int x = 0; x < W; ++x)
        {
            const double t = x / static_cast<double>(W);
            const double n = Fbm2(t * (3 + r * 2), r * 7.3, seed + r, 5);
            const double top = horizon + H * (0.02 + r * 0.08) - H * (0.10 - r * 0.02) * n * 1.4;
            for (int y = static_cast<int>(std::max(0.0, top)); y < H; ++y)
            {
                const double depth = (y - top) / H;
                Rgba g = ranges[r];
                if (r > 0)
                {
                    const double tex = Fbm2(x * 0.05, y * 0.08, seed + 50 + r, 3);
                    g = Mix(g, Hex(0x2F6A2C), 0.35 * tex + depth * 0.8);
                }
                c.Blend(x, y, g, Clamp01((y - top) + 0.5));
            }
        }
    }
}

// A side view of the light plane, nose to the right, centred at (cx, cy), `s` texels per unit.
void PaintPlane(Canvas& c, double cx, double cy, double s, double bank)
{
    auto P = [&](double x, double y, double& ox, double& oy)
    {
        ox = cx + (x * std::cos(bank) - y * std::sin(bank)) * s;
        oy = cy + (x * std::sin(bank) + y * std::cos(bank)) * s;
    };
    auto L = [&](double x0, double y0, double x1, double y1, double w, const Rgba& col)
    {
        double a, b, e, f;
        P(x0, y0, a, b);
        P(x1, y1, e, f);
        c.Line(a, b, e, f, w * s, col);
    };
    const Rgba red = Hex(0xD8362E), white = Hex(0xF4F1E8), dark = Hex(0x263646), glass = Hex(0x9CCBEA);
    L(-30, -1, 26, 0, 9, red);   // fuselage
    L(-30, -1, -36, -9, 3, red); // fin
    L(-34, -1, -24, -1, 2.6, white);
    L(-8, 2, 8, 2, 3.2, white);   // wing seen edge-on
    L(4, -4, 12, -3, 3.4, glass); // canopy
    L(27, -9, 27, 9, 1.4, dark);  // propeller
    c.Disc(cx + 27 * s * std::cos(bank), cy + 27 * s * std::sin(bank), 1.6 * s, dark, 1);
    L(-4, 5, -4, 9, 1.2, dark); // gear
    L(14, 4, 14, 9, 1.2, dark);
}

void DrawLabel(Canvas& c, TextFace& face, const std::string& text, int x, int baseline, int size)
{
    face.Draw(c, text, x + 2, baseline + 2, size, {0, 0, 0, 0.55});
    face.Draw(c, text, x, baseline, size, Hex(0xFFF4C8));
}

void WriteTitle(Output& out, const Settings& settings)
{
    constexpr int W = 512;
    Canvas c(W, W);
    PaintLandscape(c, W * 0.62, 1234);
    PaintPlane(c, W * 0.76, W * 0.30, 2.2, -0.12);
    TextFace bold(settings.fontFile);
    if (!bold.Ok())
    {
        out.Fail("cannot open the font " + settings.fontFile);
        return;
    }
    // the game's name at the top
    const std::string title = "Pelora 3D";
    const int titleSize = 72;
    const int tx = (W - bold.TextWidth(title, titleSize)) / 2;
    bold.Draw(c, title, tx + 4, 100 + 4, titleSize, {0.05, 0.1, 0.25, 0.6});
    bold.Draw(c, title, tx, 100, titleSize, Hex(0xFFE14D));
    const std::string subtitle = "Ringflug";
    const int sx = (W - bold.TextWidth(subtitle, 28)) / 2;
    bold.Draw(c, subtitle, sx + 2, 140 + 2, 28, {0.05, 0.1, 0.25, 0.5});
    bold.Draw(c, subtitle, sx, 140, 28, Hex(0xFFFFFF));
    // the menu: a calm panel behind the four rows the selection bar visits (GUI units × 5.12)
    auto gy = [](double v) { return v * 5.12; };
    c.FillRect(gy(3.9), gy(40.6), gy(51.0), gy(84.7), {0.05, 0.12, 0.22, 0.45});
    const double rows[4] = {42.0, 53.2, 64.4, 75.6};
    const int labelSize = 30;
    const char* labels[4] = {"Starten", nullptr, "Info", "Beenden"};
    for (int i = 0; i < 4; ++i)
    {
        const int baseline = static_cast<int>(gy(rows[i] + 7.7 / 2) + labelSize * 0.36);
        if (labels[i])
            DrawLabel(c, bold, labels[i], static_cast<int>(gy(8.5)), baseline, labelSize);
        else
        {
            // the row the selection skips: a dotted flight path with a small plane
            const double y = gy(rows[i] + 7.7 / 2);
            for (double x = gy(8.5); x < gy(40); x += 12)
                c.Disc(x, y + 3 * std::sin(x * 0.05), 2.2, Hex(0xFFF4C8, 0.8), 1);
            PaintPlane(c, gy(44), y, 0.45, 0.0);
        }
    }
    WriteBmp24(out, "bilder\\main.bmp", c);
    WriteBmp24(out, "bilder\\main256.bmp", c.Half());
}

void WriteScores(Output& out, const Settings& settings)
{
    constexpr int W = 512;
    Canvas c(W, W);
    PaintLandscape(c, W * 0.80, 777);
    PaintPlane(c, W * 0.86, W * 0.10, 1.4, -0.2);
    auto g = [](double v) { return v * 5.12; };
    // the table's panel: the title row at 28 and ten rows from 40 in steps of 5.4
    c.FillRect(g(12), g(24), g(95), g(96), {0.04, 0.08, 0.18, 0.55});
    for (int i = 0; i < 10; ++i)
        if (i % 2 == 0)
            c.FillRect(g(14), g(40 + i * 5.4), g(93), g(40 + i * 5.4 + 4.8), {1, 1, 1, 0.07});
    c.Line(g(14), g(37.5), g(93), g(37.5), 2, Hex(0xFFE14D, 0.8));
    TextFace bold(settings.fontFile);
    if (bold.Ok())
    {
        bold.Draw(c, "Bestenliste", static_cast<int>(g(14)) + 2, static_cast<int>(g(15)) + 2, 36,
                  {0, 0, 0, 0.5});
        bold.Draw(c, "Bestenliste", static_cast<int>(g(14)), static_cast<int>(g(15)), 36, Hex(0xFFE14D));
    }
    WriteBmp24(out, "bilder\\scores.bmp", c);
}

// ---------------------------------------------------------------------------------------------
// Sprites.

// An N x N sprite whose texels `shade` works out from the texel (x, y), its place (dx, dy) on the
// square from -1 to 1 and its distance r from the middle.
template <class Shade> Canvas RadialSprite(int N, Rgba background, Shade shade)
{
    Canvas c(N, N, background);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            const double dx = (x + 0.5) / N * 2 - 1, dy = (y + 0.5) / N * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            c.At(x, y) = shade(x, y, dx, dy, r);
        }
    return c;
}

void WriteSprites(Output& out)
{
    // Smoke multiplies what lies behind it: white is clear, the soft grey puff darkens.
    WriteBmp24(out, "bilder\\smokepart.bmp",
               RadialSprite(64, {1, 1, 1, 1},
                            [](int x, int y, double, double, double r) -> Rgba
                            {
                                const double puff = (1 - SmoothStep(0.2, 1.0, r)) *
                                                    (0.75 + 0.25 * Fbm2(x * 0.15, y * 0.15, 31, 3));
                                const double v = 1 - 0.45 * puff;
                                return {v, v, v * 1.0, 1};
                            }));
    // Flame sprite for the camp fire: a warm core, clear rim.
    WriteBmp24(out, "bilder\\flamme.bmp",
               RadialSprite(64, {1, 1, 1, 1},
                            [](int, int, double, double, double r) {
                                return Mix({1, 1, 1, 1}, Hex(0xFFB347), 1 - SmoothStep(0.0, 0.9, r));
                            }));
    // Shadow blob: black, alpha falling off from the middle.
    WriteDds32(out, "bilder\\schatten.dds",
               RadialSprite(64, {0, 0, 0, 0},
                            [](int, int, double, double, double r) -> Rgba {
                                return {0, 0, 0, 0.55 * (1 - SmoothStep(0.35, 1.0, r))};
                            }));
    // Debris: a small round chip; its colour comes from the particle.
    WriteDds32(out, "bilder\\expart.dds",
               RadialSprite(32, {1, 1, 1, 0},
                            [](int, int, double, double, double r) -> Rgba
                            {
                                const double v = 0.75 + 0.25 * (1 - r);
                                return {v, v, v, 1 - SmoothStep(0.55, 0.95, r)};
                            }));
    // Water splash: white spray with alpha; pale where the spray is thick.
    WriteDds32(out, "bilder\\watersplash.dds",
               RadialSprite(64, {1, 1, 1, 0},
                            [](int x, int y, double, double, double r)
                            {
                                const double spray = (1 - SmoothStep(0.3, 1.0, r)) *
                                                     SmoothStep(0.35, 0.7, Fbm2(x * 0.2, y * 0.2, 57, 3));
                                return Mix({1, 1, 1, 0}, {0.82, 0.9, 0.97, 1}, Clamp01(spray * 1.4));
                            }));
    // Explosion: eight frames of a fireball that swells, burns out and turns to smoke.
    for (int frame = 0; frame < 8; ++frame)
    {
        const double t = frame / 7.0;
        const double radius = 0.35 + 0.6 * std::sqrt(t);
        const Rgba clear = {0, 0, 0, 0};
        const Canvas c = RadialSprite(
            128, clear,
            [&](int, int, double dx, double dy, double r)
            {
                const double turb = Fbm3(dx * 3, dy * 3, t * 2.5, 321, 4);
                const double body = 1 - SmoothStep(radius * 0.55, radius, r + (turb - 0.5) * 0.45);
                if (body <= 0)
                    return clear;
                const double heat = Clamp01((1 - r / radius) * 1.6 * (1 - t * 0.8) + (turb - 0.5) * 0.6);
                Rgba col = Mix(Hex(0x3A2A22), Hex(0xE8471C), SmoothStep(0.05, 0.35, heat));
                col = Mix(col, Hex(0xFFB52E), SmoothStep(0.35, 0.65, heat));
                col = Mix(col, Hex(0xFFF7C9), SmoothStep(0.7, 0.95, heat));
                col.a = body * (1 - 0.75 * SmoothStep(0.5, 1.0, t));
                return col;
            });
        char name[32];
        std::snprintf(name, sizeof(name), "bilder\\exp%04d.dds", frame + 1);
        WriteDds32(out, name, c);
    }
}

} // namespace

void WriteImages(Output& out, const Settings& settings)
{
    WriteFontSheet(out, settings);
    WriteSky(out);
    WriteTitle(out, settings);
    WriteScores(out, settings);
    WriteSprites(out);
}

} // namespace datagen
