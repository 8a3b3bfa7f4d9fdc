// The records between the program and its dialog process: writing, sending, receiving, reading.

#include "platform/dialog/detail/ProcessRecords.h"

#include <poll.h>       // Required for: poll()
#include <sys/socket.h> // Required for: send(), recv()
#include <time.h>       // Required for: clock_gettime()

#include <cerrno> // Required for: errno

namespace dlg::detail
{

// Sends the record as one message without blocking; while the socket's buffer is full it waits up
// to limitMs for room, and that limit starts over after each wakeup. False when the wait runs out,
// the peer hangs up, or the send fails.
bool Record::Send(int fd, int limitMs) const
{
    for (;;)
    {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t sent = send(fd, m_Bytes.data(), m_Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd p{fd, POLLOUT, 0};
            int ready;
            while ((ready = poll(&p, 1, limitMs)) < 0 && errno == EINTR)
            {
            }
            if (ready <= 0 || (p.revents & (POLLERR | POLLHUP)))
                return false;
            continue;
        }
        // On the socket pair's packet type a record goes whole or not at all; any other count or
        // an error gives false.
        return sent == static_cast<ssize_t>(m_Bytes.size());
    }
}

int64_t NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Milliseconds of the monotonic clock: 12 s and 345678901 ns give 12345.
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A negative deadline waits without limit, and recv blocks until a record comes or the peer
// closes.
Got Receive(int fd, std::vector<char>& record, int64_t deadlineMs)
{
    for (;;)
    {
        if (deadlineMs >= 0)
        {
            const int64_t left = deadlineMs - NowMs();
            pollfd p{fd, POLLIN, 0};
            // A deadline already past polls nothing and counts as timed out.
            const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return Got::Timeout;
        }
        // Peeking with MSG_TRUNC gives the next record's full length without taking it, so the
        // buffer can be sized to fit.
        const ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EINTR)
            continue;
        // A failed peek, other than an interrupt, lands here too.
        if (size <= 0) // every record holds its kind: an empty read is the end
            return Got::Lost;
        record.resize(static_cast<size_t>(size));
        const ssize_t got = recv(fd, record.data(), record.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Anything but the peeked length, an error included, is Got::Lost.
        return got == size ? Got::Record : Got::Lost;
    }
}

// Controls are numbered from 1 in their order; 0 stands for the window, and also for an item not
// among the controls.
int32_t IndexOf(const DialogState& dialog, const Item& item)
{
    for (size_t i = 0; i < dialog.controls.size(); ++i)
        if (dialog.controls[i].get() == &item)
            return static_cast<int32_t>(i + 1);
    return 0;
}

// The inverse of IndexOf: with three controls, 3 gives controls[2], while 4 or -1 give null.
Item* ItemAt(DialogState& dialog, int32_t index)
{
    if (index == 0)
        return &dialog.window;
    if (index < 0 || static_cast<size_t>(index) > dialog.controls.size())
        return nullptr;
    return dialog.controls[static_cast<size_t>(index) - 1].get();
}

Record RefreshRecord(const DialogState& dialog, const Item& item, uint32_t seen)
{
    Record record(kRefresh);
    // seen is the number of the last user action played, so the refresh carries which of the
    // dialog process's actions it answers.
    record.Put(IndexOf(dialog, item))
        .Put(static_cast<int32_t>(seen))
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

Record TemplateRecord(const Template& t)
{
    Record record(kTemplate);
    record.Put(t.title)
        .Put(t.fontName)
        .Put(t.fontPoints)
        .Put(t.cx)
        .Put(t.cy)
        .Put(static_cast<int32_t>(t.style));
    record.Put(static_cast<int32_t>(t.controls.size()));
    for (const ControlTemplate& c : t.controls)
        record.Put(c.id)
            .Put(static_cast<int32_t>(c.kind))
            .Put(c.text)
            .Put(c.rect.x)
            .Put(c.rect.y)
            .Put(c.rect.cx)
            .Put(c.rect.cy)
            .Put(static_cast<int32_t>(c.style))
            .Put(c.iconId);
    record.Put(static_cast<int32_t>(t.icons.size()));
    for (const IconImage& icon : t.icons)
    {
        // Pixels travel as raw bytes, four per pixel, so four pixels give 16 bytes.
        std::string pixels(icon.pixels.size() * sizeof(uint32_t), '\0');
        if (!pixels.empty())
            std::memcpy(pixels.data(), icon.pixels.data(), pixels.size());
        record.Put(icon.id).Put(icon.width).Put(icon.height).Put(pixels);
    }
    return record;
}

// Reads what TemplateRecord writes, in the same order. It returns false on a record cut short, a
// negative count or an unknown control kind, and t may then hold what came before.
bool ReadTemplate(Reader& in, Template& t)
{
    int32_t count = 0;
    uint32_t style = 0;
    if (!in.Get(t.title) || !in.Get(t.fontName) || !in.Get(t.fontPoints) || !in.Get(t.cx) || !in.Get(t.cy) ||
        !in.Get(style) || !in.Get(count) || count < 0)
        return false;
    t.style = style;
    for (int32_t i = 0; i < count; ++i)
    {
        ControlTemplate c{};
        int32_t kind = 0;
        if (!in.Get(c.id) || !in.Get(kind) || !in.Get(c.text) || !in.Get(c.rect.x) || !in.Get(c.rect.y) ||
            !in.Get(c.rect.cx) || !in.Get(c.rect.cy) || !in.Get(c.style) || !in.Get(c.iconId) || kind < 0 ||
            kind > static_cast<int32_t>(ControlKind::Trackbar))
            return false;
        c.kind = static_cast<ControlKind>(kind);
        t.controls.push_back(std::move(c));
    }
    if (!in.Get(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        IconImage icon{};
        std::string pixels;
        if (!in.Get(icon.id) || !in.Get(icon.width) || !in.Get(icon.height) || !in.Get(pixels) ||
            pixels.size() % sizeof(uint32_t) != 0)
            return false;
        // A byte count that is not a multiple of four was already refused, so 16 bytes give
        // exactly 4 pixels.
        icon.pixels.resize(pixels.size() / sizeof(uint32_t));
        if (!pixels.empty())
            std::memcpy(icon.pixels.data(), pixels.data(), pixels.size());
        t.icons.push_back(std::move(icon));
    }
    return true;
}

} // namespace dlg::detail
