#pragma once
// CVEnvironmentManager: the world of the running level and its per-frame update and draw passes.
// For now only the update's frame around the client exists (event 4 with the update flag, the
// timer step, event 5); terrain, sky box, particles, 3D objects and the world tree come with
// their modules.

#include "foundation/CVObject.h" // Required for: CVObject

class CVEnvironmentManager : public CVObject
{
public:
    CVEnvironmentManager() = default;
    ~CVEnvironmentManager() override = default;

    static void SetChanged(); // the next update builds a new world tree

    void Update();      // event 4, the timer while g_bUpdateWorld is set, event 5
    void UpdateFrame(); // visibility pass and shadow buffer
    int Render();       // sky box, terrain, water, 3D objects
    int RenderParticleSystems();
    void Release(); // at engine shutdown, before the device goes

    int rebuild = 1;
    int changed = 0;
};

extern CVEnvironmentManager g_EnvironmentManager;
