// The shipped texture library "data\\textures.vfl": a first start in a fresh run folder finds every
// picture in it, so the engine has nothing to add and reports nothing, and each entry is exactly
// the one the engine itself makes of the picture on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVEnvironmentManager.h"
#include "foundation/CVFileLib.h"
#include "tests/data/DataSetSupport.h"

using data_test::DataDir;

namespace
{

// A run folder holding a copy of the data set, as run.sh makes one.
class ShippedTextureLibrary : public data_test::DataSetFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_texture_library_"));
        std::filesystem::copy(DataDir(), folder_, std::filesystem::copy_options::recursive);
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

    int LinesWith(const std::string& part) const
    {
        int n = 0;
        for (const std::string& line : Log())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

std::vector<std::string> EntryNames(const CVFileLib& library)
{
    std::vector<std::string> names;
    SFileLibEntry* entries = nullptr;
    if (library.GetEntries(entries))
        for (uint32_t i = 0; i < library.GetFileCount(); ++i)
            names.emplace_back(entries[i].name);
    return names;
}

} // namespace

TEST_F(ShippedTextureLibrary, TheLevelTakesEveryPictureFromItAndNothingIsAddedOrRewritten)
{
    const std::string shipped = test_support::ReadFileBytes("data/textures.vfl");
    ASSERT_FALSE(shipped.empty());

    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");
    ASSERT_EQ(g_EnvironmentManager.LoadLevelFromFile("data\\level.vlv", 1), 1);
    int loaded = 0;
    for (const CVTexture* t : g_MaterialManager.textures)
        loaded += t->texture ? 1 : 0;
    EXPECT_GE(loaded, 8) << "terrain pages, detail, water, sky, particles, shadow";
    g_EnvironmentManager.ClearLevel();

    EXPECT_EQ(LinesWith("hinzugefuegt"), 0);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_TRUE(test_support::ReadFileBytes("data/textures.vfl") == shipped) << "the library was rewritten";
}

// Without the shipped library the engine takes each picture in as it loads it; asked for the
// shipped entries in their order, it writes the very file that was shipped.
TEST_F(ShippedTextureLibrary, EachEntryIsTheOneTheEngineMakesOfThePictureOnDisk)
{
    const std::string shipped = test_support::ReadFileBytes("data/textures.vfl");
    CVFileLib library;
    ASSERT_EQ(library.Open("data\\textures.vfl"), 1);
    const std::vector<std::string> names = EntryNames(library);
    library.Clear();

    // Every picture of the set is there, under the path the game names it by.
    std::vector<std::string> pictures;
    for (const auto& e : std::filesystem::recursive_directory_iterator(DataDir()))
    {
        const std::string extension = e.path().extension().string();
        if (e.is_regular_file() && (extension == ".bmp" || extension == ".dds"))
        {
            std::string path = std::filesystem::relative(e.path(), DataDir()).string();
            for (char& c : path)
                c = c == '/' ? '\\' : c;
            pictures.push_back(path);
        }
    }
    std::sort(pictures.begin(), pictures.end());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, pictures);

    std::filesystem::remove("data/textures.vfl");
    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl"); // a fresh folder's start, reported
    for (const std::string& name : names)
    {
        CVTexture* t = g_MaterialManager.AddTexture(name.c_str(), gfx::Format::Unknown, 0);
        EXPECT_NE(t->texture, nullptr) << name;
    }
    EXPECT_EQ(LinesWith("hinzugefuegt"), static_cast<int>(names.size()));
    EXPECT_TRUE(test_support::ReadFileBytes("data/textures.vfl") == shipped)
        << "the engine's library differs from the shipped one";
}
