// Audio objects and files: play, stop, pause, mute, frequency, the end callback, the mutex
// around main-thread calls, and the file's loading and reference count.

#include "tests/audio/AudioFixture.h"

#include "platform/os/Handle.h"
#include "platform/os/Mutex.h"

#include <atomic>     // Required for: callback counters
#include <chrono>     // Required for: timeouts
#include <functional> // Required for: std::function
#include <future>     // Required for: std::async
#include <thread>     // Required for: std::this_thread::sleep_for

using namespace audiotest;
using namespace std::chrono_literals;

namespace
{

// Atomic because the end callback runs on the sound library's callback thread, not the test's.
std::atomic<int> g_EndCalls{0};
std::atomic<int> g_EndArg{0};

void CountEnd(int arg)
{
    ++g_EndCalls;
    g_EndArg = arg;
}

// Before the first Play there is no channel (-1), so SetFrequency has nothing to act on. Play
// reserves a channel and reads the stream's rate into both `frequency` and `baseFrequency`.
TEST_F(AudioTest, FirstPlayReservesAChannelAndReadsTheFrequency)
{
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->channel, -1);
    a->SetFrequency(0); // before the first play: no channel, nothing happens
    a->Play();
    ASSERT_GE(a->channel, 0);
    EXPECT_TRUE(snd::GetReserved(a->channel));
    EXPECT_EQ(a->frequency, 22050);
    EXPECT_EQ(a->baseFrequency, 22050);

    // SetFrequency moves the channel and `frequency`. `baseFrequency` keeps the stream's own rate.
    a->SetFrequency(44100);
    EXPECT_EQ(a->frequency, 44100);
    EXPECT_EQ(snd::GetFrequency(a->channel), 44100);
    EXPECT_EQ(a->baseFrequency, 22050);

    // Later plays use the same channel.
    const int channel = a->channel;
    a->Stop();
    a->Play();
    EXPECT_EQ(a->channel, channel);
    EXPECT_TRUE(snd::IsPlaying(channel));
    // A replay starts at the stream's own rate, and the field says so.
    EXPECT_EQ(snd::GetFrequency(channel), 22050);
    EXPECT_EQ(a->frequency, 22050);
    EXPECT_EQ(a->baseFrequency, 22050);
    // Removing the object gives its reserved channel back.
    m_Manager.RemoveAudioObject(a);
    EXPECT_FALSE(snd::GetReserved(channel));
}

TEST_F(AudioTest, ModulesIgnoreFrequencyAndMuteThroughTheMasterVolume)
{
    CVAudioObject* song = m_Manager.AddMusic("song.mod", 1, 1);
    ASSERT_NE(song, nullptr);
    // For a module, `handle` is the module itself, so its master volume and pause state can be
    // read directly.
    auto* module = static_cast<snd::Module*>(song->handle);
    song->Play();
    // A module has no frequency to set; the field stays 0.
    song->SetFrequency(11025);
    EXPECT_EQ(song->frequency, 0);
    song->SetVolume(200);
    EXPECT_EQ(snd::MusicGetMasterVolume(module), 200);
    song->SetMute(1);
    EXPECT_EQ(snd::MusicGetMasterVolume(module), 0);
    song->SetVolume(100); // stored, not heard
    EXPECT_EQ(song->volume, 100);
    EXPECT_EQ(snd::MusicGetMasterVolume(module), 0);
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    song->SetMute(0);
    // Unmuting applies the volume stored while muted, 100, not the 200 set before.
    EXPECT_EQ(snd::MusicGetMasterVolume(module), 100);
    EXPECT_GT(Rms(Pull(2205)), 100.0);
    song->SetPause(1);
    EXPECT_TRUE(snd::MusicGetPaused(module));
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
}

TEST_F(AudioTest, StreamMuteAndPause)
{
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    a->SetMute(1); // no channel yet: only stored
    EXPECT_EQ(a->muted, 1);
    a->SetMute(0);
    a->Play();
    a->SetMute(1);
    EXPECT_TRUE(snd::GetMute(a->channel));
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    a->SetMute(0);
    // Unmuting a playing stream makes it heard again at once.
    EXPECT_GT(Rms(Pull(2205)), 1000.0);
    a->SetPause(1);
    EXPECT_TRUE(snd::GetPaused(a->channel));
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    a->SetPause(0);
    EXPECT_FALSE(snd::GetPaused(a->channel));
}

// A mute stored before the first Play is applied when Play takes its channel, so not one frame is
// heard.
TEST_F(AudioTest, StreamMutedBeforeItsFirstPlayIsNotHeard)
{
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    a->SetMute(1);
    a->Play();
    EXPECT_TRUE(snd::GetMute(a->channel));
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    a->SetMute(0);
    EXPECT_GT(Rms(Pull(2205)), 1000.0);
    a->SetMute(1);
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
}

// Once 32 streams each hold a channel, the next Play finds none. The object then stays not
// playing, with no channel, and its rate is never read.
TEST_F(AudioTest, WithoutAFreeChannelAStreamDoesNotCountAsPlaying)
{
    std::vector<CVAudioObject*> holders;
    for (int i = 0; i < 32; ++i)
    {
        holders.push_back(m_Manager.AddSound("long.wav", 1));
        ASSERT_NE(holders.back(), nullptr);
        holders.back()->Play();
        ASSERT_GE(holders.back()->channel, 0);
    }
    CVAudioObject* extra = m_Manager.AddSound("tone.wav", 1);
    ASSERT_NE(extra, nullptr);
    extra->Play();
    EXPECT_EQ(extra->playing, 0);
    EXPECT_EQ(extra->channel, -1);
    EXPECT_EQ(extra->baseFrequency, 0);
    // A channel given back is found by the next play.
    const int freed = holders[5]->channel;
    m_Manager.RemoveAudioObject(holders[5]);
    // The next Play finds exactly the channel given back, reserves it and reads the rate.
    extra->Play();
    EXPECT_EQ(extra->playing, 1);
    EXPECT_EQ(extra->channel, freed);
    EXPECT_TRUE(snd::GetReserved(freed));
    EXPECT_EQ(extra->baseFrequency, 22050);
}

TEST_F(AudioTest, PauseIsIgnoredWhileNotPlaying)
{
    // A pause while not playing is dropped rather than stored, so the later Play is heard
    // unpaused.
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    a->SetPause(1);
    EXPECT_EQ(a->paused, 0);
    a->Play();
    EXPECT_FALSE(snd::GetPaused(a->channel));
    EXPECT_GT(Rms(Pull(2205)), 1000.0);
}

TEST_F(AudioTest, NegativeVolumeIsSilence)
{
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    a->Play();
    // The negative value is stored as given, but the channel gets 0, which is silence.
    a->SetVolume(-60);
    EXPECT_EQ(a->volume, -60);
    EXPECT_EQ(snd::GetVolume(a->channel), 0);
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
}

TEST_F(AudioTest, EndCallbackOnlyAtTheNaturalEnd)
{
    struct Case
    {
        const char* name;
        int loop;
        bool stop;
        int calls;
    };
    // Only a single run that ends by itself calls back. A looping object never ends and is still
    // playing; a stopped one ends without the call.
    const Case cases[] = {{"single run", 0, false, 1}, {"looping", 1, false, 0}, {"stopped", 0, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_EndCalls = 0;
        // short.wav holds 441 frames (0.02 s at 22050 Hz). The object's loop flag comes from the
        // case.
        CVAudioObject* a = m_Manager.AddSound("short.wav", c.loop);
        ASSERT_NE(a, nullptr);
        a->endCallback = CountEnd;
        a->endCallbackArg = 7;
        a->Play();
        Pull(200);
        if (c.stop)
            a->Stop();
        Pull(4410);
        // Waits until the end reports have run, so the counter is final before it is read.
        snd::WaitForCallbacks();
        EXPECT_EQ(g_EndCalls.load(), c.calls);
        // Still playing only in the looping case.
        EXPECT_EQ(a->playing, c.loop);
        if (c.calls)
        {
            EXPECT_EQ(g_EndArg.load(), 7);
        }
        m_Manager.RemoveAudioObject(a);
    }
}

// Holds the sound library's callback thread in an end callback until the test lets it go.
std::atomic<bool> g_bHeld{false};
// Starts true, so HoldOnEnd returns at once unless a test has set it false.
std::atomic<bool> g_bLetGo{true};

// Signals through g_bHeld that the callback thread is inside, then waits in 1 ms steps until let
// go, so that thread runs nothing else meanwhile.
void HoldOnEnd(int)
{
    g_bHeld = true;
    while (!g_bLetGo)
        std::this_thread::sleep_for(1ms);
}

TEST_F(AudioTest, TheEndOfAnEarlierPlayDoesNotEndTheNextOne)
{
    // The stream ends, is stopped and played again before the report of that end has run: the
    // report belongs to the earlier play.
    struct Case
    {
        const char* name;
        bool queued; // its report waits behind another stream's, else it is running
    };
    const Case cases[] = {{"queued", true}, {"running", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_EndCalls = 0;
        g_bHeld = false;
        g_bLetGo = false;
        // Both objects are made in every case, but the blocker plays only in the queued one.
        CVAudioObject* blocker = m_Manager.AddMusic("short.wav", 0, 0);
        CVAudioObject* a = m_Manager.AddMusic("short.wav", 0, 0);
        ASSERT_NE(blocker, nullptr);
        ASSERT_NE(a, nullptr);
        if (c.queued)
        {
            blocker->endCallback = HoldOnEnd;
            a->endCallback = CountEnd;
            blocker->Play(); // the lower channel: its end is reported first
        }
        else
            a->endCallback = HoldOnEnd;
        a->Play();
        Pull(4410);
        // Waits until the callback thread is inside HoldOnEnd, so the Stop and replay below surely
        // come before the held report finishes.
        while (!g_bHeld)
            std::this_thread::sleep_for(1ms);
        a->Stop();
        a->Play();
        // Let go only after the replay, so the earlier end's report runs against the new play.
        g_bLetGo = true;
        snd::WaitForCallbacks();
        // Still playing and audible: the earlier end did not end this play.
        EXPECT_EQ(a->playing, 1);
        EXPECT_GT(Rms(Pull(200)), 1000.0);
        if (c.queued)
        {
            EXPECT_EQ(g_EndCalls.load(), 0); // the earlier play's end is not reported after the replay
        }
        m_Manager.RemoveAudioObject(a);
        m_Manager.RemoveAudioObject(blocker);
    }
    // Left true, so later end callbacks are not held.
    g_bLetGo = true;
}

TEST_F(AudioTest, StreamEndsWithoutCallbackStillClearsPlaying)
{
    CVAudioObject* a = m_Manager.AddMusic("short.wav", 0, 0);
    a->Play();
    Pull(4410);
    snd::WaitForCallbacks();
    // With no callback set, reaching the end still clears `playing`.
    EXPECT_EQ(a->playing, 0);
    a->Play(); // plays again from the start
    EXPECT_EQ(a->playing, 1);
    EXPECT_GT(Rms(Pull(200)), 1000.0);
}

TEST_F(AudioTest, MainThreadCallsWaitWhileTheMutexIsHeld)
{
    CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
    a->Play();
    const struct
    {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"Play", [&] { a->Play(); }},
        {"Stop", [&] { a->Stop(); }},
        {"SetVolume", [&] { a->SetVolume(10); }},
        {"SetVolumeScale", [&] { a->SetVolumeScale(0.5f); }},
        {"SetPause", [&] { a->SetPause(1); }},
        {"SetMute", [&] { a->SetMute(1); }},
        {"SetFrequency", [&] { a->SetFrequency(30000); }},
        {"Fade", [&] { a->Fade(1.0f, 0, -1, 0); }},
    };
    // Each call has to wait for the mutex; none may pass it.
    for (const auto& c : calls)
    {
        SCOPED_TRACE(c.name);
        std::promise<void> held;
        std::promise<void> letGo;
        // The mutex belongs to the thread that takes it, so another thread holds it here.
        std::thread holder(
            [&]
            {
                // Taken on its own thread, which must also release it, because the mutex belongs
                // to whoever takes it.
                os::WaitForSingleObject(m_Manager.mutex, os::kInfinite);
                held.set_value();
                letGo.get_future().wait();
                os::ReleaseMutex(m_Manager.mutex);
            });
        held.get_future().wait();
        // Run on another thread, because this one must stay free to let the holder go.
        auto call = std::async(std::launch::async, c.call);
        // Still blocked after 30 ms: the call waits for the mutex.
        EXPECT_EQ(call.wait_for(30ms), std::future_status::timeout);
        letGo.set_value();
        // Once let go, the call finishes; get() rethrows anything it threw.
        call.get();
        holder.join();
    }
}

// No manager runs here, so the file's messages reach this log only through g_AudioLog, attached by
// hand.
TEST(AudioFile, LoadFromDiskAndItsErrors)
{
    WorkFolder folder;
    CVLog log;
    log.Open("log.txt");
    g_AudioLog.Attach(log.GetShared());
    ASSERT_TRUE(tools::WriteBytes("data/tone.wav", tools::MakeSineWav(22050, 441.0, 0.1, 0.5)));
    ASSERT_TRUE(tools::WriteBytes("empty.wav", {}));

    CVAudioFile inMemory;
    // Found with a backslash and a different case. Read into memory, it is 2205 two-byte samples
    // (0.1 s at 22050 Hz) plus a 44-byte header: 4454 bytes. The name is kept as given.
    EXPECT_EQ(inMemory.Load("data\\TONE.wav", 1), 1);
    EXPECT_EQ(inMemory.size, 44u + 2205u * 2u);
    EXPECT_STREQ(inMemory.name, "data\\TONE.wav");
    EXPECT_EQ(inMemory.type, AUDIOFILE_STREAM);

    CVAudioFile byPath;
    // Loading by path reads nothing and succeeds even though the file does not exist; the type
    // still comes from the extension.
    EXPECT_EQ(byPath.Load("missing.xm", 0), 1); // the sound library opens it later
    EXPECT_EQ(byPath.data, nullptr);
    EXPECT_EQ(byPath.type, AUDIOFILE_MODULE);

    CVAudioFile missing, empty, none, noBytes;
    // Each fails with 0: no such file, a file of 0 bytes, a null name, null bytes.
    EXPECT_EQ(missing.Load("missing.wav", 1), 0);
    EXPECT_EQ(empty.Load("empty.wav", 1), 0);
    EXPECT_EQ(none.Load(nullptr, 1), 0);
    EXPECT_EQ(noBytes.LoadFromFileInMemory(nullptr, 10, AUDIOFILE_STREAM, "x"), 0);
    // Name, flag and count are taken before the check; no type and no bytes.
    EXPECT_STREQ(noBytes.name, "x");
    EXPECT_EQ(noBytes.inMemory, 1);
    EXPECT_EQ(noBytes.size, 10u);
    EXPECT_EQ(noBytes.data, nullptr);
    EXPECT_EQ(noBytes.type, AUDIOFILE_NONE);
    // Zero bytes are refused too, even with real data.
    EXPECT_EQ(noBytes.LoadFromFileInMemory(inMemory.data, 0, AUDIOFILE_STREAM, "x"), 0);
    // Closed before the log, so every line is written before the file is read.
    g_AudioLog.Close();
    log.Close();
    const std::string text = ReadFile("log.txt");
    EXPECT_NE(text.find("Konnte Datei missing.wav nicht öffnen!\r\n"), std::string::npos);
    EXPECT_NE(text.find("Datei empty.wav hat die größe 0!\r\n"), std::string::npos);
    EXPECT_NE(text.find("ungültige Daten übergeben\r\n"), std::string::npos);
}

TEST(AudioFile, ReleaseFreesAtTheLastReference)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    CVAudioFile file;
    ASSERT_EQ(file.LoadFromFileInMemory(bytes, 4, AUDIOFILE_MODULE, "song"), 1);
    EXPECT_EQ(file.type, AUDIOFILE_MODULE);
    EXPECT_EQ(file.inMemory, 1);
    // Set by hand to stand for two users.
    file.refCount = 2;
    // Release returns the count left; while it is above 0, the data stays.
    EXPECT_EQ(file.Release(), 1);
    EXPECT_NE(file.data, nullptr);
    // At 0 every field is cleared, back to an empty file.
    EXPECT_EQ(file.Release(), 0);
    EXPECT_EQ(file.data, nullptr);
    EXPECT_EQ(file.name, nullptr);
    EXPECT_EQ(file.size, 0u);
    EXPECT_EQ(file.inMemory, 0);
    EXPECT_EQ(file.type, AUDIOFILE_NONE);
    // An empty name is stored as null.
    file.SetName("");
    EXPECT_EQ(file.name, nullptr);
}

} // namespace
