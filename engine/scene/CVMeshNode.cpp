// CVMeshNode: everything lives in CVBaseMesh.

#include "engine/scene/CVMeshNode.h"
