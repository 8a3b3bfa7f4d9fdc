#pragma once
// Ogg Vorbis in memory through libsndfile's encoder, made reproducible: libsndfile gives every
// stream a random serial number, so the writer sets the serial of every page to a fixed one and
// computes each page's checksum anew. The same samples give the same bytes on every run.
// Also a reader that decodes any file libsndfile knows from memory, for checking what was written.

#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: uint8_t, int16_t, uint32_t
#include <vector>  // Required for: std::vector

namespace tools
{

// The serial number every stream we write carries ("PLRA" read as little-endian bytes).
constexpr uint32_t kOggSerial = 0x41524C50;
// Vorbis VBR quality (0..1): clean for synthesized music at 22,050 Hz, a tenth of the PCM size.
constexpr double kVorbisQuality = 0.45;

// Ogg Vorbis bytes of 16-bit interleaved `samples` (frames × channels), serial kOggSerial. Empty on
// failure (an encoder that refuses the format, or pages that do not walk).
std::vector<uint8_t> MakeOggVorbis(int sampleRate, int channels, const std::vector<int16_t>& samples,
                                   double quality = kVorbisQuality);

struct OggPage
{
    size_t offset; // of the capture pattern
    size_t size;   // header, segment table and body
    uint32_t serial;
    uint32_t crc; // as stored
};

// Walks the pages from the first byte to the last: each starts with "OggS" and version 0, has its
// 27-byte header, its segment table and the body the lacing values add up to, and the last ends at
// the end of the bytes. False at the first thing that does not fit (and at no pages at all); the
// pages read until then are in `pages`.
bool WalkOggPages(const uint8_t* bytes, size_t size, std::vector<OggPage>& pages);

// The Ogg checksum of one page (polynomial 0x04C11DB7 unreflected, initial value 0, no final xor),
// computed as if its checksum field held zero.
uint32_t OggPageCrc(const uint8_t* page, size_t size);

// True when the bytes walk as Ogg pages of the one logical stream `serial` and every page's stored
// checksum is the one its bytes give.
bool OggPagesValid(const std::vector<uint8_t>& bytes, uint32_t serial);

// Gives every page the serial number `serial` and its checksum for that. Refuses (false, bytes
// unchanged) pages that do not walk, a stored checksum that does not fit, and more than one
// logical stream, which one serial would merge.
bool SetOggSerial(std::vector<uint8_t>& bytes, uint32_t serial);

// A sound decoded through libsndfile from `size` bytes at `bytes`.
struct DecodedSound
{
    int format = 0; // libsndfile's SF_FORMAT_* value; 0 when the bytes did not open
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;         // as the decoder reads them, not as the header claims
    std::vector<int16_t> samples; // interleaved
};
DecodedSound ReadSound(const uint8_t* bytes, size_t size);

} // namespace tools
