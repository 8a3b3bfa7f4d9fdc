// CPLHighscoreList: the sorted table of best times and the highscore file.

#include "game/CPLHighscoreList.h"

#include <cstdio>  // Required for: FILE, std::fclose
#include <cstring> // Required for: std::memcpy

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"      // Required for: CVFileLib
#include "foundation/CVLog.h"          // Required for: g_EngineLog
#include "game/CPLHighscoreEntry.h"    // Required for: CPLHighscoreEntry
#include "platform/os/File.h"          // Required for: os::OpenFile

CPLHighscoreList::~CPLHighscoreList()
{
    delete[] slots;
}

void CPLHighscoreList::Alloc(int n)
{
    if (n >= 0)
        count = n;
    delete[] slots;
    slots = new CPLHighscoreEntry*[count]();
}

void CPLHighscoreList::Clear()
{
    if (slots)
        for (int32_t i = 0; i < count; ++i)
            delete slots[i];
    delete[] slots;
    slots = nullptr;
}

int CPLHighscoreList::Insert(const CPLHighscoreEntry* entry)
{
    if (!entry)
        return -1;
    if (!slots)
        Alloc(count);
    int32_t i = 0;
    while (i < count && slots[i] && slots[i]->IsFasterThan(*entry))
        ++i;
    if (i >= count)
        return -1;

    delete slots[count - 1];
    for (int32_t j = count - 1; j > i; --j)
        slots[j] = slots[j - 1];
    slots[i] = new CPLHighscoreEntry(entry->name, entry->hours, entry->minutes, entry->seconds);
    return i + 1;
}

void CPLHighscoreList::Write(CVFileInMemory* stream) const
{
    if (!stream)
        return;
    const float marker = kMarker;
    stream->Write(&marker, sizeof(marker));
    stream->Write(&count, sizeof(count));
    for (int32_t i = 0; i < count; ++i)
    {
        CPLHighscoreEntry* entry = At(i);
        const uint8_t present = entry ? 1 : 0;
        stream->Write(&present, sizeof(present));
        if (entry)
            entry->Write(stream);
    }
}

int CPLHighscoreList::Read(CVFileInMemory* stream, bool* cut)
{
    if (cut)
        *cut = false;
    Clear();
    if (!stream)
        return 0;
    auto refuse = [this](const char* why)
    {
        g_EngineLog.Printf("FEHLER in %s: Highscore-Tabelle beschädigt (%s), sie beginnt leer",
                           "CPLHighscoreList::Read", why);
        Clear();
        Alloc(kSlots);
        return 0;
    };

    const uint32_t remaining =
        stream->data ? static_cast<uint32_t>(stream->data + stream->size - stream->cursor) : 0;
    if (remaining < 8)
        return refuse("zu kurz");
    float marker = 0;
    stream->Read(&marker, sizeof(marker)); // not checked: only marks the table
    int32_t n = 0;
    stream->Read(&n, sizeof(n));
    if (n < 0)
        return refuse("Anzahl der Plätze");
    if (n == 0)
    {
        // A table of no slots would never take a time again: it starts as a new, empty one.
        g_EngineLog.Printf("WARNUNG in %s: Highscore-Tabelle ohne Plätze, sie beginnt leer mit %i Plätzen",
                           "CPLHighscoreList::Read", kSlots);
        Alloc(kSlots);
        return 1;
    }

    // Of a longer table the first ten are the best times; the rest is never shown and not read.
    Alloc(n > kSlots ? kSlots : n);
    // A table cut short keeps what it holds: the next save would otherwise write over the times
    // before the cut. The slots from the cut on are empty.
    bool shortened = false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (stream->cursor >= stream->data + stream->size)
        {
            shortened = true; // not even this slot's flag is there
            break;
        }
        uint8_t present = 0;
        stream->Read(&present, sizeof(present));
        if (!present)
            continue;
        CPLHighscoreEntry* entry = new CPLHighscoreEntry;
        const int read = entry->Read(stream);
        if (read == CPLHighscoreEntry::kReadCut)
            delete entry; // no stored time: an empty slot rather than one of made-up values
        else
            slots[i] = entry;
        if (read != CPLHighscoreEntry::kReadWhole)
        {
            shortened = true;
            break;
        }
    }
    if (cut)
        *cut = shortened;
    if (n > kSlots)
        g_EngineLog.Printf("WARNUNG in %s: Highscore-Tabelle mit %i Plätzen, die ersten %i werden behalten",
                           "CPLHighscoreList::Read", static_cast<int>(n), kSlots);
    return 1;
}

int CPLHighscoreList::SaveToFile(const char* path) const
{
    CVFileInMemory* stream = new CVFileInMemory;
    Write(stream);
    CVFileLib* library = new CVFileLib;
    const int ok =
        library->AddFileFromMemory(stream->data, stream->size, kEntryName, 0) && library->Save(path);
    delete library;
    delete stream;
    return ok ? 1 : 0;
}

int CPLHighscoreList::LoadFromFile(const char* path)
{
    // A file that is not there is a table never saved; one that is there but unreadable is named
    // in the log (Read's own line cannot say which file it read).
    auto damaged = [path]()
    {
        g_EngineLog.Printf("FEHLER in %s: Highscore-Datei %s ist beschädigt",
                           "CPLHighscoreList::LoadFromFile", path);
        return 0;
    };
    CVFileLib library;
    if (!library.Open(path))
    {
        FILE* existing = path ? os::OpenFile(path, "rb") : nullptr;
        if (!existing)
            return 0;
        std::fclose(existing);
        return damaged();
    }
    CVFileInMemory* stream = library.ExtractFile(kEntryName);
    if (!stream)
        return damaged();
    bool cut = false;
    const int ok = Read(stream, &cut);
    if (ok && cut)
    {
        int kept = 0;
        for (int32_t i = 0; i < count; ++i)
            kept += At(i) ? 1 : 0;
        g_EngineLog.Printf("WARNUNG in %s: Highscore-Datei %s ist abgeschnitten, gelesene Einträge: %i",
                           "CPLHighscoreList::LoadFromFile", path, kept);
    }
    // Read's line on a slot count it did not keep as stored cannot say which file it read.
    int32_t stored = kSlots;
    if (ok && stream->size >= 8)
        std::memcpy(&stored, stream->data + 4, sizeof(stored));
    if (ok && (stored == 0 || stored > kSlots))
        g_EngineLog.Printf(
            "WARNUNG in %s: Highscore-Datei %s hält %i Plätze, gelesen als Tabelle mit %i Plätzen",
            "CPLHighscoreList::LoadFromFile", path, static_cast<int>(stored), kSlots);
    delete stream;
    return ok ? 1 : damaged();
}
