// The highscore table and its file: the sorted insert, the stored bytes and their round trip
// through the file library, the name scrambling, the time text and files the game never writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"
#include "tests/support/EngineFixture.h"

namespace
{
using Bytes = std::vector<uint8_t>;

struct Time
{
    const char* name;
    int h, m;
    float s;
};

// A list of ten slots holding `times` in the given order (they are not sorted here).
void Fill(CPLHighscoreList& list, const std::vector<Time>& times)
{
    list.Alloc(CPLHighscoreList::kSlots);
    for (size_t i = 0; i < times.size(); ++i)
        list.slots[i] = new CPLHighscoreEntry(times[i].name, times[i].h, times[i].m, times[i].s);
}

std::vector<std::string> Names(const CPLHighscoreList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
    {
        const CPLHighscoreEntry* e = list.At(i);
        out.push_back(!e ? "-" : e->name ? e->name : "");
    }
    return out;
}

// Little-endian bytes, as the stream writes them.
template <typename T> void Put(Bytes& out, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One stored entry by hand: name unscrambled here (scrambled on the way), times masked.
void PutEntry(Bytes& out, const char* name, int32_t h, int32_t m, float s)
{
    using E = CPLHighscoreEntry;
    Put(out, 80.0f);
    if (!name)
        Put<int32_t>(out, 0);
    else
    {
        std::string scrambled(name);
        ScrambleScoreString(scrambled.data(), E::kNameKey);
        Put<int32_t>(out, static_cast<int32_t>(scrambled.size() + 1));
        out.insert(out.end(), scrambled.begin(), scrambled.end());
        out.push_back(0);
    }
    const uint32_t fields[3][3] = {{static_cast<uint32_t>(h), E::kHoursMaskA, E::kHoursMaskB},
                                   {static_cast<uint32_t>(m), E::kMinutesMaskA, E::kMinutesMaskB},
                                   {Bits(s), E::kSecondsMaskA, E::kSecondsMaskB}};
    for (const auto& f : fields)
    {
        Put(out, f[0] ^ f[1]);
        Put(out, f[0] ^ f[1] ^ f[2]);
    }
}

// A stored table of `count` slots by hand, `entries` in its first slots: its bytes and where each
// slot starts, with the end of the table last.
struct Table
{
    Bytes bytes;
    std::vector<size_t> slot;
};

Table MakeTable(int32_t count, const std::vector<Time>& entries)
{
    Table t;
    Put(t.bytes, 109.0f);
    Put(t.bytes, count);
    for (int32_t i = 0; i < count; ++i)
    {
        t.slot.push_back(t.bytes.size());
        const bool filled = static_cast<size_t>(i) < entries.size();
        t.bytes.push_back(filled ? 1 : 0);
        if (filled)
            PutEntry(t.bytes, entries[i].name, entries[i].h, entries[i].m, entries[i].s);
    }
    t.slot.push_back(t.bytes.size());
    return t;
}

// A highscore file holding `table` as its entry, stored as it is.
void WriteScoreFile(const char* path, const Bytes& table)
{
    CVFileLib library;
    ASSERT_EQ(library.AddFileFromMemory(table.data(), static_cast<uint32_t>(table.size()),
                                        CPLHighscoreList::kEntryName, 0),
              1);
    ASSERT_EQ(library.Save(path), 1);
}

// The table a highscore file holds.
Bytes StoredTable(const char* path)
{
    CVFileLib library;
    if (!library.Open(path))
        return {};
    CVFileInMemory* stream = library.ExtractFile(CPLHighscoreList::kEntryName);
    if (!stream)
        return {};
    Bytes out(stream->data, stream->data + stream->size);
    delete stream;
    return out;
}

Bytes Written(const CPLHighscoreList& list)
{
    CVFileInMemory stream;
    list.Write(&stream);
    return Bytes(stream.data, stream.data + stream.size);
}

// Reads `bytes` into a list that held something before.
int ReadInto(CPLHighscoreList& list, const Bytes& bytes, bool* cut = nullptr)
{
    CVFileInMemory stream;
    uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    stream.Attach(copy, static_cast<uint32_t>(bytes.size()));
    return list.Read(&stream, cut);
}

class HighscoreFile : public test_support::EngineFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_score_")); }
    void TearDown() override { CloseFolderAndLog(); }
};
} // namespace

TEST(HighscoreList, InsertPlacesTheNewTimeAndDropsTheLast)
{
    const std::vector<Time> ten = {{"a", 0, 1, 0},  {"b", 0, 1, 10}, {"c", 0, 1, 20}, {"d", 0, 1, 30},
                                   {"e", 0, 1, 40}, {"f", 0, 2, 0},  {"g", 0, 2, 10}, {"h", 0, 3, 0},
                                   {"i", 1, 0, 0},  {"j", 2, 0, 0}};
    struct Case
    {
        const char* what;
        std::vector<Time> before;
        Time added;
        int rank;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"empty table", {}, {"new", 0, 5, 1}, 1, {"new", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"slower than all of three",
         {{"a", 0, 1, 0}, {"b", 0, 2, 0}, {"c", 0, 3, 0}},
         {"new", 0, 4, 0},
         4,
         {"a", "b", "c", "new", "-", "-", "-", "-", "-", "-"}},
        {"an equal time goes above",
         {{"a", 0, 1, 0}, {"b", 0, 2, 5.5f}},
         {"new", 0, 2, 5.5f},
         2,
         {"a", "new", "b", "-", "-", "-", "-", "-", "-", "-"}},
        {"hours before minutes before seconds",
         {{"a", 0, 59, 59}, {"b", 1, 0, 0}},
         {"new", 0, 59, 59.5f},
         2,
         {"a", "new", "b", "-", "-", "-", "-", "-", "-", "-"}},
        {"full: the last drops out",
         ten,
         {"new", 0, 1, 15},
         3,
         {"a", "b", "new", "c", "d", "e", "f", "g", "h", "i"}},
        {"full: equal to the last still ranks",
         ten,
         {"new", 2, 0, 0},
         10,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "new"}},
        {"full: all ten faster",
         ten,
         {"new", 2, 0, 1},
         -1,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPLHighscoreList list;
        Fill(list, c.before);
        CPLHighscoreEntry added(c.added.name, c.added.h, c.added.m, c.added.s);
        EXPECT_EQ(list.Insert(&added), c.rank);
        EXPECT_EQ(Names(list), c.after);
        if (c.rank > 0)
        {
            // The table holds a copy of its own.
            EXPECT_NE(list.At(c.rank - 1), &added);
            EXPECT_NE(list.At(c.rank - 1)->name, added.name);
        }
        list.Clear();
    }
}

TEST(HighscoreList, InsertIntoAListWithoutSlotsMakesThem)
{
    CPLHighscoreList list;
    CPLHighscoreEntry added("x", 0, 0, 1);
    EXPECT_EQ(list.Insert(&added), 1);
    EXPECT_EQ(list.count, 10);
    list.Clear();
    EXPECT_EQ(list.slots, nullptr);
    EXPECT_EQ(list.count, 10);
}

TEST(HighscoreList, ScramblingIsItsOwnInverseAndNeverMakesANul)
{
    // Every byte value at every key position: the pass keeps the length and a second restores it.
    for (int start = 0; start < 256; start += 37)
    {
        std::string all;
        for (int c = 1; c < 256; ++c)
            all.push_back(static_cast<char>(c));
        std::string text = all;
        ScrambleScoreString(text.data(), start);
        EXPECT_EQ(std::strlen(text.c_str()), all.size());
        EXPECT_NE(text, all);
        ScrambleScoreString(text.data(), start);
        EXPECT_EQ(text, all);
    }
    // The character equal to the key byte stays as it is.
    char key[] = {static_cast<char>(CPLHighscoreEntry::kNameKey), 'a', 0};
    ScrambleScoreString(key, CPLHighscoreEntry::kNameKey);
    EXPECT_EQ(static_cast<uint8_t>(key[0]), CPLHighscoreEntry::kNameKey);
    ScrambleScoreString(nullptr, 1); // nothing to do
}

TEST(HighscoreList, TheStoredBytesFollowTheFileLayout)
{
    CPLHighscoreList list;
    Fill(list, {{"Anna", 1, 2, 3.5f}, {nullptr, 0, 0, 9}});
    list.slots[3] = new CPLHighscoreEntry("Zoe", 0, 59, 0.25f);
    list.slots[1]->SetName(nullptr);
    const Bytes bytes = Written(list);

    Bytes expected;
    Put(expected, 109.0f);
    Put<int32_t>(expected, 10);
    expected.push_back(1);
    PutEntry(expected, "Anna", 1, 2, 3.5f);
    expected.push_back(1);
    PutEntry(expected, nullptr, 0, 0, 9);
    expected.push_back(0);
    expected.push_back(1);
    PutEntry(expected, "Zoe", 0, 59, 0.25f);
    for (int i = 4; i < 10; ++i)
        expected.push_back(0);
    EXPECT_EQ(bytes, expected);

    // The name's length counts its NUL, and its characters are not in the clear.
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + 13, 4);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Anna"), std::string::npos);
    // The writer restores the names it scrambled.
    EXPECT_STREQ(list.At(0)->name, "Anna");
    list.Clear();

    // Without a slot array every flag is 0.
    CPLHighscoreList bare;
    Bytes empty;
    Put(empty, 109.0f);
    Put<int32_t>(empty, 10);
    empty.insert(empty.end(), 10, 0);
    EXPECT_EQ(Written(bare), empty);
}

TEST(HighscoreList, FormatTimeTruncatesAndClamps)
{
    struct Case
    {
        int h, m;
        float s;
        const char* text;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 1, 5.25f, "0:01:05,250"},
        {0, 0, 0, "0:00:00,000"},
        {12, 34, 56.789f, "12:34:56,789"},
        {0, 0, 59.9999f, "0:00:59,999"}, // truncated, never rounded up to 60
        {2000000000, 0, 0, "9999:00:00,000"},
        {-5, -1, -3, "0:00:00,000"},
        {0, 99, 1e30f, "0:59:59,999"},
        {0, 0, inf, "0:00:59,999"},
        {0, 0, -inf, "0:00:00,000"},
        {0, 0, std::nanf(""), "0:00:59,999"},
    };
    for (const Case& c : cases)
    {
        CPLHighscoreEntry e("x", c.h, c.m, c.s);
        char buffer[CPLHighscoreEntry::kTimeTextSize];
        ASSERT_EQ(e.FormatTime(buffer), 1);
        EXPECT_STREQ(buffer, c.text);
    }
    CPLHighscoreEntry e("x", 0, 0, 0);
    EXPECT_EQ(e.FormatTime(nullptr), 0);
}

TEST_F(HighscoreFile, SaveAndLoadRestoreEveryNameTimeAndEmptySlot)
{
    CPLHighscoreList list;
    Fill(list, {{"Ärger Öl", 0, 1, 5.25f}, {"Bo-2!", 0, 3, 59.5f}, {nullptr, 1, 0, 0}});
    list.slots[6] = new CPLHighscoreEntry("Zed", 7, 8, 9.125f);
    ASSERT_EQ(list.SaveToFile("score.v3d"), 1);

    // One entry, stored at level 0: its stored bytes are the table's bytes as they are.
    CVFileLib library;
    ASSERT_EQ(library.Open("score.v3d"), 1);
    ASSERT_EQ(library.GetFileCount(), 1u);
    SFileLibEntry* entries = nullptr;
    ASSERT_TRUE(library.GetEntries(entries));
    EXPECT_STREQ(entries[0].name, "vokHighscore1.0");
    EXPECT_EQ(entries[0].compressed, 0);
    uint8_t* stored = library.ReadEntryData("vokHighscore1.0", 0);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Bytes(stored, stored + entries[0].storedSize), Written(list));
    delete[] stored;

    CPLHighscoreList back;
    ASSERT_EQ(back.LoadFromFile("score.v3d"), 1);
    ASSERT_EQ(back.count, 10);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        const CPLHighscoreEntry* a = list.At(i);
        const CPLHighscoreEntry* b = back.At(i);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a)
            continue;
        EXPECT_EQ(a->name == nullptr, b->name == nullptr);
        if (a->name)
        {
            EXPECT_STREQ(a->name, b->name);
        }
        EXPECT_EQ(a->hours, b->hours);
        EXPECT_EQ(a->minutes, b->minutes);
        EXPECT_EQ(Bits(a->seconds), Bits(b->seconds));
    }
    list.Clear();
    back.Clear();
    EXPECT_TRUE(Log().empty());
}

TEST_F(HighscoreFile, AMissingFileOrEntryLeavesTheListUnchanged)
{
    CPLHighscoreList list;
    Fill(list, {{"keep", 0, 1, 0}});
    EXPECT_EQ(list.LoadFromFile("none.v3d"), 0);

    CVFileLib other;
    const uint8_t content[] = {1, 2, 3};
    ASSERT_EQ(other.AddFileFromMemory(content, 3, "somethingElse", 0), 1);
    ASSERT_EQ(other.Save("other.v3d"), 1);
    EXPECT_EQ(list.LoadFromFile("other.v3d"), 0);
    EXPECT_EQ(Names(list)[0], "keep");
    list.Clear();
}

// A table too short for its slot count or with a negative count holds nothing and reads as empty;
// one cut short further on keeps the entries before the cut.
TEST_F(HighscoreFile, AHostileTableCountsAsEmptyAndACutOneKeepsItsWholeEntries)
{
    auto table = [](int32_t count, const std::vector<Time>& entries)
    {
        Bytes b;
        Put(b, 109.0f);
        Put(b, count);
        for (const Time& t : entries)
        {
            b.push_back(1);
            PutEntry(b, t.name, t.h, t.m, t.s);
        }
        return b;
    };
    Bytes truncated = table(2, {{"Anna", 0, 1, 2}, {"Bert", 0, 2, 3}});
    truncated.resize(truncated.size() - 5); // inside Bert's seconds, first copy
    Bytes longName = table(1, {{"Anna", 0, 1, 2}});
    const int32_t huge = 1 << 30;
    std::memcpy(longName.data() + 13, &huge, 4);
    Bytes missingFlags = table(3, {{"Anna", 0, 1, 2}});

    struct Case
    {
        const char* what;
        Bytes bytes;
        int result;
        int count; // rows afterwards
        int entries;
        bool cut;
    };
    const Case cases[] = {
        {"count -1", table(-1, {}), 0, 10, 0, false},
        {"count 11, no slot stored", table(11, {}), 1, 10, 0, true},
        {"count 10^9, no slot stored", table(1000000000, {}), 1, 10, 0, true},
        {"count INT_MIN", table(std::numeric_limits<int32_t>::min(), {}), 0, 10, 0, false},
        {"count 0: an empty table of ten", table(0, {}), 1, 10, 0, false},
        {"count 5, the flags of slots 2..5 missing", table(5, {{"a", 0, 0, 1}}), 1, 5, 1, true},
        {"five rows",
         [&]
         {
             Bytes b = table(5, {{"a", 0, 0, 1}});
             b.insert(b.end(), 4, 0);
             return b;
         }(),
         1, 5, 1, false},
        {"truncated entry", truncated, 1, 2, 1, true},
        {"name longer than the file", longName, 1, 1, 0, true},
        {"flags missing", missingFlags, 1, 3, 1, true},
        {"only the marker", Bytes{0, 0, 0xDA, 0x42}, 0, 10, 0, false},
        {"nothing", Bytes{}, 0, 10, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPLHighscoreList list;
        Fill(list, {{"old", 0, 0, 1}});
        bool cut = !c.cut;
        EXPECT_EQ(ReadInto(list, c.bytes, &cut), c.result);
        EXPECT_EQ(cut, c.cut);
        EXPECT_EQ(list.count, c.count);
        int held = 0;
        for (int i = 0; i < list.count; ++i)
            held += list.At(i) ? 1 : 0;
        EXPECT_EQ(held, c.entries);
        if (c.entries)
        {
            // What is kept is the stored entry, not the one the list held before.
            ASSERT_NE(list.At(0), nullptr);
            EXPECT_STRNE(list.At(0)->name, "old");
        }
        list.Clear();
    }
    EXPECT_EQ(CountLog("FEHLER in CPLHighscoreList::Read: "), 4);
}

// Highscore files cut short, written from the stored layout by hand: the entries whose name and
// first copies lie in the file are kept (the second copies are never used), an entry cut inside
// them is an empty slot, and a log line names the file; the next save writes the kept entries
// back. A file that does not open or holds no table leaves the list as it was.
TEST_F(HighscoreFile, AFileCutShortKeepsTheEntriesItHolds)
{
    std::filesystem::create_directories("data");
    const char* path = "data\\score.v3d";
    const char* diskPath = "data/score.v3d"; // the same file for the standard library
    const std::vector<Time> four = {
        {"Anna", 0, 1, 5.25f}, {"Bert", 0, 2, 10.5f}, {"Cora", 1, 0, 0.125f}, {"Dora", 2, 3, 4.0f}};
    const Table whole = MakeTable(10, four);
    // The fourth entry: flag, marker, name length, "Dora" with its NUL, then the hours, minutes
    // and seconds, each a first copy and a second one.
    const size_t fourth = whole.slot[3];
    const size_t name = fourth + 9;
    const size_t copies = name + 5;
    const size_t fifth = whole.slot[4];
    ASSERT_EQ(fifth, copies + 24);

    enum class File
    {
        Cut,
        Missing,
        NotALibrary,
        OtherEntry
    };
    const char* kCutLine = "WARNUNG in CPLHighscoreList::LoadFromFile: ";
    const char* kDamagedLine = "FEHLER in CPLHighscoreList::LoadFromFile: ";
    struct Case
    {
        const char* what;
        File file;
        size_t size; // of the cut table
        int result;
        int kept;        // entries of `four` afterwards; -1: the list as it was
        const char* log; // the one line written, null for none
    };
    const Case cases[] = {
        {"whole", File::Cut, whole.bytes.size(), 1, 4, nullptr},
        {"at the start of the fifth slot", File::Cut, fifth, 1, 4, kCutLine},
        {"two bytes before the end of the fourth (its unused second copy)", File::Cut, fifth - 2, 1, 4,
         kCutLine},
        {"inside the fourth's seconds, first copy", File::Cut, copies + 18, 1, 3, kCutLine},
        {"inside the fourth's minutes, first copy", File::Cut, copies + 9, 1, 3, kCutLine},
        {"inside the fourth's hours, second copy", File::Cut, copies + 6, 1, 3, kCutLine},
        {"inside the fourth's hours, first copy", File::Cut, copies + 2, 1, 3, kCutLine},
        {"inside the fourth's name", File::Cut, name + 2, 1, 3, kCutLine},
        {"inside the fourth's name length", File::Cut, name - 2, 1, 3, kCutLine},
        {"right after the fourth's flag", File::Cut, fourth + 1, 1, 3, kCutLine},
        {"at the start of the fourth slot", File::Cut, fourth, 1, 3, kCutLine},
        {"a file that does not open", File::Missing, 0, 0, -1, nullptr},
        {"a file that is no library", File::NotALibrary, 0, 0, -1, kDamagedLine},
        {"a library without the table", File::OtherEntry, 0, 0, -1, kDamagedLine},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(diskPath);
        switch (c.file)
        {
        case File::Cut:
            ASSERT_NO_FATAL_FAILURE(
                WriteScoreFile(path, Bytes(whole.bytes.begin(), whole.bytes.begin() + c.size)));
            break;
        case File::Missing:
            break;
        case File::NotALibrary:
            std::ofstream(diskPath) << "keine Bibliothek";
            break;
        case File::OtherEntry:
        {
            CVFileLib other;
            ASSERT_EQ(other.AddFileFromMemory(whole.bytes.data(), static_cast<uint32_t>(whole.bytes.size()),
                                              "vokHighscore2.0", 0),
                      1);
            ASSERT_EQ(other.Save(path), 1);
            break;
        }
        }

        CPLHighscoreList list;
        Fill(list, {{"old", 0, 0, 1}});
        const size_t logBefore = Log().size();
        EXPECT_EQ(list.LoadFromFile(path), c.result);

        std::vector<std::string> names(10, "-");
        if (c.kept < 0)
            names[0] = "old";
        for (int i = 0; i < c.kept; ++i)
            names[i] = four[i].name;
        EXPECT_EQ(Names(list), names);
        for (int i = 0; i < c.kept; ++i)
        {
            SCOPED_TRACE(four[i].name);
            const CPLHighscoreEntry* e = list.At(i);
            if (!e)
            {
                ADD_FAILURE() << "slot " << i << " is empty";
                continue;
            }
            EXPECT_EQ(e->hours, four[i].h);
            EXPECT_EQ(e->minutes, four[i].m);
            EXPECT_EQ(Bits(e->seconds), Bits(four[i].s));
        }

        const std::vector<std::string> lines = Log();
        EXPECT_EQ(lines.size(), logBefore + (c.log ? 1 : 0));
        if (c.log && lines.size() > logBefore)
        {
            EXPECT_EQ(lines.back().rfind(c.log, 0), 0u) << lines.back();
            EXPECT_NE(lines.back().find(path), std::string::npos) << lines.back();
        }

        // The next save keeps what was read.
        if (c.kept >= 0)
        {
            EXPECT_EQ(list.SaveToFile(path), 1);
            EXPECT_EQ(StoredTable(path),
                      MakeTable(10, std::vector<Time>(four.begin(), four.begin() + c.kept)).bytes);
        }
        list.Clear();
    }
}

// Tables the game never writes but can read: one of no slots would never take a time again, one
// of more than ten slots would be thrown away whole and overwritten by the next save. The first
// takes the ten empty slots of a new table, the second keeps its first ten entries; both say so.
TEST_F(HighscoreFile, ATableOfNoSlotsOrOfMoreThanTenIsKeptAsATableOfTen)
{
    auto table = [](int32_t count, int entries)
    {
        Bytes b;
        Put(b, 109.0f);
        Put(b, count);
        for (int i = 0; i < entries; ++i)
        {
            b.push_back(1);
            const std::string name = "P" + std::to_string(i);
            PutEntry(b, name.c_str(), 0, i, 0.5f);
        }
        return b;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::vector<std::string> names; // afterwards
        const char* log;
    };
    const std::vector<std::string> ten = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};
    Bytes elevenShort = table(11, 10); // the eleventh slot is not there at all
    const Case cases[] = {
        {"no slots", table(0, 0), std::vector<std::string>(10, "-"), "ohne Plätze"},
        {"eleven", table(11, 11), ten, "mit 11 Plätzen"},
        {"eleven, the last one cut off", elevenShort, ten, "mit 11 Plätzen"},
        {"a billion", table(1000000000, 12), ten, "mit 1000000000 Plätzen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t before = Log().size();
        CPLHighscoreList list;
        ASSERT_EQ(ReadInto(list, c.bytes), 1);
        EXPECT_EQ(list.count, 10);
        EXPECT_EQ(Names(list), c.names);
        const std::vector<std::string> lines = Log();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back().rfind("WARNUNG in CPLHighscoreList::Read: ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(c.log), std::string::npos) << lines.back();

        // A new time goes in and the table is written back as ten slots, the kept entries with it.
        CPLHighscoreEntry fast("Neu", 0, 0, 0.25f);
        EXPECT_EQ(list.Insert(&fast), 1);
        ASSERT_EQ(list.SaveToFile("score.v3d"), 1);
        CPLHighscoreList back;
        ASSERT_EQ(back.LoadFromFile("score.v3d"), 1);
        EXPECT_EQ(back.count, 10);
        std::vector<std::string> expected = c.names;
        expected.insert(expected.begin(), "Neu");
        expected.pop_back();
        EXPECT_EQ(Names(back), expected);
        EXPECT_EQ(Written(back), Written(list));
        list.Clear();
        back.Clear();
    }
}

// What "data\\score.v3d" files written so far hold, byte for byte, for a fixed table: "Mia" in
// 0:01:05,250, "kai" in 1:02:03,500 (its "k" equals the first key byte and stays as it is) and
// eight empty slots. Written out by hand, so a change to the name key, its step or a mask that
// the writer and the reader would share still fails here.
TEST_F(HighscoreFile, AFixedTableHasFixedBytes)
{
    const Bytes golden = {
        0x00, 0x00, 0xDA, 0x42, 0x0A, 0x00, 0x00, 0x00,                               // 109.0, 10 slots
        0x01, 0x00, 0x00, 0xA0, 0x42, 0x04, 0x00, 0x00, 0x00, 0x26, 0xE1, 0xC4, 0x00, // filled, 80.0, "Mia"
        0xE7, 0x51, 0x9C, 0x3A, 0x6A, 0x7A, 0x8A, 0xFE,                               // 0 hours
        0xA3, 0x93, 0x0F, 0x5E, 0x95, 0xDF, 0xD8, 0xCF,                               // 1 minute
        0x5C, 0xE4, 0x10, 0x67, 0x45, 0xAB, 0x72, 0x84,                               // 5.25 seconds
        0x01, 0x00, 0x00, 0xA0, 0x42, 0x04, 0x00, 0x00, 0x00, 0x6B, 0xE9, 0xCC, 0x00, // filled, 80.0, "kai"
        0xE6, 0x51, 0x9C, 0x3A, 0x6B, 0x7A, 0x8A, 0xFE,                               // 1 hour
        0xA0, 0x93, 0x0F, 0x5E, 0x96, 0xDF, 0xD8, 0xCF,                               // 2 minutes
        0x5C, 0xE4, 0xD8, 0x67, 0x45, 0xAB, 0xBA, 0x84,                               // 3.5 seconds
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                               // eight empty slots
    };
    CPLHighscoreList list;
    Fill(list, {{"Mia", 0, 1, 5.25f}, {"kai", 1, 2, 3.5f}});
    EXPECT_EQ(Written(list), golden);

    // Through the file: the table's entry holds exactly these bytes, and they read back as the table.
    ASSERT_EQ(list.SaveToFile("score.v3d"), 1);
    list.Clear();
    CVFileLib library;
    ASSERT_EQ(library.Open("score.v3d"), 1);
    CVFileInMemory* stored = library.ExtractFile("vokHighscore1.0");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Bytes(stored->data, stored->data + stored->size), golden);
    delete stored;

    CVFileLib written;
    ASSERT_EQ(
        written.AddFileFromMemory(golden.data(), static_cast<uint32_t>(golden.size()), "vokHighscore1.0", 0),
        1);
    ASSERT_EQ(written.Save("old.v3d"), 1);
    CPLHighscoreList back;
    ASSERT_EQ(back.LoadFromFile("old.v3d"), 1);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"Mia", "kai", "-", "-", "-", "-", "-", "-", "-", "-"}));
    ASSERT_NE(back.At(1), nullptr);
    EXPECT_EQ(back.At(0)->minutes, 1);
    EXPECT_EQ(back.At(0)->seconds, 5.25f);
    EXPECT_EQ(back.At(1)->hours, 1);
    EXPECT_EQ(back.At(1)->minutes, 2);
    EXPECT_EQ(back.At(1)->seconds, 3.5f);
    back.Clear();
}

// The times are read as the file stores them, so reading and saving a table leaves the file as it
// was; only their text is bounded.
TEST_F(HighscoreFile, StoredTimesAreReadAsStoredAndOnlyTheirTextIsBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
    struct Case
    {
        int32_t h, m;
        float s;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, 5.25f, "0:01:05,250"},          {12, 34, 56.789f, "12:34:56,789"},
        {9999, 59, 59.999f, "9999:59:59,999"}, {10000, 0, 0, "9999:00:00,000"},
        {123456, 7, 8.5f, "9999:07:08,500"},   {max, 1000, 1e38f, "9999:59:59,999"},
        {0, 0, 59.9999f, "0:00:59,999"},       {min, -7, -inf, "0:00:00,000"},
        {0, 0, std::nanf(""), "0:00:59,999"},  {0, 60, inf, "0:59:59,999"},
    };
    const std::vector<std::string> names = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"};
    static_assert(std::size(cases) == 10, "one full table");
    std::vector<Time> times;
    for (size_t i = 0; i < names.size(); ++i)
        times.push_back({names[i].c_str(), cases[i].h, cases[i].m, cases[i].s});
    const Bytes stored = MakeTable(10, times).bytes;
    ASSERT_NO_FATAL_FAILURE(WriteScoreFile("score.v3d", stored));

    CPLHighscoreList list;
    ASSERT_EQ(list.LoadFromFile("score.v3d"), 1);
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(cases[i].text);
        const CPLHighscoreEntry* e = list.At(static_cast<int>(i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->hours, cases[i].h);
        EXPECT_EQ(e->minutes, cases[i].m);
        EXPECT_EQ(Bits(e->seconds), Bits(cases[i].s));
        char text[CPLHighscoreEntry::kTimeTextSize];
        ASSERT_EQ(e->FormatTime(text), 1);
        EXPECT_STREQ(text, cases[i].text);
    }
    ASSERT_EQ(list.SaveToFile("again.v3d"), 1);
    EXPECT_EQ(StoredTable("again.v3d"), stored);
    list.Clear();
    EXPECT_TRUE(Log().empty());

    // A NaN time never counts as faster: a real one goes above it.
    CPLHighscoreList withNan;
    Fill(withNan, {{"nan", 0, 0, std::nanf("")}});
    CPLHighscoreEntry real("real", 0, 0, 30);
    EXPECT_EQ(withNan.Insert(&real), 1);
    withNan.Clear();
}
