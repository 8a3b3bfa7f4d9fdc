// The whole game started on a damaged data set: for each file it reads, a copy of the bundled set
// with that one file cut short, bit-flipped, with a count or size field set to 0, -1 or 2^31-1, or
// with a wrong version. The game runs scripted on the real window and OpenGL device: it must reach
// its main menu or show its error box, try the level, reach the highscore table when the flight
// starts, name the damaged file in a log line when it noticed the damage, and end when asked
// (the menu's quit entry, or the window closed) within a bound of frames, without crashing and
// without writing over the damaged file (the files the game rewrites by design excepted).
//
// Each row runs in a process of its own, so that the engine's globals start fresh and a crash fails
// that row alone: ctest runs every row as a process; a program asked for more than one row starts
// itself again for each (DamagedData::RunChild).

#include "tests/game_run/GameRunHarness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>

#include "foundation/CVFileLib.h"
#include "game/CPLGame.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"

extern char** environ;

namespace
{

using namespace gamerun;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Damages. Each works on a byte buffer: the whole file, or the content of one archive entry (the
// archive is then written again around it). Offsets come from the formats' writers in tools/.

// Where a field lies in the bytes, or nullopt when the bytes are not as expected.
using Locate = std::function<std::optional<size_t>(const Bytes&)>;

std::optional<size_t> At(size_t offset, const Bytes& b, size_t width = 4)
{
    return offset + width <= b.size() ? std::optional<size_t>(offset) : std::nullopt;
}

std::optional<size_t> Find(const Bytes& b, const std::string& text, size_t from = 0)
{
    auto it = std::search(b.begin() + static_cast<long>(std::min(from, b.size())), b.end(), text.begin(),
                          text.end());
    return it == b.end() ? std::nullopt : std::optional<size_t>(static_cast<size_t>(it - b.begin()));
}

int32_t I32(const Bytes& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutI32(Bytes& b, size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

struct Damage
{
    std::string label;                 // for the test's name
    const char* entry = nullptr;       // the archive entry whose content is damaged; null: the file
    std::function<bool(Bytes&)> apply; // false: the bytes were not as expected (a broken case)
    const char* rename = nullptr;      // instead of `apply`: the entry gets this name
};

// Cut to `fraction` of the length, or to `keep` bytes when that is given.
Damage Cut(double fraction, const char* entry = nullptr)
{
    char label[32];
    std::snprintf(label, sizeof(label), "cut_at_%d_percent", static_cast<int>(fraction * 100 + 0.5));
    return {label, entry,
            [fraction](Bytes& b)
            {
                const size_t keep = static_cast<size_t>(static_cast<double>(b.size()) * fraction);
                if (keep == 0 || keep >= b.size())
                    return false;
                b.resize(keep);
                return true;
            }};
}

Damage CutTo(size_t keep, const char* entry = nullptr)
{
    return {"cut_to_" + std::to_string(keep) + "_bytes", entry,
            [keep](Bytes& b)
            {
                if (keep == 0 || keep >= b.size())
                    return false;
                b.resize(keep);
                return true;
            }};
}

// One bit flipped at `fraction` of the length (or at `offset` for a field).
Damage Flip(double fraction, const char* entry = nullptr)
{
    char label[32];
    std::snprintf(label, sizeof(label), "bit_flipped_at_%d_percent", static_cast<int>(fraction * 100 + 0.5));
    return {label, entry,
            [fraction](Bytes& b)
            {
                if (b.empty())
                    return false;
                const size_t at =
                    std::min(b.size() - 1, static_cast<size_t>(static_cast<double>(b.size()) * fraction));
                b[at] ^= 0x10;
                return true;
            }};
}

// An int32 field set to each of 0, -1 and 2^31-1 (three damages).
std::vector<Damage> Field(const std::string& what, Locate where, const char* entry = nullptr, int width = 4)
{
    std::vector<Damage> out;
    const std::pair<const char*, int32_t> values[] = {{"0", 0}, {"minus_1", -1}, {"int_max", INT32_MAX}};
    for (const auto& [name, value] : values)
        out.push_back({what + "_set_to_" + name, entry,
                       [where, value, width](Bytes& b)
                       {
                           const std::optional<size_t> at = where(b);
                           if (!at || *at + static_cast<size_t>(width) > b.size())
                               return false;
                           if (width == 4)
                               PutI32(b, *at, value);
                           else // a 16-bit field: its low half, so -1 and 2^31-1 both give 0xFFFF
                           {
                               const uint16_t v = static_cast<uint16_t>(value == 0 ? 0 : 0xFFFF);
                               std::memcpy(b.data() + *at, &v, 2);
                           }
                           return true;
                       }});
    return out;
}

// Bytes replaced by others of the same length: a version, a magic, a tag.
Damage Replace(const std::string& what, size_t offset, const std::string& text, const char* entry = nullptr)
{
    return {what, entry,
            [offset, text](Bytes& b)
            {
                if (offset + text.size() > b.size() ||
                    std::equal(text.begin(), text.end(), b.begin() + static_cast<long>(offset)))
                    return false;
                std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(offset));
                return true;
            }};
}

// A float32 field (a version) set to another value.
Damage FloatVersion(size_t offset, float value, const char* entry = nullptr)
{
    return {"wrong_version", entry,
            [offset, value](Bytes& b)
            {
                if (offset + 4 > b.size())
                    return false;
                std::memcpy(b.data() + offset, &value, 4);
                return true;
            }};
}

// The archive entry renamed: the reader looks for another version of its entry.
Damage RenameEntry(const char* entry, const char* newName)
{
    return {"entry_of_another_version", entry, nullptr, newName};
}

// ---------------------------------------------------------------------------------------------
// The archive's own fields (the file library under most data files): 16-byte magic area,
// protected flag, uint32 entry count, then per entry int32 name length, the name, uint8
// compressed, uint32 offset, stored size, uncompressed size.

constexpr size_t kLibCount = 17;
constexpr size_t kLibFirstNameLength = 21;

std::optional<size_t> LibFirstStoredSize(const Bytes& b)
{
    if (!At(kLibFirstNameLength, b))
        return std::nullopt;
    const int32_t length = I32(b, kLibFirstNameLength);
    return At(kLibFirstNameLength + 4 + static_cast<size_t>(length) + 1 + 4, b);
}

// ---------------------------------------------------------------------------------------------
// Where the fields are, from the formats' writers in tools/ and the readers.

// An int32 field value: 0, -1 or 2^31-1.
constexpr int32_t kMinus1 = -1;
constexpr int32_t kMax = INT32_MAX;

Locate Offset(size_t offset, size_t width = 4)
{
    return [offset, width](const Bytes& b) { return At(offset, b, width); };
}

// Level entry: the object count sits 44 bytes in front of the first record's name "player"
// (count; record: int32 unused, 6 floats, 2 int32, the name's length).
std::optional<size_t> LevelObjectCount(const Bytes& b)
{
    auto at = Find(b, std::string("player\0", 7));
    return at && *at >= 44 ? std::optional<size_t>(*at - 44) : std::nullopt;
}

// Level entry: the length of the terrain's name string.
std::optional<size_t> LevelTerrainNameLength(const Bytes& b)
{
    auto at = Find(b, std::string("data\\gelaende\0", 14));
    return at && *at >= 4 ? std::optional<size_t>(*at - 4) : std::nullopt;
}

// Terrain entry: after the water texture's string (its length L at 5) N lies at 26 + L and P at
// 34 + L.
Locate TerrainField(size_t offset)
{
    return [offset](const Bytes& b) -> std::optional<size_t>
    {
        if (!At(5, b))
            return std::nullopt;
        return At(offset + static_cast<size_t>(I32(b, 5)), b);
    };
}

// Mesh entry: the material count behind the vertices (count at 4, stride at 12).
std::optional<size_t> MeshMaterialCount(const Bytes& b)
{
    if (!At(12, b))
        return std::nullopt;
    const uint64_t at = 16 + uint64_t(uint32_t(I32(b, 4))) * uint32_t(I32(b, 12));
    return at < b.size() ? At(static_cast<size_t>(at), b) : std::nullopt;
}

// WAVE file: the size field of its "data" chunk.
std::optional<size_t> WaveDataSize(const Bytes& b)
{
    auto at = Find(b, "data", 12);
    return at ? At(*at + 4, b) : std::nullopt;
}

Damage Set(const std::string& what, Locate where, int32_t value, const char* entry = nullptr, int width = 4)
{
    const int index = value == 0 ? 0 : value == -1 ? 1 : 2;
    return Field(what, std::move(where), entry, width)[static_cast<size_t>(index)];
}

// A text edit in a text file.
Damage Text(const std::string& what, const std::string& from, const std::string& to)
{
    return Damage{what, nullptr,
                  [from, to](Bytes& b)
                  {
                      auto at = Find(b, from);
                      if (!at)
                          return false;
                      b.erase(b.begin() + static_cast<long>(*at),
                              b.begin() + static_cast<long>(*at + from.size()));
                      b.insert(b.begin() + static_cast<long>(*at), to.begin(), to.end());
                      return true;
                  }};
}

// The archive under most files: another version, and the entry count and the first entry's
// stored size out of range (-1: more entries than the file can hold; 2^31-1: a block past the
// file's end).
Damage ArchiveVersion()
{
    return Replace("archive_of_another_version", 0, "vokDataFile1.9");
}
Damage ArchiveCount()
{
    return Set("archive_entry_count", Offset(kLibCount), kMinus1);
}
Damage ArchiveSize()
{
    return Set("archive_stored_size", LibFirstStoredSize, kMax);
}

// ---------------------------------------------------------------------------------------------
// The cases.

enum class Expect
{
    Noticed,   // a FEHLER, WARN or ERROR line names the file
    Unnoticed, // the damage cannot be seen in the bytes (a changed picture or sound): no crash is all
};

struct Case
{
    Case(std::string f, Damage d, Expect e = Expect::Noticed, bool re = false, bool menu = false,
         std::string n = "")
        : file(std::move(f)), damage(std::move(d)), expect(e), rewritten(re), menuOnly(menu),
          named(std::move(n))
    {
    }
    std::string file; // as the game names it
    Damage damage;
    Expect expect = Expect::Noticed;
    bool rewritten = false; // the game writes this file by design (its hash may change)
    bool menuOnly = false;  // read before the main menu: the script quits from there
    std::string named;      // the name the log line must hold; default: `file`
};

std::string DiskPath(const std::string& gameName)
{
    std::string p = gameName;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// A few places per damage kind and file: the fuzz targets cover byte-level chaos.
std::vector<Case> MakeCases()
{
    const Expect noticed = Expect::Noticed, unnoticed = Expect::Unnoticed;
    const char* level = "data\\level.vlv";
    const char* levelEntry = "vok3dLevelData1.0";
    const char* terrain = "data\\gelaende.vtr";
    const char* terrainEntry = "TerraDat";
    const char* plane = "object\\plane.vms";
    const char* mesh = "mesh"; // the entry of every mesh library
    const char* arrow = "object\\arrow.x";
    const char* dds = "bilder\\exp0001.dds";
    const char* score = "data\\score.v3d";
    const char* scoreEntry = "vokHighscore1.0";
    const char* picture = "bilder\\main.bmp";
    const char* font = "bilder\\arslefnt.bmp";
    const char* audio = "data\\audio.vfl";
    const char* sound = "win";
    const char* setup = "data\\setup.v3d";
    const char* setupEntry = "v3dSetupData1.0";
    const char* textures = "data\\textures.vfl";
    const std::string arrowVertices = "ArrowMesh {\n  13;";

    // {file, damage, expectation, rewritten by design}; the files from `picture` on are read
    // before the main menu.
    std::vector<Case> cases = {
        // The level: entry "vok3dLevelData1.0": the setup block (version at 0), the particle
        // count at 52, the terrain's name, the objects section.
        {level, ArchiveVersion()},
        {level, Cut(0.5)},
        {level, ArchiveCount()},
        {level, RenameEntry(levelEntry, "vok3dLevelData2.0")},
        {level, Replace("wrong_version", 0, std::string("\x81\x38\x01\x00", 4), levelEntry)}, // 80001
        {level, Cut(0.1, levelEntry)},
        {level, Cut(0.5, levelEntry)},
        {level, Set("particle_count", Offset(52), kMax, levelEntry)},
        {level, Set("terrain_name_length", LevelTerrainNameLength, kMax, levelEntry)},
        {level, Set("object_count", LevelObjectCount, kMinus1, levelEntry)},
        {level, Set("object_count", LevelObjectCount, kMax, levelEntry)},
        // The terrain: entry "TerraDat": float32 version, the water texture's name, the grid.
        {terrain, ArchiveVersion()},
        {terrain, ArchiveSize()},
        {terrain, FloatVersion(0, 2.0f, terrainEntry)},
        {terrain, Cut(0.001, terrainEntry)},
        {terrain, Cut(0.5, terrainEntry)},
        {terrain, Set("water_texture_length", Offset(5), kMax, terrainEntry)},
        {terrain, Set("pages_per_side", TerrainField(26), 0, terrainEntry)},
        {terrain, Set("patches_per_side", TerrainField(34), kMax, terrainEntry)},
        // The meshes, one reader for all: entry "mesh": float32 version 3.0, uint32 vertex count
        // at 4, FVF, stride at 12, the vertices, the material count.
        {plane, Cut(0.5)},
        {plane, FloatVersion(0, 4.0f, mesh)},
        {plane, Cut(0.02, mesh)},
        {plane, Cut(0.5, mesh)},
        {plane, Set("vertex_count", Offset(4), kMax, mesh)},
        {plane, Set("stride", Offset(12), 0, mesh)},
        {plane, Set("material_count", MeshMaterialCount, kMinus1, mesh)},
        {"object\\ring.vms", Set("vertex_count", Offset(4), kMinus1, mesh)},
        {"object\\tree.vms", Set("material_count", MeshMaterialCount, kMax, mesh)},
        // The arrow: a text .x file.
        {arrow, Replace("wrong_version", 4, "0909")},
        {arrow, CutTo(10)},
        {arrow, Text("vertex_count_set_to_minus_1", arrowVertices, "ArrowMesh {\n  -1;")},
        {arrow, Text("vertex_count_set_to_int_max", arrowVertices, "ArrowMesh {\n  2147483647;")},
        {arrow, Text("face_index_out_of_range", "4;0,1,2,3;", "4;0,1,2,3000;")},
        // A DDS image read with the level: "DDS ", the header's size 124 (its version) at 4,
        // height at 12, the pixel format's bit count at 88.
        {dds, Replace("header_of_another_version", 4, std::string("\x64\x00", 2))},
        {dds, Cut(0.5)},
        {dds, Set("height", Offset(12), kMax)},
        {dds, Set("bit_count", Offset(88), 0)},
        // The highscore file, read by the table: entry "vokHighscore1.0": float32 marker, the
        // slot count at 4, the first slot's present byte at 8 and its name's length at 13.
        {score, ArchiveVersion()},
        {score, ArchiveCount()},
        {score, RenameEntry(scoreEntry, "vokHighscore2.0")},
        {score, CutTo(6, scoreEntry)},
        {score, Set("slot_count", Offset(4), kMax, scoreEntry)},
        {score, Set("name_length", Offset(13), kMax, scoreEntry)},
        // Bitmaps: "BM", bfOffBits at 10, the header's size (its version: 12, or 40 and more for
        // the extended forms) at 14, width at 18,
        // height at 22, the uint16 bit count at 28.
        {picture, Replace("wrong_magic", 0, "XM")},
        {picture, Replace("header_of_another_version", 14, std::string("\x14\x00", 2))}, // 20 bytes
        {picture, CutTo(30)},
        {picture, Flip(0.5), unnoticed},
        {picture, Set("width", Offset(18), 0)},
        {picture, Set("height", Offset(22), kMax)},
        {picture, Set("bit_count", Offset(28, 2), 0, nullptr, 2)},
        {font, Replace("header_of_another_version", 14, std::string("\x14\x00", 2))},
        {font, Cut(0.5)},
        {font, Set("width", Offset(18), kMinus1)},
        // -1: a sound bitmap of one row, stored top down; the font is then empty
        {font, Set("height", Offset(22), kMinus1), unnoticed},
        {font, Set("pixel_offset", Offset(10), kMax)},
        // The audio library, and the content of "win", a RIFF WAVE file: the channel count at 22.
        {audio, ArchiveVersion()},
        {audio, ArchiveSize()},
        {audio, Replace("wrong_version", 0, "RIFX", sound)},
        {audio, CutTo(30, sound)},
        {audio, Set("channel_count", Offset(22, 2), 0, sound, 2)},
        // a data chunk longer than the file: the decoder plays what is there, as players do
        {audio, Set("data_size", WaveDataSize, kMax, sound), unnoticed},
        // The setup file (Start writes it again): entry "v3dSetupData1.0": magic, adapter at 4,
        // width, height, refresh rate, format, windowed.
        {setup, ArchiveVersion(), noticed, true},
        {setup, ArchiveCount(), noticed, true},
        {setup, Replace("wrong_magic", 0, std::string("\xA8\xAD", 2), setupEntry), noticed, true},
        {setup, CutTo(10, setupEntry), noticed, true},
        {setup, Set("adapter", Offset(4), kMinus1, setupEntry), noticed, true},
        {setup, Set("adapter", Offset(4), kMax, setupEntry), noticed, true},
        // The texture library: the archive, and the stored main picture.
        {textures, ArchiveVersion()},
        // cut inside the first picture (the font): a block the main menu reads lies past the end
        {textures, Cut(0.01)},
        {textures, Cut(0.5, picture), noticed, false, false, picture},
        {textures, Set("stored_image_width", Offset(18), kMax, picture), noticed, false, false, picture},
    };
    bool menu = false;
    for (Case& c : cases)
    {
        menu = menu || c.file == picture;
        c.menuOnly = menu;
    }
    return cases;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = MakeCases();
    return cases;
}

std::string CaseName(size_t i)
{
    const Case& c = Cases()[i];
    std::string name = c.file + (c.damage.entry && !c.damage.rename ? "_content_" : "_") + c.damage.label;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// ---------------------------------------------------------------------------------------------
// Files on disk.

Bytes ReadAll(const std::filesystem::path& p)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(p, error);
    Bytes b(error ? 0 : size);
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<size_t>(in.gcount()));
    return b;
}

void WriteAll(const std::filesystem::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

uint64_t Hash(const Bytes& b) // FNV-1a
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The content of one archive entry replaced: the archive is written anew with every entry as it
// was (compressed ones compressed again) and `name` damaged. `rename` gives the entry another name.
bool DamageEntry(const std::string& path, const Damage& damage)
{
    CVFileLib in;
    if (!in.Open(path.c_str()))
        return false;
    SFileLibEntry* entries = nullptr;
    if (!in.GetEntries(entries))
        return false;
    struct Item
    {
        std::string name;
        Bytes content;
        int level;
    };
    std::vector<Item> items;
    bool found = false;
    for (uint32_t i = 0; i < in.GetFileCount(); ++i)
    {
        uint8_t* data = in.ReadEntryData(entries[i].name, 1);
        if (!data)
            return false;
        Item item{entries[i].name, Bytes(data, data + entries[i].uncompressedSize),
                  entries[i].compressed ? 9 : 0};
        delete[] data;
        if (strcasecmp(item.name.c_str(), damage.entry) == 0)
        {
            found = true;
            if (damage.rename)
                item.name = damage.rename;
            else if (!damage.apply(item.content))
                return false;
        }
        items.push_back(std::move(item));
    }
    if (!found)
        return false;
    CVFileLib out;
    for (const Item& item : items)
        if (!out.AddFileFromMemory(item.content.data(), static_cast<uint32_t>(item.content.size()),
                                   item.name.c_str(), item.level))
            return false;
    return out.Save(path.c_str()) == 1;
}

// The files a first start would not have yet, made as the game makes them, so that their readers
// meet a sound file unless the case damages it.
void WriteSetupFile(const char* path)
{
    const int32_t record[7] = {0xADA7, 0, 640, 480, 60, 22 /* X8R8G8B8 */, 1 /* windowed */};
    CVFileLib library;
    ASSERT_EQ(library.AddFileFromMemory(reinterpret_cast<const uint8_t*>(record), sizeof(record),
                                        "v3dSetupData1.0", 0),
              1);
    ASSERT_EQ(library.Save(path), 1);
}

void WriteScoreFile(const char* path)
{
    CPLHighscoreList list;
    list.Alloc(CPLHighscoreList::kSlots);
    const CPLHighscoreEntry a("Erika", 0, 3, 12.5f), b("Hans", 0, 4, 1.0f), c("Ute", 0, 5, 30.0f);
    list.Insert(&a);
    list.Insert(&b);
    list.Insert(&c);
    ASSERT_EQ(list.SaveToFile(path), 1);
    list.Clear();
}

// The texture library as the game leaves it after a first flight: every image of the set under
// the name the game asks for, stored raw (the game compresses what it adds; raw costs the test
// nothing and reads the same). `except` stays out, so that the game reads it from the disk.
void WriteTextureLibrary(const char* path, const std::string& except)
{
    CVFileLib library;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("bilder"))
        names.push_back("bilder\\" + e.path().filename().string());
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().extension() == ".bmp" || e.path().extension() == ".dds")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        if (strcasecmp(name.c_str(), except.c_str()) == 0)
            continue;
        const Bytes bytes = ReadAll(DiskPath(name));
        ASSERT_EQ(
            library.AddFileFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), name.c_str(), 0), 1)
            << name;
    }
    ASSERT_EQ(library.Save(path), 1);
}

// The log line that names the file: a failure or warning ("FEHLER", "WARN", the meshes' "ERROR")
// holding its name (either separator, letter case ignored).
bool LogNames(const std::vector<std::string>& lines, const std::string& gameName)
{
    auto lower = [](std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::replace(s.begin(), s.end(), '/', '\\');
        return s;
    };
    const std::string name = lower(gameName);
    for (const std::string& line : lines)
    {
        const bool complaint = line.find("FEHLER") != std::string::npos ||
                               line.find("WARN") != std::string::npos ||
                               line.find("ERROR") != std::string::npos;
        if (complaint && lower(line).find(name) != std::string::npos)
            return true;
    }
    return false;
}

constexpr int kFrameLimit = 600; // the whole script takes about 100 frames

// One row of the table. A process that runs just this one test (as ctest runs each) runs the game
// itself; one that runs more starts this program again for each row, so that every run begins
// with the engine's globals fresh and a crash fails that row alone.
class DamagedData : public GameRun, public ::testing::WithParamInterface<size_t>
{
protected:
    void SetUp() override
    {
        inProcess = ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
        if (inProcess)
            GameRun::SetUp();
    }
    void TearDown() override
    {
        if (inProcess)
            GameRun::TearDown();
    }
    void RunCase(size_t caseIndex);
    void RunChild(size_t caseIndex);
    bool inProcess = false;
};

TEST_P(DamagedData, GameSurvivesTheDamagedFile)
{
    if (inProcess)
        RunCase(GetParam());
    else
        RunChild(GetParam());
}

void DamagedData::RunCase(size_t caseIndex)
{
    using namespace dinput;
    const Case& c = Cases()[caseIndex];
    const std::string path = DiskPath(c.file);

    WriteSetupFile("data/setup.v3d");
    WriteScoreFile("data/score.v3d");
    WriteTextureLibrary("data/textures.vfl", c.file);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;

    // the damage
    if (c.damage.entry)
        ASSERT_TRUE(DamageEntry(path, c.damage)) << "the case does not fit the file";
    else
    {
        Bytes bytes = ReadAll(path);
        ASSERT_TRUE(c.damage.apply(bytes)) << "the case does not fit the file";
        WriteAll(path, bytes);
    }
    const uint64_t before = Hash(ReadAll(path));

    // The script: the main menu, the level, the flight's start, the highscore table, the end.
    enum Phase
    {
        START,
        MENU,
        LOADING,
        INTRO,
        FLY,
        FULFILLED,
        TABLE,
        QUIT_FROM_MENU,
        ENDING
    };
    Phase phase = START;
    int phaseFrame = 0;
    bool menuSeen = false, levelSeen = false, tableSeen = false, timedOut = false;
    std::vector<std::string> trail; // the phases reached, for the failure message
    auto next = [&](Phase p, const char* name)
    {
        phase = p;
        phaseFrame = 0;
        trail.push_back(name);
    };
    const int result = RunGame(
        [&](DrivenGame&)
        {
            std::set<uint8_t> keys;
            ++phaseFrame;
            switch (phase)
            {
            case START:
                if (g_GameState == CPLGame::STATE_MAIN_MENU)
                {
                    menuSeen = true;
                    next(MENU, "menu");
                }
                break;
            case MENU:
                if (phaseFrame == 5 && c.menuOnly)
                    next(QUIT_FROM_MENU, "quitting from the menu");
                else if (phaseFrame == 5)
                {
                    keys.insert(Key::Return);
                    next(LOADING, "loading");
                }
                break;
            case LOADING:
                if (g_GameState == CPLGame::STATE_LEVEL && g_Level.mission)
                {
                    levelSeen = true;
                    next(INTRO, "intro");
                }
                else if (g_GameState == CPLGame::STATE_MAIN_MENU && phaseFrame > 5)
                    next(QUIT_FROM_MENU, "back in the menu");
                break;
            case INTRO:
                if (phaseFrame == 3)
                {
                    keys.insert(Key::Return);
                    next(FLY, "flight");
                }
                break;
            case FLY:
                if (phaseFrame == 5 && g_Level.mission)
                {
                    // the flight's end, short-cut: the table reads the highscore file
                    g_Level.mission->SetState(CPLMission::STATE_FULFILLED);
                    next(FULFILLED, "fulfilled");
                }
                break;
            case FULFILLED:
                if (phaseFrame == 3)
                    keys.insert(Key::Return);
                if (phaseFrame > 3 && g_Level.subState == CPLLevel::SUB_HIGHSCORE)
                {
                    tableSeen = true;
                    next(TABLE, "table");
                }
                break;
            case TABLE:
                if (phaseFrame == 3)
                {
                    wnd::PostMessage(g_hWnd, wnd::Message::Close, 0, 0);
                    next(ENDING, "window closed");
                }
                break;
            case QUIT_FROM_MENU:
                if (phaseFrame == 4 || phaseFrame == 8)
                    keys.insert(Key::Down);
                if (phaseFrame == 12)
                {
                    keys.insert(Key::Return);
                    next(ENDING, "quit entry");
                }
                break;
            case ENDING:
                break;
            }
            if (frame > kFrameLimit && !timedOut)
            {
                timedOut = true;
                g_pEngineManager->quit = 1;
            }
            keyboard.Hold(keys);
        });

    std::string story;
    for (const std::string& t : trail)
        story += " > " + t;
    const std::vector<os::MessageBoxCall> calls = boxes.Calls();
    std::string boxTexts;
    for (const os::MessageBoxCall& call : calls)
        boxTexts += "\n  box \"" + call.caption + "\": " + call.text;
    const std::vector<std::string> log = LogTexts(folder.Path() / "vokLog.txt");
    std::string logText;
    for (const std::string& line : log)
        if (line.find("FEHLER") != std::string::npos || line.find("WARN") != std::string::npos ||
            line.find("ERROR") != std::string::npos)
            logText += "\n  log: " + line;
    const std::string context = "case " + CaseName(caseIndex) + ":" + story + boxTexts + logText;

    EXPECT_FALSE(timedOut) << "no end within " << kFrameLimit << " frames; " << context;
    if (menuSeen)
    {
        // from the main menu on, the script plays to its end and the program ends when asked
        EXPECT_EQ(phase, ENDING) << context;
        EXPECT_EQ(result, 0) << context;
    }
    else
    {
        // no menu: the error box told the player, and the program ended by itself
        EXPECT_FALSE(calls.empty()) << "neither the main menu nor an error box; " << context;
    }
    const std::string named = c.named.empty() ? c.file : c.named;
    if (c.expect == Expect::Noticed)
    {
        EXPECT_TRUE(LogNames(log, named)) << "no log line names " << named << "; " << context;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "the damaged file is gone; " << context;
    if (!c.rewritten)
    {
        EXPECT_EQ(Hash(ReadAll(path)), before) << "the damaged file was written over; " << context;
    }
    // The row's file was read at all: the files of the level need the level (which a damaged
    // level file may refuse), the highscore file the table.
    if (!c.menuOnly && c.file != "data\\level.vlv")
    {
        EXPECT_TRUE(levelSeen) << "the level did not load, so " << c.file << " went unread; " << context;
    }
    if (c.file == "data\\score.v3d")
    {
        EXPECT_TRUE(tableSeen) << "the table was not shown, so the file went unread; " << context;
    }
}

void DamagedData::RunChild(size_t index)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pelora_damaged_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string out = (dir / "child.txt").string();

    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    std::ifstream in(out);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << CaseName(index) << ": the child "
        << (WIFSIGNALED(status) ? "died of signal " + std::to_string(WTERMSIG(status))
                                : "exited with " + std::to_string(WEXITSTATUS(status)))
        << "\n"
        << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedData, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return CaseName(info.param); });

} // namespace
