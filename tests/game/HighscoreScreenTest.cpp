// The highscore screen: its rows, the title and the right-aligned times, the name entry from the
// typed text with its cursor, the write of the table when Return takes the name, and the screen
// without a new entry, without a font and without a writable file.

#include "game/CPLHighscoreScreen.h"

#include <cstring>
#include <string>
#include <vector>

#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"
#include "tests/game/GameGuiTest.h"

using namespace game_test;

namespace
{
class HighscoreScreen : public GameGuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameGuiTest::SetUp());
        std::filesystem::create_directories("data");
    }
    void TearDown() override
    {
        screen.Release();
        GameGuiTest::TearDown();
    }

    // Puts `text` into the typed-text buffer in batches of at most its size, one frame each. A
    // screen that takes no name leaves the characters where they are.
    void Type(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); i += kTextInputSize)
        {
            const std::string batch = text.substr(i, kTextInputSize);
            std::memcpy(g_TextInput, batch.data(), batch.size());
            g_nTextInput = static_cast<int>(batch.size());
            screen.Update();
        }
    }

    // A table of `n` entries "P0".. at one minute apart from 0:01:00.
    static void WriteTable(int n)
    {
        CPLHighscoreList list;
        list.Alloc(CPLHighscoreList::kSlots);
        for (int i = 0; i < n; ++i)
            list.slots[i] = new CPLHighscoreEntry(("P" + std::to_string(i)).c_str(), 0, 1 + i, 0);
        ASSERT_EQ(list.SaveToFile("data\\score.v3d"), 1);
        list.Clear();
    }

    // The number of glyph quads a text shows.
    static int Quads(const CVGuiObject* text) { return text->vertexCount / 4; }

    CPLHighscoreScreen screen;
};
} // namespace

TEST_F(HighscoreScreen, AnEmptyTableRanksTheNewTimeFirstAndShowsDashesElsewhere)
{
    tools::BmpImage background;
    background.width = background.height = 4;
    background.pixels.assign(16, 0x102030);
    gui_test::WriteFileBytes("bilder/scores.bmp", tools::WriteBmp(background));
    g_nTextInput = 3; // typed before the screen: dropped
    CPLHighscoreEntry result(nullptr, 0, 1, 5.25f);
    screen.Show("Test Level", "data\\score.v3d", &result);

    EXPECT_EQ(screen.rank, 1);
    EXPECT_EQ(screen.done, 0);
    EXPECT_EQ(g_bTextInput, 1);
    EXPECT_EQ(g_nTextInput, 0);
    ASSERT_NE(screen.nameText, nullptr);
    ASSERT_NE(screen.cursor, nullptr);
    ASSERT_NE(screen.entry, nullptr);
    EXPECT_EQ(screen.entry, screen.list->At(0));
    EXPECT_STREQ(screen.page->name, "HighscoreScreen");

    // Title, background, the new row's name and cursor, then per row its name (but the new one's)
    // and its time.
    const TDynArray<CVGuiObject*>& objects = screen.page->objects;
    ASSERT_EQ(objects.count, 4 + 9 + 10);
    CVGuiObject* title = objects.data[0];
    EXPECT_EQ(Quads(title), 9); // "Test Level" without its blank
    EXPECT_FLOAT_EQ(title->world->_41 + (title->rect.right - title->rect.left) / 2, 53.0f);
    EXPECT_EQ(title->material->d3dMaterial->Ambient, math::ColorF(2.0f, 1.6f, 0, 1.0f));
    ASSERT_NE(objects.data[1]->material->GetTexture(0), nullptr);
    EXPECT_STREQ(objects.data[1]->material->GetTexture(0)->fileName, "bilder\\scores.bmp");
    EXPECT_EQ(screen.nameText->material->d3dMaterial->Ambient, math::ColorF(2.5f, 2.5f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(screen.nameText->world->_42, 40.0f);
    EXPECT_FLOAT_EQ(screen.cursor->world->_41, 17.0f);

    // Row 0: the new entry's time; rows 1..9: "-" twice.
    CVGuiObject* time0 = objects.data[4];
    EXPECT_EQ(Quads(time0), 11); // "0:01:05,250"
    for (int row = 1; row < 10; ++row)
    {
        SCOPED_TRACE(row);
        CVGuiObject* name = objects.data[5 + 2 * (row - 1)];
        CVGuiObject* time = objects.data[6 + 2 * (row - 1)];
        EXPECT_EQ(Quads(name), 1);
        EXPECT_EQ(Quads(time), 1);
        EXPECT_FLOAT_EQ(name->world->_42, 40.0f + 5.4f * row);
        EXPECT_FLOAT_EQ(name->world->_41, 17.0f);
        EXPECT_EQ(name->material->d3dMaterial->Ambient, math::ColorF(2.0f, 1.6f, 0, 1.0f));
    }
    // Every time ends at x 91.
    for (int row = 0; row < 10; ++row)
    {
        CVGuiObject* time = objects.data[4 + (row == 0 ? 0 : 2 * row)];
        EXPECT_NEAR(time->world->_41 + (time->rect.right - time->rect.left), 91.0f, 1e-4f);
        EXPECT_EQ(time->material->d3dMaterial->Ambient, math::ColorF(2.5f, 2.5f, 2.5f, 1.0f));
    }
}

TEST_F(HighscoreScreen, TheNameTakesLettersDigitsBlanksBangAndDashUpTo39)
{
    struct Case
    {
        const char* what;
        std::string typed;
        std::string buffer;
        int done;
    };
    const Case cases[] = {
        {"41 letters keep 39", std::string(41, 'x'), std::string(39, 'x'), 0},
        {"backspace on empty", "\b\b", "", 0},
        {"return on empty", "\r", "", 0},
        {"backspace removes the last", "abc\bd", "abd", 0},
        {"umlauts, digits, blank, ! and -", "\xE4\xD6\xDF 9!-z", "\xE4\xD6\xDF 9!-z", 0},
        {"? . and controls ignored", "a?b.c\t\x01", "abc", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPLHighscoreEntry result(nullptr, 0, 2, 0);
        screen.Show("T", "data\\score.v3d", &result);
        Type(c.typed);
        EXPECT_EQ(std::string(screen.nameBuffer), c.buffer);
        EXPECT_EQ(screen.done, c.done);
        EXPECT_EQ(screen.entry->name, nullptr);
        EXPECT_EQ(Quads(screen.nameText),
                  static_cast<int>(c.buffer.size()) - (c.buffer.find(' ') != std::string::npos));
        screen.Release();
        g_bTextInput = 0;
    }
    EXPECT_FALSE(std::filesystem::exists("data/score.v3d"));
}

TEST_F(HighscoreScreen, TheCursorFollowsTheNameAndBlinksOnceASecond)
{
    CPLHighscoreEntry result(nullptr, 0, 2, 0);
    screen.Show("T", "data\\score.v3d", &result);
    Type("Ab");
    EXPECT_FLOAT_EQ(screen.cursor->world->_41, screen.nameText->rect.right);
    EXPECT_GT(screen.nameText->rect.right, 17.0f);
    Type("\b\b");
    EXPECT_FLOAT_EQ(screen.cursor->world->_41, 17.0f);

    g_Timer.frameTime = 0.3f;
    const int shown[] = {0, 1, 1, 0, 1, 1, 0}; // at 0.3, 0.6, 0.9, 0.2, 0.5, 0.8, 0.1
    for (int expected : shown)
    {
        screen.Update();
        EXPECT_EQ(screen.cursor->visible, expected) << screen.blinkTime;
    }
    g_Timer.frameTime = 1e30f; // a broken frame time: no endless count-down
    screen.Update();
    EXPECT_GE(screen.blinkTime, 0.0f);
    EXPECT_LE(screen.blinkTime, 1.0f);
}

TEST_F(HighscoreScreen, ReturnTakesTheNameAndWritesTheTable)
{
    WriteTable(3);
    CPLHighscoreEntry result(nullptr, 0, 2, 30);
    screen.Show("T", "data\\score.v3d", &result);
    ASSERT_EQ(screen.rank, 3);
    EXPECT_FLOAT_EQ(screen.nameText->world->_42, 40.0f + 2 * 5.4f);
    g_Timer.frameTime = 0.7f;
    Type("Mia\rX"); // what follows Return in the same batch no longer counts for the name
    EXPECT_EQ(screen.done, 1);
    EXPECT_EQ(g_bTextInput, 0);
    EXPECT_STREQ(screen.entry->name, "Mia");
    EXPECT_EQ(Quads(screen.nameText), 3) << "the row shows the saved name, without the X";
    EXPECT_STREQ(screen.nameBuffer, "");
    EXPECT_EQ(screen.cursor->visible, 0);
    EXPECT_EQ(screen.nameText->material->d3dMaterial->Ambient, math::ColorF(2.0f, 1.6f, 0, 1.0f));

    CPLHighscoreList back;
    ASSERT_EQ(back.LoadFromFile("data\\score.v3d"), 1);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        names.push_back(back.At(i) ? back.At(i)->name : "-");
    EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "Mia", "P2", "-"}));
    back.Clear();

    // Done: later typing changes nothing and the file is not written again.
    std::filesystem::remove("data/score.v3d");
    Type("more\r");
    EXPECT_STREQ(screen.entry->name, "Mia");
    EXPECT_FALSE(std::filesystem::exists("data/score.v3d"));
}

// Times beyond what a row can show keep their stored values through the screen's read and the
// save after a name; their rows show them bounded, as before.
TEST_F(HighscoreScreen, StoredTimesBeyondTheRowTextAreShownBoundedAndSavedAsStored)
{
    struct Stored
    {
        const char* name;
        int32_t h, m;
        float s;
        int glyphs; // of the row's time text
    };
    const Stored stored[] = {
        {"Ten", 10000, 0, 1.5f, 14},           // "9999:00:01,500"
        {"Big", 123456, 2, 3, 14},             // "9999:02:03,000"
        {"Max", 2147483647, 75, 59.9999f, 14}, // "9999:59:59,999"
    };
    {
        CPLHighscoreList list;
        list.Alloc(CPLHighscoreList::kSlots);
        for (int i = 0; i < 3; ++i)
            list.slots[i] = new CPLHighscoreEntry(stored[i].name, stored[i].h, stored[i].m, stored[i].s);
        ASSERT_EQ(list.SaveToFile("data\\score.v3d"), 1);
        list.Clear();
    }
    CPLHighscoreEntry result(nullptr, 0, 2, 0);
    screen.Show("T", "data\\score.v3d", &result);
    ASSERT_EQ(screen.rank, 1);
    // Title, background, the new row's name and cursor, its time, then name and time per row.
    const TDynArray<CVGuiObject*>& objects = screen.page->objects;
    ASSERT_EQ(objects.count, 4 + 9 + 10);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(stored[i].name);
        EXPECT_EQ(Quads(objects.data[6 + 2 * i]), stored[i].glyphs);
    }
    Type("Neu\r");
    ASSERT_EQ(screen.done, 1);

    CPLHighscoreList back;
    ASSERT_EQ(back.LoadFromFile("data\\score.v3d"), 1);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(stored[i].name);
        const CPLHighscoreEntry* e = back.At(i + 1);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, stored[i].name);
        EXPECT_EQ(e->hours, stored[i].h);
        EXPECT_EQ(e->minutes, stored[i].m);
        EXPECT_EQ(e->seconds, stored[i].s);
    }
    back.Clear();
}

TEST_F(HighscoreScreen, ATimeThatMissesTheTableOpensNoRowAndWritesNothing)
{
    WriteTable(10);
    const std::string before = gui_test::ReadFileBytes("data/score.v3d");
    struct Case
    {
        const char* what;
        bool withEntry;
    };
    for (const Case& c : {Case{"too slow", true}, Case{"no entry", false}})
    {
        SCOPED_TRACE(c.what);
        CPLHighscoreEntry result(nullptr, 0, 30, 0);
        screen.Show("T", "data\\score.v3d", c.withEntry ? &result : nullptr);
        EXPECT_EQ(screen.rank, -1);
        EXPECT_EQ(screen.done, 1);
        EXPECT_EQ(screen.nameText, nullptr);
        EXPECT_EQ(screen.cursor, nullptr);
        EXPECT_EQ(g_bTextInput, 0);
        EXPECT_EQ(screen.page->objects.count, 2 + 20);
        Type("abc\r");
        screen.Release();
    }
    EXPECT_EQ(gui_test::ReadFileBytes("data/score.v3d"), before);
}

TEST_F(HighscoreScreen, AFailedWriteIsLoggedAndTheRowKeepsTheName)
{
    std::filesystem::remove_all("data");
    CPLHighscoreEntry result(nullptr, 0, 2, 0);
    screen.Show("T", "data\\score.v3d", &result);
    Type("Ole\r");
    EXPECT_EQ(screen.done, 1);
    EXPECT_STREQ(screen.entry->name, "Ole");
    EXPECT_EQ(Quads(screen.nameText), 3);
    EXPECT_EQ(CountLog("FEHLER in CPLHighscoreScreen::Update: "), 1);
}

TEST_F(HighscoreScreen, WithoutItsFontTheScreenStillTakesAndStoresTheName)
{
    std::filesystem::remove("bilder/arslefnt.bmp");
    WriteTable(1);
    CPLHighscoreEntry result(nullptr, 0, 0, 1);
    screen.Show("Test Level", "data\\score.v3d", &result);
    EXPECT_EQ(screen.rank, 1);
    EXPECT_EQ(screen.nameText, nullptr);
    ASSERT_NE(screen.cursor, nullptr);
    EXPECT_EQ(screen.page->objects.count, 2); // background and cursor
    g_Timer.frameTime = 0.6f;
    Type("Kai\r");
    EXPECT_EQ(screen.done, 1);
    CPLHighscoreList back;
    ASSERT_EQ(back.LoadFromFile("data\\score.v3d"), 1);
    EXPECT_STREQ(back.At(0)->name, "Kai");
    back.Clear();
}

TEST_F(HighscoreScreen, ReleaseAndShowAgainStartFresh)
{
    CPLHighscoreEntry result(nullptr, 0, 2, 0);
    screen.Show("T", "data\\score.v3d", &result);
    Type("ab");
    screen.Show("T", "data\\score.v3d", nullptr); // shown again: the old page goes
    EXPECT_EQ(g_GuiManager.pages.count, 1);
    EXPECT_STREQ(screen.nameBuffer, "");
    screen.Release();
    EXPECT_EQ(g_GuiManager.pages.count, 0);
    EXPECT_EQ(screen.list, nullptr);
    EXPECT_EQ(screen.page, nullptr);
    EXPECT_EQ(screen.rank, -1);
    EXPECT_EQ(screen.done, 1);
    screen.Update(); // nothing to do
    screen.Release();
}
