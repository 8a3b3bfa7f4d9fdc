// The dialog handles and control operations, independent of the host that shows them.

#include "platform/dialog/Dialog.h"

#include <algorithm>     // Required for: std::clamp, std::swap
#include <unordered_set> // Required for: std::unordered_set

#include "platform/dialog/detail/DialogState.h" // Required for: Item, DialogState
#include "platform/dialog/detail/ProcessHost.h" // Required for: ProcessHostInstance(), ShowBoxOver()

namespace dlg
{
namespace
{

// Holds an override set with SetHost. When it is null, GetHost falls back to the process host.
Host* s_pHost = nullptr;

// Every item of every dialog that is open; a handle outside it is refused.
std::unordered_set<const Item*>& LiveItems()
{
    // A function-local static, created on first use. DialogBoxParam inserts and removes each
    // dialog's items around its loop.
    static std::unordered_set<const Item*> items;
    return items;
}

// A handle is the Item's own address. It is returned only while it belongs to an open dialog, so
// stale or foreign handles yield null.
Item* Live(HWND handle)
{
    return handle && LiveItems().count(handle) ? handle : nullptr;
}

// Adds a check on the control's kind. The dialog window's own Item has no control, so it never
// matches here.
Item* LiveOfKind(HWND handle, ControlKind kind)
{
    Item* item = Live(handle);
    return item && item->control && item->control->kind == kind ? item : nullptr;
}

bool IsCheckBox(const Item* item)
{
    return item && item->control && item->control->kind == ControlKind::AutoCheckBox;
}

// Asks the dialog's host to show the item's new state. An item with no dialog or no host is
// changed silently.
void Refresh(Item& item)
{
    if (item.dialog && item.dialog->host)
        item.dialog->host->Refresh(item);
}

// Returns the new entry's index, for example 2 after two earlier entries. A null text is added as
// an empty string.
int AddEntry(Item* item, const char* text)
{
    if (!item)
        return Error;
    item->entries.emplace_back(text ? text : "");
    Refresh(*item);
    return static_cast<int>(item->entries.size()) - 1;
}

// An out-of-range index, -1 included, clears the selection to Error and returns Error. A valid one
// is stored and returned.
int SetCurSel(Item* item, int index)
{
    if (!item)
        return Error;
    const bool valid = index >= 0 && index < static_cast<int>(item->entries.size());
    item->selection = valid ? index : Error;
    Refresh(*item);
    return valid ? index : Error;
}

// Returns a copy of the entry, or an empty string for a dead handle or an out-of-range index.
std::string EntryText(const Item* item, int index)
{
    if (!item || index < 0 || index >= static_cast<int>(item->entries.size()))
        return {};
    return item->entries[static_cast<size_t>(index)];
}

} // namespace

// Swaps in the new host and returns the previous one, so a caller can restore it later. Passing
// null returns to the process host.
Host* SetHost(Host* host)
{
    std::swap(s_pHost, host);
    return host;
}

Host& GetHost()
{
    return s_pHost ? *s_pHost : detail::ProcessHostInstance();
}

// Runs a modal dialog to completion and returns the result set by EndDialog. It returns -1 when
// proc is null or the host cannot open the dialog.
INT_PTR DialogBoxParam(const Template& dialogTemplate, wnd::HWND parent, DlgProc proc, LPARAM initParam)
{
    if (!proc)
        return -1;
    // The dialog lives on this stack frame. Its items are registered as live only between Open and
    // return, so a handle kept after this call is refused.
    detail::DialogState dialog;
    dialog.dialogTemplate = &dialogTemplate;
    dialog.host = &GetHost();
    dialog.parent = parent;
    dialog.proc = proc;
    dialog.initParam = initParam;
    detail::AddItems(dialog);

    if (!dialog.host->Open(dialog))
        return -1;
    Host& host = *dialog.host; // Open may hand the dialog to another host
    LiveItems().insert(&dialog.window);
    for (const auto& item : dialog.controls)
        LiveItems().insert(item.get());

    // The procedure sees InitDialog only after every item is live, so it can already use
    // GetDlgItem and the control functions.
    dialog.focusFirstTabStop = detail::Send(dialog, Message::InitDialog, 0, initParam) != 0;
    host.Loop(dialog);
    detail::Send(dialog, Message::Destroy, 0, 0);

    // Items are unregistered after Close and before the stack frame ends, so a handle can never
    // point at freed state.
    host.Close(dialog);
    LiveItems().erase(&dialog.window);
    for (const auto& item : dialog.controls)
        LiveItems().erase(item.get());
    return dialog.result;
}

// The default box is shown over the dialog window. Hosts can replace this to show the box their
// own way.
int Host::ShowMessageBox(detail::DialogState& dialog, const std::string& text, const std::string& caption,
                         uint32_t flags)
{
    return detail::ShowBoxOver(&dialog.window, text.c_str(), caption.c_str(), flags, 0);
}

int MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags)
{
    Item* item = Live(owner);
    // A non-live owner, or one whose dialog has no host, gets a box over the raw handle.
    if (!item || !item->dialog->host)
        return detail::ShowBoxOver(owner, text, caption, flags, 0);
    detail::DialogState& dialog = *item->dialog;
    // One box at a time: while the first is up the dialog takes no input that could ask for another.
    if (dialog.boxUp)
        return 0;
    // Null text or caption is passed on as an empty string.
    return dialog.host->ShowMessageBox(dialog, text ? text : "", caption ? caption : "", flags);
}

// Accepts only the dialog window's handle, never a control's. It records the result that
// DialogBoxParam returns and marks the dialog ended, after which TakesInput refuses user input.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Item* item = Live(dialog);
    if (!item || item->control)
        return 0;
    item->dialog->ended = true;
    item->dialog->result = result;
    return 1;
}

// Returns the first control with the id in template order, so of two controls sharing an id the
// later is never found.
HWND GetDlgItem(HWND dialog, int id)
{
    Item* item = Live(dialog);
    if (!item || item->control)
        return nullptr;
    for (const auto& control : item->dialog->controls)
        if (control->id == id)
            return control.get();
    return nullptr;
}

// Returns 0 for the dialog window itself and for handles that are not live.
int GetDlgCtrlID(HWND control)
{
    Item* item = Live(control);
    return item && item->control ? item->id : 0;
}

// Works for the dialog window as well as controls. Returns nonzero when the item was disabled
// before the call.
BOOL EnableWindow(HWND window, BOOL enable)
{
    Item* item = Live(window);
    if (!item)
        return 0;
    const bool wasDisabled = !item->enabled;
    item->enabled = enable != 0;
    Refresh(*item);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    Item* item = Live(window);
    return item && item->enabled;
}

std::string GetWindowText(HWND window)
{
    Item* item = Live(window);
    return item ? item->text : std::string();
}

int ListBoxAddString(HWND list, const char* text)
{
    return AddEntry(LiveOfKind(list, ControlKind::ListBox), text);
}

int ListBoxSetCurSel(HWND list, int index)
{
    return SetCurSel(LiveOfKind(list, ControlKind::ListBox), index);
}

int ListBoxGetCurSel(HWND list)
{
    Item* item = LiveOfKind(list, ControlKind::ListBox);
    return item ? item->selection : Error;
}

int ListBoxGetCount(HWND list)
{
    Item* item = LiveOfKind(list, ControlKind::ListBox);
    return item ? static_cast<int>(item->entries.size()) : Error;
}

std::string ListBoxGetText(HWND list, int index)
{
    return EntryText(LiveOfKind(list, ControlKind::ListBox), index);
}

void ComboBoxResetContent(HWND combo)
{
    Item* item = LiveOfKind(combo, ControlKind::ComboBox);
    if (!item)
        return;
    item->entries.clear();
    item->selection = Error;
    Refresh(*item);
}

int ComboBoxAddString(HWND combo, const char* text)
{
    return AddEntry(LiveOfKind(combo, ControlKind::ComboBox), text);
}

int ComboBoxSetCurSel(HWND combo, int index)
{
    return SetCurSel(LiveOfKind(combo, ControlKind::ComboBox), index);
}

int ComboBoxGetCurSel(HWND combo)
{
    Item* item = LiveOfKind(combo, ControlKind::ComboBox);
    return item ? item->selection : Error;
}

int ComboBoxGetCount(HWND combo)
{
    Item* item = LiveOfKind(combo, ControlKind::ComboBox);
    return item ? static_cast<int>(item->entries.size()) : Error;
}

std::string ComboBoxGetText(HWND combo, int index)
{
    return EntryText(LiveOfKind(combo, ControlKind::ComboBox), index);
}

// Applies only to auto check boxes. Any nonzero state means Checked.
void ButtonSetCheck(HWND button, int state)
{
    Item* item = Live(button);
    if (!IsCheckBox(item))
        return;
    item->check = state ? Checked : Unchecked;
    Refresh(*item);
}

int ButtonGetCheck(HWND button)
{
    Item* item = Live(button);
    return IsCheckBox(item) ? item->check : Unchecked;
}

// A maximum below the minimum is raised to it: (10, 5) gives 10..10. The current position is then
// clamped into the new range, so it becomes 10.
void TrackbarSetRange(HWND trackbar, BOOL redraw, int minimum, int maximum)
{
    Item* item = LiveOfKind(trackbar, ControlKind::Trackbar);
    if (!item)
        return;
    item->rangeMin = minimum;
    item->rangeMax = std::max(minimum, maximum);
    item->position = std::clamp(item->position, item->rangeMin, item->rangeMax);
    Refresh(*item);
}

void TrackbarSetPos(HWND trackbar, BOOL redraw, int position)
{
    Item* item = LiveOfKind(trackbar, ControlKind::Trackbar);
    if (!item)
        return;
    item->position = std::clamp(position, item->rangeMin, item->rangeMax);
    Refresh(*item);
}

int TrackbarGetPos(HWND trackbar)
{
    Item* item = LiveOfKind(trackbar, ControlKind::Trackbar);
    return item ? item->position : 0;
}

int TrackbarGetRangeMin(HWND trackbar)
{
    Item* item = LiveOfKind(trackbar, ControlKind::Trackbar);
    return item ? item->rangeMin : 0;
}

int TrackbarGetRangeMax(HWND trackbar)
{
    Item* item = LiveOfKind(trackbar, ControlKind::Trackbar);
    return item ? item->rangeMax : 0;
}

namespace detail
{

// Links the window Item and creates one Item per control template, in template order. Each Item
// points into the template, which must outlive the dialog. unique_ptr keeps each Item's address,
// and so its handle, stable as the vector grows.
void AddItems(DialogState& dialog)
{
    dialog.window.dialog = &dialog;
    dialog.window.text = dialog.dialogTemplate->title;
    for (const ControlTemplate& control : dialog.dialogTemplate->controls)
    {
        auto item = std::make_unique<Item>();
        item->dialog = &dialog;
        item->control = &control;
        item->id = control.id;
        item->text = control.text;
        dialog.controls.push_back(std::move(item));
    }
}

// The lParam of a notification carries the control's handle, which is its Item's address.
LPARAM HandleToParam(const Item& item)
{
    return reinterpret_cast<LPARAM>(&item);
}

// The procedure always receives the dialog window's handle, never a control's.
INT_PTR Send(DialogState& dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return dialog.proc(&dialog.window, message, wParam, lParam);
}

namespace
{

// The user cannot reach a control of a dialog that ended or shows a box, nor a disabled one.
bool TakesInput(const Item& control)
{
    return control.control && control.enabled && !control.dialog->ended && !control.dialog->boxUp;
}

// Changes the control as the user did and notifies; false when the user could not do it. `shown`
// is set once the host was asked to show the new state.
bool PlaySelectEntry(Item& control, int index, bool& shown)
{
    // Selecting applies only to list boxes and combo boxes, and only to an existing entry.
    if (!TakesInput(control))
        return false;
    const ControlKind kind = control.control->kind;
    if (kind != ControlKind::ListBox && kind != ControlKind::ComboBox)
        return false;
    if (index < 0 || index >= static_cast<int>(control.entries.size()))
        return false;
    // The toolkit reports only a change of the selection; every host sends the same.
    if (index == control.selection)
        return true;
    // A combo box always notifies. A list box notifies only with the ListNotify style, and its
    // change is still shown either way.
    control.selection = index;
    Refresh(control);
    shown = true;
    if (kind == ControlKind::ComboBox)
        Send(*control.dialog, Message::Command, MakeWParam(control.id, Notify::ComboSelChange),
             HandleToParam(control));
    else if (control.control->style & Style::ListNotify)
        Send(*control.dialog, Message::Command, MakeWParam(control.id, Notify::ListSelChange),
             HandleToParam(control));
    return true;
}

// A check box toggles and notifies. Push buttons only notify. Any other kind refuses the click and
// is shown again unchanged by Answer.
bool PlayClick(Item& control, bool& shown)
{
    if (!TakesInput(control))
        return false;
    switch (control.control->kind)
    {
    case ControlKind::AutoCheckBox:
        control.check = control.check ? Unchecked : Checked;
        Refresh(control);
        shown = true;
        break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        break;
    default:
        return false;
    }
    Send(*control.dialog, Message::Command, MakeWParam(control.id, Notify::ButtonClicked),
         HandleToParam(control));
    return true;
}

// The position is clamped before it is shown and sent. For example, 15 on a 0..10 range is shown
// and reported as 10.
bool PlayMoveTrackbar(Item& control, int position, uint32_t code, bool& shown)
{
    if (!TakesInput(control) || control.control->kind != ControlKind::Trackbar)
        return false;
    control.position = std::clamp(position, control.rangeMin, control.rangeMax);
    Refresh(control);
    shown = true;
    // The position goes into the high part of wParam only for the thumb codes. Other codes carry 0
    // there.
    const bool carriesPosition = code == TrackbarCode::ThumbPosition || code == TrackbarCode::ThumbTrack;
    Send(*control.dialog, Message::VScroll,
         MakeWParam(code, carriesPosition ? static_cast<uint32_t>(control.position) : 0),
         HandleToParam(control));
    return true;
}

// Refused, unchanged, or moved on by the procedure before it was shown: the control's widget
// still holds what the user set, so it is shown once more as the dialog holds it.
void Answer(Item& control, bool shown)
{
    if (!shown)
        Refresh(control);
}

} // namespace

// With a forward sink set, the raw input is handed to it and reported as done without touching the
// control. Otherwise it is played here, and the control is shown again if nothing showed it.
bool UserSelectEntry(Item& control, int index)
{
    if (UserInputSink* forward = control.dialog->forward)
    {
        forward->SelectEntry(control, index);
        return true;
    }
    bool shown = false;
    const bool done = PlaySelectEntry(control, index, shown);
    Answer(control, shown);
    return done;
}

bool UserClick(Item& control)
{
    if (UserInputSink* forward = control.dialog->forward)
    {
        forward->Click(control);
        return true;
    }
    bool shown = false;
    const bool done = PlayClick(control, shown);
    Answer(control, shown);
    return done;
}

bool UserMoveTrackbar(Item& control, int position, uint32_t code)
{
    if (UserInputSink* forward = control.dialog->forward)
    {
        forward->MoveTrackbar(control, position, code);
        return true;
    }
    bool shown = false;
    const bool done = PlayMoveTrackbar(control, position, code, shown);
    Answer(control, shown);
    return done;
}

// A cancel is refused while the dialog has ended or shows a box. Otherwise the procedure gets a
// click from IdCancel, with that button's handle, or 0 when the dialog has no such control.
bool UserCancel(DialogState& dialog)
{
    if (dialog.forward)
    {
        dialog.forward->Cancel();
        return true;
    }
    if (dialog.ended || dialog.boxUp)
        return false;
    LPARAM cancelButton = 0;
    for (const auto& control : dialog.controls)
        if (control->id == IdCancel)
        {
            cancelButton = HandleToParam(*control);
            break;
        }
    Send(dialog, Message::Command, MakeWParam(IdCancel, Notify::ButtonClicked), cancelButton);
    return true;
}

} // namespace detail
} // namespace dlg
