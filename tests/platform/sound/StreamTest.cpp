// Streams on the pulled mixer: what comes out for each channel setting, the end callback's rules,
// channel picking and the decoders behind the formats.

#include "tests/platform/sound/PulledMixer.h"
#include "tests/support/ScratchFolder.h"
#include "tools/AudioFixtures.h"
#include "tools/OggVorbisWriter.h"

#include <sndfile.h> // Required for: writing FLAC, Ogg Vorbis and MP3 fixtures

#include <atomic>             // Required for: std::atomic
#include <chrono>             // Required for: timeouts
#include <condition_variable> // Required for: the blocking callback
#include <cstdio>             // Required for: std::remove
#include <filesystem>         // Required for: temporary files
#include <functional>         // Required for: std::function
#include <future>             // Required for: std::async
#include <mutex>              // Required for: std::mutex
#include <thread>             // Required for: std::thread

using namespace sndtest;
using namespace std::chrono_literals;

namespace
{

// The rate PulledMixer starts the library with, so a stream at this rate plays one source frame
// per output frame.
constexpr int kRate = 44100;

// Each tone's WAV bytes stay in m_Bytes until the fixture is destroyed, so a stream opened from
// memory never outlives the buffer it was given.
class StreamTest : public PulledMixer
{
protected:
    // A looping or single-pass 441 Hz sine at half scale, opened from memory.
    snd::Stream* OpenTone(double seconds, bool loop)
    {
        // When the outer vector grows it moves the inner vectors, and a moved vector keeps its
        // heap buffer, so data() pointers handed to earlier streams stay valid.
        m_Bytes.push_back(tools::MakeSineWav(kRate, 441.0, seconds, 0.5));
        const auto& bytes = m_Bytes.back();
        return snd::StreamOpenFile(reinterpret_cast<const char*>(bytes.data()),
                                   snd::LoadMemory | (loop ? snd::LoopNormal : 0u),
                                   static_cast<int>(bytes.size()));
    }

    std::vector<std::vector<uint8_t>> m_Bytes = std::vector<std::vector<uint8_t>>(); // kept alive
};

// End callback that only counts its calls; the count is atomic because the test reads it while the
// library may run the callback on another thread.
struct Counter
{
    std::atomic<int> calls{0};
    // The user pointer is the Counter registered with StreamSetEndCallback.
    static bool Callback(snd::Stream*, void*, int, void* user)
    {
        ++static_cast<Counter*>(user)->calls;
        return true;
    }
};

// Each case plays a fresh looping tone on a free channel, applies one setting, then checks that
// the next 0.1 s (4410 frames) is either exactly silent or loud.
TEST_F(StreamTest, ChannelSettingsThatSilence)
{
    struct Case
    {
        const char* name;
        std::function<void(int)> apply;
        bool silent;
    };
    // A negative volume silences like 0, and muting then unmuting restores full output, so mute
    // leaves the volume untouched.
    const Case cases[] = {
        {"untouched", [](int) {}, false},
        {"muted", [](int c) { snd::SetMute(c, true); }, true},
        {"paused", [](int c) { snd::SetPaused(c, true); }, true},
        {"volume 0", [](int c) { snd::SetVolume(c, 0); }, true},
        {"volume -60", [](int c) { snd::SetVolume(c, -60); }, true},
        {"muted then unmuted",
         [](int c)
         {
             snd::SetMute(c, true);
             snd::SetMute(c, false);
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        snd::Stream* s = OpenTone(1.0, true);
        ASSERT_NE(s, nullptr);
        const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
        ASSERT_GE(channel, 0);
        c.apply(channel);
        const double rms = Rms(Pull(4410));
        // The loud bound is 30% of the RMS of a half-scale sine: 0.3 × 0.5 × 32767 × 0.7071 ≈
        // 3475.
        if (c.silent)
            EXPECT_EQ(rms, 0.0);
        else
            EXPECT_GT(rms, 0.3 * 0.5 * 32767 * 0.7071);
        // Without this close, an earlier case's tone would still be playing during a later silent
        // case's pull.
        snd::StreamClose(s);
    }
}

TEST_F(StreamTest, RmsFollowsVolume)
{
    snd::Stream* s = OpenTone(1.0, true);
    const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
    // A half-scale sine has an RMS of 0.5 × 32767 / √2 ≈ 11585.
    const double full = Rms(Pull(4410));
    EXPECT_NEAR(full, 0.5 * 32767 / std::sqrt(2.0), 100.0);
    for (int volume : {191, 128, 64, 16})
    {
        SCOPED_TRACE(volume);
        snd::SetVolume(channel, volume);
        // Volume scales amplitude linearly in 255ths: at 128 the ratio is 128/255 ≈ 0.502, within
        // 0.01.
        EXPECT_NEAR(Rms(Pull(4410)) / full, volume / 255.0, 0.01);
    }
}

TEST_F(StreamTest, PausedChannelHoldsItsPlace)
{
    // 0.1 s of tone: pausing for longer than that must not use it up.
    snd::Stream* s = OpenTone(0.1, false);
    // The last argument starts the channel paused; 8820 frames is 0.2 s, twice the tone's length,
    // and none of the tone is consumed.
    const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, true);
    EXPECT_EQ(Rms(Pull(8820)), 0.0);
    // A paused channel still counts as playing.
    EXPECT_TRUE(snd::IsPlaying(channel));
    snd::SetPaused(channel, false);
    EXPECT_GT(Rms(Pull(2205)), 1000.0);
}

TEST_F(StreamTest, FrequencyScalesPitchAndDuration)
{
    snd::Stream* s = OpenTone(2.0, true);
    const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
    EXPECT_EQ(snd::GetFrequency(channel), kRate);
    EXPECT_EQ(snd::GetNativeFrequency(channel), kRate);
    const int base = ZeroCrossings(Pull(kRate / 2)); // 441 Hz for 0.5 s: about 441 crossings
    EXPECT_NEAR(base, 441, 3);
    // At 88200 each output frame advances two source frames, so the same 0.5 s holds about 882
    // crossings.
    snd::SetFrequency(channel, 2 * kRate);
    EXPECT_NEAR(ZeroCrossings(Pull(kRate / 2)), 2 * base, 4);
    snd::SetFrequency(channel, kRate / 2);
    EXPECT_NEAR(ZeroCrossings(Pull(kRate / 2)), base / 2, 3);
    // SetFrequency changes only the playback rate; the native rate taken from the file stays
    // 44100.
    EXPECT_EQ(snd::GetNativeFrequency(channel), kRate);
}

TEST_F(StreamTest, ValuesAreClampedAndZeroFrequencyIgnored)
{
    snd::Stream* s = OpenTone(0.5, true);
    const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
    // Volume is clamped to 0..255.
    const struct
    {
        int volume, expected;
    } volumes[] = {{-60, 0}, {0, 0}, {128, 128}, {255, 255}, {300, 255}};
    for (const auto& v : volumes)
    {
        snd::SetVolume(channel, v.volume);
        EXPECT_EQ(snd::GetVolume(channel), v.expected) << v.volume;
    }
    // Order matters: the first case sets 22050, which the zero case must leave in place; other
    // values are clamped between snd::MinFrequency and snd::MaxFrequency.
    const struct
    {
        int frequency, expected;
    } frequencies[] = {{22050, 22050},
                       {0, 22050},
                       {-500, snd::MinFrequency},
                       {10, snd::MinFrequency},
                       {100000000, snd::MaxFrequency}};
    for (const auto& f : frequencies)
    {
        snd::SetFrequency(channel, f.frequency);
        EXPECT_EQ(snd::GetFrequency(channel), f.expected) << f.frequency;
    }
}

TEST_F(StreamTest, ChannelMinusOneAndOutOfRangeChangeNothing)
{
    // With 32 channels, -1, 32 and above, and other negatives are not channel numbers: setters
    // return false and getters return 0 or false.
    for (int channel : {-1, 32, 1000, -7})
    {
        SCOPED_TRACE(channel);
        EXPECT_FALSE(snd::SetVolume(channel, 10));
        EXPECT_FALSE(snd::SetFrequency(channel, 22050));
        EXPECT_FALSE(snd::SetMute(channel, true));
        EXPECT_FALSE(snd::SetPaused(channel, true));
        EXPECT_FALSE(snd::SetReserved(channel, true));
        EXPECT_EQ(snd::GetFrequency(channel), 0);
        EXPECT_EQ(snd::GetVolume(channel), 0);
        EXPECT_FALSE(snd::IsPlaying(channel));
    }
    // The defaults of every valid channel after Init are full volume, unmuted and unreserved;
    // checking them also shows that the failed calls above touched no real channel.
    for (int c = 0; c < 32; ++c)
    {
        EXPECT_EQ(snd::GetVolume(c), 255);
        EXPECT_FALSE(snd::GetMute(c));
        EXPECT_FALSE(snd::GetReserved(c));
    }
}

TEST_F(StreamTest, EndCallbackOnlyAtTheNaturalEnd)
{
    struct Case
    {
        const char* name;
        bool loop;
        bool stopFirst;
        int expected;
    };
    const Case cases[] = {
        {"single pass", false, false, 1},
        {"looping", true, false, 0},
        {"stopped before the end", false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Counter counter;
        snd::Stream* s = OpenTone(0.05, c.loop);
        ASSERT_TRUE(snd::StreamSetEndCallback(s, Counter::Callback, &counter));
        const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
        // 1000 frames is less than the tone's 0.05 s (2205 frames), so the stop case stops it
        // mid-play.
        Pull(1000);
        if (c.stopFirst)
            snd::StreamStop(s);
        Pull(kRate / 5); // four times the length
        // Lets any end callback still queued finish before the count is read.
        snd::WaitForCallbacks();
        EXPECT_EQ(counter.calls.load(), c.expected);
        // Only the looping stream is still on its channel; the others either ended or were
        // stopped.
        EXPECT_EQ(snd::IsPlaying(channel), c.loop);
        snd::StreamClose(s);
    }
}

// A looping stream from memory plays its decoded frames pass after pass, from the first again
// right after the last, and never ends. For Ogg Vorbis that needs the decoder to give back exactly
// the frames that were written and its seek back to the start to land on the first of them.
TEST_F(StreamTest, LoopingFromMemoryRepeatsTheDecodedFrames)
{
    const auto tone = tools::SineSamples(kRate, 441.0, 0.25, 0.5);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"WAV", tools::MakeWav(kRate, 1, tone)},
                          {"Ogg Vorbis", tools::MakeOggVorbis(kRate, 1, tone)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture reader supplies the reference frames; Ogg Vorbis is lossy, so output is
        // compared with what it decodes to rather than with `tone`.
        const tools::DecodedSound decoded = tools::ReadSound(c.bytes.data(), c.bytes.size());
        const size_t frames = tone.size();
        // The decoder has to return exactly the frames that were written, or the modulo below
        // would misalign every later pass.
        ASSERT_EQ(decoded.frames, static_cast<long long>(frames));
        Counter counter;
        snd::Stream* s =
            snd::StreamOpenFile(reinterpret_cast<const char*>(c.bytes.data()),
                                snd::LoadMemory | snd::LoopNormal, static_cast<int>(c.bytes.size()));
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(snd::StreamSetEndCallback(s, Counter::Callback, &counter));
        const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
        // Three full passes plus 500 frames cross the loop point three times.
        const auto out = Pull(static_cast<int>(3 * frames + 500));
        // At the native rate and full volume each output frame is one decoded frame (the mixer
        // truncates where the reader rounds).
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            // i % frames maps output frame i to its place in the pass: with 11025 frames per pass,
            // output frame 11030 is compared with decoded frame 5.
            const int d = std::abs(out[2 * i] - decoded.samples[i % frames]);
            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 1) << "at output frame " << worstAt;
        snd::WaitForCallbacks();
        // A looping stream never reaches its end, so its callback never runs.
        EXPECT_EQ(counter.calls.load(), 0);
        EXPECT_TRUE(snd::IsPlaying(channel));
        snd::StreamClose(s);
    }
}

TEST_F(StreamTest, SingleRunEndsAfterItsLengthScaledByFrequency)
{
    // 0.1 s at double speed lasts 0.05 s of output: the tail of a 0.08 s pull is silent.
    snd::Stream* s = OpenTone(0.1, false);
    const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
    // At double speed the 4410 source frames last 2205 output frames; the 3528-frame pull is 0.08
    // s.
    snd::SetFrequency(channel, 2 * kRate);
    const auto out = Pull(3528);
    EXPECT_FALSE(snd::IsPlaying(channel));
    // Frames before 2000 lie before the end at about 2205, and frames from 2300 on lie after it,
    // leaving a margin on both sides.
    const std::vector<int16_t> head(out.begin(), out.begin() + 2 * 2000);
    const std::vector<int16_t> tail(out.begin() + 2 * 2300, out.end());
    EXPECT_GT(Rms(head), 1000.0);
    EXPECT_EQ(Rms(tail), 0.0);
}

TEST_F(StreamTest, StopRewindsAndPlayStartsFromTheBeginning)
{
    snd::Stream* s = OpenTone(1.0, false);
    int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
    // Kept to compare with the first 500 frames after the stop and replay.
    const auto first = Pull(500);
    Pull(3000);
    // The stream is 3500 frames in, yet after this stop the replay must reproduce the first 500
    // frames exactly, so stopping rewinds.
    ASSERT_TRUE(snd::StreamStop(s));
    EXPECT_FALSE(snd::IsPlaying(channel));
    EXPECT_EQ(Rms(Pull(500)), 0.0);
    // Replays the stream on the channel it used, asking for it by number.
    channel = snd::StreamPlayEx(channel, s, nullptr, false);
    EXPECT_EQ(Pull(500), first);
}

TEST_F(StreamTest, ReplayOnTheSameChannelKeepsVolumeAndMute)
{
    snd::Stream* a = OpenTone(1.0, true);
    snd::Stream* b = OpenTone(1.0, true);
    const int channel = snd::StreamPlayEx(snd::Free, a, nullptr, false);
    snd::SetVolume(channel, 40);
    snd::SetMute(channel, true);
    snd::SetFrequency(channel, 30000);
    // Stopping a leaves the channel's volume and mute settings in place for the next play on that
    // channel.
    snd::StreamStop(a);
    EXPECT_EQ(snd::StreamPlayEx(channel, a, nullptr, false), channel);
    EXPECT_EQ(snd::GetVolume(channel), 40);
    EXPECT_TRUE(snd::GetMute(channel));
    EXPECT_EQ(snd::GetFrequency(channel), kRate);                      // back to the native frequency
    // A different stream on the channel resets volume and mute to their defaults of 255 and
    // unmuted.
    EXPECT_EQ(snd::StreamPlayEx(channel, b, nullptr, false), channel); // displaces a
    EXPECT_EQ(snd::GetVolume(channel), 255);
    EXPECT_FALSE(snd::GetMute(channel));
}

TEST_F(StreamTest, FreeChannelsSkipReservedAndRunOut)
{
    snd::Stream* first = OpenTone(1.0, true);
    const int c0 = snd::StreamPlayEx(snd::Free, first, nullptr, false);
    // The first snd::Free pick is channel 0.
    EXPECT_EQ(c0, 0);
    // Channel 0 is reserved and its stream stopped, so snd::Free skips it and the next 31 streams
    // get channels 1 to 31 in order.
    snd::SetReserved(c0, true);
    snd::StreamStop(first);
    std::vector<snd::Stream*> others;
    for (int i = 1; i < 32; ++i)
    {
        others.push_back(OpenTone(0.2, true));
        EXPECT_EQ(snd::StreamPlayEx(snd::Free, others.back(), nullptr, false), i);
    }
    snd::Stream* extra = OpenTone(0.2, true);
    // Every channel is either busy or reserved, so snd::Free gives -1.
    EXPECT_EQ(snd::StreamPlayEx(snd::Free, extra, nullptr, false), -1);
    // A reserved channel still takes a stream that asks for it by number.
    EXPECT_EQ(snd::StreamPlayEx(c0, extra, nullptr, false), c0);
    // 32 loud channels clip instead of wrapping around.
    const auto out = Pull(2000);
    // The test expects the sum of loud channels to clip no lower than -32767, so a sample of
    // -32768 counts as a failure.
    for (int16_t v : out)
        ASSERT_GE(v, -32767);
}

TEST_F(StreamTest, BadStreamsAreRefused)
{
    const std::vector<uint8_t> garbage(2000, 0x5A);
    auto wav = tools::MakeSineWav(kRate, 441.0, 0.1, 0.5);
    // The first 20 bytes of a valid WAV, too short to hold its format chunk.
    const std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 20);
    EXPECT_EQ(snd::StreamOpenFile(reinterpret_cast<const char*>(garbage.data()), snd::LoadMemory,
                                  static_cast<int>(garbage.size())),
              nullptr);
    EXPECT_EQ(snd::StreamOpenFile(reinterpret_cast<const char*>(truncated.data()), snd::LoadMemory,
                                  static_cast<int>(truncated.size())),
              nullptr);
    // A size of 0 with snd::LoadMemory is refused even when the data is a valid WAV.
    EXPECT_EQ(snd::StreamOpenFile(reinterpret_cast<const char*>(wav.data()), snd::LoadMemory, 0), nullptr);
    EXPECT_EQ(snd::StreamOpenFile(nullptr, snd::LoadMemory, 100), nullptr);
    // With flags 0 the first argument is a path.
    EXPECT_EQ(snd::StreamOpenFile("no/such/file.wav", 0, 0), nullptr);
    // Playing a null stream gives -1 rather than a channel.
    EXPECT_EQ(snd::StreamPlayEx(snd::Free, nullptr, nullptr, false), -1);
    EXPECT_FALSE(snd::StreamStop(nullptr));
    EXPECT_FALSE(snd::StreamClose(nullptr));
}

TEST_F(StreamTest, FormatsFromFileAndMemory)
{
    struct Case
    {
        const char* extension;
        int format;
    };
    const Case cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    const test_support::ScratchFolder dir("pelora_snd_");
    const auto samples = tools::SineSamples(22050, 441.0, 0.5, 0.5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        const std::string path = (dir / (std::string("tone.") + c.extension)).string();
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 1;
        info.format = c.format;
        // A null return means libsndfile cannot write this format, and sf_strerror(nullptr)
        // reports why.
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(out);

        // The same file is read back whole, so the path route and the memory route decode
        // identical bytes.
        std::vector<uint8_t> bytes(std::filesystem::file_size(path));
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);

        snd::Stream* fromFile = snd::StreamOpenFile(path.c_str(), 0, 0);
        snd::Stream* fromMemory = snd::StreamOpenFile(reinterpret_cast<const char*>(bytes.data()),
                                                      snd::LoadMemory, static_cast<int>(bytes.size()));
        for (snd::Stream* s : {fromFile, fromMemory})
        {
            ASSERT_NE(s, nullptr);
            const int channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
            // The native frequency comes from the file, 22050, even though the mixer outputs
            // 44100.
            EXPECT_EQ(snd::GetNativeFrequency(channel), 22050);
            Pull(4410); // past the encoders' start-up padding
            const auto out = Pull(8820);
            // A half-scale sine has an RMS of about 11585; the bound of 5000 leaves room for the
            // lossy encoders.
            EXPECT_GT(Rms(out), 5000.0);
            EXPECT_NEAR(ZeroCrossings(out), 176, 10); // 441 Hz for 0.2 s
            snd::StreamClose(s);
        }
    }
}

TEST_F(StreamTest, WindowsStylePathsOpen)
{
    const test_support::ScratchFolder dir("pelora_snd_path_");
    std::filesystem::create_directories(dir / "Data");
    ASSERT_TRUE(
        tools::WriteBytes((dir / "Data" / "Tone.wav").string(), tools::MakeSineWav(kRate, 441.0, 0.1, 0.5)));
    // The path uses backslashes and a different letter case than the file on disk (written as
    // Data/Tone.wav), and the open is expected to find it anyway.
    const std::string windowsPath = dir.Path().string() + "\\data\\TONE.WAV";
    snd::Stream* s = snd::StreamOpenFile(windowsPath.c_str(), 0, 0);
    EXPECT_NE(s, nullptr);
    snd::StreamClose(s);
}

// ---- Callbacks and threads -------------------------------------------------------------------

TEST_F(StreamTest, CallbackMayCallBackIntoTheLibrary)
{
    struct Replay
    {
        std::atomic<int> calls{0};
        std::atomic<int> channel{-1};
        static bool Callback(snd::Stream* s, void*, int, void* user)
        {
            auto* self = static_cast<Replay*>(user);
            // Only the first end replays the stream, so the replayed copy's own end raises the
            // count to 2 without starting a third play.
            if (self->calls++ == 0)
                self->channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
            // Every call also sets a volume, calling into the library from inside the callback.
            snd::SetVolume(self->channel, 100);
            return true;
        }
    } replay;
    snd::Stream* s = OpenTone(0.02, false);
    snd::StreamSetEndCallback(s, Replay::Callback, &replay);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    // 2000 frames run past the 0.02 s (882-frame) tone, so it ends once.
    Pull(2000);
    snd::WaitForCallbacks();
    EXPECT_EQ(replay.calls.load(), 1);
    ASSERT_GE(replay.channel.load(), 0);
    EXPECT_TRUE(snd::IsPlaying(replay.channel));
    // These 2000 frames end the replayed copy, which calls the callback again.
    Pull(2000);
    snd::WaitForCallbacks();
    EXPECT_EQ(replay.calls.load(), 2);
}

TEST_F(StreamTest, CallbackMayCloseItsOwnStream)
{
    // Static so that the captureless lambda, which has to convert to a function pointer, can reach
    // it; it is reset because a static outlives the test.
    static std::atomic<bool> closed{false};
    closed = false;
    snd::Stream* s = OpenTone(0.02, false);
    snd::StreamSetEndCallback(
        s,
        [](snd::Stream* self, void*, int, void*)
        {
            closed = snd::StreamClose(self);
            return true;
        },
        nullptr);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    Pull(2000);
    snd::WaitForCallbacks();
    EXPECT_TRUE(closed.load());
    EXPECT_FALSE(snd::StreamStop(s)); // gone
}

// A callback that blocks until the test lets it go.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;
    std::atomic<bool> finished{false};

    // Runs on whatever thread delivers end callbacks: it marks its entry, then blocks until Open
    // sets open. entered and open are guarded by m, while finished is atomic because the test
    // reads it without the lock.
    static bool Callback(snd::Stream*, void*, int, void* user)
    {
        auto* g = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> lock(g->m);
        g->entered = true;
        g->cv.notify_all();
        // The predicate also handles spurious wakeups and an Open that ran before this wait.
        g->cv.wait(lock, [&] { return g->open; });
        g->finished = true;
        return true;
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; }); // a callback that never comes is ctest's timeout
    }
    // notify_all wakes both the callback's wait and any WaitEntered, and each rechecks its own
    // flag.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

TEST_F(StreamTest, StopDoesNotWaitButCloseWaitsForARunningCallback)
{
    Gate gate;
    snd::Stream* s = OpenTone(0.02, false);
    snd::StreamSetEndCallback(s, Gate::Callback, &gate);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    Pull(2000);
    // From here on the end callback is blocked inside the library until gate.Open.
    gate.WaitEntered();
    // The mixer and the channel calls go on while the callback runs.
    EXPECT_TRUE(snd::StreamStop(s));
    Pull(100);
    // Close runs on another thread because it would block this one until the gate opens.
    auto closing = std::async(std::launch::async, [s] { return snd::StreamClose(s); });
    // If close is still pending after 50 ms, it is waiting for the callback; a close that returned
    // at once would fail here.
    EXPECT_EQ(closing.wait_for(50ms), std::future_status::timeout);
    gate.Open();
    EXPECT_TRUE(closing.get());
    // finished is already true when close returns, so close waited for the callback to return and
    // not just to start.
    EXPECT_TRUE(gate.finished.load());
}

TEST_F(StreamTest, CloseWaitsOutACallbackThatPlaysTheStreamAgain)
{
    // The callback replays its stream while a close on another thread waits for it: once the close
    // returns, no channel may still hold the freed stream.
    struct ReplayAfterGate
    {
        Gate gate;
        std::atomic<int> channel{-1};
        static bool Callback(snd::Stream* s, void*, int, void* user)
        {
            auto* self = static_cast<ReplayAfterGate*>(user);
            // Blocks like Gate, then replays the stream once the test opens the gate, while the
            // close on the other thread is still waiting.
            Gate::Callback(s, nullptr, 0, &self->gate);
            self->channel = snd::StreamPlayEx(snd::Free, s, nullptr, false);
            return true;
        }
    } replay;
    snd::Stream* s = OpenTone(0.02, false);
    snd::StreamSetEndCallback(s, ReplayAfterGate::Callback, &replay);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    Pull(2000);
    replay.gate.WaitEntered();
    auto closing = std::async(std::launch::async, [s] { return snd::StreamClose(s); });
    // The close must not finish while the callback is blocked.
    EXPECT_EQ(closing.wait_for(30ms), std::future_status::timeout);
    replay.gate.Open();
    EXPECT_TRUE(closing.get());
    ASSERT_GE(replay.channel.load(), 0);
    // The channel the callback replayed on is idle once close has returned.
    EXPECT_FALSE(snd::IsPlaying(replay.channel));
    EXPECT_EQ(Rms(Pull(2000)), 0.0); // would mix the freed stream
    // Lets any queued callback finish before TearDown closes the library.
    snd::WaitForCallbacks();
}

TEST_F(StreamTest, CloseDropsCallbacksThatHaveNotStarted)
{
    Gate gate;
    Counter counter;
    // 0.01 s is 441 frames, so both tones end within the 1000-frame pull below.
    snd::Stream* blocker = OpenTone(0.01, false);
    snd::Stream* s = OpenTone(0.01, false);
    snd::StreamSetEndCallback(blocker, Gate::Callback, &gate);
    snd::StreamSetEndCallback(s, Counter::Callback, &counter);
    snd::StreamPlayEx(snd::Free, blocker, nullptr, false);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    Pull(1000); // both end; the callback of s waits behind the blocked one
    gate.WaitEntered();
    EXPECT_TRUE(snd::StreamClose(s)); // returns at once: nothing of s runs
    gate.Open();
    snd::WaitForCallbacks();
    // The callback of s was queued behind the gate and dropped by the close, so it never counts.
    EXPECT_EQ(counter.calls.load(), 0);
}

TEST_F(StreamTest, StopOrReplayDropsAnEndNotYetReported)
{
    const struct
    {
        const char* name;
        std::function<void(snd::Stream*)> call;
    } cases[] = {
        {"stop", [](snd::Stream* s) { snd::StreamStop(s); }},
        {"replay", [](snd::Stream* s) { snd::StreamPlayEx(snd::Free, s, nullptr, false); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Gate gate;
        Counter counter;
        snd::Stream* blocker = OpenTone(0.01, false);
        snd::Stream* s = OpenTone(0.01, false);
        snd::StreamSetEndCallback(blocker, Gate::Callback, &gate);
        snd::StreamSetEndCallback(s, Counter::Callback, &counter);
        snd::StreamPlayEx(snd::Free, blocker, nullptr, false);
        snd::StreamPlayEx(snd::Free, s, nullptr, false);
        Pull(1000); // both end; the end of s waits behind the blocked one
        gate.WaitEntered();
        // Stops or replays s while its end report is still queued behind the blocked callback;
        // either one cancels that report.
        c.call(s);
        gate.Open();
        snd::WaitForCallbacks();
        EXPECT_EQ(counter.calls.load(), 0);
        // Stops s, which the replay case left playing, before both streams are closed.
        snd::StreamStop(s);
        snd::StreamClose(s);
        snd::StreamClose(blocker);
    }
}

TEST(SoundLifecycle, CallsOutsideInitFailQuietly)
{
    snd::SelectBackend(snd::Backend::Pulled);
    auto wav = tools::MakeSineWav(kRate, 441.0, 0.1, 0.5);
    // Before Init, opening a valid WAV fails.
    EXPECT_EQ(snd::StreamOpenFile(reinterpret_cast<const char*>(wav.data()), snd::LoadMemory,
                                  static_cast<int>(wav.size())),
              nullptr);
    EXPECT_FALSE(snd::SetVolume(0, 10));
    std::vector<int16_t> out(200, 7);
    // Mix returns 0 and still overwrites the buffer with zeros, replacing the 7s.
    EXPECT_EQ(snd::Mix(out.data(), 100), 0);
    EXPECT_EQ(out, std::vector<int16_t>(200, 0));
    snd::Close(); // harmless

    // A channel count of 0 and a rate of 100 are refused, and the failed calls leave the library
    // ready for the Init that follows.
    EXPECT_FALSE(snd::Init(44100, 0, 0));
    EXPECT_FALSE(snd::Init(100, 32, 0));
    ASSERT_TRUE(snd::Init(44100, 32, 0));
    EXPECT_FALSE(snd::Init(44100, 32, 0)); // already running
    snd::Stream* s = snd::StreamOpenFile(reinterpret_cast<const char*>(wav.data()), snd::LoadMemory,
                                         static_cast<int>(wav.size()));
    ASSERT_NE(s, nullptr);
    snd::StreamPlayEx(snd::Free, s, nullptr, false);
    snd::Close(); // frees the stream left open
    // After Close, calls on streams and channels fail quietly.
    EXPECT_FALSE(snd::StreamStop(s));
    EXPECT_FALSE(snd::SetVolume(0, 10));
}

TEST(SoundLifecycle, FewerChannelsThanThirtyTwo)
{
    snd::SelectBackend(snd::Backend::Pulled);
    ASSERT_TRUE(snd::Init(44100, 4, 0));
    // With 4 channels the valid numbers are 0 to 3: channel 3 takes a volume and channel 4 is
    // refused.
    EXPECT_TRUE(snd::SetVolume(3, 10));
    EXPECT_FALSE(snd::SetVolume(4, 10));
    snd::Close();
}

} // namespace
