// The file-library archive; see CVFileLib.h.
//
// Nothing read from a library file is trusted: every count, length, offset and size is checked
// against the bytes the file really holds before anything is allocated for it.

#include "foundation/CVFileLib.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/NameCompare.h"    // Required for: SameNameIgnoringCase
#include "platform/os/File.h"          // Required for: os::OpenFile(), os::AtomicFileWriter

#include <bit>        // Required for: std::endian
#include <cstdio>     // Required for: FILE, fread(), fseeko()
#include <cstring>    // Required for: memcmp(), memcpy(), strlen()
#include <sys/stat.h> // Required for: fstat()
#include <zlib.h>     // Required for: compress2(), uncompress()

static_assert(std::endian::native == std::endian::little, "the library format is little-endian");

namespace
{

constexpr char kMagic11[] = "vokDataFile1.1"; // compared with its NUL: 15 bytes
constexpr char kMagic12[] = "vokDataFile1.2";
constexpr size_t kMagicAreaSize = 16;
constexpr size_t kMagicCompared = 15;
// Directory record without the name: name length, compressed flag, offset, two sizes.
constexpr uint64_t kRecordFixedSize = 4 + 1 + 4 + 4 + 4;
// Deflate cannot expand data by more than this factor, so a larger claim is a damaged entry
// (and must not make us allocate gigabytes for a few stored bytes).
constexpr uint64_t kMaxInflateRatio = 1032;

char* CopyString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Length of an open regular file, or -1 (a folder or a device has no length to check against).
int64_t FileLength(FILE* file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// Sequential reads that refuse to go past the file's real end.
class DirectoryReader
{
public:
    DirectoryReader(FILE* file, int64_t length) : m_pFile(file), m_nRemaining(length) {}

    uint64_t Remaining() const { return m_nRemaining; }

    bool Read(void* destination, uint64_t n)
    {
        // The stream is ours alone; the unlocked read halves the cost of a large directory.
        if (n > m_nRemaining || fread_unlocked(destination, 1, n, m_pFile) != n)
            return false;
        m_nRemaining -= n;
        return true;
    }

    template <typename V> bool ReadValue(V& value) { return Read(&value, sizeof(value)); }

private:
    FILE* m_pFile;
    uint64_t m_nRemaining;
};

void FreeEntries(SFileLibEntry* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        delete[] entries[i].name;
        delete[] entries[i].data;
    }
    delete[] entries;
}

} // namespace

void CVFileLib::Clear()
{
    FreeEntries(entries, count);
    entries = nullptr;
    count = 0;
    delete[] fileName;
    fileName = nullptr;
    delete[] password;
    password = nullptr;
    hasPassword = 0;
    accessible = 1;
}

int CVFileLib::Open(const char* path)
{
    if (!path)
        return 0;
    char* name = CopyString(path); // before Clear(): `path` may be our own file name
    Clear();
    fileName = name;

    FILE* file = os::OpenFile(fileName, "rb");
    if (!file)
        return 0;

    // On a damaged file the library is cleared but keeps its file name.
    auto refuse = [&](SFileLibEntry* read, uint32_t readCount)
    {
        FreeEntries(read, readCount);
        std::fclose(file);
        char* keptName = fileName;
        fileName = nullptr;
        Clear();
        fileName = keptName;
        return 0;
    };

    const int64_t length = FileLength(file);
    if (length < 0)
        return refuse(nullptr, 0);
    DirectoryReader reader(file, length);

    char magic[kMagicAreaSize];
    if (!reader.Read(magic, sizeof(magic)))
        return refuse(nullptr, 0);
    const bool version11 = std::memcmp(magic, kMagic11, kMagicCompared) == 0;
    if (!version11 && std::memcmp(magic, kMagic12, kMagicCompared) != 0)
        return refuse(nullptr, 0);

    uint8_t protectedFlag = 0;
    if (!reader.ReadValue(protectedFlag))
        return refuse(nullptr, 0);
    if (protectedFlag != 0)
    {
        int32_t passwordLength = 0;
        if (!reader.ReadValue(passwordLength) || passwordLength < 0 ||
            static_cast<uint64_t>(passwordLength) > reader.Remaining())
            return refuse(nullptr, 0);
        char* secret = new char[static_cast<size_t>(passwordLength) + 1]; // no int overflow at 2 GiB
        const bool ok = reader.Read(secret, passwordLength);
        secret[passwordLength] = '\0';
        if (!ok)
        {
            delete[] secret;
            return refuse(nullptr, 0);
        }
        if (version11)
            ScrambleStringIndexed(secret);
        else
            ScrambleStringStepped(secret);
        SetPassword(secret);
        delete[] secret;
        accessible = 0;
    }

    uint32_t entryCount = 0;
    if (!reader.ReadValue(entryCount) || entryCount > reader.Remaining() / kRecordFixedSize)
        return refuse(nullptr, 0);

    SFileLibEntry* read = new SFileLibEntry[entryCount];
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        SFileLibEntry& entry = read[i];
        int32_t nameLength = 0;
        if (!reader.ReadValue(nameLength) || nameLength < 0 ||
            static_cast<uint64_t>(nameLength) + kRecordFixedSize - 4 > reader.Remaining())
            return refuse(read, i);
        entry.name = new char[static_cast<size_t>(nameLength) + 1];
        entry.name[nameLength] = '\0';
        if (!reader.Read(entry.name, nameLength) || !reader.ReadValue(entry.compressed) ||
            !reader.ReadValue(entry.offset) || !reader.ReadValue(entry.storedSize) ||
            !reader.ReadValue(entry.uncompressedSize))
            return refuse(read, i + 1);
        // A block outside the file fails only its own extraction (ReadStoredBytes checks it), so a
        // library with a damaged tail still gives its other entries and Save() will not drop them.
    }
    std::fclose(file);
    entries = read;
    count = entryCount;
    return 1;
}

SFileLibEntry* CVFileLib::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (foundation::SameNameIgnoringCase(entries[i].name, name))
            return &entries[i];
    }
    return nullptr;
}

uint8_t* CVFileLib::ReadStoredBytes(const SFileLibEntry& entry) const
{
    if (!fileName)
        return nullptr;
    FILE* file = os::OpenFile(fileName, "rb");
    if (!file)
        return nullptr;
    const int64_t length = FileLength(file);
    uint8_t* stored = nullptr;
    // Checked again here: the file may have changed since it was opened.
    if (length >= 0 &&
        static_cast<uint64_t>(entry.offset) + entry.storedSize <= static_cast<uint64_t>(length) &&
        fseeko(file, entry.offset, SEEK_SET) == 0)
    {
        stored = new uint8_t[entry.storedSize];
        if (std::fread(stored, 1, entry.storedSize, file) != entry.storedSize)
        {
            delete[] stored;
            stored = nullptr;
        }
    }
    std::fclose(file);
    return stored;
}

uint8_t* CVFileLib::Inflate(const SFileLibEntry& entry, const uint8_t* stored)
{
    if (static_cast<uint64_t>(entry.uncompressedSize) >
        static_cast<uint64_t>(entry.storedSize) * kMaxInflateRatio)
        return nullptr;
    uint8_t* content = new uint8_t[entry.uncompressedSize];
    uLongf contentLength = entry.uncompressedSize;
    const int result = uncompress(content, &contentLength, stored, entry.storedSize);
    if (result != Z_OK || contentLength != entry.uncompressedSize)
    {
        delete[] content;
        return nullptr;
    }
    return content;
}

CVFileInMemory* CVFileLib::ExtractFile(const char* name)
{
    if (!accessible)
        return nullptr;
    const SFileLibEntry* entry = Find(name);
    if (!entry)
        return nullptr;
    if (!entry->compressed && entry->storedSize != entry->uncompressedSize)
        return nullptr;

    uint8_t* content = nullptr;
    if (entry->data)
    {
        if (entry->compressed)
        {
            content = Inflate(*entry, entry->data);
        }
        else
        {
            content = new uint8_t[entry->storedSize];
            std::memcpy(content, entry->data, entry->storedSize);
        }
    }
    else
    {
        uint8_t* stored = ReadStoredBytes(*entry);
        if (!stored)
            return nullptr;
        if (entry->compressed)
        {
            content = Inflate(*entry, stored);
            delete[] stored;
        }
        else
        {
            content = stored; // raw: the stored bytes are the content
        }
    }
    if (!content)
        return nullptr;
    CVFileInMemory* stream = new CVFileInMemory;
    stream->Attach(content, entry->uncompressedSize);
    return stream;
}

uint8_t* CVFileLib::ReadEntryData(const char* name, int inflate)
{
    if (!accessible || count == 0 || !fileName)
        return nullptr;
    const SFileLibEntry* entry = Find(name);
    if (!entry)
        return nullptr;
    if (inflate && !entry->compressed && entry->storedSize != entry->uncompressedSize)
        return nullptr;
    uint8_t* stored = ReadStoredBytes(*entry);
    if (!stored || !inflate || !entry->compressed)
        return stored;
    uint8_t* content = Inflate(*entry, stored);
    delete[] stored;
    return content;
}

uint32_t CVFileLib::ScratchSizeForMemory(uint32_t length)
{
    if (length < 128)
        return length * 4;
    if (length < 1024)
        return length * 2;
    return ScratchSizeForFile(length);
}

uint32_t CVFileLib::ScratchSizeForFile(uint32_t length)
{
    const float scaled = static_cast<float>(length) * 1.1f;
    return scaled >= 4294967040.0f ? UINT32_MAX : static_cast<uint32_t>(scaled);
}

int CVFileLib::AddFileFromMemory(const uint8_t* content, uint32_t length, const char* name, int level)
{
    return AddEntry(content, length, name, level, ScratchSizeForMemory(length));
}

int CVFileLib::AddFile(const char* path, int level)
{
    if (!path || !accessible)
        return 0;
    FILE* file = os::OpenFile(path, "rb");
    if (!file)
        return 0;
    const int64_t length = FileLength(file);
    int result = 0;
    if (length > 0 && length <= static_cast<int64_t>(UINT32_MAX))
    {
        const uint32_t size = static_cast<uint32_t>(length);
        uint8_t* content = new uint8_t[size];
        if (std::fread(content, 1, size, file) == size)
            result = AddEntry(content, size, path, level, ScratchSizeForFile(size));
        delete[] content;
    }
    std::fclose(file);
    return result;
}

int CVFileLib::AddEntry(const uint8_t* content, uint32_t length, const char* name, int level,
                        uint32_t scratchSize)
{
    if (!accessible || !name || !content || length == 0 || Find(name))
        return 0;

    const uint8_t* kept = content;
    uint32_t keptSize = length;
    uint8_t compressed = 0;
    uint8_t* scratch = nullptr;
    if (level != 0)
    {
        scratch = new uint8_t[scratchSize];
        uLongf packedSize = scratchSize;
        const int result = compress2(scratch, &packedSize, content, length, level);
        if (result == Z_OK && packedSize < length)
        {
            kept = scratch;
            keptSize = static_cast<uint32_t>(packedSize);
            compressed = 1;
        }
        else if (result != Z_OK && result != Z_BUF_ERROR)
        {
            delete[] scratch;
            return 0; // a bad level or no memory
        }
        // Z_BUF_ERROR: the packed form does not even fit the scratch buffer, so it would not be
        // smaller either; the content is stored raw.
    }

    SFileLibEntry entry;
    entry.name = CopyString(name);
    entry.storedSize = keptSize;
    entry.uncompressedSize = length;
    entry.data = new uint8_t[keptSize];
    std::memcpy(entry.data, kept, keptSize);
    entry.compressed = compressed;
    delete[] scratch;

    SFileLibEntry* grown = new SFileLibEntry[count + 1];
    for (uint32_t i = 0; i < count; ++i)
        grown[i] = entries[i];
    grown[count] = entry;
    delete[] entries;
    entries = grown;
    ++count;
    return 1;
}

int CVFileLib::Save(const char* newPath)
{
    if (!accessible)
        return 0;
    // Everything into memory first: the target may be the very file the entries live in.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!entries[i].data)
        {
            entries[i].data = ReadStoredBytes(entries[i]);
            if (!entries[i].data)
                return 0;
        }
    }
    if (newPath)
        SetFileName(newPath);
    if (count == 0 || !fileName)
        return 0;

    // The directory's size is known up front, so every block's offset is too.
    const char* secret = (hasPassword && password) ? password : "";
    const uint32_t secretLength = static_cast<uint32_t>(std::strlen(secret));
    uint64_t position = kMagicAreaSize + 1 + (hasPassword ? 4 + secretLength : 0) + 4;
    for (uint32_t i = 0; i < count; ++i)
        position += kRecordFixedSize + std::strlen(entries[i].name);
    uint32_t* offsets = new uint32_t[count];
    for (uint32_t i = 0; i < count; ++i)
    {
        offsets[i] = static_cast<uint32_t>(position);
        position += entries[i].storedSize;
    }
    if (position > UINT32_MAX)
    {
        delete[] offsets; // offsets are 32-bit: the library cannot grow beyond 4 GiB
        return 0;
    }

    os::AtomicFileWriter writer;
    if (!writer.Open(fileName))
    {
        delete[] offsets;
        return 0;
    }
    auto put = [&writer](const auto& value) { writer.Write(&value, sizeof(value)); };

    char magic[kMagicAreaSize] = {};
    std::memcpy(magic, kMagic12, sizeof(kMagic12));
    writer.Write(magic, sizeof(magic));
    put(hasPassword);
    if (hasPassword)
    {
        char* scrambled = CopyString(secret);
        ScrambleStringStepped(scrambled);
        put(static_cast<int32_t>(secretLength));
        writer.Write(scrambled, secretLength);
        delete[] scrambled;
    }
    put(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const SFileLibEntry& entry = entries[i];
        const int32_t nameLength = static_cast<int32_t>(std::strlen(entry.name));
        put(nameLength);
        writer.Write(entry.name, nameLength);
        put(entry.compressed);
        put(offsets[i]);
        put(entry.storedSize);
        put(entry.uncompressedSize);
    }
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(entries[i].data, entries[i].storedSize);

    // Commit() fails when any write above failed; the old file is then untouched.
    const bool written = writer.Commit();
    if (written)
    {
        for (uint32_t i = 0; i < count; ++i)
            entries[i].offset = offsets[i];
    }
    delete[] offsets;
    return written ? 1 : 0;
}

int CVFileLib::SetFileName(const char* path)
{
    char* copy = CopyString(path); // before the old one goes: `path` may be it
    delete[] fileName;
    fileName = copy;
    return 1;
}

int CVFileLib::SetPassword(const char* newPassword)
{
    if (!accessible)
        return 0;
    char* copy = CopyString(newPassword);
    delete[] password;
    password = copy;
    hasPassword = copy ? 1 : 0;
    accessible = 1;
    return 1;
}

bool CVFileLib::GetEntries(SFileLibEntry*& out) const
{
    if (!accessible)
    {
        out = nullptr;
        return false;
    }
    out = entries;
    return true;
}

void CVFileLib::ScrambleStringIndexed(char* text)
{
    if (!text)
        return;
    // The length is measured anew at each position: a byte that turns into NUL ends the text.
    for (size_t i = 0; i < std::strlen(text); ++i)
        text[i] =
            static_cast<char>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(kIndexedScrambleKey + i));
}

void CVFileLib::ScrambleStringStepped(char* text)
{
    if (!text)
        return;
    uint8_t key = kSteppedScrambleKey;
    for (char* p = text; *p; ++p)
    {
        if (static_cast<uint8_t>(*p) != key)
            *p = static_cast<char>(static_cast<uint8_t>(*p) ^ key);
        key = static_cast<uint8_t>(key + kSteppedScrambleStep);
    }
}
