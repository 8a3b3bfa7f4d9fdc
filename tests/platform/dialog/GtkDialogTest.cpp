// The GTK host under the virtual display: widgets mirror what the program sets without
// notifying it, the user's changes through the toolkit arrive as the original's messages, and
// without a display the dialog cannot be shown. Each case runs once per host: in this process,
// and from the dialog process (the helper program the build made), where the same holds, the
// program never opens the toolkit, and a process that stalls or dies never hangs the program.
// The user is a script played through the widgets (platform/dialog/detail/ToolkitScript.h), in
// whichever process shows the window.

#include <SDL.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "platform/dialog/detail/GtkHost.h"
#include "platform/dialog/detail/ProcessHost.h"
#include "platform/dialog/detail/ToolkitScript.h"
#include "platform/os/File.h"
#include "tests/support/CallWatchdog.h"
#include "tests/support/DialogHosts.h"
#include "tests/support/Display.h"

namespace
{

using dlg::ControlKind;

constexpr int kList = 10;
constexpr int kCombo = 11;
constexpr int kCheck = 12;
constexpr int kTrackbar = 13;
constexpr int kHelp = 14; // shows a box owned by the dialog
constexpr uint32_t kIconWarning = 0x30;

const dlg::Template& TestTemplate()
{
    static const dlg::Template t = []
    {
        dlg::Template d;
        d.title = "Prüfung";
        d.fontName = "MS Sans Serif";
        d.fontPoints = 8;
        d.cx = 200;
        d.cy = 120;
        d.style = dlg::Style::Caption | dlg::Style::SysMenu;
        d.controls = {
            {dlg::IdOk, ControlKind::DefPushButton, "OK", {140, 100, 50, 14}, dlg::Style::TabStop},
            {dlg::IdCancel, ControlKind::PushButton, "Abbruch", {80, 100, 50, 14}, dlg::Style::TabStop},
            {kList,
             ControlKind::ListBox,
             "",
             {10, 10, 80, 30},
             dlg::Style::ListNotify | dlg::Style::Border | dlg::Style::TabStop},
            {kCombo, ControlKind::ComboBox, "", {10, 50, 80, 60}, dlg::Style::TabStop},
            {kCheck, ControlKind::AutoCheckBox, "Häkchen", {10, 70, 60, 10}, dlg::Style::TabStop},
            {kTrackbar,
             ControlKind::Trackbar,
             "",
             {120, 10, 20, 60},
             dlg::Style::TrackbarVert | dlg::Style::TabStop},
            {kHelp, ControlKind::PushButton, "Hilfe", {10, 100, 50, 14}},
        };
        return d;
    }();
    return t;
}

struct Sent
{
    dlg::UINT message;
    dlg::WPARAM wParam;
    int state; // the sender's selection, check state or position when the message arrived
};

std::vector<Sent> g_Sent;

// What the user's play in both hosts' main test sends: combo entry 0, the check box off, the
// trackbar to 4, list entry 1, then OK.
const Sent kPlayedNotifications[] = {
    {dlg::Message::Command, dlg::MakeWParam(kCombo, dlg::Notify::ComboSelChange), 0},
    {dlg::Message::Command, dlg::MakeWParam(kCheck, dlg::Notify::ButtonClicked), dlg::Unchecked},
    {dlg::Message::VScroll, dlg::MakeWParam(dlg::TrackbarCode::ThumbPosition, 4), 4},
    {dlg::Message::Command, dlg::MakeWParam(kList, dlg::Notify::ListSelChange), 1},
    {dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0},
};
bool g_bLeaveListUnselected = false;
// The program's answer to a change of the list: it disables the combo box, or refills it with one
// entry "c" and selects that.
bool g_bListRefillsCombo = false;

dlg::INT_PTR TestProc(dlg::HWND hDlg, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    if (message == dlg::Message::InitDialog)
    {
        dlg::HWND list = dlg::GetDlgItem(hDlg, kList);
        dlg::ListBoxAddString(list, "eins");
        dlg::ListBoxAddString(list, "zwei");
        dlg::ListBoxSetCurSel(list, g_bLeaveListUnselected ? -1 : 0);
        dlg::HWND combo = dlg::GetDlgItem(hDlg, kCombo);
        dlg::ComboBoxAddString(combo, "a");
        dlg::ComboBoxAddString(combo, "b");
        dlg::ComboBoxSetCurSel(combo, 1);
        dlg::ButtonSetCheck(dlg::GetDlgItem(hDlg, kCheck), dlg::Checked);
        dlg::TrackbarSetRange(dlg::GetDlgItem(hDlg, kTrackbar), 1, 0, 5);
        dlg::TrackbarSetPos(dlg::GetDlgItem(hDlg, kTrackbar), 1, 2);
        return 1;
    }
    if (message == dlg::Message::Command || message == dlg::Message::VScroll)
    {
        const int id = message == dlg::Message::VScroll ? kTrackbar : static_cast<int>(dlg::LoWord(wParam));
        dlg::HWND control = dlg::GetDlgItem(hDlg, id);
        int state = 0;
        if (id == kList)
        {
            state = dlg::ListBoxGetCurSel(control);
            dlg::HWND combo = dlg::GetDlgItem(hDlg, kCombo);
            if (g_bListRefillsCombo)
            {
                dlg::ComboBoxResetContent(combo);
                dlg::ComboBoxAddString(combo, "c");
                dlg::ComboBoxSetCurSel(combo, 0);
            }
            else
                dlg::EnableWindow(combo, 0); // the program reacts; the widget follows
        }
        else if (id == kHelp) // noted once the box is closed, with its answer
            state = dlg::MessageBox(hDlg,
                                    "Die Datei wurde nicht gefunden.\nGr\xF6\xDF"
                                    "e",
                                    "Warnung", kIconWarning);
        else if (id == kCombo)
            state = dlg::ComboBoxGetCurSel(control);
        else if (id == kCheck)
            state = dlg::ButtonGetCheck(control);
        else if (id == kTrackbar)
            state = dlg::TrackbarGetPos(control);
        g_Sent.push_back({message, wParam, state});
        if (id == dlg::IdOk)
            dlg::EndDialog(hDlg, 7);
        if (id == dlg::IdCancel)
            dlg::EndDialog(hDlg, 0);
        return 1;
    }
    return 0;
}

// Shows the test dialog with `steps` as the user, on `host`. What the script reported is in
// dlg::detail::ScriptReports() afterwards.
dlg::INT_PTR Play(HostColumn host, std::vector<std::string> steps,
                  const dlg::Template& dialogTemplate = TestTemplate(), dlg::DlgProc proc = TestProc)
{
    dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
    return PlayOn(host, std::move(steps),
                  [&] { return dlg::DialogBoxParam(dialogTemplate, nullptr, proc, 0); });
}

bool ChildLeft()
{
    return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

std::string NotesText(const std::vector<dlg::HostNote>& notes)
{
    std::string text;
    for (const dlg::HostNote& note : notes)
        text += (note.kind == dlg::HostNote::Kind::Error     ? "E: "
                 : note.kind == dlg::HostNote::Kind::Warning ? "W: "
                                                             : "I: ") +
                note.text + "\n";
    return text;
}

void ExpectNotifications(const std::vector<Sent>& expected)
{
    ASSERT_EQ(expected.size(), g_Sent.size());
    for (size_t i = 0; i < g_Sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].message, g_Sent[i].message);
        EXPECT_EQ(expected[i].wParam, g_Sent[i].wParam);
        EXPECT_EQ(expected[i].state, g_Sent[i].state);
    }
}

class GtkDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The in-program column opens the toolkit here; the dialog process needs a display too.
        if (!gtk_init_check(nullptr, nullptr))
            PELORA_NO_DISPLAY() << "no display";
        g_Sent.clear();
        g_bLeaveListUnselected = false;
        g_bListRefillsCombo = false;
        m_pPrevious = dlg::SetHost(nullptr);
        dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
        dlg::TakeHostNotes();
    }
    void TearDown() override
    {
        g_bLeaveListUnselected = false;
        g_bListRefillsCombo = false;
        dlg::SetHost(m_pPrevious);
        dlg::detail::SetToolkitOpenHere(true);
    }

    dlg::Host* m_pPrevious = nullptr;
};

TEST_F(GtkDialogTest, WidgetsFollowTheProgramAndTheUserIsHeard)
{
    for (HostColumn host : kHosts)
    {
        SCOPED_TRACE(NameOf(host));
        g_Sent.clear();
        const dlg::INT_PTR result = Play(host, {
                                                   "title; state 10; state 11; state 12; state 13",
                                                   "pick 11 0; check 12 0; move 13 4; pick 10 1",
                                                   // the program disables the combo box when the list changes
                                                   "off 11; state 11",
                                                   "click 1",
                                               });
        EXPECT_EQ(7, result);
        // What InitDialog set, shown without a notification; then the program's answer.
        EXPECT_EQ(Utf8(u8"title=Prüfung 10=0 11=1 12=1 13=2 11=0/off"), dlg::detail::ScriptReports());
        ExpectNotifications({std::begin(kPlayedNotifications), std::end(kPlayedNotifications)});
        EXPECT_EQ(nullptr, dlg::detail::FindDialogWindow(true));
        EXPECT_FALSE(ChildLeft());
        EXPECT_EQ("", NotesText(dlg::TakeHostNotes()));
    }
    // The dialog process's run left the toolkit closed here.
    EXPECT_FALSE(dlg::detail::GtkToolkitOpenHere());
}

// The close box and the Escape key both arrive as the cancel button's click.
TEST_F(GtkDialogTest, TheCloseBoxAndEscapeCancel)
{
    for (HostColumn host : kHosts)
        for (const char* way : {"close", "key Escape"})
        {
            SCOPED_TRACE(testing::Message() << NameOf(host) << ": " << way);
            g_Sent.clear();
            EXPECT_EQ(0, Play(host, {way}));
            ASSERT_EQ(1u, g_Sent.size());
            EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), g_Sent[0].wParam);
            EXPECT_FALSE(ChildLeft());
        }
}

// Changed twice before the program answers (in one tick of the user's main loop): every change
// is a notification, and the widget ends where the user left it, as in the program's own window.
TEST_F(GtkDialogTest, ChangedTwiceBeforeTheProgramAnswers)
{
    struct Case
    {
        const char* name;
        const char* changes;
        const char* state; // what the widget shows once the program has answered
        std::vector<Sent> notifications;
    };
    const Sent ok{dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0};
    const Case cases[] = {
        {"list",
         "pick 10 1; pick 10 0",
         " 10=0",
         {{dlg::Message::Command, dlg::MakeWParam(kList, dlg::Notify::ListSelChange), 1},
          {dlg::Message::Command, dlg::MakeWParam(kList, dlg::Notify::ListSelChange), 0},
          ok}},
        {"trackbar",
         "move 13 4; move 13 2",
         " 13=2",
         {{dlg::Message::VScroll, dlg::MakeWParam(dlg::TrackbarCode::ThumbPosition, 4), 4},
          {dlg::Message::VScroll, dlg::MakeWParam(dlg::TrackbarCode::ThumbPosition, 2), 2},
          ok}},
        {"check box",
         "check 12 0; check 12 1",
         " 12=1",
         {{dlg::Message::Command, dlg::MakeWParam(kCheck, dlg::Notify::ButtonClicked), dlg::Unchecked},
          {dlg::Message::Command, dlg::MakeWParam(kCheck, dlg::Notify::ButtonClicked), dlg::Checked},
          ok}},
    };
    for (HostColumn host : kHosts)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << NameOf(host) << ": " << c.name);
            g_Sent.clear();
            const std::string id = std::string(c.state).substr(1, 2);
            EXPECT_EQ(7, Play(host, {c.changes, "sync; state " + id, "click 1"}));
            EXPECT_EQ(c.state, dlg::detail::ScriptReports());
            ExpectNotifications(c.notifications);
        }
}

// A box the dialog owns is modal to it: while it is up the user reaches nothing of the dialog
// (its window insensitive, its close box and Escape refused), and the box's answer comes back to
// the procedure once the user closes it.
TEST_F(GtkDialogTest, ABoxOfTheDialogIsModalToItAndItsAnswerReturns)
{
    const std::string box = Utf8(u8" box=Warnung|Die Datei wurde nicht gefunden.\nGröße|warning|modal");
    for (HostColumn host : kHosts)
    {
        SCOPED_TRACE(NameOf(host));
        g_Sent.clear();
        const dlg::INT_PTR result = Play(
            host, {"drawn; click 14", "box; click 1; pick 10 1; check 12 0; move 13 4; close; key Escape",
                   "answer", "sync; state 10; state 12; state 13", "click 1"});
        EXPECT_EQ(7, result);
        EXPECT_EQ(
            box +
                " click 1: insensitive pick 10 1: insensitive check 12 0: insensitive move 13 4: insensitive"
                " close: insensitive key Escape: insensitive 10=0 12=1 13=2",
            dlg::detail::ScriptReports());
        // The help button's note comes once its box is closed, with the answer; nothing before it.
        ExpectNotifications(
            {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), dlg::IdOk},
             {dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}});
        EXPECT_EQ("", NotesText(dlg::TakeHostNotes()));
        EXPECT_FALSE(ChildLeft());
    }
}

// The program refuses what the user could not do by the time it plays it (the control went
// disabled, the entry is gone, the dialog ended) or what changes nothing, and answers each with
// the control as it holds it: the widget ends showing the program's value, and the notifications
// are the same whichever process shows the window. In the program's own window the toolkit
// refuses the first two itself (the control is already disabled or refilled when the user acts).
TEST_F(GtkDialogTest, ARefusedOrUnchangedChoiceNeverStaysOnScreen)
{
    struct Case
    {
        const char* name;
        bool listRefillsCombo;
        std::vector<std::string> steps;
        const char* inProgram; // what the script reports, per host
        const char* inProcess;
        std::vector<Sent> notifications;
    };
    const Sent list1{dlg::Message::Command, dlg::MakeWParam(kList, dlg::Notify::ListSelChange), 1};
    const Sent ok{dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0};
    const Case cases[] = {
        {"a pick on a control the program just disabled",
         false,
         {"pick 10 1; pick 11 0", "sync; state 11; text 11", "click 1"},
         " pick 11 0: insensitive 11=1/off 11=b",
         " 11=1/off 11=b",
         {list1, ok}},
        {"a pick of an entry the program just took away",
         true,
         {"pick 10 1; pick 11 1", "sync; state 11; text 11", "click 1"},
         " 11=0 11=c",
         " 11=0 11=c",
         {list1, ok}},
        {"a pick of the entry the program just selected",
         true,
         {"pick 10 1; pick 11 0", "sync; state 11; text 11", "click 1"},
         " 11=0 11=c",
         " 11=0 11=c",
         {list1, ok}},
        // After the end the dialog process's window closes; the program plays nothing more.
        {"a pick after the dialog ended", false, {"click 1; pick 10 1; state 10"}, " 10=0", " 10=1", {ok}},
    };
    for (HostColumn host : kHosts)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << NameOf(host) << ": " << c.name);
            g_Sent.clear();
            g_bListRefillsCombo = c.listRefillsCombo;
            EXPECT_EQ(7, Play(host, c.steps));
            EXPECT_EQ(host == HostColumn::InProgram ? c.inProgram : c.inProcess,
                      dlg::detail::ScriptReports());
            ExpectNotifications(c.notifications);
        }
}

// The user's value never goes back while the program's answers to it are on the way: every value
// the widget shows is one the user moved it to, in order.
TEST_F(GtkDialogTest, ALateAnswerNeverTakesTheUsersValueBack)
{
    for (HostColumn host : kHosts)
    {
        SCOPED_TRACE(NameOf(host));
        g_Sent.clear();
        // One tick of the user's main loop: the program's answers can only come after it.
        EXPECT_EQ(7,
                  Play(host, {"watch 13; move 13 3; move 13 4; move 13 5", "sync; history 13", "click 1"}));
        EXPECT_EQ(" 13=2,3,4,5", dlg::detail::ScriptReports());
        ASSERT_EQ(4u, g_Sent.size());
        EXPECT_EQ(5, g_Sent[2].state);
    }
}

GtkListBox* ListOf(GtkWidget* window)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(dlg::detail::FindWidgetByName(window, "control-10")));
    if (GTK_IS_VIEWPORT(child))
        child = gtk_bin_get_child(GTK_BIN(child));
    return GTK_LIST_BOX(child);
}

// The toolkit selects a list row when the row takes the keyboard focus; the original only moves
// the focus. Tabbing (and the first focus when the dialog appears) must neither select nor notify.
struct FocusWalk
{
    int mappedTicks = 0;
    bool found = false;
    std::string firstFocus;
    // Tab (or an arrow key) from another control into the list, and Tab inside it: whether the
    // list took the focus, and whether the focus is in the list afterwards.
    struct Move
    {
        GtkDirectionType direction;
        bool fromInside;
        gboolean taken = FALSE;
        bool inListAfter = false;
    };
    Move moves[4] = {{GTK_DIR_TAB_FORWARD, false},
                     {GTK_DIR_TAB_FORWARD, true},
                     {GTK_DIR_TAB_BACKWARD, true},
                     {GTK_DIR_DOWN, false}};
    bool listSelected = true;
    size_t messages = 99;
    int arrowPick = -1; // the row the Down key selected from the first row
};

// Needs the widgets at hand: in the program only.
TEST_F(GtkDialogTest, KeyboardFocusNeitherSelectsNorNotifies)
{
    dlg::detail::SetToolkitOpenHere(true);
    g_bLeaveListUnselected = true;
    FocusWalk walk;
    g_timeout_add(
        50,
        +[](gpointer data) -> gboolean
        {
            GtkWidget* window = dlg::detail::FindDialogWindow(true);
            if (!window)
                return TRUE;
            auto& w = *static_cast<FocusWalk*>(data);
            if (++w.mappedTicks < 4) // let it lay out and draw
                return TRUE;
            w.found = true;
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            w.firstFocus = focus ? gtk_widget_get_name(focus) : "";
            GtkListBox* list = ListOf(window);
            GtkWidget* outside = dlg::detail::FindWidgetByName(window, "control-2");
            for (FocusWalk::Move& move : w.moves)
            {
                gtk_widget_grab_focus(move.fromInside ? GTK_WIDGET(gtk_list_box_get_row_at_index(list, 0))
                                                      : outside);
                move.taken = gtk_widget_child_focus(GTK_WIDGET(list), move.direction);
                focus = gtk_window_get_focus(GTK_WINDOW(window));
                move.inListAfter = focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(list));
            }
            w.listSelected = gtk_list_box_get_selected_row(list) != nullptr;
            w.messages = g_Sent.size();
            // The arrow keys still pick rows, and that is the user's choice.
            gtk_widget_grab_focus(GTK_WIDGET(gtk_list_box_get_row_at_index(list, 0)));
            g_signal_emit_by_name(list, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1);
            GtkListBoxRow* picked = gtk_list_box_get_selected_row(list);
            w.arrowPick = picked ? gtk_list_box_row_get_index(picked) : -1;
            gtk_button_clicked(GTK_BUTTON(dlg::detail::FindWidgetByName(window, "control-1")));
            return FALSE;
        },
        &walk);
    EXPECT_EQ(7, dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0));

    ASSERT_TRUE(walk.found);
    EXPECT_EQ("control-1", walk.firstFocus); // the first tab stop, as when InitDialog returns TRUE
    for (const FocusWalk::Move& move : walk.moves)
    {
        SCOPED_TRACE(testing::Message()
                     << "direction " << move.direction << (move.fromInside ? " inside" : ""));
        // Into the list from outside; Tab inside leaves it for the next control.
        EXPECT_EQ(!move.fromInside, move.taken != FALSE);
        if (!move.fromInside)
        {
            EXPECT_TRUE(move.inListAfter);
        }
    }
    EXPECT_FALSE(walk.listSelected);
    EXPECT_EQ(0u, walk.messages);

    EXPECT_EQ(1, walk.arrowPick);
    ASSERT_EQ(2u, g_Sent.size()); // the pick and the closing click
    EXPECT_EQ(dlg::MakeWParam(kList, dlg::Notify::ListSelChange), g_Sent[0].wParam);
    EXPECT_EQ(1, g_Sent[0].state);
}

// The Return key presses the focused push button, and the default button ("Starten") from a
// check box or the list instead of acting on that control.
TEST_F(GtkDialogTest, ReturnPressesTheFocusedButtonElseTheDefaultOne)
{
    struct Case
    {
        const char* focus;
        dlg::INT_PTR result;
        dlg::WPARAM command;
    };
    const Case cases[] = {
        {"12", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
        {"10", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
        {"2", 0, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked)},
        {"1", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
    };
    for (HostColumn host : kHosts)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << NameOf(host) << ": control " << c.focus);
            g_Sent.clear();
            // A press shows for a moment before it clicks; the watchdog only ends a dialog the key
            // never ended, and says so.
            const dlg::INT_PTR result = Play(host, {"drawn", std::string("key Return ") + c.focus});
            EXPECT_EQ("", dlg::detail::ScriptReports());
            EXPECT_EQ(c.result, result);
            ASSERT_FALSE(g_Sent.empty());
            EXPECT_EQ(c.command, g_Sent[0].wParam); // and nothing before it: the box kept its state
        }
}

TEST(GtkDialogNoDisplayTest, CannotShowAndReturnsMinusOne)
{
    // A fresh process: the toolkit must not have found a display before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            dlg::SetHost(nullptr);
            dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
            const bool minusOne = dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0) == -1;
            const std::string notes = NotesText(dlg::TakeHostNotes());
            std::fprintf(stderr, "%s", notes.c_str());
            std::exit(minusOne && g_Sent.empty() && !ChildLeft() &&
                              notes.find("W: kein Bildschirm") != std::string::npos
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- the dialog process only ------------------------------------------------------------------------

int g_DialogPid = 0; // the last dialog process, from the start observer

// The test dialog, its call bounded: a time limit under test that does not hold fails naming `what`.
dlg::INT_PTR ShowBounded(const std::string& what, int seconds = 60)
{
    CallWatchdog watchdog(what, seconds);
    return dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0);
}

// The test dialog from the stand-in helper doing `mode` (fake/FakeDialogProgram.cpp).
dlg::INT_PTR ShowFromStandIn(const char* mode)
{
    setenv("PELORA_FAKE_DIALOG", mode, 1);
    dlg::SetDialogProgram(PELORA_FAKE_DIALOG_PROGRAM);
    dlg::detail::SetToolkitOpenHere(false);
    const dlg::INT_PTR result =
        ShowBounded(std::string("the dialog call with a stand-in that does ") + mode, 30);
    unsetenv("PELORA_FAKE_DIALOG");
    return result;
}

class GtkDialogProcessTest : public GtkDialogTest
{
protected:
    void TearDown() override
    {
        dlg::detail::SetStartObserver(nullptr);
        dlg::detail::SetWaitLimits({});
        GtkDialogTest::TearDown();
    }
};

// A dialog lost after its window opened (force-quit, a toolkit crash) ends as the close box ends
// it, and says why; the program never waits for it.
TEST_F(GtkDialogProcessTest, ALostProcessEndsTheDialogAsTheCloseBox)
{
    EXPECT_EQ(0, Play(HostColumn::Process, {"drawn; exit 3"}));
    ASSERT_EQ(1u, g_Sent.size());
    EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), g_Sent[0].wParam);
    EXPECT_FALSE(ChildLeft());
    const std::string notes = NotesText(dlg::TakeHostNotes());
    EXPECT_NE(std::string::npos,
              notes.find("E: der Dialogprozess ging verloren (er hat sich mit Status 3 beendet)"))
        << notes;
}

// Stalled after the user ended the dialog: the program waits for the window to close no longer
// than the limit, then kills and reaps the process and goes on with the dialog's result.
TEST_F(GtkDialogProcessTest, AProcessStalledAfterTheEndIsKilled)
{
    dlg::detail::SetWaitLimits({10000, 500});
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    g_DialogPid = 0;
    EXPECT_EQ(7, Play(HostColumn::Process, {"drawn; click 1; stop"}));
    ExpectNotifications({{dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}});
    ASSERT_NE(0, g_DialogPid);
    EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "killed and reaped";
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ("W: der Dialogprozess schloss sein Fenster nicht binnen 0.5 s\n"
              "W: der Dialogprozess wurde beendet\n",
              NotesText(dlg::TakeHostNotes()));
}

// Stopped before its window opens (a lock it never gets): the dialog call waits no longer than its
// limit, the process is killed and reaped, the note says why, and the dialog shows here.
TEST_F(GtkDialogProcessTest, AStoppedProcessIsEndedAndTheDialogShowsHere)
{
    dlg::detail::SetWaitLimits({1000, 2000});
    dlg::detail::SetStartObserver(+[](int pid)
                                  {
                                      g_DialogPid = pid;
                                      kill(pid, SIGSTOP);
                                  });
    g_DialogPid = 0;
    dlg::detail::ScriptReports().clear();
    dlg::detail::SetToolkitOpenHere(false);
    // The user, for the window that comes up in this process.
    dlg::detail::PlayToolkitScript({"title", "click 1"}, AppendReport);
    dlg::detail::SetDialogProcessScript({"title", "click 1"});
    const dlg::INT_PTR result = ShowBounded("the dialog call with its process stopped before its window");
    dlg::detail::SetDialogProcessScript({});

    EXPECT_EQ(7, result);
    EXPECT_EQ(Utf8(u8"title=Prüfung"), dlg::detail::ScriptReports());
    ASSERT_NE(0, g_DialogPid);
    EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "killed and reaped";
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ("W: der Dialogprozess war nach 1 s nicht bereit, er wurde beendet\n"
              "I: der Dialog erscheint im Programm\n",
              NotesText(dlg::TakeHostNotes()));
    EXPECT_TRUE(dlg::detail::GtkToolkitOpenHere());
}

// Gone before its window (killed at its start): the program finds out at its first record or
// while waiting for the window, reaps it within the closing limit, says so, and shows the dialog
// here.
TEST_F(GtkDialogProcessTest, AProcessGoneBeforeItsWindowIsReapedAndTheDialogShowsHere)
{
    dlg::detail::SetWaitLimits({60000, 2000});
    dlg::detail::SetStartObserver(+[](int pid)
                                  {
                                      g_DialogPid = pid;
                                      kill(pid, SIGKILL);
                                  });
    g_DialogPid = 0;
    dlg::detail::ScriptReports().clear();
    dlg::detail::SetToolkitOpenHere(false);
    dlg::detail::PlayToolkitScript({"title", "click 1"}, AppendReport);
    const dlg::INT_PTR result = ShowBounded("the dialog call with its process gone before its window");

    EXPECT_EQ(7, result);
    EXPECT_EQ(Utf8(u8"title=Prüfung"), dlg::detail::ScriptReports());
    ASSERT_NE(0, g_DialogPid);
    EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "reaped";
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ(
        "W: der Dialogprozess ging vor seinem Fenster verloren, er hat sich durch Signal 9 (Killed) beendet\n"
        "I: der Dialog erscheint im Programm\n",
        NotesText(dlg::TakeHostNotes()));
}

// Adds long list entries when the check box is clicked: more than a stopped process's socket
// takes. The limit for a refresh to be taken is short from then on; until the window is up it
// stays long, so that a slow start is not taken for the stall.
dlg::INT_PTR FloodingProc(dlg::HWND hDlg, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    if (message == dlg::Message::Command && dlg::LoWord(wParam) == kCheck)
    {
        dlg::detail::SetWaitLimits({500, 500});
        const std::string entry(1000, 'x');
        for (int i = 0; i < 150; ++i)
            dlg::ListBoxAddString(dlg::GetDlgItem(hDlg, kList), entry.c_str());
    }
    return TestProc(hDlg, message, wParam, lParam);
}

// Stopped with its window up (a hang in the toolkit): once the program changes the dialog and the
// process takes none of it within the limit, the dialog ends as the close box ends it, and the
// process is killed and reaped.
TEST_F(GtkDialogProcessTest, AProcessStoppedWithItsWindowUpEndsTheDialogOnTheProgramsNextChange)
{
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    g_DialogPid = 0;
    const dlg::INT_PTR result = [&]
    {
        CallWatchdog watchdog("the dialog call with its process stopped, window up", 60);
        return Play(HostColumn::Process, {"drawn; check 12 0; stop"}, TestTemplate(), FloodingProc);
    }();
    EXPECT_EQ(0, result);
    ExpectNotifications(
        {{dlg::Message::Command, dlg::MakeWParam(kCheck, dlg::Notify::ButtonClicked), dlg::Unchecked},
         {dlg::Message::Command, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), 0}});
    ASSERT_NE(0, g_DialogPid);
    EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "killed and reaped";
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ(
        "E: der Dialogprozess ging verloren (er wurde beendet), der Dialog endet wie mit dem Schließfeld\n",
        NotesText(dlg::TakeHostNotes()));
}

// Actions the user made in the same moment as the click that brought the box up reach the
// program while the box is up: refused, and answered, so the widget shows the program's value.
TEST_F(GtkDialogProcessTest, ActionsSentBeforeTheBoxCameUpAreRefusedAndAnswered)
{
    EXPECT_EQ(7, Play(HostColumn::Process, {"drawn; watch 10; click 14; pick 10 1", "box; answer",
                                            "sync; state 10; history 10", "click 1"}));
    EXPECT_EQ(Utf8(u8" box=Warnung|Die Datei wurde nicht gefunden.\nGröße|warning|modal 10=0 10=0,1,0"),
              dlg::detail::ScriptReports());
    ExpectNotifications(
        {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), dlg::IdOk},
         {dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}});
}

// Lost while its box is up: the box ends without an answer, then the dialog as the close box
// ends it, and the note says why.
TEST_F(GtkDialogProcessTest, AProcessLostWithItsBoxUpEndsTheBoxThenTheDialog)
{
    EXPECT_EQ(0, Play(HostColumn::Process, {"drawn; click 14", "box; exit 3"}));
    ExpectNotifications(
        {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), 0},
         {dlg::Message::Command, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), 0}});
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ(
        "E: der Dialogprozess ging verloren (er hat sich mit Status 3 beendet), der Dialog endet wie mit dem "
        "Schließfeld\n",
        NotesText(dlg::TakeHostNotes()));
}

// A record from the dialog process that cannot be read whole means the process is not the helper
// the program speaks with: it is ended and reaped at once and the note says so; before its window
// the dialog shows here, after it the dialog ends as the close box ends it. The stand-in never
// ends by itself.
TEST_F(GtkDialogProcessTest, ARecordCutShortIsALostProcess)
{
    struct Case
    {
        const char* mode;
        dlg::INT_PTR result;
        std::vector<Sent> notifications;
        const char* notes;
    };
    const Sent cancel{dlg::Message::Command, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), 0};
    const char* lost =
        "E: der Dialogprozess ging verloren (ein Eintrag von ihm ließ sich nicht lesen, er wurde "
        "beendet), der Dialog endet wie mit dem Schließfeld\n";
    const Case cases[] = {
        {"opened-cut",
         7,
         {{dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}},
         "W: der Dialogprozess sandte vor seinem Fenster einen Eintrag, der sich nicht lesen ließ, er wurde "
         "beendet\n"
         "I: der Dialog erscheint im Programm\n"},
        {"kind-cut", 0, {cancel}, lost},
        {"action-cut", 0, {cancel}, lost},
        {"box-cut",
         0,
         {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), 0}, cancel},
         lost},
    };
    dlg::detail::SetWaitLimits({60000, 60000});
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        g_Sent.clear();
        g_DialogPid = 0;
        dlg::detail::ScriptReports().clear();
        // The user, for the window that comes up in this process.
        if (c.result == 7)
            dlg::detail::PlayToolkitScript({"watchdog 60; click 1"}, AppendReport);
        EXPECT_EQ(c.result, ShowFromStandIn(c.mode));
        ExpectNotifications(c.notifications);
        ASSERT_NE(0, g_DialogPid);
        EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "killed and reaped";
        EXPECT_FALSE(ChildLeft());
        EXPECT_EQ(c.notes, NotesText(dlg::TakeHostNotes()));
    }
}

// Stalled with its box up (it sends but takes nothing): once an answer to what it sent is not
// taken within the limit, the box ends unanswered and the dialog as the close box ends it, instead
// of waiting for an answer that cannot come.
TEST_F(GtkDialogProcessTest, AProcessThatTakesNoAnswersWhileItsBoxIsUpEndsTheDialog)
{
    dlg::detail::SetWaitLimits({500, 500});
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    EXPECT_EQ(0, ShowFromStandIn("box-stall"));
    ExpectNotifications(
        {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), 0},
         {dlg::Message::Command, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), 0}});
    ASSERT_NE(0, g_DialogPid);
    EXPECT_EQ(-1, kill(g_DialogPid, 0)) << "killed and reaped";
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ(
        "E: der Dialogprozess ging verloren (er wurde beendet), der Dialog endet wie mit dem Schließfeld\n",
        NotesText(dlg::TakeHostNotes()));
}

// A box the user brought up before the window was reported shown: the wait for the box's answer
// takes the report too, and the dialog goes on from there instead of waiting for it to the limit.
TEST_F(GtkDialogProcessTest, AShownReportReadDuringABoxStillCounts)
{
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    // The call's bound is far below the 60 s it would wait for the report it already read.
    dlg::detail::SetWaitLimits({60000, 2000});
    EXPECT_EQ(7, ShowFromStandIn("box-first"));
    ExpectNotifications(
        {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), dlg::IdOk},
         {dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}});
    EXPECT_FALSE(ChildLeft());
    EXPECT_EQ("", NotesText(dlg::TakeHostNotes()));
}

// In the program's own window, what the user does right after answering the box, in the same turn
// of the main loop, does not reach the procedure while it is still inside the box's call: it is
// refused as long as the box's call has not returned, and the notes come in order.
TEST_F(GtkDialogTest, WhatComesRightAfterTheAnswerWaitsForTheBoxsCall)
{
    for (HostColumn host : kHosts)
    {
        SCOPED_TRACE(NameOf(host));
        g_Sent.clear();
        EXPECT_EQ(7, Play(host, {"drawn; click 14", "box; answer; click 1", "click 1"}));
        const std::string box = Utf8(u8" box=Warnung|Die Datei wurde nicht gefunden.\nGröße|warning|modal");
        // The dialog process's window takes input again once the box is gone; the program plays
        // the click after the answer.
        EXPECT_EQ(host == HostColumn::InProgram ? box + " click 1: insensitive" : box,
                  dlg::detail::ScriptReports());
        ExpectNotifications(
            {{dlg::Message::Command, dlg::MakeWParam(kHelp, dlg::Notify::ButtonClicked), dlg::IdOk},
             {dlg::Message::Command, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked), 0}});
    }
}

// The dialog process is a fresh program image: none of the program's libraries (the GL driver)
// nor its descriptors (its log, a library's pipe) come with it.
struct Inspected
{
    std::string exe;
    std::string glMappings;
    std::vector<std::string> heldOfOurs;
    int descriptors = 0;
};
Inspected g_Inspected;
std::vector<std::string> g_OurDescriptors; // /proc/self/fd link targets of the program's files

std::string LinkOf(const std::string& path)
{
    char target[4096];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : "";
}

dlg::INT_PTR InspectingProc(dlg::HWND hDlg, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    if (message == dlg::Message::Command && dlg::LoWord(wParam) == dlg::IdOk)
    {
        // The dialog process is up with its window: look at it from outside.
        const std::string proc = "/proc/" + std::to_string(g_DialogPid) + "/";
        g_Inspected.exe = LinkOf(proc + "exe");
        FILE* maps = std::fopen((proc + "maps").c_str(), "r");
        char line[4096];
        while (maps && std::fgets(line, sizeof line, maps))
        {
            const std::string text = line;
            // The GL driver, and the window layer's SDL, which the helper does not call.
            for (const char* driver :
                 {"libGLX", "libGL.so", "libEGL", "_dri.so", "libgallium", "libLLVM", "libSDL2"})
                if (text.find(driver) != std::string::npos)
                    g_Inspected.glMappings += text;
        }
        if (maps)
            std::fclose(maps);
        for (int fd = 0; fd < 1024; ++fd)
        {
            const std::string target = LinkOf(proc + "fd/" + std::to_string(fd));
            if (target.empty())
                continue;
            ++g_Inspected.descriptors;
            for (const std::string& ours : g_OurDescriptors)
                if (target == ours)
                    g_Inspected.heldOfOurs.push_back(target);
        }
    }
    return TestProc(hDlg, message, wParam, lParam);
}

TEST_F(GtkDialogProcessTest, TheProcessIsAFreshImageWithoutTheProgramsDriverAndFiles)
{
    // The program as the game has it: an OpenGL context with the driver loaded, its log open, and
    // a descriptor some library opened without close-on-exec.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gl", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(nullptr, window) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(nullptr, context) << SDL_GetError();
    char folder[] = "/tmp/pelora_dialog_fd_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string logPath = std::string(folder) + "/vokLog.txt";
    FILE* log = os::OpenFile(logPath.c_str(), "wb");
    ASSERT_NE(nullptr, log);
    int libraryPipe[2];
    ASSERT_EQ(0, pipe(libraryPipe));
    g_OurDescriptors = {LinkOf("/proc/self/fd/" + std::to_string(fileno(log))),
                        LinkOf("/proc/self/fd/" + std::to_string(libraryPipe[0])),
                        LinkOf("/proc/self/fd/" + std::to_string(libraryPipe[1]))};
    g_Inspected = {};
    dlg::detail::SetStartObserver(+[](int pid) { g_DialogPid = pid; });
    // The toolkit keeps the GL visuals it found on the root window; the first client on a display
    // (the game's dialog, usually) finds none there.
    gdk_property_delete(gdk_get_default_root_window(), gdk_atom_intern_static_string("GDK_VISUALS"));
    gdk_display_sync(gdk_display_get_default());

    EXPECT_EQ(7, Play(HostColumn::Process, {"drawn; click 1"}, TestTemplate(), InspectingProc));

    EXPECT_EQ(std::string(PELORA_DIALOG_PROGRAM), g_Inspected.exe);
    EXPECT_EQ("", g_Inspected.glMappings);
    EXPECT_TRUE(g_Inspected.heldOfOurs.empty()) << g_Inspected.heldOfOurs.front();
    EXPECT_GE(g_Inspected.descriptors, 4); // stdio and its socket at least
    std::fclose(log);
    close(libraryPipe[0]);
    close(libraryPipe[1]);
    std::remove(logPath.c_str());
    rmdir(folder);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A line the program has written but not yet flushed when the dialog starts comes out once.
TEST_F(GtkDialogProcessTest, AnUnflushedLineAppearsOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's process runs this test again up to the statement: one path for both, handed
    // down in the environment, and its own to this run (another run beside it has another).
    constexpr const char* kPathVariable = "PELORA_TEST_PENDING_LINE_FILE";
    const char* given = std::getenv(kPathVariable);
    const std::string path =
        given ? given
              : testing::TempDir() + "pelora_dialog_pending_line_" + std::to_string(getpid()) + ".txt";
    setenv(kPathVariable, path.c_str(), 1);
    const int out = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_EXIT(
        {
            dup2(out, STDOUT_FILENO);
            static char buffer[4096];
            std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
            std::printf("pending line\n");
            const dlg::INT_PTR result = Play(HostColumn::Process, {"click 1"});
            std::fflush(stdout);
            std::exit(result == 7 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::string text;
    char chunk[256];
    lseek(out, 0, SEEK_SET);
    for (ssize_t got; (got = read(out, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(got));
    close(out);
    std::remove(path.c_str());
    size_t count = 0;
    for (size_t at = text.find("pending line\n"); at != std::string::npos;
         at = text.find("pending line\n", at + 1))
        ++count;
    EXPECT_EQ(1u, count) << text;
}

} // namespace
