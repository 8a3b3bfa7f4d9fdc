// The setup dialog in a real GTK window under the virtual display: laid out, readable, and
// "Starten" pressed through the toolkit, once in this process and once from the dialog process
// (the helper program the build made). Set PELORA_SCREENSHOT to a file name, or PELORA_GFX_SHOTS
// to a folder, to keep a PNG of it.

#include <gtk/gtk.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/CVSetupDialog.h"
#include "engine/core/SetupDialogTemplate.h"
#include "platform/dialog/detail/GtkHost.h"
#include "platform/dialog/detail/ProcessHost.h"
#include "platform/dialog/detail/ToolkitScript.h"
#include "tests/engine/setup/SetupFixture.h"
#include "tests/support/DialogHosts.h"
#include "tests/support/Display.h"

namespace
{

class SetupDialogGtkTest : public SetupFixture
{
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        if (!gtk_init_check(nullptr, nullptr))
            PELORA_NO_DISPLAY() << "no display";
        m_pPrevious = dlg::SetHost(nullptr);
        dlg::SetDialogProgram(PELORA_DIALOG_PROGRAM);
    }
    void TearDown() override
    {
        dlg::SetHost(m_pPrevious);
        dlg::detail::SetStartObserver(nullptr);
        dlg::detail::SetWaitLimits({});
        dlg::detail::SetDialogProcessScript({});
        dlg::detail::SetToolkitOpenHere(true);
        SetupFixture::TearDown();
    }

    // The setup dialog with `steps` as the user, on `host`; the script's reports are in
    // dlg::detail::ScriptReports() afterwards.
    static int Play(HostColumn host, std::vector<std::string> steps)
    {
        return PlayOn(host, std::move(steps),
                      [] { return ShowDialog(nullptr, nullptr, ForwardingProc, kSetupDialogResource); });
    }

    dlg::Host* m_pPrevious = nullptr;
};

std::string ShotCommand(HostColumn host)
{
    if (const char* path = std::getenv("PELORA_SCREENSHOT"))
        return std::string("shot ") + path + (host == HostColumn::Process ? ".process.png" : "");
    if (const char* folder = std::getenv("PELORA_GFX_SHOTS"))
        return std::string("shot ") + folder + "/setup_dialog_" +
               (host == HostColumn::Process ? "process" : "program") + ".png";
    return "";
}

TEST_F(SetupDialogGtkTest, ShowsTheDialogAndStartsThroughTheToolkit)
{
    // Icon 107 sits at dialog units (217, 97): its ring at the top, sky inside.
    const int iconX = dlg::DialogUnitsToPixelsX(217), iconY = dlg::DialogUnitsToPixelsY(97);
    const std::string pixels = "pixel " + std::to_string(iconX + 16) + " " + std::to_string(iconY + 1) +
                               "; pixel " + std::to_string(iconX + 22) + " " + std::to_string(iconY + 7);
    for (HostColumn host : kHosts)
    {
        SCOPED_TRACE(NameOf(host));
        WriteSetupFile({0, k1024x32, 0});
        g_SetupData = {0, {0, 0, 0, 0}, 1};
        const int result = Play(host, {"drawn; " + ShotCommand(host),
                                       "title; text 1002; state 1002; " + pixels + "; label " +
                                           Utf8(u8"Bitte Karte wählen:") + "; label Audio-Optionen; label " +
                                           Utf8(u8"mehr Schub:\\t w\\nweniger Schub:\\t s\\nlenken:\\t\\t "
                                                u8"Pfeiltaste links, rechts\\nhochziehen:\\t Pfeiltaste "
                                                u8"runter\\nHöhe veringern:\\t Pfeiltaste hoch\\nzum "
                                                u8"Hauptmenü: Escape") +
                                           "; size",
                                       "click 1"});
        EXPECT_EQ(1, result);
        EXPECT_TRUE(SameSetup({0, k1024x32, 0}, g_SetupData));
        std::string reports = dlg::detail::ScriptReports();
        const size_t sizeAt = reports.find(" size=");
        ASSERT_NE(std::string::npos, sizeAt) << reports;
        int width = 0, height = 0;
        ASSERT_EQ(2, std::sscanf(reports.c_str() + sizeAt, " size=%dx%d", &width, &height));
        reports.erase(sizeAt);
        EXPECT_EQ("title=vok3D-Einstellungen 1002=1024x768x32 1002=3 pixel=1F4E9A pixel=CFE8FF label=1 "
                  "label=1 label=1",
                  reports);
        EXPECT_GE(width, dlg::DialogUnitsToPixelsX(329));
        EXPECT_GE(height, dlg::DialogUnitsToPixelsY(341));
        EXPECT_EQ(nullptr, dlg::detail::FindDialogWindow(false)); // gone once the dialog has ended
    }
}

// What the toolkit does on its own when the window appears (the first keyboard focus) must not
// reach the dialog as a choice: the saved choice is what starts, whatever the list shows.
TEST_F(SetupDialogGtkTest, StartsWithTheChoiceItShowsUntouchedByTheToolkit)
{
    struct Case
    {
        const char* name;
        bool saved;
        SSetupData choice; // saved, and expected at the start
        const char* listRow;
    };
    const Case cases[] = {
        {"NoSetupFile", false, {0, k640x16, 1}, " 1000=0"},
        {"SecondAdapter", true, {1, k1280x32, 0}, " 1000=1"},
        {"AdapterBeyondTheList", true, {5, k640x32, 0}, " 1000=-1"},
    };
    for (HostColumn host : kHosts)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << NameOf(host) << ": " << c.name);
            std::filesystem::remove(kSetupPath);
            if (c.saved)
                WriteSetupFile(c.choice);
            g_SetupData = {0, {0, 0, 0, 0}, 1};
            EXPECT_EQ(1, Play(host, {"drawn; state 1000", "click 1"}));
            EXPECT_EQ(c.listRow, dlg::detail::ScriptReports());
            EXPECT_TRUE(SameSetup(c.choice, g_SetupData));
        }
}

// A dialog process that cannot start or stops before its window opens: the dialog call does not
// wait past its limit, the log says why, and the dialog shows in the program all the same.
TEST_F(SetupDialogGtkTest, ADialogProcessThatDoesNotComeUpIsLoggedAndTheDialogShowsHere)
{
    static int s_Pid = 0;
    struct Case
    {
        const char* name;
        const char* program;
        void (*observer)(int pid);
        const char* why;
    };
    const std::string missing = m_Root + "/pelora3d-dialog";
    const Case cases[] = {
        {"missing", missing.c_str(), nullptr,
         "WARNUNG in ShowDialog(): der Dialogprozess ließ sich nicht starten ("},
        {"stopped", PELORA_DIALOG_PROGRAM,
         +[](int pid)
         {
             s_Pid = pid;
             kill(pid, SIGSTOP);
         },
         "WARNUNG in ShowDialog(): der Dialogprozess war nach 1 s nicht bereit, er wurde beendet"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Pid = 0;
        dlg::SetDialogProgram(c.program);
        dlg::detail::SetStartObserver(c.observer);
        dlg::detail::SetWaitLimits({1000, 2000});
        dlg::detail::ScriptReports().clear();
        dlg::detail::SetToolkitOpenHere(false);
        dlg::detail::PlayToolkitScript({"title", "click 1"}, AppendReport); // the window here
        const int result = ShowDialog(nullptr, nullptr, ForwardingProc, kSetupDialogResource);
        EXPECT_EQ(1, result);
        EXPECT_EQ("title=vok3D-Einstellungen", dlg::detail::ScriptReports());
        if (s_Pid)
        {
            EXPECT_EQ(-1, kill(s_Pid, 0)) << "killed and reaped";
        }
        const std::string log = LogText();
        EXPECT_NE(std::string::npos, log.find(c.why)) << log;
        EXPECT_NE(std::string::npos, log.find("INFO: der Dialog erscheint im Programm")) << log;
        // The next dialog shows here too: the toolkit is open now.
        EXPECT_TRUE(dlg::detail::GtkToolkitOpenHere());
    }
}

} // namespace
