// The dialog process: a fork of the program that shows the dialog with the GTK host. Program and
// dialog process talk over a socket pair, one record per message: the program sends the controls'
// state whenever it changes, the dialog process sends the user's actions, which the program then
// plays through the same user-action code as every other host.
//
// NOTE: the program may have threads when it forks (the GL driver's workers). The dialog process
// only runs the toolkit, which shares no lock with them (glibc gives the child fresh allocator and
// loader locks). It leaves with _exit: the program's exit handlers, destructors and leak check are
// the program's, and its buffered output must not be written twice.

#include "platform/dialog/detail/ProcessHost.h"

#include <glib-unix.h>  // Required for: g_unix_fd_add()
#include <sys/socket.h> // Required for: socketpair(), send(), recv()
#include <sys/wait.h>   // Required for: waitpid()
#include <unistd.h>     // Required for: fork(), close(), _exit()

#include <cerrno>  // Required for: errno
#include <cstdint> // Required for: int32_t
#include <cstring> // Required for: std::memcpy
#include <memory>  // Required for: std::make_unique
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/dialog/detail/DialogState.h" // Required for: DialogState, Item, User*()
#include "platform/dialog/detail/GtkHost.h"     // Required for: GtkHostInstance(), GtkToolkitOpenHere()

namespace dlg::detail
{
namespace
{

enum RecordKind : int32_t
{
    // program -> dialog process
    kRefresh = 1, // item, enabled, check, selection, range min and max, position, entries
    kShow,        // focus the first tab stop (0 or 1)
    kClose,
    // dialog process -> program
    kOpened, // 1 once the window exists, 0 when the toolkit found no display
    kAction, // action, item, value, code
    kClosed, // the window is off the screen
};

enum ActionKind : int32_t
{
    kSelectEntry,
    kClick,
    kMoveTrackbar,
    kCancel,
};

class Record
{
public:
    explicit Record(int32_t kind) { Put(kind); }

    Record& Put(int32_t value)
    {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        m_Bytes.append(bytes, sizeof value);
        return *this;
    }
    Record& Put(const std::string& text)
    {
        Put(static_cast<int32_t>(text.size()));
        m_Bytes += text;
        return *this;
    }

    // False when the other side is gone.
    bool Send(int fd) const
    {
        for (;;)
        {
            const ssize_t sent = send(fd, m_Bytes.data(), m_Bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            return sent == static_cast<ssize_t>(m_Bytes.size());
        }
    }

private:
    std::string m_Bytes;
};

class Reader
{
public:
    explicit Reader(const std::vector<char>& bytes) : m_Bytes(bytes) {}

    bool Get(int32_t& value)
    {
        if (m_Bytes.size() - m_At < sizeof value)
            return false;
        std::memcpy(&value, m_Bytes.data() + m_At, sizeof value);
        m_At += sizeof value;
        return true;
    }
    bool Get(std::string& text)
    {
        int32_t size = 0;
        if (!Get(size) || size < 0 || m_Bytes.size() - m_At < static_cast<size_t>(size))
            return false;
        text.assign(m_Bytes.data() + m_At, static_cast<size_t>(size));
        m_At += static_cast<size_t>(size);
        return true;
    }

private:
    const std::vector<char>& m_Bytes;
    size_t m_At = 0;
};

// Waits for the next record; false when the other side is gone.
bool Receive(int fd, std::vector<char>& record)
{
    for (;;)
    {
        const ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0) // every record holds its kind: an empty read is the end
            return false;
        record.resize(static_cast<size_t>(size));
        const ssize_t got = recv(fd, record.data(), record.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got == size;
    }
}

// Items travel by position: 0 is the dialog, 1 on its controls in template order.
int32_t IndexOf(const DialogState& dialog, const Item& item)
{
    for (size_t i = 0; i < dialog.controls.size(); ++i)
        if (dialog.controls[i].get() == &item)
            return static_cast<int32_t>(i + 1);
    return 0;
}

Item* ItemAt(DialogState& dialog, int32_t index)
{
    if (index == 0)
        return &dialog.window;
    if (index < 0 || static_cast<size_t>(index) > dialog.controls.size())
        return nullptr;
    return dialog.controls[static_cast<size_t>(index) - 1].get();
}

Record RefreshRecord(const DialogState& dialog, const Item& item)
{
    Record record(kRefresh);
    record.Put(IndexOf(dialog, item))
        .Put(item.enabled ? 1 : 0)
        .Put(item.check)
        .Put(item.selection)
        .Put(item.rangeMin)
        .Put(item.rangeMax)
        .Put(item.position)
        .Put(static_cast<int32_t>(item.entries.size()));
    for (const std::string& entry : item.entries)
        record.Put(entry);
    return record;
}

void ApplyRefresh(DialogState& dialog, Reader& in)
{
    int32_t index = 0, enabled = 0, check = 0, selection = 0, rangeMin = 0, rangeMax = 0, position = 0,
            count = 0;
    if (!in.Get(index) || !in.Get(enabled) || !in.Get(check) || !in.Get(selection) || !in.Get(rangeMin) ||
        !in.Get(rangeMax) || !in.Get(position) || !in.Get(count))
        return;
    Item* item = ItemAt(dialog, index);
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
    item->enabled = enabled != 0;
    item->check = check;
    item->selection = selection;
    item->rangeMin = rangeMin;
    item->rangeMax = rangeMax;
    item->position = position;
    item->entries = std::move(entries);
    dialog.host->Refresh(*item);
}

// --- the dialog process -------------------------------------------------------------------------

class DialogProcess : public UserInputSink
{
public:
    DialogProcess(int fd, const DialogState& program) : m_Fd(fd)
    {
        m_Mirror.dialogTemplate = program.dialogTemplate;
        m_Mirror.host = &GtkHostInstance();
        m_Mirror.proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }; // the program's runs there
        m_Mirror.forward = this;
        m_Mirror.window = program.window;
        m_Mirror.window.dialog = &m_Mirror;
        m_Mirror.window.view = nullptr;
        for (const auto& control : program.controls)
        {
            auto item = std::make_unique<Item>(*control);
            item->dialog = &m_Mirror;
            item->view = nullptr;
            m_Mirror.controls.push_back(std::move(item));
        }
    }

    [[noreturn]] void Run()
    {
        Host& gtk = *m_Mirror.host;
        const bool opened = gtk.Open(m_Mirror);
        Record(kOpened).Put(opened ? 1 : 0).Send(m_Fd);
        if (!opened)
            _exit(0);

        // What InitDialog changed comes before the window shows.
        std::vector<char> record;
        for (bool show = false; !show;)
        {
            int32_t kind = 0;
            if (!Receive(m_Fd, record))
                End(gtk);
            Reader in(record);
            if (!in.Get(kind))
                continue;
            if (kind == kRefresh)
                ApplyRefresh(m_Mirror, in);
            else if (kind == kShow)
            {
                int32_t focus = 0;
                in.Get(focus);
                m_Mirror.focusFirstTabStop = focus != 0;
                show = true;
            }
            else if (kind == kClose)
                End(gtk);
        }

        g_unix_fd_add(m_Fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnProgramRecord, this);
        gtk.Loop(m_Mirror); // until the program closes the dialog or is gone
        End(gtk);
    }

    void SelectEntry(const Item& control, int index) override
    {
        SendAction(kSelectEntry, &control, index, 0);
    }
    void Click(const Item& control) override { SendAction(kClick, &control, 0, 0); }
    void MoveTrackbar(const Item& control, int position, uint32_t code) override
    {
        SendAction(kMoveTrackbar, &control, position, static_cast<int32_t>(code));
    }
    void Cancel() override { SendAction(kCancel, nullptr, 0, 0); }

private:
    void SendAction(int32_t action, const Item* control, int32_t value, int32_t code)
    {
        Record(kAction)
            .Put(action)
            .Put(control ? IndexOf(m_Mirror, *control) : 0)
            .Put(value)
            .Put(code)
            .Send(m_Fd);
    }

    [[noreturn]] void End(Host& gtk)
    {
        gtk.Close(m_Mirror);
        Record(kClosed).Send(m_Fd);
        _exit(0);
    }

    static gboolean OnProgramRecord(gint fd, GIOCondition, gpointer data)
    {
        auto& self = *static_cast<DialogProcess*>(data);
        std::vector<char> record;
        int32_t kind = 0;
        if (!Receive(fd, record))
        {
            self.m_Mirror.ended = true;
            return G_SOURCE_REMOVE;
        }
        Reader in(record);
        if (!in.Get(kind))
            return G_SOURCE_CONTINUE;
        if (kind == kRefresh)
            ApplyRefresh(self.m_Mirror, in);
        else if (kind == kClose)
        {
            self.m_Mirror.ended = true;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    int m_Fd;
    DialogState m_Mirror;
};

// --- the program's side -------------------------------------------------------------------------

struct Connection
{
    pid_t pid;
    int fd;
};

void Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}

class ProcessHost : public Host
{
public:
    bool Open(DialogState& dialog) override
    {
        if (GtkToolkitOpenHere())
        {
            dialog.host = &GtkHostInstance();
            return dialog.host->Open(dialog);
        }
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        const pid_t pid = fork();
        if (pid < 0)
        {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0)
        {
            close(fds[0]);
            DialogProcess(fds[1], dialog).Run();
        }
        close(fds[1]);

        std::vector<char> record;
        int32_t kind = 0, opened = 0;
        if (Receive(fds[0], record))
        {
            Reader in(record);
            if (!in.Get(kind) || !in.Get(opened))
                kind = 0;
        }
        if (kind != kOpened || !opened)
        {
            close(fds[0]);
            Reap(pid);
            return false;
        }
        dialog.window.view = new Connection{pid, fds[0]};
        return true;
    }

    void Loop(DialogState& dialog) override
    {
        if (dialog.ended)
            return;
        const Connection& connection = *static_cast<Connection*>(dialog.window.view);
        if (!Record(kShow).Put(dialog.focusFirstTabStop ? 1 : 0).Send(connection.fd))
            return Lost(dialog);
        std::vector<char> record;
        while (!dialog.ended)
        {
            if (!Receive(connection.fd, record))
                return Lost(dialog);
            Reader in(record);
            int32_t kind = 0, action = 0, index = 0, value = 0, code = 0;
            if (!in.Get(kind) || kind != kAction || !in.Get(action) || !in.Get(index) || !in.Get(value) ||
                !in.Get(code))
                continue;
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
        auto* connection = static_cast<Connection*>(dialog.window.view);
        if (!connection)
            return;
        dialog.window.view = nullptr;
        // The window leaves the screen before the caller goes on; actions still on the way are
        // the ended dialog's and go unheard.
        std::vector<char> record;
        if (Record(kClose).Send(connection->fd))
            while (Receive(connection->fd, record))
            {
                Reader in(record);
                int32_t kind = 0;
                if (in.Get(kind) && kind == kClosed)
                    break;
            }
        close(connection->fd);
        Reap(connection->pid);
        delete connection;
    }

    void Refresh(Item& item) override
    {
        if (const auto* connection = static_cast<Connection*>(item.dialog->window.view))
            RefreshRecord(*item.dialog, item).Send(connection->fd);
    }

private:
    // The dialog process went away before the dialog ended (it crashed or was killed): the dialog
    // ends as one that could not be shown.
    static void Lost(DialogState& dialog)
    {
        dialog.ended = true;
        dialog.result = -1;
    }
};

} // namespace

Host& ProcessHostInstance()
{
    static ProcessHost host;
    return host;
}

} // namespace dlg::detail
