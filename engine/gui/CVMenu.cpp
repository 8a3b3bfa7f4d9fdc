// CVMenu: building a menu tree on GUI pages, steering its selection and opening and closing submenus.

#include "engine/gui/CVMenu.h"

#include <cstring> // Required for: std::strlen

#include "engine/gui/CVGuiManager.h" // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"  // Required for: CVGuiObject
#include "engine/gui/CVGuiPage.h"    // Required for: CVGuiPage
#include "engine/scene/CVMaterial.h" // Required for: CVMaterial
#include "foundation/CVLog.h"        // Required for: g_EngineLog

void CVMenu::Init(float x_, float y_, float charHeight_, float charWidth_, float spacing_,
                  math::ColorF normal, math::ColorF highlighted, math::ColorF pressed)
{
    x = x_;
    y = y_;
    charHeight = charHeight_;
    charWidth = charWidth_;
    spacing = spacing_;
    normalColour = normal;
    highlightColour = highlighted;
    pressedColour = pressed;
    // Clearing the current page right after making it means GUI objects created elsewhere do not
    // land on the menu's page; AddMenuPoint makes it current again only around its own text.
    page = g_GuiManager.AddPage("vokMenu");
    g_GuiManager.SetCurrentPage(nullptr);
}

void CVMenu::SetState(SMenuPoint* point, int state)
{
    point->state = state;
    // Submenu points are coloured by the menu that holds them, not by the menu this call runs on:
    // SelectNext, Activate and the others call SetState on the root for points of the deepest open
    // menu.
    const CVMenu* menu = point->owner ? point->owner : this;
    const math::ColorF& colour = state == SMenuPoint::STATE_PRESSED       ? menu->pressedColour
                                 : state == SMenuPoint::STATE_HIGHLIGHTED ? menu->highlightColour
                                                                          : menu->normalColour;
    // Only the text's own material changes colour; a point whose text has no material still
    // records its state but keeps its look.
    if (point->text && point->text->material && point->text->material->d3dMaterial)
        point->text->material->d3dMaterial->Ambient = colour;
}

void CVMenu::AddMenuPoint(const char* text, int id, const char* fontFile, CVMenu* subMenu)
{
    // The page must be current while AddText runs so the new text is listed on it and is shown,
    // hidden and deleted with the menu.
    g_GuiManager.SetCurrentPage(page);
    // Point n is placed at y + n * spacing; with y 10 and spacing 2.5 the third point (n = 2) sits
    // at 15.
    const float n = static_cast<float>(points.size());
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    CVGuiObject* object =
        g_GuiManager.AddText(x, y + n * spacing, 1.0f, charWidth, charHeight, length, fontFile, 0, 1);
    // On failure no point is made, so later points take the index this one would have had.
    if (!object)
    {
        g_EngineLog.Printf("FEHLER in %s: konnte GUI-Object nicht erstellen", "CVMenu::AddMenuPoint");
        return;
    }
    object->SetText(text);

    SMenuPoint* point = new SMenuPoint;
    point->text = object;
    point->id = id;
    point->subMenu = subMenu;
    point->owner = this;
    // Checked before the push below, so only the very first point gets the highlight and selected
    // = 0.
    if (points.empty())
    {
        SetState(point, SMenuPoint::STATE_HIGHLIGHTED);
        selected = 0;
    }
    else
        SetState(point, SMenuPoint::STATE_NORMAL);
    if (subMenu)
        subMenu->parent = this;
    points.push_back(point);
    g_GuiManager.SetCurrentPage(nullptr);
}

CVMenu* CVMenu::DeepestOpenMenu()
{
    CVMenu* menu = this;
    // With no submenu open this returns the menu itself.
    while (menu->openSubMenu)
        menu = menu->openSubMenu;
    return menu;
}

void CVMenu::SelectNext()
{
    CVMenu* m = DeepestOpenMenu();
    if (m->points.empty())
        return;
    const int count = static_cast<int>(m->points.size());
    // The old highlight is cleared only for a valid index; selected is -1 after Release.
    if (m->selected >= 0 && m->selected < count)
        SetState(m->points[m->selected], SMenuPoint::STATE_NORMAL);
    // With 3 points, selected 2 wraps to 0.
    m->selected = m->selected + 1 >= count ? 0 : m->selected + 1;
    SetState(m->points[m->selected], SMenuPoint::STATE_HIGHLIGHTED);
}

void CVMenu::SelectPrevious()
{
    CVMenu* m = DeepestOpenMenu();
    if (m->points.empty())
        return;
    const int count = static_cast<int>(m->points.size());
    if (m->selected >= 0 && m->selected < count)
        SetState(m->points[m->selected], SMenuPoint::STATE_NORMAL);
    // With 3 points, selected 0 or -1 goes to 2; any other index moves down one.
    m->selected = m->selected - 1 < 0 || m->selected - 1 >= count ? count - 1 : m->selected - 1;
    SetState(m->points[m->selected], SMenuPoint::STATE_HIGHLIGHTED);
}

int CVMenu::Select(int index)
{
    if (index < 0 || index >= static_cast<int>(points.size()))
        return -1;
    if (selected >= 0 && selected < static_cast<int>(points.size()))
        SetState(points[selected], SMenuPoint::STATE_NORMAL);
    selected = index;
    SetState(points[selected], SMenuPoint::STATE_HIGHLIGHTED);
    return points[selected]->id;
}

int CVMenu::Activate()
{
    CVMenu* m = DeepestOpenMenu();
    if (m->selected < 0 || m->selected >= static_cast<int>(m->points.size()))
        return -1;
    SMenuPoint* point = m->points[m->selected];
    SetState(point, SMenuPoint::STATE_PRESSED);
    // A point without a submenu sets the link to null, so pressing a leaf leaves this menu the
    // deepest open one.
    m->openSubMenu = point->subMenu;
    CVMenu* s = point->subMenu;
    if (!s)
        return -1; // the caller learns the point through GetSelectedId
    // A submenu keeps its own openSubMenu link while closed, so reopening it shows that linked
    // menu too.
    if (s->openSubMenu)
        s->openSubMenu->SetVisible(1);
    if (s->page)
        s->page->SetVisible(1);
    // Each opening starts the submenu at its first point; an empty submenu keeps its selection and
    // this returns -1.
    s->Select(0);
    return point->id;
}

void CVMenu::CloseSubMenu()
{
    CVMenu* m = this;
    // Stops at the menu whose open submenu has nothing open below it; with nothing open it stops
    // at this menu with a null link and only re-highlights.
    while (m->openSubMenu && m->openSubMenu->openSubMenu)
        m = m->openSubMenu;
    if (m->selected < 0 || m->selected >= static_cast<int>(m->points.size()))
        return;
    SetState(m->points[m->selected], SMenuPoint::STATE_HIGHLIGHTED);
    if (CVMenu* s = m->openSubMenu)
    {
        if (s->openSubMenu)
            s->openSubMenu->SetVisible(0);
        if (s->page)
            s->page->SetVisible(0);
        // Clearing the link makes m the deepest open menu again, so navigation returns to it.
        m->openSubMenu = nullptr;
    }
}

int CVMenu::GetSelectedId()
{
    CVMenu* m = DeepestOpenMenu();
    if (m->selected < 0 || m->selected >= static_cast<int>(m->points.size()))
        return -1;
    return m->points[m->selected]->id;
}

void CVMenu::SetVisible(int visible)
{
    if (openSubMenu)
        openSubMenu->SetVisible(visible);
    if (page)
        page->SetVisible(visible);
}

void CVMenu::Release()
{
    // The point texts go with the page; the points holding them are deleted in the loop below.
    g_GuiManager.DeletePage(page);
    page = nullptr;
    for (SMenuPoint* point : points)
    {
        if (point->subMenu)
        {
            // Recursion releases the whole subtree before each submenu object is deleted.
            point->subMenu->Release();
            delete point->subMenu;
        }
        delete point;
    }
    points.clear();
    openSubMenu = nullptr;
    parent = nullptr;
    // A menu released and then given Init again starts with nothing selected.
    selected = -1;
}
