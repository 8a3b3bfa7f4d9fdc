// The last error code, one per thread like the original's.

#include "platform/os/LastError.h"

namespace os
{
namespace
{
thread_local uint32_t t_nLastError = ErrorCode::Success;
}

uint32_t GetLastError()
{
    return t_nLastError;
}

void SetLastError(uint32_t code)
{
    t_nLastError = code;
}

} // namespace os
