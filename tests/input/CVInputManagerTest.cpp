// The input manager on the input layer's test backend: scripted reads and the key records they
// leave, the log lines, and the calls that must not crash or leak.

#include "input/CVInputManager.h"

#include "foundation/CVLog.h"
#include "platform/input/Keys.h"
#include "platform/input/TestBackend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace Key = dinput::Key;

// The exact line the manager writes to the log when a read loses events; ScriptedReads counts how
// often it appears in the whole log and compares that with each case's overflowWarnings.
const char kOverflowWarning[] = "vokInput WARNUNG: Keyboard Buffer overflow!";

// Gives a non-null handle that is the same on every call, taken from the address of a
// function-local static; Init receives it as the window.
wnd::HWND FakeWindow()
{
    static int dummy;
    return reinterpret_cast<wnd::HWND>(&dummy);
}

// Reads in binary so the log's "\r\n" line ends reach the banner pattern unchanged.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts overlapping matches too, because each search resumes one character past the last hit:
// "aaa" holds "aa" twice.
int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class InputManagerTest : public ::testing::Test
{
protected:
    // The test backend must be selected before the manager exists. Every character of the test's
    // name that is not a letter or digit becomes '_', and the process id is added, so each test
    // and each parallel run writes its own log file.
    void SetUp() override
    {
        ASSERT_TRUE(dinput::SelectBackend(dinput::Backend::Test));
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        logPath = std::filesystem::temp_directory_path() /
                  ("pelora_input_" + std::to_string(getpid()) + "_" + name + ".txt");
        manager = std::make_unique<CVInputManager>();
        ASSERT_TRUE(engineLog.Open(logPath.c_str()));
    }

    // Release runs here even when a test has already released or restarted the manager, so a
    // second Release must be harmless. The log is closed before its file is removed.
    void TearDown() override
    {
        manager->Release();
        engineLog.Close();
        std::filesystem::remove(logPath);
    }

    // The game's start: some keys are fetched before Init, others after.
    void Start(int keyboardBufferSize, int mouseBufferSize = 8)
    {
        // Up and Return are fetched before Init and Escape after it, so both orders are exercised;
        // the tests keep these pointers across Release and a new Start.
        up = manager->GetKey(Key::Up);
        ret = manager->GetKey(Key::Return);
        ASSERT_EQ(
            manager->Init(nullptr, FakeWindow(), engineLog.GetShared(), keyboardBufferSize, mouseBufferSize),
            1);
        escape = manager->GetKey(Key::Escape);
    }

    // Rereads the file on every call, so it shows everything logged up to that point.
    std::string Log() const { return ReadFile(logPath); }

    std::filesystem::path logPath;
    CVLog engineLog;
    std::unique_ptr<CVInputManager> manager;
    // Each points into manager->keys once Start has run; null before that.
    SKeyState* up = nullptr;
    SKeyState* ret = nullptr;
    SKeyState* escape = nullptr;
};

// ---- scripted reads ----

enum class Act
{
    Down,
    Up,
    LoseEvents, // events lost since the last read
    // FocusOut and FocusIn take the keyboard away from the window and give it back; while it is
    // away, Update returns 0.
    FocusOut,
    FocusIn,
};

// Only Down and Up use code; the other acts leave it 0.
struct Action
{
    Act act;
    uint8_t code = 0;
};

// The expected down, pressed and released fields of the key's record right after the step's
// Update.
struct KeyExpect
{
    uint8_t code;
    uint8_t down, pressed, released;
};

// One round: the actions are fed to the backend in order, then a single Update runs, and its
// return value and the listed records are checked.
struct Step
{
    std::vector<Action> before; // what happens before the update
    int result;                 // of Update
    std::vector<KeyExpect> keys;
};

// bufferSize is Init's keyboard buffer size; overflowWarnings counts warning lines over all steps
// together.
struct ReadCase
{
    const char* name;
    int bufferSize;
    std::vector<Step> steps;
    int overflowWarnings;
};

Action Dn(uint8_t code)
{
    return {Act::Down, code};
}
Action Up(uint8_t code)
{
    return {Act::Up, code};
}

// Traces: with a buffer of 4, five events overflow, so nothing is applied; Up and Return were not
// held, so released stays 0, and the next read applies Escape. With 16, ten events are waiting,
// yet the first Update applies only eight (Up's four press/release pairs, ending released), and
// Return and Escape arrive on the second. With 8, Return is pressed and released in one read, so
// it ends with released set.
const ReadCase kReadCases[] = {
    {"press",
     8,
     {{{Dn(Key::Up)}, 1, {{Key::Up, 1, 1, 0}}}, //
      {{}, 1, {{Key::Up, 1, 0, 0}}}},
     0},
    {"release",
     8,
     {{{Dn(Key::Up)}, 1, {{Key::Up, 1, 1, 0}}},
      {{Up(Key::Up)}, 1, {{Key::Up, 0, 0, 1}}},
      {{}, 1, {{Key::Up, 0, 0, 0}}}},
     0},
    {"press and release in one read",
     8,
     {{{Dn(Key::Up), Up(Key::Up)}, 1, {{Key::Up, 0, 0, 1}}}, //
      {{}, 1, {{Key::Up, 0, 0, 0}}}},
     0},
    {"the last event of each key decides",
     8,
     {{{Dn(Key::Up), Dn(Key::Return), Up(Key::Up), Dn(Key::Up)},
       1,
       {{Key::Up, 1, 1, 0}, {Key::Return, 1, 1, 0}}}},
     0},
    {"an unwatched key changes nothing",
     8,
     {{{Dn(Key::A), Dn(Key::Escape)}, 1, {{Key::A, 0, 0, 0}, {Key::Escape, 1, 1, 0}}},
      {{Up(Key::A)}, 1, {{Key::A, 0, 0, 0}, {Key::Escape, 1, 0, 0}}}},
     0},
    {"overflow releases the held keys and applies nothing of that read",
     8,
     {{{Dn(Key::Up), Dn(Key::Return)}, 1, {{Key::Up, 1, 1, 0}, {Key::Return, 1, 1, 0}}},
      {{{Act::LoseEvents}, Dn(Key::Escape)},
       1,
       {{Key::Up, 0, 0, 1}, {Key::Return, 0, 0, 1}, {Key::Escape, 0, 0, 0}}},
      {{}, 1, {{Key::Up, 0, 0, 0}, {Key::Return, 0, 0, 0}, {Key::Escape, 0, 0, 0}}}},
     1},
    {"the game's buffer of 8 holds eight changes",
     8,
     {{{Dn(Key::Up), Dn(Key::Return), Dn(Key::Escape), Up(Key::Up), Up(Key::Return), Dn(Key::Up),
        Up(Key::Escape), Dn(Key::Escape)},
       1,
       {{Key::Up, 1, 1, 0}, {Key::Return, 0, 0, 1}, {Key::Escape, 1, 1, 0}}}},
     0},
    {"a full buffer overflows",
     4,
     {{{Dn(Key::Up), Up(Key::Up), Dn(Key::Up), Dn(Key::Return), Up(Key::Return)},
       1,
       {{Key::Up, 0, 0, 0}, {Key::Return, 0, 0, 0}}},
      {{Dn(Key::Escape)}, 1, {{Key::Escape, 1, 1, 0}}}},
     1},
    {"events beyond one read wait for the next update",
     16,
     {{{Dn(Key::Up), Up(Key::Up), Dn(Key::Up), Up(Key::Up), Dn(Key::Up), Up(Key::Up), Dn(Key::Up),
        Up(Key::Up), Dn(Key::Return), Dn(Key::Escape)},
       1,
       {{Key::Up, 0, 0, 1}, {Key::Return, 0, 0, 0}, {Key::Escape, 0, 0, 0}}},
      {{}, 1, {{Key::Up, 0, 0, 0}, {Key::Return, 1, 1, 0}, {Key::Escape, 1, 1, 0}}}},
     0},
    {"focus loss and regain",
     8,
     {{{Dn(Key::Up)}, 1, {{Key::Up, 1, 1, 0}}},
      {{{Act::FocusOut}}, 1, {{Key::Up, 0, 0, 1}}},
      {{Dn(Key::Up)}, 0, {{Key::Up, 0, 0, 0}}}, // another application has the keyboard
      {{{Act::FocusIn}}, 1, {{Key::Up, 0, 0, 0}}},
      {{Dn(Key::Up)}, 1, {{Key::Up, 1, 1, 0}}}},
     0},
};

// Each ReadCase runs on a fresh fixture: a new manager and its own log file.
class ScriptedReads : public InputManagerTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ScriptedReads, KeyRecordsFollowTheEvents)
{
    const ReadCase& c = GetParam();
    Start(c.bufferSize);
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const Step& step = c.steps[i];
        for (const Action& a : step.before)
        {
            switch (a.act)
            {
            case Act::Down:
                dinput::test::Key(a.code, true);
                break;
            case Act::Up:
                dinput::test::Key(a.code, false);
                break;
            case Act::LoseEvents:
                dinput::test::LoseEvents();
                break;
            case Act::FocusOut:
                dinput::test::SetFocus(false);
                break;
            case Act::FocusIn:
                dinput::test::SetFocus(true);
                break;
            }
        }
        // The step index in the message points to the failing round of a multi-step case.
        EXPECT_EQ(manager->Update(), step.result) << "update " << i;
        for (const KeyExpect& k : step.keys)
        {
            // Records are indexed directly by key code; an unwatched key such as A keeps its
            // zeroed record.
            const SKeyState& s = manager->keys[k.code];
            EXPECT_EQ(s.down, k.down) << "update " << i << ", key " << int(k.code);
            EXPECT_EQ(s.pressed, k.pressed) << "update " << i << ", key " << int(k.code);
            EXPECT_EQ(s.released, k.released) << "update " << i << ", key " << int(k.code);
        }
    }
    // Counted only after all steps, so a case expects the total number of warnings.
    EXPECT_EQ(CountOf(Log(), kOverflowWarning), c.overflowWarnings);
}

// Parameter names may hold only letters, digits and '_', so "the game's buffer of 8" becomes
// "the_game_s_buffer_of_8"; the cases' names stay distinct after this.
INSTANTIATE_TEST_SUITE_P(InputManager, ScriptedReads, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- key records ----

TEST_F(InputManagerTest, GetKeyHandsOutOneRecordPerKeyAndRefusesOtherCodes)
{
    // GetKey works before Init and hands out keys[code] itself; Key::Up is code 0xC8. Asking again
    // returns the same record without raising watchedCount. 255 is accepted, while 256, 1000 and
    // -1 give null and leave the count alone, as does WatchKey(nullptr).
    SKeyState* first = manager->GetKey(Key::Up);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->GetKey(Key::Up), first);
    EXPECT_EQ(first, &manager->keys[0xC8]);
    EXPECT_EQ(first->watched, 1);
    EXPECT_EQ(manager->watchedCount, 1);
    ASSERT_NE(manager->GetKey(255), nullptr);
    EXPECT_EQ(manager->watchedCount, 2);

    for (int code : {256, 1000, -1})
        EXPECT_EQ(manager->GetKey(code), nullptr) << code;
    EXPECT_EQ(manager->watchedCount, 2);
    manager->WatchKey(nullptr);
    EXPECT_EQ(manager->watchedCount, 2);
}

TEST_F(InputManagerTest, ManyWatchedKeysKeepTheirEdges)
{
    // The watch list grows one key at a time; every key on it must be reached.
    Start(64);
    // 48 more codes join the three from Start, so S and W are watched among many keys. The second
    // Update has no events: pressed must fall back to 0 while down stays 1.
    for (int code = 0x10; code < 0x40; ++code)
        manager->GetKey(code);
    dinput::test::Key(Key::S, true);
    dinput::test::Key(Key::W, true);
    manager->Update();
    manager->Update();
    EXPECT_EQ(manager->keys[Key::S].pressed, 0);
    EXPECT_EQ(manager->keys[Key::W].pressed, 0);
    EXPECT_EQ(manager->keys[Key::W].down, 1);
}

// A release and a new start (a second run of the game in one process): the key pressed in the
// last frame before the release was left watched but off the new watch list, so it stayed
// "pressed" in every frame of the new run.
TEST_F(InputManagerTest, AReleaseAndANewStartForgetThePressedKeys)
{
    Start(64);
    dinput::test::Key(Key::Return, true);
    manager->Update();
    ASSERT_EQ(ret->pressed, 1);
    // Released in the same frame that set pressed.
    manager->Release();

    // Start fetches Up and Return again, which yields the same records, before the new Init.
    Start(64);
    manager->Update(); // nothing new: the old press has ended
    EXPECT_EQ(ret->pressed, 0);
    // The backend still holds Return down, so it is released and pressed again to give a fresh
    // edge.
    dinput::test::Key(Key::Return, false);
    dinput::test::Key(Key::Return, true);
    manager->Update();
    EXPECT_EQ(ret->pressed, 1);
    manager->Update();
    EXPECT_EQ(ret->pressed, 0) << "the new watch list holds the key again";
    EXPECT_EQ(ret->down, 1);
}

// A key still held at the release: the next start cannot read its release any more, so it must
// not begin held.
TEST_F(InputManagerTest, AKeyHeldAtTheReleaseIsUpInTheNextStart)
{
    Start(8);
    // Watched only in this start, so after Release it shows how an unwatched leftover is cleared.
    SKeyState* a = manager->GetKey(Key::A); // this start's only: the next one does not ask for it
    dinput::test::Key(Key::Up, true);
    dinput::test::Key(Key::A, true);
    manager->Update();
    ASSERT_EQ(up->down, 1);
    ASSERT_EQ(a->down, 1);
    manager->Release();
    // Release zeroes all four fields, watched included.
    EXPECT_EQ((std::vector<int>{a->down, a->pressed, a->released, a->watched}),
              (std::vector<int>{0, 0, 0, 0}));

    Start(8);
    manager->Update();
    EXPECT_EQ((std::vector<int>{up->down, up->pressed, up->released}), (std::vector<int>{0, 0, 0}));
    dinput::test::Key(Key::Up, true);
    manager->Update();
    EXPECT_EQ((std::vector<int>{up->down, up->pressed, up->released}), (std::vector<int>{1, 1, 0}));
}

// ---- log ----

TEST_F(InputManagerTest, InitWritesTheBannerAndSharesTheEngineLog)
{
    Start(8);
    // The manager holds its own share of the engine log next to engineLog's, so the count is 2;
    // Release drops it back to 1.
    EXPECT_EQ(engineLog.GetShared()->refCount, 2);
    // The whole log must be exactly one banner line: a time stamp, then a date such as "Mar  5
    // 2024" with its day padded by a space, a time, "Release" and "\r\n".
    const std::regex banner(
        "^\\d\\d:\\d\\d:\\d\\d: Starting vokInput-Engine, Version: [A-Z][a-z]{2} [ \\d]\\d \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d Release\r\n$");
    EXPECT_TRUE(std::regex_match(Log(), banner)) << Log();

    manager->Release();
    EXPECT_EQ(engineLog.GetShared()->refCount, 1);
}

TEST_F(InputManagerTest, ASecondInitIsRefusedAndLeaksNothing)
{
    // A second Init returns 0, logs the refusal once, still writes a second banner, and keeps no
    // extra share of the log.
    Start(8);
    // Another size on the second call: its buffers replace the first ones.
    EXPECT_EQ(manager->Init(nullptr, FakeWindow(), engineLog.GetShared(), 16, 4), 0);
    EXPECT_EQ(CountOf(Log(), "CVInputManager::Init(): DirectInput bereits initialisiert!"), 1);
    EXPECT_EQ(CountOf(Log(), "Starting vokInput-Engine"), 2);
    EXPECT_EQ(engineLog.GetShared()->refCount, 2);

    // The first devices still work.
    dinput::test::Key(Key::Up, true);
    EXPECT_EQ(manager->Update(), 1);
    EXPECT_EQ(up->pressed, 1);
}

TEST_F(InputManagerTest, WithoutARecordTheInputEngineOpensItsOwnLog)
{
    // Without a shared log, the input engine writes vokInputLog.txt in the current folder, so the
    // test works in a private folder and then goes back and deletes it.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path dir = logPath.string() + ".dir";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    EXPECT_EQ(manager->Init(nullptr, FakeWindow(), nullptr, 8, 8), 1);
    manager->Release(); // closes the file
    const std::string text = ReadFile(dir / "vokInputLog.txt");
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(CountOf(text, "Starting vokInput-Engine"), 1);
    // The engine's own log took no share of engineLog.
    EXPECT_EQ(engineLog.GetShared()->refCount, 1);
}

// ---- calls that must not crash ----

TEST_F(InputManagerTest, UpdateWithoutAKeyboardDoesNothing)
{
    // Before Init, Update returns 1 and leaves the record untouched even though the backend has a
    // key down.
    SKeyState* key = manager->GetKey(Key::Up);
    dinput::test::Key(Key::Up, true);
    EXPECT_EQ(manager->Update(), 1); // never started
    EXPECT_EQ(key->down, 0);

    ASSERT_EQ(manager->Init(nullptr, FakeWindow(), engineLog.GetShared(), 8, 8), 1);
    dinput::test::Key(Key::Up, true);
    EXPECT_EQ(manager->Update(), 1);
    EXPECT_EQ(key->pressed, 1);
    manager->Release();
    // After Release there is no keyboard again: Update returns 1 and pressed stays at the 0 that
    // Release set.
    EXPECT_EQ(manager->Update(), 1); // after the release
    EXPECT_EQ(key->pressed, 0);      // as the release left it
}

TEST_F(InputManagerTest, SmallOrOddBufferSizesNeverOverrunTheRead)
{
    // A local manager per case, so each Init is a first one; the fixture's manager is never
    // started here.
    struct Case
    {
        int keyboard;
        int mouse;
        uint8_t pressed; // after one key-down event
    };
    // The buffer holds as many events as its size; 0 means no buffered reads at all.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {7, 8, 1}, {-1, -5, 1}};
    for (const Case& c : cases)
    {
        CVInputManager local;
        SKeyState* key = local.GetKey(Key::Up);
        ASSERT_EQ(local.Init(nullptr, FakeWindow(), engineLog.GetShared(), c.keyboard, c.mouse), 1)
            << c.keyboard;
        dinput::test::Key(Key::Up, true);
        EXPECT_EQ(local.Update(), 1) << c.keyboard;
        EXPECT_EQ(key->pressed, c.pressed) << c.keyboard;
        // Eight alternating events are more than buffers of 1, 2 or 7 hold, so the next Update
        // reads a full buffer without running past it.
        for (int i = 0; i < 8; ++i)
            dinput::test::Key(Key::Up, i % 2 == 1);
        local.Update();
        local.Release();
    }
}

} // namespace
