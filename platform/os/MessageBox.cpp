// Message boxes through SDL, which shows them without the video subsystem running; stderr when
// it cannot (no display). The recorder replaces both in tests.

#include "platform/os/MessageBox.h"

#include "platform/os/Text.h" // Required for: Utf8FromCp1252

#include <SDL.h>  // Required for: SDL_ShowSimpleMessageBox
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

int MessageBox(const void* owner, const char* text, const char* caption, uint32_t flags)
{
    if (RecordMessageBox(owner, text, caption, flags))
        return kIdOk;
    const std::string utf8Text = Utf8FromCp1252(text ? text : "");
    const std::string utf8Caption = Utf8FromCp1252(caption ? caption : "");
    uint32_t sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    switch (flags & 0xF0)
    {
    case MessageBoxFlags::IconError:
        sdlFlags = SDL_MESSAGEBOX_ERROR;
        break;
    case MessageBoxFlags::IconWarning:
        sdlFlags = SDL_MESSAGEBOX_WARNING;
        break;
    default:
        break;
    }
    if (SDL_ShowSimpleMessageBox(sdlFlags, utf8Caption.c_str(), utf8Text.c_str(), nullptr) != 0)
        PrintMessageBox(text, caption);
    return kIdOk;
}

} // namespace os
