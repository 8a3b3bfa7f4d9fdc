#pragma once
// LevelPath: names that a level file gives for other files (its terrain, the meshes of its
// objects, every texture reached through it) must stay inside the game folder. While a level is
// read, a name that os::IsSafeDataPath refuses is not opened, and the reader is named in the log.

// Set while a level is read; the environment manager holds it for the whole read.
extern int g_bReadingLevel;

// While a level is read, a path from it that is absolute or has a ".." part is refused: 1 with a
// log line naming `reporter`. The readers of terrains, textures and meshes ask, so that names
// reached through the level file stay inside the game folder. An empty name leads nowhere: it is
// left to the reader, which fails on it as on a missing file.
int RefusesLevelPath(const char* path, const char* reporter);
