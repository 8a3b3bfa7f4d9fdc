// The whole game started on a damaged data set: for each file it reads, a copy of the bundled set
// with that one file cut short, bit-flipped, with a count or size field set to 0, -1 or 2^31-1, or
// with a wrong version. The game runs scripted on the real window and OpenGL device: it must reach
// its main menu or show its error box, try the level, reach the highscore table when the flight
// starts, name the damaged file in a log line when it noticed the damage, and end when asked
// (the menu's quit entry, or the window closed) within a bound of frames, without crashing and
// without writing over the damaged file (the files the game rewrites by design excepted).
//
// Each case runs in a process of its own: the test starts this program again for just the case
// (the child below), so the engine's globals start fresh and a crash fails that case only.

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
    auto it = std::search(b.begin() + static_cast<long>(std::min(from, b.size())), b.end(), text.begin(), text.end());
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
    std::string label;             // for the test's name
    const char* entry = nullptr;   // the archive entry whose content is damaged; null: the file
    std::function<bool(Bytes&)> apply; // false: the bytes were not as expected (a broken case)
    const char* rename = nullptr;      // instead of `apply`: the entry gets this name
};

// Cut to `fraction` of the length, or to `keep` bytes when that is given.
Damage Cut(double fraction, const char* entry = nullptr)
{
    char label[32];
    std::snprintf(label, sizeof(label), "cut_at_%d_percent", static_cast<int>(fraction * 100 + 0.5));
    return {label, entry, [fraction](Bytes& b)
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
    return {"cut_to_" + std::to_string(keep) + "_bytes", entry, [keep](Bytes& b)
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
    return {label, entry, [fraction](Bytes& b)
            {
                if (b.empty())
                    return false;
                const size_t at = std::min(b.size() - 1, static_cast<size_t>(static_cast<double>(b.size()) * fraction));
                b[at] ^= 0x10;
                return true;
            }};
}

// An int32 field set to each of 0, -1 and 2^31-1 (three damages).
std::vector<Damage> Field(const std::string& what, Locate where, const char* entry = nullptr,
                          int width = 4)
{
    std::vector<Damage> out;
    const std::pair<const char*, int32_t> values[] = {{"0", 0}, {"minus_1", -1}, {"int_max", INT32_MAX}};
    for (const auto& [name, value] : values)
        out.push_back({what + "_set_to_" + name, entry, [where, value, width](Bytes& b)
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
    return {what, entry, [offset, text](Bytes& b)
            {
                if (offset + text.size() > b.size() || std::equal(text.begin(), text.end(), b.begin() + static_cast<long>(offset)))
                    return false;
                std::copy(text.begin(), text.end(), b.begin() + static_cast<long>(offset));
                return true;
            }};
}

// A float32 field (a version) set to another value.
Damage FloatVersion(size_t offset, float value, const char* entry = nullptr)
{
    return {"wrong_version", entry, [offset, value](Bytes& b)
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

// The archive's faults that its callers must tell apart from a missing file: another version, a
// cut, a directory count and an entry's size out of range (0 and -1 for the count: nothing
// listed, a count the file cannot hold; 2^31-1 for the size: a block past the file's end).
std::vector<Damage> ArchiveDamages()
{
    std::vector<Damage> out;
    out.push_back(Replace("archive_of_another_version", 0, "vokDataFile1.9"));
    out.push_back(Cut(0.5));
    std::vector<Damage> count = Field("archive_entry_count", [](const Bytes& b) { return At(kLibCount, b); });
    out.push_back(count[0]);
    out.push_back(count[1]);
    out.push_back(Field("archive_stored_size", LibFirstStoredSize)[2]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The cases.

enum class Expect
{
    Noticed,   // a FEHLER or WARN line names the file
    Unnoticed, // the damage cannot be seen in the bytes (a changed picture or sound): no crash is all
};

struct Case
{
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

std::vector<Case> MakeCases()
{
    std::vector<Case> cases;
    bool menuOnly = false;
    auto add = [&](const std::string& file, Damage d, Expect e = Expect::Noticed, bool rewritten = false)
    { cases.push_back({file, std::move(d), e, rewritten, menuOnly, ""}); };
    auto addAll = [&](const std::string& file, std::vector<Damage> ds, Expect e = Expect::Noticed,
                      bool rewritten = false)
    {
        for (Damage& d : ds)
            add(file, std::move(d), e, rewritten);
    };

    // The level: entry "vok3dLevelData1.0": the setup block with the version, the particle count
    // at 52, the terrain's name, the objects section in front of the first record ("player").
    {
        const char* level = "data\\level.vlv";
        const char* e = "vok3dLevelData1.0";
        addAll(level, ArchiveDamages());
        add(level, RenameEntry(e, "vok3dLevelData2.0"));
        add(level, Replace("wrong_version", 0, std::string("\x81\x38\x01\x00", 4), e)); // 80001
        add(level, Cut(0.1, e));
        add(level, Cut(0.5, e));
        add(level, Flip(0.7, e), Expect::Unnoticed);
        addAll(level, Field("particle_count", [](const Bytes& b) { return At(52, b); }, e));
        add(level, Field("terrain_name_length",
                         [](const Bytes& b) -> std::optional<size_t>
                         {
                             auto at = Find(b, std::string("data\\gelaende\0", 14));
                             return at && *at >= 4 ? std::optional<size_t>(*at - 4) : std::nullopt;
                         },
                         e)[2]);
        // the count, then the record: int32 unused, 6 floats, 2 int32, the name's length, "player"
        addAll(level, Field("object_count",
                            [](const Bytes& b) -> std::optional<size_t>
                            {
                                auto at = Find(b, std::string("player\0", 7));
                                return at && *at >= 44 ? std::optional<size_t>(*at - 44) : std::nullopt;
                            },
                            e));
    }

    // The terrain: entry "TerraDat": float32 version, uint8 water flag, the water texture's
    // string (length L at 5), alpha, level, 3 zeros, then N at 26 + L, P at 34 + L.
    {
        const char* terrain = "data\\gelaende.vtr";
        const char* e = "TerraDat";
        auto after = [](size_t offset)
        {
            return [offset](const Bytes& b) -> std::optional<size_t>
            {
                if (!At(5, b))
                    return std::nullopt;
                return At(offset + static_cast<size_t>(I32(b, 5)), b);
            };
        };
        addAll(terrain, ArchiveDamages());
        add(terrain, FloatVersion(0, 2.0f, e));
        add(terrain, Cut(0.001, e));
        add(terrain, Cut(0.5, e));
        add(terrain, Flip(0.4, e), Expect::Unnoticed);
        add(terrain, Field("water_texture_length", [](const Bytes& b) { return At(5, b); }, e)[2]);
        addAll(terrain, Field("pages_per_side", after(26), e));
        add(terrain, Field("patches_per_side", after(34), e)[2]);
    }

    // The meshes: libraries whose entry "mesh" holds float32 version 3.0, uint32 vertex count,
    // FVF and stride, the vertices, then the uint32 material count. One reader for all four: the
    // plane in full, the others by a damage or two.
    {
        const char* plane = "object\\plane.vms";
        const char* e = "mesh";
        auto materialCount = [](const Bytes& b) -> std::optional<size_t>
        {
            if (!At(12, b))
                return std::nullopt;
            const uint64_t at = 16 + uint64_t(uint32_t(I32(b, 4))) * uint32_t(I32(b, 12));
            return at < b.size() ? At(static_cast<size_t>(at), b) : std::nullopt;
        };
        std::vector<Damage> archive = ArchiveDamages();
        add(plane, archive[0]);
        add(plane, archive[1]);
        add(plane, archive[4]);
        add(plane, FloatVersion(0, 4.0f, e));
        add(plane, Cut(0.02, e));
        add(plane, Cut(0.5, e));
        add(plane, Flip(0.5, e), Expect::Unnoticed);
        addAll(plane, Field("vertex_count", [](const Bytes& b) { return At(4, b); }, e));
        add(plane, Field("stride", [](const Bytes& b) { return At(12, b); }, e)[0]);
        add(plane, Field("material_count", materialCount, e)[1]);
        add("object\\ring.vms", Cut(0.5, e));
        add("object\\ring.vms", Field("vertex_count", [](const Bytes& b) { return At(4, b); }, e)[2]);
        add("object\\hangar.vms", FloatVersion(0, 4.0f, e));
        add("object\\tree.vms", Field("material_count", materialCount, e)[2]);
    }

    // The arrow: a text .x file.
    {
        const char* arrow = "object\\arrow.x";
        auto text = [](const std::string& what, const std::string& from, const std::string& to)
        {
            return Damage{what, nullptr, [from, to](Bytes& b)
                          {
                              auto at = Find(b, from);
                              if (!at)
                                  return false;
                              b.erase(b.begin() + static_cast<long>(*at), b.begin() + static_cast<long>(*at + from.size()));
                              b.insert(b.begin() + static_cast<long>(*at), to.begin(), to.end());
                              return true;
                          }};
        };
        add(arrow, Replace("wrong_version", 4, "0909"));
        add(arrow, CutTo(10));
        add(arrow, Cut(0.5));
        add(arrow, text("vertex_count_set_to_0", "ArrowMesh {\n  13;", "ArrowMesh {\n  0;"));
        add(arrow, text("vertex_count_set_to_minus_1", "ArrowMesh {\n  13;", "ArrowMesh {\n  -1;"));
        add(arrow, text("vertex_count_set_to_int_max", "ArrowMesh {\n  13;", "ArrowMesh {\n  2147483647;"));
        add(arrow, text("face_index_out_of_range", "4;0,1,2,3;", "4;0,1,2,3000;"));
    }

    // A DDS image read with the level (the explosion's first frame): "DDS ", the header's size
    // 124 (its version) at 4, height 12, width 16, mip count 28, the pixel format's bit count 88.
    {
        const char* dds = "bilder\\exp0001.dds";
        add(dds, Replace("header_of_another_version", 4, std::string("\x64\x00", 2)));
        add(dds, Cut(0.5));
        addAll(dds, Field("height", [](const Bytes& b) { return At(12, b); }));
        add(dds, Field("mip_count", [](const Bytes& b) { return At(28, b); })[2]);
        add(dds, Field("bit_count", [](const Bytes& b) { return At(88, b); })[0]);
    }

    // The highscore file, read by the table: entry "vokHighscore1.0": float32 marker, int32 slot
    // count, per slot a present byte and the entry (marker, name length, name, time words).
    {
        const char* score = "data\\score.v3d";
        const char* e = "vokHighscore1.0";
        std::vector<Damage> archive = ArchiveDamages();
        add(score, archive[0]);
        add(score, archive[1]);
        add(score, archive[3]);
        add(score, RenameEntry(e, "vokHighscore2.0"));
        add(score, CutTo(6, e));
        add(score, Cut(0.5, e));
        add(score, Field("slot_count", [](const Bytes& b) { return At(4, b); }, e)[1]);
        add(score, Field("slot_count", [](const Bytes& b) { return At(4, b); }, e)[2]);
        add(score, Field("name_length", [](const Bytes& b) { return At(13, b); }, e)[2]);
    }

    // From here on every file is read before the main menu.
    menuOnly = true;

    // Bitmaps: "BM", bfOffBits at 10, the header's size (its version) at 14, width 18, height 22,
    // uint16 bit count 28. The main menu's picture and the font.
    for (const char* bmp : {"bilder\\main.bmp", "bilder\\arslefnt.bmp"})
    {
        add(bmp, Replace("wrong_magic", 0, "XM"));
        add(bmp, Replace("header_of_another_version", 14, std::string("\x63\x00", 2)));
        add(bmp, CutTo(30));
        add(bmp, Cut(0.5));
        add(bmp, Flip(0.5), Expect::Unnoticed);
        addAll(bmp, Field("width", [](const Bytes& b) { return At(18, b); }));
        add(bmp, Field("height", [](const Bytes& b) { return At(22, b); })[1]); // -1: rows top down
        add(bmp, Field("height", [](const Bytes& b) { return At(22, b); })[2]);
        add(bmp, Field("pixel_offset", [](const Bytes& b) { return At(10, b); })[2]);
        add(bmp, Field("bit_count", [](const Bytes& b) { return At(28, b, 2); }, nullptr, 2)[0]);
    }

    // The audio library: the archive, then the content of "win" (a RIFF WAVE file).
    {
        const char* audio = "data\\audio.vfl";
        const char* e = "win";
        addAll(audio, ArchiveDamages());
        add(audio, Replace("wrong_version", 0, "RIFX", e));
        add(audio, CutTo(30, e));
        add(audio, Cut(0.5, e), Expect::Unnoticed);
        addAll(audio, Field("channel_count", [](const Bytes& b) { return At(22, b, 2); }, e, 2));
        add(audio, Field("sample_rate", [](const Bytes& b) { return At(24, b); }, e)[0]);
        add(audio, Field("data_size",
                         [](const Bytes& b) -> std::optional<size_t>
                         {
                             auto at = Find(b, "data", 12);
                             return at ? At(*at + 4, b) : std::nullopt;
                         },
                         e)[2]);
    }

    // The setup file (rewritten by the setup dialog's start button): entry "v3dSetupData1.0" with
    // magic, adapter, width, height, refresh rate, format, windowed.
    {
        const char* setup = "data\\setup.v3d";
        const char* e = "v3dSetupData1.0";
        addAll(setup, ArchiveDamages(), Expect::Noticed, true);
        add(setup, RenameEntry(e, "v3dSetupData2.0"), Expect::Noticed, true);
        add(setup, Replace("wrong_magic", 0, std::string("\xA8\xAD", 2), e), Expect::Noticed, true);
        add(setup, CutTo(10, e), Expect::Noticed, true);
        addAll(setup, Field("adapter", [](const Bytes& b) { return At(4, b); }, e), Expect::Noticed, true);
        cases.erase(cases.end() - 3); // adapter 0 is the sound value
        add(setup, Field("width", [](const Bytes& b) { return At(8, b); }, e)[2], Expect::Unnoticed, true);
        add(setup, Field("format", [](const Bytes& b) { return At(20, b); }, e)[1], Expect::Unnoticed, true);
    }

    // The texture library: the archive, and one stored image.
    {
        const char* textures = "data\\textures.vfl";
        const char* e = "bilder\\main.bmp";
        addAll(textures, ArchiveDamages());
        add(textures, Cut(0.5, e));
        add(textures, Field("stored_image_width", [](const Bytes& b) { return At(18, b); }, e)[2]);
        for (size_t i = cases.size() - 2; i < cases.size(); ++i)
            cases[i].named = e;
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
        Item item{entries[i].name, Bytes(data, data + entries[i].uncompressedSize), entries[i].compressed ? 9 : 0};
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
        if (e.path().extension() == ".bmp")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        if (strcasecmp(name.c_str(), except.c_str()) == 0)
            continue;
        const Bytes bytes = ReadAll(DiskPath(name));
        ASSERT_EQ(library.AddFileFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), name.c_str(), 0), 1)
            << name;
    }
    ASSERT_EQ(library.Save(path), 1);
}

// The log line that names the file: a failure or warning ("FEHLER", "WARN", the meshes' "ERROR") holding its name (either separator,
// letter case ignored).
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
        const bool complaint = line.find("FEHLER") != std::string::npos || line.find("WARN") != std::string::npos ||
                               line.find("ERROR") != std::string::npos;
        if (complaint && lower(line).find(name) != std::string::npos)
            return true;
    }
    return false;
}

constexpr int kFrameLimit = 600; // the whole script takes about 150 frames

// One case, run in this process: the child that the table's test starts.
class DamagedDataChild : public GameRun
{
protected:
    void SetUp() override
    {
        const char* index = std::getenv("PELORA_DAMAGED_CASE");
        if (!index)
            GTEST_SKIP() << "runs only as the child of DamagedData.GameSurvivesTheDamagedFile";
        caseIndex = static_cast<size_t>(std::stoul(index));
        ASSERT_LT(caseIndex, Cases().size());
        GameRun::SetUp();
    }
    void TearDown() override
    {
        if (std::getenv("PELORA_DAMAGED_CASE"))
            GameRun::TearDown();
    }
    size_t caseIndex = 0;
};

TEST_F(DamagedDataChild, RunsTheCaseNamedInTheEnvironment)
{
    using namespace dinput;
    const Case& c = Cases()[caseIndex];
    const std::string path = DiskPath(c.file);

    const auto t0 = std::chrono::steady_clock::now();
    WriteSetupFile("data/setup.v3d");
    WriteScoreFile("data/score.v3d");
    WriteTextureLibrary("data/textures.vfl", c.file);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    if (std::getenv("PELORA_DAMAGED_TRACE"))
        std::fprintf(stderr, "primed at %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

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
        if (std::getenv("PELORA_DAMAGED_TRACE"))
            std::fprintf(stderr, "%s at %.2f s\n", name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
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
                if (phaseFrame == 10 && c.menuOnly)
                    next(QUIT_FROM_MENU, "quitting from the menu");
                else if (phaseFrame == 10)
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
                if (phaseFrame == 10)
                {
                    keys.insert(Key::Return);
                    next(FLY, "flight");
                }
                break;
            case FLY:
                if (phaseFrame == 20 && g_Level.mission)
                {
                    // the flight's end, short-cut: the table reads the highscore file
                    g_Level.mission->SetState(CPLMission::STATE_FULFILLED);
                    next(FULFILLED, "fulfilled");
                }
                break;
            case FULFILLED:
                if (phaseFrame == 10)
                    keys.insert(Key::Return);
                if (phaseFrame > 10 && g_Level.subState == CPLLevel::SUB_HIGHSCORE)
                {
                    tableSeen = true;
                    next(TABLE, "table");
                }
                break;
            case TABLE:
                if (phaseFrame == 10)
                {
                    wnd::PostMessage(g_hWnd, wnd::Message::Close, 0, 0);
                    next(ENDING, "window closed");
                }
                break;
            case QUIT_FROM_MENU:
                if (phaseFrame == 10 || phaseFrame == 20)
                    keys.insert(Key::Down);
                if (phaseFrame == 30)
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
    EXPECT_EQ(result, 0) << context;
    EXPECT_TRUE(menuSeen || !calls.empty()) << "neither the main menu nor an error box; " << context;
    EXPECT_TRUE(phase == ENDING) << context;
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
    (void)levelSeen;
    (void)tableSeen;
}

// The table: each case in a child process of its own (this program again, for the one case).
class DamagedData : public ::testing::TestWithParam<size_t>
{
};

TEST_P(DamagedData, GameSurvivesTheDamagedFile)
{
    const size_t index = GetParam();
    std::string pattern = (std::filesystem::temp_directory_path() / "pelora_damaged_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string out = (dir / "child.txt").string();

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PELORA_DAMAGED_CASE=", 20) != 0)
            env.emplace_back(*e);
    env.push_back("PELORA_DAMAGED_CASE=" + std::to_string(index));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DamagedDataChild.RunsTheCaseNamedInTheEnvironment";
    char* argv[] = {self.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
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
        << "\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedData, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return CaseName(info.param); });

} // namespace
