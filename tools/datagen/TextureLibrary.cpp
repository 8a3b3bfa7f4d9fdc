// The texture library "data\\textures.vfl": every picture of the set, taken in exactly as the
// engine takes in a picture it finds on disk (CVFileLib::AddFile of the path the game names, at
// level 9), so the game's first start finds them all and has nothing to add.

#include <filesystem> // Required for: std::filesystem::current_path
#include <string>     // Required for: std::string
#include <strings.h>  // Required for: strcasecmp

#include "foundation/CVFileLib.h" // Required for: CVFileLib
#include "tools/datagen/DataSet.h"

namespace datagen
{

namespace
{

// The level the engine's texture loader adds a picture at.
constexpr int kLibraryLevel = 9;

// The game's pictures are BMP and DDS files; the PNG of the set is the window's icon, which the
// window reads itself.
bool IsTexture(const std::string& gamePath)
{
    const size_t dot = gamePath.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const char* extension = gamePath.c_str() + dot;
    return strcasecmp(extension, ".bmp") == 0 || strcasecmp(extension, ".dds") == 0;
}

} // namespace

void WriteTextureLibrary(Output& out)
{
    // The library names an entry by the relative path the game asks for, read from the game's
    // folder: added from inside the set's folder, the entries are the engine's own.
    std::error_code ec;
    const std::filesystem::path previous = std::filesystem::current_path(ec);
    out.DiskPath("data\\textures.vfl"); // the folder
    std::filesystem::current_path(out.Root(), ec);
    if (ec)
    {
        out.Fail("cannot enter " + out.Root());
        return;
    }
    CVFileLib library;
    for (const std::string& gamePath : out.Written())
        if (IsTexture(gamePath) && !library.AddFile(gamePath.c_str(), kLibraryLevel))
            out.Fail("cannot add the picture " + gamePath + " to the texture library");
    if (!library.Save("data\\textures.vfl"))
        out.Fail("cannot write data\\textures.vfl");
    std::filesystem::current_path(previous, ec);
}

} // namespace datagen
