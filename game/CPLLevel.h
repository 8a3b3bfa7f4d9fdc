#pragma once
// CPLLevel: the flown level as a whole. It loads the world, makes the mission and the player's
// plane, runs the play, the pause menu, the highscore screen and the restart, and tears it all
// down again. One instance, g_Level.

#include "foundation/TDynArray.h"      // Required for: TDynArray
#include "game/CPLHighscoreScreen.h"   // Required for: CPLHighscoreScreen
#include "game/CPLObject.h"            // Required for: CPLObject

class CPLActor;
class CPLMission;
class CVMenu;

class CPLLevel : public CPLObject
{
public:
    enum
    {
        SUB_PLAY = 0,
        SUB_HIGHSCORE = 1,
        SUB_PAUSE = 2,
        SUB_RESTART = 3
    };
    // The menus' point ids.
    enum
    {
        ID_CONTINUE = 1,
        ID_QUIT = 2,
        ID_YES = 3,
        ID_NO = 4
    };
    static constexpr const char* kLevelFile = "data\\level.vlv";
    static constexpr const char* kFont = "bilder\\arslefnt.bmp";
    static constexpr const char* kPlayerName = "Spieler";
    static constexpr const char* kHighscoreTitle = "Test Level";

    CPLLevel();
    ~CPLLevel() override; // frees the actor list's block; Release has freed the actors before
    CPLLevel(const CPLLevel&) = delete;
    CPLLevel& operator=(const CPLLevel&) = delete;

    // Releases what was loaded, loads the sky box, the level file, the mission, the player and the
    // menus, switches the game to state 2 and restarts. 0 (with a message box and the main menu)
    // when the level has no player.
    int Load();
    void Release();
    void Restart();
    void SetSubState(int newState);
    void Update();     // once per frame of game state 2
    void PostUpdate(); // after the collision pass, in game state 2
    // Once per frame after the environment update: the target moves the camera.
    void UpdateCamera();
    // The previous target, if any, is detached (SetCamera 0); then the new one is kept.
    void SetCameraTarget(CPLActor* target);
    // Type 1 a vehicle, 2 a plane; null for another type or when Init fails.
    CPLActor* CreateActor(const char* objectName, int type);

    CPLMission* mission = nullptr; // owned
    CPLActor* cameraTarget = nullptr; // not owned
    CPLHighscoreScreen highscoreScreen;
    TDynArray<CPLActor*> actors; // owned, in the order of creation
    int subState = SUB_PLAY;
    CVMenu* pauseMenu = nullptr; // owned, with the confirmation as its submenu
};

// The one level, a global of the game (game/PLGlobals.cpp).
extern CPLLevel g_Level;
