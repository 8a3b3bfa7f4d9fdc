#pragma once
// Keeps the shared libraries that SDL, GLX and Mesa load at run time in memory until the process
// ends. Mesa's driver (swrast_dri and its libdrm helpers) is unloaded at exit before the leak check
// runs; its frames then have no module name, so no suppression can name the library, and the memory
// it still points to from its own data looks leaked. Only sanitizer builds pin; elsewhere this does
// nothing.

namespace os
{

// Marks every shared object loaded so far as never to be unloaded (RTLD_NODELETE). Cheap; call it
// after each step that may load libraries (window, GL context, dialog toolkit, audio device).
void KeepLoadedLibraries();

// True when this build pins libraries (built with AddressSanitizer).
bool PinsLoadedLibraries();

} // namespace os
