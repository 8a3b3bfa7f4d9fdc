#pragma once
// CVGuiManager: the GUI's front object; draws the GUI pass at the end of each frame.

#include "foundation/CVObject.h" // Required for: CVObject

class CVGuiManager : public CVObject
{
public:
    CVGuiManager() = default;
    ~CVGuiManager() override = default;

    void Render(); // the GUI pass, after the 3D scene
};

extern CVGuiManager g_GuiManager;
