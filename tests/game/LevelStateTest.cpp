// The level's sub-states driven by keys through the whole game: the intro, the pause menu with its
// confirmation, and the highscore screen with the restart after a crash and after a success.

#include <string>

#include "engine/gui/CVGuiPage.h"
#include "engine/gui/CVMenu.h"
#include "engine/core/CVStopTimer.h"
#include "game/CPLHighscoreList.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLPlane.h"
#include "platform/wnd/ScriptedBackend.h"
#include "tests/game/GameAppFixture.h"

using namespace game_test;

namespace
{

constexpr uint8_t kReturn = dinput::Key::Return;
constexpr uint8_t kEscape = dinput::Key::Escape;
constexpr uint8_t kDown = dinput::Key::Down;
constexpr uint8_t kUp = dinput::Key::Up;

CPLPlane* Player()
{
    return g_Level.actors.count > 0 ? dynamic_cast<CPLPlane*>(g_Level.actors.data[0]) : nullptr;
}

bool Shown(const CVMenu* menu)
{
    if (!menu || !menu->page)
        return false;
    for (int i = 0; i < menu->page->objects.count; ++i)
        if (!menu->page->objects.data[i]->visible)
            return false;
    return menu->page->objects.count > 0;
}

// What the level shows after a frame.
struct Seen
{
    int gameState;
    int subState;
    int missionState; // -1 without a mission
    bool pauseShown;
    bool confirmationOpen;
    int selectedId; // of the deepest open menu; 0 without the pause menu
    bool stopwatchRunning;
    bool soundsMuted;
    bool operator==(const Seen& o) const
    {
        return gameState == o.gameState && subState == o.subState && missionState == o.missionState &&
               pauseShown == o.pauseShown && confirmationOpen == o.confirmationOpen &&
               selectedId == o.selectedId && stopwatchRunning == o.stopwatchRunning &&
               soundsMuted == o.soundsMuted;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{game " << s.gameState << ", sub " << s.subState << ", mission " << s.missionState
               << ", pause " << s.pauseShown << ", confirmation " << s.confirmationOpen << ", id "
               << s.selectedId << ", stopwatch " << s.stopwatchRunning << ", muted " << s.soundsMuted << "}";
}

Seen Look()
{
    Seen s{};
    s.gameState = g_GameState;
    s.subState = g_Level.subState;
    s.missionState = g_Level.mission ? g_Level.mission->state : -1;
    s.pauseShown = Shown(g_Level.pauseMenu);
    s.confirmationOpen = g_Level.pauseMenu && g_Level.pauseMenu->openSubMenu && Shown(g_Level.pauseMenu->openSubMenu);
    s.selectedId = g_Level.pauseMenu ? g_Level.pauseMenu->GetSelectedId() : 0;
    s.stopwatchRunning = g_Level.mission && g_Level.mission->timer && g_Level.mission->timer->running;
    const CPLPlane* plane = Player();
    s.soundsMuted = plane && plane->engineSound && plane->engineSound->muted;
    return s;
}

class LevelStates : public GameApp
{
protected:
    // Runs the game: Return on the menu's start entry in frame 5 loads the level; from frame 8 on
    // `act(k)` runs in every second frame (k = 0, 1, ...) and may press keys; the frame after,
    // `look(k)` sees their effect. The run ends when `act` returns false.
    void Play(const std::function<bool(int)>& act, const std::function<void(int)>& look)
    {
        bool more = true;
        RunGame(
            [&]
            {
                if (frame == 5)
                    Press(kReturn);
                if (frame < 8)
                    return;
                const int k = (frame - 8) / 2;
                if ((frame - 8) % 2 == 1)
                    look(k);
                else if (!more || !(more = act(k)))
                    g_pEngineManager->quit = 1;
            });
    }
};

// Each key and what the level shows after it. Ids: 1 "fortfahren", 2 "beenden", 3 " Ja", 4 "Nein".
TEST_F(LevelStates, TheIntroAndThePauseMenuAnswerTheirKeysAsTheTableSays)
{
    constexpr int L = CPLGame::STATE_LEVEL;
    constexpr int PLAY = CPLLevel::SUB_PLAY, PAUSE = CPLLevel::SUB_PAUSE;
    constexpr int RUN = CPLMission::STATE_RUNNING, INTRO = CPLMission::STATE_INTRO;
    struct Row
    {
        uint8_t key; // 0: none
        const char* what;
        Seen after;
    };
    const Row rows[] = {
        {0, "the intro waits", {L, PLAY, INTRO, false, false, 1, false, false}},
        {kReturn, "Return starts the flight", {L, PLAY, RUN, false, false, 1, true, false}},
        {kEscape, "Escape pauses", {L, PAUSE, RUN, true, false, 1, false, true}},
        {kReturn, "\"fortfahren\" resumes", {L, PLAY, RUN, false, false, 1, true, false}},
        {kEscape, "pause again", {L, PAUSE, RUN, true, false, 1, false, true}},
        {kDown, "down to \"beenden\"", {L, PAUSE, RUN, true, false, 2, false, true}},
        {kDown, "down wraps to \"fortfahren\"", {L, PAUSE, RUN, true, false, 1, false, true}},
        {kUp, "up wraps to \"beenden\"", {L, PAUSE, RUN, true, false, 2, false, true}},
        {kReturn, "\"beenden\" opens the confirmation", {L, PAUSE, RUN, true, true, 3, false, true}},
        {kEscape, "Escape closes only the confirmation", {L, PAUSE, RUN, true, false, 2, false, true}},
        {kEscape, "Escape never resumes", {L, PAUSE, RUN, true, false, 2, false, true}},
        {kReturn, "the confirmation again", {L, PAUSE, RUN, true, true, 3, false, true}},
        {kDown, "down to \"Nein\"", {L, PAUSE, RUN, true, true, 4, false, true}},
        {kReturn, "\"Nein\" closes it", {L, PAUSE, RUN, true, false, 2, false, true}},
        {kReturn, "the confirmation again", {L, PAUSE, RUN, true, true, 3, false, true}},
        // The released level keeps its last sub-state until the next load's restart.
        {kReturn, "\" Ja\" leaves for the main menu", {CPLGame::STATE_MAIN_MENU, PAUSE, -1, false, false, 0, false, false}},
    };
    Play(
        [&](int k)
        {
            if (k >= static_cast<int>(std::size(rows)))
                return false;
            if (rows[k].key)
                Press(rows[k].key);
            return true;
        },
        [&](int k)
        {
            if (k < static_cast<int>(std::size(rows)))
            {
                EXPECT_EQ(Look(), rows[k].after) << "row " << k << ": " << rows[k].what;
            }
        });
    EXPECT_EQ(g_Level.mission, nullptr);
    EXPECT_EQ(g_Level.pauseMenu, nullptr);
}

// Pausing and resuming fade the pause music and the back music the opposite ways.
TEST_F(LevelStates, ThePauseMenuFadesThePauseMusicInAndTheBackMusicOutAndBack)
{
    FadeArgs pauseIn{}, backOut{}, pauseOut{}, backIn{};
    Play(
        [&](int k)
        {
            switch (k)
            {
            case 0:
                Press(kReturn); // the flight starts
                return true;
            case 1:
                Settle(g_pBackMusic, 90);
                Settle(g_pPauseMusic, 10);
                Press(kEscape);
                return true;
            case 2:
                pauseIn = FadeOf(g_pPauseMusic);
                backOut = FadeOf(g_pBackMusic);
                Settle(g_pBackMusic, 20);
                Settle(g_pPauseMusic, 70);
                Press(kReturn); // "fortfahren"
                return true;
            case 3:
                pauseOut = FadeOf(g_pPauseMusic);
                backIn = FadeOf(g_pBackMusic);
                return false;
            }
            return false;
        },
        [](int) {});
    EXPECT_EQ(pauseIn, (FadeArgs{1.5f, 255, 10, 1}));
    EXPECT_EQ(backOut, (FadeArgs{1.5f, 0, 90, 1}));
    EXPECT_EQ(pauseOut, (FadeArgs{1.0f, 0, 70, 1}));
    EXPECT_EQ(backIn, (FadeArgs{1.5f, 100, 20, 1}));
}

// " Ja" leaves the flight from the pause menu: the pause music that played there fades out over
// a second instead of playing on under the main menu.
TEST_F(LevelStates, LeavingThePauseMenuWithJaFadesThePauseMusicOut)
{
    FadeArgs pauseOut{};
    int stateAfter = -1;
    Play(
        [&](int k)
        {
            const uint8_t script[] = {kReturn, kEscape, kDown, kReturn}; // to the confirmation
            if (k < static_cast<int>(std::size(script)))
            {
                Press(script[k]);
                return true;
            }
            if (k == 4)
            {
                Settle(g_pPauseMusic, 70);
                Press(kReturn); // " Ja"
                return true;
            }
            pauseOut = FadeOf(g_pPauseMusic);
            stateAfter = g_GameState;
            return false;
        },
        [](int) {});
    EXPECT_EQ(stateAfter, CPLGame::STATE_MAIN_MENU);
    EXPECT_EQ(pauseOut, (FadeArgs{1.0f, 0, 70, 1}));
}

// After a crash Return shows the table with nothing to type; the next Return restarts the level:
// intro, the plane back at its start and whole, every ring shown again.
TEST_F(LevelStates, AfterACrashReturnShowsTheTableAndTheNextReturnRestarts)
{
    math::Vector3 start{};
    std::vector<Seen> seen;
    bool planeWhole = false;
    int ringsShown = -1;
    Play(
        [&](int k)
        {
            switch (k)
            {
            case 0:
                start = Player()->position;
                Press(kReturn); // the flight starts
                return true;
            case 1:
                for (int i = 1; i <= 7; ++i)
                    if (CV3DObject* ring = g_3DObjectManager.GetObject(("ring0" + std::to_string(i)).c_str()))
                        ring->show = 0; // as if flown through
                Player()->SetDestroyed(1);
                Press(kReturn);
                return true;
            case 2:
                EXPECT_EQ(g_Level.highscoreScreen.done, 1) << "nothing to type after a crash";
                Press(kReturn);
                return true;
            default:
                planeWhole = !Player()->IsDestroyed() && Player()->position == start;
                ringsShown = 0;
                for (int i = 1; i <= 7; ++i)
                    if (CV3DObject* ring = g_3DObjectManager.GetObject(("ring0" + std::to_string(i)).c_str()))
                        ringsShown += ring->show ? 1 : 0;
                return false;
            }
        },
        [&](int) { seen.push_back(Look()); });
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1].subState, CPLLevel::SUB_HIGHSCORE);
    EXPECT_EQ(seen[2].subState, CPLLevel::SUB_PLAY);
    EXPECT_EQ(seen[2].missionState, CPLMission::STATE_INTRO);
    EXPECT_TRUE(planeWhole);
    EXPECT_EQ(ringsShown, 7);
}

// After a success the table asks for the name: the Return that takes it does not restart, the
// next one does; the name and the time are in the highscore file.
TEST_F(LevelStates, AfterASuccessTheNameIsTakenByOneReturnAndTheNextRestarts)
{
    std::vector<Seen> seen;
    int doneBeforeName = -1;
    Play(
        [&](int k)
        {
            switch (k)
            {
            case 0:
                Press(kReturn);
                return true;
            case 1:
                g_Level.mission->OnAllTargetsDone(); // the landing on the runway
                Press(kReturn);
                return true;
            case 2:
                doneBeforeName = g_Level.highscoreScreen.done;
                wnd::scripted::QueueText("Ab");
                return true;
            case 3:
            case 4:
                return true; // one typed character a frame
            case 5:
                // a real Return is a key and a typed carriage return, which takes the name
                Press(kReturn);
                wnd::scripted::QueueText("\r");
                return true;
            case 6:
                Press(kReturn); // restarts
                return true;
            default:
                return false;
            }
        },
        [&](int) { seen.push_back(Look()); });
    ASSERT_GE(seen.size(), 7u);
    EXPECT_EQ(seen[1].missionState, CPLMission::STATE_FULFILLED);
    EXPECT_EQ(seen[1].subState, CPLLevel::SUB_HIGHSCORE);
    EXPECT_EQ(doneBeforeName, 0);
    EXPECT_EQ(seen[5].subState, CPLLevel::SUB_HIGHSCORE) << "taking the name does not restart";
    EXPECT_EQ(seen[6].subState, CPLLevel::SUB_PLAY);
    EXPECT_EQ(seen[6].missionState, CPLMission::STATE_INTRO);

    CPLHighscoreList list;
    ASSERT_EQ(list.LoadFromFile("data\\score.v3d"), 1);
    ASSERT_NE(list.At(0), nullptr);
    ASSERT_NE(list.At(0)->name, nullptr);
    EXPECT_STREQ(list.At(0)->name, "Ab");
    list.Clear();
}

// Actors by type: 1 a vehicle, 2 a plane, anything else nothing and no log line; a name the level
// does not hold gives nothing either (its line comes from the actor). The shutdown frees them.
TEST_F(LevelStates, CreateActorMakesVehiclesAndPlanesOfLevelObjectsOnly)
{
    struct Row
    {
        const char* name;
        int type;
        bool made;
        int actorType;
        bool logs; // of the ones not made
    };
    const Row rows[] = {
        {"player", 3, false, 0, false}, {"player", 0, false, 0, false}, {"ring01", 1, true, 1, false},
        {"ring02", 2, true, 2, false},  {"nowhere", 1, false, 0, true}, {"nowhere", 2, false, 0, true},
    };
    Play(
        [&](int k)
        {
            if (k > 0)
                return false;
            for (const Row& r : rows)
            {
                SCOPED_TRACE(testing::Message() << r.name << ", type " << r.type);
                const int before = g_Level.actors.count;
                const size_t lines = LogTexts(folder.Path() / "vokLog.txt").size();
                CPLActor* actor = g_Level.CreateActor(r.name, r.type);
                EXPECT_EQ(actor != nullptr, r.made);
                EXPECT_EQ(g_Level.actors.count, before + (r.made ? 1 : 0));
                if (actor)
                {
                    EXPECT_EQ(actor->type, r.actorType);
                    EXPECT_EQ(g_Level.actors.data[g_Level.actors.count - 1], actor) << "appended";
                }
                if (!r.made)
                {
                    EXPECT_EQ(LogTexts(folder.Path() / "vokLog.txt").size() > lines, r.logs);
                }
            }
            return true;
        },
        [](int) {});
    EXPECT_EQ(g_Level.actors.count, 0) << "the shutdown released them";
}

// A level file without the player's object: the user is told, and the game is back in the main
// menu with nothing of the level left; the menu works on.
TEST_F(LevelStates, ALevelWithoutAPlayerReportsItAndStaysInTheMainMenu)
{
    tools::SLevelFile level;
    tools::SObjectRecord ring;
    ring.name = "ring01";
    ring.meshFile = "ring.lib";
    level.objects.push_back(ring);
    ASSERT_TRUE(tools::SaveLevelFile("data/level.vlv", level));
    std::vector<int> states;
    FadeArgs loadAfter{};
    RunGame(
        [&]
        {
            if (frame == 5 || frame == 8)
                Press(kReturn);
            if (frame == 6 || frame == 9)
                states.push_back(g_GameState);
            if (frame == 9)
                loadAfter = FadeOf(g_pLoadMusic);
            if (frame == 10)
                g_pEngineManager->quit = 1;
        });
    EXPECT_EQ(states, std::vector<int>({CPLGame::STATE_MAIN_MENU, CPLGame::STATE_MAIN_MENU}));
    // The load music that began to rise for the load sinks again over a second, as on the way
    // into a level (from wherever the fade worker had taken it meanwhile).
    EXPECT_EQ(loadAfter.duration, 1.0f);
    EXPECT_EQ(loadAfter.endVolume, 0);
    EXPECT_EQ(loadAfter.endAction, 1);
    EXPECT_EQ(g_Level.mission, nullptr);
    EXPECT_EQ(g_Level.actors.count, 0);
    int playerErrors = 0;
    for (const os::MessageBoxCall& call : boxes.Calls())
        if (call.caption == "Fehler" && call.text.find("player") != std::string::npos)
            ++playerErrors;
    EXPECT_EQ(playerErrors, 2) << "once per try";
}

} // namespace
