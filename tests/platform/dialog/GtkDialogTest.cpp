// The GTK host under the virtual display: widgets mirror what the program sets without
// notifying it, the user's changes through the toolkit arrive as the original's messages, and
// without a display the dialog cannot be shown. By default the dialog shows from a process of its
// own: the same holds there, and the program never opens the toolkit.

#include <gtk/gtk.h>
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
#include "tests/support/Display.h"

namespace
{

using dlg::ControlKind;

constexpr int kList = 10;
constexpr int kCombo = 11;
constexpr int kCheck = 12;
constexpr int kTrackbar = 13;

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
            dlg::EnableWindow(dlg::GetDlgItem(hDlg, kCombo), 0); // the program reacts; the widget follows
        }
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

GtkWidget* FindWidget(GtkWidget* root, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindWidget(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

GtkWidget* DialogWindow()
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "dialog") == 0 &&
            gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// What the widgets showed after InitDialog, before the "user" touched them.
struct Shown
{
    bool found = false;
    std::string title;
    int listRow = -1, comboActive = -1;
    bool checked = false;
    double trackbar = -1;
    size_t messagesBeforeUser = 99;
    bool comboSensitiveAfterListPick = true;
};

class GtkDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!gtk_init_check(nullptr, nullptr))
            PELORA_NO_DISPLAY() << "no display";
        g_Sent.clear();
        g_bLeaveListUnselected = false;
        m_pPrevious = dlg::SetHost(nullptr);
    }
    void TearDown() override
    {
        g_bLeaveListUnselected = false;
        dlg::SetHost(m_pPrevious);
    }

    // Shows the dialog and lets `act` play the user once the window is up.
    static dlg::INT_PTR ShowAndAct(gboolean (*act)(gpointer), Shown& shown)
    {
        g_timeout_add(50, act, &shown);
        return dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0);
    }

    dlg::Host* m_pPrevious = nullptr;
};

TEST_F(GtkDialogTest, WidgetsFollowTheProgramAndTheUserIsHeard)
{
    Shown shown;
    const dlg::INT_PTR result = ShowAndAct(
        +[](gpointer data) -> gboolean
        {
            GtkWidget* window = DialogWindow();
            if (!window)
                return TRUE;
            auto& s = *static_cast<Shown*>(data);
            s.found = true;
            s.title = gtk_window_get_title(GTK_WINDOW(window));
            GtkWidget* scrolled = FindWidget(window, "control-10");
            GtkListBox* list = GTK_LIST_BOX(gtk_bin_get_child(GTK_BIN(scrolled)));
            if (GTK_IS_VIEWPORT(list))
                list = GTK_LIST_BOX(gtk_bin_get_child(GTK_BIN(list)));
            GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
            s.listRow = row ? gtk_list_box_row_get_index(row) : -1;
            GtkWidget* combo = FindWidget(window, "control-11");
            s.comboActive = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
            GtkWidget* check = FindWidget(window, "control-12");
            s.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
            GtkWidget* scale = FindWidget(window, "control-13");
            s.trackbar = gtk_range_get_value(GTK_RANGE(scale));
            s.messagesBeforeUser = g_Sent.size();

            // The user, through the toolkit.
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
            gtk_range_set_value(GTK_RANGE(scale), 4);
            gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, 1));
            s.comboSensitiveAfterListPick = gtk_widget_get_sensitive(combo);
            gtk_button_clicked(GTK_BUTTON(FindWidget(window, "control-1")));
            return FALSE;
        },
        shown);

    ASSERT_TRUE(shown.found);
    EXPECT_EQ(7, result);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u8"Prüfung")), shown.title);
    EXPECT_EQ(0, shown.listRow);
    EXPECT_EQ(1, shown.comboActive);
    EXPECT_TRUE(shown.checked);
    EXPECT_EQ(2.0, shown.trackbar);
    EXPECT_EQ(0u, shown.messagesBeforeUser); // nothing the program set came back as a notification
    EXPECT_FALSE(shown.comboSensitiveAfterListPick);

    const auto& expected = kPlayedNotifications;
    ASSERT_EQ(std::size(expected), g_Sent.size());
    for (size_t i = 0; i < g_Sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].message, g_Sent[i].message);
        EXPECT_EQ(expected[i].wParam, g_Sent[i].wParam);
        EXPECT_EQ(expected[i].state, g_Sent[i].state);
    }
    EXPECT_EQ(nullptr, DialogWindow());
}

// The close box and the Escape key both arrive as the cancel button's click.
TEST_F(GtkDialogTest, TheCloseBoxAndEscapeCancel)
{
    gboolean (*const ways[])(gpointer) = {
        +[](gpointer data) -> gboolean
        {
            GtkWidget* window = DialogWindow();
            if (!window)
                return TRUE;
            static_cast<Shown*>(data)->found = true;
            gtk_window_close(GTK_WINDOW(window));
            return FALSE;
        },
        +[](gpointer data) -> gboolean
        {
            GtkWidget* window = DialogWindow();
            if (!window)
                return TRUE;
            static_cast<Shown*>(data)->found = true;
            GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
            event->key.keyval = GDK_KEY_Escape;
            gtk_widget_event(window, event);
            gdk_event_free(event);
            return FALSE;
        },
    };
    for (auto way : ways)
    {
        g_Sent.clear();
        Shown shown;
        const dlg::INT_PTR result = ShowAndAct(way, shown);
        ASSERT_TRUE(shown.found);
        EXPECT_EQ(0, result);
        ASSERT_EQ(1u, g_Sent.size());
        EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), g_Sent[0].wParam);
    }
}

GtkListBox* ListOf(GtkWidget* window)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(FindWidget(window, "control-10")));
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

TEST_F(GtkDialogTest, KeyboardFocusNeitherSelectsNorNotifies)
{
    g_bLeaveListUnselected = true;
    FocusWalk walk;
    g_timeout_add(
        50,
        +[](gpointer data) -> gboolean
        {
            GtkWidget* window = DialogWindow();
            if (!window)
                return TRUE;
            auto& w = *static_cast<FocusWalk*>(data);
            if (++w.mappedTicks < 4) // let it lay out and draw
                return TRUE;
            w.found = true;
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            w.firstFocus = focus ? gtk_widget_get_name(focus) : "";
            GtkListBox* list = ListOf(window);
            GtkWidget* outside = FindWidget(window, "control-2");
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
            gtk_button_clicked(GTK_BUTTON(FindWidget(window, "control-1")));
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
struct EnterPress
{
    const char* focus; // the widget name the focus is put on; the list: its first row
    int mappedTicks = 0;
    bool pressed = false;
    guint fallback = 0; // armed with the press, so a slow start of the dialog never closes it early
};

TEST_F(GtkDialogTest, ReturnPressesTheFocusedButtonElseTheDefaultOne)
{
    struct Case
    {
        const char* focus;
        dlg::INT_PTR result;
        dlg::WPARAM command;
    };
    const Case cases[] = {
        {"control-12", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
        {"control-10", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
        {"control-2", 0, dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked)},
        {"control-1", 7, dlg::MakeWParam(dlg::IdOk, dlg::Notify::ButtonClicked)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.focus);
        g_Sent.clear();
        EnterPress press{c.focus};
        g_timeout_add(
            50,
            +[](gpointer data) -> gboolean
            {
                GtkWidget* window = DialogWindow();
                auto& p = *static_cast<EnterPress*>(data);
                if (!window || ++p.mappedTicks < 4)
                    return TRUE;
                GtkWidget* target = FindWidget(window, p.focus);
                if (std::string(p.focus) == "control-10")
                    target = GTK_WIDGET(gtk_list_box_get_row_at_index(ListOf(window), 0));
                gtk_widget_grab_focus(target);
                GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
                event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
                event->key.keyval = GDK_KEY_Return;
                // The toolkit's key bindings look the key up by its hardware code.
                GdkKeymapKey* keys = nullptr;
                gint count = 0;
                if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                      GDK_KEY_Return, &keys, &count) &&
                    count > 0)
                    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                g_free(keys);
                gdk_event_set_device(
                    event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
                p.pressed = true;
                // A key that ends nothing: close the dialog to go on (a button press shows for a
                // moment before it clicks).
                p.fallback = g_timeout_add(
                    3000,
                    +[](gpointer data) -> gboolean
                    {
                        static_cast<EnterPress*>(data)->fallback = 0;
                        if (GtkWidget* dialog = DialogWindow())
                            gtk_window_close(GTK_WINDOW(dialog));
                        return FALSE;
                    },
                    &p);
                gtk_widget_event(window, event);
                gdk_event_free(event);
                return FALSE;
            },
            &press);
        const dlg::INT_PTR result = dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0);
        if (press.fallback)
            g_source_remove(press.fallback);
        ASSERT_TRUE(press.pressed);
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
            std::exit(dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0) == -1 && g_Sent.empty() ? 0
                                                                                                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- the dialog process ---------------------------------------------------------------------------
// These run in a fresh process (a death test's): the toolkit must not be open in the program, as
// the fixture above opens it. The user's part runs in the dialog process, from a timer the program
// set before the fork; it reports what the widgets showed through a pipe.

int g_SeenFd = -1;

void Report(const std::string& text)
{
    if (write(g_SeenFd, text.data(), text.size()) < 0)
        std::_Exit(9);
}

struct ProcessRun
{
    dlg::INT_PTR result = 0;
    std::string seen;     // what the dialog process reported
    bool toolkitOpenHere; // in the program, after the dialog
    bool childLeft;       // a child process still running or unreaped
};

ProcessRun ShowFromDialogProcess(gboolean (*act)(gpointer))
{
    int fds[2];
    if (pipe(fds) != 0)
        std::_Exit(8);
    g_SeenFd = fds[1];
    g_Sent.clear();
    dlg::SetHost(nullptr);
    g_timeout_add(50, act, nullptr);
    ProcessRun run;
    run.result = dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, 0);
    close(fds[1]);
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.seen.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    run.toolkitOpenHere = gdk_display_get_default() != nullptr;
    run.childLeft = !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    return run;
}

// Mismatches are written to stderr, which the death test shows when the exit code is not 0.
int Check(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "mismatch: %s\n", what);
    return ok ? 0 : 1;
}

gboolean PlayInDialogProcess(gpointer)
{
    static int step = 0, waited = 0;
    GtkWidget* window = DialogWindow();
    if (!window)
        return TRUE;
    GtkListBox* list = ListOf(window);
    GtkWidget* combo = FindWidget(window, "control-11");
    if (step++ == 0)
    {
        GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
        Report(
            std::string(gtk_window_get_title(GTK_WINDOW(window))) +
            " list=" + std::to_string(row ? gtk_list_box_row_get_index(row) : -1) +
            " combo=" + std::to_string(gtk_combo_box_get_active(GTK_COMBO_BOX(combo))) + " check=" +
            std::to_string(
                gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(FindWidget(window, "control-12")))) +
            " trackbar=" + std::to_string(gtk_range_get_value(GTK_RANGE(FindWidget(window, "control-13")))));
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(FindWidget(window, "control-12")), FALSE);
        gtk_range_set_value(GTK_RANGE(FindWidget(window, "control-13")), 4);
        gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, 1));
        return TRUE;
    }
    // The program disables the combo box when the list changes: its answer has to come back here.
    if (gtk_widget_get_sensitive(combo) && ++waited < 100)
        return TRUE;
    Report(gtk_widget_get_sensitive(combo) ? " combo stayed enabled" : " combo disabled");
    gtk_button_clicked(GTK_BUTTON(FindWidget(window, "control-1")));
    return FALSE;
}

// The number of mismatches.
int RoundTrip()
{
    const ProcessRun run = ShowFromDialogProcess(PlayInDialogProcess);
    int bad = Check(run.result == 7, "EndDialog's value");
    bad += Check(run.seen == reinterpret_cast<const char*>(
                                 u8"Prüfung list=0 combo=1 check=1 trackbar=2.000000 combo disabled"),
                 ("what the widgets showed: " + run.seen).c_str());
    const auto& expected = kPlayedNotifications;
    bad += Check(g_Sent.size() == std::size(expected), "number of notifications");
    for (size_t i = 0; i < std::min(g_Sent.size(), std::size(expected)); ++i)
        bad += Check(g_Sent[i].message == expected[i].message && g_Sent[i].wParam == expected[i].wParam &&
                         g_Sent[i].state == expected[i].state,
                     ("notification " + std::to_string(i)).c_str());
    bad += Check(!run.toolkitOpenHere, "the program opened the toolkit");
    bad += Check(!run.childLeft, "the dialog process is still there");
    return bad;
}

TEST(GtkDialogProcessTest, ShowsTheProgramsStateAndHandsTheUserOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Not gtk_init_check: the death test's process runs this part too, and must not open the toolkit.
    if (!std::getenv("DISPLAY"))
        PELORA_NO_DISPLAY() << "no display";
    EXPECT_EXIT(std::exit(RoundTrip()), ::testing::ExitedWithCode(0), "");
}

TEST(GtkDialogProcessTest, TheCloseBoxCancelsAndALostProcessEndsTheDialog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!std::getenv("DISPLAY"))
        PELORA_NO_DISPLAY() << "no display";
    struct Case
    {
        const char* name;
        gboolean (*act)(gpointer);
        dlg::INT_PTR result;
        size_t notifications;
    };
    const Case cases[] = {
        {"CloseBox",
         +[](gpointer) -> gboolean
         {
             GtkWidget* window = DialogWindow();
             if (window)
                 gtk_window_close(GTK_WINDOW(window));
             return !window;
         },
         0, 1},
        // The dialog process crashes: the program does not wait forever, and the dialog reads as
        // one that could not be shown.
        {"ProcessDies",
         +[](gpointer) -> gboolean
         {
             if (DialogWindow())
                 _exit(3);
             return TRUE;
         },
         -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto play = [&c]
        {
            const ProcessRun run = ShowFromDialogProcess(c.act);
            return Check(run.result == c.result, "result") +
                   Check(g_Sent.size() == c.notifications, "notifications") +
                   Check(c.notifications == 0 ||
                             g_Sent[0].wParam == dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked),
                         "the cancel button's click") +
                   Check(!run.childLeft, "the dialog process is still there");
        };
        EXPECT_EXIT(std::exit(play()), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
