// The setup dialog on the scripted host: what it shows, what the user's choices do, and the
// setup file it loads and saves.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/CVSetupDialog.h"
#include "engine/core/SetupDialogTemplate.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "platform/dialog/ScriptedHost.h"
#include "tests/engine/setup/SetupFixture.h"

namespace
{

using dlg::UserAction;

// Mode texts of the fixture's first adapter in list order (k640x16, k800x16, k640x32, k1024x32),
// formatted as width x height x colour depth.
const std::vector<std::string> kFirstAdapterEntries = {"640x480x16", "800x600x16", "640x480x32",
                                                       "1024x768x32"};

// Each test runs the dialog on a ScriptedHost, so ShowDialog plays the test's actions instead of
// opening a window and records the control states after init and after each step.
class SetupDialogTest : public SetupFixture
{
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        // SetHost hands back the host it replaces; TearDown puts it back so later tests see the
        // host they had before.
        m_pPrevious = dlg::SetHost(&m_Host);
    }
    void TearDown() override
    {
        dlg::SetHost(m_pPrevious);
        SetupFixture::TearDown();
    }

    // The dialog procedure is ForwardingProc, which hands every message to the fixture's m_Dialog.
    // The results these tests expect are 1 for Start, 0 for Quit, Escape or the close box, and -1
    // for an unknown dialog or no display.
    int Run(std::vector<UserAction> script)
    {
        m_Host.SetScript(std::move(script));
        return ShowDialog(nullptr, nullptr, ForwardingProc, kSetupDialogResource);
    }

    // Find's result is dereferenced unchecked, so the id must be a control the template holds.
    const dlg::ControlState& Initial(int id) const { return *m_Host.AfterInit().Find(id); }
    // Steps are counted from 0 in script order; at() throws if the script had fewer steps.
    const dlg::ControlState& After(size_t step, int id) const
    {
        return *m_Host.Steps().at(step).after.Find(id);
    }

    dlg::ScriptedHost m_Host;
    dlg::Host* m_pPrevious = nullptr;
};

// With the window box checked, the mode list is filled but disabled. Escape still leaves
// m_Dialog.setup at adapter 0, its first mode and windowed 1, and writes no file.
TEST_F(SetupDialogTest, WithoutSetupFileStartsWindowedOnTheFirstAdaptersFirstMode)
{
    EXPECT_EQ(0, Run({UserAction::Escape()}));
    EXPECT_EQ(std::vector<std::string>({"Erste Karte", "Zweite Karte"}), Initial(kIdAdapterList).entries);
    EXPECT_EQ(0, Initial(kIdAdapterList).selection);
    EXPECT_EQ(dlg::Checked, Initial(kIdWindowedCheck).check);
    EXPECT_FALSE(Initial(kIdModeCombo).enabled);
    EXPECT_EQ(kFirstAdapterEntries, Initial(kIdModeCombo).entries);
    EXPECT_EQ(0, Initial(kIdModeCombo).selection);
    EXPECT_TRUE(SameSetup({0, k640x16, 1}, m_Dialog.setup));
    EXPECT_FALSE(std::filesystem::exists(kSetupPath));
}

TEST_F(SetupDialogTest, ASavedFullScreenChoiceIsShownAndStartedAsSaved)
{
    WriteSetupFile({0, k1024x32, 0});
    EXPECT_EQ(1, Run({UserAction::Click(kIdStart)}));
    // The window box is unchecked because the saved choice is full screen, so the mode list is
    // enabled.
    EXPECT_TRUE(Initial(kIdModeCombo).enabled);
    EXPECT_EQ("1024x768x32", m_Host.AfterInit().SelectedText(kIdModeCombo));
    EXPECT_EQ(dlg::Unchecked, Initial(kIdWindowedCheck).check);
    EXPECT_TRUE(SameSetup({0, k1024x32, 0}, g_SetupData));
}

TEST_F(SetupDialogTest, ModeTextsGiveWidthHeightAndColourDepth)
{
    struct Case
    {
        uint32_t format;
        const char* text;
    };
    const Case cases[] = {
        {gfx::Format::R5G6B5, "800x600x16"},   {gfx::Format::X1R5G5B5, "800x600x16"},
        {gfx::Format::A1R5G5B5, "800x600x16"}, {gfx::Format::X8R8G8B8, "800x600x32"},
        {gfx::Format::A8R8G8B8, "800x600x32"}, {gfx::Format::R8G8B8, "800x600x32"},
    };
    std::vector<gfx::DisplayMode> modes;
    // All six modes are 800 x 600 and differ only in format: the three 16-bit formats must read
    // "x16", and the three others, R8G8B8 included, "x32".
    for (const Case& c : cases)
        modes.push_back({800, 600, 0, c.format});
    // Replaces the fixture's two adapters, so the mode list holds just these six entries.
    g_Adapters = {MakeAdapter("Karte", modes)};

    Run({UserAction::Escape()});
    const auto& entries = Initial(kIdModeCombo).entries;
    // This is an ASSERT so that the loop below never indexes past the shorter of the two lists.
    ASSERT_EQ(std::size(cases), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(cases[i].text, entries[i]) << "format " << cases[i].format;
}

TEST_F(SetupDialogTest, AnotherAdapterRefillsTheModeListAndModesComeFromIt)
{
    // Step 0 unchecks the window box so that the list takes picks. Step 1 switches to the second
    // adapter, whose three modes refill the list. Step 2 picks entry 2, which is 1280x1024x32
    // there.
    Run({UserAction::Click(kIdWindowedCheck), UserAction::SelectEntry(kIdAdapterList, 1),
         UserAction::SelectEntry(kIdModeCombo, 2), UserAction::Click(kIdStart)});
    EXPECT_EQ(std::vector<std::string>({"800x600x16", "1024x768x32", "1280x1024x32"}),
              After(1, kIdModeCombo).entries);
    EXPECT_EQ(1, After(1, kIdAdapterList).selection);
    EXPECT_EQ("1280x1024x32", m_Host.Steps()[2].after.SelectedText(kIdModeCombo));
    EXPECT_TRUE(SameSetup({1, k1280x32, 0}, g_SetupData));
}

TEST_F(SetupDialogTest, AChoiceTheNewAdapterAlsoOffersStaysSelected)
{
    WriteSetupFile({0, k1024x32, 0});
    Run({UserAction::SelectEntry(kIdAdapterList, 1), UserAction::Click(kIdStart)});
    // The second adapter offers k1024x32 as well, at index 1, so the switch keeps it selected
    // instead of falling back to the first entry.
    EXPECT_EQ("1024x768x32", m_Host.Steps()[0].after.SelectedText(kIdModeCombo));
    EXPECT_TRUE(SameSetup({1, k1024x32, 0}, g_SetupData));
}

// The mode that is started (and saved) is the one the list shows, also when the saved mode is
// not on offer or the adapter changed to one without it.
TEST_F(SetupDialogTest, StartingUsesTheModeTheListShows)
{
    struct Case
    {
        const char* name;
        SSetupData saved;
        std::vector<UserAction> script;
        SSetupData started;
    };
    // Neither adapter offers this mode.
    const gfx::DisplayMode gone{1600, 1200, 0, gfx::Format::X8R8G8B8};
    // With the mode not on offer, the list shows adapter 0's first entry, k640x16. Adapter 1 lacks
    // k640x32, so its first entry, k800x16, is started. The saved windowed 0 is kept in both
    // cases.
    const Case cases[] = {
        {"SavedModeNotOffered", {0, gone, 0}, {UserAction::Click(kIdStart)}, {0, k640x16, 0}},
        {"AdapterWithoutTheMode",
         {0, k640x32, 0},
         {UserAction::SelectEntry(kIdAdapterList, 1), UserAction::Click(kIdStart)},
         {1, k800x16, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteSetupFile(c.saved);
        // Reset before each case, so a value left by the previous case cannot make the comparison
        // pass.
        g_SetupData = {0, {0, 0, 0, 0}, 1};
        ASSERT_EQ(1, Run(c.script));
        EXPECT_TRUE(SameSetup(c.started, g_SetupData));
        // A fresh dialog object reads the file back, which proves the saved record equals the
        // started one.
        CVSetupDialog reader;
        ASSERT_EQ(1, reader.LoadSetup(kSetupPath));
        EXPECT_TRUE(SameSetup(c.started, reader.setup));
    }
}

TEST_F(SetupDialogTest, TheWindowBoxTogglesTheModeListAndKeepsTheMode)
{
    // Step 0 unchecks the box, enabling the list. Step 1 picks 1024x768x32. Step 2 checks the box
    // again, disabling the list. Step 3 is refused, so Start keeps 1024x768x32 with windowed 1.
    Run({UserAction::Click(kIdWindowedCheck), UserAction::SelectEntry(kIdModeCombo, 3),
         UserAction::Click(kIdWindowedCheck), UserAction::SelectEntry(kIdModeCombo, 1),
         UserAction::Click(kIdStart)});
    EXPECT_TRUE(After(0, kIdModeCombo).enabled);
    EXPECT_EQ(dlg::Unchecked, After(0, kIdWindowedCheck).check);
    EXPECT_FALSE(After(2, kIdModeCombo).enabled);
    EXPECT_EQ(dlg::Checked, After(2, kIdWindowedCheck).check);
    EXPECT_FALSE(m_Host.Steps()[3].done); // the disabled list takes no pick
    EXPECT_TRUE(SameSetup({0, k1024x32, 1}, g_SetupData));
}

TEST_F(SetupDialogTest, QuittingLeavesFileAndSettingsAlone)
{
    WriteSetupFile({1, k1280x32, 0});
    const std::vector<char> before = ReadBytes(kSetupPath);
    const SSetupData settings = {0, k640x32, 1};
    // Each way out follows changes to both the adapter and the box. The file's bytes and
    // g_SetupData must both come through untouched.
    for (const UserAction& quit : {UserAction::Click(kIdQuit), UserAction::Escape(), UserAction::CloseBox()})
    {
        g_SetupData = settings;
        EXPECT_EQ(
            0, Run({UserAction::SelectEntry(kIdAdapterList, 0), UserAction::Click(kIdWindowedCheck), quit}));
        EXPECT_EQ(before, ReadBytes(kSetupPath));
        EXPECT_TRUE(SameSetup(settings, g_SetupData));
    }
}

TEST_F(SetupDialogTest, StartingWritesOneEntryOfTheMagicAndTheRecord)
{
    // Unchecking the box and picking entry 1 starts the first adapter's k800x16 full screen.
    Run({UserAction::Click(kIdWindowedCheck), UserAction::SelectEntry(kIdModeCombo, 1),
         UserAction::Click(kIdStart)});

    CVFileLib library;
    ASSERT_EQ(1, library.Open(kSetupPath));
    SFileLibEntry* entries = nullptr;
    ASSERT_TRUE(library.GetEntries(entries));
    ASSERT_EQ(1u, library.GetFileCount());
    EXPECT_STREQ("v3dSetupData1.0", entries[0].name);
    EXPECT_EQ(28u, entries[0].uncompressedSize);

    CVFileInMemory* stream = library.ExtractFile("v3dSetupData1.0");
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(28u, stream->size);
    // The 28 bytes are seven 32-bit words: 0xADA7, adapter 0, width 800, height 600, refresh 0,
    // format X1R5G5B5, windowed 0.
    const uint32_t expected[7] = {0xADA7, 0, 800, 600, 0, gfx::Format::X1R5G5B5, 0};
    EXPECT_EQ(0, std::memcmp(expected, stream->data, sizeof(expected)));
    // The test frees the extracted stream itself with delete.
    delete stream;
}

// A setup file that cannot be used leaves the choice as it was.
TEST_F(SetupDialogTest, LoadSetupRefusesWhatIsNotAWholeRecord)
{
    // Writes the words as the only entry of a library at kSetupPath, words.size() * 4 bytes long.
    auto archive = [](const char* entry, std::vector<uint32_t> words)
    {
        CVFileLib library;
        library.AddFileFromMemory(reinterpret_cast<const uint8_t*>(words.data()),
                                  static_cast<uint32_t>(words.size() * 4), entry, 9);
        library.Save(kSetupPath);
    };
    struct Case
    {
        const char* name;
        // The cases' lambdas capture nothing, so they convert to these function pointers and take
        // the archive lambda by reference.
        void (*write)(decltype(archive)&);
        int loaded;
    };
    // Only "Whole" loads, with entry v3dSetupData1.0, the 0xADA7 word and all seven words. A
    // different entry name, a different first word or three words alone are refused.
    const Case cases[] = {
        {"Missing", [](decltype(archive)&) {}, 0},
        {"NotALibrary", [](decltype(archive)&) { std::ofstream(kSetupPath) << "kein Archiv"; }, 0},
        {"OtherEntry",
         [](decltype(archive)& a) {
             a("v3dSetupData0.9", {0xADA7, 1, 640, 480, 0, 22, 0});
         },
         0},
        {"OtherMagic",
         [](decltype(archive)& a) {
             a("v3dSetupData1.0", {0xADA8, 1, 640, 480, 0, 22, 0});
         },
         0},
        {"Short",
         [](decltype(archive)& a) {
             a("v3dSetupData1.0", {0xADA7, 1, 640});
         },
         0},
        {"Whole",
         [](decltype(archive)& a) {
             a("v3dSetupData1.0", {0xADA7, 1, 640, 480, 60, 22, 0});
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kSetupPath);
        c.write(archive);
        CVSetupDialog dialog;
        // A preset choice, so a refused load can be seen to leave it unchanged.
        dialog.setup = {0, k800x16, 1};
        // Given the backslash form the fixture's writer also uses, this finds the file written at
        // kSetupPath.
        EXPECT_EQ(c.loaded, dialog.LoadSetup("data\\setup.v3d"));
        // Words 1 to 6 land in adapter, width, height, refresh, format and windowed: 1, 640, 480,
        // 60, 22, 0.
        EXPECT_TRUE(SameSetup(c.loaded ? SSetupData{1, {640, 480, 60, 22}, 0} : SSetupData{0, k800x16, 1},
                              dialog.setup));
    }
    EXPECT_NE(std::string::npos, LogText().find("v3dSetupData1.0"));
}

TEST_F(SetupDialogTest, WithoutAdaptersTheListsStayEmptyAfterALogLine)
{
    // No adapters at all: InitControls logs an error and fills neither list. Start still returns 1
    // and passes on the fixture's all-zero mode with windowed 1.
    g_Adapters.clear();
    EXPECT_EQ(1, Run({UserAction::Click(kIdStart)}));
    EXPECT_TRUE(Initial(kIdAdapterList).entries.empty());
    EXPECT_TRUE(Initial(kIdModeCombo).entries.empty());
    EXPECT_NE(std::string::npos,
              LogText().find("FEHLER in CVSetupDialog::InitControls(): bitte zuerst D3D initialisieren"));
    EXPECT_TRUE(SameSetup({0, {0, 0, 0, 0}, 1}, g_SetupData));
}

TEST_F(SetupDialogTest, ASavedAdapterBeyondTheListIsPassedOnWithEmptyLists)
{
    // Adapter 5 of 2: the list gets no selection (dlg::Error) and no modes. Start passes the saved
    // choice on unchanged.
    WriteSetupFile({5, k640x32, 0});
    EXPECT_EQ(1, Run({UserAction::Click(kIdStart)}));
    EXPECT_EQ(dlg::Error, Initial(kIdAdapterList).selection);
    EXPECT_TRUE(Initial(kIdModeCombo).entries.empty());
    EXPECT_NE(std::string::npos,
              LogText().find("FEHLER in CVSetupDialog::ShowDisplayModes(): ungültige AdapterID: 5, "
                             "Anzahl Adapter: 2"));
    EXPECT_TRUE(SameSetup({5, k640x32, 0}, g_SetupData));
}

TEST_F(SetupDialogTest, ShowDialogFailsForAnUnknownDialogOrWithoutDisplay)
{
    // 102 is not kSetupDialogResource, so ShowDialog returns -1 without running the script.
    EXPECT_EQ(-1, ShowDialog(nullptr, nullptr, ForwardingProc, 102));
    m_Host.SetDisplayAvailable(false);
    EXPECT_EQ(-1, Run({UserAction::Click(kIdStart)}));
    EXPECT_FALSE(std::filesystem::exists(kSetupPath));
}

TEST_F(SetupDialogTest, MessagesOfTheGamesControlsAreLeftToTheGame)
{
    // The game's own procedure handles these; the engine answers FALSE or does nothing.
    EXPECT_EQ(0, m_Dialog.DlgProc(nullptr, dlg::Message::VScroll, 0, 0));
    EXPECT_EQ(0, m_Dialog.DlgProc(nullptr, dlg::Message::Destroy, 0, 0));
    EXPECT_EQ(1, m_Dialog.DlgProc(nullptr, dlg::Message::Command, dlg::MakeWParam(kIdMusicOff, 0), 0));
    // m_Dialog.setup keeps its zero mode and windowed 1, so none of the three messages changed the
    // choice.
    EXPECT_TRUE(SameSetup({0, {0, 0, 0, 0}, 1}, m_Dialog.setup));
}

// The game finds its controls by these ids and kinds.
TEST(SetupDialogTemplateTest, HoldsTheGamesControls)
{
    // Each of the five ids must appear exactly once with the given kind. The one icon's pixel list
    // must hold width * height entries.
    const dlg::Template& t = SetupDialogTemplate();
    const std::pair<int, dlg::ControlKind> expected[] = {
        {kIdMusicSlider, dlg::ControlKind::Trackbar},  {kIdEffectsSlider, dlg::ControlKind::Trackbar},
        {kIdMusicOff, dlg::ControlKind::AutoCheckBox}, {kIdEffectsOff, dlg::ControlKind::AutoCheckBox},
        {kIdManual, dlg::ControlKind::PushButton},
    };
    for (const auto& [id, kind] : expected)
    {
        int found = 0;
        for (const dlg::ControlTemplate& c : t.controls)
            if (c.id == id && c.kind == kind)
                ++found;
        EXPECT_EQ(1, found) << id;
    }
    ASSERT_EQ(1u, t.icons.size());
    EXPECT_EQ(kSetupDialogIcon, t.icons[0].id);
    EXPECT_EQ(size_t(t.icons[0].width * t.icons[0].height), t.icons[0].pixels.size());
}

} // namespace
