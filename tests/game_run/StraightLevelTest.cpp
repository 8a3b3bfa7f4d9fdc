// The whole game on a small straight level that the test writes over the bundled one: the start
// with the setup dialog's "Starten", the main menu, the intro, the take-off at full thrust with the
// nose up, seven rings in a line, level flight, the throttle back, the touchdown and the roll-out
// to a stop in the landing box, the table with a typed name, the restart, the main menu and the
// quit. The variants share the script: a ridge across the line that the plane flies into (and the
// flight after the restart), and the first two rings hung the other way round, left through the
// pause menu's " Ja".

#include "tests/game_run/GameRunHarness.h"
#include "tests/game_run/StraightLevel.h"

#include "engine/scene/CV3DObjectManager.h"

namespace
{

using namespace gamerun;

class StraightRun : public GameRun
{
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        drawEvery = 5;
        shotPrefix = "straight_";
        maxFrames = 4000;
        s.pilot.cruiseHeight = 60.0f; // the rings hang low over the flat ground
    }

    // Writes the level and runs the session with `extra` called after the session's keys of
    // every frame (it may add keys or take over).
    void Fly(const StraightLevel& level, const std::function<void(std::set<uint8_t>&)>& extra = {})
    {
        ASSERT_TRUE(level.Save());
        const int result = RunGame(
            [&](DrivenGame&)
            {
                std::set<uint8_t> keys = SessionKeys(s);
                if (CPLPlane* plane = Player(); plane && plane->IsDestroyed() && destroyedAt < 0)
                    destroyedAt = frame;
                if (extra)
                    extra(keys);
                keyboard.Hold(keys);
            });
        EXPECT_EQ(result, 0) << "the program's exit status";
    }

    Session s;
    int destroyedAt = -1;
};

TEST_F(StraightRun, SevenRingsInALineAndAStopInTheLandingBoxAreFulfilledAndTheTimeIsKept)
{
    const StraightLevel level;
    math::Vector3 stoppedAt;
    float speedAtEnd = -1;
    Fly(level,
        [&](std::set<uint8_t>&)
        {
            if (s.phase == Session::DONE_FLIGHT && s.phaseFrame == 1 && Player())
            {
                stoppedAt = Player()->position;
                speedAtEnd = Player()->speed;
            }
        });

    EXPECT_EQ(frameTimes, std::set<int>({200})) << "every frame is 0.02 s";
    EXPECT_EQ(s.phase, Session::QUITTING);
    EXPECT_EQ(s.endState, CPLMission::STATE_FULFILLED) << "rings passed: " << s.ringsSeen;
    EXPECT_EQ(s.ringsSeen, CPLLevelTarget::kRingCount);
    EXPECT_EQ(destroyedAt, -1);
    // Standing in the box: slow enough and on the ground over it.
    const SOBB& box = CPLLevelTarget::kRunwayBox;
    EXPECT_LE(std::fabs(speedAtEnd), 0.5f);
    EXPECT_LE(std::fabs(stoppedAt.x - box.center.x), box.halfExtents.x);
    EXPECT_LE(std::fabs(stoppedAt.z - box.center.z), box.halfExtents.z);
    EXPECT_LT(frame, maxFrames);
    for (const char* shot : {"game_main_menu", "game_flight", "game_fulfilled", "game_highscore"})
        EXPECT_NE(std::find(shots.begin(), shots.end(), shot), shots.end()) << shot;
    ExpectAnUntroubledRun();
    ExpectACleanShutdown();
    ExpectTheNameAndTimeAreKept(s);
}

TEST_F(StraightRun, FlyingIntoARidgeFailsOnlyOnceTheExplosionHasPlayedAndTheRestartFliesOn)
{
    StraightLevel level;
    level.ridgeX = 7040.0f; // a vertex of the terrain's grid, 2,000 units past the start
    int effectAtFailure = -1;
    int ringsAtFailure = -1;
    // After the restart: the flight starts again and the plane rolls on at full thrust for three
    // seconds, then " Ja" in the pause menu leaves for the main menu.
    int restartedAt = -1;
    int destroyedAfterRestart = -1;
    float rolledAfterRestart = 0;
    math::Vector3 restartPosition;
    Fly(level,
        [&](std::set<uint8_t>& keys)
        {
            using namespace dinput;
            if (s.phase == Session::DONE_FLIGHT && s.phaseFrame == 1 && Player() && g_Level.mission)
            {
                effectAtFailure = Player()->IsEffectRunning();
                ringsAtFailure = g_Level.mission->targets.CurrentOrder();
            }
            if (s.phase == Session::RESTARTED && s.phaseFrame == 1)
            {
                restartedAt = frame;
                s.phase = Session::QUITTING; // the session waits while this drives
            }
            const int t = frame - restartedAt;
            if (restartedAt < 0 || t > 200)
                return;
            CPLPlane* plane = Player();
            keys.clear();
            if (t == 10)
            {
                keys.insert(Key::Return); // out of the intro into the flight
                if (plane)
                    restartPosition = plane->position;
            }
            if (t > 10 && t <= 160)
            {
                keys.insert({Key::W, Key::Down});
                if (plane && plane->IsDestroyed() && destroyedAfterRestart < 0)
                    destroyedAfterRestart = t - 10;
                if (plane)
                    rolledAfterRestart = plane->position.x - restartPosition.x;
            }
            if (t == 170)
                keys.insert(Key::Escape);
            if (t == 180)
                keys.insert(Key::Down);
            if (t == 190 || t == 200)
                keys.insert(Key::Return);
            if (t == 200)
            {
                s.phase = Session::BACK_IN_MENU;
                s.phaseFrame = 0;
            }
        });

    EXPECT_EQ(s.endState, CPLMission::STATE_FAILED);
    ASSERT_GT(destroyedAt, 0) << "the plane never hit the ridge";
    // "Gescheitert!" only after the explosion: the failure comes frames after the crash.
    EXPECT_GT(s.flightEnd, destroyedAt + 5);
    EXPECT_EQ(effectAtFailure, 0);
    EXPECT_EQ(ringsAtFailure, 0);
    EXPECT_EQ(s.phase, Session::QUITTING);
    EXPECT_LT(frame, maxFrames);
    for (const char* shot : {"game_failed", "game_highscore"})
        EXPECT_NE(std::find(shots.begin(), shots.end(), shot), shots.end()) << shot;
    // The restart flies: the first collision pass after it does not sweep back to the crash site.
    ASSERT_GT(restartedAt, 0);
    EXPECT_EQ(destroyedAfterRestart, -1) << "destroyed again after the restart";
    EXPECT_GT(rolledAfterRestart, 10.0f) << "it rolled on toward the ridge";
    // A failed flight enters nothing: no table is written.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "score.v3d"));
    ExpectAnUntroubledRun();
    ExpectACleanShutdown();
}

TEST_F(StraightRun, ARingFlownOutOfOrderDoesNotCountAndThePauseMenusJaLeavesTheFlight)
{
    StraightLevel level;
    level.slot = {1, 0, 2, 3, 4, 5, 6}; // ring02 comes first along the line
    s.onlyAhead = true;
    int orderAfterBoth = -1, ring01Shown = -1, ring02Shown = -1;
    int stateInPause = -1, subStateInPause = -1, stateAfterJa = -1;
    int pauseFrame = -1; // the frame of the pause menu's Escape
    Fly(level,
        [&](std::set<uint8_t>& keys)
        {
            using namespace dinput;
            CPLPlane* plane = Player();
            if (s.phase == Session::FLY && pauseFrame < 0 && plane &&
                plane->position.x > level.Ring(0).x + 400.0f)
            {
                // Both rings lie behind: ring02 was flown through first, then ring01.
                orderAfterBoth = g_Level.mission->targets.CurrentOrder();
                CV3DObject* ring01 = g_3DObjectManager.GetObject("ring01");
                CV3DObject* ring02 = g_3DObjectManager.GetObject("ring02");
                ring01Shown = ring01 ? ring01->show : -1;
                ring02Shown = ring02 ? ring02->show : -1;
                pauseFrame = frame;
            }
            if (pauseFrame < 0)
                return;
            // Escape: the pause menu; Down: "beenden"; Return: its confirmation; Return: " Ja".
            const int t = frame - pauseFrame;
            if (t > 30)
            {
                if (t == 32)
                    stateAfterJa = g_GameState;
                return; // the session's keys again: in the main menu, to the quit entry
            }
            keys.clear();
            if (t == 0)
                keys.insert(Key::Escape);
            if (t == 10)
            {
                stateInPause = g_GameState;
                subStateInPause = g_Level.subState;
                keys.insert(Key::Down);
            }
            if (t == 20 || t == 30)
                keys.insert(Key::Return);
            if (t == 30)
            {
                s.phase = Session::BACK_IN_MENU;
                s.phaseFrame = 0;
            }
        });

    EXPECT_EQ(orderAfterBoth, 1) << "only ring01 counts";
    EXPECT_EQ(ring01Shown, 0);
    EXPECT_EQ(ring02Shown, 1) << "a ring flown through out of turn stays";
    EXPECT_EQ(stateInPause, 2);
    EXPECT_EQ(subStateInPause, CPLLevel::SUB_PAUSE);
    EXPECT_EQ(stateAfterJa, 0) << "back in the main menu";
    EXPECT_EQ(g_Level.mission, nullptr) << "the level is released";
    EXPECT_EQ(s.phase, Session::QUITTING);
    EXPECT_EQ(destroyedAt, -1);
    EXPECT_LT(frame, maxFrames);
    ExpectAnUntroubledRun();
    ExpectACleanShutdown();
}

} // namespace
