// Arbitrary bytes as the stored highscore table: read it, show every time as text, insert a new
// time, and check that what the writer makes of the result reads back the same.

#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Reads through a heap copy attached to a stream, with at least one byte allocated for empty
// input; returns what list.Read returns.
int ReadFrom(CPLHighscoreList& list, const uint8_t* data, size_t size)
{
    CVFileInMemory stream;
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(copy, data, size);
    stream.Attach(copy, static_cast<uint32_t>(size));
    return list.Read(&stream);
}

// Entries match when both are null, or their names are both null or equal, hours and minutes are
// equal and seconds have the same bits, so a NaN time matches itself.
bool Same(const CPLHighscoreEntry* a, const CPLHighscoreEntry* b)
{
    if (!a || !b)
        return a == b;
    if ((a->name == nullptr) != (b->name == nullptr) || (a->name && std::strcmp(a->name, b->name) != 0))
        return false;
    return a->hours == b->hours && a->minutes == b->minutes &&
           std::memcmp(&a->seconds, &b->seconds, sizeof(float)) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPLHighscoreList list;
    if (ReadFrom(list, data, size))
        fuzz_support::Accepted(data, size);
    // Whatever the bytes held, the count must stay within 0 .. kSlots.
    if (list.count < 0 || list.count > CPLHighscoreList::kSlots)
        std::abort();

    char text[CPLHighscoreEntry::kTimeTextSize];
    for (int i = 0; i < list.count; ++i)
        if (const CPLHighscoreEntry* e = list.At(i))
            e->FormatTime(text);

    // A fixed entry is added so the round trip also covers a changed list.
    CPLHighscoreEntry added("fuzz", 0, 1, 5.25f);
    list.Insert(&added);

    CVFileInMemory written;
    list.Write(&written);
    CPLHighscoreList back;
    ReadFrom(back, written.data, written.size);
    // The written table must read back with the same count and equal entries.
    if (back.count != list.count)
        std::abort();
    for (int i = 0; i < list.count; ++i)
        if (!Same(list.At(i), back.At(i)))
            std::abort();

    list.Clear();
    back.Clear();
    return 0;
}
