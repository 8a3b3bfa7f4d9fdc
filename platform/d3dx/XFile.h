#pragma once
// Meshes from text DirectX .x files ("xof 0303txt 0032"). Every mesh of the file becomes part of one
// mesh: placed by the transforms of the frames around it (nested frames multiply, the inner one
// first), faces of more than three corners split into fans, a vertex for each distinct combination of
// position, normal and texture coordinate, the materials of all meshes one after the other with the
// attribute id of every face pointing at its material, and the faces sorted by attribute id (the
// attribute table is ready). A mesh without a material list gets one white material of its own.
//
// The vertex format is Xyz | Normal | Tex1, without Tex1 when no mesh has texture coordinates;
// vertices without a normal in the file get (0, 0, 0). Indices are 16-bit: a result of more than
// MaxMeshVertices vertices is refused with Result::InvalidMesh.
//
// Binary and compressed files are refused with Result::BadFileType; a missing file gives
// Result::FileNotFound; damaged text ParseError or InvalidData; a file without faces
// LoadedMeshHasNoData. Nothing is handed out on failure.

#include <cstdint> // Required for: uint32_t

#include "platform/d3dx/Buffer.h" // Required for: dx::Buffer
#include "platform/d3dx/Mesh.h"   // Required for: dx::Mesh, dx::Material
#include "platform/d3dx/Result.h" // Required for: result codes
#include "platform/gfx/Gfx.h"     // Required for: gfx::Device

namespace dx
{

// options: MeshOption:: bits for the buffers' pools (the engine passes SystemMem).
// adjacency: null, or three neighbouring face numbers per face.
// materials: null, or numMaterials Material records followed by their texture names (the records
// point at them); numMaterials may be null.
// effectInstances: effects are not read; when given it is set to null.
gfx::HResult LoadMeshFromX(const char* filename, uint32_t options, gfx::Device* device, Buffer** adjacency,
                           Buffer** materials, Buffer** effectInstances, uint32_t* numMaterials, Mesh** mesh);

// The same for the bytes of a file.
gfx::HResult LoadMeshFromXInMemory(const void* data, uint32_t size, uint32_t options, gfx::Device* device,
                                   Buffer** adjacency, Buffer** materials, Buffer** effectInstances,
                                   uint32_t* numMaterials, Mesh** mesh);

} // namespace dx
