#pragma once
// The reader of text DirectX .x files: it checks the 16-byte header, skips templates and every data
// object it does not need, and collects frames (with their transforms) and meshes (positions, faces,
// normals, texture coordinates, materials) as the file gives them. Merging them into one mesh is the
// caller's (XFile.cpp). Every count is checked against the values that follow it.

#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: uint8_t, uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/gfx/Gfx.h"   // Required for: gfx::HResult, gfx::Material
#include "platform/math/Math.h" // Required for: math::Matrix, math::Vector3, math::Vector2

namespace dx::detail
{

struct XMaterial
{
    gfx::Material material{};
    bool hasTexture = false;
    std::string texture; // TextureFilename, as written
};

struct XFrame
{
    math::Matrix local; // identity unless the frame has a FrameTransformMatrix
    int parent = -1;    // an earlier frame, or -1 at the top
};

struct XMesh
{
    int frame = -1; // the frame the mesh sits in, or -1 at the top
    std::vector<math::Vector3> positions;
    std::vector<uint32_t> faceStart; // first corner of each face; faces have at least 3 corners
    std::vector<uint32_t> corners;   // position indices, all below positions.size()
    std::vector<math::Vector3> normals;
    std::vector<uint32_t> normalIndex; // one per corner when normals were given, else empty
    std::vector<math::Vector2> uvs;    // one per position when texture coordinates were given
    bool hasMaterialList = false;
    std::vector<XMaterial> materials;
    std::vector<uint32_t> faceMaterial; // one per face, below materials.size(); with a material list only

    uint32_t CornerCount(size_t face) const
    {
        const uint32_t end =
            face + 1 < faceStart.size() ? faceStart[face + 1] : static_cast<uint32_t>(corners.size());
        return end - faceStart[face];
    }
};

struct XScene
{
    std::vector<XFrame> frames;
    std::vector<XMesh> meshes;
};

// Result::BadFileType for anything but a text file ("xof " with "txt "), BadFileVersion,
// BadFileFloatSize, ParseError for broken syntax, InvalidData for counts or indices that do not fit.
gfx::HResult ParseXFile(const uint8_t* data, size_t size, XScene& scene);

} // namespace dx::detail
