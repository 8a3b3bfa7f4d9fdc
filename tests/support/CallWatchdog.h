#pragma once
// Bounds a call whose own time limits are under test: when the scope has not ended within the
// bound, the test program stops with a message naming the call, instead of hanging until ctest's
// timeout ends it without one. The bound is far above the limits under test, so a slow machine
// only waits longer.
//
//     {
//         CallWatchdog watchdog("the dialog call", 60);
//         dlg::DialogBoxParam(...);
//     }

#include <dirent.h> // Required for: opendir()
#include <signal.h> // Required for: kill()
#include <unistd.h> // Required for: getpid()

#include <chrono>             // Required for: std::chrono::seconds
#include <condition_variable> // Required for: std::condition_variable
#include <cstdio>             // Required for: std::fprintf
#include <cstdlib>            // Required for: std::abort
#include <fstream>            // Required for: std::ifstream
#include <mutex>              // Required for: std::mutex
#include <string>             // Required for: std::string
#include <thread>             // Required for: std::thread

class CallWatchdog
{
public:
    CallWatchdog(std::string what, int seconds)
        : m_Thread(
              [this, what = std::move(what), seconds]
              {
                  std::unique_lock<std::mutex> lock(m_Lock);
                  if (m_Done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_bDone; }))
                      return;
                  std::fprintf(stderr,
                               "%s did not return within %d s: a time limit it should keep does not hold\n",
                               what.c_str(), seconds);
                  KillChildren();
                  std::abort();
              })
    {
    }
    ~CallWatchdog()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_bDone = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

private:
    // A child left behind (a stopped helper) would hold the test's output open, and ctest would
    // wait for it.
    static void KillChildren()
    {
        const std::string tasks = "/proc/" + std::to_string(getpid()) + "/task";
        DIR* folder = opendir(tasks.c_str());
        while (const dirent* task = folder ? readdir(folder) : nullptr)
        {
            std::ifstream children(tasks + "/" + task->d_name + "/children");
            for (int pid = 0; children >> pid;)
                kill(pid, SIGKILL);
        }
        if (folder)
            closedir(folder);
    }

    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_bDone = false;
    std::thread m_Thread; // last: it starts once the rest exists
};
