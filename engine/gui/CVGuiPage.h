#pragma once
// CVGuiPage: the GUI objects made while the page was current, shown and hidden together and deleted
// together. The page lists its objects; the GUI manager owns them.

#include "foundation/CVObject.h"  // Required for: CVObject
#include "foundation/TDynArray.h" // Required for: TDynArray

class CVGuiObject;

class CVGuiPage : public CVObject
{
public:
    CVGuiPage() = default;
    ~CVGuiPage() override; // frees the list's storage and the name
    CVGuiPage(const CVGuiPage&) = delete;
    CVGuiPage& operator=(const CVGuiPage&) = delete;

    void SetName(const char* name); // an owned copy; null or the empty text: no name
    void SetVisible(int visible);   // of every object the page lists
    // Deletes every listed object through the GUI manager, then frees the list and the name.
    void Release();

    TDynArray<CVGuiObject*> objects; // in order of creation
    char* name = nullptr;            // owned; only labels the page
};
