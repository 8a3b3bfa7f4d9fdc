#pragma once
// Modal dialogs built from a template: a dialog window with child controls laid out in dialog
// units, shown by a host that feeds the dialog procedure its messages until EndDialog. The
// control operations work on the controls' state here, whichever host shows them; the host only
// mirrors that state on screen and turns user input into the notifications the original sends.
//
// Hosts: the GTK host shows a real window, by default from a dialog process of its own, the
// helper program pelora3d-dialog started fresh beside the program (so the toolkit's libraries,
// theme and threads stay out of the program); the scripted host
// (ScriptedHost.h) plays a list of user actions for tests. Texts are Windows-1252 bytes throughout.

#include <cstdint> // Required for: int32_t, uint32_t, intptr_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/wnd/Message.h" // Required for: wnd::HWND, wnd::UINT, wnd::WPARAM, wnd::LPARAM

namespace dlg
{

// A dialog window or one of its controls; opaque. Handles die when their dialog ends, and every
// operation refuses a handle that is not alive (as the original's calls do with a bad window).
struct Item;
using HWND = Item*;
using UINT = wnd::UINT;
using WPARAM = wnd::WPARAM;
using LPARAM = wnd::LPARAM;
using INT_PTR = intptr_t;
using BOOL = int;

using DlgProc = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr uint32_t LoWord(uintptr_t value)
{
    return static_cast<uint32_t>(value & 0xFFFF);
}
constexpr uint32_t HiWord(uintptr_t value)
{
    return static_cast<uint32_t>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MakeWParam(uint32_t low, uint32_t high)
{
    return WPARAM((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// Messages the dialog procedure receives.
namespace Message
{
constexpr UINT Destroy = 0x0002;    // the dialog is being destroyed, after EndDialog took effect
constexpr UINT InitDialog = 0x0110; // before the dialog is shown; lParam: the initial parameter.
                                    // Return TRUE to let the host set the focus.
constexpr UINT Command = 0x0111;    // wParam: control id (low word), notification (high word);
                                    // lParam: the control's handle (Escape and the close box:
                                    // the IdCancel control's, or null without one)
constexpr UINT VScroll = 0x0115;    // wParam: trackbar code (low word) and, for ThumbPosition and
                                    // ThumbTrack, the position (high word); lParam: the trackbar
} // namespace Message

// Notification codes in the high word of Command.
namespace Notify
{
constexpr uint32_t ButtonClicked = 0;  // push buttons, check boxes; also Escape and the close box
constexpr uint32_t ListSelChange = 1;  // list box with ListNotify: the user changed the selection
constexpr uint32_t ComboSelChange = 1; // combo box: the user picked another entry
} // namespace Notify

// Trackbar codes in the low word of VScroll.
namespace TrackbarCode
{
constexpr uint32_t LineUp = 0;
constexpr uint32_t LineDown = 1;
constexpr uint32_t PageUp = 2;
constexpr uint32_t PageDown = 3;
constexpr uint32_t ThumbPosition = 4;
constexpr uint32_t ThumbTrack = 5;
constexpr uint32_t Top = 6;
constexpr uint32_t Bottom = 7;
constexpr uint32_t EndTrack = 8;
} // namespace TrackbarCode

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdStatic = -1; // controls nobody asks for

constexpr int Error = -1; // list and combo operations: no such entry, or a bad handle

constexpr int Unchecked = 0;
constexpr int Checked = 1;

// Style bits, with the original's values. Only the ones that change what a host shows or sends.
namespace Style
{
// dialog
constexpr uint32_t ModalFrame = 0x00000080;
constexpr uint32_t SetFont = 0x00000040;
constexpr uint32_t SysMenu = 0x00080000;
constexpr uint32_t Caption = 0x00C00000;
// any control
constexpr uint32_t Border = 0x00800000;
constexpr uint32_t VScroll = 0x00200000;
constexpr uint32_t TabStop = 0x00010000;
// static text
constexpr uint32_t StaticCenter = 0x00000001;
// list box
constexpr uint32_t ListNotify = 0x00000001; // without it the list sends no ListSelChange
constexpr uint32_t ListNoIntegralHeight = 0x00000100;
// trackbar
constexpr uint32_t TrackbarAutoTicks = 0x00000001; // a mark at every position
constexpr uint32_t TrackbarVert = 0x00000002;      // vertical, the range's minimum at the top
constexpr uint32_t TrackbarBoth = 0x00000008;      // marks on both sides
} // namespace Style

enum class ControlKind
{
    PushButton,
    DefPushButton, // the default button
    AutoCheckBox,  // toggles itself on a click, then reports ButtonClicked
    GroupBox,      // a frame with its text as the title
    Static,        // text; tabs and line breaks are honoured, long lines wrap
    Icon,          // an icon of the template's icon list, by iconId
    ListBox,
    ComboBox, // a drop-down list: the user can only pick entries
    Trackbar,
};

// Position and size in dialog units: a quarter of the font's average character width across, an
// eighth of its height down.
struct Rect
{
    int x, y, cx, cy;
};

struct ControlTemplate
{
    int id;
    ControlKind kind;
    std::string text; // Windows-1252
    Rect rect;
    uint32_t style = 0; // Style bits
    int iconId = 0;     // Icon only
};

// An icon image: width x height pixels, row by row from the top, 0xAARRGGBB.
struct IconImage
{
    int id;
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

struct Template
{
    std::string title; // Windows-1252
    std::string fontName;
    int fontPoints;
    int cx, cy;         // client size in dialog units
    uint32_t style = 0; // Style bits
    std::vector<ControlTemplate> controls;
    std::vector<IconImage> icons;
};

// Creates the dialog from the template, sends InitDialog (lParam = initParam), shows it modally
// and returns when EndDialog has been called and Destroy sent: the value given to EndDialog, or
// -1 when the dialog cannot be shown (no display, a null procedure). `parent` is the window the
// dialog belongs to; it may be null. The GTK host centres the dialog on the screen instead of
// tying it to the parent, which is an SDL window the toolkit does not know.
INT_PTR DialogBoxParam(const Template& dialogTemplate, wnd::HWND parent, DlgProc proc, LPARAM initParam);

// A message box with a dialog, or one of its controls, as its owner: shown by the host that shows
// the dialog, modal to it; `flags` and the answer as os::MessageBox has them (IdOk once closed,
// 0 when it could not be shown). An owner that is no live dialog shows the box without an owner.
int MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags);
// A box owned by a window of the program: platform/msgbox/WindowMessageBox.h.

// Ends the modal loop once the current message has been handled; `result` is what
// DialogBoxParam returns. 0 for a handle that is not a live dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The dialog's control with `id`; null when there is none or `dialog` is not a live dialog.
HWND GetDlgItem(HWND dialog, int id);
// The control's id; 0 for a bad handle.
int GetDlgCtrlID(HWND control);

// Returns non-zero when the window was disabled before (as the original does).
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// The text of a control or the title of a dialog; "" for a bad handle.
std::string GetWindowText(HWND window);

// List box. Add returns the new entry's index; SetCurSel with -1 or an index out of range clears
// the selection and returns Error. No notification is sent for what these calls change.
int ListBoxAddString(HWND list, const char* text);
int ListBoxSetCurSel(HWND list, int index);
int ListBoxGetCurSel(HWND list); // Error when nothing is selected
int ListBoxGetCount(HWND list);
std::string ListBoxGetText(HWND list, int index); // "" out of range

// Combo box, same rules.
void ComboBoxResetContent(HWND combo);
int ComboBoxAddString(HWND combo, const char* text);
int ComboBoxSetCurSel(HWND combo, int index);
int ComboBoxGetCurSel(HWND combo);
int ComboBoxGetCount(HWND combo);
std::string ComboBoxGetText(HWND combo, int index);

// Check box: Checked or Unchecked (any non-zero state checks it).
void ButtonSetCheck(HWND button, int state);
int ButtonGetCheck(HWND button);

// Trackbar; the range starts as 0 to 100, the position as 0. The position is kept within the
// range. `redraw` only matters to the original; every change is shown at once here.
void TrackbarSetRange(HWND trackbar, BOOL redraw, int minimum, int maximum);
void TrackbarSetPos(HWND trackbar, BOOL redraw, int position);
int TrackbarGetPos(HWND trackbar);
int TrackbarGetRangeMin(HWND trackbar);
int TrackbarGetRangeMax(HWND trackbar);

// Converts template dialog units to host pixels with the fixed base unit of an 8-point font:
// 6 pixels per 4 units across, 13 pixels per 8 units down.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
constexpr int DialogUnitsToPixelsX(int units)
{
    return units * kBaseUnitX / 4;
}
constexpr int DialogUnitsToPixelsY(int units)
{
    return units * kBaseUnitY / 8;
}

namespace detail
{
struct DialogState;
}

// What shows a dialog. DialogBoxParam calls Open (the controls exist, nothing is shown yet),
// sends InitDialog, calls Loop, sends Destroy and calls Close.
// Refresh is called whenever a control operation changed what a control shows.
class Host
{
public:
    virtual ~Host() = default;
    // False when the dialog cannot be shown (no display); nothing else is called then.
    virtual bool Open(detail::DialogState& dialog) = 0;
    // Lets the user act until the dialog has ended; returns at once when it already has (EndDialog
    // during InitDialog), without showing anything.
    virtual void Loop(detail::DialogState& dialog) = 0;
    virtual void Close(detail::DialogState& dialog) = 0;
    virtual void Refresh(Item& control) {}
    // Shows a message box owned by the dialog, modal to it: no user action reaches the dialog
    // until it is closed. Returns the box's answer (IdOk), 0 when it could not be shown.
    // By default the box is shown as one without an owner.
    virtual int ShowMessageBox(detail::DialogState& dialog, const std::string& text,
                               const std::string& caption, uint32_t flags);
};

// Installs the host later dialogs are shown with and returns the one before; null goes back to
// the GTK host in its dialog process. The caller keeps ownership.
Host* SetHost(Host* host);
Host& GetHost();

// The helper program that shows dialogs from a process of its own; by default pelora3d-dialog in
// the folder of this program's executable. A helper that is missing or does not come up shows
// the dialog in this process instead.
void SetDialogProgram(const std::string& path);

// What the host had to decide on its own about the dialogs since the last call (a dialog process
// that could not start, stalled, or was lost; no display), oldest first, for the caller's log.
// Texts are Windows-1252. Taking them clears the list.
struct HostNote
{
    enum class Kind
    {
        Error,
        Warning,
        Info,
    } kind;
    std::string text;
};
std::vector<HostNote> TakeHostNotes();

} // namespace dlg
