// SDL's scan codes (USB HID usages of the physical keys) to the keyboard's key codes. A physical
// key keeps its code whatever the layout, as it did on the original platform.

#include "platform/input/Keys.h"

#include <SDL2/SDL_scancode.h> // Required for: SDL_Scancode, SDL_NUM_SCANCODES
#include <array>               // Required for: std::array

namespace dinput
{

namespace
{

// One row of the mapping: an SDL scan code and the key code from Keys.h that the physical key
// produces.
struct Pair
{
    // The physical key; BuildTable uses it directly as the index into the table.
    SDL_Scancode sdl;
    // The engine key code; 0 would mean no key.
    uint8_t key;
};

// Rows are in ascending key-code order, but BuildTable indexes by scan code, so row order matters
// only if a scan code appeared twice, and then the later row would win. Some key codes have
// several rows: NONUSHASH and BACKSLASH both give Backslash, MUTE and AUDIOMUTE both give Mute,
// and PRINTSCREEN and SYSREQ both give SysRq. Either report of such a key reaches the engine as
// one code.
constexpr Pair kPairs[] = {
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_1, Key::D1},
    {SDL_SCANCODE_2, Key::D2},
    {SDL_SCANCODE_3, Key::D3},
    {SDL_SCANCODE_4, Key::D4},
    {SDL_SCANCODE_5, Key::D5},
    {SDL_SCANCODE_6, Key::D6},
    {SDL_SCANCODE_7, Key::D7},
    {SDL_SCANCODE_8, Key::D8},
    {SDL_SCANCODE_9, Key::D9},
    {SDL_SCANCODE_0, Key::D0},
    {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals},
    {SDL_SCANCODE_BACKSPACE, Key::Back},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_Q, Key::Q},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_E, Key::E},
    {SDL_SCANCODE_R, Key::R},
    {SDL_SCANCODE_T, Key::T},
    {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_U, Key::U},
    {SDL_SCANCODE_I, Key::I},
    {SDL_SCANCODE_O, Key::O},
    {SDL_SCANCODE_P, Key::P},
    {SDL_SCANCODE_LEFTBRACKET, Key::LBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RBracket},
    {SDL_SCANCODE_RETURN, Key::Return},
    {SDL_SCANCODE_LCTRL, Key::LControl},
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G},
    {SDL_SCANCODE_H, Key::H},
    {SDL_SCANCODE_J, Key::J},
    {SDL_SCANCODE_K, Key::K},
    {SDL_SCANCODE_L, Key::L},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_GRAVE, Key::Grave},
    {SDL_SCANCODE_LSHIFT, Key::LShift},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash},
    {SDL_SCANCODE_NONUSHASH, Key::Backslash}, // same position on ISO keyboards
    {SDL_SCANCODE_Z, Key::Z},
    {SDL_SCANCODE_X, Key::X},
    {SDL_SCANCODE_C, Key::C},
    {SDL_SCANCODE_V, Key::V},
    {SDL_SCANCODE_B, Key::B},
    {SDL_SCANCODE_N, Key::N},
    {SDL_SCANCODE_M, Key::M},
    {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_PERIOD, Key::Period},
    {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_RSHIFT, Key::RShift},
    {SDL_SCANCODE_KP_MULTIPLY, Key::Multiply},
    {SDL_SCANCODE_LALT, Key::LMenu},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_CAPSLOCK, Key::Capital},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, Key::Scroll},
    {SDL_SCANCODE_KP_7, Key::Numpad7},
    {SDL_SCANCODE_KP_8, Key::Numpad8},
    {SDL_SCANCODE_KP_9, Key::Numpad9},
    {SDL_SCANCODE_KP_MINUS, Key::Subtract},
    {SDL_SCANCODE_KP_4, Key::Numpad4},
    {SDL_SCANCODE_KP_5, Key::Numpad5},
    {SDL_SCANCODE_KP_6, Key::Numpad6},
    {SDL_SCANCODE_KP_PLUS, Key::Add},
    {SDL_SCANCODE_KP_1, Key::Numpad1},
    {SDL_SCANCODE_KP_2, Key::Numpad2},
    {SDL_SCANCODE_KP_3, Key::Numpad3},
    {SDL_SCANCODE_KP_0, Key::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, Key::Decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, Key::Oem102},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_F13, Key::F13},
    {SDL_SCANCODE_F14, Key::F14},
    {SDL_SCANCODE_F15, Key::F15},
    {SDL_SCANCODE_INTERNATIONAL2, Key::Kana},
    {SDL_SCANCODE_INTERNATIONAL1, Key::AbntC1},
    {SDL_SCANCODE_INTERNATIONAL4, Key::Convert},
    {SDL_SCANCODE_INTERNATIONAL5, Key::NoConvert},
    {SDL_SCANCODE_INTERNATIONAL3, Key::Yen},
    {SDL_SCANCODE_KP_EQUALS, Key::NumpadEquals},
    {SDL_SCANCODE_AUDIOPREV, Key::PrevTrack},
    {SDL_SCANCODE_AUDIONEXT, Key::NextTrack},
    {SDL_SCANCODE_KP_ENTER, Key::NumpadEnter},
    {SDL_SCANCODE_RCTRL, Key::RControl},
    {SDL_SCANCODE_MUTE, Key::Mute},
    {SDL_SCANCODE_AUDIOMUTE, Key::Mute},
    {SDL_SCANCODE_CALCULATOR, Key::Calculator},
    {SDL_SCANCODE_AUDIOPLAY, Key::PlayPause},
    {SDL_SCANCODE_AUDIOSTOP, Key::MediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, Key::VolumeDown},
    {SDL_SCANCODE_VOLUMEUP, Key::VolumeUp},
    {SDL_SCANCODE_AC_HOME, Key::WebHome},
    {SDL_SCANCODE_KP_COMMA, Key::NumpadComma},
    {SDL_SCANCODE_KP_DIVIDE, Key::Divide},
    {SDL_SCANCODE_PRINTSCREEN, Key::SysRq},
    {SDL_SCANCODE_SYSREQ, Key::SysRq},
    {SDL_SCANCODE_RALT, Key::RMenu},
    {SDL_SCANCODE_PAUSE, Key::Pause},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_PAGEUP, Key::Prior},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_PAGEDOWN, Key::Next},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_LGUI, Key::LWin},
    {SDL_SCANCODE_RGUI, Key::RWin},
    {SDL_SCANCODE_APPLICATION, Key::Apps},
    {SDL_SCANCODE_POWER, Key::Power},
    {SDL_SCANCODE_SLEEP, Key::Sleep},
    {SDL_SCANCODE_AC_SEARCH, Key::WebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, Key::WebFavorites},
    {SDL_SCANCODE_AC_REFRESH, Key::WebRefresh},
    {SDL_SCANCODE_AC_STOP, Key::WebStop},
    {SDL_SCANCODE_AC_FORWARD, Key::WebForward},
    {SDL_SCANCODE_AC_BACK, Key::WebBack},
    {SDL_SCANCODE_COMPUTER, Key::MyComputer},
    {SDL_SCANCODE_MAIL, Key::Mail},
    {SDL_SCANCODE_MEDIASELECT, Key::MediaSelect},
};

// Scatters kPairs into a dense array indexed by scan code, so each lookup is a single index rather
// than a search over the rows. It runs during compilation because kTable is constexpr, which needs
// the constexpr non-const std::array::operator[] of C++17.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildTable()
{
    // The braces zero every entry, so any scan code without a row maps to 0, the code for no key;
    // SDL_SCANCODE_F16, for instance, has no row and yields 0.
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const Pair& p : kPairs)
        table[p.sdl] = p.key;
    return table;
}

// Constant-initialised during compilation, so lookups need no setup call and work even from other
// static initialisers.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kTable = BuildTable();

} // namespace

// Takes a plain int so that any raw value, including a negative or unknown one, can be passed. For
// example, SDL_SCANCODE_A gives Key::A (0x1E), and SDL_SCANCODE_KP_ENTER gives the extended
// Key::NumpadEnter (0x9C).
uint8_t KeyFromSdlScancode(int sdlScancode)
{
    // std::array's operator[] does no bounds check, so values outside the table are turned away
    // first; -1 and SDL_NUM_SCANCODES both give 0.
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    // The cast to size_t comes only after the test, so a negative value cannot wrap to a huge
    // index.
    return kTable[static_cast<size_t>(sdlScancode)];
}

} // namespace dinput
