#pragma once
// PNG and JPEG files for the tests, written through the same libraries the loader reads them with.

#include <cstdint>
#include <vector>

namespace d3dxtest
{

// Pixels 0xAARRGGBB, rows from the top; alpha written only when withAlpha is set.
std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                              bool withAlpha);
// A PNG of 16 bits per sample, RGB or RGBA, written through libpng's full interface so that no
// gamma chunk is written unless `gamma` (gAMA's value × 100000) is not 0. Samples are 16-bit
// values in r, g, b, a order per pixel.
std::vector<uint8_t> WritePng16(uint32_t width, uint32_t height, const std::vector<uint16_t>& samples,
                                bool withAlpha, uint32_t gamma = 0);
// Quality 100, 4:4:4 sampling, so flat colours come back within a few steps.
std::vector<uint8_t> WriteJpeg(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

} // namespace d3dxtest
