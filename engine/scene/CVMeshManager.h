#pragma once
// CVMeshManager: hands out the meshes of 3D objects and shares them by file name (letter case
// ignored): each hand-out of a listed mesh takes one reference, ReleaseMesh gives one back and the
// last one destroys the mesh. Paths ending in the extension x are DirectX .x files; every other
// path is a file library whose first entry is a mesh file. A request that cannot be served gets
// the default mesh, a 5 x 5 x 5 box that is owned here, never listed and never counted.

#include <vector> // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject

class CVFileInMemory;
class CVMesh;

class CVMeshManager : public CVObject
{
public:
    CVMeshManager(); // empty list; g_pDefaultMesh null
    // Frees the list's storage only: Release has destroyed the meshes before.
    ~CVMeshManager() override = default;
    CVMeshManager(const CVMeshManager&) = delete;
    CVMeshManager& operator=(const CVMeshManager&) = delete;

    // The mesh for a path; the default mesh (null before it exists) for a null path or a failure.
    CVMesh* AddMeshFromFile(const char* path);
    // The .x branch of AddMeshFromFile; a failure is also reported to the application (event 3).
    CVMesh* AddMeshFromXFile(const char* path);
    // A new listed mesh (count 1) read from the stream, without file name; the default mesh when
    // the read fails.
    CVMesh* AddMeshFromFileInMemory(CVFileInMemory* stream);
    // The first listed mesh with that file name (case ignored), its count raised; null if none.
    CVMesh* FindMesh(const char* path);
    // Gives back one reference of a listed mesh; anything else (the default mesh, null) is ignored.
    void ReleaseMesh(CVMesh* mesh);
    // Destroys the default mesh and every listed mesh (warning for those still referred).
    void Release();
    // Creates the default mesh when there is none (and the default material before it).
    void CreateDefaultMesh();

    std::vector<CVMesh*> meshes; // owned, in load order; each referred at least once
};

extern CVMeshManager g_MeshManager;
extern CVMesh* g_pDefaultMesh; // owned by g_MeshManager; null until CreateDefaultMesh ran
