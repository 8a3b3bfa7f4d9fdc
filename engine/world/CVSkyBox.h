#pragma once
// CVSkyBox: the sky as a textured cube around the camera. Six square faces, each with its own
// material, drawn first in every frame with the camera's rotation only, so that the cube stays
// centred on the eye and everything else draws over it. Depth writes are off while it draws.
//
// Sky-box block of the level file (little-endian): int32 (not used); float32 size; six times an
// int32 present flag followed, when it is non-zero, by a material record. Faces in the order
// right (x = -s), left (x = s), up (y = s), bottom (y = -s), front (z = s), back (z = -s).

#include <cstdint> // Required for: uint32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::VertexBuffer
#include "platform/math/Math.h"  // Required for: math::Matrix, math::Vector3

class CVFileInMemory;
class CVMaterial;

// One corner of the cube: position, then texture coordinates.
struct SSkyVertex
{
    math::Vector3 position;
    float u, v;
};
static_assert(sizeof(SSkyVertex) == 20);

class CVSkyBox : public CVObject
{
public:
    static constexpr int kFaceCount = 6;
    static constexpr uint32_t kFVF = gfx::Fvf::Xyz | gfx::Fvf::Tex1; // 0x102
    static constexpr uint32_t kVertexCount = 4 * kFaceCount;
    static constexpr uint32_t kBufferBytes = kVertexCount * sizeof(SSkyVertex); // 480

    CVSkyBox() = default; // no materials, no vertex buffer, size 1.0
    // InitFromFiles with the same arguments.
    CVSkyBox(const char* right, const char* left, const char* up, const char* bottom, const char* front,
             const char* back, float size);
    // Gives every face material back to the material manager and releases the vertex buffer.
    ~CVSkyBox() override;
    CVSkyBox(const CVSkyBox&) = delete;
    CVSkyBox& operator=(const CVSkyBox&) = delete;

    // Six face materials from the image files (shared where equal), the size, then Init.
    void InitFromFiles(const char* right, const char* left, const char* up, const char* bottom,
                       const char* front, const char* back, float size);
    // Reads the sky-box block, then Init. 1 on success; 0 with a log line for a block that is cut
    // short or damaged: the box is then left without vertex buffer and draws nothing.
    int LoadFromFile(CVFileInMemory& stream);
    // Creates and fills the vertex buffer from `size` and face 0's first texture (an old buffer is
    // given back first). Without a texture on face 0 the images are not inset. When the buffer
    // cannot be created or filled, a log line, and the box keeps none.
    void Init();
    // Draws the cube with the rotation part of `view`; the view transform is `view` again after it.
    // Nothing is drawn and nothing set without a vertex buffer.
    void Render(math::Matrix view);

    CVMaterial* faces[kFaceCount] = {};        // face order as above; null: the default material
    gfx::VertexBuffer* vertexBuffer = nullptr; // managed pool, write-only, 480 bytes
    float size = 1.0f;                         // edge length of the cube
};
