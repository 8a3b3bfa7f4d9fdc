#pragma once
// Test helpers: the library on the pulled backend, and measurements of what the mixer produces.

#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"

#include <gtest/gtest.h>

#include <cmath>   // Required for: sqrt
#include <cstdint> // Required for: int16_t
#include <vector>  // Required for: std::vector

namespace sndtest
{

// Starts the library without a device for each test and closes it afterwards.
class PulledMixer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_TRUE(snd::Init(44100, 32, 0));
    }
    void TearDown() override { snd::Close(); }

    // `frames` stereo frames of mixer output.
    static std::vector<int16_t> Pull(int frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        snd::Mix(out.data(), frames);
        return out;
    }
};

// Root mean square of the left channel, 0..32767.
inline double Rms(const std::vector<int16_t>& stereo)
{
    double sum = 0;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
    return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
}

// Sign changes of the left channel: twice the frequency of a sine times the duration.
inline int ZeroCrossings(const std::vector<int16_t>& stereo)
{
    int count = 0;
    for (size_t i = 2; i + 1 < stereo.size(); i += 2)
        if ((stereo[i - 2] < 0) != (stereo[i] < 0))
            ++count;
    return count;
}

} // namespace sndtest
