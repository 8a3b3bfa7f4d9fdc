// Menus: building a tree of menus on GUI pages, selection with wrap-around, activation and closing
// of submenus with the point colours, placement, failed points and the release of a whole tree.

#include "tests/engine/gui/GuiTestSupport.h"

#include "engine/gui/CVMenu.h"

using namespace gui_test;

namespace
{
// Point colours by state: normal for 0, highlight for 1 (selected) and pressed for 2 (activated).
// ExpectState compares a point's Ambient against these.
const math::ColorF kNormal(2.0f, 1.6f, 0, 1);
const math::ColorF kHighlight(2.5f, 2.5f, 0.5f, 1);
const math::ColorF kPressed(2.5f, 2.5f, 1.0f, 1);

class Menu : public GuiTest
{
protected:
    // Root menus are released and deleted before GuiTest::TearDown releases the manager and checks
    // that no warning was logged and no device resource is alive.
    void TearDown() override
    {
        for (CVMenu* menu : menus_)
        {
            menu->Release();
            delete menu;
        }
        GuiTest::TearDown();
    }

    // A root menu the test owns; its submenus are owned by the tree.
    CVMenu* Root(float x = 30, float y = 30)
    {
        menus_.push_back(NewMenu(x, y));
        return menus_.back();
    }
    // Init gets 4 as the point texts' scaleY, 2 as their scaleX and 5 as the spacing between
    // points, which the placement test reads back.
    static CVMenu* NewMenu(float x = 30, float y = 30)
    {
        CVMenu* menu = new CVMenu;
        menu->Init(x, y, 4.0f, 2.0f, 5.0f, kNormal, kHighlight, kPressed);
        return menu;
    }
    // Adds n points, each reading 'AB', with ids 10, 11, … and no submenu.
    static CVMenu* WithPoints(CVMenu* menu, int n)
    {
        for (int i = 0; i < n; ++i)
            menu->AddMenuPoint("AB", 10 + i, kFontFile, nullptr);
        return menu;
    }

    static math::ColorF Colour(const SMenuPoint* point)
    {
        return point->text->material->d3dMaterial->Ambient;
    }
    static void ExpectState(const SMenuPoint* point, int state)
    {
        EXPECT_EQ(point->state, state);
        const math::ColorF& expected = state == 2 ? kPressed : state == 1 ? kHighlight : kNormal;
        EXPECT_EQ(Colour(point), expected);
    }
    // True only when every point's text is visible; a menu without points counts as shown.
    static bool Shown(const CVMenu* menu)
    {
        bool shown = true;
        for (const SMenuPoint* point : menu->points)
            shown = shown && point->text->visible;
        return shown;
    }

    std::vector<CVMenu*> menus_;
};
} // namespace

// confirm is made hidden and attached as the submenu of pause's second point, which sets its
// parent. After the points are added, no page is current (-1).
TEST_F(Menu, ThePauseMenuOpensItsConfirmationAndClosesItAgain)
{
    CVMenu* confirm = NewMenu(35, 40);
    confirm->AddMenuPoint(" Ja", 3, kFontFile, nullptr);
    confirm->AddMenuPoint("Nein", 4, kFontFile, nullptr);
    confirm->SetVisible(0);
    CVMenu* pause = Root();
    pause->AddMenuPoint("fortfahren", 1, kFontFile, nullptr);
    pause->AddMenuPoint("beenden", 2, kFontFile, confirm);
    EXPECT_EQ(g_GuiManager.currentPage, -1);
    EXPECT_EQ(confirm->parent, pause);
    EXPECT_EQ(pause->points[1]->owner, pause);

    ExpectState(pause->points[0], 1);
    ExpectState(pause->points[1], 0);
    EXPECT_EQ(pause->GetSelectedId(), 1);
    EXPECT_FALSE(Shown(confirm));

    // Activating a point that has a submenu returns the point's id, marks it pressed and opens the
    // submenu with its first point selected. GetSelectedId then reports the submenu's selection.
    pause->SelectNext();
    EXPECT_EQ(pause->Activate(), 2);
    ExpectState(pause->points[1], 2);
    EXPECT_EQ(pause->openSubMenu, confirm);
    EXPECT_TRUE(Shown(confirm));
    ExpectState(confirm->points[0], 1);
    EXPECT_EQ(pause->GetSelectedId(), 3);

    pause->SelectNext(); // steers the deepest open menu
    ExpectState(pause->points[1], 2);
    // Activating a point without a submenu marks it pressed and returns -1.
    EXPECT_EQ(pause->Activate(), -1);
    ExpectState(confirm->points[1], 2);
    EXPECT_EQ(pause->GetSelectedId(), 4);

    // Closing hides the submenu and turns its pressed parent point back to highlight.
    pause->CloseSubMenu();
    EXPECT_FALSE(Shown(confirm));
    EXPECT_EQ(pause->openSubMenu, nullptr);
    ExpectState(pause->points[1], 1);
    EXPECT_EQ(pause->GetSelectedId(), 2);
    ExpectState(confirm->points[1], 2); // the submenu's states stay as they were

    // Opening it again selects its first point anew.
    EXPECT_EQ(pause->Activate(), 2);
    ExpectState(confirm->points[0], 1);
    ExpectState(confirm->points[1], 0);
    EXPECT_EQ(pause->GetSelectedId(), 3);
}

// With 3 points, two presses of next move from 0 to 2, and one press of previous wraps from 0 to
// 2. A single point stays at 0 in both directions.
TEST_F(Menu, NextAndPreviousWrapAround)
{
    struct Case
    {
        int points;
        bool next;
        int presses;
        int selected;
    };
    for (const Case& c :
         {Case{3, true, 3, 0}, Case{3, true, 2, 2}, Case{3, false, 1, 2}, Case{3, false, 3, 0},
          Case{2, false, 1, 1}, Case{1, true, 1, 0}, Case{1, false, 2, 0}})
    {
        CVMenu* menu = WithPoints(Root(), c.points);
        for (int i = 0; i < c.presses; ++i)
            c.next ? menu->SelectNext() : menu->SelectPrevious();
        EXPECT_EQ(menu->selected, c.selected) << c.points << (c.next ? " next " : " previous ") << c.presses;
        EXPECT_EQ(menu->GetSelectedId(), 10 + c.selected);
        for (int i = 0; i < c.points; ++i)
            ExpectState(menu->points[i], i == c.selected ? 1 : 0);
    }
}

// Select returns the chosen point's id (11 for index 1), or -1 for an index beyond either end,
// which leaves the selection as it was.
TEST_F(Menu, SelectByIndexWorksOnThisMenuAndRefusesIndicesOutOfRange)
{
    CVMenu* menu = WithPoints(Root(), 2);
    for (int index : {2, -1, 100})
    {
        EXPECT_EQ(menu->Select(index), -1) << index;
        EXPECT_EQ(menu->selected, 0);
        ExpectState(menu->points[0], 1);
    }
    EXPECT_EQ(menu->Select(1), 11);
    ExpectState(menu->points[0], 0);
    ExpectState(menu->points[1], 1);
}

// Point i is placed at the menu's x and at y + 5 × i, at depth 1, so from y 30 the third point
// sits at 40. Each text's capacity is the length of 'AB'.
TEST_F(Menu, PointsStandOneSpacingApartAtTheMenusXAndDepthOne)
{
    CVMenu* menu = WithPoints(Root(12, 30), 3);
    ASSERT_EQ(menu->points.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        const CVGuiObject* text = menu->points[i]->text;
        EXPECT_EQ(text->position, math::Vector3(12, 30 + 5.0f * i, 1.0f)) << i;
        EXPECT_EQ(text->scaleX, 2.0f);
        EXPECT_EQ(text->scaleY, 4.0f);
        EXPECT_EQ(text->capacity, 2);
        EXPECT_EQ(text->vertexCount, 8); // the text is set
        // Each point has its own Direct3D material to be recoloured.
        EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(text->material->d3dMaterial), 1);
    }
    EXPECT_NE(menu->points[0]->text->material, menu->points[1]->text->material);
    ASSERT_NE(menu->page, nullptr);
    EXPECT_STREQ(menu->page->name, "vokMenu");
    // The menu creates its own page, which holds the three texts.
    EXPECT_EQ(menu->page->objects.count, 3);
}

TEST_F(Menu, ClosingWithNothingOpenReHighlightsThePressedPointAndHidesNothing)
{
    CVMenu* menu = WithPoints(Root(), 2);
    menu->SelectNext();
    EXPECT_EQ(menu->Activate(), -1);
    ExpectState(menu->points[1], 2);
    menu->CloseSubMenu();
    ExpectState(menu->points[1], 1);
    EXPECT_TRUE(Shown(menu));
}

// Activate on the root steers the deepest open menu: the first call opens second (id 30) and the
// second call opens third (id 20), whose first point has id 10.
TEST_F(Menu, ThreeLevelsSteerAndCloseTheDeepestFirst)
{
    CVMenu* third = WithPoints(NewMenu(), 2);
    CVMenu* second = NewMenu();
    second->AddMenuPoint("AB", 20, kFontFile, third);
    CVMenu* root = Root();
    root->AddMenuPoint("AB", 30, kFontFile, second);

    EXPECT_EQ(root->Activate(), 30);
    EXPECT_EQ(root->Activate(), 20);
    EXPECT_EQ(root->GetSelectedId(), 10);
    root->SetVisible(0); // the open submenus too
    EXPECT_FALSE(Shown(root) || Shown(second) || Shown(third));
    root->SetVisible(1);
    EXPECT_TRUE(Shown(root) && Shown(second) && Shown(third));

    root->CloseSubMenu(); // the third level goes, the second stays open
    EXPECT_FALSE(Shown(third));
    EXPECT_TRUE(Shown(second));
    EXPECT_EQ(second->openSubMenu, nullptr);
    EXPECT_EQ(root->openSubMenu, second);
    ExpectState(second->points[0], 1);
    // Closing again hides second and leaves the root's point, id 30, selected.
    root->CloseSubMenu();
    EXPECT_FALSE(Shown(second));
    EXPECT_EQ(root->GetSelectedId(), 30);
}

// On an empty menu every call returns -1 or does nothing, and selected stays -1.
TEST_F(Menu, AMenuWithoutPointsCanBeSteeredSafely)
{
    CVMenu* menu = Root();
    menu->SelectNext();
    menu->SelectPrevious();
    menu->CloseSubMenu();
    EXPECT_EQ(menu->Activate(), -1);
    EXPECT_EQ(menu->GetSelectedId(), -1);
    EXPECT_EQ(menu->Select(0), -1);
    EXPECT_EQ(menu->selected, -1);
}

// Text creation refuses the empty text, so AddMenuPoint logs and skips the point. A missing font
// file fails the same way.
TEST_F(Menu, APointWhoseTextCannotBeMadeIsReportedAndTheOthersStay)
{
    CVMenu* menu = WithPoints(Root(), 1);
    menu->AddMenuPoint("", 5, kFontFile, nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVGuiObject::CreateAsText(): Textl\xE4nge=0 zu klein !"), 1);
    EXPECT_EQ(CountLog("FEHLER in CVMenu::AddMenuPoint: konnte GUI-Object nicht erstellen"), 1);
    EXPECT_EQ(menu->points.size(), 1u);
    EXPECT_EQ(menu->GetSelectedId(), 10);
    // The menu's page stays current until the caller chooses another.
    EXPECT_EQ(g_GuiManager.currentPage, 0);
    // A failed add leaves the menu's page current, so it is cleared after each attempt.
    g_GuiManager.SetCurrentPage(nullptr);

    menu->AddMenuPoint("AB", 6, "bilder\\fehlt.bmp", nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVMenu::AddMenuPoint: konnte GUI-Object nicht erstellen"), 2);
    EXPECT_EQ(menu->points.size(), 1u);
    g_GuiManager.SetCurrentPage(nullptr);
}

// Five objects: two root texts, two confirm texts and the panel; and two pages, one per menu.
// Release removes all of them and the font the texts used, then resets the root, which is deleted
// by hand because it is not in menus_.
TEST_F(Menu, ReleasingTheRootDeletesEveryTextAndSubmenuOfTheTree)
{
    CVMenu* confirm = WithPoints(NewMenu(), 2);
    CVMenu* root = new CVMenu;
    root->Init(30, 30, 4, 2, 5, kNormal, kHighlight, kPressed);
    root->AddMenuPoint("fortfahren", 1, kFontFile, nullptr);
    root->AddMenuPoint("beenden", 2, kFontFile, confirm);
    // A panel on the menu's page goes with it.
    g_GuiManager.SetCurrentPage(root->page);
    ASSERT_NE(Image(25, 25, 1.5f, 50, 50), nullptr);
    g_GuiManager.SetCurrentPage(nullptr);
    EXPECT_EQ(g_GuiManager.objects.count, 5);
    EXPECT_EQ(g_GuiManager.pages.count, 2);

    root->Release(); // the submenu is deleted by the tree: the sanitizer sees a leak otherwise
    EXPECT_EQ(g_GuiManager.objects.count, 0);
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_TRUE(root->points.empty());
    EXPECT_EQ(root->page, nullptr);
    EXPECT_EQ(root->selected, -1);
    EXPECT_EQ(root->openSubMenu, nullptr);
    delete root;
}
