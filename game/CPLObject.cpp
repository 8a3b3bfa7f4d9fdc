// CPLObject: fetches the menu keys for every game object.

#include "game/CPLObject.h"

#include "input/CVInputManager.h" // Required for: g_InputManager
#include "platform/input/Keys.h"  // Required for: dinput::Key

// Null until the first game object is constructed. Code reading them earlier gets null.
SKeyState* CPLObject::s_pKeyUp = nullptr;
SKeyState* CPLObject::s_pKeyDown = nullptr;
SKeyState* CPLObject::s_pKeyLeft = nullptr;
SKeyState* CPLObject::s_pKeyRight = nullptr;
SKeyState* CPLObject::s_pKeyEscape = nullptr;
SKeyState* CPLObject::s_pKeyReturn = nullptr;

// As a base-class constructor this runs before any derived constructor's body, so the keys are set
// by the time a game object's own initialisation reads them.
CPLObject::CPLObject()
{
    using namespace dinput;
    s_pKeyDown = g_InputManager.GetKey(Key::Down);
    s_pKeyUp = g_InputManager.GetKey(Key::Up);
    s_pKeyLeft = g_InputManager.GetKey(Key::Left);
    s_pKeyRight = g_InputManager.GetKey(Key::Right);
    s_pKeyEscape = g_InputManager.GetKey(Key::Escape);
    s_pKeyReturn = g_InputManager.GetKey(Key::Return);
}

CPLObject::~CPLObject() = default;
