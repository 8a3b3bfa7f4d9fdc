// CVMeshManager: loading, sharing and releasing meshes; the default box mesh.

#include "engine/scene/CVMeshManager.h"

#include <cstdio>  // Required for: snprintf()
#include <cstring> // Required for: strrchr()

#include "engine/core/CVApplication.h"   // Required for: g_pApplication
#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/core/EVEngineEvent.h"   // Required for: g_EngineError, EE_ERROR
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "foundation/CVLog.h"
#include "foundation/LevelPath.h"   // Required for: RefusesLevelPath
#include "foundation/NameCompare.h" // Required for: SameNameIgnoringCase
#include "platform/d3dx/Buffer.h"
#include "platform/d3dx/Mesh.h"
#include "platform/os/File.h" // Required for: os::IsSafeDataPath

CVMesh* g_pDefaultMesh = nullptr;

namespace
{
constexpr float kDefaultBoxSize = 5.0f;
constexpr const char* kDefaultMeshName = "__DefaultMesh";

// Mesh paths come from data files: only relative ones that stay inside the game folder are
// opened, so a level cannot make the game read any other file of the machine.
bool RefuseUnsafePath(const char* path, const char* reporter)
{
    if (os::IsSafeDataPath(path))
        return false;
    g_EngineLog.Printf("FEHLER in %s: Pfad \"%s\" liegt nicht im Spielordner!", reporter, path ? path : "");
    return true;
}
} // namespace

CVMeshManager::CVMeshManager()
{
    g_pDefaultMesh = nullptr;
}

CVMesh* CVMeshManager::FindMesh(const char* path)
{
    if (!path)
        return nullptr;
    for (CVMesh* mesh : meshes)
    {
        if (foundation::SameNameIgnoringCase(mesh->fileName, path))
        {
            ++mesh->refCount;
            return mesh;
        }
    }
    return nullptr;
}

CVMesh* CVMeshManager::AddMeshFromFile(const char* path)
{
    if (!path)
        return g_pDefaultMesh;
    if (CVMesh* found = FindMesh(path))
        return found;
    // A name from a level file that leads out of the game folder is treated as a missing file.
    if (RefusesLevelPath(path, "CVMeshManager::AddMeshFromFile"))
        return g_pDefaultMesh;

    const char* dot = std::strrchr(path, '.');
    const char* extension = dot ? dot + 1 : path;
    if (foundation::SameNameIgnoringCase(extension, "x"))
        return AddMeshFromXFile(path);

    if (RefuseUnsafePath(path, "CVMeshManager::AddMeshFromFile()"))
        return g_pDefaultMesh;

    CVFileLib library;
    if (!library.Open(path))
    {
        g_EngineLog.Printf("FEHLER in CVMeshManager::AddMeshFromFile(): konnte Lib \"%s\" nicht laden!",
                           path);
        return g_pDefaultMesh;
    }
    SFileLibEntry* entries = nullptr;
    if (library.GetFileCount() < 1 || !library.GetEntries(entries) || !entries)
    {
        g_EngineLog.Printf("FEHLER in CVMeshManager::AddMeshFromFile(): Lib \"%s\" enthält keine Files!",
                           path);
        return g_pDefaultMesh;
    }
    CVFileInMemory* stream = library.ExtractFile(entries[0].name);
    if (!stream)
    {
        const char* libraryName = library.GetFileName();
        g_EngineLog.Printf("FEHLER in CVMeshManager::AddMeshFromFile(): File \"%s\" konnte nicht aus Lib "
                           "\"%s\" extrahiert werden!",
                           entries[0].name ? entries[0].name : "", libraryName ? libraryName : "");
        return g_pDefaultMesh;
    }

    g_EngineLog.Printf("Loading file %s ...", path);
    const size_t before = meshes.size();
    CVMesh* mesh = AddMeshFromFileInMemory(stream);
    delete stream;

    // A new mesh is the one just appended; the default mesh (or null) means the read failed.
    if (mesh && meshes.size() > before && meshes.back() == mesh)
    {
        mesh->SetFileName(path);
        g_EngineLog.Printf("%s loaded successfully.", path);
        return mesh;
    }
    g_EngineLog.Printf("ERROR occured while loading %s!", path);
    return g_pDefaultMesh;
}

CVMesh* CVMeshManager::AddMeshFromXFile(const char* path)
{
    if (CVMesh* found = FindMesh(path))
        return found;

    // A path outside the game folder fails like a file that does not load.
    const bool refused = RefuseUnsafePath(path, "CVMeshManager::AddMeshFromXFile()");
    CVMesh* mesh = nullptr;
    if (!refused)
    {
        g_EngineLog.Printf("Loading file %s ...", path ? path : "");
        mesh = new CVMesh;
        mesh->SetFileName(path);
    }
    if (refused || mesh->CreateFromX(path) != 0)
    {
        if (mesh)
            mesh->Release();
        delete mesh;
        g_EngineError.code = 1;
        std::snprintf(g_EngineError.text, sizeof(g_EngineError.text),
                      "ERROR occured while loading %s, using default Mesh!.", path ? path : "");
        g_EngineLog.Print(g_EngineError.text);
        if (g_pApplication)
            g_pApplication->OnEvent(EE_ERROR, &g_EngineError);
        return g_pDefaultMesh;
    }
    g_EngineLog.Printf("%s loaded successfully.", path ? path : "");
    meshes.push_back(mesh);
    mesh->refCount = 1;
    return mesh;
}

CVMesh* CVMeshManager::AddMeshFromFileInMemory(CVFileInMemory* stream)
{
    CVMesh* mesh = new CVMesh;
    if (!stream || !mesh->LoadMesh(*stream))
    {
        mesh->Release();
        delete mesh;
        return g_pDefaultMesh;
    }
    meshes.push_back(mesh);
    ++mesh->refCount;
    return mesh;
}

void CVMeshManager::ReleaseMesh(CVMesh* mesh)
{
    for (auto it = meshes.begin(); it != meshes.end(); ++it)
    {
        if (*it != mesh)
            continue;
        if (--mesh->refCount <= 0)
        {
            mesh->refCount = 0;
            mesh->Release();
            delete mesh;
            meshes.erase(it);
        }
        return;
    }
}

void CVMeshManager::Release()
{
    if (g_pDefaultMesh)
    {
        g_pDefaultMesh->Release();
        delete g_pDefaultMesh;
        g_pDefaultMesh = nullptr;
    }
    for (CVMesh* mesh : meshes)
    {
        mesh->Release();
        delete mesh;
    }
    meshes.clear();
    meshes.shrink_to_fit();
}

void CVMeshManager::CreateDefaultMesh()
{
    if (!g_MaterialManager.defaultMaterial)
        g_MaterialManager.CreateDefaultMaterial();
    if (g_pDefaultMesh)
        return;

    g_pDefaultMesh = new CVMesh;
    dx::Mesh* box = nullptr;
    if (gfx::Failed(
            dx::CreateBox(g_pD3DDevice, kDefaultBoxSize, kDefaultBoxSize, kDefaultBoxSize, &box, nullptr)))
        return; // an empty mesh stands in: it draws and collides with nothing

    // One record of the material layout the converter reads (72 bytes with 32-bit pointers).
    dx::Buffer* buffer = nullptr;
    if (gfx::Failed(dx::CreateBuffer(sizeof(dx::Material), &buffer)))
    {
        box->Release();
        return;
    }
    dx::Material* material = static_cast<dx::Material*>(buffer->GetBufferPointer());
    const CVMaterial* fallback = g_MaterialManager.defaultMaterial;
    material->MatD3D =
        fallback && fallback->d3dMaterial ? *fallback->d3dMaterial : CVMaterialManager::kDefaultD3DMaterial;
    material->pTextureFilename = nullptr;

    g_pDefaultMesh->CreateFromMesh(box, buffer, 1, kDefaultMeshName);
    box->Release();
}
