#pragma once
// CPLMainMenu: the title screen. A full-screen picture carries the four entries' labels; a
// translucent bar glides to the selected entry; an info panel shows while the info entry is
// selected and the bar rests on it. Up and Down move the selection (the second entry is only
// decoration and is skipped), Return starts a flight from the first entry and ends the program
// from the last.

#include "game/CPLObject.h" // Required for: CPLObject

class CVGuiObject;
class CVGuiPage;

class CPLMainMenu : public CPLObject
{
public:
    static constexpr int kStart = 0;
    static constexpr int kSkipped = 1;
    static constexpr int kInfo = 2;
    static constexpr int kQuit = 3;
    static constexpr float kBarTop = 42.0f;     // the bar's y on the first entry
    static constexpr float kBarStep = 11.2f;    // from one entry to the next
    static constexpr float kBarSpeed = 60.0f;   // GUI units per second
    static constexpr float kBarRest = 0.01f;    // within this of its target the bar rests
    static constexpr int kMinTextureSize = 512; // below it the small picture is used
    static constexpr const char* kPicture = "bilder\\main.bmp";
    static constexpr const char* kSmallPicture = "bilder\\main256.bmp";
    static constexpr const char* kFont = "bilder\\arslefnt.bmp";
    static const char kInfoText[]; // 651 characters in 26 lines

    CPLMainMenu() = default;
    ~CPLMainMenu() override = default; // the GUI manager owns the pages: Release deletes them

    void Init();    // builds both pages; the selection starts on the first entry
    void Update();  // once per frame of the main menu
    void Release(); // deletes both pages

    CVGuiPage* page = nullptr;           // "MainMenu"
    CVGuiObject* selectionBar = nullptr; // placed by its world matrix's y translation
    CVGuiPage* infoPage = nullptr;       // "MenuInfo"
    int selection = 0;                   // 0..3, never kSkipped
};
