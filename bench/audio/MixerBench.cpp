// The mixer's cost: 32 playing streams mixed at 44.1 kHz, as a fraction of real time (CPU seconds
// per second of audio), next to a reference that only sums 32 ready-made buffers.

#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "tools/AudioFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm> // Required for: std::clamp
#include <cstdint>   // Required for: int16_t
#include <vector>    // Required for: std::vector

namespace
{

constexpr int kRate = 44100;
constexpr int kChannels = 32;
constexpr int kFramesPerIteration = kRate / 10; // 0.1 s of audio

void SetAudioCounter(benchmark::State& state)
{
    const double audioSeconds = static_cast<double>(state.iterations()) * kFramesPerIteration / kRate;
    // Rate and invert: CPU seconds divided by audio seconds.
    state.counters["realtime_fraction"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 32 looping streams, each at its own frequency so every channel resamples.
void BM_Mix32Streams(benchmark::State& state)
{
    snd::SelectBackend(snd::Backend::Pulled);
    if (!snd::Init(kRate, kChannels, 0))
    {
        state.SkipWithError("sound library did not start");
        return;
    }
    const std::vector<uint8_t> wav = tools::MakeSineWav(kRate, 441.0, 5.0, 0.02);
    std::vector<snd::Stream*> streams;
    for (int c = 0; c < kChannels; ++c)
    {
        snd::Stream* s = snd::StreamOpenFile(reinterpret_cast<const char*>(wav.data()),
                                             snd::LoadMemory | snd::LoopNormal, static_cast<int>(wav.size()));
        const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
        snd::SetFrequency(channel, 22050 + c * 2000);
        snd::SetVolume(channel, 128);
        streams.push_back(s);
    }
    std::vector<int16_t> out(static_cast<size_t>(kFramesPerIteration) * 2);
    for (auto _ : state)
    {
        snd::Mix(out.data(), kFramesPerIteration);
        benchmark::DoNotOptimize(out.data());
    }
    SetAudioCounter(state);
    snd::Close();
}
BENCHMARK(BM_Mix32Streams)->Unit(benchmark::kMicrosecond);

// Reference: the floor of any mixer, summing 32 decoded, already resampled buffers with a gain each
// and converting the sum to 16 bits.
void BM_Reference32Buffers(benchmark::State& state)
{
    std::vector<std::vector<float>> sources(kChannels, std::vector<float>(kFramesPerIteration * 2));
    for (int c = 0; c < kChannels; ++c)
        for (size_t i = 0; i < sources[c].size(); ++i)
            sources[c][i] = static_cast<float>((i * (c + 1)) % 200) / 10000.0f;
    std::vector<float> accum(kFramesPerIteration * 2);
    std::vector<int16_t> out(kFramesPerIteration * 2);
    for (auto _ : state)
    {
        std::fill(accum.begin(), accum.end(), 0.0f);
        for (int c = 0; c < kChannels; ++c)
        {
            const float gain = 128.0f / 255.0f;
            for (size_t i = 0; i < accum.size(); ++i)
                accum[i] += sources[c][i] * gain;
        }
        for (size_t i = 0; i < accum.size(); ++i)
            out[i] = static_cast<int16_t>(std::clamp(accum[i], -1.0f, 1.0f) * 32767.0f);
        benchmark::DoNotOptimize(out.data());
    }
    SetAudioCounter(state);
}
BENCHMARK(BM_Reference32Buffers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
