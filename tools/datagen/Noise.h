#pragma once
// Seeded value noise for the generated data: hashed lattice values with quintic fades, in 2D and
// 3D, plain or tiling with a period, and fractal sums of them. Pure integer hashing and double
// arithmetic, so the same seed gives the same field on every machine.

#include <cmath>   // Required for: floor
#include <cstdint> // Required for: uint32_t

namespace datagen
{

inline uint32_t Hash(uint32_t a, uint32_t b, uint32_t c, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du ^ c * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// A value in [0, 1) from the hash.
inline double Unit(uint32_t a, uint32_t b, uint32_t c, uint32_t seed)
{
    return (Hash(a, b, c, seed) >> 8) * (1.0 / 16777216.0);
}

inline double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

inline double Lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

inline int Wrap(int v, int period)
{
    if (period <= 0)
        return v;
    v %= period;
    return v < 0 ? v + period : v;
}

// Value noise in [0, 1); a period of 0 does not tile, otherwise the field repeats every `period` cells.
inline double ValueNoise2(double x, double y, uint32_t seed, int period = 0)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = Fade(x - fx), ty = Fade(y - fy);
    auto v = [&](int dx, int dy)
    {
        return Unit(static_cast<uint32_t>(Wrap(ix + dx, period)),
                    static_cast<uint32_t>(Wrap(iy + dy, period)), 0, seed);
    };
    return Lerp(Lerp(v(0, 0), v(1, 0), tx), Lerp(v(0, 1), v(1, 1), tx), ty);
}

inline double ValueNoise3(double x, double y, double z, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    const double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
    auto v = [&](int dx, int dy, int dz)
    {
        return Unit(static_cast<uint32_t>(ix + dx), static_cast<uint32_t>(iy + dy),
                    static_cast<uint32_t>(iz + dz), seed);
    };
    const double a = Lerp(Lerp(v(0, 0, 0), v(1, 0, 0), tx), Lerp(v(0, 1, 0), v(1, 1, 0), tx), ty);
    const double b = Lerp(Lerp(v(0, 0, 1), v(1, 0, 1), tx), Lerp(v(0, 1, 1), v(1, 1, 1), tx), ty);
    return Lerp(a, b, tz);
}

// Fractal sums normalised to [0, 1).
inline double Fbm2(double x, double y, uint32_t seed, int octaves, int period = 0, double gain = 0.5)
{
    double sum = 0, norm = 0, amp = 1;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * ValueNoise2(x, y, seed + o * 101u, period);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / norm;
}

inline double Fbm3(double x, double y, double z, uint32_t seed, int octaves, double gain = 0.5)
{
    double sum = 0, norm = 0, amp = 1;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * ValueNoise3(x, y, z, seed + o * 101u);
        norm += amp;
        amp *= gain;
        x *= 2;
        y *= 2;
        z *= 2;
    }
    return sum / norm;
}

inline double SmoothStep(double e0, double e1, double x)
{
    double t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

inline double Clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace datagen
