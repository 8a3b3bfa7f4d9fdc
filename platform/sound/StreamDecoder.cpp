// Stream decoding through libsndfile, from a path or from memory through its virtual I/O, and the
// resampler that the mixer runs per channel.

#include "platform/sound/StreamDecoder.h"

#include "platform/os/File.h" // Required for: os::ResolvePath

#include <algorithm> // Required for: std::clamp, std::min
#include <cstdio>    // Required for: SEEK_SET, SEEK_CUR, SEEK_END
#include <cstring>   // Required for: memcpy
#include <string>    // Required for: std::string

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
    m_bCurValid = ReadFrame(m_Cur);
    m_bNextValid = m_bCurValid && ReadFrame(m_Next);
    if (!m_bNextValid)
    {
        m_Next[0] = m_Cur[0];
        m_Next[1] = m_Cur[1];
    }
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

bool StreamDecoder::ReadFrame(float* frame)
{
    if (m_nBlockPos >= m_nBlockFrames && !Refill())
        return false;
    const float* p = m_Block.data() + m_nBlockPos * m_Info.channels;
    frame[0] = p[0];
    frame[1] = m_Info.channels > 1 ? p[1] : p[0]; // mono on both sides; beyond stereo: front pair
    ++m_nBlockPos;
    return true;
}

bool StreamDecoder::MixInto(float* out, int frames, double step, float gain)
{
    for (int i = 0; i < frames && m_bCurValid; ++i)
    {
        const float t = static_cast<float>(m_Frac);
        out[2 * i] += (m_Cur[0] + (m_Next[0] - m_Cur[0]) * t) * gain;
        out[2 * i + 1] += (m_Cur[1] + (m_Next[1] - m_Cur[1]) * t) * gain;
        m_Frac += step;
        while (m_Frac >= 1.0 && m_bCurValid)
        {
            m_Frac -= 1.0;
            m_Cur[0] = m_Next[0];
            m_Cur[1] = m_Next[1];
            m_bCurValid = m_bNextValid;
            if (m_bCurValid)
            {
                m_bNextValid = ReadFrame(m_Next);
                if (!m_bNextValid) // hold the last frame rather than ramp to zero
                {
                    m_Next[0] = m_Cur[0];
                    m_Next[1] = m_Cur[1];
                }
            }
        }
    }
    return m_bCurValid;
}

} // namespace snd
