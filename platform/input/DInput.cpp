// The devices and their buffers. Events reach only acquired devices; a foreground device loses
// its acquisition with the focus and reports that once with InputLost.

#include "platform/input/DInput.h"

#include "platform/input/DeviceList.h" // Required for: DeviceList
#include "platform/input/Keys.h"       // Required for: KeyFromSdlScancode()
#include "platform/wnd/KeyboardSink.h" // Required for: wnd::SetKeyboardSink(), wnd::AddFocusListener()

#include <SDL2/SDL_timer.h> // Required for: SDL_GetTicks()
#include <algorithm>        // Required for: std::find(), std::min()
#include <vector>           // Required for: std::vector

namespace dinput
{

// SetDataFormat compares the pointer against these two objects, so only they are accepted; a copy
// with the same fields is rejected.
const DataFormat DfKeyboard = {256, 256};
const DataFormat DfMouse = {16, 7};

// HasFocus reads this only under Backend::Test, and DeliverFocus writes it only then.
// SelectBackend resets it to true.
bool g_testFocus = true;

namespace
{

Backend g_backend = Backend::Window;
// Shared by all devices. Each key delivery increments it once.
uint32_t g_sequence = 0;

// Every live Device in creation order. The constructor adds a device and the destructor removes
// it, so the list is empty exactly when no device exists.
std::vector<Device*>& Devices()
{
    static std::vector<Device*> devices; // built on first use, whatever the order of the globals
    return devices;
}

// The context pointer passed at registration is null and is ignored.
void OnWindowKey(void*, const wnd::KeyEvent& event)
{
    DeviceList::DeliverSdlKey(event);
}
void OnWindowFocus(void*, bool focused)
{
    DeviceList::DeliverFocus(focused);
}

} // namespace

// ---- backend ----

bool SelectBackend(Backend backend)
{
    // The backend can change only while no device exists, because the first Add hooked the window
    // layer according to the backend in force then.
    if (!Devices().empty())
        return false;
    g_backend = backend;
    g_testFocus = true;
    return true;
}

Backend GetBackend()
{
    return g_backend;
}

void DeviceList::Add(Device* device)
{
    std::vector<Device*>& devices = Devices();
    // Only the first device under the window backend registers the sink and focus listener; later
    // devices share them.
    if (devices.empty() && g_backend == Backend::Window)
    {
        wnd::SetKeyboardSink(&OnWindowKey, nullptr);
        wnd::AddFocusListener(&OnWindowFocus, nullptr);
    }
    devices.push_back(device);
}

void DeviceList::Remove(Device* device)
{
    std::vector<Device*>& devices = Devices();
    // A pointer that is not in the list changes nothing.
    auto it = std::find(devices.begin(), devices.end(), device);
    if (it == devices.end())
        return;
    devices.erase(it);
    // Removing the last device unhooks the window layer.
    if (devices.empty() && g_backend == Backend::Window)
    {
        wnd::SetKeyboardSink(nullptr, nullptr);
        wnd::RemoveFocusListener(&OnWindowFocus, nullptr);
    }
}

void DeviceList::DeliverKey(uint8_t code, bool down)
{
    // Code 0 is dropped before the counter moves, so it uses no sequence number.
    if (code == 0)
        return;
    // There is one time stamp and one sequence number per delivery, shared by every keyboard. With
    // g_sequence at 41, two keyboards both record sequence 42. Mice get nothing here.
    const uint32_t time = SDL_GetTicks();
    const uint32_t sequence = ++g_sequence;
    for (Device* device : Devices())
        if (device->kind == Guid::SysKeyboard)
            device->AddEvent(code, down, time, sequence);
}

void DeviceList::DeliverSdlKey(const wnd::KeyEvent& event)
{
    // The original reports a held key once; the window system's repeats are not key events.
    if (event.repeat)
        return;
    DeliverKey(KeyFromSdlScancode(event.sdlScancode), event.down);
}

void DeviceList::DeliverFocus(bool focused)
{
    // Under the test backend the reported focus decides whether a later Acquire of a foreground
    // device succeeds.
    if (g_backend == Backend::Test)
        g_testFocus = focused;
    // Regaining focus changes no device; only a loss does.
    if (focused)
        return; // the owner acquires again
    for (Device* device : Devices())
        device->LoseFocus();
}

void DeviceList::LoseEvents()
{
    // Flags an overflow without touching the buffer, so the next read returns whatever events
    // remain, with BufferOverflow.
    for (Device* device : Devices())
        if (device->kind == Guid::SysKeyboard && device->acquired && device->bufferSize > 0)
            device->overflow = true;
}

bool DeviceList::HasFocus()
{
    return g_backend == Backend::Test ? g_testFocus : wnd::HasFocus();
}

// ---- Device ----

Device::Device(Guid kind) : kind(kind)
{
    // Creating the first device may hook the window callbacks, as Add does.
    DeviceList::Add(this);
}

Device::~Device()
{
    DeviceList::Remove(this);
}

HRESULT Device::SetDataFormat(const DataFormat* newFormat)
{
    if (newFormat != &DfKeyboard && newFormat != &DfMouse)
        return Result::InvalidParam;
    // Arguments are checked first, so a bad format gives InvalidParam even while the device is
    // acquired.
    if (acquired)
        return Result::Acquired;
    format = newFormat;
    return Result::Ok;
}

HRESULT Device::SetCooperativeLevel(wnd::HWND window, uint32_t flags)
{
    // Exactly one bit of each pair must be set. NonExclusive|Foreground (0x06) passes;
    // Exclusive|NonExclusive|Foreground fails because share is 0x03.
    const uint32_t known =
        Discl::Exclusive | Discl::NonExclusive | Discl::Foreground | Discl::Background | Discl::NoWinKey;
    const uint32_t share = flags & (Discl::Exclusive | Discl::NonExclusive);
    const uint32_t when = flags & (Discl::Foreground | Discl::Background);
    if ((flags & ~known) != 0 || share == 0 || share == (Discl::Exclusive | Discl::NonExclusive) ||
        when == 0 || when == (Discl::Foreground | Discl::Background))
        return Result::InvalidParam;
    // Background accepts a null window.
    if ((flags & Discl::Foreground) != 0 && window == nullptr)
        return Result::InvalidParam;
    if (acquired)
        return Result::Acquired;
    hwnd = window;
    coopFlags = flags;
    return Result::Ok;
}

HRESULT Device::SetProperty(Prop prop, const PropHeader* header)
{
    if (prop != Prop::BufferSize || header == nullptr || header->size != sizeof(PropDword) ||
        header->headerSize != sizeof(PropHeader) || header->obj != 0 || header->how != Ph::Device)
        return Result::InvalidParam;
    if (acquired)
        return Result::Acquired;
    // The header was checked to have the size of a PropDword, so it can be read as the PropDword
    // it begins.
    bufferSize = reinterpret_cast<const PropDword*>(header)->data;
    return Result::Ok;
}

HRESULT Device::Acquire()
{
    // The cooperative level and buffer size have defaults (NonExclusive|Background, 0); the format
    // does not.
    if (format == nullptr)
        return Result::InvalidParam;
    if (acquired)
        return Result::False;
    // Background devices acquire whether or not the window has the focus.
    if ((coopFlags & Discl::Foreground) != 0 && !DeviceList::HasFocus())
        return Result::OtherAppHasPrio;
    // Clears the pending InputLost, the overflow flag and stale events, so an immediate read
    // returns Ok with no records.
    acquired = true;
    lost = false;
    overflow = false;
    events.clear();
    return Result::Ok;
}

HRESULT Device::Unacquire()
{
    // This is cleared even when not acquired. An Unacquire after a focus loss returns False but
    // also discards the pending InputLost.
    lost = false;
    if (!acquired)
        return Result::False;
    acquired = false;
    overflow = false;
    events.clear();
    return Result::Ok;
}

HRESULT Device::GetDeviceData(uint32_t recordSize, DeviceObjectData* records, uint32_t* count, uint32_t flags)
{
    if (recordSize != sizeof(DeviceObjectData) || records == nullptr || count == nullptr || flags != 0)
        return Result::InvalidParam;
    // NotBuffered is checked before the lost and acquired states, so an unbuffered device never
    // reports InputLost.
    if (bufferSize == 0)
    {
        *count = 0;
        return Result::NotBuffered;
    }
    if (lost)
    {
        // Reported once; later reads give NotAcquired until Acquire.
        lost = false;
        *count = 0;
        return Result::InputLost;
    }
    if (!acquired)
    {
        *count = 0;
        return Result::NotAcquired;
    }
    // With *count 10 and 3 events buffered, 3 records move and *count becomes 3. With *count 0,
    // nothing moves, but a pending overflow is still reported and cleared.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*count, events.size()));
    for (uint32_t i = 0; i < n; ++i)
    {
        records[i] = events.front();
        events.pop_front();
    }
    *count = n;
    if (overflow)
    {
        overflow = false;
        return Result::BufferOverflow;
    }
    return Result::Ok;
}

void Device::AddEvent(uint32_t code, bool down, uint32_t timeStamp, uint32_t sequence)
{
    // Unacquired or unbuffered devices drop events without flagging an overflow.
    if (!acquired || bufferSize == 0)
        return;
    // The buffer holds `bufferSize` events; the next one is lost.
    if (events.size() >= bufferSize)
    {
        // With bufferSize 4 and four events queued, a fifth is dropped and the four queued events
        // stay.
        overflow = true;
        return;
    }
    // data holds 0x80 for key-down and 0 for key-up. appData is 0.
    events.push_back({code, down ? kKeyDownBit : 0u, timeStamp, sequence, 0});
}

void Device::LoseFocus()
{
    // Background devices keep their acquisition when the focus goes.
    if (!acquired || (coopFlags & Discl::Foreground) == 0)
        return;
    acquired = false;
    lost = true;
    overflow = false;
    events.clear();
}

uint32_t Device::AddRef()
{
    return ++refCount;
}

uint32_t Device::Release()
{
    const uint32_t left = --refCount;
    // Deleting runs the destructor, which takes the device out of the list that key delivery
    // walks.
    if (left == 0)
        delete this;
    return left;
}

// ---- DirectInput8 ----

HRESULT DirectInput8::CreateDevice(Guid guid, Device** device, void* outer)
{
    if (device == nullptr)
        return Result::InvalidParam;
    *device = nullptr;
    // *device was already nulled, so every failure after the null check leaves it null.
    if (outer != nullptr || (guid != Guid::SysKeyboard && guid != Guid::SysMouse))
        return Result::InvalidParam;
    *device = new Device(guid);
    return Result::Ok;
}

uint32_t DirectInput8::AddRef()
{
    return ++refCount;
}

uint32_t DirectInput8::Release()
{
    const uint32_t left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectInput8Create(void* instance, uint32_t version, DirectInput8** out, void* outer)
{
    if (out == nullptr)
        return Result::InvalidParam;
    *out = nullptr;
    if (outer != nullptr)
        return Result::InvalidParam;
    // Only the exact version is accepted; lower and higher versions get different codes.
    if (version < Version)
        return Result::OldDirectInputVersion;
    if (version > Version)
        return Result::BetaDirectInputVersion;
    *out = new DirectInput8();
    return Result::Ok;
}

} // namespace dinput
