// CVEnvironmentManager: level loading and clearing, the per-frame world update with the world
// tree and the collision pass, and the first draw pass. The particle list and the effects are in
// CVEnvironmentManagerParticles.cpp.

#include "engine/world/CVEnvironmentManager.h"

#include <cstdint> // Required for: int32_t
#include <cstring> // Required for: std::memcpy
#include <vector>  // Required for: std::vector

#include "engine/core/CVApplication.h"      // Required for: g_pApplication, g_pEngineManager
#include "engine/core/CVCamera.h"           // Required for: g_pCamera
#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/core/CVEngineManager.h"    // Required for: CVEngineManager::LoadSetup
#include "engine/core/CVTimer.h"            // Required for: g_Timer
#include "engine/core/EVEngineEvent.h"      // Required for: EE_UPDATE, EE_AFTERCOLLISION, g_bUpdateWorld
#include "engine/gui/CVGuiManager.h"        // Required for: g_GuiManager
#include "engine/scene/CV3DObject.h"        // Required for: CV3DObject
#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVMesh.h"            // Required for: CVMesh::ResetVBCache
#include "engine/scene/CVSceneObject.h"     // Required for: CVSceneObject
#include "engine/scene/CVShadow.h"          // Required for: CVShadow
#include "engine/world/CVSkyBox.h"          // Required for: CVSkyBox
#include "engine/world/CVTerrainManager.h"  // Required for: CVTerrainManager
#include "engine/world/CVWorldTree.h"       // Required for: CVWorldTree
#include "foundation/CVFileInMemory.h"      // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"           // Required for: CVFileLib
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "foundation/LevelPath.h"           // Required for: RefusesLevelPath, g_bReadingLevel

CVTerrainManager* g_pTerrain = nullptr;
CVSkyBox* g_pSkyBox = nullptr;
CVParticleSystem** g_ppParticleSystems = nullptr;
int g_nParticleSystems = 0;
CVWorldTree* g_pWorldTree = nullptr;
math::Matrix g_IdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
int CVEnvironmentManager::s_nLevelFaults = 0;

namespace
{
constexpr const char* kLevelEntry = "vok3dLevelData1.0";
constexpr uint32_t kSetupBlockBytes = 52;
constexpr float kNoTerrainBound = 9999.9f;

void SendEvent(int code, void* param)
{
    if (g_pApplication)
        g_pApplication->OnEvent(code, param);
}

// Sets the reading flag for the duration of one level read, restoring what it was.
class ReadingLevel
{
public:
    ReadingLevel() : previous_(g_bReadingLevel) { g_bReadingLevel = 1; }
    ~ReadingLevel() { g_bReadingLevel = previous_; }
    ReadingLevel(const ReadingLevel&) = delete;
    ReadingLevel& operator=(const ReadingLevel&) = delete;

private:
    int previous_;
};
} // namespace

CVEnvironmentManager::CVEnvironmentManager()
{
    math::MatrixIdentity(&g_IdentityMatrix);
}

void CVEnvironmentManager::SetChanged()
{
    g_EnvironmentManager.changed = 1;
}

int CVEnvironmentManager::LoadLevelFromFile(const char* file, int clearFirst)
{
    CVFileLib library;
    if (!file || !library.Open(file))
    {
        g_EngineLog.Printf("FEHLER in %s: Datei %s konnte nicht geöffnet werden", __PRETTY_FUNCTION__,
                           file ? file : "");
        library.Clear();
        return 0;
    }
    CVFileInMemory* entry = library.ExtractFile(kLevelEntry);
    if (!entry)
    {
        g_EngineLog.Printf("FEHLER in %s: Datei %s enthält keine Levelinformationen", __PRETTY_FUNCTION__,
                           file);
        library.Clear();
        return 0;
    }
    s_nLevelFaults = 0;
    const int result = LoadLevel(*entry, clearFirst);
    delete entry;
    library.Clear();
    // The sections' own lines cannot say which file they came from. Only the level's own bytes
    // count: a terrain that does not load is named by its own line.
    if (s_nLevelFaults > 0)
        g_EngineLog.Printf("FEHLER in %s: Datei %s ist beschädigt, das Level wurde nur teilweise geladen",
                           __PRETTY_FUNCTION__, file);
    return result;
}

int CVEnvironmentManager::LoadLevel(CVFileInMemory& stream, int clearFirst)
{
    const ReadingLevel reading;

    // 1. The setup block is applied before the old level goes.
    if (g_pEngineManager)
    {
        g_pEngineManager->LoadSetup(stream);
    }
    else
    {
        // No engine to apply it to (a tool reading a level): the block is passed over.
        uint8_t skipped[kSetupBlockBytes];
        stream.Read(skipped, kSetupBlockBytes);
    }

    // 2.
    if (clearFirst)
        ClearLevel();

    // 3. A list that could not be read whole leaves the stream at a position nothing can be
    // trusted from: the later sections are then not read.
    if (!ReadParticleSystems(stream))
    {
        ++s_nLevelFaults;
        g_EngineLog.Printf("FEHLER in %s: Leveldaten hinter der Partikelsystemliste sind unlesbar, Terrain, "
                           "Himmelsbox und Objekte werden nicht geladen",
                           __PRETTY_FUNCTION__);
        SetChanged();
        return 1;
    }

    // 4. Terrain reference.
    int32_t hasTerrain = 0;
    stream.Read(&hasTerrain, 4);
    if (hasTerrain != 0)
    {
        char* name = nullptr;
        stream.ReadString(name);
        // A refused name counts as a terrain that cannot be loaded.
        LoadTerrain(RefusesLevelPath(name, __PRETTY_FUNCTION__) ? nullptr : name);
        delete[] name;
        float scale[3] = {0, 0, 0};
        stream.Read(scale, sizeof scale);
        if (g_pTerrain)
            g_pTerrain->SetScale(math::Vector3(scale[0], scale[1], scale[2]));
    }

    // 5. Sky box.
    int32_t hasSkyBox = 0;
    stream.Read(&hasSkyBox, 4);
    if (hasSkyBox != 0)
    {
        delete g_pSkyBox;
        g_pSkyBox = new CVSkyBox;
        // A refused block (logged by the sky box) ends where its damage is found: the objects
        // behind it cannot be found again.
        if (!g_pSkyBox->LoadFromFile(stream))
        {
            ++s_nLevelFaults;
            g_EngineLog.Printf("FEHLER in %s: Leveldaten hinter der Himmelsbox sind unlesbar, Objekte werden "
                               "nicht geladen",
                               __PRETTY_FUNCTION__);
            SetChanged();
            return 1;
        }
    }

    // 6. Objects, added to those already there. A section that holds fewer records than it
    // counts (or a count below 0) is cut short.
    int32_t counted = 0;
    if (stream.data && stream.cursor + 8 <= stream.data + stream.size)
        std::memcpy(&counted, stream.cursor + 4, 4);
    else
        ++s_nLevelFaults;
    const int before = g_3DObjectManager.objects.count;
    g_3DObjectManager.LoadFromStream(stream);
    if (counted < 0 || g_3DObjectManager.objects.count - before < counted)
        ++s_nLevelFaults;

    SetChanged();
    return 1;
}

void CVEnvironmentManager::LoadTerrain(const char* name)
{
    delete g_pTerrain;
    g_pTerrain = nullptr;
    if (!name)
        return;
    g_pTerrain = new CVTerrainManager(name);
    if (!CVTerrainManager::s_bValid)
    {
        delete g_pTerrain;
        g_pTerrain = nullptr;
    }
}

CVSkyBox* CVEnvironmentManager::CreateSkyBox(const char* right, const char* left, const char* up,
                                             const char* bottom, const char* front, const char* back,
                                             float size)
{
    delete g_pSkyBox;
    g_pSkyBox = new CVSkyBox(right, left, up, bottom, front, back, size);
    SetChanged();
    return g_pSkyBox;
}

void CVEnvironmentManager::ClearLevel()
{
    ReleaseEffects();
    delete g_pTerrain;
    g_pTerrain = nullptr;
    delete g_pSkyBox;
    g_pSkyBox = nullptr;
    DeleteParticleSystems();
    g_3DObjectManager.Clear();
    delete g_pWorldTree;
    g_pWorldTree = nullptr;
    SetChanged();
    CVShadow::ReleaseAll();
}

void CVEnvironmentManager::Release()
{
    ReleaseEffects();
    CVShadow::ReleaseAll();
    g_GuiManager.Release();
    delete g_pTerrain;
    g_pTerrain = nullptr;
    delete g_pSkyBox;
    g_pSkyBox = nullptr;
    DeleteParticleSystems();
    g_3DObjectManager.ReleaseAll();
    g_MaterialManager.Release();
    delete g_pWorldTree;
    g_pWorldTree = nullptr;
    SetChanged();
}

void CVEnvironmentManager::Update()
{
    // The client's update runs first, so it moves by the previous pass's frame time. It may load
    // or clear a level: everything below looks at the world only after it.
    g_bUpdateWorld = 1;
    SendEvent(EE_UPDATE, &g_bUpdateWorld);
    if (g_bUpdateWorld)
    {
        g_Timer.Update();
        g_3DObjectManager.Update();
    }

    if (rebuild == 0 && changed == 0 && g_pWorldTree)
    {
        if (g_bUpdateWorld)
            g_pWorldTree->UpdateDynamic();
        g_pWorldTree->Collide();
    }
    else
    {
        BuildWorldTree();
        g_pWorldTree->Collide();
    }

    SendEvent(EE_AFTERCOLLISION, nullptr);
}

void CVEnvironmentManager::BuildWorldTree()
{
    delete g_pWorldTree;
    g_pWorldTree = nullptr;
    rebuild = 0;
    changed = 0;

    // With a terrain the box keeps its floor and grows to three times its height, so objects
    // flying above the hills stay inside the tree.
    SWorldBounds bounds{-kNoTerrainBound, -kNoTerrainBound, -kNoTerrainBound,
                        kNoTerrainBound,  kNoTerrainBound,  kNoTerrainBound};
    float span = kNoTerrainBound;
    int depth = 1;
    if (g_pTerrain)
    {
        g_pTerrain->GetBoundingBox(bounds.data());
        span = bounds[4] - bounds[1];
        bounds[4] = bounds[1] + 3.0f * span;
        depth = g_pTerrain->pagesPerSide * g_pTerrain->patchesPerSide / 2;
    }

    g_pWorldTree = new CVWorldTree;
    g_pWorldTree->Build(bounds, depth, g_3DObjectManager.objects.count, span);

    std::vector<CVSceneObject*> candidates;
    candidates.reserve(static_cast<size_t>(g_3DObjectManager.objects.count));
    for (int i = 0; i < g_3DObjectManager.objects.count; ++i)
        candidates.push_back(g_3DObjectManager.objects.data[i]);
    if (g_pTerrain)
        g_pTerrain->CollectPatches(&candidates);
    g_pWorldTree->AddObjects(candidates.data(), static_cast<int>(candidates.size()));
}

void CVEnvironmentManager::UpdateFrame()
{
    if (g_pWorldTree)
        g_pWorldTree->UpdateVisibility();
    CVShadow::FillSharedBuffer();
}

int CVEnvironmentManager::Render()
{
    CVMesh::ResetVBCache();
    if (g_pSkyBox)
        g_pSkyBox->Render(g_pCamera->view);
    int drawn = 0;
    if (g_pTerrain)
    {
        drawn = g_pTerrain->Render(&g_pCamera->position);
        g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
        g_pTerrain->RenderWater(g_pCamera->position.y);
        g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
    }
    g_3DObjectManager.Render();
    return drawn;
}
