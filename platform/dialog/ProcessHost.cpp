// The program's side of the dialog process: the helper program pelora3d-dialog, started as a fresh program
// image (posix_spawn) for each dialog, shows the dialog with the GTK host. Program and dialog process talk
// over a socket pair, one record per message; after the exec nothing else is shared, so the template with its
// icons and the controls' state travel over it too. The program sends the controls' state whenever it
// changes; the dialog process sends the user's actions, which the program then plays through the same
// user-action code as every other host.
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
// lost after its window opened ends the dialog as the close box does, and so does a record from
// it that cannot be read whole. The dialog process's side is DialogProcess.cpp.

#include "platform/dialog/detail/ProcessHost.h"

#include <fcntl.h>      // Required for: fcntl()
#include <signal.h>     // Required for: kill(), sigset_t
#include <spawn.h>      // Required for: posix_spawn()
#include <sys/socket.h> // Required for: socketpair()
#include <sys/wait.h>   // Required for: waitpid()
#include <time.h>       // Required for: nanosleep()
#include <unistd.h>     // Required for: close(), readlink()

#include <cerrno>  // Required for: errno
#include <cstdint> // Required for: int32_t
#include <cstdio>  // Required for: std::fflush
#include <cstring> // Required for: std::strerror
#include <memory>  // Required for: std::make_unique
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/dialog/detail/DialogState.h"    // Required for: DialogState, Item, User*()
#include "platform/dialog/detail/GtkHost.h"        // Required for: GtkHostInstance(), GtkToolkitOpenHere()
#include "platform/dialog/detail/ProcessRecords.h" // Required for: Record, Reader, Receive(), the record kinds
#include "platform/os/MessageBox.h" // Required for: os::RecordMessageBox(), os::PrintMessageBox()

extern char** environ;

namespace dlg::detail
{
namespace
{

constexpr int kSocketInChild = 3;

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
    bool broken = false; // a record could not be sent or read: the process is stalled or gone
    Got why = Got::Lost; // what broke it, once broken
    bool shown = false;  // its window is on the screen (kShown came, whichever wait read it)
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
// its way out), one that timed out or sent what cannot be read is killed at once.
void Stop(Connection& connection, Got why, const std::string& what)
{
    close(connection.fd);
    connection.fd = -1;
    bool killed = false;
    const int status = Reap(connection.pid, why == Got::Lost ? s_Limits.windowCloses : 0, killed);
    Note(HostNote::Kind::Warning,
         what + (killed ? ", er wurde beendet" : ", er hat sich " + DescribeStatus(status)));
}

// The test steps the dialog process is to play, when there are any; false when it took none.
bool SendScript(Connection& connection)
{
    if (s_Script.empty())
        return true;
    Record script(kScript);
    script.Put(static_cast<int32_t>(s_Script.size()));
    for (const std::string& step : s_Script)
        script.Put(step);
    return script.Send(connection.fd, s_Limits.windowOpens);
}

// Why a dialog process that did not come up is ended, for the note.
std::string WhyNotUp(Got why, const std::string& timedOut)
{
    if (why == Got::Timeout)
        return timedOut;
    if (why == Got::Cut)
        return "der Dialogprozess sandte vor seinem Fenster einen Eintrag, der sich nicht lesen ließ";
    return "der Dialogprozess ging vor seinem Fenster verloren";
}

std::string Seconds(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

// Plays one of the user's actions the dialog process sent; false for a record cut short. Every
// action is answered: the user-action code shows the control as the dialog holds it afterwards,
// in a refresh that carries this action's number.
bool PlayAction(DialogState& dialog, Connection& connection, Reader& in)
{
    int32_t action = 0, index = 0, value = 0, code = 0;
    uint32_t sequence = 0;
    if (!in.Get(sequence) || !in.Get(action) || !in.Get(index) || !in.Get(value) || !in.Get(code))
        return false;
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
    return true;
}

// Waits for a record of `wanted`, answering the test steps' reports and pings on the way. The
// user's actions that come meanwhile are played on `dialog` when one is given, else they are an
// ended dialog's and go unheard. A record that cannot be read whole is Got::Cut: the process is
// not the helper the program speaks with any more.
Got Await(Connection& connection, int32_t wanted, std::vector<char>& record, int64_t deadline,
          DialogState* dialog = nullptr)
{
    for (;;)
    {
        // A wait inside an action played here (a box) may have read it.
        if (wanted == kShown && connection.shown)
            return Got::Record;
        const Got got = Receive(connection.fd, record, deadline);
        if (got != Got::Record)
            return got;
        Reader in(record);
        int32_t kind = 0;
        if (!in.Get(kind))
            return Got::Cut;
        if (kind == kShown)
            connection.shown = true;
        if (kind == wanted)
            return got;
        std::string text;
        int32_t id = 0;
        if (kind == kReport)
        {
            if (!in.Get(text))
                return Got::Cut;
            ScriptReports() += text;
        }
        else if (kind == kPing)
        {
            if (!in.Get(id))
                return Got::Cut;
            Record(kPong).Put(id).Send(connection.fd, s_Limits.windowOpens);
        }
        else if (kind == kAction && dialog)
        {
            if (!PlayAction(*dialog, connection, in))
                return Got::Cut;
            // Its answer was not taken: the process is stalled (or gone) and sends nothing more.
            if (connection.broken)
                return connection.why;
        }
        else if (kind != kAction && kind != kShown && kind != kClosed)
            return Got::Cut;
    }
}

// Waits for a record of `wanted` that carries one value (as Await), and reads it: Got::Cut when
// the record stops before it.
Got AwaitValue(Connection& connection, int32_t wanted, int32_t& value, int64_t deadline,
               DialogState* dialog = nullptr)
{
    std::vector<char> record;
    const Got got = Await(connection, wanted, record, deadline, dialog);
    Reader in(record);
    int32_t kind = 0;
    if (got == Got::Record && (!in.Get(kind) || !in.Get(value)))
        return Got::Cut;
    return got;
}

// Ends a dialog process that found no display: it ends by itself once its socket closes.
void Dismiss(Connection& connection)
{
    close(connection.fd);
    bool killed = false;
    Reap(connection.pid, s_Limits.windowCloses, killed);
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
        bool sent = SendScript(*connection) &&
                    TemplateRecord(*dialog.dialogTemplate).Send(connection->fd, s_Limits.windowOpens);
        for (size_t i = 0; sent && i <= dialog.controls.size(); ++i)
            sent = RefreshRecord(dialog, *ItemAt(dialog, static_cast<int32_t>(i)), 0)
                       .Send(connection->fd, s_Limits.windowOpens);

        int32_t opened = 0;
        const Got got = sent ? AwaitValue(*connection, kOpened, opened, deadline) : Got::Lost;
        if (got == Got::Record && !opened)
        {
            // No display: the toolkit here would find none either.
            Dismiss(*connection);
            Note(HostNote::Kind::Warning, "kein Bildschirm für den Dialog, er kann nicht erscheinen");
            return false;
        }
        if (got != Got::Record)
        {
            Stop(*connection, got,
                 WhyNotUp(got,
                          "der Dialogprozess war nach " + Seconds(s_Limits.windowOpens) + " nicht bereit"));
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
        const Got shown = sent ? Await(connection, kShown, record, deadline, &dialog) : Got::Lost;
        if (!connection.shown)
        {
            // Broken during InitDialog or while it waited (a refresh not taken, a record cut short),
            // or not up in time. Once its window was up, a break ends the dialog instead (below).
            const Got why = connection.broken ? connection.why : shown;
            Stop(connection, why,
                 WhyNotUp(why, "der Dialogprozess öffnete sein Fenster nicht binnen " +
                                   Seconds(s_Limits.windowOpens)));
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
            if (connection.broken)
                return Lost(dialog, connection);
            const Got got = Await(connection, kAction, record, -1, &dialog);
            Reader in(record);
            int32_t kind = 0;
            if (got != Got::Record || !in.Get(kind) || !PlayAction(dialog, connection, in))
            {
                connection.broken = true;
                connection.why = got == Got::Record ? Got::Cut : got;
            }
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
            else if (got == Got::Cut)
                Note(HostNote::Kind::Warning,
                     "der Dialogprozess sandte beim Schließen einen Eintrag, der sich "
                     "nicht lesen ließ");
            close(connection->fd);
            bool killed = false;
            const int status = Reap(
                connection->pid, got == Got::Record || got == Got::Lost ? s_Limits.windowCloses : 0, killed);
            if (killed)
                Note(HostNote::Kind::Warning, got != Got::Record && got != Got::Lost
                                                  ? "der Dialogprozess wurde beendet"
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
        {
            connection->broken = true; // the loop finds out whether it is stalled or gone
            connection->why = Got::Timeout;
        }
    }

    // The dialog process shows the box modal to its window; the program waits for the user's
    // answer, and the actions the user made before the box came up are refused and answered.
    int ShowMessageBox(DialogState& dialog, const std::string& text, const std::string& caption,
                       uint32_t flags) override
    {
        if (dialog.host != this)
            return dialog.host->ShowMessageBox(dialog, text, caption, flags);
        auto* connection = static_cast<Connection*>(dialog.window.view);
        if (!connection || connection->fd < 0 || connection->broken)
            return 0;
        dialog.boxUp = true;
        int32_t answer = 0;
        if (!Record(kBox)
                 .Put(text)
                 .Put(caption)
                 .Put(static_cast<int32_t>(flags))
                 .Send(connection->fd, s_Limits.windowOpens))
        {
            connection->broken = true;
            connection->why = Got::Timeout;
        }
        else
        {
            const Got got = AwaitValue(*connection, kBoxClosed, answer, -1, &dialog);
            if (got != Got::Record)
            {
                // Lost with the box up: the box ends unanswered, then the dialog as the close box
                // ends it, once the procedure is back in the loop.
                connection->broken = true;
                connection->why = got;
                answer = 0;
            }
        }
        dialog.boxUp = false;
        return answer;
    }

private:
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

    // The dialog process went away while its window was up (a force-quit, a toolkit crash), stalled
    // on a refresh, or sent what cannot be read: the dialog ends as the close box ends it.
    void Lost(DialogState& dialog, Connection& connection)
    {
        close(connection.fd);
        connection.fd = -1;
        bool killed = false;
        const int status =
            Reap(connection.pid, connection.why == Got::Cut ? 0 : s_Limits.windowCloses, killed);
        std::string what = killed ? std::string("er wurde beendet") : "er hat sich " + DescribeStatus(status);
        if (connection.why == Got::Cut)
            what = "ein Eintrag von ihm ließ sich nicht lesen, " + what;
        Note(HostNote::Kind::Error,
             "der Dialogprozess ging verloren (" + what + "), der Dialog endet wie mit dem Schließfeld");
        UserCancel(dialog);
        dialog.ended = true;
    }
};

} // namespace

int ShowLoneBox(const std::string& text, const std::string& caption, uint32_t flags, unsigned long parent)
{
    Connection connection;
    if (Start(connection))
    {
        const int64_t deadline = NowMs() + s_Limits.windowOpens;
        const bool sent =
            SendScript(connection) && Record(kLoneBox)
                                          .Put(text)
                                          .Put(caption)
                                          .Put(static_cast<int32_t>(flags))
                                          .Put(static_cast<int32_t>(parent & 0xFFFFFFFFu))
                                          .Put(static_cast<int32_t>(static_cast<uint64_t>(parent) >> 32))
                                          .Send(connection.fd, s_Limits.windowOpens);
        int32_t opened = 0, answer = 0;
        Got got = sent ? AwaitValue(connection, kOpened, opened, deadline) : Got::Lost;
        if (got == Got::Record && opened)
        {
            // Up: a wait for the user.
            got = AwaitValue(connection, kBoxClosed, answer, -1);
            const bool answered = got == Got::Record;
            // The box leaves the screen before the caller goes on, the test steps' last reports with it.
            std::vector<char> record;
            if (answered)
                got = Await(connection, kClosed, record, NowMs() + s_Limits.windowCloses);
            close(connection.fd);
            bool killed = false;
            const int status = Reap(
                connection.pid, got == Got::Record || got == Got::Lost ? s_Limits.windowCloses : 0, killed);
            if (answered)
            {
                if (killed || got != Got::Record)
                    Note(HostNote::Kind::Warning, "der Dialogprozess schloss seine Meldung nicht binnen " +
                                                      Seconds(s_Limits.windowCloses) + " und wurde beendet");
                return answer; // the user's, however the process ended
            }
            Note(HostNote::Kind::Error,
                 "der Dialogprozess ging mit seiner Meldung verloren (" +
                     (killed ? std::string("er wurde beendet") : "er hat sich " + DescribeStatus(status)) +
                     ")");
            return 0;
        }
        if (got == Got::Record)
        {
            Dismiss(connection);
            return -1; // no display
        }
        Stop(connection, got,
             WhyNotUp(got, "der Dialogprozess war nach " + Seconds(s_Limits.windowOpens) + " nicht bereit"));
    }
    Note(HostNote::Kind::Info, "die Meldung erscheint im Programm");
    return ShowLoneBoxHere(text, caption, flags);
}

int ShowBoxOver(const void* owner, const char* text, const char* caption, uint32_t flags,
                unsigned long parent)
{
    if (os::RecordMessageBox(owner, text, caption, flags))
        return os::kIdOk;
    const int answer = ShowLoneBox(text ? text : "", caption ? caption : "", flags, parent);
    if (answer >= 0)
        return answer;
    os::PrintMessageBox(text, caption); // no display
    return os::kIdOk;
}

Host& ProcessHostInstance()
{
    static ProcessHost host;
    return host;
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
