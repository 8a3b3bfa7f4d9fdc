// CVMeshManager: placeholder for the default mesh.

#include "engine/scene/CVMeshManager.h"

void CVMeshManager::CreateDefaultMesh() {}

CVMesh* g_pDefaultMesh = nullptr;
