// Windows-style paths on a case-sensitive file system, the data-path check and the safe writer.

#include "platform/os/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Fixture giving each test a fresh temporary directory, with helpers that write, read and list
// files by paths relative to it.
class FileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "pelora_file_XXXXXX").string();
        // A null result is a fatal failure in SetUp, so the test body is skipped and root stays
        // empty.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Joins with a forward slash only; backslashes in relative stay as written, which is how the
    // tests hand Windows-style names to the code under test.
    std::string P(const std::string& relative) const { return root + "/" + relative; }
    void Put(const std::string& relative, const std::string& content) const
    {
        // Missing parent folders are created first, so a nested name such as Data/Setup.V3D takes
        // one call.
        fs::create_directories(fs::path(P(relative)).parent_path());
        // Binary mode writes the bytes unchanged; the temporary stream is flushed and closed at
        // the end of the statement.
        std::ofstream(P(relative), std::ios::binary) << content;
    }
    std::string Get(const std::string& relative) const
    {
        std::ifstream in(P(relative), std::ios::binary);
        // Reads the whole file; a missing file gives an empty string, because the failed stream's
        // iterator already equals the end iterator.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Names are sorted so comparisons don't depend on directory order; an empty argument lists
    // root itself.
    std::vector<std::string> Names(const std::string& relative = "") const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(relative.empty() ? root : P(relative)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
};

} // namespace

TEST_F(FileTest, ResolvesEachComponentIgnoringCase)
{
    Put("Data/Setup.V3D", "s");
    Put("bilder/Sky.BMP", "b");
    Put("twins/abc", "1");
    // Three names that differ only in case, to show which one wins when several match.
    Put("twins/Abc", "2");
    Put("twins/ABC", "3");
    struct Case
    {
        const char* path;
        const char* resolved;
    };
    // Each component is resolved on its own: existing ones take their on-disk spelling and the
    // rest stay as written. For twins\aBC the smallest match wins: 'B' is 66 and 'b' is 98, so ABC
    // sorts before Abc and abc. A doubled backslash collapses, and a component below a file is
    // kept as written.
    const Case cases[] = {
        {"data\\setup.v3d", "Data/Setup.V3D"},
        {"DATA/SETUP.V3D", "Data/Setup.V3D"},
        {"Data\\Setup.V3D", "Data/Setup.V3D"},
        {"BILDER\\sky.bmp", "bilder/Sky.BMP"},
        {"data\\score.v3d", "Data/score.v3d"},            // new file in an existing folder
        {"neu\\Unter\\datei.txt", "neu/Unter/datei.txt"}, // nothing exists: kept as written
        {"twins\\abc", "twins/abc"},                      // the exact name wins
        {"twins\\aBC", "twins/ABC"},                      // else the smallest match
        {"data\\setup.v3d\\x", "Data/Setup.V3D/x"},
        {"data\\\\setup.v3d", "Data/Setup.V3D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::ResolvePath(P(c.path).c_str()), P(c.resolved)) << c.path;

    // Null and empty input both give an empty string.
    EXPECT_EQ(os::ResolvePath(nullptr), "");
    EXPECT_EQ(os::ResolvePath(""), "");
}

TEST_F(FileTest, ResolvesRelativeToTheWorkingDirectory)
{
    Put("Data/Level.VLV", "l");
    const fs::path previous = fs::current_path();
    // This changes the working directory of the whole process, so it is set back below; EXPECT
    // rather than ASSERT keeps that line reachable when a check fails.
    fs::current_path(root);
    EXPECT_EQ(os::ResolvePath("data\\level.vlv"), "Data/Level.VLV");
    // The leading dot component is kept and the rest is resolved beneath it.
    EXPECT_EQ(os::ResolvePath(".\\DATA\\level.vlv"), "./Data/Level.VLV");
    fs::current_path(previous);
}

TEST_F(FileTest, OpenFileReadsAnyCaseAndCreatesUnderTheGivenName)
{
    Put("Data/Score.v3d", "alt");
    // Reading resolves the existing file whatever case the path uses.
    FILE* in = os::OpenFile(P("data\\score.V3D").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, in), 3u);
    std::fclose(in);
    EXPECT_STREQ(text, "alt");

    // A new file takes the existing folder's spelling, Data, but keeps its own name exactly as
    // given.
    FILE* out = os::OpenFile(P("data\\Neu.txt").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    EXPECT_EQ(Names("Data"), (std::vector<std::string>{"Neu.txt", "Score.v3d"}));

    // A read below a folder that does not exist returns null, as does a null path.
    EXPECT_EQ(os::OpenFile(P("fehlt\\x.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(os::OpenFile(nullptr, "rb"), nullptr);
}

TEST(File, DataPathsMustStayInside)
{
    struct Case
    {
        const char* path;
        bool safe;
    };
    // A whole .. component anywhere, a leading slash or backslash, a drive prefix with a colon
    // (even a digit one) and empty or null input are rejected. Dots inside a name, as in a..b, are
    // allowed.
    const Case cases[] = {
        {"bilder\\sky.bmp", true},
        {"object/arrow.x", true},
        {"a..b\\..c", true},
        {"..", false},
        {"..\\setup.v3d", false},
        {"data/../../etc/passwd", false},
        {"data\\..", false},
        {"/etc/passwd", false},
        {"\\windows\\system.ini", false},
        {"C:\\autoexec.bat", false},
        {"c:data", false},
        {"1:data", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::IsSafeDataPath(c.path), c.safe) << (c.path ? c.path : "(null)");
}

TEST_F(FileTest, WriteFileAtomicCreatesAndReplaces)
{
    // The old content is longer than the new, so the exact match below shows the file was replaced
    // whole and not overwritten in place.
    Put("data/score.v3d", "old content that is longer");
    // Written through a differently cased path: the existing data/score.v3d is replaced and no
    // second file appears.
    ASSERT_TRUE(os::WriteFileAtomic(P("DATA\\Score.v3d").c_str(), "neu", 3));
    EXPECT_EQ(Get("data/score.v3d"), "neu");
    // Zero bytes is a valid write and yields an empty file.
    ASSERT_TRUE(os::WriteFileAtomic(P("data\\setup.v3d").c_str(), "", 0));
    EXPECT_EQ(Get("data/setup.v3d"), "");
    EXPECT_EQ(Names("data"), (std::vector<std::string>{"score.v3d", "setup.v3d"}));
}

TEST_F(FileTest, FailedWriteLeavesTheTargetAndNoTemporaryFile)
{
    Put("data/score.v3d", "alt");
    Put("datei", "x");
    fs::create_directory(P("ordner"));
    // The three failing targets are a missing folder, a regular file used as a folder, and an
    // existing directory.
    const std::string targets[] = {P("fehlt/score.v3d"), P("datei/score.v3d"), P("ordner")};
    for (const std::string& target : targets)
    {
        EXPECT_FALSE(os::WriteFileAtomic(target.c_str(), "neu", 3)) << target;
        // The root listing is unchanged after each failure, so no temporary file stayed beside any
        // target.
        EXPECT_EQ(Names(), (std::vector<std::string>{"data", "datei", "ordner"})) << target;
    }
    // Nothing was written inside the directory that was given as a target either.
    EXPECT_TRUE(fs::is_empty(P("ordner")));

    // A full disk, as a file size limit (it binds root too).
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored, it
    // makes the write fail with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    // 4096 bytes is far below the 100000-byte payload, so the write must fail partway through.
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const std::string big(100000, 'z');
    const bool written = os::WriteFileAtomic(P("data/score.v3d").c_str(), big.data(), big.size());
    // Limit and handler are restored before the checks, so the rest of the run is not limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    // The target keeps its old content and the data folder holds no leftover temporary file.
    EXPECT_EQ(Get("data/score.v3d"), "alt");
    EXPECT_EQ(Names("data"), std::vector<std::string>{"score.v3d"});
}

TEST_F(FileTest, StreamingWriterPublishesOnlyOnCommit)
{
    Put("lib.vfl", "alt");
    {
        os::AtomicFileWriter writer;
        // Open creates the temporary file at once; the target is untouched until Commit.
        ASSERT_TRUE(writer.Open(P("lib.vfl").c_str()));
        EXPECT_TRUE(writer.Write("ab", 2));
        EXPECT_EQ(Get("lib.vfl"), "alt");
        EXPECT_EQ(Names().size(), 2u) << "the temporary file lies next to the target";
    } // destroyed without Commit: discarded
    EXPECT_EQ(Get("lib.vfl"), "alt");
    EXPECT_EQ(Names(), std::vector<std::string>{"lib.vfl"});

    os::AtomicFileWriter writer;
    // Write and Commit on a writer that was never opened both fail.
    EXPECT_FALSE(writer.Write("x", 1)) << "not open";
    EXPECT_FALSE(writer.Commit());
    ASSERT_TRUE(writer.Open(P("lib.vfl").c_str()));
    EXPECT_TRUE(writer.Write("ab", 2));
    EXPECT_TRUE(writer.Write("cd", 2));
    // Commit moves the two writes, joined in order, over the target and closes the writer.
    EXPECT_TRUE(writer.Commit());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(Get("lib.vfl"), "abcd");
    EXPECT_EQ(Names(), std::vector<std::string>{"lib.vfl"});
}

// A save that died leaves its temporary file; the next save of that file removes it, but never the
// temporary file of a writer that is still at work, nor files that only look alike.
TEST_F(FileTest, NextSaveRemovesTheTemporaryFilesOfDeadSavesOnly)
{
    Put("lib.vfl", "alt");
    // After .tmp, AbC123 has six characters, the form of a writer's temporary name; short has five
    // and is left alone.
    Put("lib.vfl.tmpAbC123", "left by a killed save");
    Put("lib.vfl.tmpshort", "not one of ours");
    // The same suffix, but for another target, so it is not swept by saves of lib.vfl.
    Put("other.vfl.tmpAbC123", "another file's");

    os::AtomicFileWriter live;
    ASSERT_TRUE(live.Open(P("lib.vfl").c_str()));
    ASSERT_TRUE(live.Write("live", 4));
    // Listed while the writer is open, so its temporary file can be picked out by name below.
    const std::vector<std::string> withLive = Names();

    ASSERT_TRUE(os::WriteFileAtomic(P("lib.vfl").c_str(), "neu", 3));
    EXPECT_EQ(Get("lib.vfl"), "neu");
    std::vector<std::string> left = Names();
    EXPECT_EQ(std::count(left.begin(), left.end(), "lib.vfl.tmpAbC123"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "lib.vfl.tmpshort"), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), "other.vfl.tmpAbC123"), 1);
    // The live writer's own temporary file: its Open already swept the dead save's one away.
    std::vector<std::string> liveTemps;
    for (const std::string& name : withLive)
        if (name.rfind("lib.vfl.tmp", 0) == 0 && name.size() == std::strlen("lib.vfl.tmp") + 6)
            liveTemps.push_back(name);
    ASSERT_EQ(liveTemps.size(), 1u);
    EXPECT_EQ(std::count(left.begin(), left.end(), liveTemps[0]), 1) << "the live writer's file must stay";

    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Get("lib.vfl"), "live");
    left = Names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lib.vfl", "lib.vfl.tmpshort", "other.vfl.tmpAbC123"}));
}

TEST_F(FileTest, ReplacedFileKeepsItsPermissions)
{
    Put("score.v3d", "alt");
    // Mode 0640; the replaced file must end with exactly this mode.
    fs::permissions(P("score.v3d"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(os::WriteFileAtomic(P("score.v3d").c_str(), "neu", 3));
    EXPECT_EQ(fs::status(P("score.v3d")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileTest, WriterReplacesTheFileALinkNamesAndKeepsTheLink)
{
    // A data file kept elsewhere and linked into the game's folder stays where it is.
    Put("elsewhere/score.v3d", "alt");
    fs::create_directories(P("data"));
    // A relative link, resolved from the link's own folder, data.
    fs::create_symlink("../elsewhere/score.v3d", P("data/score.v3d"));
    fs::create_symlink(P("data/score.v3d"), P("data/chain.v3d")); // absolute, to another link
    // Its target does not exist yet, so a write through it must create elsewhere/new.v3d.
    fs::create_symlink("../elsewhere/new.v3d", P("data/dangling.v3d"));
    // A link to itself, whose resolution never ends.
    fs::create_symlink("loop.v3d", P("data/loop.v3d"));
    struct Case
    {
        const char* written;
        const char* link;
        const char* target;
    };
    // Each write goes through the links to the final file and leaves the link itself in place;
    // chain.v3d passes two links, and Score.v3d first resolves to the link score.v3d by case.
    const Case cases[] = {
        {"data\\Score.v3d", "data/score.v3d", "elsewhere/score.v3d"},
        {"data\\chain.v3d", "data/chain.v3d", "elsewhere/score.v3d"},
        {"data\\dangling.v3d", "data/dangling.v3d", "elsewhere/new.v3d"},
    };
    for (const Case& c : cases)
    {
        // Each write stores its own path text, so a target's content tells which write reached it.
        ASSERT_TRUE(os::WriteFileAtomic(P(c.written).c_str(), c.written, std::strlen(c.written)))
            << c.written;
        EXPECT_TRUE(fs::is_symlink(P(c.link))) << c.written;
        EXPECT_EQ(Get(c.target), c.written);
    }
    // A write through the self-link fails.
    EXPECT_FALSE(os::WriteFileAtomic(P("data/loop.v3d").c_str(), "x", 1));
    // Both folders hold only links and new.v3d: no link became a regular file and no temporary
    // file stayed.
    EXPECT_EQ(Names("data"),
              (std::vector<std::string>{"chain.v3d", "dangling.v3d", "loop.v3d", "score.v3d"}));
    EXPECT_EQ(Names("elsewhere"), (std::vector<std::string>{"new.v3d", "score.v3d"}));
}

TEST_F(FileTest, WriterTakesAPathWithoutFolderInTheWorkingDirectory)
{
    Put("Score.v3d", "alt");
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    // Bare names with no folder: score.v3d finds Score.v3d in the working directory, and setup.v3d
    // is new; the results are checked only after the directory is set back.
    const bool replaced = os::WriteFileAtomic("score.v3d", "neu", 3);
    const bool created = os::WriteFileAtomic("setup.v3d", "s", 1);
    fs::current_path(previous);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(created);
    EXPECT_EQ(Get("Score.v3d"), "neu");
    EXPECT_EQ(Get("setup.v3d"), "s");
    // Replacing kept the on-disk spelling Score.v3d instead of adding a second file score.v3d.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Score.v3d", "setup.v3d"}));
}
