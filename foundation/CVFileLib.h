#pragma once
// CVFileLib: the archive behind every data file. One file holds a 16-byte magic area
// ("vokDataFile1.2", NUL, zero byte; "vokDataFile1.1" is read too), a protected flag, an optional
// scrambled password, a directory of named entries and their data blocks, each stored raw or as a
// zlib stream. Opening reads the directory only; an entry is read (and inflated) when extracted
// and handed out as a new CVFileInMemory. Names are found ignoring ASCII letter case.
//
// A library whose file carries the protected flag opens locked: it shows no entries and refuses
// everything until Clear() or the next Open().
//
// Library strings differ from stream strings: int32 length without a NUL, then the bytes.

#include <cstdint> // Required for: uint8_t, uint32_t

class CVFileInMemory;

// One directory entry in memory.
struct SFileLibEntry
{
    char* name = nullptr; // owned, NUL-terminated
    uint32_t offset = 0;  // absolute file position of the stored bytes; 0 until saved
    uint32_t storedSize = 0;
    uint32_t uncompressedSize = 0;
    uint8_t* data = nullptr; // stored bytes in memory (owned), or null while only in the file
    uint8_t compressed = 0;  // 1: the stored bytes are a zlib stream
};

class CVFileLib
{
public:
    CVFileLib() = default;
    virtual ~CVFileLib() { Clear(); }
    CVFileLib(const CVFileLib&) = delete;
    CVFileLib& operator=(const CVFileLib&) = delete;

    void Clear();

    // 1 when the directory was read (also for a protected file, which opens locked). 0 for a null
    // path, a file that does not open (file name kept), a magic of neither version or a directory
    // that does not fit in the file (library cleared, file name kept).
    int Open(const char* path);

    // A new stream with the entry's content, positioned at its start; the caller deletes it. Null
    // when locked, when there is no such entry, or when its content cannot be read or does not
    // inflate to exactly its uncompressed size.
    CVFileInMemory* ExtractFile(const char* name);

    // The entry's bytes read from the library file into a new buffer the caller frees (delete[]):
    // with `inflate` 0 the stored bytes (storedSize of them), else the content (uncompressedSize).
    uint8_t* ReadEntryData(const char* name, int inflate);

    // Adds an entry; compressed at `level` (0 stores raw) when that makes it smaller. 0 when
    // locked, for a name already present, for empty content, or when compression fails.
    int AddFileFromMemory(const uint8_t* content, uint32_t length, const char* name, int level);
    // Adds the whole disk file under its path as the name; 0 also when it does not open or is empty.
    int AddFile(const char* path, int level);

    // Writes the whole library to `newPath` (adopted as the file name) or, for null, to the
    // current file. The file is replaced only when everything was written; on 0 it is untouched.
    int Save(const char* newPath);

    int SetFileName(const char* path);
    int SetPassword(const char* password);

    uint32_t GetFileCount() const { return accessible ? count : 0; }
    bool GetEntries(SFileLibEntry*& out) const;
    const char* GetFileName() const { return accessible ? fileName : nullptr; }

    // The compression scratch buffer for a content of `length` bytes added from memory: 4 times
    // the length below 128 bytes, twice below 1024, else 1.1 times. Disk files always use 1.1 times.
    static uint32_t ScratchSizeForMemory(uint32_t length);
    static uint32_t ScratchSizeForFile(uint32_t length);

    // The password scramblers. Both are their own inverse and work on NUL-terminated text in place.
    // Indexed (version 1.1): byte i ^= low byte of (key + i); a byte that becomes NUL ends the pass.
    static void ScrambleStringIndexed(char* text);
    // Stepped (version 1.2): a key byte advancing by a step; bytes equal to it stay, so no NUL appears.
    static void ScrambleStringStepped(char* text);

    static constexpr uint8_t kIndexedScrambleKey = 0x5C;
    static constexpr uint8_t kSteppedScrambleKey = 0xA7;
    static constexpr uint8_t kSteppedScrambleStep = 0x1D;

private:
    int AddEntry(const uint8_t* content, uint32_t length, const char* name, int level, uint32_t scratchSize);
    SFileLibEntry* Find(const char* name) const;
    // The entry's stored bytes from the library file, or null.
    uint8_t* ReadStoredBytes(const SFileLibEntry& entry) const;
    // The entry's content from its stored bytes, exactly uncompressedSize of them, or null.
    static uint8_t* Inflate(const SFileLibEntry& entry, const uint8_t* stored);

    char* fileName = nullptr;
    char* password = nullptr;
    uint8_t accessible = 1;
    uint8_t hasPassword = 0;
    SFileLibEntry* entries = nullptr; // exactly `count` records
    uint32_t count = 0;
};
