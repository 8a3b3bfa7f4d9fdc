#pragma once
// The buffered keyboard and the mouse, as the input engine drives them: a DirectInput object that
// creates the two system devices, and devices with data format, cooperative level, buffer size,
// acquisition and buffered reads. Key events come from the window layer's keyboard sink when its
// queue is pumped (or from the test backend, TestBackend.h); nothing reads the mouse, so its
// buffer stays empty.
//
// Main thread only: the window layer calls the sink on the thread that pumps its queue.

#include "platform/wnd/Message.h" // Required for: HWND
#include <cstdint>                // Required for: int32_t, uint32_t
#include <deque>                  // Required for: std::deque

namespace dinput
{

using HRESULT = int32_t;

// Result codes with the original numeric values. Success codes are 0 or above.
namespace Result
{
constexpr HRESULT Ok = 0;
constexpr HRESULT False = 1;          // nothing to do: already acquired, not acquired
constexpr HRESULT BufferOverflow = 1; // records were returned, but events were lost before them
constexpr HRESULT NotBuffered = static_cast<HRESULT>(0x80004001u); // buffer size 0: no buffered reads
constexpr HRESULT DeviceNotReg = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT OtherAppHasPrio =
    static_cast<HRESULT>(0x80070005u); // foreground device, window without focus
constexpr HRESULT NotAcquired = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT InputLost = static_cast<HRESULT>(0x8007001Eu); // first read after the focus went
constexpr HRESULT InvalidParam = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT Acquired = static_cast<HRESULT>(0x800700AAu); // settings cannot change while acquired
constexpr HRESULT OldDirectInputVersion = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT BetaDirectInputVersion = static_cast<HRESULT>(0x80070481u);
} // namespace Result

constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

constexpr uint32_t Version = 0x0800; // the only interface version there is

enum class Guid
{
    SysKeyboard,
    SysMouse,
};

// What a device's state looks like; only the two system formats exist.
struct DataFormat
{
    uint32_t dataSize;   // bytes of the device state
    uint32_t numObjects; // keys, or axes and buttons
};
extern const DataFormat DfKeyboard; // 256 bytes, 256 keys
extern const DataFormat DfMouse;    // 16 bytes: three axes, four buttons

// Cooperative-level bits: one of Exclusive or NonExclusive, one of Foreground or Background.
namespace Discl
{
constexpr uint32_t Exclusive = 0x01;
constexpr uint32_t NonExclusive = 0x02;
constexpr uint32_t Foreground = 0x04; // acquired only while the window has the focus
constexpr uint32_t Background = 0x08;
constexpr uint32_t NoWinKey = 0x10; // accepted, no effect
} // namespace Discl

enum class Prop
{
    BufferSize = 1,
};

// How a property names its object; only the whole device.
namespace Ph
{
constexpr uint32_t Device = 0;
} // namespace Ph

struct PropHeader
{
    uint32_t size;       // of the whole property record
    uint32_t headerSize; // of this header, 16
    uint32_t obj;        // 0 for the device
    uint32_t how;        // Ph::Device
};

struct PropDword
{
    PropHeader header; // size 20
    uint32_t data;
};

// One buffered event, 20 bytes as the original record.
struct DeviceObjectData
{
    uint32_t ofs;       // keyboard: the key code (Keys.h)
    uint32_t data;      // keyboard: 0x80 for a key-down event, 0 for a key-up event
    uint32_t timeStamp; // milliseconds
    uint32_t sequence;  // increases across all devices
    uint32_t appData;   // always 0
};
static_assert(sizeof(DeviceObjectData) == 20);

constexpr uint32_t kKeyDownBit = 0x80;

class Device
{
public:
    // Null, or a format other than DfKeyboard and DfMouse: InvalidParam. Acquired while acquired.
    HRESULT SetDataFormat(const DataFormat* format);
    // Foreground needs a window. InvalidParam for a bad combination, Acquired while acquired.
    HRESULT SetCooperativeLevel(wnd::HWND hwnd, uint32_t flags);
    // BufferSize with a PropDword (sizes 20 and 16, object 0, Ph::Device). The buffer holds at most
    // that many events; the next one is lost and flags an overflow. Size 0: no buffered reads.
    HRESULT SetProperty(Prop prop, const PropHeader* header);

    // Ok; False when already acquired; OtherAppHasPrio for a foreground device while the window
    // lacks the focus; InvalidParam without a data format. Starts with an empty buffer.
    HRESULT Acquire();
    // Ok, or False when not acquired. Empties the buffer.
    HRESULT Unacquire();

    // Moves up to *count of the oldest buffered events into `records` and sets *count to the number
    // moved. Ok, or BufferOverflow when events were lost since the last read (the flag is then
    // cleared). Once after the focus went: InputLost; then NotAcquired until acquired again; both
    // with *count 0. recordSize must be 20, flags 0.
    HRESULT GetDeviceData(uint32_t recordSize, DeviceObjectData* records, uint32_t* count, uint32_t flags);

    // The remaining references; the device is gone at 0 (unacquired first).
    uint32_t AddRef();
    uint32_t Release();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    friend class DirectInput8;
    friend struct DeviceList;
    explicit Device(Guid kind);
    ~Device();
    void AddEvent(uint32_t code, bool down, uint32_t timeStamp, uint32_t sequence);
    void LoseFocus();

    Guid kind;
    const DataFormat* format = nullptr;
    wnd::HWND hwnd = nullptr;
    uint32_t coopFlags = Discl::NonExclusive | Discl::Background;
    uint32_t bufferSize = 0;
    uint32_t refCount = 1;
    bool acquired = false;
    bool lost = false;                   // the focus went while acquired; the next read reports it
    bool overflow = false;               // events were lost since the last read
    std::deque<DeviceObjectData> events; // oldest first; grows only with events
};

class DirectInput8
{
public:
    // Only the two system devices; no outer object.
    HRESULT CreateDevice(Guid guid, Device** device, void* outer);
    uint32_t AddRef();
    uint32_t Release();

    DirectInput8() = default;
    DirectInput8(const DirectInput8&) = delete;
    DirectInput8& operator=(const DirectInput8&) = delete;

private:
    uint32_t refCount = 1;
};

// The instance handle is kept by the original only for its own use; it may be null here.
// Version must be Version; no outer object.
HRESULT DirectInput8Create(void* instance, uint32_t version, DirectInput8** out, void* outer);

// Where key events and the focus come from, chosen at start-up before any device exists: the
// window layer's keyboard sink and focus (default; whichever backend the window layer runs), or
// the test backend (TestBackend.h). False while devices exist.
enum class Backend
{
    Window,
    Test,
};
bool SelectBackend(Backend backend);
Backend GetBackend();

} // namespace dinput
