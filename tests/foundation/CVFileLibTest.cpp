// The file library: round trips through Save and Open, hand-made files of both versions, damaged
// files, and saves that fail without touching the old file.

#include "foundation/CVFileLib.h"

#include "foundation/CVFileInMemory.h"
#include "tests/foundation/TestFiles.h"

#include <csignal>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <zlib.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// Repeats a 20-character phrase, so deflate shrinks it well.
Bytes Compressible(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>("Ringe und Landebahn "[i % 20]);
    return b;
}

// A seeded mt19937 makes the bytes the same on every run. Random bytes do not deflate smaller.
Bytes Random(size_t n, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(rng());
    return b;
}

// Compresses with zlib at level 9 into a buffer of compressBound size, then trims it to the actual
// length. The result is used for hand-made compressed blocks.
Bytes Deflate(const Bytes& content)
{
    uLongf size = compressBound(content.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, content.data(), content.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// Takes ownership of the extracted stream: copies its bytes and deletes it. A null stream gives an
// empty vector, so a failed extraction compares unequal to real content.
Bytes Content(CVFileInMemory* stream)
{
    if (!stream)
        return {};
    Bytes b(stream->data, stream->data + stream->size);
    delete stream;
    return b;
}

Bytes Extract(CVFileLib& lib, const char* name)
{
    return Content(lib.ExtractFile(name));
}

// Library bytes written by hand, for what the writer never produces.
struct LibBytes
{
    // Values are appended in native byte order, matching how the library reads and writes them.
    Bytes b;

    LibBytes& Raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    LibBytes& Raw(const Bytes& bytes) { return Raw(bytes.data(), bytes.size()); }
    LibBytes& U8(uint8_t v) { return Raw(&v, 1); }
    LibBytes& U32(uint32_t v) { return Raw(&v, 4); }
    LibBytes& I32(int32_t v) { return Raw(&v, 4); }
    LibBytes& Magic(const char* version, uint8_t sixteenth = 0)
    {
        // 15 bytes of the literal plus one sixteenth byte make the 16-byte magic area.
        Raw(version, 15); // 14 characters and the NUL
        return U8(sixteenth);
    }
    LibBytes& Record(const std::string& name, uint8_t compressed, uint32_t offset, uint32_t stored,
                     uint32_t uncompressed)
    {
        // A record is an int32 name length, the name without NUL, a compressed flag byte, then
        // offset, stored size and uncompressed size. That is 17 + name length bytes, the figure
        // the tests use for directory sizes.
        I32(static_cast<int32_t>(name.size())).Raw(name.data(), name.size());
        return U8(compressed).U32(offset).U32(stored).U32(uncompressed);
    }
    uint32_t Size() const { return static_cast<uint32_t>(b.size()); }
};

struct Entry
{
    std::string name;
    Bytes content;
    int level;
};

std::vector<const SFileLibEntry*> Entries(CVFileLib& lib)
{
    // Collects pointers to the first GetFileCount entries of the array GetEntries hands out.
    SFileLibEntry* entries = nullptr;
    EXPECT_TRUE(lib.GetEntries(entries));
    std::vector<const SFileLibEntry*> list;
    for (uint32_t i = 0; i < lib.GetFileCount(); ++i)
        list.push_back(&entries[i]);
    return list;
}

// A library file with these entries, saved by the library itself.
void SaveLibrary(const std::string& path, const std::vector<Entry>& entries)
{
    CVFileLib lib;
    for (const Entry& e : entries)
        ASSERT_EQ(lib.AddFileFromMemory(e.content.data(), static_cast<uint32_t>(e.content.size()),
                                        e.name.c_str(), e.level),
                  1)
            << e.name;
    ASSERT_EQ(lib.Save(path.c_str()), 1);
}

// Runs `body` with writes beyond `limit` bytes per file failing (as on a full disk; also for root).
template <typename F> void WithFileSizeLimit(rlim_t limit, F body)
{
    // Lowers only the soft RLIMIT_FSIZE. SIGXFSZ is ignored so that an oversized write fails with
    // an error instead of ending the process. Both settings are restored after body.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

TEST(CVFileLib, SavedLibraryOpensWithTheSameEntries)
{
    TempDir dir;
    const std::vector<Entry> written = {
        {"bilder\\Stein.bmp", Compressible(5000), 9},
        {"v3dSetupData1.0", Random(100), 9},
        {"vokHighscore1.0", Compressible(300), 0},
        {"leer", Bytes(1, 0), 9},
    };
    SaveLibrary(dir.Path("lib.vfl"), written);

    const Bytes file = ReadBytes(dir.Path("lib.vfl"));
    ASSERT_GE(file.size(), 17u);
    // The first 17 bytes are the 16-byte 1.2 magic plus the protected flag 0.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 17), (LibBytes{}.Magic("vokDataFile1.2").U8(0).b));

    CVFileLib lib;
    ASSERT_EQ(lib.Open(dir.Path("lib.vfl").c_str()), 1);
    const auto entries = Entries(lib);
    ASSERT_EQ(entries.size(), written.size());
    // Only the compressible entry at level 9 shrinks. Random bytes, level 0 and a single byte are
    // stored raw.
    const uint8_t expectedFlags[] = {1, 0, 0, 0};
    // The header is 16+1, plus a 4-byte entry count, plus 17+name length per record. Blocks start
    // where the directory ends.
    uint32_t end = 16 + 1 + 4;
    for (const Entry& e : written)
        end += 17 + static_cast<uint32_t>(e.name.size());
    for (size_t i = 0; i < written.size(); ++i)
    {
        EXPECT_STREQ(entries[i]->name, written[i].name.c_str());
        EXPECT_EQ(entries[i]->compressed, expectedFlags[i]) << written[i].name;
        EXPECT_EQ(entries[i]->uncompressedSize, written[i].content.size());
        EXPECT_EQ(entries[i]->data, nullptr) << "opening reads the directory only";
        EXPECT_EQ(entries[i]->offset, end) << "blocks follow the directory without gaps";
        end += entries[i]->storedSize;
        EXPECT_EQ(Extract(lib, written[i].name.c_str()), written[i].content) << written[i].name;
    }
    // The last block ends exactly at the end of the file.
    EXPECT_EQ(end, file.size());
    EXPECT_LT(entries[0]->storedSize, 5000u);
}

TEST(CVFileLib, ReadsVersion11FilesAndWritesThemAsVersion12)
{
    TempDir dir;
    const Bytes plain = {'h', 'a', 'l', 'l', 'o'};
    const Bytes text = Compressible(400);
    const Bytes packed = Deflate(text);
    LibBytes lib;
    lib.Magic("vokDataFile1.1", 'X').U8(0).U32(2); // the 16th byte is not examined
    // Traced: header 17 plus count 4 is 21, plus 2*17, plus 5 for "Alpha" and 4 for "beta", gives
    // 64.
    const uint32_t dataStart = lib.Size() + 2 * 17 + 5 + 4;
    lib.Record("Alpha", 0, dataStart, 5, 5).Record("beta", 1, dataStart + 5, packed.size(), text.size());
    lib.Raw(plain).Raw(packed);
    WriteBytes(dir.Path("alt.vfl"), lib.b);

    CVFileLib old;
    ASSERT_EQ(old.Open(dir.Path("alt.vfl").c_str()), 1);
    // Lookups ignore case, so "alpha" finds "Alpha".
    EXPECT_EQ(Extract(old, "alpha"), plain);
    EXPECT_EQ(Extract(old, "BETA"), text);
    ASSERT_EQ(old.Save(dir.Path("neu.vfl").c_str()), 1);
    // Saving under a new path makes that path the library's file name.
    EXPECT_STREQ(old.GetFileName(), dir.Path("neu.vfl").c_str());

    const Bytes file = ReadBytes(dir.Path("neu.vfl"));
    // The 14 characters, the NUL and a zero sixteenth byte.
    EXPECT_EQ(std::memcmp(file.data(), "vokDataFile1.2\0\0", 16), 0);
    CVFileLib reopened;
    ASSERT_EQ(reopened.Open(dir.Path("neu.vfl").c_str()), 1);
    EXPECT_EQ(Extract(reopened, "Alpha"), plain);
    EXPECT_EQ(Extract(reopened, "beta"), text);
}

TEST(CVFileLib, ProtectedLibrariesOpenLocked)
{
    TempDir dir;
    struct Case
    {
        const char* magic;
        void (*scramble)(char*);
    };
    for (const Case& c : {Case{"vokDataFile1.1", CVFileLib::ScrambleStringIndexed},
                          Case{"vokDataFile1.2", CVFileLib::ScrambleStringStepped}})
    {
        char secret[] = "geheim";
        c.scramble(secret);
        LibBytes bytes;
        // The protected layout is magic, flag 1, int32 password length, the scrambled password,
        // then the entry count. A 1.1 file uses the indexed scrambler and a 1.2 file the stepped
        // one.
        bytes.Magic(c.magic).U8(1).I32(6).Raw(secret, 6).U32(1);
        // The offset is the directory end: the bytes so far plus a record of 17 + 8 for
        // "TerraDat".
        bytes.Record("TerraDat", 0, bytes.Size() + 17 + 8, 3, 3).Raw(Bytes{1, 2, 3});
        const std::string path = dir.Path("geschuetzt.vfl");
        WriteBytes(path, bytes.b);

        CVFileLib lib;
        ASSERT_EQ(lib.Open(path.c_str()), 1) << c.magic;
        // A non-null sentinel, so the null result shows that GetEntries clears it.
        SFileLibEntry* entries = reinterpret_cast<SFileLibEntry*>(1);
        EXPECT_FALSE(lib.GetEntries(entries));
        EXPECT_EQ(entries, nullptr);
        EXPECT_EQ(lib.GetFileCount(), 0u);
        EXPECT_EQ(lib.GetFileName(), nullptr);
        EXPECT_EQ(lib.ExtractFile("TerraDat"), nullptr);
        EXPECT_EQ(lib.ReadEntryData("TerraDat", 1), nullptr);
        const uint8_t one = 1;
        EXPECT_EQ(lib.AddFileFromMemory(&one, 1, "neu", 0), 0);
        EXPECT_EQ(lib.SetPassword(nullptr), 0);
        EXPECT_EQ(lib.Save(nullptr), 0);
        // A locked library leaves its file untouched, since every call above was refused.
        EXPECT_EQ(ReadBytes(path), bytes.b);

        lib.Clear();
        // Clear lifts the lock, so adding works again.
        EXPECT_EQ(lib.AddFileFromMemory(&one, 1, "neu", 0), 1);
    }
}

TEST(CVFileLib, SavedPasswordIsScrambledAndLocksTheFile)
{
    TempDir dir;
    CVFileLib lib;
    ASSERT_EQ(lib.SetPassword("geheim"), 1);
    const Bytes content = Compressible(100);
    ASSERT_EQ(lib.AddFileFromMemory(content.data(), content.size(), "e", 9), 1);
    ASSERT_EQ(lib.Save(dir.Path("p.vfl").c_str()), 1);

    char scrambled[] = "geheim";
    CVFileLib::ScrambleStringStepped(scrambled);
    const Bytes file = ReadBytes(dir.Path("p.vfl"));
    LibBytes expected;
    // The saved header must match a protected 1.2 header with the stepped scrambling of the 6-byte
    // password and one entry.
    expected.Magic("vokDataFile1.2").U8(1).I32(6).Raw(scrambled, 6).U32(1);
    ASSERT_GT(file.size(), expected.Size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + expected.Size()), expected.b);
    uint32_t offset = 0;
    // The offset field of the single record follows its 4-byte name length, the name "e" and the
    // flag byte.
    std::memcpy(&offset, file.data() + expected.Size() + 4 + 1 + 1, 4);
    // 18 is the record for "e": 17 plus 1.
    EXPECT_EQ(offset, expected.Size() + 18) << "the block follows the directory";

    CVFileLib reopened;
    ASSERT_EQ(reopened.Open(dir.Path("p.vfl").c_str()), 1);
    // A file with a password opens locked, so no entries are visible.
    EXPECT_EQ(reopened.GetFileCount(), 0u);
}

TEST(CVFileLib, ScramblersAreTheirOwnInverse)
{
    const char* texts[] = {"", "geheim", "\xa7\xc4\xe1 key bytes themselves", "\x01\xff\x7f"};
    for (const char* text : texts)
    {
        std::string s = text;
        CVFileLib::ScrambleStringStepped(s.data());
        // If a byte scrambled to NUL, strlen would stop early and the sizes would differ.
        EXPECT_EQ(std::strlen(s.c_str()), s.size()) << "no byte turns into NUL";
        if (!s.empty())
        {
            EXPECT_NE(s, text);
        }
        CVFileLib::ScrambleStringStepped(s.data());
        EXPECT_EQ(s, text);
    }
    std::string indexed = "geheim";
    CVFileLib::ScrambleStringIndexed(indexed.data());
    EXPECT_NE(indexed, "geheim");
    CVFileLib::ScrambleStringIndexed(indexed.data());
    EXPECT_EQ(indexed, "geheim");
}

// Lookup and the duplicate check both ignore case. A different-case duplicate and empty content
// are refused, and a prefix of a name does not match.
TEST(CVFileLib, NamesAreFoundIgnoringCaseAndAddedOnce)
{
    CVFileLib lib;
    const Bytes content = Compressible(50);
    ASSERT_EQ(lib.AddFileFromMemory(content.data(), 50, "Data\\Setup.V3D", 9), 1);
    EXPECT_EQ(Extract(lib, "data\\setup.v3d"), content);
    EXPECT_EQ(lib.AddFileFromMemory(content.data(), 50, "DATA\\SETUP.V3D", 9), 0);
    EXPECT_EQ(lib.AddFileFromMemory(content.data(), 0, "andere", 9), 0);
    EXPECT_EQ(lib.ExtractFile("Data\\Setup.V3"), nullptr);
    EXPECT_EQ(lib.GetFileCount(), 1u);
}

TEST(CVFileLib, StoresRawWhatCompressionDoesNotShrink)
{
    struct Case
    {
        const char* what;
        Bytes content;
        int level;
        uint8_t compressed;
    };
    const Case cases[] = {
        {"100 random bytes", Random(100), 9, 0},
        {"one byte", Bytes{42}, 9, 0},
        {"compressible, level 0", Compressible(5000), 0, 0},
        {"compressible, level 9", Compressible(5000), 9, 1},
        {"random, 1.1 scratch too small", Random(4000), 9, 0},
    };
    for (const Case& c : cases)
    {
        CVFileLib lib;
        // The compressed flag is set only when level 9 deflate makes the data smaller. Level 0
        // always stores raw.
        ASSERT_EQ(lib.AddFileFromMemory(c.content.data(), c.content.size(), "e", c.level), 1) << c.what;
        const auto entries = Entries(lib);
        EXPECT_EQ(entries[0]->compressed, c.compressed) << c.what;
        if (!c.compressed)
        {
            EXPECT_EQ(entries[0]->storedSize, c.content.size()) << c.what;
        }
        EXPECT_EQ(Extract(lib, "e"), c.content) << c.what;
    }

    CVFileLib lib;
    const uint8_t one = 1;
    // Levels outside what the library accepts make AddFileFromMemory return 0 and add nothing.
    EXPECT_EQ(lib.AddFileFromMemory(&one, 1, "e", 42), 0) << "an invalid level is refused";
    EXPECT_EQ(lib.GetFileCount(), 0u);
}

TEST(CVFileLib, ScratchBufferDependsOnTheLength)
{
    struct Case
    {
        uint32_t length, memory, file;
    };
    // From the table: under 128 the memory size is 4×length and 128..1023 gives 2×length. From
    // 1024 on it is length + length/10, so 1024 gives 1024+102 = 1126. The file size is always
    // length + length/10 in integer division, so 127 gives 127+12 = 139.
    const Case cases[] = {
        {1, 4, 1},          {100, 400, 110},    {127, 508, 139},    {128, 256, 140},
        {1000, 2000, 1100}, {1023, 2046, 1125}, {1024, 1126, 1126}, {2000, 2200, 2200},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CVFileLib::ScratchSizeForMemory(c.length), c.memory) << c.length;
        EXPECT_EQ(CVFileLib::ScratchSizeForFile(c.length), c.file) << c.length;
    }
}

TEST(CVFileLib, AddFileReadsTheDiskFileUnderItsPath)
{
    TempDir dir;
    // 50 random bytes do not deflate into 55: stored raw, not refused.
    const std::vector<Entry> files = {{dir.Path("klein.bin"), Random(50), 9},
                                      {dir.Path("text.txt"), Compressible(3000), 9}};
    CVFileLib lib;
    for (const Entry& f : files)
    {
        WriteBytes(f.name, f.content);
        // AddFile stores the entry under the path exactly as given, so extraction uses the same
        // path.
        ASSERT_EQ(lib.AddFile(f.name.c_str(), f.level), 1) << f.name;
    }
    const auto entries = Entries(lib);
    EXPECT_EQ(entries[0]->compressed, 0);
    EXPECT_EQ(entries[1]->compressed, 1);
    for (const Entry& f : files)
        EXPECT_EQ(Extract(lib, f.name.c_str()), f.content);

    WriteBytes(dir.Path("leer.bin"), {});
    // An empty file, a missing file and a name already present are each refused, and the count
    // stays 2.
    EXPECT_EQ(lib.AddFile(dir.Path("leer.bin").c_str(), 9), 0);
    EXPECT_EQ(lib.AddFile(dir.Path("fehlt.bin").c_str(), 9), 0);
    EXPECT_EQ(lib.AddFile(files[0].name.c_str(), 9), 0) << "already present";
    EXPECT_EQ(lib.GetFileCount(), 2u);
}

TEST(CVFileLib, SavingInPlaceKeepsTheOldEntries)
{
    TempDir dir;
    const std::string path = dir.Path("textures.vfl");
    const std::vector<Entry> old = {{"a.bmp", Compressible(2000), 9}, {"b.bmp", Random(700), 9}};
    SaveLibrary(path, old);

    CVFileLib lib;
    ASSERT_EQ(lib.Open(path.c_str()), 1);
    // The first block's offset is taken before the save, to measure how far the longer directory
    // moves it.
    const uint32_t oldOffset = Entries(lib)[0]->offset;
    const Bytes added = Compressible(900);
    ASSERT_EQ(lib.AddFileFromMemory(added.data(), added.size(), "bilder\\neu.bmp", 9), 1);
    ASSERT_EQ(lib.Save(nullptr), 1);
    EXPECT_EQ(Entries(lib)[0]->offset, oldOffset + 4 + 14 + 13) << "offsets move behind the longer directory";
    // Only the library remains in the folder, so saving in place leaves no other file behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"textures.vfl"});
    ASSERT_EQ(lib.Open(lib.GetFileName()), 1) << "reopened under its own file name";
    EXPECT_EQ(lib.GetFileCount(), 3u);

    CVFileLib reopened;
    ASSERT_EQ(reopened.Open(path.c_str()), 1);
    ASSERT_EQ(reopened.GetFileCount(), 3u);
    EXPECT_EQ(Extract(reopened, "a.bmp"), old[0].content);
    EXPECT_EQ(Extract(reopened, "b.bmp"), old[1].content);
    EXPECT_EQ(Extract(reopened, "bilder\\neu.bmp"), added);
}

TEST(CVFileLib, SaveKeepsEntriesOfEqualNamesApart)
{
    // Another writer may have stored two entries whose names differ only in case.
    TempDir dir;
    LibBytes bytes;
    bytes.Magic("vokDataFile1.2").U8(0).U32(2);
    // start is 21 for header and count, plus 2 records of 17 + 4 name bytes each.
    const uint32_t start = bytes.Size() + 2 * (17 + 4);
    bytes.Record("name", 0, start, 3, 3).Record("NAME", 0, start + 3, 4, 4).Raw(Bytes{1, 2, 3, 4, 5, 6, 7});
    WriteBytes(dir.Path("doppelt.vfl"), bytes.b);

    CVFileLib lib;
    ASSERT_EQ(lib.Open(dir.Path("doppelt.vfl").c_str()), 1);
    ASSERT_EQ(lib.Save(dir.Path("kopie.vfl").c_str()), 1);
    const auto entries = Entries(lib);
    // After Save each entry holds its own block in memory, so both names keep their own bytes even
    // though a lookup by name would not tell them apart.
    EXPECT_EQ(Bytes(entries[0]->data, entries[0]->data + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(entries[1]->data, entries[1]->data + 4), (Bytes{4, 5, 6, 7}));
    const Bytes copy = ReadBytes(dir.Path("kopie.vfl"));
    // The copy's last 7 bytes are both blocks in order.
    EXPECT_EQ(Bytes(copy.end() - 7, copy.end()), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST(CVFileLib, RefusesDirectoriesThatDoNotFitTheFile)
{
    TempDir dir;
    auto header = [] { return LibBytes{}.Magic("vokDataFile1.2").U8(0); };
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"more entries than the file holds", header().U32(1000).Record("a", 0, 0, 0, 0).b},
        {"entry count without records", header().U32(1).b},
        {"name longer than the rest", header().U32(1).I32(1000).Raw("abc", 3).b},
        {"negative name length", header().U32(1).I32(-5).Raw(Bytes(40, 0)).b},
        {"record cut short", header().U32(1).I32(1).Raw("a", 1).U8(0).U32(0).b},
        {"password longer than the rest", LibBytes{}.Magic("vokDataFile1.2").U8(1).I32(99).b},
        {"negative password length", LibBytes{}.Magic("vokDataFile1.2").U8(1).I32(-1).U32(0).b},
        {"magic of another version", LibBytes{}.Magic("vokDataFile1.3").U8(0).U32(0).b},
        {"short magic area", Bytes{'v', 'o', 'k'}},
        {"no protected flag", LibBytes{}.Magic("vokDataFile1.2").b},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.Path("kaputt.vfl");
        WriteBytes(path, c.bytes);
        CVFileLib lib;
        const uint8_t one = 1;
        // An entry added beforehand shows that a failed Open still discards what the library held.
        lib.AddFileFromMemory(&one, 1, "vorher", 0);
        EXPECT_EQ(lib.Open(path.c_str()), 0) << c.what;
        EXPECT_EQ(lib.GetFileCount(), 0u) << c.what;
        // Even a failed Open takes the path as the library's file name.
        EXPECT_STREQ(lib.GetFileName(), path.c_str()) << c.what;
    }

    CVFileLib lib;
    EXPECT_EQ(lib.Open(dir.Path("fehlt.vfl").c_str()), 0);
    EXPECT_STREQ(lib.GetFileName(), dir.Path("fehlt.vfl").c_str());
    EXPECT_EQ(lib.Open(nullptr), 0);
    EXPECT_EQ(lib.Open(dir.Root().c_str()), 0) << "a folder is no library";

    // An empty directory is a valid library.
    WriteBytes(dir.Path("leer.vfl"), LibBytes{}.Magic("vokDataFile1.2").U8(0).U32(0).b);
    // A header with count 0 opens successfully.
    EXPECT_EQ(lib.Open(dir.Path("leer.vfl").c_str()), 1);
}

TEST(CVFileLib, EntriesThatDoNotComeOutAtTheirSizeAreNotExtracted)
{
    TempDir dir;
    const Bytes text = Compressible(1000);
    const Bytes packed = Deflate(text);
    const uint32_t p = packed.size();
    struct Case
    {
        const char* what;
        uint8_t compressed;
        uint32_t stored, uncompressed;
        Bytes block;
    };
    // The directory of each file is valid, so Open succeeds. Only extraction rejects a block whose
    // inflated size is not the recorded one, that is not zlib data, or that is raw with stored and
    // uncompressed sizes differing.
    const Case cases[] = {
        {"inflates to less than claimed", 1, p, 1001, packed},
        {"inflates to more than claimed", 1, p, 999, packed},
        {"not a zlib stream", 1, 20, 1000, Random(20)},
        {"claims an impossible ratio", 1, 20, 0xFFFFFFF0u, Random(20)},
        {"raw with two sizes", 0, 10, 12, Random(10)},
    };
    for (const Case& c : cases)
    {
        LibBytes bytes;
        bytes.Magic("vokDataFile1.2").U8(0).U32(1);
        // bytes.Size() + 18 is the end of the directory: the record for "e" is 17+1 bytes.
        bytes.Record("e", c.compressed, bytes.Size() + 18, c.stored, c.uncompressed).Raw(c.block);
        const std::string path = dir.Path("e.vfl");
        WriteBytes(path, bytes.b);
        CVFileLib lib;
        ASSERT_EQ(lib.Open(path.c_str()), 1) << c.what;
        EXPECT_EQ(lib.ExtractFile("e"), nullptr) << c.what;
        EXPECT_EQ(lib.ReadEntryData("e", 1), nullptr) << c.what;
    }
}

TEST(CVFileLib, BlockOutsideTheFileFailsOnlyItsEntry)
{
    // A library whose tail was lost: it opens, the intact entry is read, the damaged one is not,
    // and a save in place is refused rather than dropping the damaged entry.
    TempDir dir;
    struct Case
    {
        const char* what;
        uint32_t offset, stored; // of the second entry; 0 offset: right after the first block
        uint32_t present;        // bytes of the second block in the file
    };
    const Case cases[] = {
        {"block cut short", 0, 100, 40},
        {"block after the end", 0xFFFFFF00u, 10, 0},
        {"offset and size wrap around in 32 bits", 0xFFFFFFF0u, 32, 0},
    };
    for (const Case& c : cases)
    {
        LibBytes bytes;
        bytes.Magic("vokDataFile1.2").U8(0).U32(2);
        // Traced: 21 + 2*17 + 3 for "gut" + 6 for "kaputt" is 64, where the 3-byte "gut" block
        // begins.
        const uint32_t start = bytes.Size() + 2 * 17 + 3 + 6;
        const uint32_t offset = c.offset ? c.offset : start + 3;
        bytes.Record("gut", 0, start, 3, 3).Record("kaputt", 0, offset, c.stored, c.stored);
        bytes.Raw(Bytes{1, 2, 3}).Raw(Random(c.present));
        const std::string path = dir.Path("textures.vfl");
        WriteBytes(path, bytes.b);

        CVFileLib lib;
        ASSERT_EQ(lib.Open(path.c_str()), 1) << c.what;
        // Open reads only the directory, so both entries are listed even though the second block
        // is damaged.
        EXPECT_EQ(lib.GetFileCount(), 2u) << c.what;
        EXPECT_EQ(Extract(lib, "gut"), (Bytes{1, 2, 3})) << c.what;
        EXPECT_EQ(lib.ExtractFile("kaputt"), nullptr) << c.what;
        EXPECT_EQ(lib.ReadEntryData("kaputt", 0), nullptr) << c.what;
        EXPECT_EQ(lib.ReadEntryData("kaputt", 1), nullptr) << c.what;
        const uint8_t one = 1;
        ASSERT_EQ(lib.AddFileFromMemory(&one, 1, "neu", 0), 1) << c.what;
        // The save in place needs every block, so it fails and the file keeps its exact bytes.
        EXPECT_EQ(lib.Save(nullptr), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), bytes.b) << c.what;
    }
}

TEST(CVFileLib, ReadEntryDataGivesStoredOrInflatedBytes)
{
    TempDir dir;
    const Bytes text = Compressible(3000);
    SaveLibrary(dir.Path("lib.vfl"), {{"text", text, 9}, {"roh", Random(64), 0}});
    CVFileLib lib;
    ASSERT_EQ(lib.Open(dir.Path("lib.vfl").c_str()), 1);
    const SFileLibEntry* entry = Entries(lib)[0];
    ASSERT_EQ(entry->compressed, 1);

    // Flag 0 returns the stored bytes as they lie in the file, here still deflated. The caller
    // frees the buffer with delete[].
    uint8_t* stored = lib.ReadEntryData("text", 0);
    ASSERT_NE(stored, nullptr);
    uLongf size = text.size();
    Bytes out(text.size());
    // Inflating the stored bytes into a buffer of the content size must give back the text.
    EXPECT_EQ(uncompress(out.data(), &size, stored, entry->storedSize), Z_OK);
    EXPECT_EQ(out, text);
    delete[] stored;

    // Flag 1 inflates, and the name lookup ignores case.
    uint8_t* content = lib.ReadEntryData("TEXT", 1);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(Bytes(content, content + text.size()), text);
    delete[] content;

    EXPECT_EQ(lib.ReadEntryData("fehlt", 1), nullptr);

    // A compressed entry may be larger than its content (another writer kept it): the stored
    // bytes still come out whole.
    const Bytes noise = Random(100);
    const Bytes grown = Deflate(noise);
    ASSERT_GT(grown.size(), noise.size());
    LibBytes bytes;
    bytes.Magic("vokDataFile1.2").U8(0).U32(1);
    bytes.Record("n", 1, bytes.Size() + 18, grown.size(), noise.size()).Raw(grown);
    WriteBytes(dir.Path("n.vfl"), bytes.b);
    CVFileLib other;
    ASSERT_EQ(other.Open(dir.Path("n.vfl").c_str()), 1);
    stored = other.ReadEntryData("n", 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Bytes(stored, stored + grown.size()), grown);
    delete[] stored;
    EXPECT_EQ(Extract(other, "n"), noise);

    CVFileLib inMemory;
    const uint8_t one = 1;
    inMemory.AddFileFromMemory(&one, 1, "e", 0);
    // An entry added from memory has no library file behind it, so reading its stored data gives
    // null.
    EXPECT_EQ(inMemory.ReadEntryData("e", 0), nullptr) << "no library file to read from";
}

TEST(CVFileLib, ExtractingTwiceGivesIndependentStreams)
{
    TempDir dir;
    const Bytes text = Compressible(800);
    SaveLibrary(dir.Path("lib.vfl"), {{"e", text, 9}});
    CVFileLib lib;
    ASSERT_EQ(lib.Open(dir.Path("lib.vfl").c_str()), 1);
    CVFileInMemory* first = lib.ExtractFile("e");
    ASSERT_NE(first, nullptr);
    // Each extraction is a new stream with its cursor at the start. Changing one does not affect
    // the next.
    EXPECT_EQ(first->cursor, first->data);
    first->data[0] ^= 0xFF;
    EXPECT_EQ(Extract(lib, "e"), text);
    delete first;
    EXPECT_EQ(Entries(lib)[0]->data, nullptr) << "extraction keeps nothing";
}

TEST(CVFileLib, SavingNothingWritesNoFile)
{
    TempDir dir;
    CVFileLib lib;
    // With no entries, Save returns 0 and creates no file.
    EXPECT_EQ(lib.Save(dir.Path("leer.vfl").c_str()), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(CVFileLib, FailedSaveLeavesTheOldFileIntact)
{
    TempDir dir;
    const std::string path = dir.Path("textures.vfl");
    SaveLibrary(path, {{"a", Compressible(1500), 9}, {"b", Random(200), 9}});
    const Bytes before = ReadBytes(path);

    CVFileLib lib;
    ASSERT_EQ(lib.Open(path.c_str()), 1);
    // 64 KiB of random bytes stay near that size when stored, far above the 16 KiB limit, so the
    // save must fail partway.
    const Bytes big = Random(64 * 1024);
    ASSERT_EQ(lib.AddFileFromMemory(big.data(), big.size(), "gross", 9), 1);
    WithFileSizeLimit(16 * 1024, [&] { EXPECT_EQ(lib.Save(nullptr), 0); });
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"textures.vfl"}) << "the temporary file is gone";

    // The library still holds everything and saves once the disk has room again.
    ASSERT_EQ(lib.Save(nullptr), 1);
    CVFileLib reopened;
    ASSERT_EQ(reopened.Open(path.c_str()), 1);
    EXPECT_EQ(Extract(reopened, "gross"), big);
    EXPECT_EQ(Extract(reopened, "a"), Compressible(1500));
}

TEST(CVFileLib, SaveToAPathThatCannotBeWrittenFails)
{
    TempDir dir;
    WriteBytes(dir.Path("datei"), {1});
    std::filesystem::create_directory(dir.Path("ordner"));
    const uint8_t one = 1;
    for (const std::string& target :
         {dir.Path("datei/lib.vfl"), dir.Path("fehlt/lib.vfl"), dir.Path("ordner")})
    {
        CVFileLib lib;
        ASSERT_EQ(lib.AddFileFromMemory(&one, 1, "e", 0), 1);
        EXPECT_EQ(lib.Save(target.c_str()), 0) << target;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"datei", "ordner"})) << target;
    }
}

TEST(CVFileLib, SaveRefusesWhenAnEntryCannotBeLoaded)
{
    TempDir dir;
    SaveLibrary(dir.Path("lib.vfl"), {{"a", Compressible(500), 9}});
    CVFileLib lib;
    ASSERT_EQ(lib.Open(dir.Path("lib.vfl").c_str()), 1);
    // With the library file gone, the block of "a" cannot be read, so saving to a new path fails
    // and creates nothing.
    std::filesystem::remove(dir.Path("lib.vfl"));
    EXPECT_EQ(lib.Save(dir.Path("neu.vfl").c_str()), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    EXPECT_STREQ(lib.GetFileName(), dir.Path("lib.vfl").c_str()) << "the new path is not adopted";
}
