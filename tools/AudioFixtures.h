#pragma once
// Writers for the two kinds of audio data the game uses: PCM WAV streams and ProTracker modules.
// The data generator builds the audio archive's entries with them; tests build their fixtures.

#include <cstdint> // Required for: uint8_t, int16_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

namespace tools
{

// A 16-bit PCM WAV file of interleaved `samples` (frames × channels).
std::vector<uint8_t> MakeWav(int sampleRate, int channels, const std::vector<int16_t>& samples);

// Mono sine samples: `seconds` long, peak `amplitude` (0..1 of full scale).
std::vector<int16_t> SineSamples(int sampleRate, double hz, double seconds, double amplitude);

// A mono sine tone as WAV bytes.
std::vector<uint8_t> MakeSineWav(int sampleRate, double hz, double seconds, double amplitude);

// A four-channel "M.K." module with one looped square-wave sample that sounds on channel 1 from
// the first row. It runs at one tick per row (20 ms) and ends after `rows` rows (1..64) with a
// pattern break, so a single pass lasts rows × 20 ms.
std::vector<uint8_t> MakeToneMod(int rows);

// Writes the bytes to `path` (created or truncated); false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace tools
