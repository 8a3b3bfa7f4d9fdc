// The message-box recorder and the stderr form of a box; SdlMessageBox.cpp shows the box itself, in
// a file of its own so that the dialog helper, which records and prints, does not link SDL.

#include "platform/os/MessageBox.h"

#include "platform/os/Text.h" // Required for: Utf8FromCp1252

#include <cstdio> // Required for: std::fprintf
#include <mutex>  // Required for: std::mutex

namespace os
{
namespace
{
std::mutex g_RecorderLock;
MessageBoxRecorder* g_pRecorder = nullptr;
} // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    std::lock_guard<std::mutex> guard(g_RecorderLock);
    m_pPrevious = g_pRecorder;
    g_pRecorder = this;
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    std::lock_guard<std::mutex> guard(g_RecorderLock);
    if (g_pRecorder == this)
    {
        g_pRecorder = m_pPrevious;
        return;
    }
    for (MessageBoxRecorder* r = g_pRecorder; r; r = r->m_pPrevious) // destroyed out of order
    {
        if (r->m_pPrevious == this)
        {
            r->m_pPrevious = m_pPrevious;
            break;
        }
    }
}

std::vector<MessageBoxCall> MessageBoxRecorder::Calls() const
{
    std::lock_guard<std::mutex> guard(g_RecorderLock);
    return m_Calls;
}

bool RecordMessageBox(const void* owner, const char* text, const char* caption, uint32_t flags)
{
    std::lock_guard<std::mutex> guard(g_RecorderLock);
    if (!g_pRecorder)
        return false;
    g_pRecorder->m_Calls.push_back({owner, text ? text : "", caption ? caption : "", flags});
    return true;
}

void PrintMessageBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", Utf8FromCp1252(caption ? caption : "").c_str(),
                 Utf8FromCp1252(text ? text : "").c_str());
}

} // namespace os
