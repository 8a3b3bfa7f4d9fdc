#pragma once
// The state behind the dialog handles, shared by the hosts: one Item per dialog and per control,
// and the user actions every host performs the same way (change the control as the user did,
// then send the notification the original sends).

#include <memory> // Required for: std::unique_ptr
#include <string> // Required for: std::string
#include <vector> // Required for: std::vector

#include "platform/dialog/Dialog.h" // Required for: Template, ControlKind, DlgProc

namespace dlg
{

struct Item
{
    detail::DialogState* dialog = nullptr;    // the dialog this item belongs to (also for the dialog)
    const ControlTemplate* control = nullptr; // null for the dialog itself
    int id = 0;
    std::string text;
    bool enabled = true;
    std::vector<std::string> entries;               // list and combo box
    int selection = Error;                          // list and combo box
    int check = Unchecked;                          // check box
    int rangeMin = 0, rangeMax = 100, position = 0; // trackbar
    void* view = nullptr;                           // the host's widget
};

namespace detail
{

// Takes the user's actions instead of this process: the dialog process hands them to the program,
// whose dialog state is the one that counts and comes back through Refresh.
class UserInputSink
{
public:
    virtual ~UserInputSink() = default;
    virtual void SelectEntry(const Item& control, int index) = 0;
    virtual void Click(const Item& control) = 0;
    virtual void MoveTrackbar(const Item& control, int position, uint32_t code) = 0;
    virtual void Cancel() = 0;
};

struct DialogState
{
    const Template* dialogTemplate = nullptr;
    Host* host = nullptr;
    wnd::HWND parent = nullptr;
    DlgProc proc = nullptr;
    LPARAM initParam = 0;
    Item window;                                 // the dialog
    std::vector<std::unique_ptr<Item>> controls; // in template order
    bool ended = false;
    INT_PTR result = 0;
    bool focusFirstTabStop = false;   // InitDialog returned TRUE: the host puts the focus on the
                                      // first enabled TabStop control, in template order
    UserInputSink* forward = nullptr; // set: the User*() calls go there and change nothing here
    bool boxUp = false;               // a message box it owns is on the screen: the dialog takes
                                      // no input until it is closed
};

// Sends a message to the dialog procedure.
INT_PTR Send(DialogState& dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The user's actions (passed on unchanged when the dialog forwards them). Each returns false, and changes and
// sends nothing, when the user could not do it: a disabled control or dialog that has ended, a message box of
// the dialog on the screen, a control of the wrong kind, an entry that does not exist. Whatever the outcome,
// the host is asked to show the control as the dialog holds it (Refresh), so that a widget the user changed
// never keeps a value the program refused or never took.
bool UserSelectEntry(Item& control, int index);                    // list or combo box entry clicked;
                                                                   // the selected one sends nothing
bool UserClick(Item& control);                                     // push button or check box
bool UserMoveTrackbar(Item& control, int position, uint32_t code); // position kept in range
bool UserCancel(DialogState& dialog);                              // Escape or the close box

// The items of `dialog` as its template (set already) has them: the dialog's own and one per
// control, in template order, with the template's texts.
void AddItems(DialogState& dialog);

LPARAM HandleToParam(const Item& item);

} // namespace detail
} // namespace dlg
