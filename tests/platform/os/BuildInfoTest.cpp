/*
 * Checks the build date and time constants against fixed month-day-year and hour-minute-second
 * patterns.
 */
#include "platform/os/BuildInfo.h"

#include <gtest/gtest.h>
#include <regex>

namespace
{

TEST(BuildInfo, DateAndTimeHaveTheBannerForms)
{
    // "Mar 30 2003", a single-digit day padded with a blank; "20:29:57".
    EXPECT_TRUE(std::regex_match(
        os::kBuildDate, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}")))
        << os::kBuildDate;
    // The seconds field also accepts 60 to 69, so a leap second still matches.
    EXPECT_TRUE(std::regex_match(os::kBuildTime, std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << os::kBuildTime;
}

} // namespace
