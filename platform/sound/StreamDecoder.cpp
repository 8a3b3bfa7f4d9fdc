// Stream decoding through libsndfile, from a path or from memory through its virtual I/O, and the
// resampler that the mixer runs per channel.

#include "platform/sound/StreamDecoder.h"

#include "platform/os/File.h" // Required for: os::ResolvePath

#include <algorithm> // Required for: std::clamp, std::min, std::max
#include <cmath>     // Required for: std::floor
#include <cstdio>    // Required for: SEEK_SET, SEEK_CUR, SEEK_END
#include <cstdint>   // Required for: INT32_MAX
#include <cstring>   // Required for: memcpy, memmove
#include <string>    // Required for: std::string

#if defined(__SSE2__)
#include <emmintrin.h> // Required for: eight streams' steps at once
#endif

namespace snd
{

namespace
{

constexpr sf_count_t kBlockFrames = 1024;

sf_count_t MemGetLength(void* user)
{
    return static_cast<StreamDecoder::MemoryIo*>(user)->size;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* io = static_cast<StreamDecoder::MemoryIo*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = io->pos;
    else if (whence == SEEK_END)
        base = io->size;
    io->pos = std::clamp<sf_count_t>(base + offset, 0, io->size);
    return io->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user)
{
    auto* io = static_cast<StreamDecoder::MemoryIo*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, io->size - io->pos);
    if (n > 0)
        memcpy(ptr, io->data + io->pos, static_cast<size_t>(n));
    io->pos += n;
    return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*)
{
    return 0; // streams are read-only
}

sf_count_t MemTell(void* user)
{
    return static_cast<StreamDecoder::MemoryIo*>(user)->pos;
}

SF_VIRTUAL_IO g_MemoryIo = {MemGetLength, MemSeek, MemRead, MemWrite, MemTell};

} // namespace

StreamDecoder::~StreamDecoder()
{
    if (m_pFile)
        sf_close(m_pFile);
}

bool StreamDecoder::OpenFile(const char* path)
{
    if (!path || !*path || m_pFile)
        return false;
    const std::string resolved = os::ResolvePath(path);
    m_Info = SF_INFO{};
    m_pFile = sf_open(resolved.c_str(), SFM_READ, &m_Info);
    if (m_pFile && (m_Info.channels < 1 || m_Info.samplerate <= 0))
    {
        sf_close(m_pFile);
        m_pFile = nullptr;
    }
    if (m_pFile)
        Rewind();
    return m_pFile != nullptr;
}

bool StreamDecoder::OpenMemory(const void* data, long long length)
{
    if (!data || length <= 0 || m_pFile)
        return false;
    m_Memory.data = static_cast<const unsigned char*>(data);
    m_Memory.size = length;
    m_Memory.pos = 0;
    m_Info = SF_INFO{};
    m_pFile = sf_open_virtual(&g_MemoryIo, SFM_READ, &m_Info, &m_Memory);
    if (m_pFile && (m_Info.channels < 1 || m_Info.samplerate <= 0))
    {
        sf_close(m_pFile);
        m_pFile = nullptr;
    }
    if (m_pFile)
        Rewind();
    return m_pFile != nullptr;
}

void StreamDecoder::Rewind()
{
    if (!m_pFile)
        return;
    sf_seek(m_pFile, 0, SEEK_SET);
    m_nBlockFrames = 0;
    m_nBlockPos = 0;
    m_Frac = 0.0;
    m_nPos = 0;
    m_nStaged = 0;
    m_bEnded = false;
}

bool StreamDecoder::Refill()
{
    const size_t channels = static_cast<size_t>(m_Info.channels);
    if (m_Block.size() < kBlockFrames * channels)
        m_Block.resize(kBlockFrames * channels);
    sf_count_t n = sf_readf_float(m_pFile, m_Block.data(), kBlockFrames);
    if (n <= 0 && m_bLoop)
    {
        sf_seek(m_pFile, 0, SEEK_SET);
        n = sf_readf_float(m_pFile, m_Block.data(), kBlockFrames);
    }
    m_nBlockPos = 0;
    m_nBlockFrames = n > 0 ? n : 0;
    return m_nBlockFrames > 0;
}

void StreamDecoder::Stage(int32_t frames)
{
    if (m_nPos > 0 && m_nPos <= m_nStaged)
    {
        // Drop the frames already played (with the held pair behind them, if any).
        const size_t keep = 2 * static_cast<size_t>(m_nStaged - m_nPos + (m_bEnded && m_nStaged > 0 ? 1 : 0));
        memmove(m_Staged.data(), m_Staged.data() + 2 * static_cast<size_t>(m_nPos), keep * sizeof(float));
        m_nStaged -= m_nPos;
        m_nPos = 0;
    }
    const int channels = m_Info.channels;
    while (!m_bEnded && m_nStaged - m_nPos < frames)
    {
        if (m_nBlockPos >= m_nBlockFrames && !Refill())
        {
            m_bEnded = true;
            if (m_nStaged > 0)
            {
                if (m_Staged.size() < 2 * static_cast<size_t>(m_nStaged + 1))
                    m_Staged.resize(2 * static_cast<size_t>(m_nStaged + 1));
                m_Staged[2 * static_cast<size_t>(m_nStaged)] =
                    m_Staged[2 * static_cast<size_t>(m_nStaged) - 2];
                m_Staged[2 * static_cast<size_t>(m_nStaged) + 1] =
                    m_Staged[2 * static_cast<size_t>(m_nStaged) - 1];
            }
            break;
        }
        const auto n = static_cast<int32_t>(
            std::min<sf_count_t>(m_nBlockFrames - m_nBlockPos, frames - (m_nStaged - m_nPos)));
        // Room for the held pair too.
        if (m_Staged.size() < 2 * static_cast<size_t>(m_nStaged + n + 1))
            m_Staged.resize(2 * static_cast<size_t>(m_nStaged + n + 1));
        const float* in = m_Block.data() + m_nBlockPos * channels;
        float* out = m_Staged.data() + 2 * static_cast<size_t>(m_nStaged);
        if (channels == 2)
        {
            memcpy(out, in, 2 * static_cast<size_t>(n) * sizeof(float));
        }
        else
        {
            // Mono on both sides; beyond stereo the front pair.
            const int second = channels > 1 ? 1 : 0;
            int32_t i = 0;
#if defined(__SSE2__)
            if (channels == 1)
            {
                for (; i + 4 <= n; i += 4)
                {
                    const __m128 m = _mm_loadu_ps(in + i);
                    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(m, m));
                    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(m, m));
                }
            }
#endif
            for (; i < n; ++i)
            {
                out[2 * i] = in[i * channels];
                out[2 * i + 1] = in[i * channels + second];
            }
        }
        m_nBlockPos += n;
        m_nStaged += n;
    }
}

namespace
{

using Pair = StreamDecoder::StepPlan::Pair;

// One stream's first pass, frame by frame: the output frame lies at fraction t of the way from
// the current source frame to the next; then t grows by the step and every whole frame in it
// moves the current frame on (t - 1 is exact for t >= 1, so subtracting all whole frames at once
// gives the same t as subtracting them one at a time).
double PlanOne(double frac, double step, int frames, Pair* pairs, int lane, int32_t* total)
{
    *total = 0;
    const double whole = std::floor(step);
    const double wholeUp = whole + 1.0;
    const auto wholeFrames = static_cast<int32_t>(whole);
    for (int k = 0; k < frames; ++k)
    {
        Pair& out = pairs[4 * k];
        out.t[lane] = static_cast<float>(frac);
        frac += step;
        // frac is now at least the step and below step + 1: whole or whole + 1 frames.
        int32_t advance = wholeFrames;
        if (frac >= wholeUp)
        {
            frac -= wholeUp;
            ++advance;
        }
        else
        {
            frac -= whole;
        }
        while (frac >= 1.0) // rounding up to step + 1: only for steps a hair below a whole number
        {
            frac -= 1.0;
            ++advance;
        }
        out.advance[lane] = advance;
        *total += advance;
    }
    return frac;
}

#if defined(__SSE2__)

// The same for eight streams at once, two to a register: the additions of one stream wait for
// each other, those of different streams do not. Lane for lane the arithmetic is PlanOne's, but
// for its extra whole frame: false when that was needed, and the caller plans with PlanOne.
bool PlanEight(double* fracs, const double* steps, int frames, Pair* pairs, int32_t* totals)
{
    constexpr int kPairs = 4;
    __m128d frac[kPairs], step[kPairs], whole[kPairs], wholeUp[kPairs];
    __m128i wholeFrames[kPairs];
    for (int q = 0; q < kPairs; ++q)
    {
        frac[q] = _mm_loadu_pd(fracs + 2 * q);
        step[q] = _mm_loadu_pd(steps + 2 * q);
        const double w0 = std::floor(steps[2 * q]), w1 = std::floor(steps[2 * q + 1]);
        whole[q] = _mm_set_pd(w1, w0);
        wholeUp[q] = _mm_add_pd(whole[q], _mm_set1_pd(1.0));
        wholeFrames[q] = _mm_set_epi32(0, 0, static_cast<int32_t>(w1), static_cast<int32_t>(w0));
    }
    __m128i sum[kPairs];
    for (int q = 0; q < kPairs; ++q)
        sum[q] = _mm_setzero_si128();
    const __m128d one = _mm_set1_pd(1.0);
    __m128d beyond = _mm_setzero_pd();
    for (int k = 0; k < frames; ++k)
    {
        Pair* out = pairs + 4 * k;
#pragma GCC unroll 4
        for (int q = 0; q < kPairs; ++q)
        {
            const __m128 t = _mm_cvtpd_ps(frac[q]);
            const __m128d x = _mm_add_pd(frac[q], step[q]);
            const __m128d up = _mm_cmpge_pd(x, wholeUp[q]);
            frac[q] = _mm_or_pd(_mm_and_pd(up, _mm_sub_pd(x, wholeUp[q])),
                                _mm_andnot_pd(up, _mm_sub_pd(x, whole[q])));
            beyond = _mm_or_pd(beyond, _mm_cmpge_pd(frac[q], one));
            // up is all ones (-1) in a lane that moves on by one frame more.
            const __m128i upLow = _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0));
            const __m128i advance = _mm_sub_epi32(wholeFrames[q], upLow);
            sum[q] = _mm_add_epi32(sum[q], advance);
            _mm_store_si128(reinterpret_cast<__m128i*>(out + q),
                            _mm_unpacklo_epi64(_mm_castps_si128(t), advance));
        }
    }
    if (_mm_movemask_pd(beyond))
        return false;
    for (int q = 0; q < kPairs; ++q)
    {
        _mm_storeu_pd(fracs + 2 * q, frac[q]);
        totals[2 * q] = _mm_cvtsi128_si32(sum[q]);
        totals[2 * q + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(sum[q], _MM_SHUFFLE(1, 1, 1, 1)));
    }
    return true;
}

#endif

} // namespace

void StreamDecoder::PlanSteps(StreamDecoder* const* decoders, const double* steps, int count, int frames,
                              StepPlan& plan)
{
    plan.m_nFrames = frames > 0 ? frames : 0;
    const int groups = (count + 7) / 8;
    const size_t size = static_cast<size_t>(groups) * static_cast<size_t>(plan.m_nFrames) * 4;
    if (plan.m_Pairs.size() < size)
        plan.m_Pairs.resize(size);
    if (plan.m_Totals.size() < static_cast<size_t>(groups) * 8)
        plan.m_Totals.resize(static_cast<size_t>(groups) * 8);
    for (int g = 0; g < groups; ++g)
    {
        Pair* pairs = plan.m_Pairs.data() + static_cast<size_t>(g) * static_cast<size_t>(plan.m_nFrames) * 4;
        const int n = std::min(8, count - 8 * g);
        // Lanes without a decoder step along with a step of 1.
        double fracs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        double laneSteps[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (int k = 0; k < n; ++k)
        {
            fracs[k] = decoders[8 * g + k]->m_Frac;
            laneSteps[k] = steps[8 * g + k];
        }
        int32_t* totals = plan.m_Totals.data() + 8 * static_cast<size_t>(g);
        bool planned = false;
#if defined(__SSE2__)
        planned = n > 1 && PlanEight(fracs, laneSteps, plan.m_nFrames, pairs, totals);
#endif
        if (!planned)
        {
            for (int k = 0; k < n; ++k)
                fracs[k] = PlanOne(fracs[k], laneSteps[k], plan.m_nFrames, pairs + k / 2, k % 2, totals + k);
        }
        for (int k = 0; k < n; ++k)
            decoders[8 * g + k]->m_Frac = fracs[k];
    }
}

bool StreamDecoder::MixPlanned(float* out, float gain, const StepPlan& plan, int index)
{
    if (!m_pFile)
        return false;
    if (m_bEnded && m_nPos >= m_nStaged)
        return false;
    const int frames = plan.m_nFrames;
    const int lane = index % 2;
    const Pair* pairs = plan.m_Pairs.data() +
                        static_cast<size_t>(index / 8) * static_cast<size_t>(frames) * 4 + (index % 8) / 2;

    // The plan reads up to the frame after its last one's, and the current frame after the plan.
    const int32_t total = plan.m_Totals[static_cast<size_t>(index)];
    const int32_t last = frames > 0 ? total - pairs[4 * (frames - 1)].advance[lane] : 0;
    Stage(std::max(frames > 0 ? last + 2 : 0, total + 1));

    // Past the last frame the output stops, where the current frame would lie beyond it.
    const int32_t left = m_bEnded ? m_nStaged - m_nPos : INT32_MAX;
    const float* source = m_Staged.data() + 2 * static_cast<size_t>(m_nPos);
    int32_t at = 0;
    int k = 0;
#if defined(__SSE2__)
    // Two output frames at a time, left and right in the lanes: the same products and sums.
    const __m128 g = _mm_set1_ps(gain);
    for (; k + 2 <= frames; k += 2)
    {
        const Pair& p0 = pairs[4 * k];
        const Pair& p1 = pairs[4 * (k + 1)];
        const int32_t at1 = at + p0.advance[lane];
        if (at1 >= left)
            break;
        const __m128 a = _mm_loadu_ps(source + 2 * static_cast<size_t>(at));  // cur, next
        const __m128 b = _mm_loadu_ps(source + 2 * static_cast<size_t>(at1)); // cur, next
        const __m128 cur = _mm_movelh_ps(a, b);
        const __m128 next = _mm_movehl_ps(b, a);
        const __m128 t01 = _mm_unpacklo_ps(_mm_load_ss(&p0.t[lane]), _mm_load_ss(&p1.t[lane]));
        const __m128 t = _mm_unpacklo_ps(t01, t01); // t0, t0, t1, t1
        const __m128 v = _mm_mul_ps(_mm_add_ps(cur, _mm_mul_ps(_mm_sub_ps(next, cur), t)), g);
        _mm_storeu_ps(out + 2 * k, _mm_add_ps(_mm_loadu_ps(out + 2 * k), v));
        at = at1 + p1.advance[lane];
    }
#endif
    for (; k < frames && at < left; ++k)
    {
        const float* cur = source + 2 * static_cast<size_t>(at); // then the next frame
        const float t = pairs[4 * k].t[lane];
        out[2 * k] += (cur[0] + (cur[2] - cur[0]) * t) * gain;
        out[2 * k + 1] += (cur[1] + (cur[3] - cur[1]) * t) * gain;
        at += pairs[4 * k].advance[lane];
    }
    m_nPos += total;
    return total < left;
}

} // namespace snd
