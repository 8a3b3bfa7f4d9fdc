#pragma once
// For tests that need a display (a real window, the OpenGL device, a GTK dialog). The test command
// (scripts/display-run.sh, which ctest runs every test program under) gives each program one and
// says so in PELORA_REQUIRE_DISPLAY: there, not finding a display is a failure, never a skip, or a
// broken X set-up would pass as green. Run by hand without a display, such a test is skipped.
//
//     if (!wnd::Init(wnd::Backend::Sdl))
//         PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
//
// Like GTEST_SKIP and FAIL it returns from the current function, so it belongs in SetUp, a test
// body or another function returning void.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_support
{

inline bool DisplayPromised()
{
    const char* value = std::getenv("PELORA_REQUIRE_DISPLAY");
    return value && *value && std::strcmp(value, "0") != 0;
}

} // namespace test_support

#define PELORA_NO_DISPLAY()                                                                                  \
    return ::testing::internal::AssertHelper(                                                                \
               ::test_support::DisplayPromised() ? ::testing::TestPartResult::kFatalFailure                  \
                                                 : ::testing::TestPartResult::kSkip,                         \
               __FILE__, __LINE__,                                                                           \
               ::test_support::DisplayPromised()                                                             \
                   ? "no display, though the test command gives every test one"                              \
                   : "") = ::testing::Message()
