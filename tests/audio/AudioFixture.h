#pragma once
// The audio engine on the pulled mixer, in a temporary working folder with a few sound files,
// with the fade worker on a clock whose sleeps the test releases one cycle at a time.

#include "audio/CVAudioFile.h"
#include "audio/CVAudioGroup.h"
#include "audio/CVAudioManager.h"
#include "audio/CVAudioObject.h"
#include "foundation/CVLog.h"
#include "platform/os/Clock.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "tools/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>             // Required for: std::atomic
#include <cmath>              // Required for: sqrt
#include <condition_variable> // Required for: the gated clock
#include <filesystem>         // Required for: the working folder
#include <fstream>            // Required for: reading the log
#include <memory>             // Required for: std::shared_ptr
#include <mutex>              // Required for: the gated clock
#include <string>             // Required for: std::string
#include <vector>             // Required for: std::vector

#include <unistd.h> // Required for: getpid

namespace audiotest
{

// Sleep blocks until the test grants one more cycle (or the gate is opened for good). The clock
// also notes the end of each thread that slept on it, so a test can tell the worker is gone.
class GatedClock : public os::ClockSource
{
public:
    int64_t Counter() override { return 0; }
    uint32_t Milliseconds() override { return 0; }
    void Sleep(uint32_t) override
    {
        // Destroyed as the sleeping thread ends, after everything it ran.
        struct EndNote
        {
            std::shared_ptr<std::atomic<int>> live;
            ~EndNote()
            {
                if (live)
                    --*live;
            }
        };
        thread_local EndNote note;
        if (note.live != m_pLiveSleepers)
        {
            if (note.live)
                --*note.live; // a thread that slept on an earlier clock counts on this one now
            note.live = m_pLiveSleepers;
            ++*note.live;
        }
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_nSleeps;
        m_Cv.notify_all();
        m_Cv.wait(lock, [&] { return m_bOpen || m_nGrants > 0; });
        if (!m_bOpen)
            --m_nGrants;
    }
    // Waits until the worker sleeps for the first time (its first cycle is done).
    void WaitAsleep()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_nSleeps > 0; });
    }
    // Lets the worker run exactly one more cycle and waits until it sleeps again.
    void Cycle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const int before = m_nSleeps;
        ++m_nGrants;
        m_Cv.notify_all();
        m_Cv.wait(lock, [&] { return m_nSleeps > before; });
    }
    // Lets the worker run one more cycle without waiting for it.
    void Grant()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_nGrants;
        m_Cv.notify_all();
    }
    // Waits until the worker has gone to sleep `count` times in all.
    void WaitSleeps(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_nSleeps >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Cv.notify_all();
    }
    int Sleeps()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nSleeps;
    }
    // Threads that have slept on this clock and have not ended yet.
    int LiveSleepers() const { return m_pLiveSleepers->load(); }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::shared_ptr<std::atomic<int>> m_pLiveSleepers = std::make_shared<std::atomic<int>>(0);
    int m_nSleeps = 0;
    int m_nGrants = 0;
    bool m_bOpen = false;
};

// A temporary working folder with the fixture files, entered for the test's lifetime.
class WorkFolder
{
public:
    WorkFolder()
    {
        static int serial = 0;
        m_Dir = std::filesystem::temp_directory_path() /
                ("pelora_audio_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(m_Dir / "data");
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir);
    }
    ~WorkFolder()
    {
        std::filesystem::current_path(m_Previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_Dir, ignored);
    }

private:
    std::filesystem::path m_Dir;
    std::filesystem::path m_Previous;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> Pull(int frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    snd::Mix(out.data(), frames);
    return out;
}

inline double Rms(const std::vector<int16_t>& stereo)
{
    double sum = 0;
    for (size_t i = 0; i < stereo.size(); i += 2)
        sum += static_cast<double>(stereo[i]) * stereo[i];
    return stereo.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(stereo.size() / 2));
}

// Sound files on disk: "tone.wav" (0.5 s at 22050 Hz), "long.wav" (2 s), "short.wav" (0.02 s),
// "song.mod" (a module). The engine runs with its log attached to "log.txt".
class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tools::WriteBytes("tone.wav", tools::MakeSineWav(22050, 441.0, 0.5, 0.5)));
        ASSERT_TRUE(tools::WriteBytes("long.wav", tools::MakeSineWav(22050, 441.0, 2.0, 0.5)));
        ASSERT_TRUE(tools::WriteBytes("short.wav", tools::MakeSineWav(22050, 441.0, 0.02, 0.5)));
        ASSERT_TRUE(tools::WriteBytes("song.mod", tools::MakeToneMod(64)));
        m_Log.Open("log.txt");
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_EQ(m_Manager.Init(nullptr, m_Log.GetShared()), 1);
        m_Clock.WaitAsleep();
    }
    void TearDown() override
    {
        m_Clock.Open();
        m_Manager.Release();
        m_Log.Close();
    }

    std::string Log() { return ReadFile("log.txt"); }

    WorkFolder m_Folder;
    GatedClock m_Clock;
    os::ScopedClockSource m_ClockScope{&m_Clock};
    CVLog m_Log;
    CVAudioManager m_Manager;
};

} // namespace audiotest
