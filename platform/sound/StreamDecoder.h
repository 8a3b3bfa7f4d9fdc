#pragma once
// One open stream's decoder: libsndfile reading a file or the caller's bytes in place, and a
// linear-interpolating resampler that turns the stream's frames into output frames at any step.
// Not thread-safe: the mixer calls it under its own lock.

#include <sndfile.h> // Required for: SNDFILE, SF_INFO, sf_count_t

#include <vector> // Required for: std::vector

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
    // Adds `frames` output frames (stereo, interleaved) times `gain` to `out`, advancing `step`
    // source frames per output frame. False once the last frame has been played (never when
    // looping); the frames after the end are left untouched.
    bool MixInto(float* out, int frames, double step, float gain);

    struct MemoryIo // the in-place reader behind OpenMemory
    {
        const unsigned char* data = nullptr;
        sf_count_t size = 0;
        sf_count_t pos = 0;
    };

private:
    bool ReadFrame(float* frame);
    bool Refill();

    SNDFILE* m_pFile = nullptr;
    SF_INFO m_Info{};
    MemoryIo m_Memory;
    bool m_bLoop = false;

    std::vector<float> m_Block; // decoded frames, file channel layout
    sf_count_t m_nBlockFrames = 0;
    sf_count_t m_nBlockPos = 0;

    float m_Cur[2] = {0, 0}; // the two source frames the output lies between
    float m_Next[2] = {0, 0};
    bool m_bCurValid = false;
    bool m_bNextValid = false;
    double m_Frac = 0.0;
};

} // namespace snd
