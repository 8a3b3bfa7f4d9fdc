#pragma once
// The game's screens on the recording device: the GUI fixture with the game's font file in place,
// the frame time and typed text reset, and key presses put straight into the key records.

#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "input/CVInputManager.h"
#include "input/SKeyState.h"
#include "tests/engine/gui/GuiTestSupport.h"

namespace game_test
{

class GameGuiTest : public gui_test::GuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(gui_test::GuiTest::SetUp());
        gui_test::WriteFileBytes("bilder/arslefnt.bmp", gui_test::SheetBmp());
        g_Timer.frameTime = 0;
        g_bTextInput = 0;
        g_nTextInput = 0;
        g_InputManager.ReleaseAllKeys();
        g_InputManager.ClearEdges();
    }

    void TearDown() override
    {
        g_bTextInput = 0;
        g_nTextInput = 0;
        gui_test::GuiTest::TearDown();
    }

    // One frame in which `key` was pressed (null: none).
    static void Press(SKeyState* key)
    {
        g_InputManager.ClearEdges();
        if (key)
        {
            key->pressed = 1;
            key->down = 1;
        }
    }

    // Counts the GUI objects of `page` that are shown.
    static int Visible(const CVGuiPage* page)
    {
        int n = 0;
        for (int i = 0; i < page->objects.count; ++i)
            n += page->objects.data[i]->visible ? 1 : 0;
        return n;
    }
};

} // namespace game_test
