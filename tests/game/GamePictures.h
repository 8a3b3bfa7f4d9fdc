#pragma once
// Pictures the game's pixel tests put in place of the data set's: plain squares and a font sheet
// whose characters show as distinct boxes.

#include <cstdint>
#include <vector>

#include "engine/gui/CVGuiFont.h"
#include "tools/ImageWriters.h"

namespace game_test
{

inline std::vector<uint8_t> PlainBmp(uint32_t size, uint32_t colour)
{
    tools::BmpImage image;
    image.width = image.height = size;
    image.pixels.assign(size * size, colour);
    return tools::WriteBmp(image);
}

// A 256 x 256 character sheet whose glyphs are as wide as a real font's (11 to 18 texels of a
// 25-texel cell): an outline box with a bar at a height of the character's own, so that a text
// shows as a row of distinct boxes.
inline std::vector<uint8_t> BoxFontBmp()
{
    constexpr uint32_t kSheet = 256;
    tools::BmpImage image;
    image.width = image.height = kSheet;
    image.pixels.assign(kSheet * kSheet, 0x000000);
    for (int row = 0; row < CVGuiFont::kRows; ++row)
        for (int column = 0; column < CVGuiFont::kColumns; ++column)
        {
            const unsigned char c = CVGuiFont::CharacterAt(column, row);
            if (!c)
                continue;
            const int x0 = static_cast<int>(column * 0.1 * kSheet) + 2;
            const int y0 = static_cast<int>(row * 0.125 * kSheet) + 3;
            const int w = 11 + c % 8, h = 26;
            const int bar = 4 + c % 19;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                {
                    const bool edge = y < y0 + 3 || y >= y0 + h - 3 || x < x0 + 3 || x >= x0 + w - 3;
                    const bool across = y >= y0 + bar && y < y0 + bar + 3;
                    if (edge || across)
                        image.pixels[y * kSheet + x] = 0xFFFFFF;
                }
        }
    return tools::WriteBmp(image);
}

} // namespace game_test
