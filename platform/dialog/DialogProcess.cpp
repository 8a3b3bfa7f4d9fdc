// The dialog process's side: the helper program pelora3d-dialog shows the one dialog the program
// sends over its socket with the GTK host, mirrors the controls' state the program sends, and
// sends back what the user does (see detail/ProcessHost.h for the program's side).
//
// The dialog process changes its own copy of a control with the user's action before sending
// it, and each refresh says which of the user's actions the program had seen: a refresh older
// than a pending action of the user on that control keeps the user's value, so changing a control
// twice before the program answers ends where the user left it, with every notification sent.
// The program answers every action with a refresh of its control, so a refused action does not
// leave the user's value on the screen.

#include "platform/dialog/detail/DialogProcess.h"

#include <fcntl.h>     // Required for: fcntl()
#include <glib-unix.h> // Required for: g_unix_fd_add()
#include <gtk/gtk.h>   // Required for: the dialog window's map-event

#include <algorithm> // Required for: std::clamp
#include <cstdint>   // Required for: int32_t
#include <cstdlib>   // Required for: setenv()
#include <memory>    // Required for: std::make_unique
#include <string>    // Required for: std::string
#include <vector>    // Required for: std::vector

#include "platform/dialog/detail/DialogState.h"    // Required for: DialogState, Item, UserInputSink
#include "platform/dialog/detail/GtkHost.h"        // Required for: GtkHostInstance()
#include "platform/dialog/detail/ProcessRecords.h" // Required for: Record, Reader, Receive(), the record kinds
#include "platform/dialog/detail/ToolkitScript.h"  // Required for: PlayToolkitScript()

namespace dlg::detail
{
namespace
{

int s_ProcessFd = -1;  // the dialog process's socket, for the test steps' reports
int s_PongSeen = 0;    // the last answered ping
DialogState* s_pShown; // the dialog on the screen in this dialog process

void SendReport(const std::string& text)
{
    Record(kReport).Put(text).Send(s_ProcessFd);
}
void SendPing(int id)
{
    Record(kPing).Put(id).Send(s_ProcessFd);
}

class DialogProcess : public UserInputSink
{
public:
    DialogProcess(int fd, const Template& dialogTemplate) : m_Fd(fd), m_Template(dialogTemplate)
    {
        m_Mirror.dialogTemplate = &m_Template;
        m_Mirror.host = &GtkHostInstance();
        m_Mirror.proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }; // the program's runs there
        m_Mirror.forward = this;
        AddItems(m_Mirror);
        m_Pending.assign(m_Mirror.controls.size() + 1, 0);
    }

    // False when the program is gone.
    bool Run(std::vector<std::string> script)
    {
        Host& gtk = *m_Mirror.host;
        const bool opened = gtk.Open(m_Mirror);
        if (!Record(kOpened).Put(opened ? 1 : 0).Send(m_Fd))
            return false;
        if (!opened)
            return true;
        if (GtkWidget* window = FindDialogWindow(false))
            g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), this);

        // What InitDialog changed, and a box it showed, come before the window shows.
        const guint source = g_unix_fd_add(m_Fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                           OnProgramRecord, this);
        while (!m_bShow && !m_Mirror.ended)
            gtk_main_iteration_do(TRUE);
        if (!m_Mirror.ended)
        {
            s_pShown = &m_Mirror;
            PlayToolkitScript(std::move(script), SendReport,
                              {SendPing, [](int id) { return s_PongSeen >= id; }});
            gtk.Loop(m_Mirror); // until the program closes the dialog or is gone
            s_pShown = nullptr;
        }
        if (!m_bProgramGone)
            g_source_remove(source);
        return End(gtk, !m_bProgramGone);
    }

    void SelectEntry(const Item& control, int index) override
    {
        Item* item = Mirrored(control);
        if (!item)
            return;
        item->selection = index;
        SendAction(kSelectEntry, *item, index, 0);
    }
    void Click(const Item& control) override
    {
        Item* item = Mirrored(control);
        if (!item)
            return;
        if (item->control && item->control->kind == ControlKind::AutoCheckBox)
            item->check = item->check ? Unchecked : Checked;
        SendAction(kClick, *item, 0, 0);
    }
    void MoveTrackbar(const Item& control, int position, uint32_t code) override
    {
        Item* item = Mirrored(control);
        if (!item)
            return;
        item->position = std::clamp(position, item->rangeMin, item->rangeMax);
        SendAction(kMoveTrackbar, *item, position, static_cast<int32_t>(code));
    }
    void Cancel() override { SendAction(kCancel, m_Mirror.window, 0, 0); }

private:
    Item* Mirrored(const Item& control) { return ItemAt(m_Mirror, IndexOf(m_Mirror, control)); }

    void SendAction(int32_t action, const Item& item, int32_t value, int32_t code)
    {
        const int32_t index = &item == &m_Mirror.window ? 0 : IndexOf(m_Mirror, item);
        m_Pending[static_cast<size_t>(index)] = ++m_Sequence;
        Record(kAction)
            .Put(static_cast<int32_t>(m_Sequence))
            .Put(action)
            .Put(index)
            .Put(value)
            .Put(code)
            .Send(m_Fd);
    }

    void ApplyRefresh(Reader& in)
    {
        int32_t index = 0, enabled = 0, check = 0, selection = 0, rangeMin = 0, rangeMax = 0, position = 0,
                count = 0;
        uint32_t seen = 0;
        if (!in.Get(index) || !in.Get(seen) || !in.Get(enabled) || !in.Get(check) || !in.Get(selection) ||
            !in.Get(rangeMin) || !in.Get(rangeMax) || !in.Get(position) || !in.Get(count))
            return;
        Item* item = ItemAt(m_Mirror, index);
        if (!item)
            return;
        std::vector<std::string> entries;
        for (int32_t i = 0; i < count; ++i)
        {
            std::string entry;
            if (!in.Get(entry))
                return;
            entries.push_back(std::move(entry));
        }
        // Older than the user's last action on this control: what the user set stays.
        const bool userValueStays = seen < m_Pending[static_cast<size_t>(index)];
        item->enabled = enabled != 0;
        item->rangeMin = rangeMin;
        item->rangeMax = rangeMax;
        item->entries = std::move(entries);
        if (!userValueStays)
        {
            item->check = check;
            item->selection = selection;
            item->position = position;
        }
        m_Mirror.host->Refresh(*item);
    }

    bool End(Host& gtk, bool programThere)
    {
        gtk.Close(m_Mirror);
        return programThere && Record(kClosed).Send(m_Fd);
    }

    static gboolean OnMapped(GtkWidget* window, GdkEvent*, gpointer data)
    {
        auto& self = *static_cast<DialogProcess*>(data);
        if (!self.m_bShownSent)
            self.m_bShownSent = Record(kShown).Send(self.m_Fd);
        return FALSE;
    }

    static void SendBoxClosed(void* data, int answer)
    {
        Record(kBoxClosed).Put(answer).Send(static_cast<DialogProcess*>(data)->m_Fd);
    }

    static gboolean OnProgramRecord(gint fd, GIOCondition, gpointer data)
    {
        auto& self = *static_cast<DialogProcess*>(data);
        std::vector<char> record;
        int32_t kind = 0;
        if (Receive(fd, record) != Got::Record)
        {
            self.m_bProgramGone = true;
            self.m_Mirror.ended = true;
            return G_SOURCE_REMOVE;
        }
        Reader in(record);
        if (!in.Get(kind))
            return G_SOURCE_CONTINUE;
        int32_t focus = 0, flags = 0;
        std::string text, caption;
        if (kind == kRefresh)
            self.ApplyRefresh(in);
        else if (kind == kShow && in.Get(focus))
        {
            self.m_Mirror.focusFirstTabStop = focus != 0;
            self.m_bShow = true;
        }
        else if (kind == kPong)
            in.Get(s_PongSeen);
        else if (kind == kClose)
            self.m_Mirror.ended = true;
        else if (kind == kBox && in.Get(text) && in.Get(caption) && in.Get(flags))
            OpenMessageBox(self.m_Mirror, text, caption, static_cast<uint32_t>(flags), SendBoxClosed, &self);
        return G_SOURCE_CONTINUE;
    }

    int m_Fd;
    Template m_Template;
    DialogState m_Mirror;
    std::vector<uint32_t> m_Pending; // per item: the sequence number of the user's last action on it
    uint32_t m_Sequence = 0;
    bool m_bShow = false; // the program has asked for the window
    bool m_bShownSent = false;
    bool m_bProgramGone = false;
};

// A box without a dialog (the game window's): shown over the program's window until the user
// closes it or the program is gone. Returns the exit status.
int RunLoneBox(int fd, Reader& in, std::vector<std::string> script)
{
    std::string text, caption;
    int32_t flags = 0, low = 0, high = 0;
    if (!in.Get(text) || !in.Get(caption) || !in.Get(flags) || !in.Get(low) || !in.Get(high))
        return 1;
    if (!gtk_init_check(nullptr, nullptr))
        return Record(kOpened).Put(0).Send(fd) ? 0 : 1;
    struct Wait
    {
        int fd;
        bool answered = false;
        bool programGone = false;
    } wait{fd};
    GtkWidget* box = NewMessageBox(nullptr, text, caption, static_cast<uint32_t>(flags));
    StayOver(box, static_cast<unsigned long>(static_cast<uint32_t>(low)) |
                      (static_cast<unsigned long>(static_cast<uint32_t>(high)) << 32));
    g_signal_connect(box, "response",
                     G_CALLBACK(+[](GtkDialog*, gint, gpointer data)
                                {
                                    auto& w = *static_cast<Wait*>(data);
                                    if (!w.answered)
                                        Record(kBoxClosed).Put(IdOk).Send(w.fd);
                                    w.answered = true;
                                }),
                     &wait);
    const guint source = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint fd, GIOCondition, gpointer data) -> gboolean
        {
            auto& w = *static_cast<Wait*>(data);
            std::vector<char> record;
            if (Receive(fd, record) != Got::Record)
            {
                w.programGone = true;
                return G_SOURCE_REMOVE;
            }
            Reader in(record);
            int32_t kind = 0;
            if (in.Get(kind) && kind == kPong)
                in.Get(s_PongSeen);
            return G_SOURCE_CONTINUE;
        },
        &wait);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    if (!Record(kOpened).Put(1).Send(fd))
        wait.programGone = true;
    PlayToolkitScript(std::move(script), SendReport, {SendPing, [](int id) { return s_PongSeen >= id; }});
    while (!wait.answered && !wait.programGone)
        gtk_main_iteration_do(TRUE);
    if (!wait.programGone)
        g_source_remove(source);
    gtk_widget_destroy(box);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    if (wait.programGone)
        return wait.answered ? 0 : 1;
    return Record(kClosed).Send(fd) ? 0 : 1;
}

} // namespace

int RunDialogProcess(int fd)
{
    // The dialog draws without OpenGL. The first toolkit client on a display would otherwise load
    // the GL driver to pick its visuals (later ones find them cached on the root window).
    setenv("GDK_GL", "disable", 1);
    // What the toolkit starts (a session bus, an input method) must not hold the program's socket.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    s_ProcessFd = fd;
    std::vector<std::string> script;
    std::vector<char> record;
    while (Receive(fd, record) == Got::Record)
    {
        Reader in(record);
        int32_t kind = 0, count = 0;
        if (!in.Get(kind))
            continue;
        if (kind == kScript && in.Get(count))
        {
            script.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                std::string step;
                if (in.Get(step))
                    script.push_back(std::move(step));
            }
            continue;
        }
        if (kind == kLoneBox)
            return RunLoneBox(fd, in, std::move(script));
        Template dialogTemplate;
        if (kind != kTemplate || !ReadTemplate(in, dialogTemplate))
            continue;
        DialogProcess process(fd, dialogTemplate);
        // The controls' state as the program has it before InitDialog.
        return process.Run(std::move(script)) ? 0 : 1;
    }
    return 0;
}

} // namespace dlg::detail
