/*
 * These tests drive the scripted window backend through the wnd message API. Each test posts
 * messages or scripts input (keys, text, focus changes, close requests), pumps the queue with
 * PeekMessage or GetMessage, and checks order, filtering, translation, dispatch and window
 * destruction. The ScriptedWindow fixture supplies `window`, TakeAll, and SeenMessages, the list
 * of messages that reached window procedures. Scripted input only becomes messages, and only
 * reaches the keyboard sink and focus listeners, when the queue is looked at.
 */
#include "ScriptedFixture.h"

#include "platform/os/LastError.h"
#include "platform/wnd/KeyboardSink.h"
#include "platform/wnd/ScriptedBackend.h"

#include <SDL_scancode.h>

namespace
{

using wndtest::ScriptedWindow;
using wndtest::SeenMessages;
namespace Message = wnd::Message;

// NoRemove returns the head and leaves it queued, so two peeks both see KeyDown. Remove then
// yields messages in post order, thread message last, and returns false once the queue is empty.
TEST_F(ScriptedWindow, MessagesComeOutInOrderOneAtATimeAndPeekingLeavesThemQueued)
{
    wnd::PostMessage(window, Message::KeyDown, 'A', 1);
    wnd::PostMessage(window, Message::Char, 'a', 1);
    wnd::PostMessage(nullptr, 0x8001, 7, 0); // a thread message

    wnd::Msg msg{};
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove));
    EXPECT_EQ(msg.message, Message::KeyDown);
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove));
    EXPECT_EQ(msg.message, Message::KeyDown); // still the first

    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, Message::KeyDown);
    EXPECT_EQ(msg.wParam, 'A');
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.message, Message::Char);
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, 0x8001u);
    EXPECT_FALSE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
}

TEST_F(ScriptedWindow, FiltersSelectByWindowAndMessageRange)
{
    wnd::PostMessage(nullptr, 0x8001, 0, 0);
    wnd::PostMessage(window, Message::Char, 'x', 0);
    wnd::PostMessage(window, Message::KeyDown, 'X', 0);

    wnd::Msg msg{};
    // Filtering by window leaves the thread message queued rather than discarding it.
    ASSERT_TRUE(wnd::PeekMessage(&msg, window, 0, 0, wnd::PeekFlags::Remove)); // skips the thread message
    EXPECT_EQ(msg.message, Message::Char);
    // The range KeyDown..KeyUp skips 0x8001 at the head and takes the KeyDown behind it.
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, Message::KeyDown, Message::KeyUp, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.message, Message::KeyDown);
    // Only the thread message is left, and the window filter excludes it, so nothing matches.
    EXPECT_FALSE(wnd::PeekMessage(&msg, window, 0, 0, wnd::PeekFlags::Remove));
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.message, 0x8001u);
}

// Quit is held back until every other message is gone, even the Char posted after the first quit.
// The two quit requests collapse into one Quit whose wParam is 5, the later code.
TEST_F(ScriptedWindow, QuitComesAfterTheOtherMessagesOnceWithTheLastCode)
{
    wnd::PostQuitMessage(3);
    wnd::PostMessage(window, Message::Char, 'a', 0);
    wnd::PostQuitMessage(5);

    wnd::Msg msg{};
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove));
    EXPECT_EQ(msg.message, Message::Char);
    // GetMessage returns 1 for an ordinary message and 0 for Quit, mirroring the Win32 contract.
    EXPECT_EQ(wnd::GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, Message::Char);

    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove)); // the drain loop's look
    EXPECT_EQ(msg.message, Message::Quit);
    EXPECT_EQ(wnd::GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, Message::Quit);
    EXPECT_EQ(msg.wParam, 5u);
    // Once Quit has been taken, the queue stays empty.
    EXPECT_FALSE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove));
    EXPECT_EQ(wnd::GetMessage(&msg, nullptr, 0, 0), -1); // nothing can ever arrive here
    // A null Msg pointer also gets -1.
    EXPECT_EQ(wnd::GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(ScriptedWindow, ControlKeysTranslateToCharsThatComeNext)
{
    struct Case
    {
        int scancode;
        wnd::WPARAM virtualKey;
        int charCode; // -1: no Char
    };
    // Only the five control keys yield a Char, with their ASCII code. The keypad Enter maps to the
    // same Return key as the main one. F12 is the twelfth function key, so F1 + 11.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, wnd::VirtualKey::Back, 8},
        {SDL_SCANCODE_TAB, wnd::VirtualKey::Tab, 9},
        {SDL_SCANCODE_RETURN, wnd::VirtualKey::Return, 13},
        {SDL_SCANCODE_KP_ENTER, wnd::VirtualKey::Return, 13},
        {SDL_SCANCODE_ESCAPE, wnd::VirtualKey::Escape, 27},
        {SDL_SCANCODE_A, 'A', -1}, // printable: its Char comes from text input
        {SDL_SCANCODE_SPACE, wnd::VirtualKey::Space, -1},
        {SDL_SCANCODE_7, '7', -1},
        {SDL_SCANCODE_UP, wnd::VirtualKey::Up, -1},
        {SDL_SCANCODE_F12, wnd::VirtualKey::F1 + 11, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scancode);
        wnd::scripted::QueueKey(c.scancode, true);
        wnd::Msg key{};
        ASSERT_TRUE(wnd::PeekMessage(&key, nullptr, 0, 0, wnd::PeekFlags::Remove));
        EXPECT_EQ(key.message, Message::KeyDown);
        EXPECT_EQ(key.wParam, c.virtualKey);
        // A fresh press has neither the previously-down nor the transition-up bit set.
        EXPECT_EQ(key.lParam & (wnd::kKeyPreviouslyDown | wnd::kKeyTransitionUp), 0);

        wnd::PostMessage(window, 0x8001, 0, 0); // already waiting behind the key
        // TranslateMessage returns true only when it queued a Char.
        EXPECT_EQ(wnd::TranslateMessage(&key), c.charCode >= 0);
        wnd::Msg next{};
        ASSERT_TRUE(wnd::PeekMessage(&next, nullptr, 0, 0, wnd::PeekFlags::Remove));
        // The Char must come out before 0x8001, which was posted first, so translation places it
        // at the head of the queue.
        if (c.charCode >= 0)
        {
            EXPECT_EQ(next.message, Message::Char);
            EXPECT_EQ(next.wParam, static_cast<wnd::WPARAM>(c.charCode));
            ASSERT_TRUE(wnd::PeekMessage(&next, nullptr, 0, 0, wnd::PeekFlags::Remove));
        }
        EXPECT_EQ(next.message, 0x8001u);
    }

    // Releases and repeats: KeyUp is never translated; a held Backspace repeats its Char.
    wnd::scripted::QueueKey(SDL_SCANCODE_BACKSPACE, true, true);
    wnd::scripted::QueueKey(SDL_SCANCODE_BACKSPACE, false);
    const auto msgs = TakeAll();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_NE(msgs[0].lParam & wnd::kKeyPreviouslyDown, 0);
    EXPECT_TRUE(wnd::TranslateMessage(&msgs[0]));
    EXPECT_EQ(msgs[1].message, Message::KeyUp);
    EXPECT_NE(msgs[1].lParam & wnd::kKeyTransitionUp, 0);
    EXPECT_FALSE(wnd::TranslateMessage(&msgs[1]));
}

// Text input is converted from UTF-8 to Windows-1252, one Char per byte. For example, the
// three-byte euro sign becomes the single Char 0x80. Characters with no Windows-1252 byte are
// dropped silently.
TEST_F(ScriptedWindow, TextInputGivesOneCharPerWindows1252Byte)
{
    struct Case
    {
        const char* utf8;
        std::vector<wnd::WPARAM> chars;
    };
    const Case cases[] = {
        {"\xC3\xA4", {0xE4}}, // ä
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         {'G', 'r', 0xF6, 0xDF, 'e'}},        // Größe
        {"\xE2\x82\xAC 1", {0x80, ' ', '1'}}, // € 1
        {"a\xF0\x9F\x98\x80"
         "b",
         {'a', 'b'}}, // the emoji has no byte
        {"\xE4\xB8\xAD", {}},
    };
    for (const Case& c : cases)
    {
        wnd::scripted::QueueText(c.utf8);
        std::vector<wnd::WPARAM> got;
        for (const wnd::Msg& m : TakeAll())
        {
            EXPECT_EQ(m.message, Message::Char);
            EXPECT_EQ(m.hwnd, window);
            got.push_back(m.wParam);
        }
        EXPECT_EQ(got, c.chars) << c.utf8;
    }
}

TEST_F(ScriptedWindow, CloseDispatchedToDefWindowProcDestroysTheWindow)
{
    wnd::PostMessage(window, Message::Char, 'z', 0); // dropped with the window
    wnd::scripted::QueueClose(window);

    // The engine's loop: one message per pass, translated and dispatched.
    for (int pass = 0; pass < 2; ++pass)
    {
        wnd::Msg msg{};
        ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
        wnd::TranslateMessage(&msg);
        wnd::DispatchMessage(&msg);
    }
    const auto& seen = SeenMessages();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, Message::Char);
    EXPECT_EQ(seen[1].message, Message::Close);
    EXPECT_EQ(seen[2].message, Message::Destroy);
    EXPECT_EQ(seen[2].hwnd, window);
    EXPECT_FALSE(wnd::IsWindow(window));
    EXPECT_FALSE(wnd::HasFocus());

    wnd::Msg msg{};
    EXPECT_EQ(wnd::GetMessage(&msg, nullptr, 0, 0), 0); // the posted quit
}

TEST_F(ScriptedWindow, MessagesForADestroyedWindowAreDroppedAndItsHandleRefused)
{
    wnd::PostMessage(window, Message::Char, 'a', 0);
    wnd::Msg stale{window, Message::Char, 'b', 0};
    // DestroyWindow sends Destroy straight to the procedure, drops the window's queued messages
    // and posts Quit.
    ASSERT_TRUE(wnd::DestroyWindow(window));
    ASSERT_EQ(SeenMessages().size(), 1u); // Destroy only
    EXPECT_FALSE(wnd::DestroyWindow(window));
    // A second destroy fails and sets the last error to the invalid-handle code.
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::InvalidWindowHandle);

    wnd::Msg msg{};
    EXPECT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
    EXPECT_EQ(msg.message, Message::Quit); // the char went with the window
    // Dispatching a Msg that names the dead window returns 0 without reaching any procedure;
    // SeenMessages stays at one entry.
    EXPECT_EQ(wnd::DispatchMessage(&stale), 0);
    EXPECT_FALSE(wnd::PostMessage(window, Message::Char, 'c', 0));
    EXPECT_FALSE(wnd::TranslateMessage(&stale));
    wnd::Rect r{};
    EXPECT_FALSE(wnd::GetClientRect(window, &r));
    EXPECT_EQ(SeenMessages().size(), 1u);
    // Scripted close and text aimed at a destroyed window produce no messages.
    wnd::scripted::QueueClose(window);
    wnd::scripted::QueueText("x");
    EXPECT_FALSE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove));
}

// Records every message it receives. During Destroy it calls DestroyWindow on the same handle,
// which must fail rather than recurse.
wnd::LRESULT DestroyAgainProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    SeenMessages().push_back({hwnd, message, wParam});
    if (message == Message::Destroy)
    {
        EXPECT_FALSE(wnd::DestroyWindow(hwnd)); // already on its way out
    }
    return 0;
}

// Registers the class as "again" and creates it as "AGAIN". Destroying this second window must
// leave the fixture's window alive.
TEST_F(ScriptedWindow, DestroyWindowFromInsideDestroyDoesNotRecurse)
{
    wnd::WndClassEx wc{};
    wc.wndProc = DestroyAgainProc;
    wc.className = "again";
    ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
    wnd::HWND other = wnd::CreateWindowEx(0, "AGAIN", "", 0, 0, 0, 10, 10); // class names ignore case
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(wnd::DestroyWindow(other));
    // The single entry is the one Destroy, so the nested DestroyWindow sent nothing.
    EXPECT_EQ(SeenMessages().size(), 1u);
    EXPECT_TRUE(wnd::IsWindow(window));
}

// Collects callback arguments through the void* user pointer; OnKey appends key events and OnFocus
// appends focus states.
struct KeyLog
{
    std::vector<wnd::KeyEvent> keys;
    std::vector<bool> focus;
};

void OnKey(void* user, const wnd::KeyEvent& e)
{
    static_cast<KeyLog*>(user)->keys.push_back(e);
}

void OnFocus(void* user, bool focused)
{
    static_cast<KeyLog*>(user)->focus.push_back(focused);
}

// Queued key events reach the sink only when the queue is looked at.
TEST_F(ScriptedWindow, KeyboardSinkGetsEveryKeyWhenTheQueueIsLookedAtNotWhenMessagesAreTaken)
{
    KeyLog log;
    wnd::SetKeyboardSink(OnKey, &log);
    wnd::scripted::QueueKey(SDL_SCANCODE_UP, true);
    wnd::scripted::QueueKey(SDL_SCANCODE_UP, true, true);
    wnd::scripted::QueueKey(SDL_SCANCODE_UP, false);
    EXPECT_TRUE(log.keys.empty()); // nothing before the pump

    wnd::Msg msg{};
    ASSERT_TRUE(wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove)); // one message per pass
    // One Remove peek delivers all three events to the sink, though only one message was taken.
    ASSERT_EQ(log.keys.size(), 3u);
    EXPECT_EQ(log.keys[0].sdlScancode, SDL_SCANCODE_UP);
    EXPECT_TRUE(log.keys[0].down);
    EXPECT_FALSE(log.keys[0].repeat);
    EXPECT_TRUE(log.keys[1].repeat);
    EXPECT_FALSE(log.keys[2].down);

    // Clearing the sink with nulls stops delivery, so the later A press is not logged.
    wnd::SetKeyboardSink(nullptr, nullptr);
    wnd::scripted::QueueKey(SDL_SCANCODE_A, true);
    wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove);
    EXPECT_EQ(log.keys.size(), 3u);
}

// Each focus change becomes a KillFocus or SetFocus message and one listener call.
TEST_F(ScriptedWindow, FocusChangesReachListenersAndTheWindow)
{
    KeyLog log;
    EXPECT_TRUE(wnd::HasFocus()); // a scripted window starts focused
    wnd::AddFocusListener(OnFocus, &log);

    wnd::scripted::QueueFocus(window, false);
    wnd::scripted::QueueFocus(window, true);
    const auto msgs = TakeAll();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, Message::KillFocus);
    EXPECT_EQ(msgs[1].message, Message::SetFocus);
    EXPECT_EQ(log.focus, (std::vector<bool>{false, true}));

    wnd::scripted::QueueFocus(window, false);
    wnd::Msg msg{};
    // HasFocus reflects the change as soon as the queue is looked at, without removing the
    // message.
    wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove);
    EXPECT_FALSE(wnd::HasFocus());
    wnd::RemoveFocusListener(OnFocus, &log);
    wnd::scripted::QueueFocus(window, true);
    wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove);
    EXPECT_TRUE(wnd::HasFocus());
    // The listener was removed before the last focus gain, so only three entries were logged.
    EXPECT_EQ(log.focus, (std::vector<bool>{false, true, false}));
}

TEST_F(ScriptedWindow, ListenersHearTheWindowGoAndComeBack)
{
    KeyLog log;
    wnd::AddFocusListener(OnFocus, &log);
    // Destroying the focused window reports focus lost to listeners. Creating a visible window of
    // the engine class reports focus gained.
    wnd::DestroyWindow(window);
    wnd::HWND again =
        wnd::CreateWindowEx(0, "vok3DEngineWindowClass", nullptr, wnd::WindowStyle::Visible, 0, 0, 1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.focus, (std::vector<bool>{false, true}));
    wnd::RemoveFocusListener(OnFocus, &log);
}

} // namespace
