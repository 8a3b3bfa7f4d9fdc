#pragma once
// The setup dialog's resource: dialog 101 with its controls, and icon 107 drawn in code. The
// engine handles the start and quit buttons, the adapter list, the mode list and the window box;
// the trackbars, the "Ton aus" boxes and the manual button belong to the game.

#include "platform/dialog/Dialog.h" // Required for: dlg::Template

constexpr int kSetupDialogResource = 101;
constexpr int kSetupDialogIcon = 107;

// Control ids of dialog 101.
constexpr int kIdStart = dlg::IdOk;    // "Starten"
constexpr int kIdQuit = dlg::IdCancel; // "Beenden"
constexpr int kIdAdapterList = 1000;
constexpr int kIdMusicSlider = 1001;
constexpr int kIdModeCombo = 1002;
constexpr int kIdWindowedCheck = 1003;
constexpr int kIdEffectsSlider = 1004;
constexpr int kIdMusicOff = 1005;
constexpr int kIdEffectsOff = 1006;
constexpr int kIdManual = 1007;

const dlg::Template& SetupDialogTemplate();

// The template of a dialog resource of the program; null for an id it does not have.
const dlg::Template* FindDialogTemplate(int resourceId);
