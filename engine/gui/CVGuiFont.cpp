// CVGuiFont: loading a character sheet, keying out its background and measuring its glyphs.

#include "engine/gui/CVGuiFont.h"

#include <cstddef> // Required for: ptrdiff_t
#include <cstring> // Required for: std::memcpy, std::memset

#include "engine/scene/CVMaterial.h"        // Required for: CVMaterial
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVTexture.h"         // Required for: CVTexture, SetTextureAlpha16
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "foundation/NameCompare.h"         // Required for: SameNameIgnoringCase

namespace
{
// The sheet's cells row by row; the last cell of the last row is empty.
constexpr char kSheet[CVGuiFont::kRows][CVGuiFont::kColumns + 1] = {
    "ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn",
    "opqrstuvwx", "yz01234567", "89.:,;()[]", "/*+-%!?=@",
};

uint16_t Texel16(const gfx::LockedRect& sheet, int x, int y)
{
    uint16_t texel = 0;
    std::memcpy(&texel,
                static_cast<const uint8_t*>(sheet.pBits) + static_cast<ptrdiff_t>(y) * sheet.Pitch + x * 2,
                2);
    return texel;
}
} // namespace

CVGuiFont::CVGuiFont()
{
    std::memset(glyphs, 0, sizeof(glyphs));
}

unsigned char CVGuiFont::CharacterAt(int column, int row)
{
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
        return 0;
    return static_cast<unsigned char>(kSheet[row][column]); // the empty cell reads the terminator
}

int CVGuiFont::Init(const char* fileName)
{
    gfx::Material d3dMaterial{};
    d3dMaterial.Ambient = {2.5f, 2.5f, 2.5f, 1.0f}; // times the light's ambient 0.4: full white
    material = g_MaterialManager.AddMaterial(&d3dMaterial, fileName, gfx::Format::A4R4G4B4, 0, 0);

    CVTexture* sheetTexture = material ? material->GetTexture(0) : nullptr;
    gfx::Texture* texture = sheetTexture ? sheetTexture->texture : nullptr;
    if (!texture)
    {
        g_EngineLog.Printf("FEHLER in CVGuiFont::Init(): konnte Datei %s nicht laden!",
                           fileName ? fileName : "(null)");
        g_MaterialManager.ReleaseMaterial(material);
        material = nullptr;
        return 0;
    }

    gfx::SurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    const int width = static_cast<int>(desc.Width);
    const int height = static_cast<int>(desc.Height);
    // The sheet is read as 16-bit texels, a level row per texel row. A texture shared under the
    // sheet's name in another layout (a Dxt1 level has a row per four) is not read past its level;
    // SetTextureAlpha16 reports its format.
    const gfx::LevelLayout level = gfx::TextureLevelLayout(desc.Format, desc.Width, desc.Height);
    const bool readable = level.rows == desc.Height && level.pitch >= uint64_t(desc.Width) * 2;

    gfx::LockedRect locked{};
    uint32_t colourKey = 0;
    if (readable && gfx::Succeeded(texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly)))
    {
        if (locked.pBits)
            colourKey = Texel16(locked, 0, 0);
        texture->UnlockRect(0);
    }
    SetTextureAlpha16(0, texture, colourKey);

    if (readable && gfx::Succeeded(texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly)))
    {
        if (locked.pBits)
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                    if (const unsigned char c = CharacterAt(column, row))
                        ScanGlyph(column, row, width, height, locked, glyphs[c]);
        texture->UnlockRect(0);
    }

    name = sheetTexture->fileName;
    return 1;
}

int CVGuiFont::ScanGlyph(int column, int row, int width, int height, const gfx::LockedRect& sheet,
                         SGlyph& glyph)
{
    const int x0 = static_cast<int>(column * 0.1 * width);
    const int cellWidth = static_cast<int>(0.1 * width);
    const int x1 = x0 + cellWidth;
    const int y0 = static_cast<int>(row * 0.125 * height);
    const int y1 = y0 + static_cast<int>(0.125 * height);

    auto columnHasInk = [&](int x)
    {
        for (int y = y0; y < y1; ++y)
            if ((Texel16(sheet, x, y) >> 12) != 0)
                return true;
        return false;
    };

    int first = -1;
    int last = -1;
    for (int x = x0; x < x1; ++x)
    {
        const bool ink = columnHasInk(x);
        if (first < 0)
        {
            if (!ink)
                continue;
            first = x;
            if (x == x1 - 1)
            {
                last = x;
                break;
            }
        }
        else if (!ink || x == x1 - 1)
        {
            last = x; // a character whose ink reaches the cell's edge loses its last column
            break;
        }
    }

    if (first < 0)
    {
        glyph = SGlyph{};
        return 0;
    }
    glyph.uLeft = static_cast<float>(first) / static_cast<float>(width);
    glyph.vTop = static_cast<float>(y0) / static_cast<float>(height);
    glyph.uRight = static_cast<float>(last) / static_cast<float>(width);
    glyph.vBottom = static_cast<float>(y1) / static_cast<float>(height);
    glyph.width = (glyph.uRight - glyph.uLeft) * static_cast<float>(cellWidth);
    return 1;
}

int CVGuiFont::IsName(const char* fileName) const
{
    return foundation::SameNameIgnoringCase(name, fileName) ? 1 : 0;
}

void CVGuiFont::Release()
{
    if (refCount > 0)
    {
        const char* textureName = material ? material->GetTextureName(0) : nullptr;
        g_EngineLog.Printf("WARN in %s: Font \"%s\" still referred %i times!", "CVGuiFont::Release",
                           textureName ? textureName : "(null)", static_cast<int>(refCount));
    }
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    name = nullptr;
}
