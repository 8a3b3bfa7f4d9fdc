// The mission: what Init builds, the states with the stopwatch on an injected clock, the failure
// once the destruction effect has ended, the fulfilled flight's result, fades and jingle, the
// display's text and throttle gauge, the arrow, a missing font, and what Release leaves behind.

#include "tests/game/MissionFixture.h"

#include "audio/CVAudioManager.h"
#include "engine/scene/CVMaterial.h"
#include "engine/world/CVSplashSystem.h"
#include "game/CPLHighscoreEntry.h"
#include "platform/input/Keys.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace game_test
{
namespace
{

// Reads the tint a GUI object is drawn with, its material's ambient colour; material and its inner
// material are dereferenced unchecked, so pass only objects that exist.
math::ColorF Ambient(const CVGuiObject* object)
{
    return object->material->d3dMaterial->Ambient;
}

// Whether `object` holds the layout of `text`: a text of the same font, scales and capacity laid
// out with it gives the same quads.
bool ShowsText(const CVGuiObject* object, const char* text)
{
    // Builds a throwaway text in the mission font with the object's scales, read from the diagonal
    // of its world matrix, and its capacity, so only the string can differ; the reference's place
    // (0, 0) does not enter the vertex comparison, which the checks of texts placed at 25 or 30
    // depend on.
    CVGuiObject* reference = g_GuiManager.AddText(0, 0, 50, object->world->_11, object->world->_22,
                                                  object->capacity, CPLMission::kFont, 1, 0);
    // Without the font no reference can be made, and the answer is false rather than a null
    // dereference.
    if (!reference)
        return false;
    reference->SetText(text);
    // Counts are compared first so the vertex loop never reads past the shorter array; then each
    // vertex's x, y, u and v must match exactly, while other vertex fields are not compared.
    bool same =
        reference->vertexCount == object->vertexCount && reference->primitiveCount == object->primitiveCount;
    for (int i = 0; same && i < object->vertexCount; ++i)
        same = reference->vertices[i].x == object->vertices[i].x &&
               reference->vertices[i].y == object->vertices[i].y &&
               reference->vertices[i].u == object->vertices[i].u &&
               reference->vertices[i].v == object->vertices[i].v;
    // The reference is removed before returning so it does not stay among the GUI manager's
    // objects.
    g_GuiManager.DeleteGuiObject(reference);
    return same;
}

// Counts the page's visible objects, from 0 up to objects.count; the info panel with message,
// heading and panel all shown gives 3.
int Visible(const CVGuiPage* page)
{
    int n = 0;
    for (int i = 0; i < page->objects.count; ++i)
        n += page->objects.data[i]->visible ? 1 : 0;
    return n;
}

class Mission : public MissionTest
{
protected:
    void Init()
    {
        // The fixture preset the player; clearing it means the plane reaches the mission only
        // through Init's argument, which the checks of mission.player then confirm.
        mission.player = nullptr;
        mission.Init(&plane, "Spieler");
    }
    // Triggers the seven rings' collision callbacks in order, then rests the plane on the runway
    // box; one Update is enough for the tests to see STATE_FULFILLED.
    void Finish() // every ring, then the runway at rest
    {
        for (int ring = 1; ring <= 7; ++ring)
            Hit(ring);
        PlacePlane(OnRunway(), 0);
        mission.Update();
    }
};

TEST_F(Mission, InitBuildsTheDisplayAndThePanelAndStartsInTheIntro)
{
    Init();
    EXPECT_STREQ(mission.name, "Spieler");
    ASSERT_NE(mission.hudPage, nullptr);
    ASSERT_NE(mission.infoPage, nullptr);
    EXPECT_STREQ(mission.hudPage->name, "GameInfo");
    EXPECT_STREQ(mission.infoPage->name, "LevelInfo");
    EXPECT_EQ(mission.hudPage->objects.count, 4);  // text, panel, bar, marker
    EXPECT_EQ(mission.infoPage->objects.count, 3); // message, heading, panel
    ASSERT_NE(mission.hudText, nullptr);
    ASSERT_NE(mission.stateText, nullptr);
    ASSERT_NE(mission.throttleBar, nullptr);
    ASSERT_NE(mission.throttleMarker, nullptr);
    EXPECT_EQ(mission.hudText->capacity, 120);
    EXPECT_EQ(Ambient(mission.hudText), math::ColorF(2.0f, 1.6f, 0, 1.0f));
    EXPECT_EQ(Ambient(mission.throttleBar), math::ColorF(1.5f, 0, 0, 1.0f));
    EXPECT_EQ(Ambient(mission.throttleMarker), math::ColorF(2.5f, 2.5f, 2.5f, 1.0f));
    EXPECT_TRUE(ShowsText(mission.infoPage->objects.data[1], "Die Mission:"));

    EXPECT_EQ(mission.state, CPLMission::STATE_INTRO);
    EXPECT_EQ(Visible(mission.infoPage), 3);
    EXPECT_TRUE(ShowsText(mission.stateText, CPLMission::kIntroText));
    EXPECT_EQ(mission.stateText->world->_41, 25.0f);
    EXPECT_EQ(mission.stateText->world->_42, 30.0f);
    EXPECT_EQ(Ambient(mission.stateText), math::ColorF(2.0f, 1.6f, 0, 1.0f));

    ASSERT_NE(mission.timer, nullptr);
    EXPECT_EQ(g_Timer.stopTimers.count, 1);
    EXPECT_EQ(mission.timer->running, 0);
    EXPECT_EQ(mission.player, &plane);
    ASSERT_NE(plane.keys, nullptr);
    EXPECT_EQ(plane.keys->w, g_InputManager.GetKey(dinput::Key::W));
    EXPECT_EQ(plane.keys->s, g_InputManager.GetKey(dinput::Key::S));
    EXPECT_EQ(plane.keys->up, g_InputManager.GetKey(dinput::Key::Up));
    EXPECT_EQ(plane.keys->a, g_InputManager.GetKey(dinput::Key::A));
    EXPECT_EQ(plane.cameraAttached, 1);
    // Eight targets: seven rings plus the runway that Finish reaches last.
    EXPECT_EQ(mission.targets.elements.count, 8);
    ASSERT_NE(mission.arrow, nullptr);
    EXPECT_NE(mission.arrow->mesh, g_pDefaultMesh); // the arrow's own .x mesh
    EXPECT_EQ(mission.arrow->collisionMode, 2);
    EXPECT_EQ(mission.arrow->matrixLocked, 1);
    EXPECT_EQ(mission.arrow->isStatic, 0);
}

TEST_F(Mission, TheStopwatchRunsInFlightAndStandsStillWhilePausedOrOutsideTheFlight)
{
    Init();
    Advance(2.0);
    mission.SetPaused(0); // in the intro: the stopwatch stays at zero and stopped
    Advance(1.0);
    EXPECT_EQ(mission.timer->running, 0);
    EXPECT_EQ(mission.timer->seconds, 0.0f);

    mission.SetState(CPLMission::STATE_RUNNING);
    EXPECT_EQ(Visible(mission.infoPage), 0);
    // 61.25 s arrives as 245 steps of 0.25 s; the stopwatch carries 60 s into a minute, leaving 1
    // minute and 1.25 s.
    Advance(61.25);
    EXPECT_EQ(mission.timer->minutes, 1);
    EXPECT_FLOAT_EQ(mission.timer->seconds, 1.25f);
    mission.SetPaused(1);
    Advance(5.0);
    EXPECT_FLOAT_EQ(mission.timer->seconds, 1.25f);
    // The 5 s spent paused is lost: 0.5 s more after unpausing gives 1.25 + 0.5 = 1.75.
    mission.SetPaused(0);
    Advance(0.5);
    EXPECT_FLOAT_EQ(mission.timer->seconds, 1.75f);

    Finish();
    ASSERT_EQ(mission.state, CPLMission::STATE_FULFILLED);
    mission.SetPaused(0); // after the end: stays stopped
    Advance(1.0);
    EXPECT_EQ(mission.timer->running, 0);
    EXPECT_FLOAT_EQ(mission.timer->seconds, 1.75f);

    // Reset reuses the same stopwatch, zeroed and stopped, rather than making a new one.
    mission.Reset();
    EXPECT_EQ(mission.state, CPLMission::STATE_INTRO);
    EXPECT_EQ(mission.timer->minutes, 0);
    EXPECT_EQ(mission.timer->seconds, 0.0f);
    EXPECT_EQ(mission.timer->running, 0);
}

TEST_F(Mission, ADestroyedPlaneFailsOnlyOnceItsSplashHasPlayedOut)
{
    Init();
    CVSplashSystem splash("bilder\\watersplash.dds");
    plane.splash = &splash;
    mission.SetState(CPLMission::STATE_RUNNING);
    Advance(3.0);
    plane.position.y = -5.0f; // under the water line (0 without water)
    plane.SetDestroyed(1);
    ASSERT_EQ(splash.active, 1);
    EXPECT_EQ(mission.IsPlayerAlive(), 0);

    // The destroyed plane's splash is active, so Update keeps the mission running; the failure
    // waits for splash.active to fall to 0.
    mission.Update();
    EXPECT_EQ(mission.state, CPLMission::STATE_RUNNING); // the splash still plays
    EXPECT_EQ(Visible(mission.infoPage), 0);
    Advance(1.0);
    // 3 s before the crash plus 1 s after it gives 4.0: the stopwatch runs until the state
    // changes.
    EXPECT_FLOAT_EQ(mission.timer->seconds, 4.0f); // and the stopwatch runs on

    // Clearing the flag by hand stands for the splash effect ending.
    splash.active = 0;
    mission.Update();
    EXPECT_EQ(mission.state, CPLMission::STATE_FAILED);
    EXPECT_EQ(mission.timer->running, 0);
    EXPECT_EQ(mission.result, nullptr);
    EXPECT_EQ(Visible(mission.infoPage), 3);
    EXPECT_TRUE(ShowsText(mission.stateText, CPLMission::kFailedText));
    EXPECT_EQ(mission.stateText->world->_41, 30.0f);
    EXPECT_EQ(mission.stateText->world->_42, 30.0f);
    EXPECT_EQ(Ambient(mission.stateText), math::ColorF(3.0f, 0, 0, 1.0f));
    // The splash lives on this test's stack, so the plane's pointer to it is cleared before it
    // goes out of scope.
    plane.splash = nullptr;
}

TEST_F(Mission, AFulfilledFlightKeepsItsTimeFadesTheMusicAndPlaysTheJingle)
{
    ASSERT_NO_FATAL_FAILURE(StartMissionAudio());
    g_AudioManager.LoadFileLib("data\\audio.vfl");
    g_pBackMusic = g_AudioManager.AddMusic("backmusic", 1, 1);
    g_pWinJingle = g_AudioManager.AddMusic("win", 0, 1);
    g_AudioManager.LoadFileLib(nullptr);
    ASSERT_NE(g_pBackMusic, nullptr);
    ASSERT_NE(g_pWinJingle, nullptr);
    g_pBackMusic->Play();
    Init();
    ASSERT_NE(mission.ringSound, nullptr);

    mission.SetState(CPLMission::STATE_RUNNING);
    // 30 s before the rings and 2.5 s after them gives the 32.5 s the result must hold.
    Advance(30.0);
    Hit(1);
    EXPECT_EQ(mission.ringSound->playing.load(), 1); // the ring sound for a ring
    mission.ringSound->Stop();
    for (int ring = 2; ring <= 7; ++ring)
        Hit(ring);
    mission.ringSound->Stop();
    Advance(2.5);
    // A speed of 0.3 on the runway still counts as at rest, as the fulfilled state below shows.
    PlacePlane(OnRunway(), 0.3f);
    mission.Update();
    EXPECT_EQ(mission.ringSound->playing.load(), 0); // none for the runway

    ASSERT_EQ(mission.state, CPLMission::STATE_FULFILLED);
    ASSERT_NE(mission.result, nullptr);
    EXPECT_EQ(mission.result->name, nullptr);
    EXPECT_EQ(mission.result->hours, 0);
    EXPECT_EQ(mission.result->minutes, 0);
    EXPECT_FLOAT_EQ(mission.result->seconds, 32.5f);
    Advance(3.0); // the stopwatch stopped at the runway
    EXPECT_FLOAT_EQ(mission.timer->seconds, 32.5f);
    EXPECT_FLOAT_EQ(mission.result->seconds, 32.5f);
    EXPECT_TRUE(ShowsText(mission.stateText, CPLMission::kFulfilledText));
    EXPECT_EQ(mission.stateText->world->_41, 30.0f);
    EXPECT_EQ(Ambient(mission.stateText), math::ColorF(0, 3.0f, 0, 1.0f));
    EXPECT_EQ(Visible(mission.infoPage), 3);

    // Reaching the fulfilled state starts a 0.2 s fade of the back music down to volume 0, ending
    // in pause, and starts the win jingle.
    EXPECT_EQ(g_pBackMusic->fading, 1);
    EXPECT_FLOAT_EQ(g_pBackMusic->fadeDuration, 0.2f);
    EXPECT_EQ(g_pBackMusic->fadeEndVolume, 0);
    EXPECT_EQ(g_pBackMusic->fadeEndAction, 1); // paused at the end
    EXPECT_EQ(g_pWinJingle->playing.load(), 1);

    mission.Reset();
    EXPECT_EQ(mission.result, nullptr);
    EXPECT_EQ(mission.state, CPLMission::STATE_INTRO);
    // Reset shows every ring again and puts the targets back on their first group.
    for (CV3DObject* ring : rings)
        EXPECT_EQ(ring->show, 1);
    EXPECT_EQ(mission.targets.currentGroup, 0);
}

// One row of the display formatter's input with the text it must produce.
struct HudCase
{
    int hours, minutes;
    float seconds;
    int rings;
    float speed;
    const char* text;
};

TEST(MissionHud, FormatsTimeRingsAndSpeed)
{
    // Speed is shown in km/h as the magnitude times 3.6, right-aligned in three places: 41.2 gives
    // 148.32 and so 148, 5.0 gives " 18", -10 gives " 36"; 1000 gives 3600 and 123 hours widen
    // their fields instead of cutting digits; seconds keep three decimals after a comma, so 5.25
    // gives 05,250.
    const HudCase cases[] = {
        {0, 1, 5.25f, 3, 41.2f, "00:01:05,250\nRinge: 3/7\n\nTempo:\n148 km/h"},
        {0, 0, 0.0f, 0, 5.0f, "00:00:00,000\nRinge: 0/7\n\nTempo:\n 18 km/h"},
        {0, 0, 0.0f, 0, 0.0f, "00:00:00,000\nRinge: 0/7\n\nTempo:\n  0 km/h"},
        {0, 0, 59.999f, 7, -10.0f, "00:00:59,999\nRinge: 7/7\n\nTempo:\n 36 km/h"}, // rolling backwards
        {12, 34, 56.789f, 6, 100.0f, "12:34:56,789\nRinge: 6/7\n\nTempo:\n360 km/h"},
        {123, 0, 0.5f, 1, 1000.0f, "123:00:00,500\nRinge: 1/7\n\nTempo:\n3600 km/h"},
    };
    for (const HudCase& c : cases)
    {
        char buffer[CPLMission::kHudTextSize];
        CPLMission::FormatHud(buffer, sizeof(buffer), c.hours, c.minutes, c.seconds, c.rings, c.speed);
        EXPECT_STREQ(buffer, c.text);
    }
    // The widest values fit the buffer whole.
    char widest[CPLMission::kHudTextSize];
    // INT_MIN and -FLT_MAX are the longest inputs to print; a length equal to strlen and below the
    // size shows nothing was cut off.
    const int length =
        CPLMission::FormatHud(widest, sizeof(widest), INT_MIN, INT_MIN, 59.999f, INT_MIN, -FLT_MAX);
    EXPECT_GT(length, 0);
    EXPECT_LT(length, CPLMission::kHudTextSize);
    EXPECT_EQ(std::strlen(widest), static_cast<size_t>(length));
}

TEST_F(Mission, TheDisplayShowsTheStopwatchTheRingsAndTheSpeed)
{
    Init();
    plane.speed = 5.0f;
    mission.Update(); // in the intro
    // The formatted display lives in a static buffer shared by all missions, so tests read it
    // through the class.
    EXPECT_STREQ(CPLMission::s_HudText, "00:00:00,000\nRinge: 0/7\n\nTempo:\n 18 km/h");
    EXPECT_TRUE(ShowsText(mission.hudText, CPLMission::s_HudText));

    mission.SetState(CPLMission::STATE_RUNNING);
    Hit(1);
    Hit(2);
    Hit(3);
    Advance(65.25);
    plane.speed = 41.2f;
    mission.Update();
    EXPECT_STREQ(CPLMission::s_HudText, "00:01:05,250\nRinge: 3/7\n\nTempo:\n148 km/h");
    EXPECT_TRUE(ShowsText(mission.hudText, CPLMission::s_HudText));

    // Finish stopped the stopwatch at 1:05.25 and PlacePlane set speed 0; the second Update shows
    // the text with all seven rings.
    Finish();
    mission.Update();
    EXPECT_STREQ(CPLMission::s_HudText, "00:01:05,250\nRinge: 7/7\n\nTempo:\n  0 km/h");

    // A vehicle that is not a plane gets no display.
    CPLVehicle car;
    // The car lives on this test's stack, so the plane is put back before the test ends.
    mission.player = &car;
    // A sentinel string: if UpdateHud wrote for a vehicle that is not a plane, it would be
    // overwritten.
    std::strcpy(CPLMission::s_HudText, "unchanged");
    mission.UpdateHud();
    EXPECT_STREQ(CPLMission::s_HudText, "unchanged");
    mission.player = &plane;
}

TEST_F(Mission, TheThrottleGaugeFollowsTheThrust)
{
    Init();
    struct
    {
        // Each side of zero thrust is scaled on its own: -1500 to 0 moves the marker from 95.5 to
        // 88.5 and 0 to 1700 from 88.5 to 81.5, so 850, half of 1700, gives 85.0 and -750 gives
        // 92.0; red falls and green rises by the same fraction, 1.25 each at zero.
        float thrust, markerY, red, green;
    } const cases[] = {
        {-1500.0f, 95.5f, 2.5f, 0.0f},   {1700.0f, 81.5f, 0.0f, 2.5f},     {0.0f, 88.5f, 1.25f, 1.25f},
        {850.0f, 85.0f, 0.625f, 1.875f}, {-750.0f, 92.0f, 1.875f, 0.625f},
    };
    for (const auto& c : cases)
    {
        plane.thrust = c.thrust;
        mission.UpdateHud();
        EXPECT_FLOAT_EQ(mission.throttleMarker->world->_42, c.markerY) << c.thrust;
        const math::ColorF bar = Ambient(mission.throttleBar);
        EXPECT_FLOAT_EQ(bar.r, c.red) << c.thrust;
        EXPECT_FLOAT_EQ(bar.g, c.green) << c.thrust;
        EXPECT_EQ(bar.b, 0.0f) << c.thrust;
    }
}

struct ArrowCase
{
    const char* name;
    // Offsets use 3-4-5 triangles so the expected direction is exact: (0, 400, 300) has length 500
    // and gives (0, 0.8, 0.6).
    math::Vector3 offset; // of the target from the arrow's place
    math::Vector3 dir;    // where the arrow's +y must point
};

TEST_F(Mission, TheArrowHoversAboveThePlaneAndPointsAtTheDueTarget)
{
    Init();
    const math::Vector3 at(100, 50, -30);
    math::MatrixTranslation(player->worldMatrix, at.x, at.y, at.z);
    const math::Vector3 arrowAt = at + math::Vector3(0, 20, 0);
    const ArrowCase cases[] = {
        {"east", {500, 0, 0}, {1, 0, 0}},
        {"straight up", {0, 700, 0}, {0, 1, 0}},
        {"straight down", {0, -700, 0}, {0, -1, 0}},
        {"a hair off straight up", {1e-6f, 700, 0}, {0, 1, 0}},
        {"up and north", {0, 400, 300}, {0, 0.8f, 0.6f}},
        {"down and west", {-300, -400, 0}, {-0.6f, -0.8f, 0}},
    };
    for (const ArrowCase& c : cases)
    {
        // Ring 1 is the due target while no ring has been hit, so moving it steers the arrow.
        rings[0]->position = arrowAt + c.offset;
        rings[0]->UpdateMatrix();
        mission.Update();
        const math::Matrix& m = *mission.arrow->worldMatrix;
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(m.m[i / 4][i % 4])) << c.name;
        // The arrow's +y axis in world space is the second row of its world matrix.
        EXPECT_NEAR(m._21, c.dir.x, 1e-5f) << c.name;
        EXPECT_NEAR(m._22, c.dir.y, 1e-5f) << c.name;
        EXPECT_NEAR(m._23, c.dir.z, 1e-5f) << c.name;
        // A rotation, never a mirror image.
        const float det = m._11 * (m._22 * m._33 - m._23 * m._32) - m._12 * (m._21 * m._33 - m._23 * m._31) +
                          m._13 * (m._21 * m._32 - m._22 * m._31);
        // A determinant of 1 shows the rows stay orthonormal and right-handed, including the
        // near-vertical case where a cross product with up would be almost zero.
        EXPECT_NEAR(det, 1.0f, 1e-5f) << c.name;
        // The translation row holds the arrow 20 units above the plane's position.
        EXPECT_EQ(math::Vector3(m._41, m._42, m._43), arrowAt) << c.name;
    }

    // The plane at the target: no direction, so the arrow keeps its last orientation.
    const math::Matrix before = *mission.arrow->worldMatrix;
    rings[0]->position = arrowAt;
    rings[0]->UpdateMatrix();
    // A zero offset gives no direction to normalise, so Update must leave the matrix as it was,
    // without NaN.
    mission.Update();
    EXPECT_EQ(*mission.arrow->worldMatrix, before);

    // Once every target is done the arrow stays where it was.
    Finish();
    // After Finish, moving the plane would change the direction if the arrow still tracked a
    // target; the matrix staying equal shows it does not.
    math::MatrixTranslation(player->worldMatrix, 0, 0, 0);
    mission.Update();
    EXPECT_EQ(*mission.arrow->worldMatrix, before);
}

TEST_F(Mission, WithoutTheFontTheMissionRunsWithoutItsTexts)
{
    std::filesystem::remove("bilder/arslefnt.bmp");
    Init();
    EXPECT_EQ(mission.hudText, nullptr);
    EXPECT_EQ(mission.stateText, nullptr);
    // The throttle gauge needs no font, so it is still made when the texts are not.
    EXPECT_NE(mission.throttleBar, nullptr);
    mission.SetState(CPLMission::STATE_RUNNING);
    mission.Update();
    Finish();
    EXPECT_EQ(mission.state, CPLMission::STATE_FULFILLED);
    // SetState and Reset must also cope with the missing state text.
    mission.SetState(CPLMission::STATE_FAILED);
    mission.Reset();
    EXPECT_EQ(mission.state, CPLMission::STATE_INTRO);
}

TEST_F(Mission, WithoutAPlayerTheMissionHasNoControlsDisplayOrArrowPlacement)
{
    mission.player = nullptr;
    // With no plane and no name the name stays null, no keys or camera are set up and
    // IsPlayerAlive reports 0.
    mission.Init(nullptr, nullptr);
    EXPECT_EQ(mission.name, nullptr);
    EXPECT_EQ(mission.IsPlayerAlive(), 0);
    std::strcpy(CPLMission::s_HudText, "unchanged");
    mission.SetState(CPLMission::STATE_RUNNING);
    // Update in the running state neither formats the display nor changes state without a player.
    mission.Update();
    EXPECT_STREQ(CPLMission::s_HudText, "unchanged");
    EXPECT_EQ(mission.state, CPLMission::STATE_RUNNING);
}

TEST_F(Mission, ReleaseLeavesNoPageObjectStopwatchRingOrSoundBehind)
{
    ASSERT_NO_FATAL_FAILURE(StartMissionAudio());
    const int audioBefore = g_AudioManager.objects.count;
    Init();
    ASSERT_NE(mission.ringSound, nullptr);
    // Init adds exactly one audio object, the ring sound, which Release must remove again.
    EXPECT_EQ(g_AudioManager.objects.count, audioBefore + 1);
    Finish();
    ASSERT_NE(mission.result, nullptr);

    mission.Release();
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    EXPECT_EQ(g_GuiManager.objects.count, 0);
    EXPECT_EQ(g_Timer.stopTimers.count, 0);
    EXPECT_EQ(g_AudioManager.objects.count, audioBefore);
    ASSERT_EQ(g_3DObjectManager.objects.count, 1); // only the player: the rings and the arrow went
    EXPECT_EQ(g_3DObjectManager.objects.data[0], player);
    EXPECT_EQ(mission.timer, nullptr);
    EXPECT_EQ(mission.player, nullptr);
    EXPECT_EQ(mission.name, nullptr);
    EXPECT_EQ(mission.arrow, nullptr);
    EXPECT_EQ(mission.hudText, nullptr);
    EXPECT_EQ(mission.stateText, nullptr);
    EXPECT_EQ(mission.throttleBar, nullptr);
    EXPECT_EQ(mission.throttleMarker, nullptr);
    EXPECT_EQ(mission.hudPage, nullptr);
    EXPECT_EQ(mission.infoPage, nullptr);
    EXPECT_EQ(mission.ringSound, nullptr);
    EXPECT_NE(mission.result, nullptr); // kept for the highscore until the destructor
    // No warning may be logged while building and releasing the whole mission.
    EXPECT_EQ(CountLog("WARN"), 0);
    mission.Release(); // twice is harmless
}

} // namespace
} // namespace game_test
