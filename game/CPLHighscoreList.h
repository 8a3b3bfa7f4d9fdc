#pragma once
// CPLHighscoreList: the highscore table, a fixed number of slots sorted fastest first, and the
// highscore file: a file library holding the table as its single entry "vokHighscore1.0".

#include <cstdint> // Required for: int32_t

class CVFileInMemory;
struct CPLHighscoreEntry;

class CPLHighscoreList
{
public:
    static constexpr int32_t kSlots = 10;    // a new table
    static constexpr float kMarker = 109.0f; // starts the stored table
    static constexpr const char* kEntryName = "vokHighscore1.0";

    CPLHighscoreList() = default;
    // Frees the slot array only: Clear() deletes the entries.
    virtual ~CPLHighscoreList();
    CPLHighscoreList(const CPLHighscoreList&) = delete;
    CPLHighscoreList& operator=(const CPLHighscoreList&) = delete;

    // A fresh array of empty slots; n below 0 keeps `count`. Frees the old array, not its entries.
    void Alloc(int n);
    void Clear(); // deletes the entries and the array; `count` stays

    // A copy of the entry goes in before the first slot that is empty or not faster (so above an
    // equal time) and the last entry drops out. The new 1-based rank, or -1 when every slot holds
    // a faster time (nothing changes then).
    int Insert(const CPLHighscoreEntry* entry);

    void Write(CVFileInMemory* stream) const;
    // Replaces the table. A stream too short for the slot count, or a negative count, makes the
    // stream count as empty: a table of kSlots empty slots, a log line and 0. Else 1; a count of 0
    // gives kSlots empty slots and a longer table its first kSlots entries, each with a log line.
    // A table cut short keeps every entry whose name and time lie inside the stream; an entry cut
    // inside them and the slots after it are empty. `cut`, when given, says whether it was cut
    // (the caller, which knows where the stream came from, logs it).
    int Read(CVFileInMemory* stream, bool* cut = nullptr);

    // Replaces the file only when it was written whole. 1 on success.
    int SaveToFile(const char* path) const;
    // 0 when the file does not open or has no table (the list is unchanged) or when the table is
    // damaged (the list is then empty, see Read). 1 when read, also when cut short (with a log
    // line that names the file).
    int LoadFromFile(const char* path);

    CPLHighscoreEntry* At(int slot) const
    {
        return slots && slot >= 0 && slot < count ? slots[slot] : nullptr;
    }

    CPLHighscoreEntry** slots = nullptr; // `count` of them, owned with their entries; null: empty slot
    int32_t count = kSlots;
};
