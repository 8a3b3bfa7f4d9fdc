#pragma once
// One open stream's decoder: libsndfile reading a file or the caller's bytes in place, and a
// linear-interpolating resampler that turns the stream's frames into output frames at any step.
// Not thread-safe: the mixer calls it under its own lock.
//
// The resampler works in two passes per piece of output: first where each output frame lies
// between two source frames (a chain of double additions that is slow for one stream alone, so
// several streams step together), then the interpolation from the decoded frames.

#include <sndfile.h> // Required for: SNDFILE, SF_INFO, sf_count_t

#include <cstdint> // Required for: int32_t
#include <vector>  // Required for: std::vector

namespace snd
{

class StreamDecoder
{
public:
    StreamDecoder() = default;
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    bool OpenFile(const char* path);
    bool OpenMemory(const void* data, long long length); // bytes stay the caller's, read in place

    int SampleRate() const { return m_Info.samplerate; }
    void SetLoop(bool loop) { m_bLoop = loop; }

    // Back to the first frame.
    void Rewind();

    // Where the next output frames of several decoders lie; PlanSteps fills it, MixPlanned reads it.
    class StepPlan
    {
    public:
        struct alignas(16) Pair // two decoders at one output frame
        {
            float t[2];         // how far between the current source frame and the next
            int32_t advance[2]; // source frames to move on by afterwards
        };

    private:
        friend class StreamDecoder;
        std::vector<Pair> m_Pairs;     // per eight decoders, per output frame, four pairs
        std::vector<int32_t> m_Totals; // per decoder: source frames moved on by over all frames
        int m_nFrames = 0;
    };

    // The first pass for `count` decoders: where each of the next `frames` output frames lies
    // when decoder k advances steps[k] source frames per output frame.
    static void PlanSteps(StreamDecoder* const* decoders, const double* steps, int count, int frames,
                          StepPlan& plan);
    // The second pass for decoder `index` of the plan: adds its planned output frames (stereo,
    // interleaved) times `gain` to `out`. False once the last frame has been played (never when
    // looping); the frames after the end are left untouched.
    bool MixPlanned(float* out, float gain, const StepPlan& plan, int index);

    struct MemoryIo // the in-place reader behind OpenMemory
    {
        const unsigned char* data = nullptr;
        sf_count_t size = 0;
        sf_count_t pos = 0;
    };

private:
    bool Refill();
    // Decodes until `frames` frames from the current one on are staged, or the stream ends.
    void Stage(int32_t frames);

    SNDFILE* m_pFile = nullptr;
    SF_INFO m_Info{};
    MemoryIo m_Memory;
    bool m_bLoop = false;

    std::vector<float> m_Block; // decoded frames, file channel layout
    sf_count_t m_nBlockFrames = 0;
    sf_count_t m_nBlockPos = 0;

    // Decoded frames as stereo pairs, from the current source frame on (m_nPos) to m_nStaged.
    // At the end of a stream that does not loop one more pair repeats the last frame: the last
    // frame is held rather than ramped to zero.
    std::vector<float> m_Staged;
    int32_t m_nPos = 0;
    int32_t m_nStaged = 0;
    bool m_bEnded = false; // nothing follows the staged frames

    double m_Frac = 0.0; // where the output lies between the current frame and the next
};

} // namespace snd
