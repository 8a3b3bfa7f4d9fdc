// CVGuiManager: placeholder for the GUI pass.

#include "engine/gui/CVGuiManager.h"

void CVGuiManager::Render() {}
