// CV3DObjectManager: creation, per-frame update, drawing and removal of the level's 3D objects.
#include "engine/scene/CV3DObjectManager.h"

#include <cstdint> // Required for: int32_t

#include "engine/scene/CV3DObject.h"           // Required for: CV3DObject
#include "engine/scene/CVMesh.h"               // Required for: CVMesh::materials
#include "engine/scene/CVMeshManager.h"        // Required for: g_MeshManager
#include "engine/scene/CVShadow.h"             // Required for: CVShadow::RenderAll
#include "engine/world/CVEnvironmentManager.h" // Required for: CVEnvironmentManager::SetChanged
#include "foundation/CVFileInMemory.h"         // Required for: CVFileInMemory
#include "foundation/CVLog.h"                  // Required for: g_EngineLog
#include "foundation/NameCompare.h"            // Required for: SameNameIgnoringCase

void CV3DObjectManager::InsertSubsets(CV3DObject* object)
{
    if (!object->mesh)
        return;
    const int slots = static_cast<int>(object->mesh->materials.size());
    for (int i = 0; i < slots; ++i)
        renderQueue.Insert(object, i, object->mesh->materials[i]);
}

CV3DObject* CV3DObjectManager::Add3DObjectFromFile(const char* meshFile, int isStaticFlag)
{
    CVMesh* mesh = g_MeshManager.AddMeshFromFile(meshFile);
    if (!mesh)
    {
        g_EngineLog.Printf(
            "CV3DObjectManager::Add3DObjectFromFile: FEHLER Mesh \"%s\" konnte nicht erstellt werden!",
            meshFile ? meshFile : "");
        return nullptr;
    }
    auto* object = new CV3DObject;
    DynArrayInsertAfter(objects.data, objects.count, objects.count - 1, object);
    ++objects.count;
    object->SetMesh(mesh);
    object->SetStatic(isStaticFlag);
    InsertSubsets(object);
    CVEnvironmentManager::SetChanged();
    return object;
}

int CV3DObjectManager::LoadFromStream(CVFileInMemory& file)
{
    int32_t unused = 0;
    int32_t count = 0;
    file.Read(&unused, 4).Read(&count, 4);
    for (int i = 0; i < count; ++i)
    {
        // A damaged count must not make millions of empty objects out of missing bytes.
        const uint32_t remaining = file.data ? static_cast<uint32_t>(file.data + file.size - file.cursor) : 0;
        if (remaining < kMinRecordSize)
        {
            g_EngineLog.Printf("CV3DObjectManager::LoadFromStream: FEHLER Objektliste nach %d von %d "
                               "Objekten abgeschnitten!",
                               i, count);
            break;
        }
        auto* object = new CV3DObject;
        object->LoadFromFile(file);
        DynArrayInsertAfter(objects.data, objects.count, objects.count - 1, object);
        ++objects.count;
        InsertSubsets(object);
        CVEnvironmentManager::SetChanged();
    }
    return 1;
}

CV3DObject* CV3DObjectManager::GetObject(const char* name)
{
    for (int i = 0; i < objects.count; ++i)
    {
        if (foundation::SameNameIgnoringCase(objects.data[i]->name, name))
            return objects.data[i];
    }
    return nullptr;
}

void CV3DObjectManager::Remove3DObject(CV3DObject* object)
{
    renderQueue.Remove(object);
    if (!object || !objects.Remove(object))
        return;
    object->Release();
    delete object;
    CVEnvironmentManager::SetChanged();
}

void CV3DObjectManager::Update()
{
    for (int i = 0; i < objects.count; ++i)
        objects.data[i]->Update();
}

void CV3DObjectManager::Render()
{
    renderQueue.RenderStatic();
    CVShadow::RenderAll(); // over the static scene, beneath the moving objects
    renderQueue.RenderDynamic();
    // An object whose last subset has no material slot is never reached by the queue at that
    // subset; without this its visible flag, contacts and boxes would stay as they were forever.
    for (int i = 0; i < objects.count; ++i)
        if (!objects.data[i]->EndsFrameInQueue())
            objects.data[i]->EndFrame();
}

void CV3DObjectManager::Clear()
{
    renderQueue.Clear();
    for (int i = 0; i < objects.count; ++i)
    {
        objects.data[i]->Release();
        delete objects.data[i];
    }
    delete[] objects.data;
    objects.data = nullptr;
    objects.count = 0;
    CVEnvironmentManager::SetChanged();
}

void CV3DObjectManager::ReleaseAll()
{
    Clear();
    g_MeshManager.Release();
    CVEnvironmentManager::SetChanged();
}
