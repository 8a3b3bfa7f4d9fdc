#pragma once
// The calling thread's last error code, set by the platform calls that fail with a code the
// engine logs (window class and window creation, mutex release, handle use).

#include <cstdint> // Required for: uint32_t

namespace os
{

namespace ErrorCode
{
constexpr uint32_t Success = 0;
constexpr uint32_t FileNotFound = 2;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t NotEnoughMemory = 8;
constexpr uint32_t GenFailure = 31; // the layer below failed (SDL, a thread start)
constexpr uint32_t InvalidParameter = 87;
constexpr uint32_t NotOwner = 288;
constexpr uint32_t InvalidWindowHandle = 1400;
constexpr uint32_t CannotFindWndClass = 1407;
constexpr uint32_t ClassAlreadyExists = 1410;
} // namespace ErrorCode

uint32_t GetLastError();
void SetLastError(uint32_t code);

} // namespace os
