// The scripted dialog host: plays user actions through the shared user-action code.

#include "platform/dialog/ScriptedHost.h"

#include "platform/dialog/detail/DialogState.h" // Required for: DialogState, User*()

namespace dlg
{
namespace
{

DialogSnapshot Snapshot(const detail::DialogState& dialog)
{
    DialogSnapshot snapshot;
    snapshot.title = dialog.window.text;
    for (const auto& item : dialog.controls)
        snapshot.controls.push_back({item->id, item->control->kind, item->text, item->enabled, item->entries,
                                     item->selection, item->check, item->rangeMin, item->rangeMax,
                                     item->position});
    return snapshot;
}

Item* FindControl(detail::DialogState& dialog, int id)
{
    for (const auto& item : dialog.controls)
        if (item->id == id)
            return item.get();
    return nullptr;
}

bool Play(detail::DialogState& dialog, const UserAction& action)
{
    // Escape and the close box both cancel and need no control, so they are played even when
    // action.id matches none.
    if (action.kind == UserAction::Kind::Escape || action.kind == UserAction::Kind::CloseBox)
        return detail::UserCancel(dialog);
    Item* control = FindControl(dialog, action.id);
    // An action on an unknown id is not played, and it is recorded as not done.
    if (!control)
        return false;
    switch (action.kind)
    {
    case UserAction::Kind::SelectEntry:
        return detail::UserSelectEntry(*control, action.value);
    case UserAction::Kind::Click:
        return detail::UserClick(*control);
    case UserAction::Kind::MoveTrackbar:
        return detail::UserMoveTrackbar(*control, action.value, action.code);
    default:
        return false;
    }
}

} // namespace

const ControlState* DialogSnapshot::Find(int id) const
{
    for (const ControlState& control : controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

std::string DialogSnapshot::SelectedText(int id) const
{
    const ControlState* control = Find(id);
    // Empty for an unknown id or for a selection outside the entries, such as -1 for none.
    if (!control || control->selection < 0 || control->selection >= static_cast<int>(control->entries.size()))
        return {};
    return control->entries[static_cast<size_t>(control->selection)];
}

// Clears what the previous dialog recorded; m_bAvailable decides whether this host takes the
// dialog.
bool ScriptedHost::Open(detail::DialogState& dialog)
{
    m_AfterInit = {};
    m_Steps.clear();
    m_AtClose = {};
    m_bRanOut = false;
    m_Boxes.clear();
    return m_bAvailable;
}

void ScriptedHost::Loop(detail::DialogState& dialog)
{
    // The state before the first action.
    m_AfterInit = Snapshot(dialog);
    for (const UserAction& action : m_Script)
    {
        // Actions left after one that ends the dialog are neither played nor recorded.
        if (dialog.ended)
            break;
        const bool done = Play(dialog, action);
        m_Steps.push_back({action, done, Snapshot(dialog)});
    }
    // A script that runs out with the dialog still open ends it with result -1 and marks that it
    // ran out.
    if (!dialog.ended)
    {
        m_bRanOut = true;
        dialog.ended = true;
        dialog.result = -1;
    }
}

int ScriptedHost::ShowMessageBox(detail::DialogState& dialog, const std::string& text, const std::string& caption,
                                 uint32_t flags)
{
    // The box is stored with the number of steps recorded so far, which is the 0-based index of
    // the action being played when it came (0 during the first), and it is always answered with
    // IdOk.
    m_Boxes.push_back({text, caption, flags, m_Steps.size()});
    return IdOk;
}

void ScriptedHost::Close(detail::DialogState& dialog)
{
    m_AtClose = Snapshot(dialog);
}

} // namespace dlg
