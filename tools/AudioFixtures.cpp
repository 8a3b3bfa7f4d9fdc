// WAV and ProTracker module writers (see AudioFixtures.h).

#include "tools/AudioFixtures.h"

#include <algorithm> // Required for: std::clamp, std::copy
#include <cmath>     // Required for: sin, lround
#include <cstdio>    // Required for: fopen, fwrite, fclose
#include <cstring>   // Required for: memcpy

namespace tools
{

namespace
{

// Only the low 16 bits of v are written, low byte first.
void PutLE16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

// Writes into bytes that already exist, big-endian, unlike the appending helpers, because the
// module header is laid out up front.
void PutBE16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// No terminating zero is appended: the WAV chunk tags are exactly four bytes.
void PutText(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + strlen(text));
}

} // namespace

std::vector<uint8_t> MakeWav(int sampleRate, int channels, const std::vector<int16_t>& samples)
{
    // Two bytes per int16 sample, counted over all interleaved channels.
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutText(out, "RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data chunk header (8), then the data; 1000 samples give 36 + 2000 = 2036.
    PutLE32(out, 36 + dataBytes);
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    PutLE32(out, 16);
    PutLE16(out, 1); // PCM
    PutLE16(out, static_cast<uint32_t>(channels));
    PutLE32(out, static_cast<uint32_t>(sampleRate));
    // Byte rate is rate × channels × 2, e.g. 22050 Hz stereo gives 88200; the next field, block
    // align, is one frame's bytes.
    PutLE32(out, static_cast<uint32_t>(sampleRate * channels * 2));
    PutLE16(out, static_cast<uint32_t>(channels * 2));
    PutLE16(out, 16);
    PutText(out, "data");
    PutLE32(out, dataBytes);
    for (int16_t s : samples)
        PutLE16(out, static_cast<uint16_t>(s));
    return out;
}

std::vector<int16_t> SineSamples(int sampleRate, double hz, double seconds, double amplitude)
{
    // The frame count truncates: 0.1 s at 22050 Hz gives 2205 frames.
    const size_t frames = static_cast<size_t>(seconds * sampleRate);
    std::vector<int16_t> samples(frames);
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i)
    {
        const double v = amplitude * std::sin(twoPi * hz * static_cast<double>(i) / sampleRate);
        // Clamping keeps amplitudes above 1 from overflowing int16; scaling by 32767 maps -1 to
        // -32767.
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    return samples;
}

std::vector<uint8_t> MakeSineWav(int sampleRate, double hz, double seconds, double amplitude)
{
    return MakeWav(sampleRate, 1, SineSamples(sampleRate, hz, seconds, amplitude));
}

std::vector<uint8_t> MakeToneMod(int rows)
{
    // One pattern has 64 rows, so the song cannot be longer than that.
    rows = std::clamp(rows, 1, 64);
    constexpr int kSampleBytes = 32;
    // The header is 20 title bytes, 31 sample headers of 30 bytes (up to 950), the song length and
    // the byte after it, 128 order entries (up to 1080), and the four-byte tag: 1084.
    constexpr size_t kHeader = 1084;
    // The pattern is 64 rows × 4 channels × 4 bytes per cell = 1024.
    constexpr size_t kPattern = 64 * 4 * 4;
    std::vector<uint8_t> mod(kHeader + kPattern + kSampleBytes, 0);
    memcpy(mod.data(), "tone", 4);
    // Sample header i starts at 20 + i × 30; byte 28 of it holds the loop length.
    for (int i = 0; i < 31; ++i)
        PutBE16(&mod[20 + i * 30 + 28], 1); // loop length 1 word: no loop
    uint8_t* sample = &mod[20];
    memcpy(sample, "square", 6);
    PutBE16(sample + 22, kSampleBytes / 2); // length in words
    sample[25] = 64;                        // volume
    PutBE16(sample + 26, 0);                // loop start
    PutBE16(sample + 28, kSampleBytes / 2); // loops over the whole sample
    mod[950] = 1;                           // song length: one order
    mod[951] = 127;
    mod[952] = 0; // order 0 plays pattern 0
    memcpy(&mod[1080], "M.K.", 4);
    uint8_t* row0 = &mod[kHeader];
    const int period = 428; // C in the middle octave
    // Period 428 is 0x1AC, so byte 0 gets 0x01 and byte 1 gets 0xAC; byte 2 becomes 0x1F, the
    // sample number's low nibble followed by effect F.
    row0[0] = static_cast<uint8_t>((1 & 0xF0) | (period >> 8));
    row0[1] = static_cast<uint8_t>(period & 0xFF);
    row0[2] = static_cast<uint8_t>(((1 & 0x0F) << 4) | 0x0F); // sample 1, effect F: speed
    row0[3] = 1;                                              // one tick per row
    if (rows < 64)
    {
        // Cell (row r, channel c) is at kHeader + r × 16 + c × 4; with rows = 10 this is kHeader +
        // 148.
        uint8_t* last = &mod[kHeader + static_cast<size_t>(rows - 1) * 16 + 4]; // channel 2
        last[2] = 0x0D; // pattern break: the song's only order ends here
        last[3] = 0;
    }
    // As signed 8-bit values the two halves are +96 and -96, one cycle of the square wave.
    for (int i = 0; i < kSampleBytes; ++i)
        mod[kHeader + kPattern + i] = static_cast<uint8_t>(i < kSampleBytes / 2 ? 0x60 : 0xA0);
    return mod;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector writes nothing and still counts as written; fclose is checked as well, since
    // a buffered write may fail only when the file is closed.
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

} // namespace tools
