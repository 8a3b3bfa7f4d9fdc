// CVMaterialManager: placeholder for the default material.

#include "engine/scene/CVMaterialManager.h"

void CVMaterialManager::CreateDefaultMaterial() {}

void CVMaterialManager::InvalidateDeviceObjects() {}
