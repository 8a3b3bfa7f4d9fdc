// The dialog process: the helper program pelora3d-dialog, started as a fresh program image
// (posix_spawn) for each dialog, shows the dialog with the GTK host. Program and dialog process
// talk over a socket pair, one record per message; after the exec nothing else is shared, so the
// template with its icons and the controls' state travel over it too. The program sends the
// controls' state whenever it changes; the dialog process sends the user's actions, which the
// program then plays through the same user-action code as every other host.
//
// NOTE: the game has threads when the dialog starts (the GL driver's, SDL's, the sound mixer's).
// A bare fork of a threaded program may copy a lock another thread held, and the toolkit would
// then hang in the child; an exec starts clean. The child gets only its socket (as descriptor 3)
// and stdio: every other descriptor is closed before the exec, the game's own files are opened
// close-on-exec besides, signal mask and handlers start at their defaults, and the program's
// stdio buffers are flushed first.
//
// Every wait on the dialog process that is not a wait for the user has a time limit (the window
// opening, closing, the process ending); past it the process is killed and reaped, and a note
// says why (CVSetupDialog logs it). A process that cannot start or does not open its window in
// time hands the dialog to the GTK host in this process, so the user still gets the dialog. One
// lost after its window opened ends the dialog as the close box does.
//
// The dialog process changes its own copy of a control with the user's action before sending
// it, and each refresh says which of the user's actions the program had seen: a refresh older
// than a pending action of the user on that control keeps the user's value, so changing a control
// twice before the program answers ends where the user left it, with every notification sent.

#include "platform/dialog/detail/ProcessHost.h"

#include <fcntl.h>      // Required for: fcntl()
#include <glib-unix.h>  // Required for: g_unix_fd_add()
#include <gtk/gtk.h>    // Required for: the dialog window's map-event
#include <signal.h>     // Required for: kill(), sigset_t
#include <spawn.h>      // Required for: posix_spawn()
#include <sys/socket.h> // Required for: socketpair()
#include <sys/wait.h>   // Required for: waitpid()
#include <time.h>       // Required for: nanosleep()
#include <unistd.h>     // Required for: close(), readlink()

#include <algorithm> // Required for: std::clamp
#include <cerrno>    // Required for: errno
#include <cstdint>   // Required for: int32_t
#include <cstdlib>   // Required for: setenv()
#include <cstdio>    // Required for: std::fflush
#include <cstring>   // Required for: std::strerror
#include <memory>    // Required for: std::make_unique
#include <string>    // Required for: std::string
#include <vector>    // Required for: std::vector

#include "platform/dialog/detail/DialogState.h"    // Required for: DialogState, Item, User*()
#include "platform/dialog/detail/GtkHost.h"        // Required for: GtkHostInstance(), GtkToolkitOpenHere()
#include "platform/dialog/detail/ProcessRecords.h" // Required for: Record, Reader, Receive(), the record kinds
#include "platform/dialog/detail/ToolkitScript.h"  // Required for: PlayToolkitScript()

extern char** environ;

namespace dlg::detail
{
namespace
{

constexpr int kSocketInChild = 3;

// --- the dialog process -------------------------------------------------------------------------

int s_ProcessFd = -1;  // the dialog process's socket, for the test steps' reports
int s_PongSeen = 0;    // the last answered ping
DialogState* s_pShown; // the dialog on the screen in this dialog process

class DialogProcess : public UserInputSink
{
public:
    DialogProcess(int fd, const Template& dialogTemplate) : m_Fd(fd), m_Template(dialogTemplate)
    {
        m_Mirror.dialogTemplate = &m_Template;
        m_Mirror.host = &GtkHostInstance();
        m_Mirror.proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }; // the program's runs there
        m_Mirror.forward = this;
        m_Mirror.window.dialog = &m_Mirror;
        m_Mirror.window.text = m_Template.title;
        for (const ControlTemplate& control : m_Template.controls)
        {
            auto item = std::make_unique<Item>();
            item->dialog = &m_Mirror;
            item->control = &control;
            item->id = control.id;
            item->text = control.text;
            m_Mirror.controls.push_back(std::move(item));
        }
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

        // What InitDialog changed comes before the window shows.
        std::vector<char> record;
        for (bool show = false; !show;)
        {
            int32_t kind = 0;
            if (Receive(m_Fd, record) != Got::Record)
                return End(gtk, false);
            Reader in(record);
            if (!in.Get(kind))
                continue;
            if (kind == kRefresh)
                ApplyRefresh(in);
            else if (kind == kShow)
            {
                int32_t focus = 0;
                in.Get(focus);
                m_Mirror.focusFirstTabStop = focus != 0;
                show = true;
            }
            else if (kind == kClose)
                return End(gtk, true);
        }

        const guint source = g_unix_fd_add(m_Fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                           OnProgramRecord, this);
        s_pShown = &m_Mirror;
        PlayToolkitScript(std::move(script), SendReport, {SendPing, [](int id) { return s_PongSeen >= id; }});
        gtk.Loop(m_Mirror); // until the program closes the dialog or is gone
        s_pShown = nullptr;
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

    static void SendReport(const std::string& text) { Record(kReport).Put(text).Send(s_ProcessFd); }
    static void SendPing(int id) { Record(kPing).Put(id).Send(s_ProcessFd); }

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
        if (kind == kRefresh)
            self.ApplyRefresh(in);
        else if (kind == kPong)
            in.Get(s_PongSeen);
        else if (kind == kClose)
            self.m_Mirror.ended = true;
        return G_SOURCE_CONTINUE;
    }

    int m_Fd;
    Template m_Template;
    DialogState m_Mirror;
    std::vector<uint32_t> m_Pending; // per item: the sequence number of the user's last action on it
    uint32_t m_Sequence = 0;
    bool m_bShownSent = false;
    bool m_bProgramGone = false;
};

// --- the program's side -------------------------------------------------------------------------

WaitLimits s_Limits;
void (*s_StartObserver)(int pid) = nullptr;
std::vector<std::string> s_Script;

std::string& DialogProgram()
{
    static std::string path = []
    {
        char exe[4096];
        const ssize_t size = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (size <= 0)
            return std::string(kDialogProgramName);
        std::string self(exe, static_cast<size_t>(size));
        return self.substr(0, self.rfind('/') + 1) + kDialogProgramName;
    }();
    return path;
}

std::vector<HostNote>& Notes()
{
    static std::vector<HostNote> notes;
    return notes;
}

void Note(HostNote::Kind kind, std::string text)
{
    Notes().push_back({kind, std::move(text)});
}

std::string DescribeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "durch Signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ") beendet";
    if (WIFEXITED(status))
        return "mit Status " + std::to_string(WEXITSTATUS(status)) + " beendet";
    return "beendet";
}

struct Connection
{
    pid_t pid = -1;
    int fd = -1;
    uint32_t seen = 0;   // the dialog process's last action the program has played
    bool broken = false; // a record could not be sent: the process is stalled or gone
};

// Ends the dialog process: waits up to `limitMs` for it to end by itself, then kills it. Returns
// its status; `killed` says whether it had to be killed.
int Reap(pid_t pid, int limitMs, bool& killed)
{
    killed = false;
    int status = 0;
    const int64_t deadline = NowMs() + limitMs;
    for (;;)
    {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        if (done == 0 && NowMs() >= deadline)
            break;
        if (done == 0)
        {
            const timespec pause{0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    killed = true;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

// Starts the dialog process; false (and a note) when it cannot start.
bool Start(Connection& connection)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
    {
        Note(HostNote::Kind::Warning, std::string("der Dialogprozess ließ sich nicht starten (socketpair: ") +
                                          std::strerror(errno) + ")");
        return false;
    }
    // The child's end becomes its descriptor 3; dup2 onto itself would keep the close-on-exec flag.
    if (fds[1] == kSocketInChild)
    {
        const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kSocketInChild + 1);
        close(fds[1]);
        fds[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kSocketInChild);
    posix_spawn_file_actions_addclosefrom_np(&actions, kSocketInChild + 1);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string& program = DialogProgram();
    std::string socketArgument = "--socket=" + std::to_string(kSocketInChild);
    char* argv[] = {const_cast<char*>(program.c_str()), socketArgument.data(), nullptr};
    std::fflush(stdout); // what the program has written comes before what the dialog process writes
    std::fflush(stderr);
    pid_t pid = -1;
    const int error =
        fds[1] < 0 ? errno : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (fds[1] >= 0)
        close(fds[1]);
    if (error != 0)
    {
        close(fds[0]);
        Note(HostNote::Kind::Warning,
             "der Dialogprozess ließ sich nicht starten (" + program + ": " + std::strerror(error) + ")");
        return false;
    }
    connection.pid = pid;
    connection.fd = fds[0];
    if (s_StartObserver)
        s_StartObserver(pid);
    return true;
}

// Ends a dialog process that did not come up: one that is gone is reaped (it may still be on
// its way out), one that timed out is killed at once.
void Stop(Connection& connection, Got why, const std::string& what)
{
    close(connection.fd);
    connection.fd = -1;
    bool killed = false;
    const int status = Reap(connection.pid, why == Got::Timeout ? 0 : s_Limits.windowCloses, killed);
    Note(HostNote::Kind::Warning,
         what + (killed ? ", er wurde beendet" : ", er hat sich " + DescribeStatus(status)));
}

class ProcessHost : public Host
{
public:
    bool Open(DialogState& dialog) override
    {
        if (GtkToolkitOpenHere())
            return InProgram(dialog);
        auto connection = std::make_unique<Connection>();
        if (!Start(*connection))
            return Fallback(dialog);
        const int64_t deadline = NowMs() + s_Limits.windowOpens;
        bool sent = true;
        if (!s_Script.empty())
        {
            Record script(kScript);
            script.Put(static_cast<int32_t>(s_Script.size()));
            for (const std::string& step : s_Script)
                script.Put(step);
            sent = script.Send(connection->fd, s_Limits.windowOpens);
        }
        sent = sent && TemplateRecord(*dialog.dialogTemplate).Send(connection->fd, s_Limits.windowOpens);
        for (size_t i = 0; sent && i <= dialog.controls.size(); ++i)
            sent = RefreshRecord(dialog, *ItemAt(dialog, static_cast<int32_t>(i)), 0)
                       .Send(connection->fd, s_Limits.windowOpens);

        std::vector<char> record;
        const Got got = sent ? Await(*connection, kOpened, record, deadline) : Got::Lost;
        int32_t kind = 0, opened = 0;
        Reader in(record);
        if (got == Got::Record && in.Get(kind) && in.Get(opened) && !opened)
        {
            // No display: the toolkit here would find none either.
            close(connection->fd);
            bool killed = false;
            Reap(connection->pid, s_Limits.windowCloses, killed);
            Note(HostNote::Kind::Warning, "kein Bildschirm für den Dialog, er kann nicht erscheinen");
            return false;
        }
        if (got != Got::Record)
        {
            Stop(*connection, got,
                 got == Got::Timeout
                     ? "der Dialogprozess war nach " + Seconds(s_Limits.windowOpens) + " nicht bereit"
                     : "der Dialogprozess ging vor seinem Fenster verloren");
            return Fallback(dialog);
        }
        dialog.window.view = connection.release();
        return true;
    }

    void Loop(DialogState& dialog) override
    {
        if (dialog.host != this)
            return dialog.host->Loop(dialog);
        if (dialog.ended)
            return;
        Connection& connection = *static_cast<Connection*>(dialog.window.view);
        std::vector<char> record;
        const int64_t deadline = NowMs() + s_Limits.windowOpens;
        const bool sent =
            !connection.broken &&
            Record(kShow).Put(dialog.focusFirstTabStop ? 1 : 0).Send(connection.fd, s_Limits.windowOpens);
        const Got shown = sent ? Await(connection, kShown, record, deadline) : Got::Lost;
        if (shown != Got::Record)
        {
            Stop(connection, shown,
                 shown == Got::Timeout
                     ? "der Dialogprozess öffnete sein Fenster nicht binnen " + Seconds(s_Limits.windowOpens)
                     : "der Dialogprozess ging vor seinem Fenster verloren");
            delete &connection;
            dialog.window.view = nullptr;
            if (Fallback(dialog))
                dialog.host->Loop(dialog);
            else
            {
                dialog.ended = true;
                dialog.result = -1;
            }
            return;
        }
        while (!dialog.ended)
        {
            // A refresh it did not take within the limit: stalled with its window up.
            if (connection.broken || Await(connection, kAction, record, -1) != Got::Record)
                return Lost(dialog, connection);
            Reader in(record);
            int32_t kind = 0, action = 0, index = 0, value = 0, code = 0;
            uint32_t sequence = 0;
            if (!in.Get(kind) || !in.Get(sequence) || !in.Get(action) || !in.Get(index) || !in.Get(value) ||
                !in.Get(code))
                continue;
            connection.seen = sequence;
            Item* item = ItemAt(dialog, index);
            if (action == kCancel)
                UserCancel(dialog);
            else if (item && action == kSelectEntry)
                UserSelectEntry(*item, value);
            else if (item && action == kClick)
                UserClick(*item);
            else if (item && action == kMoveTrackbar)
                UserMoveTrackbar(*item, value, static_cast<uint32_t>(code));
        }
    }

    void Close(DialogState& dialog) override
    {
        if (dialog.host != this)
            return dialog.host->Close(dialog);
        auto* connection = static_cast<Connection*>(dialog.window.view);
        if (!connection)
            return;
        dialog.window.view = nullptr;
        if (connection->fd >= 0)
        {
            // The window leaves the screen before the caller goes on; actions still on the way are
            // the ended dialog's and go unheard.
            std::vector<char> record;
            const int64_t deadline = NowMs() + s_Limits.windowCloses;
            const Got got = Record(kClose).Send(connection->fd, s_Limits.windowCloses)
                                ? Await(*connection, kClosed, record, deadline)
                                : Got::Lost;
            if (got == Got::Timeout)
                Note(HostNote::Kind::Warning,
                     "der Dialogprozess schloss sein Fenster nicht binnen " + Seconds(s_Limits.windowCloses));
            close(connection->fd);
            bool killed = false;
            const int status = Reap(connection->pid, got == Got::Timeout ? 0 : s_Limits.windowCloses, killed);
            if (killed)
                Note(HostNote::Kind::Warning, got == Got::Timeout ? "der Dialogprozess wurde beendet"
                                                                  : "der Dialogprozess endete nicht binnen " +
                                                                        Seconds(s_Limits.windowCloses) +
                                                                        " und wurde beendet");
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                Note(HostNote::Kind::Warning, "der Dialogprozess hat sich " + DescribeStatus(status));
        }
        delete connection;
    }

    void Refresh(Item& item) override
    {
        auto* connection = static_cast<Connection*>(item.dialog->window.view);
        if (connection && connection->fd >= 0 && !connection->broken &&
            !RefreshRecord(*item.dialog, item, connection->seen).Send(connection->fd, s_Limits.windowOpens))
            connection->broken = true; // the loop finds out whether it is stalled or gone
    }

private:
    static std::string Seconds(int ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
        return text;
    }

    // Waits for a record of `kind`, answering the test steps' reports and pings on the way.
    static Got Await(Connection& connection, int32_t wanted, std::vector<char>& record, int64_t deadline)
    {
        for (;;)
        {
            const Got got = Receive(connection.fd, record, deadline);
            if (got != Got::Record)
                return got;
            Reader in(record);
            int32_t kind = 0;
            if (!in.Get(kind))
                continue;
            if (kind == wanted)
                return got;
            std::string text;
            int32_t id = 0;
            if (kind == kReport && in.Get(text))
                ScriptReports() += text;
            else if (kind == kPing && in.Get(id))
                Record(kPong).Put(id).Send(connection.fd, s_Limits.windowOpens);
        }
    }

    bool InProgram(DialogState& dialog)
    {
        dialog.host = &GtkHostInstance();
        return dialog.host->Open(dialog);
    }

    bool Fallback(DialogState& dialog)
    {
        Note(HostNote::Kind::Info, "der Dialog erscheint im Programm");
        if (InProgram(dialog))
            return true;
        dialog.host = this;
        Note(HostNote::Kind::Warning, "kein Bildschirm für den Dialog, er kann nicht erscheinen");
        return false;
    }

    // The dialog process went away while its window was up (a force-quit, a toolkit crash): the
    // dialog ends as the close box ends it.
    void Lost(DialogState& dialog, Connection& connection)
    {
        close(connection.fd);
        connection.fd = -1;
        bool killed = false;
        const int status = Reap(connection.pid, s_Limits.windowCloses, killed);
        Note(HostNote::Kind::Error,
             "der Dialogprozess ging verloren (" +
                 (killed ? std::string("er wurde beendet") : "er hat sich " + DescribeStatus(status)) +
                 "), der Dialog endet wie mit dem Schließfeld");
        UserCancel(dialog);
        dialog.ended = true;
    }
};

} // namespace

Host& ProcessHostInstance()
{
    static ProcessHost host;
    return host;
}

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
        Template dialogTemplate;
        if (kind != kTemplate || !ReadTemplate(in, dialogTemplate))
            continue;
        DialogProcess process(fd, dialogTemplate);
        // The controls' state as the program has it before InitDialog.
        return process.Run(std::move(script)) ? 0 : 1;
    }
    return 0;
}

WaitLimits SetWaitLimits(WaitLimits limits)
{
    std::swap(s_Limits, limits);
    return limits;
}

void SetStartObserver(void (*observer)(int pid))
{
    s_StartObserver = observer;
}

void SetDialogProcessScript(std::vector<std::string> steps)
{
    s_Script = std::move(steps);
}

std::string& ScriptReports()
{
    static std::string reports;
    return reports;
}

} // namespace dlg::detail

namespace dlg
{

void SetDialogProgram(const std::string& path)
{
    detail::DialogProgram() = path;
}

std::vector<HostNote> TakeHostNotes()
{
    std::vector<HostNote> notes;
    std::swap(notes, detail::Notes());
    return notes;
}

} // namespace dlg
