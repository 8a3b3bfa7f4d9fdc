// Dxt1Encoder: endpoints from the block's principal colour axis, refined once by least squares,
// each texel given the nearest of the four colours a decoder makes of them.

#include "tools/Dxt1Encoder.h"

#include <array>   // Required for: std::array
#include <cmath>   // Required for: std::sqrt, std::lround, std::fabs
#include <cstddef> // Required for: size_t
#include <utility> // Required for: std::swap

namespace tools
{

namespace
{

using Rgb = std::array<double, 3>;

uint32_t Pack565(const Rgb& c)
{
    auto q = [](double v, int max)
    {
        const long r = std::lround(v * max / 255.0);
        return static_cast<uint32_t>(r < 0 ? 0 : r > max ? max : r);
    };
    return (q(c[0], 31) << 11) | (q(c[1], 63) << 5) | q(c[2], 31);
}

// The 8-bit colour a decoder makes of a 5:6:5 endpoint (bit replication).
Rgb Unpack565(uint32_t v)
{
    const uint32_t r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
    return {double((r << 3) | (r >> 2)), double((g << 2) | (g >> 4)), double((b << 3) | (b >> 2))};
}

double Distance(const Rgb& a, const Rgb& b)
{
    const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

struct Block
{
    uint32_t c0 = 0, c1 = 0, indices = 0;
    double error = 0;
};

// Indices and error for two packed endpoints, put into the four-colour order (c0 > c1).
Block Fit(const Rgb (&texels)[16], uint32_t c0, uint32_t c1)
{
    Block b;
    if (c0 < c1)
        std::swap(c0, c1);
    b.c0 = c0;
    b.c1 = c1;
    if (c0 == c1)
    {
        // One colour: every index 0 decodes to c0 whatever the mode.
        const Rgb only = Unpack565(c0);
        for (const Rgb& t : texels)
            b.error += Distance(t, only);
        return b;
    }
    const Rgb e0 = Unpack565(c0), e1 = Unpack565(c1);
    Rgb palette[4] = {e0, e1, {}, {}};
    for (int k = 0; k < 3; ++k)
    {
        palette[2][k] = (2 * e0[k] + e1[k]) / 3;
        palette[3][k] = (e0[k] + 2 * e1[k]) / 3;
    }
    for (int i = 0; i < 16; ++i)
    {
        int best = 0;
        double bestDistance = Distance(texels[i], palette[0]);
        for (int p = 1; p < 4; ++p)
        {
            const double d = Distance(texels[i], palette[p]);
            if (d < bestDistance)
            {
                best = p;
                bestDistance = d;
            }
        }
        b.indices |= static_cast<uint32_t>(best) << (2 * i);
        b.error += bestDistance;
    }
    return b;
}

// The endpoints that best reproduce the texels with the given indices (least squares).
bool Refine(const Rgb (&texels)[16], const Block& fitted, Rgb& e0, Rgb& e1)
{
    static constexpr double kWeight[4] = {1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0}; // share of e0
    double aa = 0, ab = 0, bb = 0;
    Rgb ax{}, bx{};
    for (int i = 0; i < 16; ++i)
    {
        const double a = kWeight[(fitted.indices >> (2 * i)) & 3u], b = 1.0 - a;
        aa += a * a;
        ab += a * b;
        bb += b * b;
        for (int k = 0; k < 3; ++k)
        {
            ax[k] += a * texels[i][k];
            bx[k] += b * texels[i][k];
        }
    }
    const double det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-9)
        return false;
    for (int k = 0; k < 3; ++k)
    {
        e0[k] = (ax[k] * bb - bx[k] * ab) / det;
        e1[k] = (bx[k] * aa - ax[k] * ab) / det;
    }
    return true;
}

Block EncodeBlock(const Rgb (&texels)[16])
{
    Rgb mean{};
    for (const Rgb& t : texels)
        for (int k = 0; k < 3; ++k)
            mean[k] += t[k] / 16.0;
    double cov[3][3] = {};
    for (const Rgb& t : texels)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cov[r][c] += (t[r] - mean[r]) * (t[c] - mean[c]);
    // The principal axis by a few power steps from the grey diagonal.
    Rgb axis = {1, 1, 1};
    for (int step = 0; step < 8; ++step)
    {
        Rgb next{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                next[r] += cov[r][c] * axis[c];
        const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (length < 1e-12)
            break;
        for (int k = 0; k < 3; ++k)
            axis[k] = next[k] / length;
    }
    double low = 0, high = 0;
    for (const Rgb& t : texels)
    {
        const double p = (t[0] - mean[0]) * axis[0] + (t[1] - mean[1]) * axis[1] + (t[2] - mean[2]) * axis[2];
        low = p < low ? p : low;
        high = p > high ? p : high;
    }
    Rgb e0, e1;
    for (int k = 0; k < 3; ++k)
    {
        e0[k] = mean[k] + axis[k] * high;
        e1[k] = mean[k] + axis[k] * low;
    }
    Block best = Fit(texels, Pack565(e0), Pack565(e1));
    if (best.c0 != best.c1 && Refine(texels, best, e0, e1))
    {
        const Block refined = Fit(texels, Pack565(e0), Pack565(e1));
        if (refined.error < best.error)
            best = refined;
    }
    return best;
}

} // namespace

Bytes EncodeDxt1(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    Bytes out;
    if (width % 4 != 0 || height % 4 != 0 || pixels.size() != size_t(width) * height)
        return out;
    out.reserve(size_t(width / 4) * (height / 4) * 8);
    for (uint32_t by = 0; by < height; by += 4)
        for (uint32_t bx = 0; bx < width; bx += 4)
        {
            Rgb texels[16];
            for (int i = 0; i < 16; ++i)
            {
                const uint32_t c = pixels[size_t(by + i / 4) * width + bx + i % 4];
                texels[i] = {double((c >> 16) & 0xFFu), double((c >> 8) & 0xFFu), double(c & 0xFFu)};
            }
            const Block b = EncodeBlock(texels);
            for (const uint32_t v : {b.c0, b.c1})
            {
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
            }
            for (int k = 0; k < 4; ++k)
                out.push_back(static_cast<uint8_t>(b.indices >> (8 * k)));
        }
    return out;
}

} // namespace tools
