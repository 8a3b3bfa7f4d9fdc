#pragma once
// Fixtures for the GUI tests: the recording device as g_pD3DDevice, the engine log in a temporary
// working folder, a character sheet written as a BMP, and helpers to read back log lines and calls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/gui/CVGuiFont.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/gui/CVGuiPage.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/support/EngineFixture.h"
#include "tools/ImageWriters.h"

namespace gui_test
{

constexpr const char* kFontFile = "bilder\\font.bmp";
constexpr uint32_t kSheetSize = 64;        // 10 x 8 cells of 6 (or 7) x 8 texels
constexpr uint32_t kBackground = 0x000000; // the top-left texel's colour
constexpr uint32_t kInk = 0xFFFFFF;

inline int CellLeft(int column, int width)
{
    return static_cast<int>(column * 0.1 * width);
}
inline int CellTop(int row, int height)
{
    return static_cast<int>(row * 0.125 * height);
}

// A 64 x 64 sheet in which the character of cell (column, row) has `InkColumns` columns of ink,
// starting one texel right of the cell's left edge, over the cell's full height but for a gap of
// background in its third texel row (kGapRow).
constexpr int kGapRow = 2;

inline int InkColumns(int column, int row)
{
    return 1 + (column + row) % 4;
}

inline std::vector<uint8_t> SheetBmp()
{
    tools::BmpImage image;
    image.width = kSheetSize;
    image.height = kSheetSize;
    image.pixels.assign(kSheetSize * kSheetSize, kBackground);
    for (int row = 0; row < CVGuiFont::kRows; ++row)
        for (int column = 0; column < CVGuiFont::kColumns; ++column)
        {
            if (!CVGuiFont::CharacterAt(column, row))
                continue;
            const int x0 = CellLeft(column, kSheetSize) + 1;
            const int y0 = CellTop(row, kSheetSize);
            for (int y = y0; y < y0 + 8; ++y)
                if (y != y0 + kGapRow)
                    for (int x = x0; x < x0 + InkColumns(column, row); ++x)
                        image.pixels[y * kSheetSize + x] = kInk;
        }
    return tools::WriteBmp(image);
}

using test_support::ReadFileBytes;

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class GuiTest : public test_support::EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_gui_"));
        WriteFileBytes("bilder/font.bmp", SheetBmp());

        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVTexture::ResetTextureCache();
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        g_GuiManager.Release();
        EXPECT_EQ(CountLog("WARN in "), 0);
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseRecordingDevice();
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
        CloseFolderAndLog();
    }

    // A placed text of the test font, on the current page (if any).
    static CVGuiObject* Text(float x, float y, float z, int maxChars, int useMatrix = 0, float scaleX = 1,
                             float scaleY = 1)
    {
        return g_GuiManager.AddText(x, y, z, scaleX, scaleY, maxChars, kFontFile, useMatrix, 0);
    }

    static CVGuiObject* Image(float x, float y, float z, float w = 10, float h = 10)
    {
        return g_GuiManager.AddImage(x, y, w, h, SUVRect{0, 0, 1, 1}, nullptr, nullptr, z, 0xFFFFFFFFu, 0);
    }

};

} // namespace gui_test
