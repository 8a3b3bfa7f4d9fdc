#pragma once
// Build date and time for the start banners, as the compiler gives them for the file that
// includes this header: "Mar 30 2003" (a single-digit day is padded with a blank: "Mar  3 2003")
// and "20:29:57". Each translation unit gets its own copy, so a banner shows when its own
// module was built.

namespace os
{

constexpr const char kBuildDate[] = __DATE__;
constexpr const char kBuildTime[] = __TIME__;

} // namespace os
