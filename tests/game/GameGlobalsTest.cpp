// The game's globals come after the input manager whatever the link order: a game object made
// while the globals are constructed (as the level is) fetches key records that the input manager
// keeps. This file is linked before the libraries, so without a fixed order its global would be
// made first and the input manager's construction would wipe the watch list afterwards.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/InitOrder.h"
#include "game/CPLObject.h"
#include "game/PLGlobals.h"
#include "input/CVInputManager.h"
#include "input/SKeyState.h"
#include "platform/input/Keys.h"

namespace
{
struct MadeWithTheGameGlobals
{
    MadeWithTheGameGlobals()
    {
        CPLObject object;
        up = CPLObject::s_pKeyUp;
        ret = CPLObject::s_pKeyReturn;
        unbound = g_pUnboundKey;
        state = g_GameState;
    }
    SKeyState* up = nullptr;
    SKeyState* ret = nullptr;
    SKeyState* unbound = nullptr;
    int state = -1; // the game state before any game ran in this process
};
MadeWithTheGameGlobals s_early PELORA_INIT_GAME;

bool Watched(const SKeyState* key)
{
    for (int i = 0; i < g_InputManager.watchedCount; ++i)
        if (g_InputManager.watchedKeys[i] == key)
            return true;
    return false;
}
} // namespace

TEST(GameGlobals, AGameObjectMadeAmongTheGlobalsKeepsItsWatchedKeys)
{
    ASSERT_NE(s_early.up, nullptr);
    EXPECT_EQ(s_early.up, &g_InputManager.keys[dinput::Key::Up]);
    EXPECT_EQ(s_early.ret, &g_InputManager.keys[dinput::Key::Return]);
    EXPECT_EQ(s_early.up->watched, 1);
    EXPECT_TRUE(Watched(s_early.up));
    EXPECT_TRUE(Watched(s_early.ret));
}

TEST(GameGlobals, TheUnboundKeyExistsFromTheStartAndIsNeverPressed)
{
    ASSERT_NE(s_early.unbound, nullptr);
    EXPECT_EQ(s_early.unbound, g_pUnboundKey);
    const SKeyState none{};
    EXPECT_EQ(std::memcmp(g_pUnboundKey, &none, sizeof(none)), 0);
    EXPECT_EQ(s_early.state, 1); // read at start-up: a game run by an earlier test moves it on
}

TEST(GameGlobals, EveryGameObjectFetchesTheSameSixRecords)
{
    CPLObject a;
    SKeyState* const first[] = {CPLObject::s_pKeyUp,    CPLObject::s_pKeyDown,   CPLObject::s_pKeyLeft,
                                CPLObject::s_pKeyRight, CPLObject::s_pKeyEscape, CPLObject::s_pKeyReturn};
    CPLObject b;
    SKeyState* const second[] = {CPLObject::s_pKeyUp,    CPLObject::s_pKeyDown,   CPLObject::s_pKeyLeft,
                                 CPLObject::s_pKeyRight, CPLObject::s_pKeyEscape, CPLObject::s_pKeyReturn};
    const uint8_t codes[] = {dinput::Key::Up,    dinput::Key::Down,   dinput::Key::Left,
                             dinput::Key::Right, dinput::Key::Escape, dinput::Key::Return};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(first[i], second[i]);
        EXPECT_EQ(first[i], &g_InputManager.keys[codes[i]]);
    }
}
