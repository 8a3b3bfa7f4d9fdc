// The log: line format, sharing of one file between logs, and the cases where nothing is written.

#include "foundation/CVLog.h"

#include "platform/os/Debug.h"
#include "tests/foundation/TestFiles.h"

#include <ctime>
#include <dirent.h>
#include <regex>

namespace
{

// Counts the entries in /proc/self/fd. The total also includes "." and ".." and the descriptor
// that opendir itself holds, so tests only compare counts taken with this function against each
// other, where those fixed extras cancel out.
int OpenDescriptors()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir))
        ++n;
    closedir(dir);
    return n;
}

// Formats a time as HH:MM:SS in local time, which is the stamp each log line must begin with.
std::string Stamp(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%H:%M:%S", &local);
    return text;
}

} // namespace

TEST(CVLog, WritesTimeStampedLinesEndingInCrLf)
{
    TempDir dir;
    CVLog log;
    ASSERT_TRUE(log.Open(dir.Path("vokLog.txt").c_str()));
    // The two reads of the clock bracket both Print calls, so each stamp must name a second within
    // [before, after].
    const std::time_t before = std::time(nullptr);
    log.Print("VEngine beendet");
    log.Print("");
    const std::time_t after = std::time(nullptr);

    // Read while the log is still open: each line is flushed by the time Print returns.
    const std::string text = ReadText(dir.Path("vokLog.txt"));
    std::smatch m;
    // The match must cover the whole file, so an empty text must still give a stamp, ": " and
    // CRLF.
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("(\\d\\d:\\d\\d:\\d\\d): VEngine beendet\r\n"
                                            "(\\d\\d:\\d\\d:\\d\\d): \r\n")))
        << text;
    for (int line = 1; line <= 2; ++line)
    {
        bool inWindow = false;
        // Every second in the window is tried, so a stamp still matches if the clock ticks over
        // between the two Print calls.
        for (std::time_t t = before; t <= after; ++t)
            inWindow = inWindow || m[line].str() == Stamp(t);
        EXPECT_TRUE(inWindow) << m[line].str();
    }
    log.Close();
}

TEST(CVLog, OpenTruncatesAnOldLog)
{
    TempDir dir;
    WriteBytes(dir.Path("log.txt"), {'a', 'l', 't'});
    CVLog log;
    ASSERT_TRUE(log.Open(dir.Path("log.txt").c_str()));
    log.Close();
    EXPECT_EQ(ReadText(dir.Path("log.txt")), "");
}

TEST(CVLog, PrintfFormatsAndCutsAt511Characters)
{
    TempDir dir;
    CVLog log;
    ASSERT_TRUE(log.Open(dir.Path("log.txt").c_str()));
    // The literal is split after \xf6 because a hex escape takes every hex digit that follows it,
    // and "ff" would otherwise become part of the escape.
    log.Printf("FEHLER in %s: Datei %s konnte nicht ge\xf6"
               "ffnet werden",
               "Load", "data\\level.vlv");
    log.Printf("%s", std::string(600, 'x').c_str());
    log.Close();

    const std::string text = ReadText(dir.Path("log.txt"));
    // split points just past the first CRLF, which is where the second line's stamp begins.
    const size_t split = text.find("\r\n") + 2;
    // Offset 10 skips the "HH:MM:SS: " stamp prefix.
    EXPECT_EQ(text.substr(10, split - 10), "FEHLER in Load: Datei data\\level.vlv konnte nicht ge\xf6"
                                           "ffnet werden\r\n");
    // Of the 600 x characters, only 511 reach the file, and the CRLF is still appended after them.
    EXPECT_EQ(text.substr(split + 10), std::string(511, 'x') + "\r\n");
}

TEST(CVLog, LogsWithoutAFileWriteNothingAndDoNotFail)
{
    TempDir dir;
    // A log that was never opened has no record, and Print, Printf and Close on it do nothing.
    CVLog never;
    never.Print("a");
    never.Printf("%d", 1);
    never.Close();
    EXPECT_EQ(never.GetShared(), nullptr);

    CVLog failed;
    // Open fails because the subfolder does not exist, yet it still leaves a record whose file is
    // null.
    EXPECT_FALSE(failed.Open(dir.Path("fehlt/log.txt").c_str()));
    ASSERT_NE(failed.GetShared(), nullptr);
    EXPECT_EQ(failed.GetShared()->file, nullptr);
    failed.Print("a");
    failed.Printf("%d", 1);
    failed.Close(); // frees the file-less record too (the leak checker watches)
    EXPECT_EQ(failed.GetShared(), nullptr);
    // Neither log created anything in the folder.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

TEST(CVLog, SharedFileClosesWithTheLastLog)
{
    TempDir dir;
    // The baseline is taken before any log opens, so later counts show exactly the descriptor held
    // by the shared file.
    const int descriptors = OpenDescriptors();
    CVLog engine, audio;
    ASSERT_TRUE(engine.Open(dir.Path("vokLog.txt").c_str()));
    ASSERT_TRUE(audio.Attach(engine.GetShared()));
    EXPECT_EQ(engine.GetShared()->refCount, 2);

    engine.Print("eins");
    engine.Close();
    // After engine closes, the descriptor stays open because audio still holds the record.
    EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    audio.Print("zwei");
    audio.Close();
    EXPECT_EQ(OpenDescriptors(), descriptors);

    const std::string text = ReadText(dir.Path("vokLog.txt"));
    EXPECT_NE(text.find(": eins\r\n"), std::string::npos);
    EXPECT_NE(text.find(": zwei\r\n"), std::string::npos);
}

TEST(CVLog, AttachClosesWhatTheLogHeld)
{
    TempDir dir;
    const int descriptors = OpenDescriptors();
    CVLog log;
    ASSERT_TRUE(log.Open(dir.Path("a.txt").c_str()));
    // Attach(nullptr) returns false but still releases the log's only reference, which frees the
    // record and closes a.txt.
    EXPECT_FALSE(log.Attach(nullptr));
    EXPECT_EQ(log.GetShared(), nullptr);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // Attaching to a record without a file shares it but reports false.
    CVLog noFile, other;
    EXPECT_FALSE(noFile.Open(dir.Path("fehlt/b.txt").c_str()));
    EXPECT_FALSE(other.Attach(noFile.GetShared()));
    EXPECT_EQ(noFile.GetShared()->refCount, 2);
    other.Close();
    noFile.Close();
}

// Attaching a log to the record it already shares changes nothing: its last holder must not free
// it on the way.
TEST(CVLog, AttachToTheRecordItHoldsKeepsIt)
{
    // The test runs once with log as the only holder and once with the record shared, since the
    // only-holder case is where releasing before re-attaching would free the record.
    for (bool shared : {false, true})
    {
        TempDir dir;
        const int descriptors = OpenDescriptors();
        CVLog log, other;
        ASSERT_TRUE(log.Open(dir.Path("vokLog.txt").c_str()));
        if (shared)
        {
            ASSERT_TRUE(other.Attach(log.GetShared()));
        }
        SLogFile* record = log.GetShared();

        EXPECT_TRUE(log.Attach(record)) << shared;
        EXPECT_EQ(log.GetShared(), record) << shared;
        EXPECT_EQ(record->refCount, shared ? 2 : 1);
        log.Print("weiter");
        log.Close();
        other.Close();
        // In the unshared pass, other was never attached, so its Close does nothing.
        EXPECT_EQ(OpenDescriptors(), descriptors) << "the last close closed the file";
        EXPECT_NE(ReadText(dir.Path("vokLog.txt")).find(": weiter\r\n"), std::string::npos);
    }
}

TEST(CVLog, DestroyingALogLeavesItsRecordAndFileOpen)
{
    TempDir dir;
    auto* engine = new CVLog;
    ASSERT_TRUE(engine->Open(dir.Path("vokLog.txt").c_str()));
    SLogFile* record = engine->GetShared();
    CVLog input;
    ASSERT_TRUE(input.Attach(record));
    // Deleting the log does not release its reference, so the count stays at 2 and the file stays
    // open.
    delete engine;

    EXPECT_EQ(record->refCount, 2);
    input.Print("noch offen");
    EXPECT_NE(ReadText(dir.Path("vokLog.txt")).find(": noch offen\r\n"), std::string::npos);
    // Without this decrement, input.Close would leave the count at 1 and the file open.
    --record->refCount; // give back the reference the destroyed log kept, so the file closes
    input.Close();
}

TEST(CVLog, EchoesEachTextToTheDebugOutputWhenAskedTo)
{
    TempDir dir;
    CVLog log;
    ASSERT_TRUE(log.Open(dir.Path("log.txt").c_str()));

    // When PELORA_DEBUG is set, Print also writes the text to stderr, preceded by a newline.
    setenv("PELORA_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    log.Print("Starting vok3D-Engine");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nStarting vok3D-Engine");

    unsetenv("PELORA_DEBUG");
    testing::internal::CaptureStderr();
    log.Print("still");
    os::OutputDebugString("still");
    // When the variable is unset, neither Print nor a direct OutputDebugString call writes
    // anything to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    log.Close();
}

TEST(CVLog, EngineLogsStartWithoutARecord)
{
    // This holds only as long as no test run before it opens or attaches these global logs.
    EXPECT_EQ(g_EngineLog.GetShared(), nullptr);
    EXPECT_EQ(g_AudioLog.GetShared(), nullptr);
    EXPECT_EQ(g_InputLog.GetShared(), nullptr);
}
