// The mixer's output, sample for sample: a fixed scene of 32 channels (mono and stereo sources at
// several native rates, every kind of resampling step, looping and single-pass streams that end
// mid-pull, volume, mute, pause, a frequency change and a replay between pulls) pulled in pieces
// of many sizes. The checksums were recorded from the plain one-frame-at-a-time resampler; a
// faster mixer must reproduce every sample.

#include "tests/platform/sound/PulledMixer.h"
#include "tools/AudioFixtures.h"

#include <cstdint> // Required for: uint64_t, uint32_t
#include <vector>  // Required for: std::vector

using namespace sndtest;

namespace
{

uint64_t Fnv1a(const std::vector<int16_t>& samples)
{
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples)
    {
        const auto u = static_cast<uint16_t>(s);
        for (int b = 0; b < 2; ++b)
        {
            h ^= (u >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Samples without the maths library, so they are the same in every build: a noisy saw with a
// slow ramp, at `peak` of full scale (the sum of many such channels clips).
std::vector<int16_t> Samples(int frames, int channels, uint32_t seed, int peak)
{
    std::vector<int16_t> out;
    uint32_t state = seed;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 24) - 128;
            const int saw = ((i * (7 + c) + static_cast<int>(seed)) % 512) - 256;
            out.push_back(static_cast<int16_t>((saw * 4 + noise) * peak / 1280));
        }
    return out;
}

struct Source
{
    int rate;
    int channels;
    int frames;
    bool loop;
    int frequency; // 0: the native one
    int volume;
};

// Steps from 0.18 to 9, and exactly 1; the short single-pass ones end inside the pulls below.
const Source kSources[] = {
    {44100, 1, 30000, true, 0, 255},     {44100, 2, 20000, true, 0, 200},
    {22050, 1, 9000, true, 0, 255},      {22050, 2, 5000, false, 0, 180},
    {11025, 1, 4000, true, 0, 255},      {48000, 2, 16000, true, 0, 90},
    {8000, 1, 3000, true, 0, 255},       {44100, 1, 2000, false, 0, 255},
    {44100, 2, 25000, true, 22050, 255}, {44100, 1, 25000, true, 8000, 255},
    {44100, 1, 25000, true, 96000, 128}, {44100, 2, 25000, true, 396900, 255},
    {22050, 1, 12000, true, 30011, 77},  {32000, 2, 12000, true, 44101, 255},
    {44100, 1, 700, false, 61000, 255},  {44100, 2, 3000, false, 12345, 255},
    {44100, 1, 1, false, 0, 255},        {44100, 1, 2, true, 20000, 255},
    {16000, 1, 8000, true, 16001, 255},  {44100, 2, 20000, true, 88200, 255},
    {44100, 1, 20000, true, 66150, 140}, {24000, 2, 10000, true, 0, 255},
    {44100, 1, 15000, true, 45000, 255}, {44100, 2, 15000, true, 43000, 255},
    {12000, 1, 5000, true, 100, 255},    {44100, 1, 15000, true, 705600, 60},
    {44100, 2, 15000, true, 30000, 255}, {44100, 1, 15000, true, 51234, 0},
    {44100, 2, 15000, true, 27000, 255}, {44100, 1, 9000, false, 54321, 255},
    {44100, 2, 15000, true, 33333, 255}, {44100, 1, 15000, true, 44100, 255},
};
static_assert(sizeof(kSources) / sizeof(kSources[0]) == 32);

class MixGoldenTest : public PulledMixer
{
protected:
    int Play(int index)
    {
        const Source& s = kSources[index];
        m_Bytes[index] = tools::MakeWav(
            s.rate, s.channels, Samples(s.frames, s.channels, 17u + 31u * static_cast<uint32_t>(index), 900));
        const auto& bytes = m_Bytes[index];
        m_Streams[index] = snd::StreamOpenFile(reinterpret_cast<const char*>(bytes.data()),
                                               snd::LoadMemory | (s.loop ? snd::LoopNormal : 0u),
                                               static_cast<int>(bytes.size()));
        EXPECT_NE(m_Streams[index], nullptr) << index;
        const int channel = snd::StreamPlayEx(index, m_Streams[index], nullptr, false);
        EXPECT_EQ(channel, index);
        if (s.frequency)
            snd::SetFrequency(channel, s.frequency);
        snd::SetVolume(channel, s.volume);
        return channel;
    }

    std::vector<std::vector<uint8_t>> m_Bytes = std::vector<std::vector<uint8_t>>(32);
    std::vector<snd::Stream*> m_Streams = std::vector<snd::Stream*>(32, nullptr);
};

} // namespace

TEST_F(MixGoldenTest, ThirtyTwoResampledChannelsGiveTheRecordedSamples)
{
    for (int i = 0; i < 32; ++i)
        Play(i);
    snd::SetMute(5, true);
    snd::SetPaused(6, true);

    struct Piece
    {
        int frames;
        uint64_t checksum;
    };
    // Sizes around the mixer's pieces and the decoders' blocks, and single frames.
    const Piece pulls[] = {
        {1, 0x672f4958b9bb6a03ull},    {7, 0x685a32765d81fb86ull},    {1024, 0x068b9cc2604b34c4ull},
        {1025, 0x15e2cb8e42c2acbaull}, {3000, 0x210c026dafd95324ull}, {1, 0xcfdc7ab1cf94949eull},
        {4410, 0x04d9bfe79aba9cfeull}, {2047, 0xbdb13f1a449817b6ull},
    };
    int step = 0;
    for (const Piece& pull : pulls)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(Fnv1a(Pull(pull.frames)), pull.checksum);
        ++step;
    }

    // Changes between pulls: a new frequency, volume, unmute and unpause, and a replay from the start.
    snd::SetFrequency(9, 37000);
    snd::SetVolume(1, 31);
    snd::SetMute(5, false);
    snd::SetPaused(6, false);
    snd::StreamPlayEx(13, m_Streams[13], nullptr, false);
    const Piece after[] = {{333, 0xa36727d521da5188ull},
                           {8192, 0x800e5a3100719042ull},
                           {5, 0x21f96cb23b74509aull},
                           {44100, 0xf3824c0dfbc9801cull}};
    for (const Piece& pull : after)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(Fnv1a(Pull(pull.frames)), pull.checksum);
        ++step;
    }
}

TEST_F(MixGoldenTest, OneOrTwoChannelsGiveTheRecordedSamples)
{
    // Fewer channels than the mixer steps together; a stream that ends inside a pull and one that
    // ends exactly at the end of one.
    struct Scene
    {
        std::vector<int> sources;
        int frames;
        uint64_t checksum;
    };
    const Scene scenes[] = {
        {{0}, 3000, 0x86dc9f19d4e0b3b3ull},    {{12}, 2500, 0x2652b1954b2eb5cbull},
        {{25}, 1500, 0x38e168f2bc81fb3full},   {{14}, 700, 0x280fb08b6d621c2full},
        {{14}, 507, 0xf62b3ca68ffbb8bfull},    {{9, 11}, 4000, 0x79c8a8a8e7eedeb0ull},
        {{7, 3}, 2600, 0x349d2d0c425cf490ull}, {{17}, 300, 0xece877a426c3fbc7ull},
        {{16}, 10, 0xa0b5ba4a42de8b0bull},
    };
    int step = 0;
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(step++);
        for (int index : scene.sources)
            Play(index);
        std::vector<int16_t> all;
        for (int done = 0; done < scene.frames;)
        {
            const int n = std::min(scene.frames - done, 333 + 17 * done % 700);
            const std::vector<int16_t> piece = Pull(n);
            all.insert(all.end(), piece.begin(), piece.end());
            done += n;
        }
        EXPECT_EQ(Fnv1a(all), scene.checksum);
        for (int index : scene.sources)
        {
            EXPECT_TRUE(snd::StreamClose(m_Streams[index]));
            m_Streams[index] = nullptr;
        }
    }
}
