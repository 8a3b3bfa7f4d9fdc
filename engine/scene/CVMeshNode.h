#pragma once
// CVMeshNode: a node of a mesh tree below the root. It adds nothing to CVBaseMesh; the tree's
// vertices and materials belong to the root CVMesh.

#include "engine/scene/CVBaseMesh.h" // Required for: CVBaseMesh

class CVMeshNode : public CVBaseMesh
{
public:
    CVMeshNode() = default;
    ~CVMeshNode() override = default;
};
