#pragma once
// CloudSky: the look of the bundled level, shared by the data set and the tests' own levels: the
// clear colour and a linear fog in the sky's horizon colour, and the sky box whose faces are
// "cloudsky1_RT.bmp", "cloudsky1_LF.bmp", "cloudsky1_UP.bmp", "cloudsky1_BT.bmp",
// "cloudsky1_FR.bmp" and "cloudsky1_BK.bmp" of the game folder.

#include "tools/LevelWriter.h" // Required for: SLevelFile

namespace tools
{

// Sets the level's clear colour, its fog and its sky box; the rest of the level is left as it is.
void SetCloudSkyAndFog(SLevelFile& level);

} // namespace tools
