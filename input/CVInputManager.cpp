// The input manager: start-up of the keyboard and mouse, the per-update read and the key records.

#include "input/CVInputManager.h"

#include "foundation/CVLog.h"      // Required for: g_InputLog, SLogFile
#include "foundation/TDynArray.h"  // Required for: DynArrayInsertAfter()
#include "platform/os/BuildInfo.h" // Required for: os::kBuildDate, os::kBuildTime

#include <algorithm> // Required for: std::max()

dinput::DirectInput8* CVInputManager::s_pDirectInput = nullptr;
dinput::Device* CVInputManager::s_pKeyboard = nullptr;
dinput::Device* CVInputManager::s_pMouse = nullptr;
void* CVInputManager::s_hInstance = nullptr;
wnd::HWND CVInputManager::s_hWnd = nullptr;
dinput::HRESULT CVInputManager::s_lastResult = 0;
uint32_t CVInputManager::s_eventCount = 0;

namespace
{

// Data format, cooperative level and buffer size of one device. False when the buffer size
// could not be set; the other two results do not matter to the manager.
bool SetUpDevice(dinput::Device* device, const dinput::DataFormat* format, wnd::HWND hWnd, int bufferSize)
{
    device->SetDataFormat(format);
    device->SetCooperativeLevel(hWnd, dinput::Discl::NonExclusive | dinput::Discl::Foreground);
    dinput::PropDword prop = {};
    prop.header.size = sizeof(dinput::PropDword);
    prop.header.headerSize = sizeof(dinput::PropHeader);
    prop.header.obj = 0;
    prop.header.how = dinput::Ph::Device;
    prop.data = static_cast<uint32_t>(bufferSize);
    return !dinput::Failed(device->SetProperty(dinput::Prop::BufferSize, &prop.header));
}

} // namespace

CVInputManager::CVInputManager() = default;

CVInputManager::~CVInputManager() = default;

int CVInputManager::Init(void* hInstance, wnd::HWND hWnd, SLogFile* log, int keyboardBufferSize,
                         int mouseBufferSize)
{
    s_hInstance = hInstance;
    s_hWnd = hWnd;
    this->keyboardBufferSize = keyboardBufferSize;
    this->mouseBufferSize = mouseBufferSize;
    // A repeated Init replaces the buffers instead of leaking them. The keyboard buffer always
    // holds one full read, whatever size was asked for.
    delete[] keyboardEvents;
    delete[] mouseEvents;
    keyboardEvents =
        new dinput::DeviceObjectData[std::max<size_t>(kEventsPerRead, std::max(keyboardBufferSize, 0))];
    mouseEvents = mouseBufferSize > 0 ? new dinput::DeviceObjectData[mouseBufferSize] : nullptr;

    if (log != nullptr)
        g_InputLog.Attach(log);
    else
        g_InputLog.Open("vokInputLog.txt");
    g_InputLog.Printf("Starting vokInput-Engine, Version: %s %s Release", os::kBuildDate, os::kBuildTime);

    if (s_pDirectInput != nullptr)
    {
        g_InputLog.Print("CVInputManager::Init(): DirectInput bereits initialisiert!");
        return 0;
    }
    if (dinput::Failed(dinput::DirectInput8Create(hInstance, dinput::Version, &s_pDirectInput, nullptr)))
    {
        s_pDirectInput = nullptr;
        g_InputLog.Print("CVInputManager::Init(): DirectInput konnte nicht initialisiert werden!");
        return 0;
    }
    if (dinput::Failed(s_pDirectInput->CreateDevice(dinput::Guid::SysKeyboard, &s_pKeyboard, nullptr)))
    {
        s_pKeyboard = nullptr;
        g_InputLog.Print("CVInputManager::Init(): Keyboard konnte nicht initialisiert werden!");
        return 0;
    }
    if (dinput::Failed(s_pDirectInput->CreateDevice(dinput::Guid::SysMouse, &s_pMouse, nullptr)))
    {
        s_pMouse = nullptr;
        g_InputLog.Print("CVInputManager::Init(): Maus konnte nicht initialisiert werden!");
        return 0;
    }

    if (!SetUpDevice(s_pKeyboard, &dinput::DfKeyboard, hWnd, keyboardBufferSize))
    {
        g_InputLog.Print("CVInputManager::Init(): keyboard->Setprop() failed!");
        return 0;
    }
    s_pKeyboard->Acquire(); // without the focus now, the first update acquires again

    if (!SetUpDevice(s_pMouse, &dinput::DfMouse, hWnd, mouseBufferSize))
    {
        g_InputLog.Print("CVInputManager::Init(): mouse->Setprop() failed!");
        return 0;
    }
    s_pMouse->Acquire();
    return 1;
}

int CVInputManager::Update()
{
    if (s_pKeyboard == nullptr)
        return 1;

    ClearEdges();

    if (s_lastResult == dinput::Result::OtherAppHasPrio)
    {
        s_lastResult = s_pKeyboard->Acquire();
        if (s_lastResult == dinput::Result::OtherAppHasPrio)
            return 0;
    }

    s_eventCount = kEventsPerRead;
    s_lastResult =
        s_pKeyboard->GetDeviceData(sizeof(dinput::DeviceObjectData), keyboardEvents, &s_eventCount, 0);
    if (s_lastResult != dinput::Result::Ok)
    {
        // Overflow, lost input, not acquired: the state of the keys is unknown, so none stays down.
        // The records of an overflowed read are not applied.
        if (s_lastResult == dinput::Result::BufferOverflow)
            g_InputLog.Print("vokInput WARNUNG: Keyboard Buffer overflow!");
        s_lastResult = s_pKeyboard->Acquire();
        ReleaseAllKeys();
        return 1;
    }

    // In order, so that the last event of a key decides.
    for (uint32_t i = 0; i < s_eventCount && i < kEventsPerRead; ++i)
    {
        const dinput::DeviceObjectData& record = keyboardEvents[i];
        if (record.ofs >= 256)
            continue;
        SKeyState& key = keys[record.ofs];
        if (!key.watched)
            continue;
        const uint8_t down = (record.data & dinput::kKeyDownBit) != 0 ? 1 : 0;
        key.down = down;
        key.pressed = down;
        key.released = down ^ 1;
    }
    return 1;
}

SKeyState* CVInputManager::GetKey(int keyCode)
{
    if (keyCode < 0 || keyCode >= 256)
        return nullptr;
    SKeyState* key = &keys[keyCode];
    WatchKey(key);
    return key;
}

void CVInputManager::WatchKey(SKeyState* key)
{
    if (key == nullptr || key->watched)
        return;
    key->watched = 1;
    DynArrayInsertAfter(watchedKeys, watchedCount, watchedCount - 1, key);
    ++watchedCount;
}

void CVInputManager::ReleaseAllKeys()
{
    for (SKeyState& key : keys)
    {
        if (key.down)
            key.released = 1;
        key.pressed = 0;
        key.down = 0;
    }
}

void CVInputManager::ClearEdges()
{
    for (int i = 0; i < watchedCount; ++i)
    {
        SKeyState* key = watchedKeys[i];
        if (key->down)
            key->pressed = 0;
        else
            key->released = 0;
    }
}

void CVInputManager::Release()
{
    if (s_pKeyboard != nullptr)
        s_pKeyboard->Unacquire();
    if (s_pMouse != nullptr)
        s_pMouse->Unacquire();
    if (s_pKeyboard != nullptr)
        s_pKeyboard->Release();
    s_pKeyboard = nullptr;
    if (s_pMouse != nullptr)
        s_pMouse->Release();
    s_pMouse = nullptr;
    if (s_pDirectInput != nullptr)
        s_pDirectInput->Release();
    s_pDirectInput = nullptr;

    delete[] keyboardEvents;
    keyboardEvents = nullptr;
    delete[] mouseEvents;
    mouseEvents = nullptr;
    delete[] watchedKeys;
    watchedKeys = nullptr;
    watchedCount = 0;
    // The records go back to their state at construction. With the watch list gone no record is
    // watched, so a later start watches them afresh (a record left marked would never be put on
    // the new list, and its edges would never end); and with the keyboard gone no key is known to
    // be held (a key held now would stay down through the next start, its release never read).
    for (SKeyState& key : keys)
        key = SKeyState{};

    g_InputLog.Close();
}
