// pelora_sound_seeds: writes the Ogg Vorbis seeds of the sound stream fuzz target.
//
//   pelora_sound_seeds <folder>
//
// The game's music is Ogg Vorbis, so the target needs seeds that reach the Vorbis decoder, not only
// WAV ones: a short mono and a short stereo clip at the game's 22,050 Hz, and the stereo one cut
// twice, after its first page (the identification header alone) and inside its last audio page.
// The writer gives every stream the same serial, so two runs give the same bytes.

#include <cmath>   // Required for: std::sin, std::lround
#include <cstdint> // Required for: int16_t, uint8_t
#include <cstdio>  // Required for: std::fopen, std::fprintf
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "tools/OggVorbisWriter.h"

namespace
{

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// `frames` frames of a tone per channel (its frequency in `hertz`), faded in and out.
std::vector<int16_t> Tones(int frames, const std::vector<double>& hertz)
{
    std::vector<int16_t> samples;
    const int fade = frames / 8;
    for (int i = 0; i < frames; ++i)
    {
        const double gain = 0.5 * std::fmin(1.0, std::fmin(i, frames - 1 - i) / double(fade));
        for (double h : hertz)
            samples.push_back(
                static_cast<int16_t>(std::lround(32767.0 * gain * std::sin(2 * kPi * h * i / kRate))));
    }
    return samples;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> mono = tools::MakeOggVorbis(kRate, 1, Tones(kRate / 10, {440.0}));
    const std::vector<uint8_t> stereo = tools::MakeOggVorbis(kRate, 2, Tones(kRate / 8, {330.0, 495.0}));
    std::vector<tools::OggPage> pages;
    if (mono.empty() || stereo.empty() || !tools::WalkOggPages(stereo.data(), stereo.size(), pages) ||
        pages.size() < 3)
    {
        std::fprintf(stderr, "%s: the encoder gave no usable stream\n", argv[0]);
        return 1;
    }
    const tools::OggPage& last = pages.back();
    const bool ok = Save(folder + "/mono.ogg", mono, mono.size()) &&
                    Save(folder + "/stereo.ogg", stereo, stereo.size()) &&
                    Save(folder + "/stereo_first_page.ogg", stereo, pages.front().size) &&
                    Save(folder + "/stereo_cut_in_audio.ogg", stereo, last.offset + last.size / 2);
    if (!ok)
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], folder.c_str());
    return ok ? 0 : 1;
}
