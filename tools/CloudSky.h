#pragma once
// CloudSky: the look of the bundled level, shared by the data set and the tests' own levels: the
// clear colour and a linear fog in the sky's horizon colour, and the sky box whose faces are
// "cloudsky1_RT.dds", "cloudsky1_LF.dds", "cloudsky1_UP.dds", "cloudsky1_BT.dds",
// "cloudsky1_FR.dds" and "cloudsky1_BK.dds" of the game folder (DXT1 copies of the bitmaps the
// game makes its own sky box of).

#include "tools/LevelWriter.h" // Required for: SLevelFile

namespace tools
{

// The sky box's face files in the level's order (right, left, up, bottom, front, back).
extern const char* const kCloudSkyFaces[6];

// Sets the level's clear colour, its fog and its sky box; the rest of the level is left as it is.
void SetCloudSkyAndFog(SLevelFile& level);

} // namespace tools
