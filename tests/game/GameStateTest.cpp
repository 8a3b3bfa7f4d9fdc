// The game application run whole on the test backends: the window it asks for, the music fades of
// every game-state change, the frame-rate text, the clear colour behind the main menu, the win
// jingle's end, and a shutdown while the jingle ends.

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <algorithm>
#include <map>
#include <set>

#include "engine/gui/CVGuiObject.h"
#include "game/CPLMainMenu.h"
#include "platform/os/Handle.h"
#include "platform/os/Mutex.h"
#include "platform/wnd/Window.h"
#include "tests/game/GameAppFixture.h"

using namespace game_test;

namespace
{

// Mixes enough of the pulled output for a stream of `seconds` to reach its end.
void MixSeconds(float seconds)
{
    std::vector<int16_t> buffer(2 * 1024);
    for (int frames = static_cast<int>(seconds * 44100.0f) + 2048; frames > 0; frames -= 1024)
        snd::Mix(buffer.data(), 1024);
}

TEST_F(GameApp, TheWindowIsAskedForAt100x100With700x500AndIcon107AndTheRestKeptAsPreset)
{
    SWindowParams asked{};
    bool seen = false;
    after = [&](int code, void* param)
    {
        if (code == EE_CREATEWINDOW)
        {
            asked = *static_cast<SWindowParams*>(param);
            seen = true;
        }
    };
    wnd::Rect outer{};
    EXPECT_EQ(RunGame(
                  [&]
                  {
                      wnd::GetWindowRect(g_hWnd, &outer);
                      g_pEngineManager->quit = 1;
                  }),
              0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(asked.x, 100);
    EXPECT_EQ(asked.y, 100);
    EXPECT_EQ(asked.width, 700);
    EXPECT_EQ(asked.height, 500);
    EXPECT_EQ(asked.iconId, 107);
    EXPECT_EQ(asked.smallIcon, 107);
    // the engine's presets stay
    EXPECT_EQ(asked.cursorId, 0);
    EXPECT_EQ(asked.classStyle, wnd::ClassStyle::VRedraw | wnd::ClassStyle::HRedraw);
    EXPECT_EQ(asked.background, 6);
    EXPECT_EQ(asked.title, nullptr);
    // the outer rectangle of the window made from them
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.right - outer.left, 700);
    EXPECT_EQ(outer.bottom - outer.top, 500);
}

// The start: the back music fades in during the setup dialog; after event 25 the main menu runs,
// the load and pause music wait silent and the jingle is loud, with the game's end callback.
TEST_F(GameApp, TheStartFadesTheBackMusicInAndLeavesTheOtherMusicReady)
{
    FadeArgs backAtStart{};
    int stateAtFirstFrame = -1;
    std::vector<int> statesAtErrors;
    before = [&](int code, void*)
    {
        if (code == EE_ERROR)
            statesAtErrors.push_back(g_GameState);
    };
    RunGame(
        [&]
        {
            backAtStart = FadeOf(g_pBackMusic);
            stateAtFirstFrame = g_GameState;
            ASSERT_NE(g_pLoadMusic, nullptr);
            ASSERT_NE(g_pPauseMusic, nullptr);
            ASSERT_NE(g_pWinJingle, nullptr);
            EXPECT_NE(g_pLoadMusic, g_pPauseMusic) << "two objects of the same music";
            EXPECT_EQ(g_pLoadMusic->volume, 0);
            EXPECT_EQ(g_pPauseMusic->volume, 0);
            EXPECT_EQ(g_pWinJingle->volume, 255);
            EXPECT_EQ(g_pWinJingle->endCallback, &CPLGame::OnWinJingleEnd);
            EXPECT_EQ(g_pWinJingle->endCallbackArg, 0);
            EXPECT_EQ(g_pBackMusic->referenceVolume, 100);
            EXPECT_EQ(g_AudioManager.soundVolumeScale, 0.3f);
            g_pEngineManager->quit = 1;
        });
    EXPECT_EQ(stateAtFirstFrame, CPLGame::STATE_MAIN_MENU);
    // Set at event 1 from volume 0 to the reference; the menu's entry at event 25 restarts it the
    // same way from the volume it had reached.
    EXPECT_EQ(backAtStart.duration, 1.0f);
    EXPECT_EQ(backAtStart.endVolume, 100);
    EXPECT_EQ(backAtStart.endAction, 1);
    EXPECT_LT(backAtStart.startVolume, 100);
    // The folder has no texture library: its error comes while event 25 runs, before the main
    // menu, as one box titled "Fehler" on the game's window.
    EXPECT_EQ(statesAtErrors, std::vector<int>({CPLGame::STATE_LOADING}));
    const std::vector<os::MessageBoxCall> calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "Fehler");
    EXPECT_EQ(calls[0].flags, os::MessageBoxFlags::Ok);
    EXPECT_NE(calls[0].owner, nullptr);
    EXPECT_NE(calls[0].text.find("data\\textures.vfl"), std::string::npos) << calls[0].text;
}

// Every state change by itself, from a back music at 40 (reference 100) and a load music at 60
// (reference 255): which fades start, with which arguments.
TEST_F(GameApp, EachGameStateChangeFadesTheBackAndLoadMusicAsItsRowSays)
{
    struct Row
    {
        int state;
        FadeArgs back;
        FadeArgs load;
        int loadVolumeAfter;
    };
    const Row rows[] = {
        {CPLGame::STATE_LOADING, {1.0f, 0, 40, 1}, {2.0f, 255, 0, 1}, 0},
        {CPLGame::STATE_LEVEL, {2.0f, 100, 40, 1}, {1.0f, 0, 60, 1}, 60},
        {CPLGame::STATE_MAIN_MENU, {1.0f, 100, 40, 1}, kNoFade, 60},
        {CPLGame::STATE_LEVEL, {2.0f, 100, 40, 1}, {1.0f, 0, 60, 1}, 60},
        {CPLGame::STATE_LOADING, {1.0f, 0, 40, 1}, {2.0f, 255, 0, 1}, 0},
        // Straight from the loading (a load that failed): the load music sinks as into a level.
        {CPLGame::STATE_MAIN_MENU, {1.0f, 100, 40, 1}, {1.0f, 0, 60, 1}, 60},
    };
    size_t next = 0;
    RunGame(
        [&]
        {
            if (next == std::size(rows))
            {
                g_pEngineManager->quit = 1;
                return;
            }
            const Row& row = rows[next++];
            SCOPED_TRACE(testing::Message() << "row " << next << ", to state " << row.state);
            Settle(g_pBackMusic, 40);
            Settle(g_pLoadMusic, 60);
            Settle(g_pPauseMusic, 0);
            Game().SetGameState(row.state);
            EXPECT_EQ(g_GameState, row.state);
            EXPECT_EQ(FadeOf(g_pBackMusic), row.back);
            EXPECT_EQ(FadeOf(g_pLoadMusic), row.load);
            EXPECT_EQ(g_pLoadMusic->volume, row.loadVolumeAfter);
            EXPECT_EQ(FadeOf(g_pPauseMusic), kNoFade);
            EXPECT_EQ(FadeOf(g_pWinJingle), kNoFade);
            // the menu is built only while it is the state
            EXPECT_EQ(Game().mainMenu->page != nullptr, row.state == CPLGame::STATE_MAIN_MENU);
        });
    EXPECT_EQ(next, std::size(rows));
}

// The real way through: Return on the menu's start entry enters state 1 and loads the level, which
// enters state 2, in one frame; the second fades restart from what the first ones set. Escape in
// the intro goes back to the main menu. The clear colour is black exactly while the menu shows.
TEST_F(GameApp, MenuToLevelAndBackFadesTheMusicAndClearsBlackOnlyBehindTheMenu)
{
    std::map<int, std::set<uint32_t>> colours; // by game state, of every event 27
    after = [&](int code, void* param)
    {
        if (code == EE_BEFORECLEAR)
            colours[g_GameState].insert(static_cast<SClearParams*>(param)->colour);
    };
    FadeArgs backIn{}, loadIn{}, backOut{}, loadOut{};
    int loadVolumeIn = -1;
    bool levelLoaded = false;
    RunGame(
        [&]
        {
            if (frame == 5)
            {
                Settle(g_pBackMusic, 40);
                Settle(g_pLoadMusic, 77);
                Press(dinput::Key::Return);
            }
            if (frame == 6)
            {
                levelLoaded = g_GameState == CPLGame::STATE_LEVEL && g_Level.mission != nullptr;
                backIn = FadeOf(g_pBackMusic);
                loadIn = FadeOf(g_pLoadMusic);
                loadVolumeIn = g_pLoadMusic->volume;
            }
            if (frame == 10)
            {
                Settle(g_pBackMusic, 25);
                Settle(g_pLoadMusic, 50);
                Press(dinput::Key::Escape); // still in the intro
            }
            if (frame == 11)
            {
                backOut = FadeOf(g_pBackMusic);
                loadOut = FadeOf(g_pLoadMusic);
                EXPECT_EQ(g_GameState, CPLGame::STATE_MAIN_MENU);
                EXPECT_EQ(g_Level.mission, nullptr) << "leaving the level releases it";
            }
            if (frame == 13)
                g_pEngineManager->quit = 1;
        });
    EXPECT_TRUE(levelLoaded);
    EXPECT_EQ(backIn, (FadeArgs{2.0f, 100, 40, 1}));
    EXPECT_EQ(loadIn, (FadeArgs{1.0f, 0, 0, 1})) << "from the 0 that the load's own fade set";
    EXPECT_EQ(loadVolumeIn, 0);
    EXPECT_EQ(backOut, (FadeArgs{1.0f, 100, 25, 1}));
    EXPECT_EQ(loadOut, kNoFade);
    EXPECT_EQ(colours[CPLGame::STATE_MAIN_MENU], std::set<uint32_t>({0xFF000000u}));
    EXPECT_EQ(colours[CPLGame::STATE_LEVEL], std::set<uint32_t>({0xFF64C8FFu}));
    EXPECT_GE(FindCall("Clear(0,null,3,0xFF000000,1,0)"), 0);
    EXPECT_GE(FindCall("Clear(0,null,3,0xFF64C8FF,1,0)"), 0);
}

// The frame-rate text is rewritten once half a second of frame time has gathered; the timer then
// loses whole half seconds while it is above 0.5 (exactly 0.5 stays).
TEST_F(GameApp, TheFrameRateTextIsRewrittenEveryHalfSecondOfFrameTime)
{
    struct Row
    {
        float frameTime;
        float fps;
        const char* text; // the text after the frame
        float timer;      // g_FpsTimer after the frame
    };
    const Row rows[] = {
        {0.4f, 2.5f, "-", 0.4f},
        {0.4f, 2.5f, "fps: 2.50", 0.3f},
        {0.1f, 10.0f, "fps: 2.50", 0.4f},
        {0.1f, 10.0f, "fps: 10.00", 0.5f}, // reached exactly: rewritten, not reduced
        {0.0f, 0.0f, "fps: 0.00", 0.5f},
        {1.3f, 0.77f, "fps: 0.77", 0.3f}, // 1.8 loses three halves
        {0.25f, 1e30f, "fps: 10000000150474", 0.05f}, // cut to 19 characters
        {0.5f, 3.0f, "fps: 3.00", 0.05f},
    };
    size_t next = 0;
    std::vector<std::string> texts;
    std::vector<float> timers;
    std::vector<int> quads;
    before = [&](int code, void*)
    {
        if (code == EE_UPDATE && frame >= 3 && next < std::size(rows))
        {
            if (frame == 3)
            {
                g_FpsTimer = 0.0f;
                std::strcpy(g_FpsString, "-");
            }
            g_Timer.frameTime = rows[next].frameTime;
            g_Timer.fps = rows[next].fps;
        }
    };
    after = [&](int code, void*)
    {
        if (code == EE_UPDATE && frame >= 3 && next < std::size(rows))
        {
            texts.push_back(g_FpsString);
            timers.push_back(g_FpsTimer);
            quads.push_back(Game().fpsText ? Game().fpsText->vertexCount / 4 : -1);
            ++next;
        }
    };
    RunGame(
        [&]
        {
            if (next == std::size(rows))
                g_pEngineManager->quit = 1;
        });
    ASSERT_EQ(texts.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1 << " of " << rows[i].frameTime << " s");
        EXPECT_EQ(texts[i], rows[i].text);
        EXPECT_NEAR(timers[i], rows[i].timer, 1e-5f);
        if (std::strcmp(rows[i].text, "-") != 0)
        {
            // the shown text: one quad per character other than the blank
            const int inked = static_cast<int>(texts[i].size()) - 1;
            EXPECT_EQ(quads[i], inked);
        }
    }
}

// The jingle's end (on the sound library's thread) fades the back music in from where it is.
TEST_F(GameApp, TheWinJinglesEndFadesTheBackMusicBackInOverOneSecond)
{
    FadeArgs afterEnd{};
    int jinglePlaying = -1;
    RunGame(
        [&]
        {
            if (frame == 2)
            {
                Settle(g_pBackMusic, 30);
                g_pWinJingle->Play();
                ASSERT_EQ(g_pWinJingle->playing, 1);
                EXPECT_EQ(FadeOf(g_pBackMusic), kNoFade);
                MixSeconds(kWinSeconds);
                snd::WaitForCallbacks();
                afterEnd = FadeOf(g_pBackMusic);
                jinglePlaying = g_pWinJingle->playing;
            }
            if (frame == 3)
                g_pEngineManager->quit = 1;
        });
    EXPECT_EQ(afterEnd, (FadeArgs{1.0f, 100, 30, 1}));
    EXPECT_EQ(jinglePlaying, 0);
}

// The shutdown after a jingle whose end has just faded the back music: the fade is still listed
// when event 24 comes; everything is removed and the worker, let go, steps nothing that is gone.
TEST_F(GameApp, AShutdownWithTheJinglesFadeStillRunningRemovesEverythingCleanly)
{
    bool listedAtShutdown = false;
    onShutdown = [&]
    {
        listedAtShutdown = g_pBackMusic && g_pBackMusic->fading &&
                           std::find(g_AudioManager.fadeList.begin(), g_AudioManager.fadeList.end(),
                                     g_pBackMusic) != g_AudioManager.fadeList.end();
    };
    RunGame(
        [&]
        {
            if (frame == 2)
            {
                g_pWinJingle->Play();
                MixSeconds(kWinSeconds);
                snd::WaitForCallbacks();
                g_AudioManager.RunFadeCycle(); // one step of it
                g_pEngineManager->quit = 1;
            }
        });
    EXPECT_TRUE(shutdownSeen);
    EXPECT_TRUE(listedAtShutdown);
    EXPECT_EQ(g_pBackMusic, nullptr);
    EXPECT_EQ(g_pLoadMusic, nullptr);
    EXPECT_EQ(g_pPauseMusic, nullptr);
    EXPECT_EQ(g_pWinJingle, nullptr);
    EXPECT_EQ(g_pAudioManager, nullptr);
    EXPECT_EQ(g_AudioManager.objects.count, 0);
    EXPECT_TRUE(g_AudioManager.fadeList.empty());
    // A late end, after the shutdown, finds nothing to fade.
    CPLGame::OnWinJingleEnd(0);
}

// The jingle's end callback, as the sound library's thread calls it, announcing that it has
// begun before it goes into the game's.
std::mutex s_EndMutex;
std::condition_variable s_EndCv;
bool s_bEndBegun = false;
void AnnouncedJingleEnd(int argument)
{
    {
        std::lock_guard<std::mutex> lock(s_EndMutex);
        s_bEndBegun = true;
        s_EndCv.notify_all();
    }
    CPLGame::OnWinJingleEnd(argument);
}

// The jingle ends at the very moment the shutdown begins. In the first case its callback has
// surely begun (it announces itself) while the shutdown holds the audio engine's mutex and
// detaches the music; in the second it is the game's own callback, begun before the detach or
// after it. Either way it fades nothing, and the removal that follows is clean.
TEST_F(GameApp, TheJingleEndingAsTheShutdownDetachesTheMusicFadesNothing)
{
    for (const bool begun : {true, false})
    {
        SCOPED_TRACE(begun ? "the callback has begun before the detach" : "the game's own callback, begun or not");
        FadeArgs backAfterEnd{};
        int jinglePlaying = -1;
        s_bEndBegun = false;
        onShutdown = [&]
        {
            ASSERT_NE(g_pWinJingle, nullptr);
            Settle(g_pBackMusic, 30);
            if (begun)
                g_pWinJingle->endCallback = AnnouncedJingleEnd; // as read by the library's thread
            g_pWinJingle->Play();
            os::WaitForSingleObject(g_AudioManager.mutex, os::kInfinite);
            MixSeconds(kWinSeconds); // the end is handed to the callback thread now
            if (begun)
            {
                std::unique_lock<std::mutex> lock(s_EndMutex);
                s_EndCv.wait(lock, [] { return s_bEndBegun; });
            }
            const CPLGame::SMusic music = CPLGame::DetachMusic();
            os::ReleaseMutex(g_AudioManager.mutex);
            snd::WaitForCallbacks();
            backAfterEnd = FadeOf(music.back);
            jinglePlaying = music.jingle->playing;
            CPLGame::RemoveMusic(music);
        };
        frame = 0;
        shutdownSeen = false;
        RunGame(
            [&]
            {
                if (frame == 2)
                    g_pEngineManager->quit = 1;
            });
        EXPECT_TRUE(shutdownSeen);
        EXPECT_EQ(s_bEndBegun, begun);
        EXPECT_EQ(jinglePlaying, 0) << "the jingle did end";
        EXPECT_EQ(backAfterEnd, kNoFade);
        EXPECT_EQ(g_pBackMusic, nullptr);
        EXPECT_EQ(g_pWinJingle, nullptr);
        EXPECT_EQ(g_AudioManager.objects.count, 0);
        EXPECT_TRUE(g_AudioManager.fadeList.empty());
        // a fresh window system for the second run: the class goes with it
        ResetEngineState();
        g_EngineLog.Close();
        wnd::Shutdown();
        wnd::Init(wnd::Backend::Scripted);
    }
}

} // namespace
