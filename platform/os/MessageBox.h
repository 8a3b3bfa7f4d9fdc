#pragma once
// Message boxes: the texts are Windows-1252 and shown through SDL as UTF-8; without a display the
// box goes to stderr. Tests switch a recorder on, which captures the calls and shows nothing.

#include <cstdint> // Required for: uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

namespace os
{

namespace MessageBoxFlags
{
constexpr uint32_t Ok = 0x00; // the only button set the system uses
constexpr uint32_t IconError = 0x10;
constexpr uint32_t IconWarning = 0x30;
constexpr uint32_t IconInformation = 0x40;
} // namespace MessageBoxFlags

constexpr int kIdOk = 1;

// Shows the box modally and returns kIdOk once it is closed (also when it went to stderr).
// `owner` is any window handle of the caller or null; the box is not tied to it.
// NOTE: SDL shows it from a bare fork of the program. The game's boxes, owned by its window or its
// dialog, go through dlg::MessageBox instead, which shows them from a fresh program image.
int MessageBox(const void* owner, const char* text, const char* caption, uint32_t flags);

// For the layers that show boxes themselves: true when a recorder took the call (it is then
// recorded as MessageBox records it, and nothing is to be shown).
bool RecordMessageBox(const void* owner, const char* text, const char* caption, uint32_t flags);
// Where a box goes without a display: "<caption>: <text>" in UTF-8 on stderr.
void PrintMessageBox(const char* text, const char* caption);

struct MessageBoxCall
{
    const void* owner;
    std::string text;    // Windows-1252 bytes as passed
    std::string caption; // Windows-1252 bytes as passed
    uint32_t flags;
};

// While an instance lives, every MessageBox call is appended to it instead of being shown, and
// returns kIdOk. Instances nest; the newest one records.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxCall> Calls() const; // a copy, in call order

private:
    friend bool RecordMessageBox(const void*, const char*, const char*, uint32_t);
    MessageBoxRecorder* m_pPrevious;
    std::vector<MessageBoxCall> m_Calls;
};

} // namespace os
