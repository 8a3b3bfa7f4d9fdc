#pragma once
// CPLMission: the task of the loaded level: fly through the seven rings in order and stop on the
// runway, against a stopwatch. It owns the targets, the stopwatch, the player's controls, the
// flight display (time, rings, speed, throttle gauge), the message panel of the intro, the failure
// and the success, the arrow above the plane that points at the next target, and the ring sound.
//
// States: 3 intro (stopwatch at zero, the plane waits), 0 running, 1 failed (the plane was
// destroyed and its explosion or splash has played out), 2 fulfilled (every target reached; the
// result entry holds the time). The level creates it per load, Init with the player's plane,
// Reset on every restart, SetPaused from its pause menu, Update once per frame after the
// engine's collision pass, and Release before it deletes it.

#include "game/CPLLevelTarget.h" // Required for: CPLLevelTarget
#include "game/CPLObject.h"      // Required for: CPLObject
#include "platform/math/Math.h"  // Required for: math::Matrix

class CV3DObject;
class CVAudioObject;
class CVGuiObject;
class CVGuiPage;
class CVStopTimer;
class CPLLevelTargetElement;
class CPLVehicle;
struct CPLHighscoreEntry;

class CPLMission : public CPLObject
{
public:
    enum
    {
        STATE_RUNNING = 0,
        STATE_FAILED = 1,
        STATE_FULFILLED = 2,
        STATE_INTRO = 3
    };

    static constexpr const char* kFont = "bilder\\arslefnt.bmp";
    static constexpr const char* kArrowFile = "object\\arrow.x";
    static constexpr float kArrowHeight = 20.0f; // above the plane
    static const char kIntroText[];
    static const char kFailedText[];
    static const char kFulfilledText[];
    // The display's text: the widest values of every field fit (ints of 11 characters, a speed of
    // up to 39 digits before the point, "nan" or "inf"). The text object shows the first 120.
    static constexpr int kHudTextSize = 192;
    static char s_HudText[kHudTextSize];

    CPLMission();           // every pointer null, state 3
    ~CPLMission() override; // frees the name and the result entry
    CPLMission(const CPLMission&) = delete;
    CPLMission& operator=(const CPLMission&) = delete;

    // Builds the pages, the display and the panel, takes the player (controls, chase camera), the
    // stopwatch, the targets, the arrow and the ring sound; ends in the intro. A null player
    // gives a mission without controls, display or arrow placement.
    void Init(CPLVehicle* newPlayer, const char* newName);
    void SetName(const char* newName); // a copy; null or "" leaves none
    void SetState(int newState);
    void Reset(); // targets reset, stopwatch at zero, intro
    // After the collision pass: the failure once the destruction effect has ended, the runway
    // test, the arrow, the display.
    void Update();
    void UpdateHud();
    void SetPaused(int flag); // only while running: stops or restarts the stopwatch
    int IsPlayerAlive();
    void OnTargetReached(CPLLevelTargetElement* element); // the ring sound for a ring
    void OnAllTargetsDone();                              // fulfilled
    // Targets (the rings leave the world), sound, pages, arrow, stopwatch and name go; every
    // pointer becomes null. The result entry stays.
    void Release();

    // The display's text for these values (the format of the flight display).
    static int FormatHud(char* buffer, int size, int hours, int minutes, float seconds, int rings,
                         float speed);

    CVStopTimer* timer = nullptr;          // g_Timer's
    CPLVehicle* player = nullptr;          // not owned
    char* name = nullptr;                  // owned
    CV3DObject* arrow = nullptr;           // the 3D-object manager's
    CVGuiObject* hudText = nullptr;        // on "GameInfo"; the GUI manager's, like the others
    CVGuiObject* stateText = nullptr;      // on "LevelInfo"
    CVGuiObject* throttleMarker = nullptr; // moves along the gauge
    CVGuiObject* throttleBar = nullptr;    // coloured by the thrust
    CVGuiPage* infoPage = nullptr;         // "LevelInfo": the message panel
    CVGuiPage* hudPage = nullptr;          // "GameInfo": the flight display
    CPLLevelTarget targets;
    int state = STATE_INTRO;
    CPLHighscoreEntry* result = nullptr; // owned; the time of a fulfilled flight, no name
    CVAudioObject* ringSound = nullptr;  // the audio manager's

private:
    void ShowMessage(const char* text, float x, float y, const math::ColorF& colour);
    void DeleteResult();
    void PlaceArrow();
    // The arrow's last rotation, kept when the direction cannot be taken (plane at the target).
    math::Matrix arrowRotation = math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
};
