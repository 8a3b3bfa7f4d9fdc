// Window classes, windows, the screen size and the cursor counter, on the active backend.

#include "platform/wnd/Window.h"

#include "platform/os/LastError.h"        // Required for: SetLastError, ErrorCode
#include "platform/os/Text.h"             // Required for: Utf8FromCp1252
#include "platform/wnd/WindowLook.h"      // Required for: GetWindowLook
#include "platform/wnd/WndNative.h"       // Required for: GetSdlWindow
#include "platform/wnd/detail/Icon.h"     // Required for: LoadIcon
#include "platform/wnd/detail/WndState.h" // Required for: State, WndBackend

#include <SDL.h>        // Required for: SDL_VERSION
#include <SDL_syswm.h>  // Required for: SDL_GetWindowWMInfo
#include <algorithm> // Required for: std::find, std::find_if, std::remove_if
#include <mutex>     // Required for: std::mutex
#include <strings.h> // Required for: strcasecmp()
#include <utility>   // Required for: std::pair
#include <vector>    // Required for: std::vector

namespace wnd
{
namespace detail
{

// The one shared record of windows, classes, queued messages, backend and cursor counter; the
// public functions below take its recursive lock before touching it, while IsLive,
// FocusedOrOnlyWindow and WindowBySdlId take no lock of their own.
WndState& State()
{
    static WndState* state = new WndState; // leaked: windows may be touched by static destructors
    return *state;
}

// Checks the handle by address against the live records, so a stale handle is compared but never
// dereferenced; a window marked destroying still counts as live until DestroyWindow removes its
// record.
bool IsLive(HWND hwnd)
{
    if (!hwnd)
        return false;
    for (const auto& w : State().windows)
        if (w.get() == hwnd)
            return true;
    return false;
}

// First choice is the focused window; failing that, the sole window, so keys reach a lone window
// before any focus event. Windows being destroyed are skipped in both cases, and with two
// unfocused windows the result is null.
HWND FocusedOrOnlyWindow()
{
    WndState& s = State();
    for (const auto& w : s.windows)
        if (w->focused && !w->destroying)
            return w.get();
    return s.windows.size() == 1 && !s.windows[0]->destroying ? s.windows[0].get() : nullptr;
}

// Only windows that still hold an SDL window can match; DestroyNativeWindow clears sdl, so a late
// event for a window being torn down finds nothing and is treated as gone.
HWND WindowBySdlId(uint32_t id)
{
    for (const auto& w : State().windows)
        if (w->sdl && w->sdlId == id)
            return w.get();
    return nullptr;
}

namespace
{

using GoingListener = std::pair<WindowGoingFn, void*>;

// Registered (function, user) pairs, guarded by a plain mutex of their own rather than the state's
// recursive lock.
struct GoingListeners
{
    std::mutex lock;
    std::vector<GoingListener> all;
};

GoingListeners& Going()
{
    static GoingListeners* listeners = new GoingListeners; // leaked: devices may go in static destructors
    return *listeners;
}

} // namespace

// Listeners run on a copy taken under the lock and are called with no lock held: a listener added
// during the call is first called on the next window, and one removed during the call is still
// called this time.
void NotifyWindowGoing(HWND hwnd)
{
    GoingListeners& g = Going();
    std::vector<GoingListener> listeners;
    {
        std::lock_guard<std::mutex> guard(g.lock);
        listeners = g.all; // a copy: a listener may remove itself
    }
    for (const GoingListener& l : listeners)
        l.first(l.second, hwnd);
}

} // namespace detail

// A null function is ignored; the same pair added twice is kept twice and called twice.
void AddWindowGoingListener(WindowGoingFn fn, void* user)
{
    if (!fn)
        return;
    detail::GoingListeners& g = detail::Going();
    std::lock_guard<std::mutex> guard(g.lock);
    g.all.emplace_back(fn, user);
}

// Only the first pair equal in both function and user pointer goes, so a pair added twice needs
// two removals.
void RemoveWindowGoingListener(WindowGoingFn fn, void* user)
{
    detail::GoingListeners& g = detail::Going();
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = std::find(g.all.begin(), g.all.end(), detail::GoingListener(fn, user));
    if (it != g.all.end())
        g.all.erase(it);
}

using detail::State;
using detail::WndState;

// Example: the first class registered gets atom 0xC001 and the third 0xC003. Names clash ignoring
// ASCII case, so "Main" fails after "MAIN", and classes are never removed.
uint16_t RegisterClassEx(const WndClassEx* wc)
{
    if (!wc || !wc->wndProc || !wc->className || !*wc->className)
    {
        os::SetLastError(os::ErrorCode::InvalidParameter);
        return 0;
    }
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (const auto& c : s.classes)
    {
        if (strcasecmp(c.name.c_str(), wc->className) == 0)
        {
            os::SetLastError(os::ErrorCode::ClassAlreadyExists);
            return 0;
        }
    }
    s.classes.push_back({wc->className, wc->wndProc, wc->iconId, wc->cursorId});
    return static_cast<uint16_t>(0xC000 + s.classes.size()); // class atoms start at 0xC000
}

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                    int width, int height)
{
    WndState& s = State();
    HWND created = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        detail::WndBackend* backend = detail::ActiveBackend();
        auto cls = std::find_if(s.classes.begin(), s.classes.end(),
                                [&](const detail::ClassEntry& c)
                                { return className && strcasecmp(c.name.c_str(), className) == 0; });
        if (cls == s.classes.end())
        {
            os::SetLastError(os::ErrorCode::CannotFindWndClass);
            return nullptr;
        }
        detail::CreateParams params;
        // The title is taken as Windows-1252 and handed to the backend as UTF-8.
        params.titleUtf8 = os::Utf8FromCp1252(title ? title : "");
        params.x = x;
        params.y = y;
        params.width = width;
        params.height = height;
        params.visible = (style & WindowStyle::Visible) != 0;
        params.resizable = (style & WindowStyle::ThickFrame) != 0;
        params.frameless = (style & WindowStyle::Popup) != 0;
        // Any non-zero cursor id gives the default arrow; the id itself goes no further.
        params.cursor = cls->cursorId != 0;
        detail::IconImage icon;
        if (cls->iconId != 0)
            icon = detail::LoadIcon(cls->iconId);
        // The icon lives in this block, so params.icon points at it only for the
        // CreateNativeWindow call below.
        params.icon = icon.width > 0 ? &icon : nullptr;

        auto window = std::make_unique<Window>();
        window->proc = cls->proc;
        window->cursor = params.cursor;
        if (params.icon)
        {
            window->iconWidth = params.icon->width;
            window->iconHeight = params.icon->height;
        }
        // On failure the unique_ptr frees the record, and the window list is left as it was.
        if (!backend->CreateNativeWindow(window.get(), params))
        {
            os::SetLastError(os::ErrorCode::GenFailure);
            return nullptr;
        }
        // The scripted backend marks every window focused at creation, so each new scripted window
        // takes the flag from the earlier ones.
        if (window->focused)
            for (auto& other : s.windows)
                other->focused = false; // one window has the keyboard
        created = window.get();
        s.windows.push_back(std::move(window));
    }
    // Called after the lock is released, once the new window is in the list.
    detail::UpdateFocus();
    return created;
}

bool IsWindow(HWND hwnd)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return detail::IsLive(hwnd);
}

// Three phases: mark the window destroying under the lock, call its procedure and the going
// listeners with the lock released, then drop its queued messages, native window and record under
// the lock again.
bool DestroyWindow(HWND hwnd)
{
    WndState& s = State();
    WndProc proc;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        // The destroying flag makes a second call, such as one from the procedure's own Destroy
        // handling or DefWindowProc on Close, fail with InvalidWindowHandle instead of recursing.
        if (!detail::IsLive(hwnd) || hwnd->destroying)
        {
            os::SetLastError(os::ErrorCode::InvalidWindowHandle);
            return false;
        }
        hwnd->destroying = true;
        proc = hwnd->proc;
    }
    // The handle is still live here, so the procedure and listeners can still query it; any
    // message posted to it meanwhile is erased below.
    proc(hwnd, Message::Destroy, 0, 0);
    detail::NotifyWindowGoing(hwnd);
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.queue.erase(
            std::remove_if(s.queue.begin(), s.queue.end(), [&](const Msg& m) { return m.hwnd == hwnd; }),
            s.queue.end());
        if (s.backend)
            s.backend->DestroyNativeWindow(hwnd);
        s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(),
                                       [&](const std::unique_ptr<Window>& w) { return w.get() == hwnd; }),
                        s.windows.end());
    }
    detail::UpdateFocus();
    return true;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Message::Close)
        DestroyWindow(hwnd);
    return 0;
}

bool GetClientRect(HWND hwnd, Rect* rect)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!rect || !detail::IsLive(hwnd))
    {
        os::SetLastError(os::ErrorCode::InvalidWindowHandle);
        return false;
    }
    int width = 0, height = 0;
    s.backend->GetClientSize(hwnd, &width, &height);
    *rect = {0, 0, width, height};
    return true;
}

bool GetWindowRect(HWND hwnd, Rect* rect)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!rect || !detail::IsLive(hwnd))
    {
        os::SetLastError(os::ErrorCode::InvalidWindowHandle);
        return false;
    }
    s.backend->GetOuterRect(hwnd, rect);
    return true;
}

int GetSystemMetrics(int index)
{
    if (index != SystemMetric::CxScreen && index != SystemMetric::CyScreen)
        return 0;
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    int width = 0, height = 0;
    detail::ActiveBackend()->GetScreenSize(&width, &height);
    return index == SystemMetric::CxScreen ? width : height;
}

// Example: from 0, hiding gives -1 and the backend hides the cursor; hiding again gives -2 with no
// backend call; one show gives -1 and it stays hidden. The backend is called only when the count
// crosses between -1 and 0.
int ShowCursor(bool show)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const bool wasVisible = s.cursorCount >= 0;
    s.cursorCount += show ? 1 : -1;
    const bool visible = s.cursorCount >= 0;
    if (visible != wasVisible)
        detail::ActiveBackend()->SetCursorVisible(visible);
    return s.cursorCount;
}

bool GetWindowLook(HWND hwnd, WindowLook* look)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!look || !detail::IsLive(hwnd))
        return false;
    *look = {hwnd->iconWidth, hwnd->iconHeight, hwnd->cursor};
    return true;
}

// 0 for a dead handle, a window with no SDL window, failed window-manager info, or a window not on
// X11.
unsigned long GetX11Window(HWND hwnd)
{
    SDL_Window* sdl = GetSdlWindow(hwnd);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo requires the version field to hold the compiled SDL version before the
    // call.
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

SDL_Window* GetSdlWindow(HWND hwnd)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return detail::IsLive(hwnd) ? hwnd->sdl : nullptr;
}

} // namespace wnd
