// Pinning of run-time loaded libraries for the leak checker (see Libraries.h).

#include "platform/os/Libraries.h"

#include <dlfcn.h> // Required for: dlopen, RTLD_NOLOAD, RTLD_NODELETE
#include <link.h>  // Required for: dl_iterate_phdr

#if defined(__SANITIZE_ADDRESS__)
#define PELORA_PIN_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELORA_PIN_LIBRARIES 1
#endif
#endif

namespace os
{

bool PinsLoadedLibraries()
{
#ifdef PELORA_PIN_LIBRARIES
    return true;
#else
    return false;
#endif
}

void KeepLoadedLibraries()
{
#ifdef PELORA_PIN_LIBRARIES
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            // The main program has an empty name; the vDSO cannot be opened. RTLD_NOLOAD never loads
            // anything new, it only sets the flag on what is there. The reference it takes is kept.
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

} // namespace os
