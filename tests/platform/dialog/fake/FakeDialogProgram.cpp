// A stand-in for the dialog helper that speaks the records but breaks one of them, as a helper of
// another build, a damaged one or a program in its place would: PELORA_FAKE_DIALOG names what it
// does. It never ends by itself, so the program has to end it.
//   opened-cut  answers the template with an "opened" record that stops after its kind
//   kind-cut    shows, then sends a record too short to hold its kind
//   action-cut  shows, then sends an action that stops after its number
//   box-cut     shows, clicks control 14, and answers the box it gets without the answer
//   box-first   clicks control 14 before it says its window is shown, answers the box, clicks OK,
//               and closes when asked
//   lone-stays  answers a box without a dialog at once, then never says it is closed
//   box-stall   shows, clicks control 14, and while the box is up sends picks on control 10
//               without ever reading the program's answers

#include <sys/socket.h> // Required for: send()
#include <unistd.h>     // Required for: pause()

#include <cstdlib> // Required for: std::getenv
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/dialog/detail/ProcessRecords.h" // Required for: Record, Reader, Receive(), the record kinds

namespace
{

using namespace dlg::detail;

constexpr int kFd = 3;

// The next record of `kind` from the program; false once it is gone.
bool AwaitKind(int32_t kind, std::vector<char>& record)
{
    while (Receive(kFd, record) == Got::Record)
    {
        Reader in(record);
        int32_t got = 0;
        if (in.Get(got) && got == kind)
            return true;
    }
    return false;
}

// Where the control with `id` sits among the items the template record names (0 is the dialog).
int32_t ItemOf(const std::vector<char>& templateRecord, int id)
{
    Reader in(templateRecord);
    int32_t kind = 0;
    dlg::Template t;
    if (in.Get(kind) && ReadTemplate(in, t))
        for (size_t i = 0; i < t.controls.size(); ++i)
            if (t.controls[i].id == id)
                return static_cast<int32_t>(i + 1);
    return 0;
}

[[noreturn]] void Hang()
{
    for (;;)
        pause();
}

} // namespace

int main()
{
    const char* given = std::getenv("PELORA_FAKE_DIALOG");
    const std::string mode = given ? given : "";
    std::vector<char> record;
    if (mode == "lone-stays")
    {
        if (!AwaitKind(kLoneBox, record))
            return 1;
        Record(kOpened).Put(1).Send(kFd);
        Record(kBoxClosed).Put(1).Send(kFd);
        Hang();
    }
    if (!AwaitKind(kTemplate, record))
        return 1;
    const int32_t helpIndex = ItemOf(record, 14);
    const int32_t listIndex = ItemOf(record, 10);
    if (mode == "opened-cut")
    {
        Record(kOpened).Send(kFd);
        Hang();
    }
    Record(kOpened).Put(1).Send(kFd);
    if (!AwaitKind(kShow, record))
        return 1;
    if (mode == "box-first")
    {
        Record(kAction).Put(1).Put(kClick).Put(helpIndex).Put(0).Put(0).Send(kFd);
        Record(kShown).Send(kFd); // comes while the program waits for the box's answer
        if (!AwaitKind(kBox, record))
            return 1;
        Record(kBoxClosed).Put(1).Send(kFd);
        Record(kAction).Put(2).Put(kClick).Put(1).Put(0).Put(0).Send(kFd); // OK, the first control
        if (!AwaitKind(kClose, record))
            return 1;
        Record(kClosed).Send(kFd);
        return 0;
    }
    Record(kShown).Send(kFd);
    if (mode == "box-stall")
    {
        Record(kAction).Put(1).Put(kClick).Put(helpIndex).Put(0).Put(0).Send(kFd);
        if (AwaitKind(kBox, record))
            for (int32_t i = 0; i < 5000; ++i)
                Record(kAction).Put(2 + i).Put(kSelectEntry).Put(listIndex).Put(1).Put(0).Send(kFd);
        Hang();
    }
    if (mode == "kind-cut")
    {
        const char bytes[2] = {1, 0};
        send(kFd, bytes, sizeof bytes, MSG_NOSIGNAL);
    }
    else if (mode == "action-cut")
        Record(kAction).Put(1).Send(kFd);
    else if (mode == "box-cut")
    {
        Record(kAction).Put(1).Put(kClick).Put(helpIndex).Put(0).Put(0).Send(kFd);
        if (AwaitKind(kBox, record))
            Record(kBoxClosed).Send(kFd);
    }
    Hang();
}
