// Dialog handles, control operations and user actions on the scripted host.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "platform/dialog/ScriptedHost.h"

namespace
{

using dlg::ControlKind;
using dlg::UserAction;

// Control ids of TestTemplate; the procedure, FillControls and the action cases all refer to
// controls through these constants.
constexpr int kList = 10;
constexpr int kQuietList = 11; // no ListNotify
constexpr int kCombo = 12;
constexpr int kCheck = 13;
constexpr int kButton = 14;
constexpr int kTrackbar = 15;
constexpr int kStatic = 16;

// Built once, by an immediately invoked lambda, and shared by every Run. kList has ListNotify and
// kQuietList does not, which decides whether a selection sends a command; the trackbar is
// vertical, so its moves arrive as VScroll.
const dlg::Template& TestTemplate()
{
    static const dlg::Template t = []
    {
        dlg::Template d;
        d.title = "Prüfung";
        d.fontName = "MS Sans Serif";
        d.fontPoints = 8;
        d.cx = 200;
        d.cy = 150;
        d.style = dlg::Style::Caption | dlg::Style::SysMenu | dlg::Style::ModalFrame;
        d.controls = {
            {dlg::IdOk, ControlKind::DefPushButton, "OK", {140, 120, 50, 14}},
            {dlg::IdCancel, ControlKind::PushButton, "Abbruch", {140, 136, 50, 14}},
            {kList, ControlKind::ListBox, "", {10, 10, 80, 30}, dlg::Style::ListNotify | dlg::Style::VScroll},
            {kQuietList, ControlKind::ListBox, "", {100, 10, 80, 30}},
            {kCombo, ControlKind::ComboBox, "", {10, 50, 80, 60}},
            {kCheck, ControlKind::AutoCheckBox, "Häkchen", {10, 70, 60, 10}},
            {kButton, ControlKind::PushButton, "&Knopf", {10, 90, 50, 14}},
            {kTrackbar, ControlKind::Trackbar, "", {100, 50, 20, 60}, dlg::Style::TrackbarVert},
            {kStatic, ControlKind::Static, "Text", {10, 110, 40, 8}},
        };
        return d;
    }();
    return t;
}

// One message as TestProc received it.
struct Sent
{
    dlg::UINT message;
    dlg::WPARAM wParam;
    dlg::LPARAM lParam;
    int checkAtMessage; // state of the check box when the message arrived
};

// What the test procedure saw and what it should do on InitDialog.
struct ProcLog
{
    std::vector<Sent> sent;
    // Set at InitDialog and kept after the dialog ends, so tests can show that its handles no
    // longer work.
    dlg::HWND dialog = nullptr;
    // Plain function pointers, so tests assign captureless lambdas or FillControls directly.
    void (*onInit)(dlg::HWND) = nullptr;
    void (*onCommand)(dlg::HWND, dlg::WPARAM) = nullptr;
} g_Log;

// Records every message first, with the check box state read before any handling, so a test can
// see the state at the moment a click arrived. onCommand runs before the OK and Cancel checks; OK
// ends the dialog with 7 and Cancel with 0, the values Run returns in the tests.
dlg::INT_PTR TestProc(dlg::HWND hDlg, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    g_Log.sent.push_back({message, wParam, lParam, dlg::ButtonGetCheck(dlg::GetDlgItem(hDlg, kCheck))});
    if (message == dlg::Message::InitDialog)
    {
        g_Log.dialog = hDlg;
        if (g_Log.onInit)
            g_Log.onInit(hDlg);
        return 1;
    }
    if (message == dlg::Message::Command)
    {
        if (g_Log.onCommand)
            g_Log.onCommand(hDlg, wParam);
        if (dlg::LoWord(wParam) == dlg::IdOk)
            dlg::EndDialog(hDlg, 7);
        if (dlg::LoWord(wParam) == dlg::IdCancel)
            dlg::EndDialog(hDlg, 0);
        return 1;
    }
    return 0;
}

// The handles of the last dialog, by control id, taken at InitDialog.
std::map<int, dlg::HWND> g_Handles;

// Stores the handles of every control an action case can name as its source, IdCancel included for
// Escape and CloseBox. Two entries per list make index 1 valid and index 2 missing
// (MissingListEntry); the trackbar range is 0 to 5.
void FillControls(dlg::HWND hDlg)
{
    for (int id : {kList, kQuietList, kCombo, kCheck, kButton, kTrackbar, kStatic, dlg::IdCancel})
        g_Handles[id] = dlg::GetDlgItem(hDlg, id);
    for (int id : {kList, kQuietList})
    {
        dlg::ListBoxAddString(dlg::GetDlgItem(hDlg, id), "eins");
        dlg::ListBoxAddString(dlg::GetDlgItem(hDlg, id), "zwei");
    }
    dlg::ComboBoxAddString(dlg::GetDlgItem(hDlg, kCombo), "a");
    dlg::ComboBoxAddString(dlg::GetDlgItem(hDlg, kCombo), "b");
    dlg::TrackbarSetRange(dlg::GetDlgItem(hDlg, kTrackbar), 1, 0, 5);
}

class ScriptedDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // g_Log is global, so it is emptied here; SetHost returns the host it replaces, and
        // TearDown puts that back.
        g_Log = {};
        m_pPrevious = dlg::SetHost(&m_Host);
    }
    void TearDown() override { dlg::SetHost(m_pPrevious); }

    dlg::INT_PTR Run(std::vector<UserAction> script, dlg::LPARAM initParam = 0)
    {
        // The script is replaced on each call, so one test can Run the same host several times.
        m_Host.SetScript(std::move(script));
        return dlg::DialogBoxParam(TestTemplate(), nullptr, TestProc, initParam);
    }

    // The messages after InitDialog and before Destroy.
    std::vector<Sent> Between() const
    {
        std::vector<Sent> out;
        for (const Sent& s : g_Log.sent)
            if (s.message != dlg::Message::InitDialog && s.message != dlg::Message::Destroy)
                out.push_back(s);
        return out;
    }

    dlg::ScriptedHost m_Host;
    dlg::Host* m_pPrevious = nullptr;
};

TEST_F(ScriptedDialogTest, RunsInitThenActionsThenDestroyAndReturnsTheEndValue)
{
    // Traced: InitDialog carries initParam 1234 as lParam, Click(IdOk) becomes a Command, TestProc
    // calls EndDialog(7), then Destroy follows, which makes three messages.
    EXPECT_EQ(7, Run({UserAction::Click(dlg::IdOk)}, 1234));
    ASSERT_EQ(3u, g_Log.sent.size());
    EXPECT_EQ(dlg::Message::InitDialog, g_Log.sent[0].message);
    EXPECT_EQ(1234, g_Log.sent[0].lParam);
    EXPECT_EQ(dlg::Message::Command, g_Log.sent[1].message);
    EXPECT_EQ(dlg::Message::Destroy, g_Log.sent[2].message);
    EXPECT_EQ("Prüfung", m_Host.AfterInit().title);
    EXPECT_FALSE(m_Host.RanOut());

    // The handles die with the dialog.
    EXPECT_EQ(nullptr, dlg::GetDlgItem(g_Log.dialog, kList));
    // The Command's lParam is the clicked OK button's handle (the action cases check that lParam
    // carries the source), and once the dialog is gone it gives Error.
    EXPECT_EQ(dlg::Error, dlg::ListBoxAddString(reinterpret_cast<dlg::HWND>(g_Log.sent[1].lParam), "x"));
    // EndDialog on a dialog that is already destroyed returns 0.
    EXPECT_EQ(0, dlg::EndDialog(g_Log.dialog, 1));
}

TEST_F(ScriptedDialogTest, ActionsAfterEndDialogAreNotPlayed)
{
    // The OK click ends the dialog, so the second click is dropped and only one step is recorded.
    EXPECT_EQ(7, Run({UserAction::Click(dlg::IdOk), UserAction::Click(kButton)}));
    EXPECT_EQ(1u, m_Host.Steps().size());
}

TEST_F(ScriptedDialogTest, EndDialogDuringInitShowsNothingButStillDestroys)
{
    // Ending in InitDialog means no step is played; the messages are only InitDialog and Destroy.
    g_Log.onInit = [](dlg::HWND hDlg) { dlg::EndDialog(hDlg, 3); };
    EXPECT_EQ(3, Run({UserAction::Click(kButton)}));
    EXPECT_TRUE(m_Host.Steps().empty());
    ASSERT_EQ(2u, g_Log.sent.size());
    EXPECT_EQ(dlg::Message::Destroy, g_Log.sent[1].message);
}

TEST_F(ScriptedDialogTest, FailsWithMinusOneWithoutDisplayOrProcedure)
{
    // Without a display the dialog fails with -1 before any message; a null procedure also gives
    // -1.
    m_Host.SetDisplayAvailable(false);
    EXPECT_EQ(-1, Run({UserAction::Click(dlg::IdOk)}));
    EXPECT_TRUE(g_Log.sent.empty());
    m_Host.SetDisplayAvailable(true);
    EXPECT_EQ(-1, dlg::DialogBoxParam(TestTemplate(), nullptr, nullptr, 0));
}

TEST_F(ScriptedDialogTest, AScriptThatEndsWithTheDialogOpenGivesMinusOne)
{
    // kButton has no EndDialog in TestProc, so the script runs out with the dialog open; the
    // result is -1 and Destroy is still sent last.
    EXPECT_EQ(-1, Run({UserAction::Click(kButton)}));
    EXPECT_TRUE(m_Host.RanOut());
    EXPECT_EQ(dlg::Message::Destroy, g_Log.sent.back().message);
}

TEST_F(ScriptedDialogTest, ListAndComboOperationsFollowTheOriginalsRules)
{
    // Runs inside InitDialog because the control handles exist only while the dialog does. The
    // list starts empty, so its selection reads Error until entries are added.
    g_Log.onInit = [](dlg::HWND hDlg)
    {
        dlg::HWND list = dlg::GetDlgItem(hDlg, kList);
        EXPECT_EQ(dlg::Error, dlg::ListBoxGetCurSel(list));
        EXPECT_EQ(0, dlg::ListBoxAddString(list, "eins"));
        EXPECT_EQ(1, dlg::ListBoxAddString(list, "zwei"));
        EXPECT_EQ(1, dlg::ListBoxSetCurSel(list, 1));
        EXPECT_EQ(1, dlg::ListBoxGetCurSel(list));
        EXPECT_EQ("zwei", dlg::ListBoxGetText(list, 1));
        EXPECT_EQ("", dlg::ListBoxGetText(list, 2));
        // Out of range clears the selection, as -1 does.
        EXPECT_EQ(dlg::Error, dlg::ListBoxSetCurSel(list, 2));
        EXPECT_EQ(dlg::Error, dlg::ListBoxGetCurSel(list));
        dlg::ListBoxSetCurSel(list, 0);
        EXPECT_EQ(dlg::Error, dlg::ListBoxSetCurSel(list, -1));
        EXPECT_EQ(dlg::Error, dlg::ListBoxGetCurSel(list));

        dlg::HWND combo = dlg::GetDlgItem(hDlg, kCombo);
        EXPECT_EQ(0, dlg::ComboBoxAddString(combo, "a"));
        EXPECT_EQ(1, dlg::ComboBoxAddString(combo, "b"));
        EXPECT_EQ(0, dlg::ComboBoxSetCurSel(combo, 0));
        dlg::ComboBoxResetContent(combo);
        EXPECT_EQ(0, dlg::ComboBoxGetCount(combo));
        EXPECT_EQ(dlg::Error, dlg::ComboBoxGetCurSel(combo));
        EXPECT_EQ(dlg::Error, dlg::ComboBoxSetCurSel(combo, 0));

        // Operations of one kind refuse a control of another.
        EXPECT_EQ(dlg::Error, dlg::ListBoxAddString(combo, "x"));
        EXPECT_EQ(dlg::Error, dlg::ComboBoxAddString(list, "x"));
        EXPECT_EQ(dlg::Error, dlg::ListBoxAddString(nullptr, "x"));
        // A push button keeps no check state, so setting one still reads back as Unchecked.
        dlg::ButtonSetCheck(dlg::GetDlgItem(hDlg, kButton), dlg::Checked);
        EXPECT_EQ(dlg::Unchecked, dlg::ButtonGetCheck(dlg::GetDlgItem(hDlg, kButton)));

        // Any non-zero state checks a box.
        dlg::ButtonSetCheck(dlg::GetDlgItem(hDlg, kCheck), 5);
        EXPECT_EQ(dlg::Checked, dlg::ButtonGetCheck(dlg::GetDlgItem(hDlg, kCheck)));

        // EnableWindow returns 0 when the control was enabled before the call and non-zero when it
        // was disabled, as the two calls show.
        EXPECT_EQ(0, dlg::EnableWindow(combo, 0));
        EXPECT_FALSE(dlg::IsWindowEnabled(combo));
        EXPECT_NE(0, dlg::EnableWindow(combo, 1));
        EXPECT_EQ("Häkchen", dlg::GetWindowText(dlg::GetDlgItem(hDlg, kCheck)));
        EXPECT_EQ(kCheck, dlg::GetDlgCtrlID(dlg::GetDlgItem(hDlg, kCheck)));
        EXPECT_EQ(nullptr, dlg::GetDlgItem(hDlg, 999));
        EXPECT_EQ(nullptr, dlg::GetDlgItem(list, kList)); // not a dialog
    };
    // Escape arrives as the Cancel click and TestProc ends the dialog, so the Cancel command is
    // the only message between InitDialog and Destroy.
    Run({UserAction::Escape()});
    // Nothing the program changed was reported back to it.
    ASSERT_EQ(1u, Between().size());
    EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, 0), Between()[0].wParam);
}

TEST_F(ScriptedDialogTest, TrackbarKeepsThePositionInItsRange)
{
    // Default range 0 to 100; position 50 is clamped to 5 when the range shrinks to 0 to 5, and -3
    // is clamped to 0.
    g_Log.onInit = [](dlg::HWND hDlg)
    {
        dlg::HWND bar = dlg::GetDlgItem(hDlg, kTrackbar);
        EXPECT_EQ(0, dlg::TrackbarGetRangeMin(bar));
        EXPECT_EQ(100, dlg::TrackbarGetRangeMax(bar));
        dlg::TrackbarSetPos(bar, 1, 50);
        dlg::TrackbarSetRange(bar, 1, 0, 5);
        EXPECT_EQ(5, dlg::TrackbarGetPos(bar));
        dlg::TrackbarSetPos(bar, 1, -3);
        EXPECT_EQ(0, dlg::TrackbarGetPos(bar));
    };
    // The move to 9 is clamped to 5; without an explicit code it arrives as ThumbPosition with 5
    // in wParam, and the step's recorded state also holds 5.
    Run({UserAction::MoveTrackbar(kTrackbar, 9), UserAction::Escape()});
    ASSERT_EQ(2u, Between().size());
    EXPECT_EQ(dlg::MakeWParam(dlg::TrackbarCode::ThumbPosition, 5), Between()[0].wParam);
    EXPECT_EQ(5, m_Host.Steps()[0].after.Find(kTrackbar)->position);
}

// Each user action and the one message it causes (or none).
struct ActionCase
{
    const char* name;
    UserAction action;
    // Whether the host counts the action as carried out; a refused action is still recorded as a
    // step.
    bool done;
    // Whether the action produces exactly one message (true) or none (false).
    bool sendsMessage;
    dlg::UINT message;
    dlg::WPARAM wParam;
    int sourceId; // the control whose handle lParam carries
};

class UserActionTest : public ScriptedDialogTest, public ::testing::WithParamInterface<ActionCase>
{
};

// Each case plays its action and then Click(IdOk), which always closes the dialog even when the
// action was refused. kStatic is disabled in onInit, so both static cases are refused.
TEST_P(UserActionTest, SendsWhatTheOriginalSends)
{
    const ActionCase& c = GetParam();
    g_Log.onInit = [](dlg::HWND hDlg)
    {
        FillControls(hDlg);
        dlg::EnableWindow(dlg::GetDlgItem(hDlg, kStatic), 0);
    };
    Run({c.action, UserAction::Click(dlg::IdOk)});
    ASSERT_GE(m_Host.Steps().size(), 1u);
    EXPECT_EQ(c.done, m_Host.Steps()[0].done);

    std::vector<Sent> sent = Between();
    // The last message is the Command from the closing OK click, removed so only the action's own
    // message is left.
    sent.pop_back(); // the closing click
    ASSERT_EQ(c.sendsMessage ? 1u : 0u, sent.size());
    if (!c.sendsMessage)
        return;
    EXPECT_EQ(c.message, sent[0].message);
    EXPECT_EQ(c.wParam, sent[0].wParam);
    // Reached only when a message was sent; g_Handles.at would throw for an id that FillControls
    // did not store.
    EXPECT_EQ(reinterpret_cast<dlg::LPARAM>(g_Handles.at(c.sourceId)), sent[0].lParam);
}

// The naming lambda uses each case's name as the test name. The trackbar cases show that
// ThumbTrack puts the position (3) in wParam, while LineDown carries 0 even though the move is by
// 1.
INSTANTIATE_TEST_SUITE_P(
    Actions, UserActionTest,
    ::testing::Values(
        ActionCase{"ListEntry", UserAction::SelectEntry(kList, 1), true, true, dlg::Message::Command,
                   dlg::MakeWParam(kList, dlg::Notify::ListSelChange), kList},
        ActionCase{"QuietListEntry", UserAction::SelectEntry(kQuietList, 1), true, false, 0, 0, 0},
        ActionCase{"MissingListEntry", UserAction::SelectEntry(kList, 2), false, false, 0, 0, 0},
        ActionCase{"ComboEntry", UserAction::SelectEntry(kCombo, 0), true, true, dlg::Message::Command,
                   dlg::MakeWParam(kCombo, dlg::Notify::ComboSelChange), kCombo},
        ActionCase{"CheckBox", UserAction::Click(kCheck), true, true, dlg::Message::Command,
                   dlg::MakeWParam(kCheck, dlg::Notify::ButtonClicked), kCheck},
        ActionCase{"Button", UserAction::Click(kButton), true, true, dlg::Message::Command,
                   dlg::MakeWParam(kButton, dlg::Notify::ButtonClicked), kButton},
        ActionCase{"DisabledControl", UserAction::Click(kStatic), false, false, 0, 0, 0},
        ActionCase{"StaticText", UserAction::SelectEntry(kStatic, 0), false, false, 0, 0, 0},
        ActionCase{"TrackbarTrack", UserAction::MoveTrackbar(kTrackbar, 3, dlg::TrackbarCode::ThumbTrack),
                   true, true, dlg::Message::VScroll, dlg::MakeWParam(dlg::TrackbarCode::ThumbTrack, 3),
                   kTrackbar},
        ActionCase{"TrackbarLineDown", UserAction::MoveTrackbar(kTrackbar, 1, dlg::TrackbarCode::LineDown),
                   true, true, dlg::Message::VScroll, dlg::MakeWParam(dlg::TrackbarCode::LineDown, 0),
                   kTrackbar},
        ActionCase{"NoSuchControl", UserAction::Click(99), false, false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Only a change of the selection is reported, as the GTK host does: picking the entry that is
// already selected sends nothing.
TEST_F(ScriptedDialogTest, PickingTheSelectedEntryAgainSendsNothing)
{
    // Both controls start on entry 1, so the first action picks the entry already selected: it
    // counts as done, yet sends nothing.
    g_Log.onInit = [](dlg::HWND hDlg)
    {
        FillControls(hDlg);
        dlg::ListBoxSetCurSel(dlg::GetDlgItem(hDlg, kList), 1);
        dlg::ComboBoxSetCurSel(dlg::GetDlgItem(hDlg, kCombo), 1);
    };
    for (int id : {kList, kCombo})
    {
        SCOPED_TRACE(id);
        // SetUp runs once for the whole loop, so the log is emptied before each run.
        g_Log.sent.clear();
        Run({UserAction::SelectEntry(id, 1), UserAction::SelectEntry(id, 0), UserAction::Escape()});
        ASSERT_EQ(3u, m_Host.Steps().size());
        EXPECT_TRUE(m_Host.Steps()[0].done);
        const std::vector<Sent> sent = Between();
        // Three steps but two messages: selecting entry 1 again sends none.
        ASSERT_EQ(2u, sent.size()); // the change to entry 0, then Escape
        EXPECT_EQ(dlg::LoWord(sent[0].wParam), static_cast<uint32_t>(id));
        EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), sent[1].wParam);
    }
}

TEST_F(ScriptedDialogTest, EscapeAndCloseBoxArriveAsTheCancelButtonsClick)
{
    g_Log.onInit = FillControls;
    // Both actions run one after the other on the same host; each run ends through EndDialog(0) in
    // TestProc.
    for (const UserAction& action : {UserAction::Escape(), UserAction::CloseBox()})
    {
        g_Log.sent.clear();
        EXPECT_EQ(0, Run({action}));
        const std::vector<Sent> sent = Between();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(dlg::MakeWParam(dlg::IdCancel, dlg::Notify::ButtonClicked), sent[0].wParam);
        // lParam carries the Cancel button's handle, just as a real click on that button would.
        EXPECT_EQ(reinterpret_cast<dlg::LPARAM>(g_Handles.at(dlg::IdCancel)), sent[0].lParam);
    }
}

TEST_F(ScriptedDialogTest, CheckBoxTogglesBeforeItReportsTheClick)
{
    g_Log.onInit = FillControls;
    // The first click checks the box and the second unchecks it; the check state is read at
    // arrival in TestProc, so it already shows the toggled state.
    Run({UserAction::Click(kCheck), UserAction::Click(kCheck), UserAction::Escape()});
    const std::vector<Sent> sent = Between();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(dlg::Checked, sent[0].checkAtMessage);
    EXPECT_EQ(dlg::Unchecked, sent[1].checkAtMessage);
    // The state recorded after step 0 is the one left by the first click.
    EXPECT_EQ(dlg::Checked, m_Host.Steps()[0].after.Find(kCheck)->check);
}

TEST_F(ScriptedDialogTest, ADisabledComboRefusesTheUserUntilEnabledAgain)
{
    g_Log.onInit = [](dlg::HWND hDlg)
    {
        FillControls(hDlg);
        // The combo starts disabled; onCommand enables it again when the check box's click
        // arrives.
        dlg::EnableWindow(dlg::GetDlgItem(hDlg, kCombo), 0);
    };
    // The check box switches the combo box on.
    g_Log.onCommand = [](dlg::HWND hDlg, dlg::WPARAM wParam)
    {
        if (dlg::LoWord(wParam) == kCheck)
            dlg::EnableWindow(dlg::GetDlgItem(hDlg, kCombo), 1);
    };
    // Traced: the first selection is refused (not done, selection Error), the check box click
    // enables the combo, and the same selection then succeeds and leaves entry 1, "b", selected.
    Run({UserAction::SelectEntry(kCombo, 1), UserAction::Click(kCheck), UserAction::SelectEntry(kCombo, 1),
         UserAction::Escape()});
    const auto& steps = m_Host.Steps();
    ASSERT_EQ(4u, steps.size());
    EXPECT_FALSE(steps[0].done);
    EXPECT_EQ(dlg::Error, steps[0].after.Find(kCombo)->selection);
    EXPECT_TRUE(steps[2].done);
    EXPECT_EQ("b", steps[2].after.SelectedText(kCombo));
}

} // namespace
