// The GTK 3 dialog host: one top-level window with a GtkFixed that places every control at its
// template rectangle (dialog units to pixels with the fixed base unit), texts converted from
// Windows-1252 to UTF-8, and a modal loop that iterates GTK's main loop until EndDialog.
//
// NOTE: changing a widget from code makes GTK emit the same signals as the user does. Refresh
// raises `syncing` around its changes so that only the user's own input turns into notifications
// (the original sends none for what the program changes).

#include "platform/dialog/detail/GtkHost.h"

#include <gdk/gdkx.h> // Required for: gdk_x11_window_foreign_new_for_display()
#include <gtk/gtk.h>  // Required for: the toolkit

#include <cmath>  // Required for: std::lround
#include <memory> // Required for: std::unique_ptr
#include <string> // Required for: std::string
#include <vector> // Required for: std::vector

#include "platform/dialog/detail/DialogState.h" // Required for: Item, DialogState, User*()
#include "platform/os/Libraries.h"              // Required for: os::KeepLoadedLibraries()
#include "platform/os/Text.h"                   // Required for: os::Utf8FromCp1252()

namespace dlg::detail
{
namespace
{

bool s_bToolkitOpenHere = false;

struct DialogView;

struct ControlView
{
    DialogView* owner = nullptr;
    Item* item = nullptr;
    GtkWidget* outer = nullptr;      // what sits in the GtkFixed
    GtkWidget* inner = nullptr;      // the list box inside its scrolled window; else = outer
    std::vector<std::string> shown;  // list and combo entries as the widget has them
    int shownMin = 0, shownMax = -1; // trackbar range the marks were made for
};

struct DialogView
{
    GtkWidget* window = nullptr;
    GtkCssProvider* css = nullptr;
    std::vector<std::unique_ptr<ControlView>> controls;
    int syncing = 0;
};

std::string Utf8(const std::string& text)
{
    return os::Utf8FromCp1252(text);
}

// "&Anleitung" -> "_Anleitung": the original marks the mnemonic with '&' ("&&" is a plain '&').
std::string MnemonicLabel(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '&')
        {
            out += '&';
            ++i;
        }
        else if (c == '&')
            out += '_';
        else if (c == '_')
            out += "__";
        else
            out += c;
    }
    return Utf8(out);
}

bool Syncing(const ControlView* view)
{
    return view->owner->syncing > 0;
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* view = static_cast<ControlView*>(data);
    if (!Syncing(view))
        UserClick(*view->item);
}

void OnToggled(GtkToggleButton*, gpointer data)
{
    auto* view = static_cast<ControlView*>(data);
    if (!Syncing(view))
        UserClick(*view->item);
}

// GtkListBox also re-selects its row when it takes the focus; only a change is the user's.
void OnRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data)
{
    auto* view = static_cast<ControlView*>(data);
    if (!Syncing(view) && (!row || gtk_list_box_row_get_index(row) != view->item->selection))
        UserSelectEntry(*view->item, row ? gtk_list_box_row_get_index(row) : Error);
}

// An entry the combo box lost without the user's pick (set to one it does not have) is refused
// like any other, and the box shows the dialog's entry again.
void OnComboChanged(GtkComboBox* combo, gpointer data)
{
    auto* view = static_cast<ControlView*>(data);
    if (!Syncing(view))
        UserSelectEntry(*view->item, gtk_combo_box_get_active(combo));
}

void OnValueChanged(GtkRange* range, gpointer data)
{
    auto* view = static_cast<ControlView*>(data);
    const int position = static_cast<int>(std::lround(gtk_range_get_value(range)));
    if (!Syncing(view) && position != view->item->position)
        UserMoveTrackbar(*view->item, position, TrackbarCode::ThumbPosition);
}

GtkWidget* FocusedWidget(GtkWidget* widget)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    return GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
}

// Puts the keyboard focus on the list's selected row, else its first, without selecting it.
bool FocusListRow(GtkListBox* list)
{
    GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
    if (!row)
        row = gtk_list_box_get_row_at_index(list, 0);
    if (!row)
        return false;
    gtk_widget_grab_focus(GTK_WIDGET(row));
    return true;
}

// GtkListBox selects a row whenever it takes the keyboard focus, and Tab walks its rows one by
// one. The original's list box only moves its focus there, and Tab leaves it for the next control;
// a selection that comes from the focus would reach the program as the user's choice.
gboolean OnListFocus(GtkWidget* list, GtkDirectionType direction, gpointer)
{
    GtkWidget* focus = FocusedWidget(list);
    const bool inside = focus && gtk_widget_is_ancestor(focus, list);
    if (inside && direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return FALSE; // the toolkit's own handling of the arrow keys
    g_signal_stop_emission_by_name(list, "focus");
    return !inside && FocusListRow(GTK_LIST_BOX(list));
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    UserCancel(*static_cast<DialogState*>(data)); // refused while a box of the dialog is up
    return TRUE; // the window stays until the dialog procedure ends the dialog
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    UserCancel(*static_cast<DialogState*>(data));
    return TRUE;
}

GdkPixbuf* PixbufFromIcon(const IconImage& icon)
{
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.pixels.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height);
    if (!pixbuf)
        return nullptr;
    guchar* bytes = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
        {
            const uint32_t argb = icon.pixels[static_cast<size_t>(y * icon.width + x)];
            guchar* p = bytes + y * stride + x * 4;
            p[0] = static_cast<guchar>(argb >> 16);
            p[1] = static_cast<guchar>(argb >> 8);
            p[2] = static_cast<guchar>(argb);
            p[3] = static_cast<guchar>(argb >> 24);
        }
    return pixbuf;
}

// Static text: tabs stop every eight average characters of the 8-point dialog font (5 pixels),
// as the original expands them.
void SetTabStops(GtkLabel* label)
{
    constexpr int kStops = 8;
    constexpr int kAverageCharWidth = 5;
    PangoTabArray* tabs = pango_tab_array_new(kStops, TRUE);
    for (int i = 0; i < kStops; ++i)
        pango_tab_array_set_tab(tabs, i, PANGO_TAB_LEFT, (i + 1) * 8 * kAverageCharWidth);
    GtkWidget* widget = GTK_WIDGET(label);
    g_object_set_data_full(G_OBJECT(widget), "pelora-tabs", tabs,
                           reinterpret_cast<GDestroyNotify>(pango_tab_array_free));
    // The label re-creates its layout whenever its text or style changes; give each new one the
    // stops before it is measured or drawn.
    auto apply = +[](GtkWidget* w, gpointer)
    {
        auto* t = static_cast<PangoTabArray*>(g_object_get_data(G_OBJECT(w), "pelora-tabs"));
        pango_layout_set_tabs(gtk_label_get_layout(GTK_LABEL(w)), t);
    };
    apply(widget, nullptr);
    g_signal_connect(widget, "style-updated", G_CALLBACK(apply), nullptr);
    g_signal_connect(widget, "size-allocate",
                     G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer)
                                {
                                    auto* t = static_cast<PangoTabArray*>(
                                        g_object_get_data(G_OBJECT(w), "pelora-tabs"));
                                    pango_layout_set_tabs(gtk_label_get_layout(GTK_LABEL(w)), t);
                                }),
                     nullptr);
    g_signal_connect(widget, "draw",
                     G_CALLBACK(+[](GtkWidget* w, cairo_t*, gpointer) -> gboolean
                                {
                                    auto* t = static_cast<PangoTabArray*>(
                                        g_object_get_data(G_OBJECT(w), "pelora-tabs"));
                                    pango_layout_set_tabs(gtk_label_get_layout(GTK_LABEL(w)), t);
                                    return FALSE;
                                }),
                     nullptr);
}

GtkWidget* MakeStatic(const ControlTemplate& control)
{
    GtkWidget* label = gtk_label_new(Utf8(control.text).c_str());
    GtkLabel* l = GTK_LABEL(label);
    gtk_label_set_line_wrap(l, TRUE);
    gtk_label_set_line_wrap_mode(l, PANGO_WRAP_WORD);
    const bool centred = control.style & Style::StaticCenter;
    gtk_label_set_justify(l, centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
    gtk_label_set_xalign(l, centred ? 0.5f : 0.0f);
    gtk_label_set_yalign(l, 0.0f);
    SetTabStops(l);
    if (!(control.style & Style::Border))
        return label;
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_widget_set_margin_start(label, 2);
    gtk_widget_set_margin_end(label, 2);
    gtk_widget_set_margin_top(label, 2);
    gtk_container_add(GTK_CONTAINER(frame), label);
    return frame;
}

const IconImage* FindIcon(const Template& dialogTemplate, int id)
{
    for (const IconImage& icon : dialogTemplate.icons)
        if (icon.id == id)
            return &icon;
    return nullptr;
}

void RebuildTrackbarMarks(ControlView& view)
{
    GtkScale* scale = GTK_SCALE(view.inner);
    const Item& item = *view.item;
    gtk_scale_clear_marks(scale);
    const uint32_t style = item.control->style;
    if (style & Style::TrackbarAutoTicks)
    {
        const bool vertical = style & Style::TrackbarVert;
        for (int p = item.rangeMin; p <= item.rangeMax; ++p)
        {
            gtk_scale_add_mark(scale, p, vertical ? GTK_POS_RIGHT : GTK_POS_BOTTOM, nullptr);
            if (style & Style::TrackbarBoth)
                gtk_scale_add_mark(scale, p, vertical ? GTK_POS_LEFT : GTK_POS_TOP, nullptr);
        }
    }
    view.shownMin = item.rangeMin;
    view.shownMax = item.rangeMax;
}

std::unique_ptr<ControlView> MakeControl(DialogView& owner, const Template& dialogTemplate, Item& item)
{
    auto view = std::make_unique<ControlView>();
    view->owner = &owner;
    view->item = &item;
    const ControlTemplate& control = *item.control;
    GtkWidget* widget = nullptr;
    switch (control.kind)
    {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
        widget = gtk_button_new_with_mnemonic(MnemonicLabel(control.text).c_str());
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), view.get());
        break;
    case ControlKind::AutoCheckBox:
        widget = gtk_check_button_new_with_mnemonic(MnemonicLabel(control.text).c_str());
        g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), view.get());
        break;
    case ControlKind::GroupBox:
        widget = gtk_frame_new(Utf8(control.text).c_str());
        break;
    case ControlKind::Static:
        widget = MakeStatic(control);
        break;
    case ControlKind::Icon:
    {
        const IconImage* icon = FindIcon(dialogTemplate, control.iconId);
        GdkPixbuf* pixbuf = icon ? PixbufFromIcon(*icon) : nullptr;
        widget = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
        if (pixbuf)
            g_object_unref(pixbuf);
        gtk_widget_set_halign(widget, GTK_ALIGN_START);
        gtk_widget_set_valign(widget, GTK_ALIGN_START);
        break;
    }
    case ControlKind::ListBox:
    {
        widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER,
                                       (control.style & Style::VScroll) ? GTK_POLICY_AUTOMATIC
                                                                        : GTK_POLICY_NEVER);
        if (control.style & Style::Border)
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget), GTK_SHADOW_IN);
        view->inner = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(view->inner), GTK_SELECTION_SINGLE);
        gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(view->inner), FALSE);
        gtk_container_add(GTK_CONTAINER(widget), view->inner);
        g_signal_connect(view->inner, "row-selected", G_CALLBACK(OnRowSelected), view.get());
        g_signal_connect(view->inner, "focus", G_CALLBACK(OnListFocus), nullptr);
        break;
    }
    case ControlKind::ComboBox:
        widget = gtk_combo_box_text_new();
        g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), view.get());
        break;
    case ControlKind::Trackbar:
    {
        const bool vertical = control.style & Style::TrackbarVert;
        widget = gtk_scale_new(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, nullptr);
        gtk_scale_set_draw_value(GTK_SCALE(widget), FALSE);
        gtk_scale_set_digits(GTK_SCALE(widget), 0);
        gtk_range_set_round_digits(GTK_RANGE(widget), 0);
        gtk_range_set_increments(GTK_RANGE(widget), 1, 1);
        g_signal_connect(widget, "value-changed", G_CALLBACK(OnValueChanged), view.get());
        break;
    }
    }
    view->outer = widget;
    if (!view->inner)
        view->inner = widget;
    gtk_widget_set_name(widget, ("control-" + std::to_string(control.id)).c_str());

    // The combo box's template height includes its drop-down list; on screen it is one line.
    const int height = control.kind == ControlKind::ComboBox ? -1 : DialogUnitsToPixelsY(control.rect.cy);
    if (control.kind != ControlKind::Icon)
        gtk_widget_set_size_request(widget, DialogUnitsToPixelsX(control.rect.cx), height);
    item.view = view.get();
    return view;
}

std::string DialogCss(const Template& dialogTemplate)
{
    const int points = dialogTemplate.fontPoints > 0 ? dialogTemplate.fontPoints : 8;
    // Compact widgets, close to the original's metrics, so the template's rectangles hold them.
    // The original's 8-point dialog font is narrow; the Helvetica-like faces come closest.
    return "window.pelora-dialog, window.pelora-dialog * { font-family: \"" + dialogTemplate.fontName +
           "\", \"Liberation Sans\", Arial, \"Nimbus Sans\", Helvetica, Sans; font-size: " +
           std::to_string(points) +
           "pt; }\n"
           "window.pelora-dialog button { padding: 1px 4px; min-height: 0; min-width: 0; }\n"
           "window.pelora-dialog checkbutton { padding: 0; min-height: 0; }\n"
           "window.pelora-dialog check { min-width: 12px; min-height: 12px; margin: 0 4px 0 0; }\n"
           "window.pelora-dialog list row { padding: 0; min-height: 0; }\n"
           "window.pelora-dialog scale { padding: 4px; }\n"
           "window.pelora-dialog frame > border { border-radius: 0; }\n";
}

void FocusFirstTabStop(DialogView& view)
{
    for (const auto& control : view.controls)
    {
        const Item& item = *control->item;
        if (!(item.control->style & Style::TabStop) || !item.enabled)
            continue;
        if (item.control->kind == ControlKind::ListBox)
        {
            if (FocusListRow(GTK_LIST_BOX(control->inner)))
                return;
        }
        else if (gtk_widget_get_can_focus(control->inner))
        {
            gtk_widget_grab_focus(control->inner);
            return;
        }
    }
}

class GtkHost : public Host
{
public:
    bool Open(DialogState& dialog) override
    {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        s_bToolkitOpenHere = true;
        os::KeepLoadedLibraries();
        const Template& dialogTemplate = *dialog.dialogTemplate;
        auto* view = new DialogView;
        dialog.window.view = view;

        view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(view->window);
        gtk_widget_set_name(view->window, "dialog");
        gtk_style_context_add_class(gtk_widget_get_style_context(view->window), "pelora-dialog");
        gtk_window_set_title(window, Utf8(dialog.window.text).c_str());
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        if (!(dialogTemplate.style & Style::SysMenu))
            gtk_window_set_deletable(window, FALSE);

        view->css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(view->css, DialogCss(dialogTemplate).c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(view->window),
                                                  GTK_STYLE_PROVIDER(view->css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

        GtkWidget* fixed = gtk_fixed_new();
        gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(dialogTemplate.cx),
                                    DialogUnitsToPixelsY(dialogTemplate.cy));
        gtk_container_add(GTK_CONTAINER(view->window), fixed);
        for (const auto& item : dialog.controls)
        {
            view->controls.push_back(MakeControl(*view, dialogTemplate, *item));
            const Rect& r = item->control->rect;
            gtk_fixed_put(GTK_FIXED(fixed), view->controls.back()->outer, DialogUnitsToPixelsX(r.x),
                          DialogUnitsToPixelsY(r.y));
            if (item->control->kind == ControlKind::DefPushButton)
            {
                gtk_widget_set_can_default(view->controls.back()->outer, TRUE);
                gtk_window_set_default(window, view->controls.back()->outer);
            }
        }
        for (const auto& item : dialog.controls)
            Refresh(*item);

        g_signal_connect(view->window, "delete-event", G_CALLBACK(OnDelete), &dialog);
        g_signal_connect(view->window, "key-press-event", G_CALLBACK(OnKeyPress), &dialog);
        return true;
    }

    void Loop(DialogState& dialog) override
    {
        if (dialog.ended)
            return;
        auto* view = static_cast<DialogView*>(dialog.window.view);
        // The focus is placed before the window shows, or the toolkit gives it to the widget
        // nearest the top left corner.
        gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(view->window)));
        if (dialog.focusFirstTabStop)
            FocusFirstTabStop(*view);
        gtk_widget_show_all(view->window);
        gtk_window_present(GTK_WINDOW(view->window));
        while (!dialog.ended)
            gtk_main_iteration_do(TRUE);
    }

    void Close(DialogState& dialog) override
    {
        auto* view = static_cast<DialogView*>(dialog.window.view);
        if (!view)
            return;
        for (const auto& item : dialog.controls)
            item->view = nullptr;
        dialog.window.view = nullptr;
        gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(view->window),
                                                     GTK_STYLE_PROVIDER(view->css));
        g_object_unref(view->css);
        gtk_widget_destroy(view->window);
        // Let the window disappear from the screen before the caller goes on.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        delete view;
    }

    int ShowMessageBox(DialogState& dialog, const std::string& text, const std::string& caption,
                       uint32_t flags) override
    {
        struct Wait
        {
            bool done = false;
            int answer = 0;
        } wait;
        OpenMessageBox(
            dialog, text, caption, flags,
            [](void* data, int answer)
            {
                auto& w = *static_cast<Wait*>(data);
                w.done = true;
                w.answer = answer;
            },
            &wait, false);
        // The caller waits for the user, as with the original's box; the dialog's window stays
        // drawn meanwhile but takes no input, until this call returns: what comes after the box
        // in the same turn of the main loop must not reach the procedure still inside it.
        while (!wait.done && dialog.window.view)
            gtk_main_iteration_do(TRUE);
        GiveInputBack(dialog);
        return wait.answer;
    }

    void Refresh(Item& item) override
    {
        if (!item.control)
        {
            if (auto* view = static_cast<DialogView*>(item.view))
                gtk_widget_set_sensitive(view->window, item.enabled && !item.dialog->boxUp);
            return;
        }
        auto* view = static_cast<ControlView*>(item.view);
        if (!view)
            return;
        ++view->owner->syncing;
        gtk_widget_set_sensitive(view->outer, item.enabled);
        switch (item.control->kind)
        {
        case ControlKind::AutoCheckBox:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(view->inner), item.check != Unchecked);
            break;
        case ControlKind::ListBox:
        {
            GtkListBox* list = GTK_LIST_BOX(view->inner);
            if (view->shown != item.entries)
            {
                GList* rows = gtk_container_get_children(GTK_CONTAINER(list));
                for (GList* r = rows; r; r = r->next)
                    gtk_widget_destroy(GTK_WIDGET(r->data));
                g_list_free(rows);
                for (const std::string& entry : item.entries)
                {
                    GtkWidget* label = gtk_label_new(Utf8(entry).c_str());
                    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
                    gtk_widget_set_margin_start(label, 2);
                    gtk_widget_show(label);
                    gtk_list_box_insert(list, label, -1);
                }
                view->shown = item.entries;
            }
            GtkListBoxRow* row =
                item.selection >= 0 ? gtk_list_box_get_row_at_index(list, item.selection) : nullptr;
            if (row)
                gtk_list_box_select_row(list, row);
            else
                gtk_list_box_unselect_all(list);
            break;
        }
        case ControlKind::ComboBox:
        {
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(view->inner);
            if (view->shown != item.entries)
            {
                gtk_combo_box_text_remove_all(combo);
                for (const std::string& entry : item.entries)
                    gtk_combo_box_text_append_text(combo, Utf8(entry).c_str());
                view->shown = item.entries;
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item.selection);
            break;
        }
        case ControlKind::Trackbar:
        {
            GtkRange* range = GTK_RANGE(view->inner);
            if (view->shownMin != item.rangeMin || view->shownMax != item.rangeMax)
            {
                gtk_range_set_range(range, item.rangeMin, item.rangeMax);
                RebuildTrackbarMarks(*view);
            }
            gtk_range_set_value(range, item.position);
            break;
        }
        default:
            break;
        }
        --view->owner->syncing;
    }
};

struct BoxView
{
    DialogState* dialog;
    BoxAnswered answered;
    void* data;
    bool givesInputBack; // when it goes; else its caller does, once the box's call returns
    bool ended = false;
};

// The box is gone, answered or not.
void EndBox(BoxView& box)
{
    if (box.ended)
        return;
    box.ended = true;
    if (box.givesInputBack)
        GiveInputBack(*box.dialog);
}

GtkMessageType BoxType(uint32_t flags)
{
    switch (flags & 0xF0)
    {
    case 0x10:
        return GTK_MESSAGE_ERROR;
    case 0x30:
        return GTK_MESSAGE_WARNING;
    case 0x40:
        return GTK_MESSAGE_INFO;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

} // namespace

GtkWidget* NewMessageBox(GtkWindow* parent, const std::string& text, const std::string& caption,
                         uint32_t flags)
{
    GtkWidget* box = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        BoxType(flags), GTK_BUTTONS_OK, "%s", Utf8(text).c_str());
    gtk_widget_set_name(box, "message-box");
    gtk_window_set_title(GTK_WINDOW(box), Utf8(caption).c_str());
    if (!parent)
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    return box;
}

void StayOver(GtkWidget* box, unsigned long x11Window)
{
    GdkDisplay* display = gtk_widget_get_display(box);
    if (!x11Window || !GDK_IS_X11_DISPLAY(display))
        return;
    gtk_widget_realize(box);
    GdkWindow* owner = gdk_x11_window_foreign_new_for_display(display, x11Window);
    if (!owner) // gone already
        return;
    gdk_window_set_transient_for(gtk_widget_get_window(box), owner);
    g_object_unref(owner);
}

int ShowLoneBoxHere(const std::string& text, const std::string& caption, uint32_t flags)
{
    if (!gtk_init_check(nullptr, nullptr))
        return -1;
    s_bToolkitOpenHere = true;
    os::KeepLoadedLibraries();
    GtkWidget* box = NewMessageBox(nullptr, text, caption, flags);
    int answer = 0;
    g_signal_connect(box, "response",
                     G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { *static_cast<int*>(data) = IdOk; }),
                     &answer);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    while (!answer)
        gtk_main_iteration_do(TRUE);
    gtk_widget_destroy(box);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return answer;
}

void GiveInputBack(DialogState& dialog)
{
    dialog.boxUp = false;
    if (auto* view = static_cast<DialogView*>(dialog.window.view))
        gtk_widget_set_sensitive(view->window, dialog.window.enabled);
}

void OpenMessageBox(DialogState& dialog, const std::string& text, const std::string& caption, uint32_t flags,
                    BoxAnswered answered, void* data, bool givesInputBack)
{
    auto* view = static_cast<DialogView*>(dialog.window.view);
    GtkWidget* box = NewMessageBox(view ? GTK_WINDOW(view->window) : nullptr, text, caption, flags);
    dialog.boxUp = true;
    if (view)
        gtk_widget_set_sensitive(view->window, FALSE);
    auto* boxView = new BoxView{&dialog, answered, data, givesInputBack};
    // Any way of closing an OK box (the button, Return, Escape, its close box) is its OK.
    g_signal_connect(box, "response",
                     G_CALLBACK(+[](GtkDialog* dialogBox, gint, gpointer data)
                                {
                                    auto& b = *static_cast<BoxView*>(data);
                                    if (b.ended)
                                        return;
                                    EndBox(b);
                                    b.answered(b.data, IdOk);
                                    gtk_widget_destroy(GTK_WIDGET(dialogBox));
                                }),
                     boxView);
    g_signal_connect(box, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer data)
                                {
                                    auto* b = static_cast<BoxView*>(data);
                                    EndBox(*b);
                                    delete b;
                                }),
                     boxView);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
}

Host& GtkHostInstance()
{
    static GtkHost host;
    return host;
}

bool GtkToolkitOpenHere()
{
    return s_bToolkitOpenHere;
}

void SetToolkitOpenHere(bool open)
{
    s_bToolkitOpenHere = open;
}

} // namespace dlg::detail
