// Ogg Vorbis through libsndfile with a fixed serial number, the page walk and the reader (see
// OggVorbisWriter.h).

#include "tools/OggVorbisWriter.h"

#include <sndfile.h> // Required for: sf_open_virtual, SF_VIRTUAL_IO, sf_command

#include <algorithm> // Required for: std::min, std::max
#include <array>     // Required for: std::array
#include <cstddef>   // Required for: ptrdiff_t
#include <cstdio>    // Required for: SEEK_SET, SEEK_CUR, SEEK_END
#include <cstring>   // Required for: memcpy

namespace tools
{

namespace
{

// This is the fixed part of every Ogg page before its segment table; the segment count is the
// header's last byte, at offset 26.
constexpr size_t kPageHeader = 27;

// Growable bytes behind libsndfile's virtual I/O, for writing and for reading back.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    // When set, reads come from this external buffer and MemWrite refuses every write, so the
    // bytes vector stays unused.
    const uint8_t* readOnly = nullptr; // reading someone else's bytes in place
    sf_count_t size = 0;
    sf_count_t pos = 0;

    const uint8_t* Data() const { return readOnly ? readOnly : bytes.data(); }
};

sf_count_t MemLength(void* user)
{
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    // SEEK_SET counts from 0. A target before the start returns -1 and leaves pos unchanged, while
    // seeking past size is allowed.
    const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    if (base + offset < 0)
        return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    // If pos lies beyond size, n is negative and the read returns 0, as at the end of the data.
    const sf_count_t n = std::min(count, f->size - f->pos);
    if (n <= 0)
        return 0;
    memcpy(ptr, f->Data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t MemWrite(const void* ptr, sf_count_t count, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    if (f->readOnly || count <= 0)
        return 0;
    // Writing past the vector's end grows it, zero-filling any gap left by an earlier seek, and
    // size then follows the furthest byte written.
    const auto end = static_cast<size_t>(f->pos + count);
    if (f->bytes.size() < end)
        f->bytes.resize(end);
    memcpy(f->bytes.data() + f->pos, ptr, static_cast<size_t>(count));
    f->pos += count;
    f->size = std::max<sf_count_t>(f->size, f->pos);
    return count;
}

sf_count_t MemTell(void* user)
{
    return static_cast<MemoryFile*>(user)->pos;
}

SF_VIRTUAL_IO g_MemoryIo = {MemLength, MemSeek, MemRead, MemWrite, MemTell};

uint32_t GetLE32(const uint8_t* p)
{
    // The top byte is cast before shifting so that the shift by 24 is done in unsigned arithmetic;
    // the lower bytes fit in int after promotion.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Each entry is the register after byte i is fed through eight MSB-first steps of the
        // polynomial, so OggPageCrc handles one byte per table lookup.
        uint32_t r = i << 24;
        for (int b = 0; b < 8; ++b)
            r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The pages of one logical stream, each with the checksum its bytes give.
bool WalkOneValidStream(const std::vector<uint8_t>& bytes, std::vector<OggPage>& pages)
{
    // A successful walk always holds at least one page, because a non-empty buffer either yields a
    // page or fails, so pages.front() below always exists.
    if (!WalkOggPages(bytes.data(), bytes.size(), pages))
        return false;
    for (const OggPage& p : pages)
        if (p.serial != pages.front().serial || p.crc != OggPageCrc(bytes.data() + p.offset, p.size))
            return false;
    return true;
}

} // namespace

bool WalkOggPages(const uint8_t* bytes, size_t size, std::vector<OggPage>& pages)
{
    pages.clear();
    if (!bytes || size == 0)
        return false;
    size_t at = 0;
    while (at < size)
    {
        const uint8_t* p = bytes + at;
        const size_t left = size - at;
        // Byte 4 is the stream structure version and byte 5 holds the header-type flags, of which
        // only the low three bits may be set.
        if (left < kPageHeader || memcmp(p, "OggS", 4) != 0 || p[4] != 0 || (p[5] & ~0x07u) != 0)
            return false;
        const size_t segments = p[26];
        if (left < kPageHeader + segments)
            return false;
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += p[kPageHeader + s];
        const size_t pageSize = kPageHeader + segments + body;
        if (left < pageSize)
            return false;
        // The serial and the checksum are read from their standard Ogg header offsets, 14 and 22.
        pages.push_back({at, pageSize, GetLE32(p + 14), GetLE32(p + 22)});
        at += pageSize;
    }
    return true;
}

uint32_t OggPageCrc(const uint8_t* page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // The four checksum bytes count as zero, so a page can be checked or re-stamped whatever
        // its stored checksum holds.
        const uint8_t b = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

bool OggPagesValid(const std::vector<uint8_t>& bytes, uint32_t serial)
{
    std::vector<OggPage> pages;
    return WalkOneValidStream(bytes, pages) && pages.front().serial == serial;
}

bool SetOggSerial(std::vector<uint8_t>& bytes, uint32_t serial)
{
    std::vector<OggPage> pages;
    if (!WalkOneValidStream(bytes, pages))
        return false;
    for (const OggPage& p : pages)
    {
        // The serial is written before the checksum because the checksum covers the serial field.
        // Validation runs first, so a refusal leaves the bytes untouched.
        uint8_t* page = bytes.data() + p.offset;
        PutLE32(page + 14, serial);
        PutLE32(page + 22, OggPageCrc(page, p.size));
    }
    return true;
}

std::vector<uint8_t> MakeOggVorbis(int sampleRate, int channels, const std::vector<int16_t>& samples,
                                   double quality)
{
    // Samples must divide into whole frames: 10 samples on 2 channels give 5 frames, while 9 are
    // refused.
    if (sampleRate <= 0 || channels <= 0 || samples.size() % static_cast<size_t>(channels) != 0)
        return {};
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* out = sf_open_virtual(&g_MemoryIo, SFM_WRITE, &info, &file);
    if (!out)
        return {};
    // Before the first samples: the encoder is set up with the first write.
    bool ok = sf_command(out, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality)) == SF_TRUE;
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    ok = ok && sf_writef_short(out, samples.data(), frames) == frames;
    // sf_close comes first in the expression so that the handle is closed even after a failed
    // setting or write, and its result still counts.
    ok = sf_close(out) == 0 && ok;
    // libsndfile chooses the serial, so it is overwritten here; pages that fail to walk make the
    // whole result empty.
    if (!ok || !SetOggSerial(file.bytes, kOggSerial))
        return {};
    return file.bytes;
}

DecodedSound ReadSound(const uint8_t* bytes, size_t size)
{
    DecodedSound sound;
    if (!bytes || size == 0)
        return sound;
    MemoryFile file;
    file.readOnly = bytes;
    file.size = static_cast<sf_count_t>(size);
    SF_INFO info{};
    SNDFILE* in = sf_open_virtual(&g_MemoryIo, SFM_READ, &info, &file);
    if (!in)
        return sound;
    // Vorbis decodes to floats that may overshoot full scale: clipped, not wrapped around.
    sf_command(in, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // format stays 0 on every early return, which lets callers tell that the bytes did not open.
    sound.format = info.format;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // Read to the end rather than trust info.frames: the length a player gets is what counts.
    std::vector<int16_t> block(4096 * static_cast<size_t>(std::max(info.channels, 1)));
    const sf_count_t blockFrames = 4096;
    for (sf_count_t n; (n = sf_readf_short(in, block.data(), blockFrames)) > 0;)
    {
        // n frames hold n * channels interleaved samples, so a short last block copies only what
        // was read.
        sound.samples.insert(sound.samples.end(), block.begin(),
                             block.begin() + static_cast<ptrdiff_t>(n * info.channels));
        sound.frames += n;
    }
    sf_close(in);
    return sound;
}

} // namespace tools
