#pragma once
// CVMeshManager: the meshes; creates the default mesh at the first device creation.

#include "foundation/CVObject.h" // Required for: CVObject

class CVMesh;

class CVMeshManager : public CVObject
{
public:
    CVMeshManager() = default;
    ~CVMeshManager() override = default;

    void CreateDefaultMesh();
};

extern CVMeshManager g_MeshManager;
extern CVMesh* g_pDefaultMesh; // null until the default mesh exists
