// Message boxes through SDL, which shows them without the video subsystem running; stderr when
// it cannot (no display). The recorder replaces both in tests.

#include "platform/os/MessageBox.h"

#include "platform/os/Text.h" // Required for: Utf8FromCp1252

#include <SDL.h> // Required for: SDL_ShowSimpleMessageBox

namespace os
{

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
