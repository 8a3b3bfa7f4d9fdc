#include "platform/os/Shell.h"
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A scratch folder with a stand-in xdg-open first on PATH that writes its arguments to a log.
class ShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Dir.empty());
        fs::create_directories(m_Dir / "bin");
        fs::create_directories(m_Dir / "docs");
        m_Log = m_Dir / "args.log";
        std::ofstream script(m_Dir / "bin" / "xdg-open");
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > "
                  "\"$PELORA_XDG_LOG.tmp\"\n"
               << "mv \"$PELORA_XDG_LOG.tmp\" \"$PELORA_XDG_LOG\"\n";
        script.close();
        fs::permissions(m_Dir / "bin" / "xdg-open", fs::perms::owner_all);

        const char* path = std::getenv("PATH");
        m_OldPath = path ? path : "";
        setenv("PATH", ((m_Dir / "bin").string() + ":" + m_OldPath).c_str(), 1);
        setenv("PELORA_XDG_LOG", m_Log.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", m_OldPath.c_str(), 1);
        unsetenv("PELORA_XDG_LOG");
    }

    // The stand-in moves its log into place whole, so once the name is there the text is complete.
    // A program that never runs is ctest's timeout.
    std::string WaitForLog()
    {
        while (!fs::exists(m_Log))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(m_Log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test_support::ScratchFolder m_Folder{"pelora_shell_"};
    const fs::path m_Dir = m_Folder.Path();
    fs::path m_Log;
    std::string m_OldPath;
};

TEST_F(ShellTest, OpensTheFileWithItsAbsolutePathAsTheOnlyArgument)
{
    // A name a shell would split, expand and run things from, and one that looks like an option.
    const std::string name = "-x Pelora 3D 'Anleitung' $(touch pwned); `id`.htm";
    std::ofstream(m_Dir / "docs" / name) << "<html></html>";

    const std::string windowsStyle = (m_Dir / "docs").string() + "\\" + name;
    EXPECT_GT(os::ShellExecute("open", windowsStyle.c_str()), 32);
    EXPECT_EQ(WaitForLog(), "1\n" + (m_Dir / "docs" / name).string() + "\n");
    EXPECT_FALSE(fs::exists(m_Dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// Child processes of this one, running or ended and not yet reaped.
int Children()
{
    int children = 0;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = line.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            ++children;
    }
    return children;
}

TEST_F(ShellTest, TheStartedProgramIsReapedOnceItEnds)
{
    std::ofstream(m_Dir / "docs" / "manual.htm") << "x";
    ASSERT_GT(os::ShellExecute("open", (m_Dir / "docs" / "manual.htm").c_str()), 32);
    ASSERT_FALSE(WaitForLog().empty());
    // An unreaped child stays a zombie for good, and the wait runs into ctest's timeout.
    while (Children() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(ShellTest, FailuresReportCodesAtOrBelow32)
{
    std::ofstream(m_Dir / "docs" / "manual.htm") << "x";
    const std::string existing = (m_Dir / "docs" / "manual.htm").string();
    const std::string missing = (m_Dir / "docs" / "Pelora 3D Anleitung.htm").string();

    EXPECT_EQ(os::ShellExecute("open", missing.c_str()), 2);
    EXPECT_EQ(os::ShellExecute("print", existing.c_str()), 31);
    EXPECT_EQ(os::ShellExecute("open", nullptr), 0);

    setenv("PATH", (m_Dir / "docs").c_str(), 1); // no xdg-open anywhere
    EXPECT_EQ(os::ShellExecute("open", existing.c_str()), 31);
    EXPECT_FALSE(fs::exists(m_Log));
}

} // namespace
