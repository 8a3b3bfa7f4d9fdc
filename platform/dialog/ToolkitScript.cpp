// The tests' user, through the toolkit's widgets (see detail/ToolkitScript.h).

#include "platform/dialog/detail/ToolkitScript.h"

#include <gtk/gtk.h> // Required for: the toolkit
#include <signal.h>  // Required for: kill()
#include <unistd.h>  // Required for: _exit(), getpid()

#include <cmath>   // Required for: std::lround
#include <cstdint> // Required for: uint32_t
#include <cstring> // Required for: std::memcpy
#include <cstdio>  // Required for: std::snprintf
#include <sstream> // Required for: std::istringstream
#include <string>  // Required for: std::string, std::to_string
#include <vector>  // Required for: std::vector

namespace dlg::detail
{
namespace
{

// A command that keeps returning Wait for this long is given up: Advance reports " watchdog:
// <command>" and moves on to the next command.
constexpr gint64 kWatchdogMicroseconds = 60 * G_USEC_PER_SEC;

// The state of one play. PlayToolkitScript allocates it on the heap and only Finish deletes it;
// `next` indexes the steps and `resumeCommand` indexes the commands inside the current step.
struct Player
{
    std::vector<std::string> steps;
    ScriptReport report = nullptr;
    ScriptSync sync;
    size_t next = 0;
    size_t resumeCommand = 0; // within the current step, after a wait
    // syncId numbers the sync requests. syncAsked stays true from a request until its answer, so a
    // sync command that returns Wait over many ticks sends its request only once.
    int syncId = 0;
    bool syncAsked = false;
    // The monotonic time at which the current command first returned Wait; 0 while nothing is
    // waiting.
    gint64 waitingSince = 0;
    GtkWidget* window = nullptr; // a weak pointer: null again once the window is gone
    // Set once the window is found and the handlers are connected. After that Tick never searches
    // again, so a null `window` means the window is gone.
    bool seen = false;
    gulong drawHandler = 0, paintHandler = 0;
    GdkFrameClock* clock = nullptr;
    // `drawn` is set by the window's draw signal. `painted` is set at the frame clock's
    // after-paint only once `drawn` is set, so the "drawn" command waits for a paint that followed
    // a draw.
    bool drawn = false, painted = false;
    int depth = 0;         // Ticks running: a command that opens a box in this process runs the
                           // next ticks inside its own (the box's modal loop)
    bool finished = false; // the play is over; the outermost tick ends it
    // One entry per watch command. Watching the same id twice gives two entries, and "history"
    // joins all of them.
    std::vector<std::pair<int, std::vector<int>>> histories; // watched control id, values it took
    std::vector<std::pair<GtkWidget*, gulong>> watchers;     // their signal handlers
};

// While the window lives, this disconnects the watchers and the draw handler. If the window is
// gone, its widgets and their handlers went with it. It then deletes the player and returns
// G_SOURCE_REMOVE, so the tick's source goes too.
gboolean Finish(Player& p)
{
    if (p.window)
    {
        for (const auto& [widget, handler] : p.watchers)
            g_signal_handler_disconnect(widget, handler);
        g_signal_handler_disconnect(p.window, p.drawHandler);
        // The weak pointer points into the player, so it must be removed before the delete below.
        // Otherwise destroying the window would later write into freed memory.
        g_object_remove_weak_pointer(G_OBJECT(p.window), reinterpret_cast<gpointer*>(&p.window));
    }
    // The clock may outlive the window; the player holds it until here.
    if (p.clock)
    {
        g_signal_handler_disconnect(p.clock, p.paintHandler);
        g_object_unref(p.clock);
    }
    delete &p;
    return G_SOURCE_REMOVE;
}

// A list control is a scrolled window that holds a list box, either directly or inside a viewport.
// Anything else gives null.
GtkListBox* ListIn(GtkWidget* control)
{
    if (!GTK_IS_SCROLLED_WINDOW(control))
        return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(control));
    if (GTK_IS_VIEWPORT(child))
        child = gtk_bin_get_child(GTK_BIN(child));
    return GTK_IS_LIST_BOX(child) ? GTK_LIST_BOX(child) : nullptr;
}

// A depth-first search for a label, or a frame title, whose text equals `text` exactly.
bool HasLabel(GtkWidget* root, const std::string& text)
{
    if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root)))
        return true;
    if (GTK_IS_FRAME(root) && gtk_frame_get_label(GTK_FRAME(root)) &&
        text == gtk_frame_get_label(GTK_FRAME(root)))
        return true;
    if (!GTK_IS_CONTAINER(root))
        return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    bool found = false;
    for (GList* c = children; c && !found; c = c->next)
        found = HasLabel(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

// "\n" and "\t" in a command stand for a line break and a tab.
std::string Unescape(const std::string& text)
{
    // For example, the command text a\nb (backslash and n) becomes 'a', a line break and 'b'. A
    // backslash before any other character is kept as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't'))
            out += text[++i] == 'n' ? '\n' : '\t';
        else
            out += text[i];
    }
    return out;
}

// The value as the script sees it. A list with row 2 selected gives 2, and -1 with no selection. A
// combo box gives its active index, an active toggle gives 1, and a trackbar at 49.6 gives 50. Any
// other widget gives -1. The list test comes first because the list control is a scrolled window.
int ValueOf(GtkWidget* control)
{
    if (GtkListBox* list = ListIn(control))
    {
        GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
        return row ? gtk_list_box_row_get_index(row) : -1;
    }
    if (GTK_IS_COMBO_BOX(control))
        return gtk_combo_box_get_active(GTK_COMBO_BOX(control));
    if (GTK_IS_TOGGLE_BUTTON(control))
        return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control)) ? 1 : 0;
    if (GTK_IS_RANGE(control))
        return static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(control))));
    return -1;
}

// Makes a key press and hands it to the window's own event handling, as the keyboard would. The
// window is referenced because freeing the event releases that reference.
void PressKey(GtkWidget* window, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    // The toolkit's key bindings look the key up by its hardware code.
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // Marks the event as coming from the seat's keyboard.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(window, event);
    gdk_event_free(event);
}

// A message box on the screen in this process (named "message-box"), or null.
GtkWidget* FindMessageBox()
{
    // Returns only a mapped box, the first one in the toolkit's toplevel list.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "message-box") == 0 &&
            gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// Reads the box's message-type property. Any other type, such as a question, reports "none".
const char* BoxIcon(GtkWidget* box)
{
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(box, "message-type", &type, nullptr);
    switch (type)
    {
    case GTK_MESSAGE_ERROR:
        return "error";
    case GTK_MESSAGE_WARNING:
        return "warning";
    case GTK_MESSAGE_INFO:
        return "info";
    default:
        return "none";
    }
}

// The data of one watch signal handler. `slot` is an index, not a pointer, because later watch
// commands grow `histories` and may move its entries. The handler's destroy notify deletes it on
// disconnect.
struct Watched
{
    Player* player;
    size_t slot;
};

// Notes the value a watched control shows whenever its widget changes, the program's doing or
// the user's.
void NoteValue(GtkWidget* control, Player& p, size_t slot)
{
    // Repeated equal values are noted once: the changes 0, 1, 1, 2 are kept as 0, 1, 2.
    std::vector<int>& values = p.histories[slot].second;
    const int value = ValueOf(control);
    if (values.empty() || values.back() != value)
        values.push_back(value);
}

// " <id>=<value>"
std::string Named(int id, const std::string& value)
{
    // For example, Named(1000, "2") gives " 1000=2".
    std::string text(" ");
    text += std::to_string(id);
    text += '=';
    text += value;
    return text;
}

enum class Outcome
{
    Done,
    // The command's result has not arrived yet, so Run is called again for this command on the
    // next tick.
    Wait, // the command's event has not come yet: run it again on the next tick
};

// Runs one command. The first word is the verb. Verbs not in the list below take a control id as
// the second word, and without a widget named control-<id> they only report " no control <id>". A
// verb with a missing number falls through to " bad command".
Outcome Run(Player& p, const std::string& command)
{
    std::istringstream in(command);
    std::string verb, name;
    in >> verb;
    int id = 0, value = 0;
    GtkWidget* control = nullptr;
    if (verb != "title" && verb != "close" && verb != "drawn" && verb != "sync" && verb != "pixel" &&
        verb != "shot" && verb != "exit" && verb != "stop" && verb != "key" && verb != "label" &&
        verb != "size" && verb != "watchdog" && verb != "box" && verb != "answer" && verb != "parent")
    {
        in >> id;
        control = FindWidgetByName(p.window, "control-" + std::to_string(id));
        if (!control)
        {
            p.report(" no control " + std::to_string(id));
            return Outcome::Done;
        }
    }
    // What the user cannot reach, the user cannot do: a widget the toolkit shows insensitive (or
    // in an insensitive window, below a box that is modal to it) takes no clicks, picks or keys.
    const bool userAction = verb == "pick" || verb == "check" || verb == "move" || verb == "click" ||
                            verb == "close" || verb == "key";
    // close and key have no control at this point, so the window's sensitivity decides.
    // gtk_widget_is_sensitive also counts insensitive parents.
    if (userAction && !gtk_widget_is_sensitive(control ? control : p.window))
    {
        p.report(" " + command + ": insensitive");
        return Outcome::Done;
    }
    // This report has no leading space, unlike the others.
    if (verb == "title")
        p.report(std::string("title=") + gtk_window_get_title(GTK_WINDOW(p.window)));
    else if (verb == "box")
    {
        // Waits until a box is mapped. It then reports " box=<title>|<text>|<icon>|modal" when the
        // box is transient for the played window, and "|alone" when it is not.
        GtkWidget* box = FindMessageBox();
        if (!box)
            return Outcome::Wait;
        gchar* text = nullptr;
        g_object_get(box, "text", &text, nullptr);
        p.report(
            std::string(" box=") + gtk_window_get_title(GTK_WINDOW(box)) + "|" + (text ? text : "") + "|" +
            BoxIcon(box) +
            (gtk_window_get_transient_for(GTK_WINDOW(box)) == GTK_WINDOW(p.window) ? "|modal" : "|alone"));
        g_free(text);
    }
    else if (verb == "parent")
    {
        // WM_TRANSIENT_FOR as the window manager sees it: the window the box stays over.
        GtkWidget* box = FindMessageBox();
        // Stays 0 when there is no box, no property or no format-32 data. Format-32 items may come
        // as native longs or as 4-byte values, and the byte length decides which one is copied.
        unsigned long parent = 0;
        GdkAtom type = GDK_NONE;
        gint format = 0, length = 0;
        guchar* data = nullptr;
        if (box && gtk_widget_get_window(box) &&
            gdk_property_get(gtk_widget_get_window(box), gdk_atom_intern_static_string("WM_TRANSIENT_FOR"),
                             GDK_NONE, 0, 1, FALSE, &type, &format, &length, &data) &&
            data && format == 32)
        {
            if (length >= static_cast<gint>(sizeof(unsigned long)))
                std::memcpy(&parent, data, sizeof parent);
            else if (length >= 4)
            {
                uint32_t value = 0;
                std::memcpy(&value, data, sizeof value);
                parent = value;
            }
        }
        g_free(data);
        p.report(" parent=" + std::to_string(parent));
    }
    else if (verb == "answer")
    {
        // Clicks the box's OK-response button without waiting for a box to appear. With no box, or
        // a box with no OK button, it reports " no box".
        GtkWidget* box = FindMessageBox();
        GtkWidget* ok = box ? gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK) : nullptr;
        if (ok)
            gtk_button_clicked(GTK_BUTTON(ok));
        else
            p.report(" no box");
    }
    else if (verb == "watch")
    {
        // The current value is noted first. The handler runs after the default handlers, so it
        // notes the value the widget holds once the change is done.
        p.histories.push_back({id, {}});
        auto* watched = new Watched{&p, p.histories.size() - 1};
        NoteValue(control, p, watched->slot);
        // The unary plus turns the captureless lambda into a plain function pointer, which
        // G_CALLBACK can take.
        auto note = +[](GtkWidget* widget, gpointer data)
        {
            auto* w = static_cast<Watched*>(data);
            NoteValue(GTK_WIDGET(g_object_get_data(G_OBJECT(widget), "pelora-watched")), *w->player, w->slot);
        };
        // A list's selection signal comes from the inner list box. The control widget is stored on
        // it as object data, so ValueOf still gets the scrolled window it expects.
        GtkWidget* source = control;
        if (GtkListBox* list = ListIn(control))
            source = GTK_WIDGET(list);
        g_object_set_data(G_OBJECT(source), "pelora-watched", control);
        // Anything not a list, combo box or toggle, in practice a trackbar range, gets
        // value-changed.
        const char* signal = GTK_IS_LIST_BOX(source)        ? "selected-rows-changed"
                             : GTK_IS_COMBO_BOX(source)     ? "changed"
                             : GTK_IS_TOGGLE_BUTTON(source) ? "toggled"
                                                            : "value-changed";
        p.watchers.push_back(
            {source,
             g_signal_connect_data(
                 source, signal, G_CALLBACK(note), watched,
                 +[](gpointer data, GClosure*) { delete static_cast<Watched*>(data); }, G_CONNECT_AFTER)});
    }
    else if (verb == "history")
    {
        // Joins the values of every watch of `id`. For example, 0, 2 and 1 are reported as "
        // 1000=0,2,1". An id that was never watched gives " 1000=".
        std::string values;
        for (const auto& [watchedId, taken] : p.histories)
            if (watchedId == id)
                for (int value : taken)
                {
                    if (!values.empty())
                        values += ',';
                    values += std::to_string(value);
                }
        p.report(Named(id, values));
    }
    else if (verb == "label")
    {
        std::string text;
        // Takes the rest of the command after the verb, so "label Save as" looks for "Save as".
        // The label must match exactly after Unescape.
        std::getline(in >> std::ws, text);
        p.report(std::string(" label=") + (HasLabel(p.window, Unescape(text)) ? "1" : "0"));
    }
    else if (verb == "size")
    {
        // The size of the window's GDK window, for example " size=320x200".
        GdkWindow* window = gtk_widget_get_window(p.window);
        p.report(" size=" + std::to_string(gdk_window_get_width(window)) + "x" +
                 std::to_string(gdk_window_get_height(window)));
    }
    else if (verb == "text")
    {
        // Only a text combo box yields text. Any other control, and a combo box with nothing
        // active, reports " <id>=".
        gchar* text = GTK_IS_COMBO_BOX_TEXT(control)
                          ? gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(control))
                          : nullptr;
        p.report(Named(id, text ? text : ""));
        g_free(text);
    }
    else if (verb == "watchdog" && (in >> value))
    {
        // Holds the window weakly: a dialog that ended in time leaves the timer nothing to do.
        struct Watch
        {
            GtkWidget* window;
            ScriptReport report;
        };
        // One Watch per watchdog command. The timer fires once after `value` seconds, then deletes
        // the Watch.
        auto* watch = new Watch{p.window, p.report};
        g_object_add_weak_pointer(G_OBJECT(p.window), reinterpret_cast<gpointer*>(&watch->window));
        g_timeout_add_seconds(
            static_cast<guint>(value),
            +[](gpointer data) -> gboolean
            {
                auto* w = static_cast<Watch*>(data);
                if (w->window)
                {
                    w->report(" watchdog");
                    // A box of the dialog goes first: the dialog takes no input while it is up. The
                    // window held may be that box, and gone with its answer.
                    if (GtkWidget* box = FindMessageBox())
                        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
                    // Checked again because answering the box may have destroyed the window held.
                    if (w->window)
                    {
                        GtkWidget* window = w->window;
                        // The Watch is deleted right below while the window may still be destroyed
                        // later, so the weak pointer must go first.
                        g_object_remove_weak_pointer(G_OBJECT(window),
                                                     reinterpret_cast<gpointer*>(&w->window));
                        gtk_window_close(GTK_WINDOW(window));
                    }
                }
                delete w;
                return G_SOURCE_REMOVE;
            },
            watch);
    }
    else if (verb == "state")
        p.report(
            Named(id, std::to_string(ValueOf(control)) + (gtk_widget_get_sensitive(control) ? "" : "/off")));
    else if (verb == "pick" && (in >> value))
    {
        // On a list, an index past the last row gives a null row.
        if (GtkListBox* list = ListIn(control))
            gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, value));
        else if (GTK_IS_COMBO_BOX(control))
            gtk_combo_box_set_active(GTK_COMBO_BOX(control), value);
    }
    else if (verb == "check" && (in >> value))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control), value != 0);
    else if (verb == "move" && (in >> value))
        gtk_range_set_value(GTK_RANGE(control), value);
    else if (verb == "click")
        gtk_button_clicked(GTK_BUTTON(control));
    else if (verb == "close")
        gtk_window_close(GTK_WINDOW(p.window));
    else if (verb == "key")
    {
        // An optional id moves the focus first; for a list it goes to the list's first row. Any
        // key name other than "Escape" sends Return.
        std::string key;
        in >> key;
        if (in >> id)
        {
            control = FindWidgetByName(p.window, "control-" + std::to_string(id));
            GtkListBox* list = control ? ListIn(control) : nullptr;
            if (list)
                control = GTK_WIDGET(gtk_list_box_get_row_at_index(list, 0));
            if (control)
                gtk_widget_grab_focus(control);
        }
        PressKey(p.window, key == "Escape" ? GDK_KEY_Escape : GDK_KEY_Return);
    }
    else if (verb == "drawn")
        return p.painted ? Outcome::Done : Outcome::Wait;
    else if (verb == "pixel" || verb == "shot")
    {
        GdkWindow* window = gtk_widget_get_window(p.window);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                     gdk_window_get_height(window));
        int x = 0, y = 0;
        if (verb == "shot" && shot && (in >> name))
            gdk_pixbuf_save(shot, name.c_str(), "png", nullptr, nullptr);
        else if (verb == "pixel" && (in >> x >> y))
        {
            guint32 rgb = 0;
            if (shot && x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(shot) && y < gdk_pixbuf_get_height(shot))
            {
                const guchar* at = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                                   x * gdk_pixbuf_get_n_channels(shot);
                rgb = (guint32(at[0]) << 16) | (guint32(at[1]) << 8) | at[2];
            }
            char text[32];
            std::snprintf(text, sizeof text, " pixel=%06X", rgb);
            p.report(text);
        }
        if (shot)
            g_object_unref(shot);
    }
    else if (verb == "sync")
    {
        // With no request callback, sync does nothing. Otherwise it asks once with a new id and
        // waits until that id is answered, then clears syncAsked for the next sync.
        if (!p.sync.request)
            return Outcome::Done;
        if (!p.syncAsked)
        {
            p.syncAsked = true;
            p.sync.request(++p.syncId);
        }
        if (!p.sync.answered(p.syncId))
            return Outcome::Wait;
        p.syncAsked = false;
    }
    else if (verb == "off")
        return gtk_widget_get_sensitive(control) ? Outcome::Wait : Outcome::Done;
    else if (verb == "exit" && (in >> value))
        _exit(value);
    else if (verb == "stop")
        kill(getpid(), SIGSTOP);
    else
        p.report(" bad command: " + command);
    return Outcome::Done;
}

gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data)
{
    static_cast<Player*>(data)->drawn = true;
    // FALSE lets the other draw handlers run as well.
    return FALSE;
}

void OnAfterPaint(GdkFrameClock*, gpointer data)
{
    auto& p = *static_cast<Player*>(data);
    if (p.drawn)
        p.painted = true;
}

// Runs the current step from where it stands. The cursor moves past a command before it runs, so
// that a command whose handling opens a modal loop in this process (a message box the dialog
// shows here) lets the ticks inside that loop go on with the commands after it.
void Advance(Player& p)
{
    // The commands are parsed from the step text again on every call. The loop also stops when the
    // window is gone or the play is finished.
    const size_t step = p.next;
    const std::vector<std::string> commands = ScriptCommands(p.steps[step]);
    // `p.next == step` stops the loop when a tick nested in a modal loop, started by one of these
    // commands, has already moved on to a later step.
    while (p.next == step && p.resumeCommand < commands.size() && p.window && !p.finished)
    {
        const size_t i = p.resumeCommand;
        if (i + 1 < commands.size())
            ++p.resumeCommand;
        else
        {
            p.resumeCommand = 0;
            ++p.next;
        }
        // On Wait, the cursor goes back to this command and the tick ends. Only once the command
        // has waited for kWatchdogMicroseconds is it reported and skipped. syncAsked is then
        // cleared so the next sync sends a fresh request.
        if (Run(p, commands[i]) == Outcome::Wait)
        {
            const gint64 now = g_get_monotonic_time();
            if (p.waitingSince == 0)
                p.waitingSince = now;
            if (now - p.waitingSince < kWatchdogMicroseconds)
            {
                p.next = step;
                p.resumeCommand = i;
                return;
            }
            p.report(" watchdog: " + commands[i]);
            p.syncAsked = false;
        }
        p.waitingSince = 0;
    }
    // A step with no commands never enters the loop, so it is skipped here.
    if (p.next == step && p.resumeCommand >= commands.size()) // an empty step
    {
        p.resumeCommand = 0;
        ++p.next;
    }
}

// The first phase looks for the window each tick. A mapped dialog comes first. Only when no dialog
// exists at all, mapped or not, is a mapped box played on. Once the window is found, the handlers
// are connected and a draw is queued, and the play starts on the next tick.
gboolean Tick(gpointer data)
{
    auto& p = *static_cast<Player*>(data);
    if (p.finished)
        return G_SOURCE_REMOVE;
    if (!p.seen)
    {
        p.window = FindDialogWindow(true);
        if (!p.window && !FindDialogWindow(false)) // a box without a dialog: the user plays on it
            p.window = FindMessageBox();
        if (!p.window)
            return G_SOURCE_CONTINUE;
        p.seen = true;
        g_object_add_weak_pointer(G_OBJECT(p.window), reinterpret_cast<gpointer*>(&p.window));
        p.drawHandler = g_signal_connect_after(p.window, "draw", G_CALLBACK(OnDraw), &p);
        p.clock = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(p.window)));
        p.paintHandler = g_signal_connect(p.clock, "after-paint", G_CALLBACK(OnAfterPaint), &p);
        gtk_widget_queue_draw(p.window);
        return G_SOURCE_CONTINUE;
    }
    // `depth` counts the ticks running at once. A command that opens a box in this process runs
    // later ticks inside its own.
    ++p.depth;
    if (p.window && p.next < p.steps.size())
        Advance(p);
    --p.depth;
    // The play ends once all steps have run or the window is gone. A nested tick only marks it
    // finished, and the outermost tick, at depth 0, deletes the player.
    if (!p.window || p.next >= p.steps.size()) // done, or the dialog ended before the play did
        p.finished = true;
    if (p.finished && p.depth == 0)
        return Finish(p);
    return p.finished ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

} // namespace

// Splits a step at ';', trims spaces and drops blank commands. For example, "pick 1000 1; ;click
// 1" gives "pick 1000 1" and "click 1".
std::vector<std::string> ScriptCommands(const std::string& step)
{
    std::vector<std::string> commands;
    std::string current;
    std::istringstream in(step);
    while (std::getline(in, current, ';'))
    {
        const size_t first = current.find_first_not_of(' ');
        const size_t last = current.find_last_not_of(' ');
        if (first != std::string::npos)
            commands.push_back(current.substr(first, last - first + 1));
    }
    return commands;
}

// With no steps, nothing is played. Otherwise a 10 ms timer drives Tick until the play ends. The
// context keeps the source after the unref below, and it is removed when Tick returns
// G_SOURCE_REMOVE.
void PlayToolkitScript(std::vector<std::string> steps, ScriptReport report, ScriptSync sync)
{
    if (steps.empty())
        return;
    auto* player = new Player;
    player->steps = std::move(steps);
    player->report = report;
    player->sync = sync;
    // Recursive: a box this process shows runs its modal loop inside a tick, and the play goes on there.
    GSource* source = g_timeout_source_new(10);
    g_source_set_callback(source, Tick, player, nullptr);
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// A depth-first search that includes `root` itself and returns the first widget whose name
// matches.
GtkWidget* FindWidgetByName(GtkWidget* root, const std::string& name)
{
    if (name == gtk_widget_get_name(root))
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindWidgetByName(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
}

// Returns the first toplevel named "dialog". When `mappedOnly` is true, it must also be mapped.
GtkWidget* FindDialogWindow(bool mappedOnly)
{
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next)
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w->data)), "dialog") == 0 &&
            (!mappedOnly || gtk_widget_get_mapped(GTK_WIDGET(w->data))))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

} // namespace dlg::detail
