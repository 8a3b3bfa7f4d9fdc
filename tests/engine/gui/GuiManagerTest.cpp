// The GUI manager and pages: where new objects go, showing and hiding pages, deleting objects and
// pages with the current page kept, font references of texts, refused texts and the release.

#include "tests/engine/gui/GuiTestSupport.h"

using namespace gui_test;

namespace
{
// Fixture for the manager and page tests, built on the shared GUI test fixture.
class GuiManager : public GuiTest
{
protected:
    // Linear search of a page's own object list by pointer, used to show whether a deleted or
    // later object is still referred to by the page.
    static bool Lists(const CVGuiPage* page, const CVGuiObject* object)
    {
        for (int i = 0; i < page->objects.count; ++i)
            if (page->objects.data[i] == object)
                return true;
        return false;
    }
};
} // namespace

TEST_F(GuiManager, APageCollectsTheObjectsMadeWhileCurrentAndIsShownHiddenAndDeletedAsAWhole)
{
    // AddPage makes the new page current, so the text and image made next are appended to it in
    // creation order.
    CVGuiPage* page = g_GuiManager.AddPage("MainMenu");
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->name, "MainMenu");
    EXPECT_EQ(g_GuiManager.currentPage, 0);
    CVGuiObject* a = Text(0, 0, 1, 5);
    CVGuiObject* b = Image(0, 0, 2);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(page->objects.count, 2);
    EXPECT_EQ(page->objects.data[0], a);
    EXPECT_EQ(page->objects.data[1], b);

    // SetVisible on a page sets the flag of each object it lists.
    page->SetVisible(0);
    EXPECT_EQ(a->visible, 0);
    EXPECT_EQ(b->visible, 0);
    page->SetVisible(1);
    EXPECT_EQ(a->visible, 1);

    // Deleting the page deletes its objects, takes them off the render list and drops the text's
    // font reference; with no page left, none is current, and a second delete of the same pointer
    // is refused with 0.
    EXPECT_EQ(g_GuiManager.DeletePage(page), 1);
    EXPECT_EQ(g_GuiManager.objects.count, 0);
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    EXPECT_EQ(g_GuiManager.currentPage, -1);
    EXPECT_EQ(CVGuiObject::s_RenderList.count, 0);
    EXPECT_TRUE(g_GuiManager.fonts.empty()); // the text's font went with it
    EXPECT_EQ(g_GuiManager.DeletePage(page), 0);
    EXPECT_EQ(g_GuiManager.DeletePage(nullptr), 0);
}

TEST_F(GuiManager, PageNamesAreOwnedCopiesAndEmptyNamesGiveNone)
{
    char name[] = "GameInfo";
    // The name is copied, so changing the caller's buffer afterwards does not reach the page.
    CVGuiPage* page = g_GuiManager.AddPage(name);
    name[0] = 'X';
    EXPECT_STREQ(page->name, "GameInfo");
    // An empty name is stored as no name, the same as nullptr.
    page->SetName("");
    EXPECT_EQ(page->name, nullptr);
    page->SetName("LevelInfo");
    EXPECT_STREQ(page->name, "LevelInfo");
    page->SetName(nullptr);
    EXPECT_EQ(page->name, nullptr);
    EXPECT_EQ(g_GuiManager.AddPage(nullptr)->name, nullptr);
}

namespace
{
// Example: with p0..p2 and p2 current at index 2, deleting p0 moves p2 to index 1, so currentPage
// becomes 1 and still names p2.
struct DeleteCase
{
    const char* name;
    int current; // index made current before the deletion (-1: none)
    int deleted; // index of the page deleted
    int after;   // index of the current page afterwards (-1: none)
};
class PageDeletion : public GuiManager, public ::testing::WithParamInterface<DeleteCase>
{
};
} // namespace

TEST_P(PageDeletion, KeepsTheSamePageCurrentOrLeavesNoneWhenTheCurrentGoes)
{
    const DeleteCase& c = GetParam();
    CVGuiPage* pages[3] = {g_GuiManager.AddPage("p0"), g_GuiManager.AddPage("p1"),
                           g_GuiManager.AddPage("p2")};
    // Each AddPage makes its page current, so after three pages the current index is 2.
    EXPECT_EQ(g_GuiManager.currentPage, 2);
    // SetCurrentPage returns the page's index, or the page count when the page is null or not
    // listed, and then no page is current.
    EXPECT_EQ(g_GuiManager.SetCurrentPage(c.current >= 0 ? pages[c.current] : nullptr),
              c.current >= 0 ? c.current : 3);
    CVGuiPage* current = c.current >= 0 ? pages[c.current] : nullptr;

    EXPECT_EQ(g_GuiManager.DeletePage(pages[c.deleted]), 1);
    EXPECT_EQ(g_GuiManager.pages.count, 2);
    EXPECT_EQ(g_GuiManager.currentPage, c.after);
    if (c.after >= 0)
    {
        EXPECT_EQ(g_GuiManager.pages.data[c.after], current);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageDeletion,
                         ::testing::Values(DeleteCase{"FirstWhileThirdIsCurrent", 2, 0, 1},
                                           DeleteCase{"TheCurrentOne", 2, 2, -1},
                                           DeleteCase{"SecondWhileFirstIsCurrent", 0, 1, 0},
                                           DeleteCase{"MiddleCurrent", 1, 1, -1},
                                           DeleteCase{"AnyWhileNoneIsCurrent", -1, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiManager, ObjectsMadeWhileNoPageIsCurrentBelongToNoPageAndAreStillDrawn)
{
    CVGuiPage* page = g_GuiManager.AddPage("MainMenu");
    EXPECT_EQ(g_GuiManager.SetCurrentPage(nullptr), 1);
    EXPECT_EQ(g_GuiManager.currentPage, -1);
    // Made while no page is current, the text is kept only in the manager's object list, and
    // AddToCurrentPage refuses it with 0.
    CVGuiObject* fps = Text(90, 0, 0, 20, 0, 1, 2);
    ASSERT_NE(fps, nullptr);
    fps->SetText("AB");
    EXPECT_EQ(page->objects.count, 0);
    EXPECT_EQ(g_GuiManager.objects.count, 1);
    EXPECT_EQ(g_GuiManager.AddToCurrentPage(fps), 0);

    // Recorded calls are cleared so that only this Render's draw calls are counted.
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);

    // Unknown pages leave none current.
    EXPECT_EQ(g_GuiManager.SetCurrentPage(page), 0);
    // The address of a local pointer, never a page, counts as unknown, and again no page is
    // current.
    EXPECT_EQ(g_GuiManager.SetCurrentPage(reinterpret_cast<CVGuiPage*>(&fps)), 1);
    EXPECT_EQ(g_GuiManager.currentPage, -1);
}

TEST_F(GuiManager, TextsOfOneFontFileShareTheFontWhateverTheLetterCaseAndTheLastDeletesIt)
{
    // Font file names are compared without regard to letter case, so both texts share one font
    // holding two references.
    CVGuiObject* a = g_GuiManager.AddText(0, 0, 0, 1, 1, 5, "bilder\\font.bmp", 0, 0);
    CVGuiObject* b = g_GuiManager.AddText(0, 0, 0, 1, 1, 5, "BILDER\\FONT.BMP", 0, 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(g_GuiManager.fonts.size(), 1u);
    EXPECT_EQ(a->font, b->font);
    EXPECT_EQ(a->font->refCount, 2);

    // Deleting one text keeps the font; deleting the last frees the font, its material, texture
    // and device material.
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(a), 1);
    EXPECT_EQ(g_GuiManager.fonts.size(), 1u);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(a), 0); // already deleted
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(nullptr), 0);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(b), 1);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    EXPECT_TRUE(g_MaterialManager.textures.empty());
    EXPECT_TRUE(g_MaterialManager.d3dMaterials.empty());
}

TEST_F(GuiManager, ARefusedTextIsReportedAndGivesItsFontReferenceBack)
{
    CVGuiObject* kept = Text(0, 0, 0, 5);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->font->refCount, 1);
    // Capacities of zero and below are refused with a logged error; the refused text gives its
    // font reference back, so the kept font stays at one reference and no object or render entry
    // is added.
    for (int capacity : {0, -3})
    {
        EXPECT_EQ(Text(0, 0, 0, capacity), nullptr);
        EXPECT_EQ(CountLog("FEHLER in CVGuiObject::CreateAsText(): Textl\xE4nge=" + std::to_string(capacity) +
                           " zu klein !"),
                  1);
        EXPECT_EQ(kept->font->refCount, 1);
    }
    EXPECT_EQ(g_GuiManager.objects.count, 1);
    EXPECT_EQ(CVGuiObject::s_RenderList.count, 1);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(kept), 1);

    // As the only text of its font: the font goes, and the shutdown finds nothing still referred.
    EXPECT_EQ(Text(0, 0, 0, 0), nullptr);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
}

TEST_F(GuiManager, AnObjectDeletedOnItsOwnLeavesItsPageAndAPageNeverTouchesAnotherObjectInItsPlace)
{
    CVGuiPage* page = g_GuiManager.AddPage("HighscoreScreen");
    CVGuiObject* cursor = Image(0, 0, 1);
    CVGuiObject* title = Text(0, 0, 1, 5);
    // Deleting an object on its own also removes it from its page's list, so the page keeps no
    // pointer to freed memory.
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(cursor), 1);
    EXPECT_FALSE(Lists(page, cursor));
    EXPECT_TRUE(Lists(page, title));

    // Made on no page, possibly at the freed address: the page's visibility and deletion leave it be.
    g_GuiManager.SetCurrentPage(nullptr);
    // This image may get the freed address, but the page does not list it, so the page's
    // SetVisible and DeletePage leave it alone.
    CVGuiObject* other = Image(0, 0, 1);
    page->SetVisible(0);
    EXPECT_EQ(other->visible, 1);
    EXPECT_EQ(g_GuiManager.DeletePage(page), 1);
    EXPECT_EQ(g_GuiManager.objects.count, 1);
    EXPECT_EQ(g_GuiManager.objects.data[0], other);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(other), 1);
}

TEST_F(GuiManager, TheReleaseDeletesPagesLooseObjectsAndFontsWithoutWarnings)
{
    g_GuiManager.AddPage("MainMenu");
    ASSERT_NE(Text(0, 0, 1, 5), nullptr);
    ASSERT_NE(Image(0, 0, 2), nullptr);
    g_GuiManager.SetCurrentPage(nullptr);
    CVGuiObject* loose = Text(0, 0, 0, 20);
    ASSERT_NE(loose, nullptr);
    loose->SetText("AB");

    // Release deletes pages, loose objects and fonts and frees the shared vertex and index
    // buffers; no warning is logged because each text gave its font reference back.
    g_GuiManager.Release();
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    EXPECT_EQ(g_GuiManager.objects.count, 0);
    EXPECT_TRUE(g_GuiManager.fonts.empty());
    EXPECT_EQ(g_GuiManager.currentPage, -1);
    EXPECT_EQ(CVGuiObject::s_RenderList.count, 0);
    EXPECT_EQ(CVGuiObject::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVGuiObject::s_pIndexBuffer, nullptr);
    EXPECT_TRUE(g_MaterialManager.materials.empty());
    EXPECT_EQ(CountLog("WARN"), 0);

    // The GUI works again after its release: the buffers are made anew.
    CVGuiObject* again = Image(0, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(CVGuiObject::s_pVertexBuffer, nullptr);
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);
}
