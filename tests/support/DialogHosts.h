#pragma once
// For dialog tests that run each case once per host: the GTK host in this process, and the dialog
// process (the helper program the build made). The user is a script of toolkit steps
// (platform/dialog/detail/ToolkitScript.h), played in whichever process shows the window.
//
//     for (HostColumn host : kHosts)
//     {
//         SCOPED_TRACE(NameOf(host));
//         PlayOn(host, {"drawn", "click 1"}, [] { return dlg::DialogBoxParam(...); });
//     }

#include <string> // Required for: std::string
#include <vector> // Required for: std::vector

#include "platform/dialog/detail/GtkHost.h"       // Required for: SetToolkitOpenHere()
#include "platform/dialog/detail/ProcessHost.h"   // Required for: SetDialogProcessScript(), ScriptReports()
#include "platform/dialog/detail/ToolkitScript.h" // Required for: PlayToolkitScript()

enum class HostColumn
{
    InProgram,
    Process,
};

constexpr HostColumn kHosts[] = {HostColumn::InProgram, HostColumn::Process};

inline const char* NameOf(HostColumn host)
{
    return host == HostColumn::InProgram ? "in the program" : "dialog process";
}

inline std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

inline void AppendReport(const std::string& text)
{
    dlg::detail::ScriptReports() += text;
}

// Shows a dialog through `show` with `steps` as the user, on `host`, and returns what `show`
// returned; what the script reported is in dlg::detail::ScriptReports() afterwards. A message that
// never arrives ends the dialog through the close box after a minute, and the report says so,
// instead of leaving the test waiting.
template <typename Show> auto PlayOn(HostColumn host, std::vector<std::string> steps, Show show)
{
    if (!steps.empty())
        steps.front() = "watchdog 60; " + steps.front();
    dlg::detail::ScriptReports().clear();
    dlg::detail::SetToolkitOpenHere(host == HostColumn::InProgram);
    if (host == HostColumn::InProgram)
        dlg::detail::PlayToolkitScript(steps, AppendReport);
    dlg::detail::SetDialogProcessScript(host == HostColumn::Process ? steps : std::vector<std::string>{});
    const auto result = show();
    dlg::detail::SetDialogProcessScript({});
    return result;
}
