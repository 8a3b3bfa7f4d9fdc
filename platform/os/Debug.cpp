// Debugger output on stderr; see Debug.h.

#include "platform/os/Debug.h"

#include <cstdio>  // Required for: fputs(), fflush()
#include <cstdlib> // Required for: getenv()

namespace os
{

void OutputDebugString(const char* text)
{
    if (!text || !std::getenv("PELORA_DEBUG"))
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace os
