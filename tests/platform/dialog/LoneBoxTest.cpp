// A message box owned by a window of the program (the game's error box) shows from the dialog
// process, a fresh program image of the helper, and stays over that window; when the helper
// cannot start it shows in this process. Under the virtual display, with a real SDL window.

#include <SDL.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dialog/Dialog.h"
#include "platform/dialog/detail/GtkHost.h"
#include "platform/dialog/detail/ProcessHost.h"
#include "platform/dialog/detail/ToolkitScript.h"
#include "platform/msgbox/WindowMessageBox.h"
#include "platform/os/MessageBox.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"
#include "platform/wnd/WndNative.h"
#include "tests/support/CallWatchdog.h"
#include "tests/support/DialogHosts.h"
#include "tests/support/Display.h"

namespace
{

std::string g_StartedImage; // the dialog process's executable, read as it started
int g_BoxPid = 0;

// readlink does not terminate its buffer, so the string is built from the returned length, with
// one byte of the buffer held back. A failed read (-1) or an empty link gives an empty string.
std::string LinkOf(const std::string& path)
{
    char target[4096];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : "";
}

// Window procedure that passes every message to the default handling; the tests need only a real
// window to own the box, not any behaviour of it.
wnd::LRESULT PlainProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

class LoneBoxTest : public ::testing::Test
{
protected:
    // Goes on only when SDL started with the x11 driver, because the box's parent is later
    // compared by X11 window id. Shutdown runs before PELORA_NO_DISPLAY so a half-started backend
    // is not left behind.
    void SetUp() override
    {
        const bool started = wnd::Init(wnd::Backend::Sdl);
        const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
        if (!driver || std::strcmp(driver, "x11") != 0)
        {
            wnd::Shutdown();
            PELORA_NO_DISPLAY() << "needs an X display (run under xvfb-run)";
        }
        wnd::WndClassEx wc{};
        wc.wndProc = PlainProc;
        wc.className = "vok3DEngineWindowClass";
        ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
        m_Window = wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "Spiel", wnd::WindowStyle::Visible, 0, 0,
                                       320, 240);
        ASSERT_NE(nullptr, m_Window);
        // A zero X11 id would leave nothing to compare the reported parent against in the first
        // test.
        ASSERT_NE(0u, wnd::GetX11Window(m_Window));
        // The globals outlive each test, so they are reset here; a g_BoxPid of zero afterwards
        // means no dialog process was started.
        g_StartedImage.clear();
        g_BoxPid = 0;
        // The observer must be a plain function pointer: the unary plus converts the captureless
        // lambda, which is why it writes to globals. It reads /proc/<pid>/exe at start time, while
        // the process still exists.
        dlg::detail::SetStartObserver(+[](int pid)
                                      {
                                          g_BoxPid = pid;
                                          g_StartedImage = LinkOf("/proc/" + std::to_string(pid) + "/exe");
                                      });
        // Script reports and host notes are emptied so each test compares only what it caused
        // itself.
        dlg::detail::ScriptReports().clear();
        dlg::TakeHostNotes();
    }
    // Observer, process script and dialog program go back to their defaults so a later test starts
    // from the real helper.
    void TearDown() override
    {
        dlg::detail::SetStartObserver(nullptr);
        dlg::detail::SetDialogProcessScript({});
        dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
        if (m_Window)
            wnd::DestroyWindow(m_Window);
        wnd::Shutdown();
    }

    // Shows the box owned by m_Window with caption Fehler and style 0, under a CallWatchdog
    // labelled for this call, and returns the box's answer.
    int ShowErrorBox()
    {
        CallWatchdog watchdog("the window's message box", 60);
        return dlg::MessageBox(m_Window,
                               "Die Datei data\\level.vlv fehlt.\nGr\xF6\xDF"
                               "e",
                               "Fehler", 0);
    }

    wnd::HWND m_Window = nullptr;
};

TEST_F(LoneBoxTest, AWindowsBoxShowsFromTheDialogProcessOverTheWindow)
{
    dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
    dlg::detail::SetToolkitOpenHere(false);
    dlg::detail::SetDialogProcessScript({"watchdog 60; box; parent", "answer"});
    EXPECT_EQ(dlg::IdOk, ShowErrorBox());

    EXPECT_EQ(Utf8(u8" box=Fehler|Die Datei data\\level.vlv fehlt.\nGröße|none|alone parent=") +
                  std::to_string(wnd::GetX11Window(m_Window)),
              dlg::detail::ScriptReports());
    EXPECT_EQ(std::string(PELORA_DIALOG_PROGRAM), g_StartedImage) << "a fresh image of the helper";
    ASSERT_NE(0, g_BoxPid);
    // Signal 0 only tests whether the pid exists; -1 shows the helper is gone and was waited on.
    EXPECT_EQ(-1, kill(g_BoxPid, 0)) << "reaped";
    // waitpid(-1, ..., WNOHANG) failing with ECHILD means this process has no child left at all.
    EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) << "no other child";
    EXPECT_FALSE(dlg::detail::GtkToolkitOpenHere());
    EXPECT_TRUE(dlg::TakeHostNotes().empty());
}

TEST_F(LoneBoxTest, WithoutTheHelperTheBoxShowsInTheProgram)
{
    // A path that cannot exist makes the start fail, which sends the box into this process; the
    // first note then carries the path and the system's error text.
    dlg::SetDialogProgram("/nonexistent/pelora3d-dialog");
    dlg::detail::SetToolkitOpenHere(false);
    // The script is played here instead and reports through AppendReport, so the expected report
    // is the first test's report without the parent part.
    dlg::detail::PlayToolkitScript({"watchdog 60; box", "answer"}, AppendReport);
    EXPECT_EQ(dlg::IdOk, ShowErrorBox());
    EXPECT_EQ(Utf8(u8" box=Fehler|Die Datei data\\level.vlv fehlt.\nGröße|none|alone"),
              dlg::detail::ScriptReports());
    std::string notes;
    for (const dlg::HostNote& note : dlg::TakeHostNotes())
        notes += note.text + "\n";
    EXPECT_EQ("der Dialogprozess ließ sich nicht starten (/nonexistent/pelora3d-dialog: No such file or "
              "directory)\ndie Meldung erscheint im Programm\n",
              notes);
}

// Answered, then stuck before it is closed: the user's answer holds; the process is ended within
// the closing limit and the note says so.
TEST_F(LoneBoxTest, AnAnswerHoldsWhenTheProcessDoesNotCloseTheBox)
{
    // The note below prints the second limit, 500, as 0.5 s.
    dlg::detail::SetWaitLimits({10000, 500});
    setenv("PELORA_FAKE_DIALOG", "lone-stays", 1);
    dlg::SetDialogProgram(PELORA_FAKE_DIALOG_PROGRAM);
    dlg::detail::SetToolkitOpenHere(false);
    const int answer = ShowErrorBox();
    // Environment and limits are reset before any assertion, because a failing ASSERT_NE returns
    // early and would otherwise leave them set for later tests.
    unsetenv("PELORA_FAKE_DIALOG");
    dlg::detail::SetWaitLimits({});
    EXPECT_EQ(dlg::IdOk, answer);
    ASSERT_NE(0, g_BoxPid);
    // The fake helper keeps its box open, so the pid being gone shows it was ended and waited on
    // after the closing limit.
    EXPECT_EQ(-1, kill(g_BoxPid, 0)) << "killed and reaped";
    std::string notes;
    for (const dlg::HostNote& note : dlg::TakeHostNotes())
        notes += note.text + "\n";
    EXPECT_EQ("der Dialogprozess schloss seine Meldung nicht binnen 0.5 s und wurde beendet\n", notes);
}

// Tests see the box as a recorded call, shown nowhere.
TEST_F(LoneBoxTest, ARecorderTakesTheBoxInstead)
{
    // While the recorder lives, the call is recorded instead of shown; the owner is compared as an
    // untyped pointer.
    os::MessageBoxRecorder boxes;
    EXPECT_EQ(os::kIdOk, ShowErrorBox());
    ASSERT_EQ(1u, boxes.Calls().size());
    EXPECT_EQ(static_cast<const void*>(m_Window), boxes.Calls()[0].owner);
    EXPECT_EQ("Fehler", boxes.Calls()[0].caption);
    // With the box recorded, the start observer never runs, so g_BoxPid keeps the zero SetUp gave
    // it.
    EXPECT_EQ(0, g_BoxPid) << "no dialog process";
}

} // namespace
