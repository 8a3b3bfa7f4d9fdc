// The Ogg Vorbis writer: what libsndfile reads back from it, the same bytes on every encode, and
// the page walk and checksums behind the fixed serial number.

#include "tools/AudioFixtures.h"
#include "tools/OggVorbisWriter.h"

#include <gtest/gtest.h>

#include <sndfile.h> // Required for: SF_FORMAT_* values

#include <cmath>   // Required for: sqrt
#include <cstring> // Required for: memcpy
#include <vector>  // Required for: std::vector

namespace
{

// Interleaved stereo: a 440 Hz sine on the left, 660 Hz on the right, each at half scale.
std::vector<int16_t> StereoTone(int rate, size_t frames)
{
    const auto left = tools::SineSamples(rate, 440.0, static_cast<double>(frames) / rate, 0.5);
    const auto right = tools::SineSamples(rate, 660.0, static_cast<double>(frames) / rate, 0.5);
    std::vector<int16_t> out;
    for (size_t i = 0; i < frames; ++i)
    {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// Root mean square of the difference over frames [from, to) of every channel, relative to the
// input's own root mean square there.
double RelativeError(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int channels,
                     size_t from, size_t to)
{
    double diff = 0, signal = 0;
    for (size_t i = from * channels; i < to * channels; ++i)
    {
        const double d = static_cast<double>(out[i]) - in[i];
        diff += d * d;
        signal += static_cast<double>(in[i]) * in[i];
    }
    return std::sqrt(diff / signal);
}

std::vector<uint8_t> LE32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

} // namespace

// Mono and stereo at the game's and the usual rates, lengths that end inside a Vorbis block: the
// decoder gives back every frame, no more, and the tone itself.
TEST(OggVorbisWriter, RoundTripThroughLibsndfile)
{
    struct Case
    {
        int rate;
        int channels;
        size_t frames;
    };
    const Case cases[] = {{22050, 2, 22050 * 2 + 77}, {22050, 1, 30011}, {44100, 2, 44100}, {8000, 1, 999}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channel(s), " << c.frames);
        const std::vector<int16_t> in =
            c.channels == 2 ? StereoTone(c.rate, c.frames)
                            : tools::SineSamples(c.rate, 440.0, static_cast<double>(c.frames) / c.rate, 0.5);
        ASSERT_EQ(in.size(), c.frames * c.channels);
        const std::vector<uint8_t> ogg = tools::MakeOggVorbis(c.rate, c.channels, in);
        ASSERT_FALSE(ogg.empty());

        const tools::DecodedSound out = tools::ReadSound(ogg.data(), ogg.size());
        EXPECT_EQ(out.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        EXPECT_EQ(out.sampleRate, c.rate);
        ASSERT_EQ(out.channels, c.channels);
        ASSERT_EQ(out.frames, static_cast<long long>(c.frames));
        ASSERT_EQ(out.samples.size(), in.size());
        // In time with the input from the first frame to the last, not just somewhere close.
        EXPECT_LT(RelativeError(in, out.samples, c.channels, 0, c.frames), 0.05);
        EXPECT_LT(RelativeError(in, out.samples, c.channels, c.frames - 200, c.frames), 0.05);
    }
}

TEST(OggVorbisWriter, TheSameSamplesGiveTheSameBytes)
{
    const auto in = StereoTone(22050, 40000);
    const auto first = tools::MakeOggVorbis(22050, 2, in);
    const auto second = tools::MakeOggVorbis(22050, 2, in);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // The quality is the one asked for.
    const auto better = tools::MakeOggVorbis(22050, 2, in, 0.9);
    EXPECT_GT(better.size(), first.size());
}

TEST(OggVorbisWriter, EveryPageCarriesTheFixedSerialAndItsChecksum)
{
    const auto ogg = tools::MakeOggVorbis(22050, 2, StereoTone(22050, 60000));
    std::vector<tools::OggPage> pages;
    ASSERT_TRUE(tools::WalkOggPages(ogg.data(), ogg.size(), pages));
    ASSERT_GE(pages.size(), 3u); // identification, comment and setup headers, then audio
    EXPECT_EQ(pages.front().offset, 0u);
    EXPECT_EQ(pages.back().offset + pages.back().size, ogg.size());
    EXPECT_EQ(ogg[5] & 0x02, 0x02);                       // the first page begins the stream
    EXPECT_EQ(ogg[pages.back().offset + 5] & 0x04, 0x04); // the last one ends it
    for (const tools::OggPage& p : pages)
    {
        EXPECT_EQ(p.serial, tools::kOggSerial) << p.offset;
        EXPECT_EQ(p.crc, tools::OggPageCrc(ogg.data() + p.offset, p.size)) << p.offset;
    }
    EXPECT_TRUE(tools::OggPagesValid(ogg, tools::kOggSerial));
    EXPECT_FALSE(tools::OggPagesValid(ogg, tools::kOggSerial + 1));
}

// The checksum as the format defines it: CRC-32 of "123456789" with polynomial 0x04C11DB7,
// unreflected, initial value 0 and no final xor is 0x89A1897F. The checksum field counts as zero.
TEST(OggVorbisWriter, PageChecksumIsTheOggCrc)
{
    std::vector<uint8_t> text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(tools::OggPageCrc(text.data(), text.size()), 0x89A1897Fu);
    std::vector<uint8_t> page(40, 0x33);
    const uint32_t crc = tools::OggPageCrc(page.data(), page.size());
    for (int i = 22; i < 26; ++i)
        page[i] = 0xEE;
    EXPECT_EQ(tools::OggPageCrc(page.data(), page.size()), crc);
    page[30] ^= 1;
    EXPECT_NE(tools::OggPageCrc(page.data(), page.size()), crc);
}

// Any damage to the pages is found: a flipped byte in a page's body or header, a torn-off tail,
// junk behind the last page, a wrong capture pattern or version, a lacing value that runs past the
// end. The serial is then left as it was.
TEST(OggVorbisWriter, DamagedPagesAreRefused)
{
    const auto good = tools::MakeOggVorbis(22050, 1, tools::SineSamples(22050, 440.0, 1.0, 0.5));
    std::vector<tools::OggPage> pages;
    ASSERT_TRUE(tools::WalkOggPages(good.data(), good.size(), pages));
    ASSERT_GE(pages.size(), 3u);
    const tools::OggPage& audio = pages[2]; // the first after the three headers' two pages

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool walks; // the pages still walk; only a checksum gives the damage away
    };
    auto flipped = [&](size_t at)
    {
        auto b = good;
        b[at] ^= 0x10;
        return b;
    };
    auto withJunk = good;
    withJunk.push_back(0);
    auto badCrc = good;
    memcpy(&badCrc[audio.offset + 22], LE32(audio.crc ^ 1).data(), 4);
    auto torn = good;
    torn.resize(pages.back().offset + pages.back().size - 1);
    const Case cases[] = {
        {"a flipped bit in an audio page's body", flipped(audio.offset + audio.size - 3), true},
        {"a flipped bit in a granule position", flipped(audio.offset + 8), true},
        {"a stored checksum that is off by one bit", badCrc, true},
        {"the last page torn off in its body", torn, false},
        {"junk behind the last page", withJunk, false},
        {"a wrong capture pattern", flipped(audio.offset + 1), false},
        {"a version other than 0", flipped(audio.offset + 4), false},
        {"an unknown header flag", flipped(audio.offset + 5), false},
        {"no bytes", {}, false},
        {"only a header", std::vector<uint8_t>(good.begin(), good.begin() + 27), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<tools::OggPage> walked;
        EXPECT_EQ(tools::WalkOggPages(c.bytes.data(), c.bytes.size(), walked), c.walks);
        EXPECT_FALSE(tools::OggPagesValid(c.bytes, tools::kOggSerial));
        auto rewritten = c.bytes;
        EXPECT_FALSE(tools::SetOggSerial(rewritten, 7));
        EXPECT_EQ(rewritten, c.bytes);
    }
}

// Two streams one after the other (a chained file) would become one broken stream under a single
// serial: refused. One stream takes any serial, and stays valid under it.
TEST(OggVorbisWriter, SerialIsSetOnlyOnOneLogicalStream)
{
    auto one = tools::MakeOggVorbis(22050, 1, tools::SineSamples(22050, 440.0, 0.3, 0.5));
    auto other = one;
    ASSERT_TRUE(tools::SetOggSerial(other, 0x12345678));
    EXPECT_TRUE(tools::OggPagesValid(other, 0x12345678));
    EXPECT_EQ(tools::ReadSound(other.data(), other.size()).frames,
              tools::ReadSound(one.data(), one.size()).frames);

    auto chained = one;
    chained.insert(chained.end(), other.begin(), other.end());
    std::vector<tools::OggPage> pages;
    EXPECT_TRUE(tools::WalkOggPages(chained.data(), chained.size(), pages));
    const auto before = chained;
    EXPECT_FALSE(tools::SetOggSerial(chained, tools::kOggSerial));
    EXPECT_EQ(chained, before);
}

TEST(OggVorbisWriter, UnusableInputGivesNoBytes)
{
    const auto tone = tools::SineSamples(22050, 440.0, 0.1, 0.5);
    EXPECT_TRUE(tools::MakeOggVorbis(0, 1, tone).empty());
    EXPECT_TRUE(tools::MakeOggVorbis(22050, 0, tone).empty());
    EXPECT_TRUE(
        tools::MakeOggVorbis(22050, 2, std::vector<int16_t>(tone.begin(), tone.begin() + 101)).empty());
    const std::vector<uint8_t> garbage(3000, 0x5A);
    EXPECT_EQ(tools::ReadSound(garbage.data(), garbage.size()).format, 0);
    EXPECT_EQ(tools::ReadSound(nullptr, 0).format, 0);
}
