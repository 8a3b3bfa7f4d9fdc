#pragma once
// CVEnvironmentManager: the world of the running level: terrain with its water, sky box, the
// level's particle systems, the running explosions and the world tree; the level's 3D objects live
// in the 3D-object manager, which it fills, updates, draws and clears. It reads levels from level
// files, runs the per-frame world update (inside which the game's update runs, engine event 4, and
// the collision pass happens) and draws the world in two passes.
//
// Level entry "vok3dLevelData1.0" of a level file library, five sections back to back
// (little-endian): the setup block (int32 version 80000, 28-byte clear block, 20-byte fog block);
// the particle-system list (int32 count; per system an int32 type, 1 smoke, 2 debris, 3 flame, and
// its record); the terrain reference (int32 flag [string name without ".vtr", float32 scale x y
// z]); the sky box (int32 flag [sky-box block]); the objects section (int32 unused, int32 count,
// the 3D-object records).

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Matrix

class CVFileInMemory;
class CVParticleSystem;
class CVSkyBox;
class CVTerrainManager;
class CVWorldTree;

class CVEnvironmentManager : public CVObject
{
public:
    CVEnvironmentManager();                     // rebuild 1, changed 0; g_IdentityMatrix becomes the identity
    ~CVEnvironmentManager() override = default; // the world goes with Release before

    static void SetChanged(); // the next update builds a new world tree

    // Opens the level file library and reads its level entry. 0 with a log line when the file
    // cannot be opened or has no level entry; the level loaded before then stays as it was.
    int LoadLevelFromFile(const char* file, int clearFirst);
    // Reads the five sections; clears the old level first (after the setup block) when clearFirst
    // is set, else adds to it. 1.
    int LoadLevel(CVFileInMemory& stream, int clearFirst);
    // Replaces the terrain by the one of "<name>.vtr"; null or an unloadable file: no terrain.
    void LoadTerrain(const char* name);
    CVSkyBox* CreateSkyBox(const char* right, const char* left, const char* up, const char* bottom,
                           const char* front, const char* back, float size);
    void AddParticleSystem(CVParticleSystem* system); // appended; the list owns it
    void ClearLevel();
    void Release();        // at engine shutdown, before the device goes
    void ReleaseEffects(); // deletes every explosion of g_EffectList

    // Event 4 with the update flag; while it is set the timer and the 3D objects; the world tree
    // rebuilt (level changed) or refitted; the collision pass; event 5.
    void Update();
    void UpdateFrame();          // visibility pass and shadow buffer
    int Render();                // sky box, terrain, water, 3D objects; the terrain's draw count
    int RenderParticleSystems(); // particle systems, then explosions; 0

    int rebuild = 1; // cleared when Update builds the world tree
    int changed = 0; // set by SetChanged; cleared when Update builds the world tree
    // Sections of the last level read that were damaged (LoadLevel counts, LoadLevelFromFile
    // names the file when any were).
    static int s_nLevelFaults;

private:
    // The particle-system list of a level entry; 0 when the rest of the entry cannot be trusted
    // (a count beyond the bytes left, an unknown type), with a log line.
    int ReadParticleSystems(CVFileInMemory& stream);
    // The shared particle buffer released, every system of the list deleted, the list empty.
    static void DeleteParticleSystems();
    void BuildWorldTree(); // a new tree over the terrain (or the +-9999.9 box) with every object
};

extern CVEnvironmentManager g_EnvironmentManager;
extern CVTerrainManager* g_pTerrain; // null without terrain
extern CVSkyBox* g_pSkyBox;          // null without sky box
// The level's particle systems in the order they were added: a plain block and its count, kept
// with the dynamic-array functions; the list owns the systems.
extern CVParticleSystem** g_ppParticleSystems;
extern int g_nParticleSystems;
extern CVWorldTree* g_pWorldTree;     // null before the first update and after a clear or release
extern math::Matrix g_IdentityMatrix; // the world transform of terrain, shadows and particles
