#pragma once
// The records the program and its dialog process exchange over their socket pair (a seqpacket
// socket: one record per message). Every record starts with its kind; numbers are int32 in the
// machine's byte order (both ends are the same build), texts their length and their bytes.

#include <cstdint> // Required for: int32_t, int64_t
#include <cstring> // Required for: std::memcpy
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/dialog/detail/DialogState.h" // Required for: DialogState, Item, Template

namespace dlg::detail
{

enum RecordKind : int32_t
{
    // program -> dialog process
    kScript = 1, // test steps: count, steps
    kTemplate,   // the template with its controls and icons
    kRefresh,    // item, actions seen, enabled, check, selection, range min and max, position, entries
    kShow,       // focus the first tab stop (0 or 1)
    kClose,
    kPong,      // the answer to kPing: id
    kBox,       // a message box the dialog owns: text, caption, flags
    kLoneBox,   // instead of a template, a message box without a dialog: text, caption, flags, the
                // X11 window it stays over (low and high 32 bits; 0: none)
                // dialog process -> program
    kOpened,    // 1 once the window exists, 0 when the toolkit found no display
    kShown,     // the window is on the screen
    kAction,    // sequence number, action, item, value, code
    kReport,    // text of the test steps
    kPing,      // id
    kClosed,    // the window is off the screen
    kBoxClosed, // the user closed the message box: its answer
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

    // False when the other side is gone or took no record for `limitMs` (-1: no limit).
    bool Send(int fd, int limitMs = -1) const;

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
    bool Get(uint32_t& value)
    {
        int32_t v = 0;
        if (!Get(v))
            return false;
        value = static_cast<uint32_t>(v);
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

enum class Got
{
    Record,
    Timeout,
    Lost, // the other side is gone
    Cut,  // a record that cannot be read whole (never from Receive: its reader says so)
};

// The monotonic clock in milliseconds, for the waits' deadlines.
int64_t NowMs();

// Waits for the next record until `deadlineMs` (NowMs() time; -1: no limit).
Got Receive(int fd, std::vector<char>& record, int64_t deadlineMs = -1);

// Items travel by position: 0 is the dialog, 1 on its controls in template order.
int32_t IndexOf(const DialogState& dialog, const Item& item);
Item* ItemAt(DialogState& dialog, int32_t index); // null for a position out of range

// A control's state, with the last of the dialog process's actions the program had played.
Record RefreshRecord(const DialogState& dialog, const Item& item, uint32_t seen);

// The template with its controls and icons, and its reader (false for a record cut short or
// naming an unknown control kind).
Record TemplateRecord(const Template& t);
bool ReadTemplate(Reader& in, Template& t);

} // namespace dlg::detail
