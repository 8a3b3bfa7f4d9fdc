#pragma once
// A floating-point RGBA picture to paint the generated images on, and text set with FreeType from
// a font file. Colours are linear 0..1 per channel; ToPixels() gives the 0xAARRGGBB texels that the
// image writers take, rows from the top.

#include <cstdint> // Required for: uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

namespace datagen
{

struct Rgba
{
    double r = 0, g = 0, b = 0, a = 1;
};

inline Rgba Mix(const Rgba& x, const Rgba& y, double t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline Rgba Hex(uint32_t rgb, double a = 1)
{
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

class Canvas
{
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 1});

    int Width() const { return width; }
    int Height() const { return height; }
    Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Paints colour c over the texel with coverage t (0..1) times c.a; outside texels are ignored.
    void Blend(int x, int y, const Rgba& c, double t = 1.0);
    void FillRect(double x0, double y0, double x1, double y1, const Rgba& c);
    // A disc with a soft rim `soft` texels wide.
    void Disc(double cx, double cy, double radius, const Rgba& c, double soft = 1.0);
    // A line `width` texels thick with round ends.
    void Line(double x0, double y0, double x1, double y1, double width, const Rgba& c);

    std::vector<uint32_t> ToPixels() const;
    // The picture halved in both directions (box filter).
    Canvas Half() const;

private:
    int width, height;
    std::vector<Rgba> pixels;
};

// Text from a TrueType file. Glyph bitmaps are either anti-aliased (coverage) or one bit per texel.
class TextFace
{
public:
    explicit TextFace(const std::string& fontFile);
    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    bool Ok() const { return face != nullptr; }

    struct Glyph
    {
        int width = 0, height = 0;     // bitmap size
        int left = 0, top = 0;         // offset of the bitmap from the pen, top above the baseline
        int advance = 0;               // pen advance in texels
        std::vector<uint8_t> coverage; // width × height, 0..255
    };
    // The glyph of one 8-bit character (Windows-1252 up to 0x7F is ASCII), at `pixelSize` texels
    // per em, squeezed horizontally by `xScale`.
    Glyph Render(unsigned char c, int pixelSize, bool mono, double xScale = 1.0);

    // Pen advance of a whole ASCII text.
    int TextWidth(const std::string& text, int pixelSize, double xScale = 1.0);
    // Draws ASCII text with its baseline at y, starting at x.
    void Draw(Canvas& canvas, const std::string& text, int x, int y, int pixelSize, const Rgba& colour,
              double xScale = 1.0);

private:
    void* library = nullptr; // FT_Library
    void* face = nullptr;    // FT_Face
};

} // namespace datagen
