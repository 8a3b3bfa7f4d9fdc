/*
 * Tests the message box call in two modes. While a recorder lives, calls are recorded with owner,
 * text, caption and flags; the most recently created recorder takes them, and once it is destroyed
 * the enclosing one receives calls again. With both display variables unset, the box is printed to
 * standard error as caption and text converted to UTF-8.
 */
#include "platform/os/MessageBox.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace
{

TEST(MessageBox, RecorderCapturesCallsAndNestedRecordersTakeTurns)
{
    int owner = 0;
    os::MessageBoxRecorder outer;
    EXPECT_EQ(os::MessageBox(&owner, "ungültige Adapter-Id", "Fehler", os::MessageBoxFlags::Ok), os::kIdOk);
    {
        os::MessageBoxRecorder inner;
        os::MessageBox(nullptr, "Die Datei wurde nicht gefunden.", "Warnung",
                       os::MessageBoxFlags::IconWarning);
        ASSERT_EQ(inner.Calls().size(), 1u);
        EXPECT_EQ(inner.Calls()[0].caption, "Warnung");
        EXPECT_EQ(inner.Calls()[0].flags, os::MessageBoxFlags::IconWarning);
    }
    // A null text is recorded as an empty string.
    os::MessageBox(nullptr, nullptr, nullptr, 0);

    const auto calls = outer.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, &owner);
    EXPECT_EQ(calls[0].text, "ung\xFCltige Adapter-Id"); // the Windows-1252 bytes, unconverted
    EXPECT_EQ(calls[0].caption, "Fehler");
    EXPECT_EQ(calls[1].text, "");
}

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    explicit EnvGuard(const char* name) : m_Name(name)
    {
        if (const char* v = std::getenv(name))
            m_Value = v;
        // Unset so the test sees no display even inside a desktop session; the saved value is put
        // back on destruction.
        unsetenv(name);
    }
    ~EnvGuard()
    {
        // A variable that was unset at construction stays unset.
        if (m_Value)
            setenv(m_Name, m_Value->c_str(), 1);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Value;
};

TEST(MessageBox, WithoutADisplayTheBoxGoesToStderrInUtf8)
{
    EnvGuard display("DISPLAY");
    EnvGuard wayland("WAYLAND_DISPLAY");
    // The text is passed as Windows-1252 bytes; the expected output holds their UTF-8 form.
    testing::internal::CaptureStderr();
    EXPECT_EQ(os::MessageBox(nullptr, "Größe", "Fehler", os::MessageBoxFlags::Ok), os::kIdOk);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fehler: Gr\xC3\xB6\xC3\x9F"
                       "e\n"),
              std::string::npos)
        << err;
}

} // namespace
