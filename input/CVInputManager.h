#pragma once
// CVInputManager: turns the buffered keyboard into one SKeyState per key. A key takes part once
// somebody has asked for it (GetKey): only watched keys get their events applied and their edges
// cleared. One global object, g_InputManager; the game starts it with Init, calls Update first in
// every game update and stops it with Release. A mouse is created and acquired too; nothing reads it.
//
// The DirectInput objects are held once per process (static members), shared by any instance.
// Main thread only.

#include "input/CVInputBase.h"     // Required for: CVInputBase
#include "input/SKeyState.h"       // Required for: SKeyState
#include "platform/input/DInput.h" // Required for: dinput::DirectInput8, dinput::Device, dinput::HRESULT
#include <cstdint>                 // Required for: int32_t, uint32_t

struct SLogFile;

class CVInputManager : public CVInputBase
{
public:
    CVInputManager();
    // Releases nothing: the game calls Release at shutdown.
    ~CVInputManager() override;
    CVInputManager(const CVInputManager&) = delete;
    CVInputManager& operator=(const CVInputManager&) = delete;

    // 1 on success. `log`: the record to share with g_InputLog; null opens "vokInputLog.txt".
    // A second Init without Release logs and returns 0. Failures leave what was created until
    // Release; the manager then runs without keyboard input.
    int Init(void* hInstance, wnd::HWND hWnd, SLogFile* log, int keyboardBufferSize, int mouseBufferSize);

    // Clears the previous update's edges and applies up to 8 keyboard events. 0 only when the
    // keyboard cannot be acquired because another application has the focus, else 1. Without a
    // keyboard (failed Init, after Release) it does nothing.
    int Update();

    // Watches the key and returns its record; null for codes outside 0..255. Works before Init.
    SKeyState* GetKey(int keyCode);
    // Nothing for null or a record already watched.
    void WatchKey(SKeyState* key);
    // Every key that is down shows `released` once; `pressed` and `down` become 0.
    void ReleaseAllKeys();
    // Watched keys: `pressed` ends for a held key, `released` for the others.
    void ClearEdges();

    // Unacquires and releases the devices, frees the buffers and the watch list, sets every key
    // record back to zero and gives back the input log's share. The manager must not be updated
    // again before the next Init.
    void Release();

    // The read asks for this many records per update.
    static constexpr uint32_t kEventsPerRead = 8;

    int32_t keyboardBufferSize = 0; // as given to Init
    int32_t mouseBufferSize = 0;
    SKeyState keys[256] = {}; // indexed by key code (platform/input/Keys.h)
    SKeyState** watchedKeys = nullptr;
    int32_t watchedCount = 0;
    dinput::DeviceObjectData* keyboardEvents = nullptr; // at least kEventsPerRead records
    dinput::DeviceObjectData* mouseEvents = nullptr;    // allocated, never read

    static dinput::DirectInput8* s_pDirectInput;
    static dinput::Device* s_pKeyboard;
    static dinput::Device* s_pMouse;
    static void* s_hInstance;
    static wnd::HWND s_hWnd;
    static dinput::HRESULT s_lastResult; // of the last keyboard read or acquire
    static uint32_t s_eventCount;        // records asked for and returned by the keyboard read
};

extern CVInputManager g_InputManager;
