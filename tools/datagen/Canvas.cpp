// Painting helpers and FreeType text (see Canvas.h).

#include "tools/datagen/Canvas.h"

#include <algorithm> // Required for: std::clamp, std::max, std::min
#include <cmath>     // Required for: sqrt, lround

#include <ft2build.h>
#include FT_FREETYPE_H

namespace datagen
{

// Paints onto a row-major grid of floating-point Rgba texels and sets text on it with FreeType.
// Blend is the one place a colour lands on a texel: FillRect, Disc and Line each scan a padded
// bounding box, work out a 0..1 coverage per texel and pass it to Blend, which drops texels
// outside the picture. ToPixels and Half read the grid back as packed 8-bit texels or as a
// box-filtered half-size canvas. TextFace opens a FreeType library and face in its constructor and
// frees them in its destructor. Render rasterises one character, and TextWidth and Draw render
// each character of a string again while moving a pen.
Canvas::Canvas(int width_, int height_, Rgba fill)
    : width(width_), height(height_), pixels(static_cast<size_t>(width_) * height_, fill)
{
}

void Canvas::Blend(int x, int y, const Rgba& c, double t)
{
    // Clipping lives here, so the shape painters may hand over texels beyond the edges, including
    // negative coordinates.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    // The effective opacity is the coverage times the colour's own alpha; for example, t = 0.5 and
    // c.a = 0.8 give a = 0.4, so a channel at 0 painted with 1 becomes 0.4.
    const double a = std::clamp(t * c.a, 0.0, 1.0);
    Rgba& p = At(x, y);
    p.r += (c.r - p.r) * a;
    p.g += (c.g - p.g) * a;
    p.b += (c.b - p.b) * a;
    // Alpha accumulates in the manner of "over" and does not drop while both alphas stay in 0..1:
    // for example, p.a = 0.5 with a = 0.4 gives 0.7.
    p.a = p.a + (1 - p.a) * a;
}

void Canvas::FillRect(double x0, double y0, double x1, double y1, const Rgba& c)
{
    // Floor and ceil take in texels that are only partly covered, and the clamps keep the loops
    // inside the picture; a rectangle with x0 == x1 on a whole number gives an empty loop.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(width, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(height, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x)
        {
            // partial coverage at the edges keeps thin marks even
            const double cx = std::min(x + 1.0, x1) - std::max(static_cast<double>(x), x0);
            // Overlap of the texel with the rectangle on each axis: for x0 = 2.25 and x1 = 2.75,
            // texel 2 gets min(3, 2.75) - max(2, 2.25) = 0.5.
            const double cy = std::min(y + 1.0, y1) - std::max(static_cast<double>(y), y0);
            Blend(x, y, c, std::clamp(cx, 0.0, 1.0) * std::clamp(cy, 0.0, 1.0));
        }
}

void Canvas::Disc(double cx, double cy, double radius, const Rgba& c, double soft)
{
    // The box reaches radius + soft beyond the centre, which is wide enough for the whole rim
    // ramp.
    const int x0 = static_cast<int>(std::floor(cx - radius - soft)),
              x1 = static_cast<int>(std::ceil(cx + radius + soft));
    const int y0 = static_cast<int>(std::floor(cy - radius - soft)),
              y1 = static_cast<int>(std::ceil(cy + radius + soft));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
            // A linear ramp across the rim: 1 where d is at most radius - soft/2, 0.5 exactly at
            // the radius, 0 from radius + soft/2. With radius 3, soft 1 and d = 3.25, t is 0.25. A
            // soft of 0 is raised to 1e-6, which gives an almost hard edge instead of a division
            // by zero.
            const double t = std::clamp((radius - d) / std::max(soft, 1e-6) + 0.5, 0.0, 1.0);
            if (t > 0)
                Blend(x, y, c, t);
        }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double w, const Rgba& c)
{
    const double r = w / 2;
    // Padding by r + 1 covers the half-texel ramp at the edge and the round caps.
    const int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - r - 1)),
              bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + r + 1));
    const int by0 = static_cast<int>(std::floor(std::min(y0, y1) - r - 1)),
              by1 = static_cast<int>(std::ceil(std::max(y0, y1) + r + 1));
    // The lower bound on len2 stops a division by zero when both ends coincide; t then clamps to 0
    // and the line is drawn as a disc around (x0, y0).
    const double dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-9);
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x)
        {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // Projects the texel centre onto the segment and clamps it to the ends, so the
            // distance near the ends is measured to an endpoint, which makes the ends round.
            const double t = std::clamp((px * dx + py * dy) / len2, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            const double d = std::sqrt(ex * ex + ey * ey);
            // Coverage fades over one texel around the distance r: with w = 4, so r = 2, a texel
            // centre at d = 2 gets 0.5.
            const double cov = std::clamp(r - d + 0.5, 0.0, 1.0);
            if (cov > 0)
                Blend(x, y, c, cov);
        }
}

std::vector<uint32_t> Canvas::ToPixels() const
{
    std::vector<uint32_t> out(pixels.size());
    // Each channel is clamped to 0..1 and rounded to 0..255; for example, 0.5 becomes
    // lround(127.5) = 128.
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const Rgba& p = pixels[i];
        // The bytes are packed as 0xAARRGGBB, the format the image writers take.
        out[i] = byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
    }
    return out;
}

Canvas Canvas::Half() const
{
    // Integer division drops the last column or row of an odd-sized picture. The default fill is
    // overwritten, because every output texel is assigned below.
    Canvas out(width / 2, height / 2);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            Rgba s{0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
            {
                // k = 0..3 picks the 2×2 block (0,0), (1,0), (0,1), (1,1) through its low bit and
                // its high bit.
                const Rgba& p = At(2 * x + (k & 1), 2 * y + (k >> 1));
                s.r += p.r / 4;
                s.g += p.g / 4;
                s.b += p.b / 4;
                s.a += p.a / 4;
            }
            out.At(x, y) = s;
        }
    return out;
}

TextFace::TextFace(const std::string& fontFile)
{
    // If either FreeType call fails, the object keeps whatever succeeded: a null face makes Ok()
    // false, while a library that was set is still freed by the destructor.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return;
    library = lib;
    FT_Face f = nullptr;
    if (FT_New_Face(lib, fontFile.c_str(), 0, &f) != 0)
        return;
    face = f;
}

TextFace::~TextFace()
{
    if (face)
        FT_Done_Face(static_cast<FT_Face>(face));
    if (library)
        FT_Done_FreeType(static_cast<FT_Library>(library));
}

TextFace::Glyph TextFace::Render(unsigned char c, int pixelSize, bool mono, double xScale)
{
    Glyph g;
    // Without a face the glyph is all zeros, so Draw paints nothing and the pen does not move.
    if (!face)
        return g;
    FT_Face f = static_cast<FT_Face>(face);
    // The size and transform are set again on every call, so a call never inherits the settings of
    // an earlier call.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
    // 16.16 fixed-point matrix that scales only x: xScale 0.8 gives lround(52428.8) = 52429, and
    // 0x10000 keeps y at 1.0.
    FT_Matrix m{static_cast<FT_Fixed>(std::lround(xScale * 65536.0)), 0, 0, 0x10000};
    FT_Set_Transform(f, &m, nullptr);
    const FT_Int32 flags =
        FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(f, c, flags) != 0)
        return g;
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    // FreeType advances are in 26.6 fixed point, and adding 32 before the shift rounds to the
    // nearest texel: 1000 becomes (1032 >> 6) = 16.
    g.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
        {
            // The row start uses the bitmap's pitch, not its width, because rows may carry padding
            // bytes.
            const unsigned char* row = bm.buffer + y * bm.pitch;
            uint8_t v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
                v = row[x];
            g.coverage[static_cast<size_t>(y) * g.width + x] = v;
        }
    return g;
}

int TextFace::TextWidth(const std::string& text, int pixelSize, double xScale)
{
    int w = 0;
    for (unsigned char c : text)
        w += Render(c, pixelSize, false, xScale).advance;
    return w;
}

void TextFace::Draw(Canvas& canvas, const std::string& text, int x, int y, int pixelSize, const Rgba& colour,
                    double xScale)
{
    int pen = x;
    for (unsigned char c : text)
    {
        // Draw always renders anti-aliased; the mono path of Render is not used here.
        const Glyph g = Render(c, pixelSize, false, xScale);
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
            {
                const uint8_t v = g.coverage[static_cast<size_t>(gy) * g.width + gx];
                if (v)
                    canvas.Blend(pen + g.left + gx, y - g.top + gy, colour, v / 255.0);
            }
        pen += g.advance;
    }
}

} // namespace datagen
