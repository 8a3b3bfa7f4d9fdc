// Arbitrary bytes as a sound file from the audio archive: open it from memory and mix it at a
// few playback rates, once through and looping.

#include "fuzz/support/Accepted.h"
#include "platform/sound/StreamDecoder.h"

#include <cstdint>
#include <vector>

namespace
{

// One decoder through the mixer's two passes: where the frames lie, then the mix.
bool MixInto(snd::StreamDecoder& decoder, float* out, int frames, double step, float gain)
{
    snd::StreamDecoder* decoders[] = {&decoder};
    snd::StreamDecoder::StepPlan plan;
    snd::StreamDecoder::PlanSteps(decoders, &step, 1, frames, plan);
    return decoder.MixPlanned(out, gain, plan, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const double steps[] = {1.0, 0.37, 2.9};
    std::vector<float> out(2 * 256);
    for (double step : steps)
    {
        snd::StreamDecoder decoder;
        if (!decoder.OpenMemory(data, static_cast<long long>(size)))
            return 0;
        if (step == steps[0]) // once per input
            fuzz_support::Accepted(data, size);
        decoder.SetLoop(step > 2.0);
        // Bounded: a looping stream never ends on its own.
        for (int block = 0; block < 16; ++block)
        {
            if (!MixInto(decoder, out.data(), 256, step, 0.5f))
                break;
        }
        decoder.Rewind();
        MixInto(decoder, out.data(), 64, step, 1.0f);
    }
    return 0;
}
