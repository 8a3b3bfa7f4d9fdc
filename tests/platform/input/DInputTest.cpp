// The input layer on its test backend: acquisition and focus, buffered reads, overflow, the
// refusal of bad calls, and the key table.

#include "platform/input/DInput.h"
#include "platform/input/Keys.h"
#include "platform/input/TestBackend.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace dinput;

namespace
{

// Returns the address of a function-local static, so every call yields the same non-null handle;
// the bad-call test shows that a null handle is refused for foreground cooperation and accepted
// for background.
wnd::HWND FakeWindow()
{
    static int dummy;
    return reinterpret_cast<wnd::HWND>(&dummy);
}

// Builds a buffer-size property whose header gives the whole struct size, the header size, object
// 0 and Ph::Device, with the record count as data; BadCallsAreRefused changes each of the four
// header fields in turn and each change is refused.
PropDword BufferSizeProp(uint32_t size)
{
    PropDword prop = {};
    prop.header = {sizeof(PropDword), sizeof(PropHeader), 0, Ph::Device};
    prop.data = size;
    return prop;
}

class DInputTest : public ::testing::Test
{
protected:
    // Selects the test backend, then creates the root object and one foreground keyboard with an
    // 8-record buffer, acquired so that the tests can inject events and read them through
    // `keyboard` at once.
    void SetUp() override
    {
        ASSERT_TRUE(SelectBackend(Backend::Test));
        ASSERT_EQ(DirectInput8Create(nullptr, Version, &di, nullptr), Result::Ok);
        keyboard = MakeKeyboard(8, Discl::NonExclusive | Discl::Foreground);
        ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    }

    // Releases each device listed in `made`, then the root object; switching back to the window
    // backend fails while any device exists (see TheLastReleaseRemovesTheDevice), so the final
    // check catches a device left alive by a test.
    void TearDown() override
    {
        for (Device* device : made)
            device->Release();
        di->Release();
        EXPECT_TRUE(SelectBackend(Backend::Window)); // every device is gone
    }

    // Runs the setup steps in order (create, data format, cooperative level, buffer size) and
    // leaves the device unacquired for the caller; EXPECT is used because gtest's ASSERT macros
    // can only appear in functions returning void.
    Device* MakeKeyboard(uint32_t bufferSize, uint32_t coop)
    {
        Device* device = nullptr;
        EXPECT_EQ(di->CreateDevice(Guid::SysKeyboard, &device, nullptr), Result::Ok);
        // Recorded straight after creation so that TearDown releases the device even if a later
        // step fails.
        made.push_back(device);
        EXPECT_EQ(device->SetDataFormat(&DfKeyboard), Result::Ok);
        EXPECT_EQ(device->SetCooperativeLevel(FakeWindow(), coop), Result::Ok);
        PropDword prop = BufferSizeProp(bufferSize);
        EXPECT_EQ(device->SetProperty(Prop::BufferSize, &prop.header), Result::Ok);
        return device;
    }

    // Reads up to `max` records; the result code goes to `hr`.
    std::vector<DeviceObjectData> Read(Device* device, HRESULT& hr, uint32_t max = 8)
    {
        std::vector<DeviceObjectData> records(max);
        uint32_t count = max;
        hr = device->GetDeviceData(sizeof(DeviceObjectData), records.data(), &count, 0);
        // GetDeviceData takes `count` as the capacity and rewrites it with the number of records
        // filled, so the vector is trimmed to the records that arrived; asking for 2 when 5 are
        // buffered leaves 2.
        records.resize(count);
        return records;
    }

    DirectInput8* di = nullptr;
    Device* keyboard = nullptr;
    // Each device made for the current test; a test that releases one by hand must remove it from
    // here first, or TearDown releases it a second time.
    std::vector<Device*> made;
};

// A press reads back as data 0x80 and a release as 0, in injection order and with rising sequence
// numbers; a drained buffer reads as empty with Ok, not as an error.
TEST_F(DInputTest, TransitionsArriveInOrderWithTheDownBit)
{
    test::Key(Key::Up, true);
    test::Key(Key::A, true);
    test::Key(Key::Up, false);
    HRESULT hr;
    std::vector<DeviceObjectData> records = Read(keyboard, hr);
    EXPECT_EQ(hr, Result::Ok);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].ofs, Key::Up);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[1].ofs, Key::A);
    EXPECT_EQ(records[1].data, 0x80u);
    EXPECT_EQ(records[2].ofs, Key::Up);
    EXPECT_EQ(records[2].data, 0u);
    EXPECT_LT(records[0].sequence, records[1].sequence);
    EXPECT_LT(records[1].sequence, records[2].sequence);

    EXPECT_TRUE(Read(keyboard, hr).empty());
    EXPECT_EQ(hr, Result::Ok);
}

TEST_F(DInputTest, AReadTakesAtMostTheCountAskedForAndLeavesTheRest)
{
    // i = 0..4 gives down, up, down, up, down; the first read takes events 0 and 1, so the rest
    // begins with event 2, a press.
    for (int i = 0; i < 5; ++i)
        test::Key(Key::W, i % 2 == 0);
    HRESULT hr;
    EXPECT_EQ(Read(keyboard, hr, 2).size(), 2u);
    EXPECT_EQ(hr, Result::Ok);
    std::vector<DeviceObjectData> rest = Read(keyboard, hr);
    EXPECT_EQ(hr, Result::Ok);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].data, 0x80u); // the third event
}

// The third field of each event marks an auto-repeat; of four events only two records remain,
// because the repeat is dropped and KP_00 maps to code 0 (see KeyTable), which yields no record.
TEST_F(DInputTest, WindowLayerEventsAreMappedAndRepeatsDropped)
{
    test::SdlKey({SDL_SCANCODE_UP, true, false});
    test::SdlKey({SDL_SCANCODE_UP, true, true});     // auto-repeat of the held key
    test::SdlKey({SDL_SCANCODE_KP_00, true, false}); // no code on the original keyboard
    test::SdlKey({SDL_SCANCODE_UP, false, false});
    HRESULT hr;
    std::vector<DeviceObjectData> records = Read(keyboard, hr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].ofs, Key::Up);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[1].ofs, Key::Up);
    EXPECT_EQ(records[1].data, 0u);
}

TEST_F(DInputTest, OverflowKeepsSizeEventsAndIsReportedOnce)
{
    // Both keyboards are acquired and each keeps its own copy of every injected event, so the same
    // calls fill the 4-record and the 8-record buffer.
    Device* small = MakeKeyboard(4, Discl::NonExclusive | Discl::Foreground);
    ASSERT_EQ(small->Acquire(), Result::Ok);
    // Four fit.
    for (uint8_t code : {Key::A, Key::S, Key::D, Key::W})
        test::Key(code, true);
    HRESULT hr;
    EXPECT_EQ(Read(small, hr).size(), 4u);
    EXPECT_EQ(hr, Result::Ok);
    // Draining the main keyboard empties its eight slots, so the five releases below fit it
    // without loss.
    EXPECT_EQ(Read(keyboard, hr).size(), 4u);

    // A fifth is lost; the first four stay.
    for (uint8_t code : {Key::A, Key::S, Key::D, Key::W, Key::Up})
        test::Key(code, false);
    // The small buffer kept the four oldest releases (A to W) and dropped the fifth (Up); the read
    // that returns them carries BufferOverflow, and that read clears the flag, so the next one
    // reports Ok.
    std::vector<DeviceObjectData> records = Read(small, hr);
    EXPECT_EQ(hr, Result::BufferOverflow);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].ofs, Key::A);
    EXPECT_EQ(records[3].ofs, Key::W);
    EXPECT_TRUE(Read(small, hr).empty());
    EXPECT_EQ(hr, Result::Ok);

    // The larger buffer of the other keyboard lost nothing.
    EXPECT_EQ(Read(keyboard, hr).size(), 5u);
    EXPECT_EQ(hr, Result::Ok);
}

// LoseEvents raises the overflow flag without removing the record already buffered: the read
// returns the Escape press together with BufferOverflow, and the following read is back to Ok.
TEST_F(DInputTest, InjectedLossIsReportedWithTheRecordsThatRemain)
{
    test::Key(Key::Escape, true);
    test::LoseEvents();
    HRESULT hr;
    EXPECT_EQ(Read(keyboard, hr).size(), 1u);
    EXPECT_EQ(hr, Result::BufferOverflow);
    Read(keyboard, hr);
    EXPECT_EQ(hr, Result::Ok);
}

// Acquiring an acquired device and unacquiring an unacquired one return False rather than an
// error; without the focus a foreground device is refused with OtherAppHasPrio while a background
// one acquires, and once the focus returns the keyboard, left unacquired, acquires again.
TEST_F(DInputTest, AcquireResults)
{
    EXPECT_EQ(keyboard->Acquire(), Result::False); // already acquired
    EXPECT_EQ(keyboard->Unacquire(), Result::Ok);
    EXPECT_EQ(keyboard->Unacquire(), Result::False);

    test::SetFocus(false);
    EXPECT_EQ(keyboard->Acquire(), Result::OtherAppHasPrio);
    Device* background = MakeKeyboard(8, Discl::NonExclusive | Discl::Background);
    EXPECT_EQ(background->Acquire(), Result::Ok); // the focus does not matter to it
    test::SetFocus(true);
    EXPECT_EQ(keyboard->Acquire(), Result::Ok);
}

// The Up press is buffered in both devices before the focus goes; the foreground keyboard loses it
// and is unacquired, while the background keyboard keeps Up and also receives Down.
TEST_F(DInputTest, FocusLossLosesTheInputOnceThenTheDeviceIsNotAcquired)
{
    Device* background = MakeKeyboard(8, Discl::NonExclusive | Discl::Background);
    ASSERT_EQ(background->Acquire(), Result::Ok);
    test::Key(Key::Up, true);
    test::SetFocus(false);
    test::Key(Key::Down, true);

    HRESULT hr;
    // The first read after the loss returns InputLost with no records; every later read returns
    // NotAcquired until Acquire is called again.
    EXPECT_TRUE(Read(keyboard, hr).empty()); // what was buffered went with the focus
    EXPECT_EQ(hr, Result::InputLost);
    Read(keyboard, hr);
    EXPECT_EQ(hr, Result::NotAcquired);
    EXPECT_EQ(Read(background, hr).size(), 2u);
    EXPECT_EQ(hr, Result::Ok);

    // Regaining the focus does not acquire; events before the owner acquires are not kept.
    test::SetFocus(true);
    test::Key(Key::Left, true);
    Read(keyboard, hr);
    EXPECT_EQ(hr, Result::NotAcquired);
    // The Left press came while the keyboard was not acquired, so after acquiring the buffer is
    // empty and only Right arrives.
    EXPECT_EQ(keyboard->Acquire(), Result::Ok);
    EXPECT_TRUE(Read(keyboard, hr).empty());
    test::Key(Key::Right, true);
    std::vector<DeviceObjectData> records = Read(keyboard, hr);
    EXPECT_EQ(hr, Result::Ok);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ofs, Key::Right);
}

// A press while unacquired is not held for later: after acquiring, the buffer is empty and the
// read reports Ok.
TEST_F(DInputTest, EventsWhileNotAcquiredAreDiscarded)
{
    keyboard->Unacquire();
    test::Key(Key::Return, true);
    HRESULT hr;
    Read(keyboard, hr);
    EXPECT_EQ(hr, Result::NotAcquired);
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    EXPECT_TRUE(Read(keyboard, hr).empty());
    EXPECT_EQ(hr, Result::Ok);
}

// A mouse device configured like the keyboard acquires normally, yet an injected key leaves its
// buffer empty with Ok.
TEST_F(DInputTest, TheMouseIsAcquiredButGetsNoKeys)
{
    Device* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(Guid::SysMouse, &mouse, nullptr), Result::Ok);
    made.push_back(mouse);
    EXPECT_EQ(mouse->SetDataFormat(&DfMouse), Result::Ok);
    EXPECT_EQ(mouse->SetCooperativeLevel(FakeWindow(), Discl::NonExclusive | Discl::Foreground), Result::Ok);
    PropDword prop = BufferSizeProp(8);
    EXPECT_EQ(mouse->SetProperty(Prop::BufferSize, &prop.header), Result::Ok);
    EXPECT_EQ(mouse->Acquire(), Result::Ok);
    test::Key(Key::A, true);
    HRESULT hr;
    EXPECT_TRUE(Read(mouse, hr).empty());
    EXPECT_EQ(hr, Result::Ok);
}

TEST_F(DInputTest, BadCallsAreRefused)
{
    DeviceObjectData records[8];
    uint32_t count = 8;
    // Each call breaks one argument in turn: a record size other than the one Read passes, a null
    // buffer, a null count, and nonzero flags.
    EXPECT_EQ(keyboard->GetDeviceData(24, records, &count, 0), Result::InvalidParam);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DeviceObjectData), nullptr, &count, 0), Result::InvalidParam);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DeviceObjectData), records, nullptr, 0), Result::InvalidParam);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DeviceObjectData), records, &count, 1), Result::InvalidParam);

    // Settings cannot change while acquired.
    PropDword prop = BufferSizeProp(16);
    // While the keyboard is acquired each of its settings calls returns Acquired.
    EXPECT_EQ(keyboard->SetProperty(Prop::BufferSize, &prop.header), Result::Acquired);
    EXPECT_EQ(keyboard->SetDataFormat(&DfKeyboard), Result::Acquired);
    EXPECT_EQ(keyboard->SetCooperativeLevel(FakeWindow(), Discl::NonExclusive | Discl::Background),
              Result::Acquired);

    // Created but not configured, so each setting can be tried against a device that is not
    // acquired.
    Device* fresh = nullptr;
    ASSERT_EQ(di->CreateDevice(Guid::SysKeyboard, &fresh, nullptr), Result::Ok);
    made.push_back(fresh);
    EXPECT_EQ(fresh->Acquire(), Result::InvalidParam); // no data format yet
    EXPECT_EQ(fresh->SetDataFormat(nullptr), Result::InvalidParam);
    const DataFormat copy = DfKeyboard;
    // A byte-for-byte copy of DfKeyboard is refused while &DfKeyboard is accepted below, so the
    // format is recognised by its address.
    EXPECT_EQ(fresh->SetDataFormat(&copy), Result::InvalidParam);

    struct CoopCase
    {
        wnd::HWND hwnd;
        uint32_t flags;
    };
    // The refused sets have no Foreground/Background choice, no Exclusive/NonExclusive choice,
    // both of one pair, an extra 0x100 bit, or a null window with Foreground; the accepted call
    // then shows a null window passes with Background.
    const CoopCase badCoop[] = {
        {FakeWindow(), Discl::Foreground},
        {FakeWindow(), Discl::NonExclusive},
        {FakeWindow(), Discl::Exclusive | Discl::NonExclusive | Discl::Foreground},
        {FakeWindow(), Discl::NonExclusive | Discl::Foreground | Discl::Background},
        {FakeWindow(), Discl::NonExclusive | Discl::Foreground | 0x100},
        {nullptr, Discl::NonExclusive | Discl::Foreground},
    };
    for (const CoopCase& c : badCoop)
        EXPECT_EQ(fresh->SetCooperativeLevel(c.hwnd, c.flags), Result::InvalidParam) << c.flags;
    EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, Discl::NonExclusive | Discl::Background), Result::Ok);

    // Four valid copies, each with one header field changed: total size, header size, object and
    // how.
    PropDword badProps[4] = {BufferSizeProp(8), BufferSizeProp(8), BufferSizeProp(8), BufferSizeProp(8)};
    badProps[0].header.size = 16;
    badProps[1].header.headerSize = 20;
    badProps[2].header.obj = 1;
    badProps[3].header.how = 1;
    for (const PropDword& p : badProps)
        EXPECT_EQ(fresh->SetProperty(Prop::BufferSize, &p.header), Result::InvalidParam);
    EXPECT_EQ(fresh->SetProperty(Prop::BufferSize, nullptr), Result::InvalidParam);

    // Unbuffered: no buffered reads.
    ASSERT_EQ(fresh->SetDataFormat(&DfKeyboard), Result::Ok);
    ASSERT_EQ(fresh->Acquire(), Result::Ok);
    EXPECT_EQ(fresh->GetDeviceData(sizeof(DeviceObjectData), records, &count, 0), Result::NotBuffered);
    EXPECT_EQ(count, 0u);

    // Seeded with a non-null value so that the check below shows CreateDevice writes null when it
    // refuses a non-null fourth argument.
    Device* none = reinterpret_cast<Device*>(1);
    EXPECT_EQ(di->CreateDevice(Guid::SysKeyboard, &none, FakeWindow()), Result::InvalidParam);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(di->CreateDevice(Guid::SysKeyboard, nullptr, nullptr), Result::InvalidParam);

    DirectInput8* other = nullptr;
    // Version values below and above Version give distinct results, and a non-null last argument
    // is refused; `other` is still null after all three.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, &other, nullptr), Result::OldDirectInputVersion);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, &other, nullptr), Result::BetaDirectInputVersion);
    EXPECT_EQ(DirectInput8Create(nullptr, Version, &other, FakeWindow()), Result::InvalidParam);
    EXPECT_EQ(other, nullptr);
}

// While `keyboard` exists the backend cannot switch; AddRef and Release return the new count (1 to
// 2 to 1); `made` is cleared before the last Release so that TearDown does not release the freed
// device, and with no device left the switch succeeds.
TEST_F(DInputTest, TheLastReleaseRemovesTheDevice)
{
    EXPECT_FALSE(SelectBackend(Backend::Window)); // devices exist
    EXPECT_EQ(keyboard->AddRef(), 2u);
    EXPECT_EQ(keyboard->Release(), 1u);
    made.clear();
    EXPECT_EQ(keyboard->Release(), 0u);
    EXPECT_TRUE(SelectBackend(Backend::Test));
}

// Each listed SDL scan code maps to its expected code; SDL_SCANCODE_UNKNOWN, KP_00, -1 and
// SDL_NUM_SCANCODES, one past the last scan code, all give 0.
TEST(KeyTable, PhysicalKeysGetTheirCodes)
{
    struct Case
    {
        int sdl;
        uint8_t key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},      {SDL_SCANCODE_LEFT, 0xCB},        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_A, 0x1E},         {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_D, 0x20},         {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_SPACE, 0x39},     {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x9D},     {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_LSHIFT, 0x2A},    {SDL_SCANCODE_RSHIFT, 0x36},      {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_8, 0x48},      {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_6, 0x4D},      {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_PAGEUP, 0xC9},    {SDL_SCANCODE_END, 0xCF},         {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},    {SDL_SCANCODE_DELETE, 0xD3},      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_LGUI, 0xDB},      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_UNKNOWN, 0},      {SDL_SCANCODE_KP_00, 0},          {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFromSdlScancode(c.sdl), c.key) << "SDL scan code " << c.sdl;
}

// Walks every SDL scan code, gives each nonzero code to the first scan code that yields it, and
// fails if a later scan code yields the same code, unless the alias map turns both into the same
// canonical scan code.
TEST(KeyTable, NoTwoKeysShareACodeButTheKnownAliases)
{
    // Keys that the original keyboard could not tell apart.
    const std::map<int, int> aliases = {
        {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_BACKSLASH},
        {SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_MUTE},
        {SDL_SCANCODE_SYSREQ, SDL_SCANCODE_PRINTSCREEN},
    };
    std::map<uint8_t, int> owner;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl)
    {
        const uint8_t key = KeyFromSdlScancode(sdl);
        if (key == 0)
            continue;
        auto alias = aliases.find(sdl);
        // An aliased scan code counts as its partner, so NONUSHASH and BACKSLASH may share a code
        // in either order of the walk.
        const int canonical = alias != aliases.end() ? alias->second : sdl;
        // emplace never overwrites: `inserted` is false when the code already has an owner, and
        // it->second is that earlier owner for the message.
        auto [it, inserted] = owner.emplace(key, canonical);
        EXPECT_TRUE(inserted || it->second == canonical)
            << "code " << int(key) << " for SDL scan codes " << it->second << " and " << sdl;
    }
    // More than 100 distinct codes shows the table covers a whole keyboard.
    EXPECT_GT(owner.size(), 100u); // a full keyboard, not only the game's keys
}

} // namespace
