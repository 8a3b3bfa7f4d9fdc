#pragma once
// CVMenu: a vertical list of text entries (menu points) of which one is selected; a point may open a
// submenu, itself a CVMenu, so menus form a tree. The caller steers the deepest open menu with next,
// previous, activate and close each frame and reads the id of the selected point; a menu knows
// nothing of keys. A point shows its state by the Ambient colour of its text's own Direct3D material:
// normal, highlighted (selected) or pressed (last activated).

#include <cstdint> // Required for: int32_t
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::ColorF

class CVGuiObject;
class CVGuiPage;
class CVMenu;

// One entry of a menu.
struct SMenuPoint
{
    enum
    {
        STATE_NORMAL = 0,
        STATE_HIGHLIGHTED = 1,
        STATE_PRESSED = 2
    };

    CVGuiObject* text = nullptr; // on the owner's page
    int32_t id = 0;              // the caller's number for the entry
    CVMenu* subMenu = nullptr;   // owned by the menu that holds the entry
    CVMenu* owner = nullptr;
    int32_t state = STATE_NORMAL;
};

class CVMenu : public CVObject
{
public:
    CVMenu() = default;
    ~CVMenu() override = default; // frees the points' storage only: the owner calls Release() first
    CVMenu(const CVMenu&) = delete;
    CVMenu& operator=(const CVMenu&) = delete;

    // Stores the layout and colours and makes the menu's page ("vokMenu"); no page is current after.
    void Init(float x, float y, float charHeight, float charWidth, float spacing, math::ColorF normal,
              math::ColorF highlighted, math::ColorF pressed);
    // Appends a point one spacing below the last; the first becomes selected. The menu takes over
    // subMenu. No page is current afterwards, unless the text could not be made.
    void AddMenuPoint(const char* text, int id, const char* fontFile, CVMenu* subMenu);

    void SelectNext();     // in the deepest open menu, wrapping from the last point to the first
    void SelectPrevious(); // in the deepest open menu, wrapping from the first point to the last
    int Select(int index); // in this menu: the point's id, or -1 (nothing changes) out of range
    // Presses the selected point of the deepest open menu and opens its submenu: the point's id when
    // it has one, else -1.
    int Activate();
    void CloseSubMenu();          // closes the deepest open submenu; re-highlights the point that opened it
    int GetSelectedId();          // of the deepest open menu; -1 when it has no points
    void SetVisible(int visible); // the open submenus, recursively, and this menu's page
    // Deletes the page with the point texts, every submenu (released and deleted) and every point.
    // The menu object itself stays.
    void Release();

    CVMenu* DeepestOpenMenu();

    std::vector<SMenuPoint*> points; // owned, in order of adding
    float x = 0, y = 0;              // the first point's text
    float charWidth = 1.0f;          // character width factor of the point texts
    float charHeight = 2.0f;         // line height of the point texts
    float spacing = 2.5f;            // from one point to the next
    math::ColorF normalColour = {1, 1, 1, 1};
    math::ColorF highlightColour = {1, 1, 1, 1};
    math::ColorF pressedColour = {1, 1, 1, 1};
    int32_t selected = -1; // -1: none
    CVMenu* openSubMenu = nullptr;
    CVMenu* parent = nullptr;
    CVGuiPage* page = nullptr; // null before Init

private:
    void SetState(SMenuPoint* point, int state); // and its owner's colour for it
};
