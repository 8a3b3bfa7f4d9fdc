// The bundled level's sky and fog.

#include "tools/CloudSky.h"

#include <algorithm> // Required for: std::copy

namespace tools
{

// DXT1: six faces of 512 x 512 texels take 0.75 MiB so, 6 MiB in 32 bits
const char* const kCloudSkyFaces[6] = {"cloudsky1_RT.dds", "cloudsky1_LF.dds", "cloudsky1_UP.dds",
                                       "cloudsky1_BT.dds", "cloudsky1_FR.dds", "cloudsky1_BK.dds"};

void SetCloudSkyAndFog(SLevelFile& level)
{
    level.setup.clearColour = 0xFFB4D2F0;
    level.setup.fogEnabled = 1;
    level.setup.fogColour = 0xFFB4D2F0; // the sky's horizon
    level.setup.fogMode = 3;
    // the camera sees 6500 units far: the ground has faded into the horizon's colour before that
    level.setup.fogStart = 3500;
    level.setup.fogEnd = 6400;

    SSkyBoxBlock sky;
    sky.size = 5.0f;
    for (int f = 0; f < 6; ++f)
    {
        SMaterialRecord m;
        m.hasMaterial = true;
        SMaterialSlot slot;
        slot.fileName = kCloudSkyFaces[f];
        m.slots.push_back(slot);
        // lit by its ambient colour alone, as the engine's own sky materials are
        const float values[17] = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::copy(values, values + 17, m.material);
        sky.faces[f].present = 1;
        sky.faces[f].material = m;
    }
    level.skyBox = sky;
}

} // namespace tools
