// GUI fonts: measuring glyphs on a sheet in memory, loading a sheet from a file with its background
// keyed out, sharing fonts by name and the failed load.

#include "tests/engine/gui/GuiTestSupport.h"

#include <cstring>

using namespace gui_test;

namespace
{
// A 16-bit A4R4G4B4 sheet in memory, with rows wider than the texels to show the pitch is used.
struct Sheet16
{
    static constexpr int kPadding = 3; // texels of padding at each row's end

    Sheet16(int w, int h) : width(w), height(h), texels(static_cast<size_t>((w + kPadding) * h), 0x0FFF) {}

    void Ink(int x, int y) { texels[static_cast<size_t>(y * (width + kPadding) + x)] = 0xF123; }
    gfx::LockedRect Locked() { return {(width + kPadding) * 2, texels.data()}; }

    int width, height;
    std::vector<uint16_t> texels; // alpha 0 background
};

struct ScanCase
{
    const char* name;
    std::vector<int> inkColumns; // offsets from the cell's left edge that hold ink
    int expected;                // result of ScanGlyph
    int first, last;             // expected offsets of the first inked and the closing column
};

class ScanGlyphTest : public ::testing::TestWithParam<ScanCase>
{
};
} // namespace

// Cell (3, 2) of a 64 x 64 sheet spans x 19..24 and y 16..23 (cell width 6).
TEST_P(ScanGlyphTest, MeasuresTheInkFromTheFirstInkedColumnToTheFirstGap)
{
    const ScanCase& c = GetParam();
    Sheet16 sheet(64, 64);
    const int x0 = 19, y0 = 16;
    for (int offset : c.inkColumns)
        sheet.Ink(x0 + offset, y0 + 7); // one texel in the cell's last row is enough
    // Ink in the cells around must not count.
    sheet.Ink(x0 - 1, y0);
    sheet.Ink(x0 + 2, y0 - 1);
    sheet.Ink(x0 + 2, y0 + 8);

    SGlyph glyph{1, 1, 1, 1, 1};
    ASSERT_EQ(CVGuiFont::ScanGlyph(3, 2, 64, 64, sheet.Locked(), glyph), c.expected);
    if (!c.expected)
    {
        EXPECT_EQ(glyph.uLeft, 0.0f);
        EXPECT_EQ(glyph.vTop, 0.0f);
        EXPECT_EQ(glyph.uRight, 0.0f);
        EXPECT_EQ(glyph.vBottom, 0.0f);
        EXPECT_EQ(glyph.width, 0.0f);
        return;
    }
    EXPECT_FLOAT_EQ(glyph.uLeft, (x0 + c.first) / 64.0f);
    EXPECT_FLOAT_EQ(glyph.uRight, (x0 + c.last) / 64.0f);
    EXPECT_FLOAT_EQ(glyph.vTop, 16 / 64.0f);
    EXPECT_FLOAT_EQ(glyph.vBottom, 24 / 64.0f);
    EXPECT_FLOAT_EQ(glyph.width, (c.last - c.first) / 64.0f * 6);
}

INSTANTIATE_TEST_SUITE_P(Cells, ScanGlyphTest,
                         ::testing::Values(ScanCase{"SingleColumnAtTheLeftEdge", {0}, 1, 0, 1},
                                           ScanCase{"ThreeColumnsInside", {2, 3, 4}, 1, 2, 5},
                                           ScanCase{"InkReachingTheLastColumnLosesIt", {3, 4, 5}, 1, 3, 5},
                                           ScanCase{"OnlyTheLastColumn", {5}, 1, 5, 5},
                                           ScanCase{"CutAtTheFirstGap", {0, 1, 3, 4}, 1, 0, 2},
                                           ScanCase{"EmptyCell", {}, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanGlyph, SheetsTooSmallForCellsGiveEmptyGlyphs)
{
    Sheet16 sheet(9, 7); // cell width and height truncate to 0
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 7; ++y)
            sheet.Ink(x, y);
    SGlyph glyph{};
    EXPECT_EQ(CVGuiFont::ScanGlyph(0, 0, 9, 7, sheet.Locked(), glyph), 0);
    EXPECT_EQ(glyph.width, 0.0f);
}

namespace
{
class GuiFont : public GuiTest
{
};
} // namespace

TEST_F(GuiFont, LoadsTheSheetKeysOutItsBackgroundAndMeasuresEveryCharacter)
{
    CVGuiFont* font = g_GuiManager.AddGuiFont(kFontFile);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->refCount, 1);
    ASSERT_NE(font->GetMaterial(), nullptr);
    EXPECT_STREQ(font->name, kFontFile);
    EXPECT_EQ(font->name, font->GetMaterial()->GetTexture(0)->fileName); // not a copy
    const gfx::Material& d3d = *font->GetMaterial()->d3dMaterial;
    EXPECT_EQ(d3d.Ambient, math::ColorF(2.5f, 2.5f, 2.5f, 1.0f));
    EXPECT_EQ(d3d.Diffuse, math::ColorF(0, 0, 0, 0));
    EXPECT_EQ(d3d.Power, 0.0f);

    // The sheet became A4R4G4B4 with a transparent background and opaque ink.
    gfx::Texture* texture = font->GetMaterial()->GetTexture(0)->texture;
    gfx::SurfaceDesc desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
    EXPECT_EQ(desc.Format, gfx::Format::A4R4G4B4);
    gfx::LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
    auto texel = [&](int x, int y)
    {
        uint16_t t;
        std::memcpy(&t, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2, 2);
        return t;
    };
    EXPECT_EQ(texel(0, 0) >> 12, 0);
    EXPECT_EQ(texel(1, 0), 0xFFFF);
    texture->UnlockRect(0);

    int measured = 0;
    for (int row = 0; row < CVGuiFont::kRows; ++row)
        for (int column = 0; column < CVGuiFont::kColumns; ++column)
        {
            const unsigned char c = CVGuiFont::CharacterAt(column, row);
            if (!c)
                continue;
            ++measured;
            const SGlyph* g = font->GetGlyph(static_cast<char>(c));
            const int first = CellLeft(column, kSheetSize) + 1;
            EXPECT_FLOAT_EQ(g->uLeft, first / 64.0f) << c;
            EXPECT_FLOAT_EQ(g->uRight, (first + InkColumns(column, row)) / 64.0f) << c;
            EXPECT_FLOAT_EQ(g->vTop, CellTop(row, kSheetSize) / 64.0f) << c;
            EXPECT_FLOAT_EQ(g->vBottom, (CellTop(row, kSheetSize) + 8) / 64.0f) << c;
            EXPECT_FLOAT_EQ(g->width, InkColumns(column, row) / 64.0f * 6) << c;
        }
    EXPECT_EQ(measured, 79);

    // Where the sheet's characters sit, and what has no cell.
    EXPECT_EQ(CVGuiFont::CharacterAt(0, 0), 'A');
    EXPECT_EQ(CVGuiFont::CharacterAt(6, 2), 'a');
    EXPECT_EQ(CVGuiFont::CharacterAt(2, 5), '0');
    EXPECT_EQ(CVGuiFont::CharacterAt(9, 6), ']');
    EXPECT_EQ(CVGuiFont::CharacterAt(8, 7), '@');
    EXPECT_EQ(CVGuiFont::CharacterAt(9, 7), 0);
    for (const char c : {'\xE4', '\xFC', ' ', '#', '\0', '\xFF'})
    {
        const SGlyph* g = font->GetGlyph(c);
        EXPECT_EQ(g->width, 0.0f);
        EXPECT_EQ(g->uLeft + g->vTop + g->uRight + g->vBottom, 0.0f);
    }
    g_GuiManager.ReleaseGuiFont(font);
}

// A texture already held under the sheet's name is taken whatever its format. A Dxt1 one has a
// level row per four texel rows: read as 16-bit texels row by row it would be read far past its end.
TEST_F(GuiFont, ASheetSharedAsDxt1IsNotReadAsSixteenBitTexels)
{
    gfx::Texture* blocks = nullptr;
    ASSERT_EQ(g_pD3DDevice->CreateTexture(kSheetSize, kSheetSize, 1, 0, gfx::Format::Dxt1, gfx::Pool::Managed,
                                          &blocks, nullptr),
              gfx::Result::Ok);
    CVTexture* shared = g_MaterialManager.AddTextureFromD3DTexture(blocks, kFontFile, 0);
    CVGuiFont* font = g_GuiManager.AddGuiFont(kFontFile);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetMaterial()->GetTexture(0), shared);
    EXPECT_EQ(CountLog("FEHLER in SetTextureAlpha16(): Texturformat muss D3DFMT_A4R4G4B4 sein!"), 1);
    EXPECT_EQ(font->GetGlyph('A')->width, 0.0f); // nothing measured
    g_GuiManager.ReleaseGuiFont(font);
    g_MaterialManager.ReleaseTexture(shared);
}

TEST_F(GuiFont, IsSharedByNameWhateverTheLetterCaseAndDeletedWithTheLastReference)
{
    CVGuiFont* a = g_GuiManager.AddGuiFont(kFontFile);
    CVGuiFont* b = g_GuiManager.AddGuiFont("BILDER\\Font.BMP");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(g_GuiManager.fonts.size(), 1u);
    EXPECT_EQ(a->IsName("bilder\\FONT.bmp"), 1);
    EXPECT_EQ(a->IsName("bilder\\font.bm"), 0);
    EXPECT_EQ(a->IsName("bilder\\font.bmpx"), 0);
    EXPECT_EQ(a->IsName(nullptr), 0);

    g_GuiManager.ReleaseGuiFont(a);
    EXPECT_EQ(g_GuiManager.fonts.size(), 1u);
    g_GuiManager.ReleaseGuiFont(nullptr);                          // ignored
    g_GuiManager.ReleaseGuiFont(reinterpret_cast<CVGuiFont*>(&b)); // not held: ignored
    g_GuiManager.ReleaseGuiFont(b);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    EXPECT_TRUE(g_MaterialManager.textures.empty());
}

TEST_F(GuiFont, AMissingSheetIsReportedAndGivesNoFont)
{
    EXPECT_EQ(g_GuiManager.AddGuiFont("bilder\\fehlt.bmp"), nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVGuiFont::Init(): konnte Datei bilder\\fehlt.bmp nicht laden!"), 1);
    EXPECT_EQ(
        CountLog(
            "FEHLER in CVGuiManager::AddGuiFont(): konnte Font von Datei bilder\\fehlt.bmp nicht erstellen"),
        1);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_TRUE(g_MaterialManager.materials.empty()); // the material went back

    // Every text of that font fails.
    EXPECT_EQ(g_GuiManager.AddText(0, 0, 0, 1, 1, 5, "bilder\\fehlt.bmp", 0, 0), nullptr);
    EXPECT_EQ(g_GuiManager.objects.count, 0);
}

TEST_F(GuiFont, AFontStillReferredAtShutdownIsReportedOnce)
{
    CVGuiFont* font = g_GuiManager.AddGuiFont(kFontFile);
    ASSERT_NE(font, nullptr);
    g_GuiManager.AddGuiFont(kFontFile);
    g_GuiManager.Release();
    EXPECT_EQ(CountLog("WARN in CVGuiFont::Release: Font \"bilder\\font.bmp\" still referred 2 times!"), 1);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    // The fixture expects a clean log; this warning is the point here.
    std::ofstream(folder_ / "log.txt", std::ios::trunc);
}
