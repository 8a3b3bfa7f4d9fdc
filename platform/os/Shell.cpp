// Opening a document: xdg-open started directly with an argument vector, so nothing in the file
// name can reach a shell. The child is reaped by a detached thread; like the original we return
// as soon as the program has started.

#include "platform/os/Shell.h"

#include "platform/os/File.h" // Required for: ResolvePath

#include <cerrno>       // Required for: EINTR
#include <climits>      // Required for: PATH_MAX
#include <cstdlib>      // Required for: realpath()
#include <spawn.h>      // Required for: posix_spawnp()
#include <strings.h>    // Required for: strcasecmp()
#include <sys/stat.h>   // Required for: stat()
#include <sys/wait.h>   // Required for: waitpid()
#include <system_error> // Required for: std::system_error
#include <thread>       // Required for: std::thread

extern char** environ;

namespace os
{
namespace
{
constexpr int kResultOk = 42; // any value above 32
constexpr int kFileNotFound = 2;
constexpr int kNoAssociation = 31;
} // namespace

int ShellExecute(const char* verb, const char* file)
{
    if (!file)
        return 0;
    if (verb && strcasecmp(verb, "open") != 0)
        return kNoAssociation;

    const std::string path = ResolvePath(file);
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return kFileNotFound;
    // Absolute, so a name that begins with '-' can never be read as an option.
    char absolute[PATH_MAX];
    if (!realpath(path.c_str(), absolute))
        return kFileNotFound;

    char program[] = "xdg-open";
    char* argv[] = {program, absolute, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return kNoAssociation;
    try
    {
        std::thread(
            [pid]
            {
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread for the reaper: the child stays a zombie until we exit, nothing worse.
    }
    return kResultOk;
}

} // namespace os
