#include "platform/os/Clock.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/Thread.h"

#include <gtest/gtest.h>
#include <semaphore>

namespace
{

struct Probe
{
    os::Handle mutex;
    uint32_t timeoutMs = 0;
    uint32_t result = 0;
    bool released = false;
};

// Waits on the probe's mutex from another thread, releasing it again when it got it.
uint32_t WaitFromOtherThread(void* arg)
{
    auto* p = static_cast<Probe*>(arg);
    p->result = os::WaitForSingleObject(p->mutex, p->timeoutMs);
    if (p->result == os::WaitResult::Object0)
        p->released = os::ReleaseMutex(p->mutex);
    return 0;
}

uint32_t ProbeFromThread(os::Handle mutex, uint32_t timeoutMs)
{
    Probe probe{mutex, timeoutMs};
    os::Handle thread = os::CreateThread(WaitFromOtherThread, &probe);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(os::WaitForSingleObject(thread, os::kInfinite), os::WaitResult::Object0);
    EXPECT_TRUE(os::CloseHandle(thread));
    if (probe.result == os::WaitResult::Object0)
    {
        EXPECT_TRUE(probe.released);
    }
    return probe.result;
}

TEST(Mutex, IsRecursiveForItsOwnerAndBlocksOthersUntilFullyReleased)
{
    os::Handle m = os::CreateMutex("testRecursion");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ProbeFromThread(m, 0), os::WaitResult::Object0); // created unowned

    ASSERT_EQ(os::WaitForSingleObject(m, os::kInfinite), os::WaitResult::Object0);
    ASSERT_EQ(os::WaitForSingleObject(m, 0), os::WaitResult::Object0); // again, at once
    EXPECT_EQ(ProbeFromThread(m, 0), os::WaitResult::Timeout);
    EXPECT_EQ(ProbeFromThread(m, 30), os::WaitResult::Timeout);

    EXPECT_TRUE(os::ReleaseMutex(m));
    EXPECT_EQ(ProbeFromThread(m, 0), os::WaitResult::Timeout); // still held once
    EXPECT_TRUE(os::ReleaseMutex(m));
    EXPECT_EQ(ProbeFromThread(m, 0), os::WaitResult::Object0);

    EXPECT_FALSE(os::ReleaseMutex(m)); // not owned any more
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::NotOwner);
    EXPECT_TRUE(os::CloseHandle(m));
}

TEST(Mutex, AWaitingThreadGetsTheMutexWhenTheOwnerReleasesIt)
{
    os::Handle m = os::CreateMutex(nullptr);
    ASSERT_EQ(os::WaitForSingleObject(m, os::kInfinite), os::WaitResult::Object0);
    Probe probe{m, os::kInfinite};
    os::Handle thread = os::CreateThread(WaitFromOtherThread, &probe);
    EXPECT_EQ(os::WaitForSingleObject(thread, 30), os::WaitResult::Timeout); // blocked on the mutex
    EXPECT_TRUE(os::ReleaseMutex(m));
    EXPECT_EQ(os::WaitForSingleObject(thread, os::kInfinite), os::WaitResult::Object0);
    EXPECT_EQ(probe.result, os::WaitResult::Object0);
    EXPECT_TRUE(probe.released);
    os::CloseHandle(thread);
    os::CloseHandle(m);
}

TEST(Mutex, HandlesOfOneNameShareTheMutexOtherNamesDoNot)
{
    os::Handle a = os::CreateMutex("vokAudioRunMutex");
    os::Handle b = os::CreateMutex("vokAudioRunMutex");
    os::Handle other = os::CreateMutex("somethingElse");
    os::Handle privateOne = os::CreateMutex(nullptr);
    ASSERT_NE(a, b); // a handle of its own each

    ASSERT_EQ(os::WaitForSingleObject(a, 0), os::WaitResult::Object0);
    EXPECT_EQ(ProbeFromThread(b, 0), os::WaitResult::Timeout);
    EXPECT_EQ(ProbeFromThread(other, 0), os::WaitResult::Object0);
    EXPECT_EQ(ProbeFromThread(privateOne, 0), os::WaitResult::Object0);
    EXPECT_TRUE(os::ReleaseMutex(b)); // ownership is the thread's, whichever handle it uses

    // Closing one handle keeps the mutex for the other.
    ASSERT_TRUE(os::CloseHandle(a));
    ASSERT_EQ(os::WaitForSingleObject(b, 0), os::WaitResult::Object0);
    os::Handle c = os::CreateMutex("vokAudioRunMutex");
    EXPECT_EQ(ProbeFromThread(c, 0), os::WaitResult::Timeout);
    EXPECT_TRUE(os::ReleaseMutex(b));

    // With the last handle gone the name starts afresh, unowned.
    ASSERT_EQ(os::WaitForSingleObject(b, 0), os::WaitResult::Object0);
    os::CloseHandle(b);
    os::CloseHandle(c);
    os::Handle fresh = os::CreateMutex("vokAudioRunMutex");
    EXPECT_EQ(ProbeFromThread(fresh, 0), os::WaitResult::Object0);
    os::CloseHandle(fresh);
    os::CloseHandle(other);
    os::CloseHandle(privateOne);
}

TEST(Handle, DeadAndWrongHandlesFailWithACode)
{
    EXPECT_EQ(os::WaitForSingleObject(nullptr, 0), os::WaitResult::Failed);
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::InvalidHandle);

    os::Handle m = os::CreateMutex("closedTwice");
    EXPECT_TRUE(os::CloseHandle(m));
    EXPECT_FALSE(os::CloseHandle(m));
    EXPECT_EQ(os::WaitForSingleObject(m, 0), os::WaitResult::Failed);
    EXPECT_FALSE(os::ReleaseMutex(m));
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::InvalidHandle);

    os::Handle thread = os::CreateThread([](void*) -> uint32_t { return 0; }, nullptr);
    os::WaitForSingleObject(thread, os::kInfinite);
    EXPECT_FALSE(os::ReleaseMutex(thread)); // a thread is no mutex
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::InvalidHandle);
    os::CloseHandle(thread);

    EXPECT_EQ(os::CreateThread(nullptr, nullptr), nullptr);
}

TEST(Thread, ClosingTheHandleOfARunningThreadLetsItFinish)
{
    // The thread waits for the gate and then reports its end; the wait for that report is the
    // test's, and a thread that never finishes runs into ctest's timeout.
    static std::binary_semaphore gate{0};
    static std::binary_semaphore finished{0};
    os::Handle thread = os::CreateThread(
        [](void*) -> uint32_t
        {
            gate.acquire();
            finished.release();
            return 0;
        },
        nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(os::WaitForSingleObject(thread, 0), os::WaitResult::Timeout);
    EXPECT_TRUE(os::CloseHandle(thread));
    gate.release();
    finished.acquire();
}

// The audio engine's pattern: a worker cycles under a named mutex and sleeps between cycles
// until a stop flag, set under the mutex, ends it; the owner then waits for the thread.
struct Worker
{
    os::Handle mutex;
    bool stop = false; // guarded by the mutex
    int cycles = 0;    // guarded by the mutex
    // Released after each cycle, outside the mutex: the owner waits on it instead of polling the
    // mutex, which is not fair and could be taken back by the owner again and again.
    std::counting_semaphore<> cycled{0};
};

uint32_t WorkerMain(void* arg)
{
    auto* w = static_cast<Worker*>(arg);
    for (;;)
    {
        os::WaitForSingleObject(w->mutex, os::kInfinite);
        if (w->stop)
        {
            os::ReleaseMutex(w->mutex);
            return 0;
        }
        ++w->cycles;
        os::ReleaseMutex(w->mutex);
        w->cycled.release();
        os::Sleep(100);
    }
}

TEST(Thread, WorkerUnderNamedMutexStopsOnFlagAndIsJoined)
{
    os::ManualClock clock; // the worker's sleeps cost no real time
    os::ScopedClockSource scope(&clock);
    Worker worker{os::CreateMutex("vokAudioRunMutex")};
    os::Handle thread = os::CreateThread(WorkerMain, &worker);
    ASSERT_NE(thread, nullptr);

    for (int i = 0; i < 3; ++i)
        worker.cycled.acquire();
    ASSERT_EQ(os::WaitForSingleObject(worker.mutex, os::kInfinite), os::WaitResult::Object0);
    worker.stop = true;
    const int cyclesAtStop = worker.cycles;
    EXPECT_TRUE(os::ReleaseMutex(worker.mutex));

    EXPECT_EQ(os::WaitForSingleObject(thread, os::kInfinite), os::WaitResult::Object0);
    EXPECT_GE(cyclesAtStop, 3);
    EXPECT_EQ(worker.cycles, cyclesAtStop); // no cycle after the flag
    EXPECT_GE(clock.SleepCount(), 2);
    os::CloseHandle(thread);
    os::CloseHandle(worker.mutex);
}

} // namespace
