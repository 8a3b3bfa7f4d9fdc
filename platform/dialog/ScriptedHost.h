#pragma once
// The scripted dialog host for tests: no window, the dialog procedure gets exactly the messages
// the user's actions cause on screen. The host plays its script in order after InitDialog and
// records the controls' state after InitDialog, after every action and when the dialog closes.
//
//   dlg::ScriptedHost host({dlg::UserAction::SelectEntry(1000, 1), dlg::UserAction::Click(dlg::IdOk)});
//   dlg::Host* previous = dlg::SetHost(&host);
//   dlg::DialogBoxParam(tmpl, nullptr, Proc, 0);   // returns what Proc gave EndDialog
//   dlg::SetHost(previous);

#include <string> // Required for: std::string
#include <vector> // Required for: std::vector

#include "platform/dialog/Dialog.h" // Required for: Host, ControlKind, TrackbarCode

namespace dlg
{

struct UserAction
{
    enum class Kind
    {
        SelectEntry,  // click entry `value` of list or combo box `id` (the selected one: no message)
        Click,        // click push button or check box `id`
        MoveTrackbar, // move trackbar `id` to position `value`; one VScroll with `code`
        Escape,
        CloseBox,
    };
    Kind kind;
    int id = 0;
    int value = 0;
    uint32_t code = TrackbarCode::ThumbPosition;

    static UserAction SelectEntry(int id, int index) { return {Kind::SelectEntry, id, index}; }
    static UserAction Click(int id) { return {Kind::Click, id}; }
    static UserAction MoveTrackbar(int id, int position, uint32_t code = TrackbarCode::ThumbPosition)
    {
        return {Kind::MoveTrackbar, id, position, code};
    }
    static UserAction Escape() { return {Kind::Escape}; }
    static UserAction CloseBox() { return {Kind::CloseBox}; }
};

struct ControlState
{
    int id;
    ControlKind kind;
    std::string text;
    bool enabled;
    std::vector<std::string> entries; // list and combo box
    int selection;                    // list and combo box; Error for none
    int check;                        // check box
    int rangeMin, rangeMax, position; // trackbar
};

struct DialogSnapshot
{
    std::string title;
    std::vector<ControlState> controls; // in template order

    // The first control with `id`; null when there is none.
    const ControlState* Find(int id) const;
    // The selected entry's text of a list or combo box; "" when nothing is selected.
    std::string SelectedText(int id) const;
};

// A message box the dialog showed, as the user saw it.
struct ShownBox
{
    std::string text;    // Windows-1252
    std::string caption; // Windows-1252
    uint32_t flags;      // os::MessageBoxFlags
    size_t step;         // the script's action during which it came up (Steps() index); during
                         // InitDialog: 0 with Steps() still empty
};

class ScriptedHost : public Host
{
public:
    struct Step
    {
        UserAction action;
        bool done;            // false: the user could not do it (disabled, no such entry, ...)
        DialogSnapshot after; // the state once the procedure handled the action
    };

    explicit ScriptedHost(std::vector<UserAction> script = {}) : m_Script(std::move(script)) {}

    // Replaces the script for the next dialog.
    void SetScript(std::vector<UserAction> script) { m_Script = std::move(script); }
    // False: dialogs cannot be shown, as without a display (DialogBoxParam returns -1).
    void SetDisplayAvailable(bool available) { m_bAvailable = available; }

    // Of the last dialog shown:
    const DialogSnapshot& AfterInit() const { return m_AfterInit; }
    const std::vector<Step>& Steps() const { return m_Steps; }
    const DialogSnapshot& AtClose() const { return m_AtClose; } // after Destroy
    // True when the script ended with the dialog still open; the host then ended it with -1.
    bool RanOut() const { return m_bRanOut; }
    // The message boxes it owned, in order; the user closed each with OK at once.
    const std::vector<ShownBox>& Boxes() const { return m_Boxes; }

    bool Open(detail::DialogState& dialog) override;
    void Loop(detail::DialogState& dialog) override;
    void Close(detail::DialogState& dialog) override;
    int ShowMessageBox(detail::DialogState& dialog, const std::string& text, const std::string& caption,
                       uint32_t flags) override;

private:
    std::vector<UserAction> m_Script;
    bool m_bAvailable = true;
    DialogSnapshot m_AfterInit;
    std::vector<Step> m_Steps;
    DialogSnapshot m_AtClose;
    bool m_bRanOut = false;
    std::vector<ShownBox> m_Boxes;
};

} // namespace dlg
