// The game's side of the setup dialog on the scripted host: the volume trackbars and "Ton aus"
// boxes and the scales they give, the manual button with and without the manual, and what the
// dialog's end means for the run ("Beenden", Escape and the close box end it without a device).

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/CVSetupDialog.h"
#include "tests/game/GameAppFixture.h"

using namespace game_test;
using dlg::UserAction;

namespace
{

// What one user action left behind.
struct Seen
{
    float music;         // the music scale
    float effects;       // the effects scale
    bool previewPlayed;  // the preview sound was (re)started by the action
    float previewScale;  // the preview sound's own scale
    float backScale;     // the playing music's own scale
    dlg::INT_PTR result; // what the game's procedure returned
};

std::vector<Seen> s_Seen;

// The game's procedure, watched: before every action the preview is stopped, so afterwards it
// plays only when the game started it again.
dlg::INT_PTR Watch(dlg::HWND dialog, dlg::UINT message, dlg::WPARAM wParam, dlg::LPARAM lParam)
{
    const bool action = message == dlg::Message::VScroll || message == dlg::Message::Command;
    if (action && g_pPreviewSound)
        g_pPreviewSound->Stop();
    const dlg::INT_PTR result = CPLGame::SetupDialogProc(dialog, message, wParam, lParam);
    if (action)
        s_Seen.push_back({g_AudioManager.musicVolumeScale, g_AudioManager.soundVolumeScale,
                          g_pPreviewSound && g_pPreviewSound->playing,
                          g_pPreviewSound ? g_pPreviewSound->volumeScale : -1,
                          g_pBackMusic ? g_pBackMusic->volumeScale : -1, result});
    return result;
}

class SetupDialogGame : public GameApp
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameApp::SetUp());
        s_Seen.clear();
        SAdapterInfo adapter{};
        std::strcpy(adapter.identifier.Description, "Karte");
        adapter.modes = {{640, 480, 0, gfx::Format::R5G6B5}};
        g_Adapters = {adapter};
    }
    void TearDown() override
    {
        clock.Open();
        g_pBackMusic = nullptr;
        g_AudioManager.Release();
        GameApp::TearDown();
    }

    // The audio engine as event 1 leaves it (effects at 0.3, the back music playing), then the
    // dialog with the game's procedure under watch.
    int ShowWatched(std::vector<UserAction> script)
    {
        EXPECT_EQ(g_AudioManager.Init(nullptr, g_EngineLog.GetShared()), 1);
        g_AudioManager.SetSoundVolume(0.3f);
        g_AudioManager.LoadFileLib("data\\audio.vfl");
        g_pBackMusic = g_AudioManager.AddMusic("backmusic", 1, 1);
        g_AudioManager.LoadFileLib(nullptr);
        EXPECT_NE(g_pBackMusic, nullptr);
        if (g_pBackMusic)
            g_pBackMusic->Play();
        host.SetScript(std::move(script));
        g_pSetupDialog = new CVSetupDialog;
        const int result = ShowDialog(nullptr, nullptr, Watch, kSetupDialogResource);
        delete g_pSetupDialog;
        g_pSetupDialog = nullptr;
        return result;
    }
};

constexpr float kSixth = 1.0f / 6.0f;

TEST_F(SetupDialogGame, TrackbarsAndMuteBoxesSetTheScalesByTheVolumeRule)
{
    using dlg::TrackbarCode::EndTrack;
    using dlg::TrackbarCode::LineUp;
    using dlg::TrackbarCode::ThumbTrack;
    using dlg::TrackbarCode::Top;
    struct Row
    {
        UserAction action;
        float music, effects;
        bool previewPlayed;
        dlg::INT_PTR result; // -1: whatever the engine's procedure says
        const char* what;
    };
    const Row rows[] = {
        {UserAction::MoveTrackbar(kIdEffectsSlider, 1), 1.0f, 5 * kSixth, true, -1, "effects to 1"},
        {UserAction::MoveTrackbar(kIdEffectsSlider, 5), 1.0f, kSixth, true, -1, "effects to the bottom"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 5), kSixth, kSixth, false, -1, "music to the bottom"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 0, LineUp), 1.0f, kSixth, false, -1, "music to the top"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 3, Top), 1.0f, kSixth, false, 0, "code 6 is not handled"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 4, EndTrack), 1.0f, kSixth, false, 0,
         "code 8 is not handled"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 2, ThumbTrack), 4 * kSixth, kSixth, false, -1, "code 5 is"},
        {UserAction::Click(kIdMusicOff), 0.0f, kSixth, false, -1, "music off"},
        {UserAction::MoveTrackbar(kIdMusicSlider, 1), 5 * kSixth, kSixth, false, -1, "moved while off"},
        {UserAction::Click(kIdMusicOff), 5 * kSixth, kSixth, false, -1, "music on: the position's scale"},
        {UserAction::Click(kIdEffectsOff), 5 * kSixth, 0.0f, false, -1, "effects off"},
        {UserAction::MoveTrackbar(kIdEffectsSlider, 3, Top), 5 * kSixth, 0.0f, false, 0, "ignored while off"},
        {UserAction::Click(kIdEffectsOff), 5 * kSixth, 3 * kSixth, true, -1, "effects on, preview again"},
        {UserAction::MoveTrackbar(kIdEffectsSlider, 0), 5 * kSixth, 1.0f, true, -1, "effects to the top"},
    };
    std::vector<UserAction> script;
    for (const Row& r : rows)
        script.push_back(r.action);
    script.push_back(UserAction::Click(kIdStart));
    EXPECT_EQ(ShowWatched(script), 1);

    // Before any action: both trackbars 0..5 at the top, both boxes cleared; the preview takes
    // the effects scale of the moment.
    for (int id : {kIdMusicSlider, kIdEffectsSlider})
    {
        const dlg::ControlState* c = host.AfterInit().Find(id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->rangeMin, 0);
        EXPECT_EQ(c->rangeMax, 5);
        EXPECT_EQ(c->position, 0);
    }
    for (int id : {kIdMusicOff, kIdEffectsOff})
        EXPECT_EQ(host.AfterInit().Find(id)->check, dlg::Unchecked);

    ASSERT_EQ(s_Seen.size(), std::size(rows) + 1);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        const Seen& s = s_Seen[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << r.what);
        EXPECT_TRUE(host.Steps()[i].done);
        EXPECT_NEAR(s.music, r.music, 1e-6f);
        EXPECT_NEAR(s.effects, r.effects, 1e-6f);
        EXPECT_EQ(s.previewPlayed, r.previewPlayed);
        EXPECT_NEAR(s.previewScale, r.effects, 1e-6f) << "the preview follows the effects scale";
        EXPECT_NEAR(s.backScale, r.music, 1e-6f) << "the music follows the music scale";
        if (r.result != -1)
        {
            EXPECT_EQ(s.result, r.result);
        }
    }
    // The box stays checked while its trackbar moves.
    EXPECT_EQ(host.Steps()[8].after.Find(kIdMusicOff)->check, dlg::Checked);
    // The preview goes with the dialog.
    EXPECT_EQ(g_pPreviewSound, nullptr);
    EXPECT_EQ(g_AudioManager.sounds.count, 0);
}

TEST_F(SetupDialogGame, WithoutTheManualTheButtonWarnsAndTheDialogStaysOpen)
{
    EXPECT_EQ(ShowWatched({UserAction::Click(kIdManual), UserAction::Click(kIdStart)}), 1);
    // The dialog's host shows the box, modal to the dialog; nothing goes to an ownerless box.
    EXPECT_TRUE(boxes.Calls().empty());
    const std::vector<dlg::ShownBox>& shown = host.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].step, 0u) << "during the click on \"Anleitung\"";
    EXPECT_EQ(shown[0].caption, "Warnung");
    EXPECT_EQ(shown[0].flags, os::MessageBoxFlags::IconWarning);
    EXPECT_EQ(shown[0].text, "Die Datei 'Pelora 3D Anleitung.htm' wurde nicht gefunden.\n"
                             "Du findest die Anleitung auf http://www.example.org/pelora3d/ .");
    EXPECT_TRUE(host.Steps()[1].done) << "\"Starten\" still there to click";
}

// With the manual in the working folder the button hands exactly its absolute path to the
// desktop's opener (a stand-in here, first on PATH, that writes down its arguments).
TEST_F(SetupDialogGame, WithTheManualTheButtonOpensExactlyThatFile)
{
    namespace fs = std::filesystem;
    std::ofstream("Pelora 3D Anleitung.htm") << "<html></html>";
    fs::create_directories("bin");
    // The opener's note comes through a named pipe: reading it waits for the opener itself.
    const fs::path log = fs::absolute("opened.fifo");
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    {
        std::ofstream script("bin/xdg-open");
        script << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" << log.string()
               << "\"\n";
    }
    fs::permissions("bin/xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    setenv("PATH", (fs::absolute("bin").string() + ":" + oldPath).c_str(), 1);

    EXPECT_EQ(ShowWatched({UserAction::Click(kIdManual), UserAction::Click(kIdStart)}), 1);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(host.Boxes().empty()) << "the opener did not start, nothing will write the note";

    // Opens once the opener writes, and ends when it is done.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + fs::canonical("Pelora 3D Anleitung.htm").string() + "\n");
}

// How the dialog ends decides the run: "Starten", and a dialog that cannot open, go on into the
// game; "Beenden", Escape and the close box end the program with no device and no event 25, and
// the shutdown (event 24) still runs clean.
TEST_F(SetupDialogGame, BeendenEscapeAndTheCloseBoxEndTheProgramWithoutADevice)
{
    struct Row
    {
        std::vector<UserAction> script;
        bool display;
        bool starts;
        const char* what;
    };
    const Row rows[] = {
        {{UserAction::Click(kIdStart)}, true, true, "Starten"},
        {{}, false, true, "no dialog"},
        {{UserAction::Click(kIdQuit)}, true, false, "Beenden"},
        {{UserAction::Escape()}, true, false, "Escape"},
        {{UserAction::CloseBox()}, true, false, "the close box"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        host.SetScript(r.script);
        host.SetDisplayAvailable(r.display);
        std::vector<int> events;
        bool deviceAtShutdown = true;
        int quitAfterEvent1 = -1;
        before = [&](int code, void*)
        {
            events.push_back(code);
            if (code == EE_SHUTDOWN)
                deviceAtShutdown = g_pD3DDevice != nullptr;
        };
        after = [&](int code, void*)
        {
            if (code == EE_INITDEVICE)
                quitAfterEvent1 = g_pEngineManager->quit;
        };
        frame = 0;
        shutdownSeen = false;
        gfx::recording::Configure();
        EXPECT_EQ(RunGame([&] { g_pEngineManager->quit = 1; }), 0) << "a normal quit's exit status";
        const bool started = std::find(events.begin(), events.end(), EE_START) != events.end();
        EXPECT_EQ(started, r.starts);
        EXPECT_EQ(quitAfterEvent1, r.starts ? 0 : 1);
        EXPECT_EQ(deviceAtShutdown, r.starts);
        EXPECT_EQ(FindCall("CreateDevice") >= 0, r.starts);
        EXPECT_TRUE(shutdownSeen);
        EXPECT_EQ(g_pSetupDialog, nullptr);
        EXPECT_EQ(g_pPreviewSound, nullptr);
        EXPECT_EQ(g_pBackMusic, nullptr);
        EXPECT_EQ(g_pAudioManager, nullptr) << "the audio engine is released";
        EXPECT_EQ(g_AudioManager.objects.count, 0);
        for (const std::string& line : LogTexts(folder.Path() / "vokLog.txt"))
        {
            if (line.find("textures.vfl") == std::string::npos)
            {
                EXPECT_EQ(line.find("FEHLER"), std::string::npos) << line;
            }
        }
        // a fresh window system for the next run: the class goes with it
        ResetEngineState();
        g_EngineLog.Close();
        std::filesystem::remove(folder.Path() / "vokLog.txt");
        wnd::Shutdown();
        wnd::Init(wnd::Backend::Scripted);
    }
}

} // namespace
