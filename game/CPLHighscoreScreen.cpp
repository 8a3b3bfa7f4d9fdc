// CPLHighscoreScreen: the highscore table with the name entry of a new time.

#include "game/CPLHighscoreScreen.h"

#include <cmath>   // Required for: std::fmod
#include <cstring> // Required for: std::strlen

#include "engine/core/CVTimer.h"       // Required for: g_Timer
#include "engine/core/EVEngineEvent.h" // Required for: g_bTextInput, g_TextInput, g_nTextInput
#include "engine/gui/CVGuiManager.h"   // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"    // Required for: CVGuiObject
#include "engine/scene/CVMaterial.h"   // Required for: CVMaterial
#include "foundation/CVLog.h"          // Required for: g_EngineLog
#include "game/CPLHighscoreEntry.h"    // Required for: CPLHighscoreEntry
#include "game/CPLHighscoreList.h"     // Required for: CPLHighscoreList
#include "platform/os/Text.h"          // Required for: os::IsCharAlphaNumeric

namespace
{
// The title and every stored name share one colour; only the row being typed gets kEditColour, and
// it takes kNameColour once the name is accepted.
const math::ColorF kTitleColour(2.0f, 1.6f, 0, 1.0f);
const math::ColorF kNameColour(2.0f, 1.6f, 0, 1.0f);
const math::ColorF kEditColour(2.5f, 2.5f, 0.5f, 1.0f);
const math::ColorF kTimeColour(2.5f, 2.5f, 2.5f, 1.0f);

// Texts whose font did not load are null; everything below leaves them alone.
void SetAmbient(CVGuiObject* object, const math::ColorF& colour)
{
    if (object && object->material && object->material->d3dMaterial)
        object->material->d3dMaterial->Ambient = colour;
}

float Width(const CVGuiObject* text)
{
    return text->rect.right - text->rect.left;
}

// Every row text uses kFont and can come back null. SetAmbient and the checks around SetText and
// Width allow for that.
CVGuiObject* AddText(float x, float y, float z, float scaleX, float scaleY, int maxChars)
{
    return g_GuiManager.AddText(x, y, z, scaleX, scaleY, maxChars, CPLHighscoreScreen::kFont, 1, 1);
}
} // namespace

// The list's destructor frees only the slot array, so Clear has to delete the entries first.
CPLHighscoreScreen::~CPLHighscoreScreen()
{
    if (list)
        list->Clear();
    delete list;
}

bool CPLHighscoreScreen::IsNameCharacter(char c)
{
    return os::IsCharAlphaNumeric(c) || c == ' ' || c == '!' || c == '-';
}

void CPLHighscoreScreen::Show(const char* title, const char* file, const CPLHighscoreEntry* newEntry)
{
    if (list)
    {
        list->Clear();
        delete list;
    }
    list = new CPLHighscoreList;
    // When the file is missing, unreadable or damaged, the list is reset to kSlots empty slots.
    // The screen then shows a full table of "-" rows and can still take a new time.
    if (!list->LoadFromFile(file))
    {
        list->Clear();
        list->Alloc(CPLHighscoreList::kSlots);
    }

    nameBuffer[0] = '\0';
    // The old page owns the previous texts and images, so the pointers into it are reset before a
    // new page is built.
    if (page)
        g_GuiManager.DeletePage(page);
    nameText = nullptr;
    cursor = nullptr;
    entry = nullptr;
    page = g_GuiManager.AddPage("HighscoreScreen");

    const char* shownTitle = title ? title : "";
    const int titleLength = static_cast<int>(std::strlen(shownTitle));
    if (CVGuiObject* titleText =
            g_GuiManager.AddText(16.8f, 28.0f, 0.5f, 4.0f, 7.5f, titleLength, kFont, 1, 1))
    {
        titleText->SetText(shownTitle);
        SetAmbient(titleText, kTitleColour);
        // This centres the title on x = 53. For a width of 20 the left edge goes to 43.
        titleText->world->_41 = 53.0f - Width(titleText) / 2;
    }

    gfx::Material backgroundMaterial{};
    backgroundMaterial.Ambient = math::ColorF(2.5f, 2.5f, 2.5f, 1.0f);
    g_GuiManager.AddImage(0, 0, 100, 100, SUVRect{0, 0, 1, 1}, kBackground, &backgroundMaterial, 4.0f,
                          0xFFFFFFFFu, 1);

    // A rank of -1 (no new entry, or every slot already faster) creates no edit row and makes
    // Update return at once.
    rank = -1;
    if (newEntry)
        rank = list->Insert(newEntry);
    if (rank != -1)
    {
        // Rank is 1-based. Rank 3 puts the edit row two steps below nameY, in line with slot 2's
        // row.
        const float y = nameY + static_cast<float>(rank - 1) * rowStep;
        nameText = AddText(nameX, y, 1.0f, nameScaleX, nameScaleY, kNameSize);
        SetAmbient(nameText, kEditColour);
        // This is the list's own copy of the new time. Update sets its name on Return, and that
        // copy is what gets saved.
        entry = list->At(rank - 1);
        gfx::Material cursorMaterial{};
        cursorMaterial.Ambient = kEditColour;
        cursor = g_GuiManager.AddImage(nameX, y, 0.5f, nameScaleY, SUVRect{0, 0, 1, 1}, nullptr,
                                       &cursorMaterial, 0.9f, 0xFFFFFFFFu, 1);
        // Pending characters are only dropped when text input was off. If it was already on, they
        // carry over into the name.
        if (!g_bTextInput)
            g_nTextInput = 0; // stale characters typed before the screen are dropped
        g_bTextInput = 1;
        done = 0;
    }

    char time[CPLHighscoreEntry::kTimeTextSize];
    for (int i = 0; i < list->count; ++i)
    {
        const float nameRowY = static_cast<float>(i) * rowStep + nameY;
        const float timeRowY = static_cast<float>(i) * rowStep + timeY;
        CVGuiObject* name =
            i == rank - 1 ? nameText : AddText(nameX, nameRowY, 1.1f, nameScaleX, nameScaleY, kNameSize);
        if (name != nameText)
            SetAmbient(name, kNameColour);
        CVGuiObject* timeText = AddText(timeX, timeRowY, 1.0f, timeScaleX, timeScaleY, 20);
        SetAmbient(timeText, kTimeColour);

        const CPLHighscoreEntry* slot = list->At(i);
        if (name && name != nameText)
            name->SetText(slot ? slot->name : "-");
        if (timeText)
        {
            if (slot)
                slot->FormatTime(time);
            timeText->SetText(slot ? time : "-");
            // This right-aligns the time so it ends at timeX.
            timeText->world->_41 = timeX - Width(timeText);
        }
    }
}

void CPLHighscoreScreen::Update()
{
    if (rank == -1 || done)
        return;

    // Clamping to 0..kTextInputSize keeps the loop inside g_TextInput whatever count the input
    // side left.
    const int typed = g_nTextInput < 0 ? 0 : g_nTextInput > kTextInputSize ? kTextInputSize : g_nTextInput;
    g_nTextInput = 0;
    bool changed = false;
    int length = static_cast<int>(std::strlen(nameBuffer));
    // Return ends the batch: what follows it would change the shown row after the name was taken.
    for (int i = 0; i < typed && !done; ++i)
    {
        const char c = g_TextInput[i];
        if (c == '\b')
        {
            if (length > 0)
            {
                nameBuffer[--length] = '\0';
                changed = true;
            }
        }
        else if (c == '\r')
        {
            // An empty name is not accepted. Return does nothing until at least one character is
            // typed.
            if (length > 0)
            {
                if (entry)
                    entry->SetName(nameBuffer);
                g_bTextInput = 0;
                done = 1;
            }
        }
        else if (IsNameCharacter(c) && length < kNameSize - 1)
        {
            nameBuffer[length++] = c;
            nameBuffer[length] = '\0';
            changed = true;
        }
    }
    if (changed && nameText)
    {
        nameText->SetText(nameBuffer);
        // The cursor follows the right edge of the typed text.
        if (cursor)
            cursor->world->_41 = nameText->rect.right;
    }

    // blinkTime is kept in the range 0..1, and the cursor shows in the second half of each cycle.
    // For example, 0.8 + 0.5 gives 1.3, which steps down to 0.3, so the cursor is hidden.
    blinkTime += g_Timer.frameTime;
    if (blinkTime > 1000.0f)
        blinkTime = std::fmod(blinkTime, 1.0f); // a frame time too large to count down in steps
    while (blinkTime > 1.0f)
        blinkTime -= 1.0f;
    if (cursor)
        cursor->visible = blinkTime >= 0.5f ? 1 : 0;

    // The table is saved once, in the frame that took Return. From then on, done stops every later
    // update.
    if (done)
    {
        if (cursor)
            cursor->visible = 0;
        SetAmbient(nameText, kNameColour);
        if (!list->SaveToFile(kFile))
            g_EngineLog.Printf("FEHLER in %s: konnte die Highscores nicht in %s speichern",
                               "CPLHighscoreScreen::Update", kFile);
        nameBuffer[0] = '\0';
    }
}

// Setting done = 1 and rank = -1 makes Update a no-op until the next Show.
void CPLHighscoreScreen::Release()
{
    if (page)
        g_GuiManager.DeletePage(page);
    if (list)
    {
        list->Clear();
        delete list;
    }
    entry = nullptr;
    page = nullptr;
    nameText = nullptr;
    cursor = nullptr;
    list = nullptr;
    nameBuffer[0] = '\0';
    rank = -1;
    done = 1;
}
