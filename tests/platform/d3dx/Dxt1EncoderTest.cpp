// The data set's DXT1 encoder, judged by what the texture loader decodes from its blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/d3dx/Texture.h"
#include "tests/platform/d3dx/D3dxFixture.h"
#include "tools/Dxt1Encoder.h"
#include "tools/ImageWriters.h"

namespace
{

using d3dxtest::ReadTexels;

class Dxt1EncoderTest : public d3dxtest::RecordingDeviceTest
{
protected:
    // The encoded picture as the loader decodes it, 0xAARRGGBB per texel.
    std::vector<uint32_t> RoundTrip(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels)
    {
        const tools::Bytes blocks = tools::EncodeDxt1(w, h, pixels);
        EXPECT_EQ(blocks.size(), size_t(w / 4) * (h / 4) * 8);
        const tools::Bytes file = tools::WriteDdsBlocks(w, h, "DXT1", blocks);
        gfx::Texture* t = nullptr;
        EXPECT_EQ(dx::CreateTextureFromFileInMemoryEx(
                      device_, file.data(), static_cast<uint32_t>(file.size()), dx::Default, dx::Default, 1,
                      0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, dx::Default, dx::Default, 0, nullptr,
                      nullptr, &t),
                  gfx::Result::Ok);
        if (!t)
            return {};
        std::vector<uint32_t> out = ReadTexels(t).values;
        t->Release();
        return out;
    }
};

int Channel(uint32_t c, int k)
{
    return static_cast<int>((c >> (8 * k)) & 0xFFu);
}

// A terrain-like picture: a slow gradient with grain and a hard-edged stripe across it.
std::vector<uint32_t> Picture(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) % 9) - 4;
            int r = 40 + static_cast<int>(x * 150 / w) + grain,
                g = 90 + static_cast<int>(y * 120 / h) + grain, b = 30 + grain;
            if (x % 23 < 3)
                r = g = b = 220; // a painted line, as on the runway
            auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
            p[size_t(y) * w + x] = 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
        }
    return p;
}

TEST_F(Dxt1EncoderTest, APictureComesBackCloseAndOpaque)
{
    constexpr uint32_t w = 64, h = 32;
    const std::vector<uint32_t> in = Picture(w, h);
    const std::vector<uint32_t> out = RoundTrip(w, h, in);
    ASSERT_EQ(out.size(), in.size());
    long long total = 0;
    int worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_EQ(out[i] >> 24, 0xFFu) << "texel " << i << " came out transparent";
        for (int k = 0; k < 3; ++k)
        {
            const int d = std::abs(Channel(in[i], k) - Channel(out[i], k));
            total += d;
            worst = std::max(worst, d);
        }
    }
    // Four colours on a line per block: grain and a line crossing a block cost a little.
    EXPECT_LT(double(total) / (in.size() * 3), 6.0);
    EXPECT_LT(worst, 64);
}

TEST_F(Dxt1EncoderTest, BlocksOfOneOrTwoColoursComeBackExactly)
{
    // Colours a 5:6:5 endpoint holds exactly (bit replication gives these bytes back).
    const uint32_t a = 0xFF000000u | (0x84u << 16) | (0x41u << 8) | 0x84u; // 16, 16, 16
    const uint32_t b = 0xFF000000u | (0x21u << 16) | (0xDFu << 8) | 0x08u; // 4, 55, 1
    struct Case
    {
        const char* name;
        uint32_t first, second;
    } cases[] = {{"one colour", a, a}, {"two colours", a, b}, {"black and white", 0xFF000000u, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        std::vector<uint32_t> in(16);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i % 3 == 0 ? c.second : c.first;
        EXPECT_EQ(RoundTrip(4, 4, in), in) << c.name;
    }
}

TEST_F(Dxt1EncoderTest, TheSamePixelsGiveTheSameBytesAndBadSizesNone)
{
    const std::vector<uint32_t> in = Picture(16, 16);
    EXPECT_EQ(tools::EncodeDxt1(16, 16, in), tools::EncodeDxt1(16, 16, in));
    EXPECT_TRUE(tools::EncodeDxt1(6, 16, std::vector<uint32_t>(6 * 16)).empty());
    EXPECT_TRUE(tools::EncodeDxt1(16, 16, std::vector<uint32_t>(16)).empty());
}

} // namespace
