#pragma once
// CPLHighscoreScreen: the table of the ten best times after a flight. When the flight's time made
// the table, its row takes the player's name from the typed text (letters and digits of the code
// page, blanks, "!" and "-"), with a blinking cursor behind it; Return stores the name and writes
// the table back to the highscore file.

#include "game/CPLObject.h" // Required for: CPLObject

class CVGuiObject;
class CVGuiPage;
class CPLHighscoreList;
struct CPLHighscoreEntry;

class CPLHighscoreScreen : public CPLObject
{
public:
    static constexpr const char* kFile = "data\\score.v3d";
    static constexpr const char* kFont = "bilder\\arslefnt.bmp";
    static constexpr const char* kBackground = "bilder\\scores.bmp";
    static constexpr int kNameSize = 40; // the buffer: at most 39 characters and the NUL

    CPLHighscoreScreen() = default;
    ~CPLHighscoreScreen() override; // deletes the list; the GUI manager owns the texts

    // Reads the table from `file`, inserts `newEntry` (null: none) and builds the page.
    void Show(const char* title, const char* file, const CPLHighscoreEntry* newEntry);
    void Update(); // once per frame while the screen is up
    void Release();

    // Whether a typed character goes into a name.
    static bool IsNameCharacter(char c);

    int done = 1;                       // 1 while no name is being typed
    CPLHighscoreEntry* entry = nullptr; // the list's entry being named; not owned
    int rank = -1;                      // 1-based row of the new entry; -1: none
    char nameBuffer[kNameSize] = {};
    CVGuiObject* nameText = nullptr;
    CVGuiObject* cursor = nullptr;
    CVGuiPage* page = nullptr;
    float blinkTime = 0; // seconds into the cursor's one-second period
    float nameX = 17.0f, nameY = 40.0f;
    float nameScaleX = 1.5f, nameScaleY = 4.5f;
    float rowStep = 5.4f;
    float timeX = 91.0f, timeY = 40.0f; // timeX: the right edge of the times
    float timeScaleX = 1.5f, timeScaleY = 4.5f;
    CPLHighscoreList* list = nullptr; // owned
};
