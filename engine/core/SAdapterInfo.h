#pragma once
// SAdapterInfo and the adapter list: one record per display adapter, in adapter order (the index
// is the adapter ordinal), filled at start-up before event 1 and emptied at shutdown. The setup
// dialog lists the identifiers' descriptions and each adapter's modes.

#include <vector> // Required for: std::vector

#include "platform/gfx/Gfx.h" // Required for: gfx::Caps, gfx::AdapterIdentifier, gfx::DisplayMode

struct SAdapterInfo
{
    gfx::Caps caps;                      // of the adapter's HAL device
    gfx::AdapterIdentifier identifier;   // Description is what the setup dialog lists
    std::vector<gfx::DisplayMode> modes; // one per resolution and format, RefreshRate 0; 16-bit
                                         // formats first, then by width and height ascending
};

using SAdapterList = std::vector<SAdapterInfo>;

extern SAdapterList g_Adapters;
// The adapter in use; set by each device creation or reset (null before and after the run).
extern SAdapterInfo* g_pCurrentAdapter;
