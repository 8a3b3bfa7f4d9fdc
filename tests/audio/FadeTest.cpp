// Volume fades run by the worker: the volume sequence, step counts, cancelling, end actions,
// removal during a fade, the mutex, and fades asked for by end callbacks, also at shutdown.

#include "tests/audio/AudioFixture.h"

#include "platform/os/Handle.h"
#include "platform/os/Mutex.h"

#include <atomic>             // Required for: flags shared with callbacks
#include <chrono>             // Required for: timeouts
#include <condition_variable> // Required for: the cycle latch
#include <future>             // Required for: std::async
#include <mutex>              // Required for: the cycle latch
#include <thread>             // Required for: std::thread

using namespace audiotest;
using namespace std::chrono_literals;

namespace
{

class FadeTest : public AudioTest
{
protected:
    CVAudioObject* Playing(const char* name = "long.wav")
    {
        CVAudioObject* o = m_Manager.AddSound(name, 1);
        EXPECT_NE(o, nullptr);
        if (o)
            o->Play();
        return o;
    }
};

TEST_F(FadeTest, OneSecondDownToZeroTakesTenStepsAndPauses)
{
    CVAudioObject* a = Playing();
    a->Fade(1.0f, 0, -1, 1);
    EXPECT_EQ(a->fading, 1);
    EXPECT_EQ(a->volume, 255); // -1: the start is the current volume, nothing applied yet
    ASSERT_EQ(m_Manager.fadeList.size(), 1u);
    const int expected[] = {229, 204, 178, 153, 127, 102, 76, 50, 25, 0};
    for (int step = 0; step < 10; ++step)
    {
        m_Clock.Cycle();
        EXPECT_EQ(a->volume, expected[step]) << "step " << step + 1;
        EXPECT_EQ(snd::GetVolume(a->channel), expected[step]);
    }
    EXPECT_EQ(a->fading, 0);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    EXPECT_EQ(a->paused, 1);
    EXPECT_EQ(a->playing, 1);
    EXPECT_TRUE(snd::GetPaused(a->channel));

    // Back up from silence: unpaused at once, starting at 0, up to the reference volume.
    a->referenceVolume = 100;
    a->Fade(1.0f, -2, 0, 0);
    EXPECT_EQ(a->paused, 0);
    EXPECT_FALSE(snd::GetPaused(a->channel));
    EXPECT_EQ(a->volume, 0);
    for (int step = 1; step <= 10; ++step)
    {
        m_Clock.Cycle();
        EXPECT_EQ(a->volume, step * 10);
    }
    EXPECT_EQ(a->fading, 0);
    EXPECT_EQ(a->playing, 1);
}

TEST_F(FadeTest, StepCountsFollowTheDuration)
{
    const struct
    {
        float duration;
        int steps;
    } cases[] = {{0.2f, 2}, {1.0f, 10}, {1.5f, 15}, {2.0f, 20}, {0.05f, 1}};
    CVAudioObject* a = Playing();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.duration);
        a->Fade(c.duration, 200, 100, 0);
        int steps = 0;
        while (a->fading && steps < 100)
        {
            m_Manager.RunFadeCycle();
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(a->volume, 200);
    }
}

TEST_F(FadeTest, DurationZeroCancelsWhereTheFadeStands)
{
    CVAudioObject* a = Playing();
    a->Fade(1.0f, 0, -1, 0);
    m_Clock.Cycle();
    m_Clock.Cycle();
    EXPECT_EQ(a->volume, 204);
    a->Fade(0.0f, 0, 0, 0);
    EXPECT_EQ(a->fading, 0);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    m_Clock.Cycle();
    EXPECT_EQ(a->volume, 204);
    EXPECT_EQ(a->playing, 1);
}

TEST_F(FadeTest, RestartingAFadeKeepsOneEntry)
{
    CVAudioObject* a = Playing();
    CVAudioObject* b = Playing("tone.wav");
    a->Fade(1.0f, 0, -1, 0);
    b->Fade(1.0f, 0, -1, 0);
    m_Clock.Cycle();
    a->Fade(1.0f, 255, -1, 0); // from 229 back up, now behind b
    ASSERT_EQ(m_Manager.fadeList.size(), 2u);
    EXPECT_EQ(m_Manager.fadeList[0], b);
    EXPECT_EQ(m_Manager.fadeList[1], a);
    m_Clock.Cycle();
    EXPECT_EQ(a->volume, 231); // 229 + 26 × 0.1
}

TEST_F(FadeTest, EndActionsOnlyAtVolumeZero)
{
    struct Case
    {
        int endVolume;
        int action;
        int playing, paused, muted;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 0},   // pause
        {0, 2, 1, 0, 1},   // mute
        {0, 0, 0, 0, 0},   // stop
        {0, 9, 0, 0, 0},   // any other value: stop
        {100, 1, 1, 0, 0}, // above 0: nothing
        {1, 3, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.endVolume << " action " << c.action);
        CVAudioObject* a = Playing();
        a->Fade(0.1f, c.endVolume, -1, c.action);
        m_Clock.Cycle();
        EXPECT_EQ(a->fading, 0);
        EXPECT_EQ(a->volume, c.endVolume);
        EXPECT_EQ(a->playing, c.playing);
        EXPECT_EQ(a->paused, c.paused);
        EXPECT_EQ(a->muted, c.muted);
        if (c.endVolume > 0)
            EXPECT_GT(Rms(Pull(2205)), 0.0);
        else
            EXPECT_EQ(Rms(Pull(2205)), 0.0);
        m_Manager.RemoveAudioObject(a);
    }
}

TEST_F(FadeTest, FadeWakesStoppedObjects)
{
    const struct
    {
        const char* name;
        void (*before)(CVAudioObject*);
    } cases[] = {
        {"muted, never played", [](CVAudioObject* o) { o->SetMute(1); }},
        {"paused, then stopped",
         [](CVAudioObject* o)
         {
             o->Play();
             o->SetPause(1);
             o->Stop();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVAudioObject* a = m_Manager.AddSound("long.wav", 1);
        ASSERT_NE(a, nullptr);
        c.before(a);
        a->Fade(1.0f, 255, 0, 0);
        EXPECT_EQ(a->playing, 1);
        EXPECT_EQ(a->muted, 0);
        EXPECT_EQ(a->paused, 0);
        EXPECT_FALSE(snd::GetPaused(a->channel));
        EXPECT_EQ(snd::GetVolume(a->channel), 0);
        m_Clock.Cycle();
        EXPECT_EQ(snd::GetVolume(a->channel), 25);
        EXPECT_GT(Rms(Pull(2205)), 0.0);
        m_Manager.RemoveAudioObject(a);
    }
}

TEST_F(FadeTest, RemovingAnObjectDuringItsFade)
{
    CVAudioObject* a = Playing();
    CVAudioObject* b = Playing("tone.wav");
    a->Fade(1.0f, 0, -1, 0);
    b->Fade(1.0f, 0, -1, 0);
    m_Clock.Cycle();
    EXPECT_EQ(m_Manager.RemoveAudioObject(a), 1);
    ASSERT_EQ(m_Manager.fadeList.size(), 1u);
    EXPECT_EQ(m_Manager.fadeList[0], b);
    m_Clock.Cycle(); // would step freed memory if a were still listed
    EXPECT_EQ(b->volume, 204);
}

TEST_F(FadeTest, FadeFromAnotherThreadWaitsForTheMutex)
{
    CVAudioObject* a = Playing();
    os::WaitForSingleObject(m_Manager.mutex, os::kInfinite); // as the worker does for a cycle
    auto fade = std::async(std::launch::async, [a] { a->Fade(1.0f, 0, -1, 0); });
    EXPECT_EQ(fade.wait_for(50ms), std::future_status::timeout);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    os::ReleaseMutex(m_Manager.mutex);
    fade.get();
    EXPECT_EQ(m_Manager.fadeList.size(), 1u);
}

// Parks the fade worker inside a cycle until the test lets it go.
struct CycleLatch
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;

    static void Probe(void* arg)
    {
        auto* latch = static_cast<CycleLatch*>(arg);
        std::unique_lock<std::mutex> lock(latch->m);
        latch->entered = true;
        latch->cv.notify_all();
        latch->cv.wait(lock, [&] { return latch->open; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

// On the sound library's thread: whether the mutex was free, then a fade of the target.
CVAudioObject* g_pTryTarget = nullptr;
std::atomic<uint32_t> g_TryResult{0};
std::atomic<bool> g_bTried{false};

void TryMutexThenFade(int)
{
    const uint32_t result = os::WaitForSingleObject(g_pAudioManager->mutex, 0);
    if (result == os::WaitResult::Object0)
        os::ReleaseMutex(g_pAudioManager->mutex);
    g_TryResult = result;
    g_bTried = true;
    g_pTryTarget->Fade(1.0f, 0, -1, 0);
}

TEST_F(FadeTest, AFadeFromTheStreamEndThreadWaitsForTheWorkersCycle)
{
    CVAudioObject* a = Playing();
    CVAudioObject* music = Playing("tone.wav");
    CVAudioObject* jingle = m_Manager.AddMusic("short.wav", 0, 0);
    ASSERT_NE(jingle, nullptr);
    a->Fade(1.0f, 0, -1, 0);
    g_pTryTarget = music;
    g_bTried = false;
    jingle->endCallback = TryMutexThenFade;
    jingle->Play();
    CycleLatch latch;
    m_Manager.SetCycleProbe(CycleLatch::Probe, &latch);
    const int sleeps = m_Clock.Sleeps();
    m_Clock.Grant();
    latch.WaitEntered(); // the worker is inside its cycle

    Pull(4410); // the jingle ends; its callback runs on the library's thread
    while (!g_bTried)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(g_TryResult.load(), os::WaitResult::Timeout); // the worker holds the mutex
    EXPECT_EQ(music->fading, 0);

    latch.Open();
    m_Clock.WaitSleeps(sleeps + 1);
    snd::WaitForCallbacks();
    m_Manager.SetCycleProbe(nullptr, nullptr);
    // The fade came in after the cycle: listed behind a, not stepped yet.
    EXPECT_EQ(a->volume, 229);
    EXPECT_EQ(music->fading, 1);
    EXPECT_EQ(music->fadeTime, 0.0f);
    ASSERT_EQ(m_Manager.fadeList.size(), 2u);
    EXPECT_EQ(m_Manager.fadeList[1], music);
    g_pTryTarget = nullptr;
}

// The jingle's end starts a fade of the music on the sound library's thread.
CVAudioObject* g_pFadeTarget = nullptr;
std::atomic<bool> g_bGateEntered{false};
std::atomic<bool> g_bGateOpen{true};

void FadeTargetOnEnd(int)
{
    g_bGateEntered = true;
    while (!g_bGateOpen)
        std::this_thread::sleep_for(1ms);
    if (g_pFadeTarget && g_pFadeTarget->referenceVolume > 0)
        g_pFadeTarget->Fade(1.0f, -2, -1, 1);
}

TEST_F(FadeTest, EndCallbackStartsAFade)
{
    g_bGateOpen = true;
    CVAudioObject* music = Playing();
    music->SetVolume(0);
    music->referenceVolume = 100;
    CVAudioObject* jingle = m_Manager.AddMusic("short.wav", 0, 0);
    g_pFadeTarget = music;
    jingle->endCallback = FadeTargetOnEnd;
    jingle->Play();
    Pull(4410);
    snd::WaitForCallbacks();
    EXPECT_EQ(jingle->playing, 0);
    ASSERT_EQ(music->fading, 1);
    for (int i = 0; i < 10; ++i)
        m_Clock.Cycle();
    EXPECT_EQ(music->volume, 100);
    g_pFadeTarget = nullptr;
}

TEST_F(FadeTest, ShutdownWaitsOutCallbacksThatFadeOtherObjects)
{
    // The music is released before the jingle, whose end callback is still running and then fades
    // the music: the object must still exist, and with the worker stopped the fade does nothing.
    CVAudioObject* music = Playing();
    CVAudioObject* jingle = m_Manager.AddMusic("short.wav", 0, 0);
    g_pFadeTarget = music;
    g_bGateEntered = false;
    g_bGateOpen = false;
    jingle->endCallback = FadeTargetOnEnd;
    jingle->Play();
    Pull(4410);
    while (!g_bGateEntered)
        std::this_thread::sleep_for(1ms);
    m_Clock.Open();
    auto releasing = std::async(std::launch::async, [&] { m_Manager.Release(); });
    // The flag belongs to the mutex, which stays open until the callback has run.
    const auto stopping = [&]
    {
        os::WaitForSingleObject(m_Manager.mutex, os::kInfinite);
        const bool set = m_Manager.stopWorker != 0;
        os::ReleaseMutex(m_Manager.mutex);
        return set;
    };
    while (!stopping())
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(releasing.wait_for(30ms), std::future_status::timeout); // waits for the callback
    g_bGateOpen = true;
    releasing.get();
    EXPECT_EQ(g_pAudioManager, nullptr);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    g_pFadeTarget = nullptr;
}

TEST_F(FadeTest, RemovingAnObjectWhoseEndCallbackFadesIt)
{
    // The removal waits out the object's own end callback, which then asks for a fade of the very
    // object: the fade must not put it back on the list it is about to be deleted from.
    CVAudioObject* jingle = m_Manager.AddMusic("short.wav", 0, 0);
    g_pFadeTarget = jingle;
    g_bGateEntered = false;
    g_bGateOpen = false;
    jingle->endCallback = FadeTargetOnEnd;
    jingle->Play();
    Pull(4410);
    while (!g_bGateEntered)
        std::this_thread::sleep_for(1ms);
    auto removing = std::async(std::launch::async, [&] { return m_Manager.RemoveAudioObject(jingle); });
    EXPECT_EQ(removing.wait_for(30ms), std::future_status::timeout); // waits for the callback
    g_bGateOpen = true;
    EXPECT_EQ(removing.get(), 1);
    g_pFadeTarget = nullptr;
    EXPECT_TRUE(m_Manager.fadeList.empty());
    m_Clock.Cycle(); // would step the deleted object
}

TEST_F(FadeTest, FadeWhileStoppingDoesNothing)
{
    CVAudioObject* a = Playing();
    m_Manager.stopWorker = 1; // what Release sets before anything else
    a->Fade(1.0f, 0, -1, 0);
    EXPECT_EQ(a->fading, 0);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    m_Manager.stopWorker = 0;
}

TEST(FadeWithoutManager, IsHarmless)
{
    CVAudioObject loose;
    loose.Fade(1.0f, 0, 100, 1);
    loose.UpdateFade();
    EXPECT_EQ(loose.fading, 0);
    EXPECT_EQ(loose.volume, 255);
}

} // namespace
