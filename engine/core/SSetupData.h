#pragma once
// SSetupData: the device settings in use (adapter, display mode, windowed flag). The setup dialog
// writes its choice here; every device creation or reset writes the values it actually used.

#include <cstdint> // Required for: int32_t

#include "platform/gfx/Gfx.h" // Required for: gfx::DisplayMode

struct SSetupData
{
    int32_t adapter;       // index into g_Adapters
    gfx::DisplayMode mode; // Width, Height, RefreshRate, Format
    int32_t windowed;      // non-zero: a windowed device
};

// Initially adapter 0, mode all zero, windowed 1.
extern SSetupData g_SetupData;
