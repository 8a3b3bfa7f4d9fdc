/*
 * Runs each setup-dialog test in a fresh temporary folder that is made the working folder, holding
 * an empty "data" folder and the engine log "log.txt". SetUp saves g_Adapters and g_SetupData,
 * puts in two fake adapters and a windowed all-zero choice, and points g_pTestDialog at the
 * fixture's dialog. TearDown undoes these steps, returns to the old folder and deletes the
 * temporary one. ForwardingProc is the dialog procedure the tests pass, reaching the dialog only
 * through g_pTestDialog. The helpers write the setup file with CVSetupDialog::SaveSetup and
 * compare choices field by field.
 */
#pragma once
// The setup dialog's test bed: a temporary working folder with an empty "data" folder, two
// adapters with a handful of modes, the engine log written into the folder, and a dialog
// procedure that passes everything on to the dialog object, as the game's does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/CVSetupDialog.h"
#include "engine/core/SAdapterInfo.h"
#include "engine/core/SSetupData.h"
#include "foundation/CVLog.h"

// Set only between SetUp and TearDown. While it is null, ForwardingProc answers 0.
inline CVSetupDialog* g_pTestDialog = nullptr;

inline dlg::INT_PTR ForwardingProc(dlg::HWND hWnd, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    return g_pTestDialog ? g_pTestDialog->DlgProc(hWnd, message, wParam, lParam) : 0;
}

inline SAdapterInfo MakeAdapter(const char* description, std::vector<gfx::DisplayMode> modes)
{
    SAdapterInfo adapter{};
    // The adapter is zero-initialised and at most size - 1 bytes are copied, so the description
    // always ends in a zero byte.
    std::strncpy(adapter.identifier.Description, description, sizeof(adapter.identifier.Description) - 1);
    adapter.modes = std::move(modes);
    return adapter;
}

inline bool SameMode(const gfx::DisplayMode& a, const gfx::DisplayMode& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate &&
           a.Format == b.Format;
}

inline bool SameSetup(const SSetupData& a, const SSetupData& b)
{
    // The refresh rate is compared too, so a mode read back with a different rate does not match.
    return a.adapter == b.adapter && SameMode(a.mode, b.mode) && a.windowed == b.windowed;
}

class SetupFixture : public ::testing::Test
{
protected:
    static constexpr gfx::DisplayMode k640x16{640, 480, 0, gfx::Format::R5G6B5};
    static constexpr gfx::DisplayMode k800x16{800, 600, 0, gfx::Format::X1R5G5B5};
    static constexpr gfx::DisplayMode k640x32{640, 480, 0, gfx::Format::X8R8G8B8};
    static constexpr gfx::DisplayMode k1024x32{1024, 768, 0, gfx::Format::X8R8G8B8};
    static constexpr gfx::DisplayMode k1280x32{1280, 1024, 0, gfx::Format::X8R8G8B8};
    static constexpr const char* kSetupPath = "data/setup.v3d";

    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in the string's own buffer, which is why m_Root is taken
        // from pattern afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "pelora_setup_XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_Root = pattern;
        m_OldCwd = std::filesystem::current_path();
        // Everything after this resolves relative paths such as kSetupPath and "log.txt" inside
        // the temporary folder.
        std::filesystem::current_path(m_Root);
        std::filesystem::create_directory("data");
        g_EngineLog.Open("log.txt");

        m_SavedAdapters = g_Adapters;
        m_SavedSetup = g_SetupData;
        g_Adapters = {MakeAdapter("Erste Karte", {k640x16, k800x16, k640x32, k1024x32}),
                      MakeAdapter("Zweite Karte", {k800x16, k1024x32, k1280x32})};
        g_SetupData = {0, {0, 0, 0, 0}, 1};
        g_pTestDialog = &m_Dialog;
    }

    void TearDown() override
    {
        // The dialog pointer is cleared first, and the log is closed before the folder is left and
        // removed.
        g_pTestDialog = nullptr;
        g_Adapters = m_SavedAdapters;
        g_SetupData = m_SavedSetup;
        g_EngineLog.Close();
        std::filesystem::current_path(m_OldCwd);
        // With the error_code overload, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

    // Saves a choice as the dialog itself does.
    static void WriteSetupFile(const SSetupData& choice)
    {
        CVSetupDialog writer;
        writer.setup = choice;
        writer.SaveSetup("data\\setup.v3d");
    }

    static std::vector<char> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file yields an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string LogText() const
    {
        const std::vector<char> bytes = ReadBytes(m_Root + "/log.txt");
        return std::string(bytes.begin(), bytes.end());
    }

    CVSetupDialog m_Dialog;
    std::string m_Root;

private:
    std::filesystem::path m_OldCwd;
    SAdapterList m_SavedAdapters;
    SSetupData m_SavedSetup{};
};
