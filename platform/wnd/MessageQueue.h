#pragma once
// The message queue of the one UI thread. Window-system events (SDL's, or the scripted ones in
// tests) become messages whenever the queue is looked at (PeekMessage, GetMessage); keyboard and
// focus events reach their sinks (KeyboardSink.h) at that moment, whatever the engine does with
// the messages.

#include "platform/wnd/Message.h" // Required for: Msg, HWND, UINT, WPARAM, LPARAM, LRESULT

namespace wnd
{

namespace PeekFlags
{
constexpr UINT NoRemove = 0x0000;
constexpr UINT Remove = 0x0001;
} // namespace PeekFlags

// The first queued message for `hwnd` (null: any window and thread messages) whose number lies in
// [filterMin, filterMax] (both 0: any). Quit comes only when no other message qualifies. With
// PeekFlags::Remove the message is taken out of the queue. False when there is none.
bool PeekMessage(Msg* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);

// Like PeekMessage with Remove, but waits for a message. 0 when it took Quit, -1 for a null
// record or when the scripted backend has nothing queued (it cannot wait for anything), else 1.
int GetMessage(Msg* msg, HWND hwnd, UINT filterMin, UINT filterMax);

// KeyDown of Back, Tab, Return or Escape: queues Char with codes 8, 9, 13 or 27 at the front of
// the queue, so it is the next message taken. Printable characters come from text input as Char
// messages of their own. True when a Char was queued.
bool TranslateMessage(const Msg* msg);

// Calls the window procedure of msg->hwnd and returns its result; 0 for thread messages and dead
// handles.
LRESULT DispatchMessage(const Msg* msg);

// Appends a message; hwnd may be null (a thread message). False for a dead window handle.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Marks the queue for quitting: once no other message is queued, Peek and Get hand out one Quit
// with this exit code. Posting again before it is taken only replaces the code.
void PostQuitMessage(int exitCode);

} // namespace wnd
