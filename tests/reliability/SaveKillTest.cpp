// A save killed at any moment: for each file the game writes, a child process saves in a loop and
// is killed with SIGKILL at 100 seeded moments spread over the whole save. Afterwards the file must
// open and hold, byte for byte, either what it held before that save or what the save wrote, and
// the temporary files of killed saves must not pile up or get in the way of the next save.
//
// The moments are counted in the child's system calls (the child runs under ptrace and is killed
// while stopped at the chosen call's entry or exit), so each run kills at the same points and the
// verdict never depends on timing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/CVSetupDialog.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"
#include "platform/gfx/Gfx.h"
#include "tests/support/EngineFixture.h"
#include "tools/ImageWriters.h"

namespace
{

constexpr int kKills = 100;
constexpr int kSavesPerChild = 2; // a kill may land in the first save, the second, or in between

// Where in a save the child was stopped, judged from the calls it had made since the save began.
enum Phase
{
    kBeforeTemp,   // the temporary file does not exist yet
    kWriting,      // created, being written, not yet synced
    kBeforeRename, // synced, not yet renamed over the target
    kAfterRename,  // renamed; the folder sync and whatever follows
    kPhases
};
const char* const kPhaseNames[kPhases] = {"before the temporary file", "writing it",
                                          "between fsync and rename", "after the rename"};

// One file the game writes. The hooks run in the child, each save n (1-based) writes a content
// of its own; the content before save 1 is what Initial() leaves on disk.
struct SaveCase
{
    const char* label;
    const char* diskPath;                     // the target as the Linux tree names it
    std::function<void()> initial;            // in the parent: the file as it is before save 1
    std::function<void()> prepare;            // in the child, before the first save
    std::function<void(int n)> save;          // in the child
    std::function<bool(const char*)> opens;   // the game's own reader accepts the file
};

struct Stop
{
    int save;    // 1..kSavesPerChild, or kSavesPerChild + 1 after the last one
    Phase phase; // when the child is killed here
};

// Follows one child through its saves. The child stops itself (SIGSTOP) before each save and once
// after the last; from the first of these marks on every system-call entry and exit is a stop.
class TracedChild
{
public:
    explicit TracedChild(const SaveCase& c) : case_(c) {}

    // Starts the child and runs it to the first mark. False when it cannot be traced.
    bool Start()
    {
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0)
        {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(90);
            raise(SIGSTOP); // let the parent set its options
            case_.prepare();
            for (int n = 1; n <= kSavesPerChild; ++n)
            {
                raise(SIGSTOP);
                case_.save(n);
            }
            raise(SIGSTOP);
            _exit(0); // killed before it gets here; no exit handlers either way
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status))
            return false;
        ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        // Untraced up to the first mark: preparing is no part of the save.
        if (ptrace(PTRACE_CONT, pid_, nullptr, nullptr) != 0)
            return false;
        return WaitForStop() && marks_ == 1;
    }

    // Runs to stop number `target` (counted from the first mark) or to the final mark, whichever
    // comes first, kills the child there and returns where it was. `trace`, when given, receives
    // every stop passed on the way.
    Stop RunAndKill(long target, std::vector<Stop>* trace = nullptr)
    {
        long stops = 0;
        while (marks_ <= kSavesPerChild && stops < target)
        {
            if (trace)
                trace->push_back(Current());
            if (ptrace(PTRACE_SYSCALL, pid_, nullptr, nullptr) != 0 || !WaitForStop())
                break;
            ++stops;
        }
        const Stop where = Current();
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status))
        {
        }
        pid_ = -1;
        return where;
    }

    ~TracedChild()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    Stop Current() const { return {marks_, phase_}; }

    // Waits for the next stop and books it: a mark starts a new save, a system call may move the
    // save on to its next phase. False when the child is gone.
    bool WaitForStop()
    {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status))
            return false;
        const int signal = WSTOPSIG(status);
        if (signal == SIGSTOP)
        {
            ++marks_;
            phase_ = marks_ > kSavesPerChild ? kAfterRename : kBeforeTemp;
            inCall_ = false;
            return true;
        }
        if (signal != (SIGTRAP | 0x80))
            return true; // another signal: passed over (not expected)
        inCall_ = !inCall_;
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
        const long call = static_cast<long>(regs.orig_rax);
        if (inCall_)
        {
            lastCall_ = call;
            lastFlags_ = static_cast<long>(regs.rdx);
            return true;
        }
        // On the way out of a call: the call has happened.
        if (phase_ == kBeforeTemp && lastCall_ == SYS_openat && (lastFlags_ & O_EXCL))
            phase_ = kWriting;
        else if (phase_ == kWriting && (lastCall_ == SYS_fsync || lastCall_ == SYS_fdatasync))
            phase_ = kBeforeRename;
        else if (phase_ == kBeforeRename &&
                 (lastCall_ == SYS_rename || lastCall_ == SYS_renameat || lastCall_ == SYS_renameat2))
            phase_ = kAfterRename;
        return true;
    }

    const SaveCase& case_;
    pid_t pid_ = -1;
    int marks_ = 0;
    Phase phase_ = kBeforeTemp;
    bool inCall_ = false;
    long lastCall_ = -1;
    long lastFlags_ = 0;
};

std::string FileBytes(const std::filesystem::path& path)
{
    return std::filesystem::exists(path) ? test_support::ReadFileBytes(path) : std::string("<missing>");
}

// Temporary files of `target` in its folder: anything named "<target name>.tmp...".
std::vector<std::string> TempFiles(const std::filesystem::path& target)
{
    std::vector<std::string> found;
    const std::string prefix = target.filename().string() + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
    {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
    }
    return found;
}

// A 48 × 48 image of seeded noise: it does not compress, so a library of a few of them takes
// many writes to save.
std::vector<uint8_t> NoiseBmp(uint32_t seed)
{
    std::mt19937 random(seed);
    tools::BmpImage image;
    image.width = 48;
    image.height = 48;
    for (uint32_t i = 0; i < image.width * image.height; ++i)
        image.pixels.push_back(random() & 0xFFFFFF);
    return tools::WriteBmp(image);
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool LibraryHolds(const char* path, const char* entry)
{
    CVFileLib library;
    if (!library.Open(path))
        return false;
    CVFileInMemory* stream = library.ExtractFile(entry);
    delete stream;
    return stream != nullptr;
}

SaveCase TextureLibraryCase()
{
    SaveCase c;
    c.label = "data\\textures.vfl";
    c.diskPath = "data/textures.vfl";
    c.initial = []
    {
        CVFileLib library;
        for (uint32_t i = 0; i < 3; ++i)
        {
            const std::vector<uint8_t> bmp = NoiseBmp(100 + i);
            const std::string name = "bilder\\old" + std::to_string(i) + ".bmp";
            ASSERT_EQ(library.AddFileFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), name.c_str(), 9),
                      1);
        }
        std::filesystem::create_directories("data");
        ASSERT_EQ(library.Save("data\\textures.vfl"), 1);
        for (int n = 1; n <= kSavesPerChild; ++n)
            WriteBytes("bilder/new" + std::to_string(n) + ".bmp", NoiseBmp(200 + n));
    };
    // The game's own road: the material manager holds the library, and a texture found on disk
    // but missing from it is taken in and the library saved in place.
    c.prepare = [] { g_MaterialManager.LoadTextureLibrary("data\\textures.vfl"); };
    c.save = [](int n)
    {
        const std::string name = "bilder\\new" + std::to_string(n) + ".bmp";
        g_MaterialManager.AddTexture(name.c_str(), gfx::Format::Unknown, 0);
    };
    c.opens = [](const char* path) { return LibraryHolds(path, "bilder\\old0.bmp"); };
    return c;
}

SaveCase SetupCase()
{
    SaveCase c;
    c.label = "data\\setup.v3d";
    c.diskPath = "data/setup.v3d";
    c.initial = []
    {
        std::filesystem::create_directories("data");
        CVSetupDialog dialog;
        dialog.setup.mode.Width = 640;
        dialog.SaveSetup("data\\setup.v3d");
    };
    c.prepare = [] {};
    c.save = [](int n)
    {
        CVSetupDialog dialog;
        dialog.setup.mode.Width = 640 + static_cast<uint32_t>(n);
        dialog.setup.windowed = n % 2;
        dialog.SaveSetup("data\\setup.v3d");
    };
    c.opens = [](const char* path)
    {
        CVSetupDialog dialog;
        return dialog.LoadSetup(path) == 1;
    };
    return c;
}

SaveCase HighscoreCase()
{
    SaveCase c;
    c.label = "data\\score.v3d";
    c.diskPath = "data/score.v3d";
    auto saveTable = [](int names)
    {
        CPLHighscoreList list;
        list.Alloc(CPLHighscoreList::kSlots);
        for (int i = 0; i < names; ++i)
        {
            const std::string name = "Pilot" + std::to_string(i);
            const CPLHighscoreEntry entry(name.c_str(), 0, 2 + i, 10.5f);
            list.Insert(&entry);
        }
        return list.SaveToFile("data\\score.v3d");
    };
    c.initial = [saveTable]
    {
        std::filesystem::create_directories("data");
        ASSERT_EQ(saveTable(1), 1);
    };
    c.prepare = [] {};
    c.save = [saveTable](int n) { saveTable(1 + n); };
    c.opens = [](const char* path)
    {
        CPLHighscoreList list;
        return list.LoadFromFile(path) == 1;
    };
    return c;
}

class SaveKill : public test_support::EngineFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_savekill_"));
        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVTexture::ResetTextureCache();
    }
    void TearDown() override
    {
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        ReleaseRecordingDevice();
        CloseFolderAndLog();
    }
};

SaveCase CaseFor(int index)
{
    switch (index)
    {
    case 0:
        return TextureLibraryCase();
    case 1:
        return SetupCase();
    default:
        return HighscoreCase();
    }
}

} // namespace

TEST_P(SaveKill, OldOrNewContentAfterEveryKill)
{
    const SaveCase c = CaseFor(GetParam());
    const std::filesystem::path target = c.diskPath;
    ASSERT_NO_FATAL_FAILURE(c.initial());

    // What the file holds before save 1 and after each save: one child run to its end, with a
    // snapshot at every mark.
    std::vector<std::string> versions;
    std::vector<Stop> trace;
    {
        const std::string before = FileBytes(target);
        // A stop per call is cheap; running to the final mark takes them all.
        TracedChild child(c);
        ASSERT_TRUE(child.Start()) << "the child process cannot be traced (ptrace refused?)";
        versions.push_back(before);
        // Run in steps to the marks so that every version is seen.
        std::vector<Stop> all;
        Stop last = child.RunAndKill(1L << 40, &all);
        ASSERT_EQ(last.save, kSavesPerChild + 1) << "the child did not finish its saves";
        trace = all;
    }
    // The calibration run overwrote the file; replay the versions with untraced saves in a child of
    // their own (the parent keeps no engine state).
    {
        ASSERT_NO_FATAL_FAILURE(c.initial());
        ASSERT_EQ(FileBytes(target), versions[0]) << "the initial content is not reproducible";
        for (int n = 1; n <= kSavesPerChild; ++n)
        {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
            {
                c.prepare();
                for (int k = 1; k <= n; ++k)
                    c.save(k);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            versions.push_back(FileBytes(target));
            ASSERT_NO_FATAL_FAILURE(c.initial());
        }
        for (int n = 1; n <= kSavesPerChild; ++n)
            ASSERT_NE(versions[n], versions[n - 1]) << "save " << n << " wrote nothing new";
    }

    // The stops of each phase; the kills take turns over the phases and pick a seeded stop within.
    std::array<std::vector<long>, kPhases> stopsOf;
    for (size_t i = 0; i < trace.size(); ++i)
        stopsOf[trace[i].phase].push_back(static_cast<long>(i));
    for (int p = 0; p < kPhases; ++p)
        ASSERT_FALSE(stopsOf[p].empty()) << "no stop " << kPhaseNames[p];

    std::mt19937 random(23u + static_cast<unsigned>(GetParam()));
    int intact = 0;
    std::array<int, kPhases> killedIn{};
    for (int k = 0; k < kKills; ++k)
    {
        const std::vector<long>& candidates = stopsOf[k % kPhases];
        const long at = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(random)];
        ASSERT_NO_FATAL_FAILURE(c.initial());

        TracedChild child(c);
        ASSERT_TRUE(child.Start());
        const Stop where = child.RunAndKill(at);
        ++killedIn[where.phase];

        // The save under way when the child died, and the content before and after it.
        const int save = std::min(where.save, kSavesPerChild + 1);
        const std::string& before = versions[save - 1];
        const std::string& after = versions[std::min(save, kSavesPerChild)];
        const std::string now = FileBytes(target);
        const bool whole = now == before || now == after;
        const bool opens = c.opens(c.label);
        EXPECT_TRUE(whole) << c.label << ": kill " << k << " at stop " << at << " in save " << save << " ("
                           << kPhaseNames[where.phase] << ") left " << now.size() << " bytes";
        EXPECT_TRUE(opens) << c.label << ": kill " << k << " left a file the game refuses";
        if (whole && opens)
            ++intact;
    }

    // A later save, after all those kills, goes through and leaves no temporary file behind.
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            c.prepare();
            for (int n = 1; n <= kSavesPerChild; ++n)
                c.save(n);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(FileBytes(target), versions[kSavesPerChild]) << c.label << ": the save after the kills failed";
    EXPECT_EQ(TempFiles(target), std::vector<std::string>{}) << c.label << ": temporary files left";

    std::printf("%s: %d/%d kills left the complete old or new content (%s %d, %s %d, %s %d, %s %d)\n",
                c.label, intact, kKills, kPhaseNames[0], killedIn[0], kPhaseNames[1], killedIn[1],
                kPhaseNames[2], killedIn[2], kPhaseNames[3], killedIn[3]);
    EXPECT_EQ(intact, kKills);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKill, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info)
                         {
                             const char* names[] = {"TextureLibrary", "Setup", "Highscore"};
                             return std::string(names[info.param]);
                         });
