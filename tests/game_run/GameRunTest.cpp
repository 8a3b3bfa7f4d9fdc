// The whole game, end to end, on the real window and the OpenGL device (under Xvfb): the program's
// start with the setup dialog, the main menu, a flight flown by a small feedback autopilot that
// reads the plane and the next target and presses keys, the highscore table with a typed name,
// the restart, the way back to the main menu and the quit. The clock is injected at a fixed frame
// time, the keys through the input test backend, the text as window messages; message boxes are
// captured.

#include "tests/game_run/GameRunHarness.h"

#include "platform/wnd/WindowLook.h"

namespace
{

using namespace gamerun;

// Start, the dialog's "Starten", the main menu, the level, a few seconds of flight, the pause
// menu with its confirmation (Escape closes only the confirmation), " Ja" back to the main menu,
// and the quit entry: a clean run and shutdown.
TEST_F(GameRun, PauseMenuYesLeavesTheFlightForTheMainMenuAndQuitEndsTheProgram)
{
    using namespace dinput;
    struct Step
    {
        int frame;
        uint8_t key; // pressed in this frame only
    };
    // The level loads in the frame after the menu's Return.
    const Step steps[] = {{40, Key::Return}, {60, Key::Return}, {200, Key::Escape}, {220, Key::Down},
                          {230, Key::Return}, {240, Key::Escape}, {250, Key::Return}, {260, Key::Return},
                          {320, Key::Down}, {330, Key::Down}, {400, Key::Return}};
    std::vector<int> states;    // the game state at each step
    std::vector<int> subStates; // the level's sub-state at each step
    int menuOpenAfterYes = -1;
    bool flew = false;
    wnd::WindowLook look{0, 0, true};
    const int result = RunGame(
        [&](DrivenGame&)
        {
            std::set<uint8_t> keys;
            if (frame > 60 && frame < 200)
                keys.insert(Key::W);
            if (frame == 199)
                flew = Player() && Player()->speed > 1.0f;
            if (frame == 30)
            {
                shotName = "game_run_menu";
                wnd::GetWindowLook(g_hWnd, &look);
            }
            if (frame == 215)
                shotName = "game_run_pause";
            for (const Step& st : steps)
                if (st.frame == frame)
                {
                    keys.insert(st.key);
                    states.push_back(g_GameState);
                    subStates.push_back(g_Level.subState);
                }
            if (frame == 262)
                menuOpenAfterYes = g_GameState;
            keyboard.Hold(keys);
        });
    EXPECT_EQ(result, 0);
    // The window's class names icon 107, which the data set holds, and no cursor.
    EXPECT_EQ(look.iconWidth, 64);
    EXPECT_EQ(look.iconHeight, 64);
    EXPECT_FALSE(look.cursor);
    EXPECT_TRUE(flew);
    // menu, intro, flight, pause, pause (confirmation), pause, pause, pause (" Ja"), menu, menu, menu
    EXPECT_EQ(states, std::vector<int>({0, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(subStates.begin() + 1, subStates.begin() + 8),
              std::vector<int>({0, 0, 2, 2, 2, 2, 2}));
    EXPECT_EQ(menuOpenAfterYes, 0);
    EXPECT_EQ(g_Level.mission, nullptr) << "the level is released";
    EXPECT_LT(frame, 420) << "the quit entry ends the run";
    ExpectAnUntroubledRun();
}

// The shipped level flown by the autopilot: the take-off from the runway's west end, the seven
// rings of the course over the hills and the lake, the approach from the west, the touchdown and
// the roll-out to a stop in the landing box; "Erfuellt!", the name typed into the table, the
// restart, the way back to the main menu and the quit. Only every tenth frame is drawn (and the
// frames kept as pictures), so the long flight stays quick on the software rasteriser.
TEST_F(GameRun, TheBundledLevelIsFlownThroughAllRingsOntoTheRunwayAndTheTimeIsKept)
{
    Session s;
    drawEvery = 10;
    maxFrames = 12000;
    int driftFrame = -1; // the first frame of the flight where the stopwatch left the frame count
    double drift = 0;
    const int result = RunGame(
        [&](DrivenGame&)
        {
            keyboard.Hold(SessionKeys(s));
            const CVStopTimer* watch = g_Level.mission ? g_Level.mission->timer : nullptr;
            if (s.phase == Session::FLY && watch && driftFrame < 0)
            {
                const double t = watch->hours * 3600.0 + watch->minutes * 60.0 + watch->seconds;
                const double d = t - (frame - s.flightStart) * kFrame;
                if (std::fabs(d) > 1.5 * kFrame)
                {
                    driftFrame = frame;
                    drift = d;
                }
            }
        });
    EXPECT_EQ(driftFrame, -1) << "by " << drift << " s, " << (driftFrame - s.flightStart) << " frames into the flight";

    // The last window message taken before the quit is the typed Return (13); the exit status
    // is the quit's all the same.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frameTimes, std::set<int>({200})) << "every frame is 0.02 s";
    EXPECT_EQ(s.phase, Session::QUITTING);
    EXPECT_EQ(s.endState, CPLMission::STATE_FULFILLED) << "rings passed: " << s.ringsSeen;
    EXPECT_LT(frame, maxFrames);
    EXPECT_TRUE(s.flightShot);
    ExpectAnUntroubledRun();
    ExpectACleanShutdown();
    ExpectTheNameAndTimeAreKept(s);
}

} // namespace
