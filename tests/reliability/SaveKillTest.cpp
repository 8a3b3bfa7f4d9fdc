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

// One file the game writes, saved the way the game saves it. Each save n (1-based) writes a
// content of its own; the content before save 1 is what `initial` leaves on disk. Paths are
// relative: every hook runs in the folder of its lane.
struct SaveCase
{
    const char* label;
    const char* diskPath;                   // the target as the Linux tree names it
    std::function<void()> initial;          // in the parent: the file as it is before save 1
    std::function<void()> prepare;          // in the child, before the first save
    std::function<void(int n)> save;        // in the child
    std::function<bool(const char*)> opens; // the game's own reader accepts the file
};

// Where a child is: the save under way and its phase, counted in stops from the first mark.
struct Stop
{
    int save = 0; // 1..kSavesPerChild, or kSavesPerChild + 1 after the last one
    Phase phase = kBeforeTemp;
    long offset = 0; // stops since this save entered this phase

    // Ordered by save, then phase: a kill target that the child has passed is due at once.
    bool Before(const Stop& other) const
    {
        return save != other.save ? save < other.save : phase < other.phase;
    }
};

// One child that saves in `folder`, followed through its saves under ptrace. The child stops
// itself (SIGSTOP) before each save and once after the last; from the first of these marks on,
// every system-call entry and exit is a stop. Several children run at once (each with a folder of
// its own), so the parent drives them as events from waitpid().
class TracedChild
{
public:
    // Forks the child. The kill comes at `target` (or at the final mark, whichever is first);
    // `trace`, when given, receives where the child was at every stop.
    bool Start(const SaveCase& c, const std::string& folder, Stop target, std::vector<Stop>* trace = nullptr)
    {
        *this = TracedChild();
        target_ = target;
        trace_ = trace;
        pid_ = fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0)
        {
            if (chdir(folder.c_str()) != 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                _exit(90);
            raise(SIGSTOP); // let the parent set its options
            c.prepare();
            for (int n = 1; n <= kSavesPerChild; ++n)
            {
                raise(SIGSTOP);
                c.save(n);
            }
            raise(SIGSTOP);
            _exit(0); // killed before it gets here; no exit handlers either way
        }
        return true;
    }

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }
    const Stop& Where() const { return where_; } // where it was killed

    // One waitpid() status of this child. False once the child is gone.
    bool OnStatus(int status)
    {
        if (WIFEXITED(status) || WIFSIGNALED(status))
        {
            pid_ = -1;
            return false;
        }
        if (!WIFSTOPPED(status) || killed_)
            return true;
        const int signal = WSTOPSIG(status);
        if (!started_)
        {
            started_ = true;
            ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
            // Untraced up to the first mark: preparing is no part of the save.
            ptrace(PTRACE_CONT, pid_, nullptr, nullptr);
            return true;
        }
        if (signal == SIGSTOP)
            Mark();
        else if (signal == (SIGTRAP | 0x80))
            Call();
        else
        {
            ptrace(PTRACE_SYSCALL, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
            return true; // another signal: handed on, no stop of ours
        }
        if (trace_)
            trace_->push_back(now_);
        const bool atTarget = !now_.Before(target_) && !target_.Before(now_) && now_.offset >= target_.offset;
        if (now_.save > kSavesPerChild || target_.Before(now_) || atTarget)
        {
            where_ = now_;
            killed_ = true;
            kill(pid_, SIGKILL);
            return true;
        }
        ptrace(PTRACE_SYSCALL, pid_, nullptr, nullptr);
        return true;
    }

private:
    void Enter(int save, Phase phase)
    {
        now_.save = save;
        now_.phase = phase;
        now_.offset = 0;
    }

    void Mark()
    {
        inCall_ = false;
        if (now_.save == 0)
            Enter(1, kBeforeTemp);
        else if (now_.save >= kSavesPerChild)
            Enter(kSavesPerChild + 1, kAfterRename);
        else
            Enter(now_.save + 1, kBeforeTemp);
    }

    // A system-call stop. On the way out of a call the call has happened, and it may move the
    // save on to its next phase.
    void Call()
    {
        inCall_ = !inCall_;
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid_, nullptr, &regs);
        if (inCall_)
        {
            lastCall_ = static_cast<long>(regs.orig_rax);
            lastFlags_ = static_cast<long>(regs.rdx);
            ++now_.offset;
            return;
        }
        if (now_.phase == kBeforeTemp && lastCall_ == SYS_openat && (lastFlags_ & O_EXCL))
            Enter(now_.save, kWriting);
        else if (now_.phase == kWriting && (lastCall_ == SYS_fsync || lastCall_ == SYS_fdatasync))
            Enter(now_.save, kBeforeRename);
        else if (now_.phase == kBeforeRename &&
                 (lastCall_ == SYS_rename || lastCall_ == SYS_renameat || lastCall_ == SYS_renameat2))
            Enter(now_.save, kAfterRename);
        else
            ++now_.offset;
    }

    pid_t pid_ = -1;
    bool started_ = false;
    bool killed_ = false;
    Stop target_;
    Stop now_;
    Stop where_;
    std::vector<Stop>* trace_ = nullptr;
    bool inCall_ = false;
    long lastCall_ = -1;
    long lastFlags_ = 0;
};

// Runs every child until it is gone, feeding each its waitpid() events.
void RunAll(std::vector<TracedChild*> children, const std::function<void(TracedChild&)>& finished)
{
    size_t running = children.size();
    while (running > 0)
    {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0)
            return;
        for (TracedChild* child : children)
        {
            if (child->Running() && child->Pid() == pid && !child->OnStatus(status))
            {
                --running;
                finished(*child);
            }
        }
    }
}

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
            ASSERT_EQ(
                library.AddFileFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), name.c_str(), 9), 1);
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
        const int saved = list.SaveToFile("data\\score.v3d");
        list.Clear(); // the list owns its entries, but only Clear() frees them
        return saved;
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
        const bool read = list.LoadFromFile(path) == 1;
        list.Clear();
        return read;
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
    const std::filesystem::path base = std::filesystem::current_path();
    // Each lane is a folder of its own in which one child at a time saves; the lanes run at once.
    constexpr int kLanes = 8;
    std::vector<std::string> lanes;
    for (int i = 0; i < kLanes; ++i)
    {
        lanes.push_back((base / ("lane" + std::to_string(i))).string());
        std::filesystem::create_directories(lanes.back());
    }
    auto initialIn = [&](const std::string& lane)
    {
        std::filesystem::current_path(lane);
        c.initial();
        std::filesystem::current_path(base);
    };
    auto target = [&](const std::string& lane) { return std::filesystem::path(lane) / c.diskPath; };
    // Saves 1..n untraced in a child of its own, from the initial content (the parent keeps no
    // engine state of the saves).
    auto saveUntraced = [&](const std::string& lane, int n)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            if (chdir(lane.c_str()) != 0)
                _exit(91);
            c.prepare();
            for (int k = 1; k <= n; ++k)
                c.save(k);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };

    // What the file holds before save 1 and after each save.
    std::vector<std::string> versions;
    for (int n = 0; n <= kSavesPerChild; ++n)
    {
        ASSERT_NO_FATAL_FAILURE(initialIn(lanes[0]));
        if (n > 0)
        {
            ASSERT_NO_FATAL_FAILURE(saveUntraced(lanes[0], n));
        }
        versions.push_back(FileBytes(target(lanes[0])));
        if (n > 0)
        {
            ASSERT_NE(versions[n], versions[n - 1]) << "save " << n << " wrote nothing new";
        }
    }

    // One traced run to the end gives the length of every phase of every save.
    std::vector<Stop> trace;
    {
        ASSERT_NO_FATAL_FAILURE(initialIn(lanes[0]));
        TracedChild child;
        ASSERT_TRUE(child.Start(c, lanes[0], Stop{kSavesPerChild + 1, kAfterRename, 0}, &trace));
        bool finished = false;
        RunAll({&child}, [&](TracedChild& done) { finished = done.Where().save == kSavesPerChild + 1; });
        ASSERT_TRUE(finished) << "the child could not be traced to the end of its saves (ptrace refused?)";
        ASSERT_EQ(FileBytes(target(lanes[0])), versions[kSavesPerChild]);
    }
    std::array<std::array<long, kPhases>, kSavesPerChild + 1> length{};
    for (const Stop& stop : trace)
    {
        if (stop.save <= kSavesPerChild)
            length[stop.save][stop.phase] = std::max(length[stop.save][stop.phase], stop.offset + 1);
    }
    for (int save = 1; save <= kSavesPerChild; ++save)
        for (int p = 0; p < kPhases; ++p)
            ASSERT_GT(length[save][p], 0) << "save " << save << " has no stop " << kPhaseNames[p];

    // The kills take turns over the phases; the save and the stop within the phase are seeded.
    std::mt19937 random(23u + static_cast<unsigned>(GetParam()));
    std::vector<Stop> targets;
    for (int k = 0; k < kKills; ++k)
    {
        Stop t;
        t.phase = static_cast<Phase>(k % kPhases);
        t.save = std::uniform_int_distribution<int>(1, kSavesPerChild)(random);
        t.offset = std::uniform_int_distribution<long>(0, length[t.save][t.phase] - 1)(random);
        targets.push_back(t);
    }

    int intact = 0;
    std::array<int, kPhases> killedIn{};
    for (int first = 0; first < kKills; first += kLanes)
    {
        std::vector<TracedChild> children(kLanes);
        std::vector<TracedChild*> round;
        for (int i = 0; i < kLanes && first + i < kKills; ++i)
        {
            ASSERT_NO_FATAL_FAILURE(initialIn(lanes[i]));
            ASSERT_TRUE(children[i].Start(c, lanes[i], targets[first + i]));
            round.push_back(&children[i]);
        }
        RunAll(round, [](TracedChild&) {});
        for (size_t i = 0; i < round.size(); ++i)
        {
            const int k = first + static_cast<int>(i);
            const Stop where = children[i].Where();
            ++killedIn[where.phase];
            // The save under way when the child died, and the content before and after it.
            const int save = std::clamp(where.save, 1, kSavesPerChild + 1);
            const std::string& before = versions[save - 1];
            const std::string& after = versions[std::min(save, kSavesPerChild)];
            const std::string now = FileBytes(target(lanes[i]));
            const bool whole = now == before || now == after;
            const bool opens = c.opens(target(lanes[i]).c_str());
            EXPECT_TRUE(whole) << c.label << ": kill " << k << " in save " << save << " ("
                               << kPhaseNames[where.phase] << ", stop " << where.offset << ") left "
                               << now.size() << " bytes";
            EXPECT_TRUE(opens) << c.label << ": kill " << k << " left a file the game refuses";
            if (whole && opens)
                ++intact;
        }
    }

    // A later save, after all those kills, goes through and leaves no temporary file behind.
    for (const std::string& lane : lanes)
    {
        ASSERT_NO_FATAL_FAILURE(initialIn(lane));
        ASSERT_NO_FATAL_FAILURE(saveUntraced(lane, kSavesPerChild));
        EXPECT_EQ(FileBytes(target(lane)), versions[kSavesPerChild])
            << c.label << ": the save after the kills failed";
        EXPECT_EQ(TempFiles(target(lane)), std::vector<std::string>{}) << c.label << ": temporary files left";
    }

    std::printf("%s: %d/%d kills left the complete old or new content (%s %d, %s %d, %s %d, %s %d)\n",
                c.label, intact, kKills, kPhaseNames[0], killedIn[0], kPhaseNames[1], killedIn[1],
                kPhaseNames[2], killedIn[2], kPhaseNames[3], killedIn[3]);
    EXPECT_EQ(intact, kKills);
}

namespace
{
std::string CaseName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"TextureLibrary", "Setup", "Highscore"};
    return names[info.param];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Files, SaveKill, ::testing::Values(0, 1, 2), CaseName);
