// Loading textures from image files: through the texture library, which takes in a file found on
// disk but missing from it and saves itself, or straight from disk.

#include "tests/engine/material/MaterialTestSupport.h"

#include <algorithm> // Required for: std::replace
#include <fstream>   // Required for: std::ifstream
#include <iterator>  // Required for: std::istreambuf_iterator

#include "foundation/CVFileLib.h"
#include "tools/ImageWriters.h"

using namespace mat_test;

namespace
{
std::vector<uint8_t> SmallBmp(uint32_t colour = 0x00FF0000)
{
    tools::BmpImage image;
    image.width = 2;
    image.height = 2;
    image.pixels.assign(4, colour);
    return tools::WriteBmp(image);
}

class TextureLoad : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        g_pApplication = &app_;
    }
    ErrorApp app_;
};
} // namespace

// A library file that holds nothing: missing, or there but empty. Both are reported and then
// filled from disk.
class TextureEmptyLibrary : public TextureLoad, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TextureEmptyLibrary, ReportsThenFillsItselfFromDisk)
{
    std::filesystem::create_directories("data");
    if (GetParam())
        WriteFileBytes("data/textures.vfl", {});
    const std::vector<uint8_t> bmp = SmallBmp();
    WriteFileBytes("bilder/arslefnt.bmp", bmp);

    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");
    ASSERT_EQ(app_.codes, std::vector<int>{1});
    EXPECT_EQ(app_.texts[0],
              "FEHLER in CVMaterialManager::LoadTextureLibrary() beim Laden von data\\textures.vfl");
    EXPECT_EQ(CountLog("FEHLER in CVMaterialManager::LoadTextureLibrary() beim Laden von data\\textures.vfl"),
              1);

    CVTexture* first = g_MaterialManager.AddTexture("bilder\\arslefnt.bmp", gfx::Format::Unknown, 0);
    ASSERT_NE(first->texture, nullptr);
    EXPECT_STREQ(first->fileName, "bilder\\arslefnt.bmp");
    EXPECT_EQ(CountLog("INFO: CVTexture::LoadFromFile(.): Datei bilder\\arslefnt.bmp wurde zur Bibliothek "
                       "data\\textures.vfl hinzugefuegt."),
              1);

    // The library file now holds the image under the asked path.
    {
        CVFileLib saved;
        ASSERT_EQ(saved.Open("data/textures.vfl"), 1);
        ASSERT_EQ(saved.GetFileCount(), 1u);
        CVFileInMemory* entry = saved.ExtractFile("bilder\\arslefnt.bmp");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(entry->data, entry->data + entry->size), bmp);
        delete entry;
    }

    // Without the disk file and written in capitals, a unique load still finds the library entry
    // and takes nothing in.
    std::filesystem::remove("bilder/arslefnt.bmp");
    CVTexture* second = g_MaterialManager.AddTexture("BILDER\\ARSLEFNT.BMP", gfx::Format::Unknown, 1);
    EXPECT_NE(second, first);
    EXPECT_NE(second->texture, nullptr);
    EXPECT_STREQ(second->fileName, "BILDER\\ARSLEFNT.BMP");
    EXPECT_EQ(CountLog("INFO: "), 1);

    g_MaterialManager.ReleaseTexture(first);
    g_MaterialManager.ReleaseTexture(second);
    EXPECT_TRUE(g_MaterialManager.textures.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextureEmptyLibrary, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "EmptyFile" : "MissingFile"); });

TEST_F(TextureLoad, DamagedLibraryIsReportedAndNeverSavedOver)
{
    std::filesystem::create_directories("data");
    const std::vector<uint8_t> damaged = {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b', 'r', 'a', 'r', 'y'};
    WriteFileBytes("data/textures.vfl", damaged);
    WriteFileBytes("bilder/arslefnt.bmp", SmallBmp());

    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");
    EXPECT_EQ(app_.codes, std::vector<int>{1});
    EXPECT_EQ(
        CountLog("WARNUNG in CVMaterialManager::LoadTextureLibrary(): data\\textures.vfl ist beschaedigt"),
        1);

    // The texture still loads, from disk, and the damaged file keeps its bytes.
    CVTexture* texture = g_MaterialManager.AddTexture("bilder\\arslefnt.bmp", gfx::Format::Unknown, 0);
    EXPECT_NE(texture->texture, nullptr);
    EXPECT_EQ(CountLog("INFO: "), 0);
    std::ifstream in("data/textures.vfl", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), damaged);
    g_MaterialManager.ReleaseTexture(texture);
}

TEST_F(TextureLoad, ExistingLibraryIsUsedWithoutReport)
{
    std::filesystem::create_directories("data");
    {
        CVFileLib lib;
        const std::vector<uint8_t> bmp = SmallBmp();
        ASSERT_EQ(lib.AddFileFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), "bilder\\a.bmp", 9),
                  1);
        ASSERT_EQ(lib.Save("data/textures.vfl"), 1);
    }
    const std::string before = ReadFileBytes("data/textures.vfl");
    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");
    EXPECT_TRUE(app_.codes.empty());

    CVTexture* t = g_MaterialManager.AddTexture("bilder\\A.BMP", gfx::Format::A8R8G8B8, 0);
    ASSERT_NE(t->texture, nullptr);
    gfx::SurfaceDesc desc{};
    ASSERT_EQ(t->texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
    EXPECT_EQ(desc.Format, gfx::Format::A8R8G8B8);
    EXPECT_EQ(desc.Pool, gfx::Pool::Managed);
    EXPECT_EQ(ReadFileBytes("data/textures.vfl"), before);
    g_MaterialManager.ReleaseTexture(t);
}

// Loads that give no Direct3D texture: the texture has no name either, so it is never shared and
// the next request tries again.
struct FailedLoadCase
{
    const char* name;
    bool library;
    const char* path;   // "/": an absolute path to an image that exists
    const char* suffix; // the message is "...beim Laden von Datei <path>" + suffix
};

class TextureFailedLoad : public TextureLoad, public ::testing::WithParamInterface<FailedLoadCase>
{
};

TEST_P(TextureFailedLoad, LeavesAnEmptyTextureAndTheLibraryFileAlone)
{
    const FailedLoadCase& c = GetParam();
    std::filesystem::create_directories("data");
    // An entry whose bytes are no image.
    {
        CVFileLib lib;
        const uint8_t junk[16] = {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'};
        ASSERT_EQ(lib.AddFileFromMemory(junk, sizeof(junk), "bilder\\kaputt.bmp", 0), 1);
        ASSERT_EQ(lib.Save("data/textures.vfl"), 1);
    }
    const std::string before = ReadFileBytes("data/textures.vfl");
    WriteFileBytes(folder_ / "outside.bmp", SmallBmp());
    std::filesystem::create_directories("bilder"); // so that "bilder\\..\\outside.bmp" names it
    if (c.library)
        g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");

    const std::string path = std::string(c.path) == "/" ? (folder_ / "outside.bmp").string() : c.path;
    CVTexture* first = g_MaterialManager.AddTexture(path.c_str(), gfx::Format::Unknown, 0);
    EXPECT_EQ(first->texture, nullptr);
    EXPECT_EQ(first->fileName, nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVTexture::LoadFromFile(.): beim Laden von Datei " + path + c.suffix), 1);
    EXPECT_EQ(CountLog("INFO: "), 0);

    CVTexture* again = g_MaterialManager.AddTexture(path.c_str(), gfx::Format::Unknown, 0);
    EXPECT_NE(again, first);
    EXPECT_EQ(g_MaterialManager.textures.size(), 2u);
    EXPECT_EQ(ReadFileBytes("data/textures.vfl"), before);
    g_MaterialManager.ReleaseTexture(first);
    g_MaterialManager.ReleaseTexture(again);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureFailedLoad,
    ::testing::Values(
        FailedLoadCase{"NeitherInLibraryNorOnDisk", true, "bilder\\fehlt.bmp", " und speichern in der lib"},
        FailedLoadCase{"LibraryEntryIsNoImage", true, "bilder\\kaputt.bmp", " aus Bibliothek"},
        FailedLoadCase{"PathOutsideTheGameFolderIsNotTakenIn", true, "/", " und speichern in der lib"},
        FailedLoadCase{"MissingOnDiskWithoutLibrary", false, "bilder\\fehlt.bmp", ""},
        FailedLoadCase{"PathOutsideTheGameFolderWithoutLibrary", false, "/", ""},
        FailedLoadCase{"PathClimbingOutWithoutLibrary", false, "bilder\\..\\outside.bmp", ""}),
    [](const ::testing::TestParamInfo<FailedLoadCase>& info) { return std::string(info.param.name); });

TEST_F(TextureLoad, WithoutLibraryLoadsFromDisk)
{
    WriteFileBytes("bilder/himmel.bmp", SmallBmp());
    CVTexture* t = g_MaterialManager.AddTexture("bilder\\himmel.bmp", gfx::Format::Unknown, 0);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_STREQ(t->fileName, "bilder\\himmel.bmp");
    EXPECT_FALSE(std::filesystem::exists("data"));
    g_MaterialManager.ReleaseTexture(t);
}

TEST_F(TextureLoad, LibraryThatCannotBeSavedKeepsItsEntryForTheNextSave)
{
    WriteFileBytes("bilder/a.bmp", SmallBmp(0x000000FF));
    WriteFileBytes("bilder/b.bmp", SmallBmp(0x0000FF00));
    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl"); // the folder does not exist yet

    CVTexture* a = g_MaterialManager.AddTexture("bilder\\a.bmp", gfx::Format::Unknown, 0);
    EXPECT_NE(a->texture, nullptr);
    EXPECT_FALSE(std::filesystem::exists("data/textures.vfl"));

    std::filesystem::create_directories("data");
    CVTexture* b = g_MaterialManager.AddTexture("bilder\\b.bmp", gfx::Format::Unknown, 0);
    EXPECT_NE(b->texture, nullptr);
    CVFileLib saved;
    ASSERT_EQ(saved.Open("data/textures.vfl"), 1);
    EXPECT_EQ(saved.GetFileCount(), 2u);
    // Nothing but the library itself is left in the folder: no temporary file of the save.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    g_MaterialManager.ReleaseTexture(a);
    g_MaterialManager.ReleaseTexture(b);
}

// A DXT1 file that the device cannot take as blocks comes out decoded to 32 bits: the engine says so
// once, from disk and from the library alike. Blocks taken as they are, or a DXT5 file (always
// decoded), give no such line.
TEST_F(TextureLoad, Dxt1FileDecodedForTheDeviceIsLoggedOnce)
{
    std::filesystem::create_directories("data");
    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");
    const tools::Bytes block = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}; // red
    tools::Bytes block5(8, 0xFF);
    block5.insert(block5.end(), block.begin(), block.end());
    const struct
    {
        const char* file;
        const char* fourCc;
        bool library, refused;
        uint32_t format; // what the texture is made in
        int lines;
    } cases[] = {
        {"bilder\\platte.dds", "DXT1", false, true, gfx::Format::A8R8G8B8, 1},
        {"bilder\\lib.dds", "DXT1", true, true, gfx::Format::A8R8G8B8, 1},
        {"bilder\\bloecke.dds", "DXT1", false, false, gfx::Format::Dxt1, 0},
        {"bilder\\fuenf.dds", "DXT5", false, false, gfx::Format::A8R8G8B8, 0},
    };
    for (const auto& c : cases)
    {
        std::string path = c.file;
        std::replace(path.begin(), path.end(), '\\', '/');
        WriteFileBytes(
            path, tools::WriteDdsBlocks(4, 4, c.fourCc, std::string(c.fourCc) == "DXT1" ? block : block5));
        if (c.refused)
            gfx::recording::InjectResult("CreateTexture", gfx::Result::InvalidCall);
        CVTexture texture;
        texture.LoadFromFile(c.file, gfx::Format::Unknown,
                             c.library ? g_MaterialManager.textureLibrary : nullptr);
        ASSERT_NE(texture.texture, nullptr) << c.file;
        gfx::SurfaceDesc desc{};
        ASSERT_EQ(texture.texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
        EXPECT_EQ(desc.Format, c.format) << c.file;
        EXPECT_EQ(
            CountLog(std::string("WARNUNG in CVTexture::LoadFromFile(.): Datei ") + c.file + " ist DXT1"),
            c.lines)
            << c.file;
        texture.Release();
    }
}
