// CVSkyBox: the cube's vertex buffer from the size and face 0's texture, its face materials from
// image files or from the level file's block, and the draw with the camera's rotation only.

#include "engine/world/CVSkyBox.h"

#include <cmath> // Required for: std::isfinite

#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/scene/CVMaterial.h"        // Required for: CVMaterial::GetTexture
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVTexture.h"         // Required for: CVTexture::texture
#include "foundation/CVFileInMemory.h"      // Required for: CVFileInMemory
#include "foundation/CVLog.h"               // Required for: g_EngineLog

namespace
{

constexpr const char* kLoadName = "CVSkyBox::LoadFromFile()";

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

// A refused block parks the cursor at the end of the stream: whatever a level loader would read
// next from inside the block would be face bytes taken for the next section.
int Refuse(CVFileInMemory& stream, const char* why)
{
    g_EngineLog.Printf("FEHLER in %s: Himmelsbox-Block ist %s", kLoadName, why);
    stream.cursor = stream.data ? stream.data + stream.size : nullptr;
    return 0;
}

// Width in texels of level 0 of the material's first texture; 0 when there is none.
uint32_t FirstTextureWidth(CVMaterial* material)
{
    if (!material)
        return 0;
    CVTexture* texture = material->GetTexture(0);
    if (!texture || !texture->texture)
        return 0;
    gfx::SurfaceDesc desc{};
    if (gfx::Failed(texture->texture->GetLevelDesc(0, &desc)))
        return 0;
    return desc.Width;
}

} // namespace

CVSkyBox::CVSkyBox(const char* right, const char* left, const char* up, const char* bottom, const char* front,
                   const char* back, float size)
{
    InitFromFiles(right, left, up, bottom, front, back, size);
}

CVSkyBox::~CVSkyBox()
{
    for (CVMaterial*& face : faces)
    {
        g_MaterialManager.ReleaseMaterial(face);
        face = nullptr;
    }
    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;
}

void CVSkyBox::InitFromFiles(const char* right, const char* left, const char* up, const char* bottom,
                             const char* front, const char* back, float size)
{
    // The faces are lit by the ambient colour alone, far above 1 so that any ambient light level
    // shows the images at full brightness.
    gfx::Material d3dMaterial{};
    d3dMaterial.Ambient = {255.0f, 255.0f, 255.0f, 255.0f};

    const char* files[kFaceCount] = {right, left, up, bottom, front, back};
    for (int f = 0; f < kFaceCount; ++f)
    {
        CVMaterial* material =
            g_MaterialManager.AddMaterial(&d3dMaterial, files[f], gfx::Format::Unknown, 0, 0);
        g_MaterialManager.ReleaseMaterial(faces[f]); // a box built twice gives its old faces back
        faces[f] = material;
    }
    this->size = size;
    Init();
}

int CVSkyBox::LoadFromFile(CVFileInMemory& stream)
{
    int32_t unused = 0;
    float newSize = 0.0f;
    if (Remaining(stream) < sizeof unused + sizeof newSize)
        return Refuse(stream, "unvollständig");
    stream.Read(&unused, sizeof unused).Read(&newSize, sizeof newSize);
    if (!std::isfinite(newSize))
        return Refuse(stream, "beschädigt");
    size = newSize;

    for (int f = 0; f < kFaceCount; ++f)
    {
        int32_t present = 0;
        if (Remaining(stream) < sizeof present)
            return Refuse(stream, "unvollständig");
        stream.Read(&present, sizeof present);
        if (present == 0)
            continue; // the face keeps what it had
        CVMaterial* material = g_MaterialManager.LoadMaterial(stream);
        if (!material)
        {
            g_EngineLog.Printf("FEHLER in %s: Material der Seite %i ist beschädigt", kLoadName, f);
            stream.cursor = stream.data ? stream.data + stream.size : nullptr; // as Refuse does
            return 0;
        }
        g_MaterialManager.ReleaseMaterial(faces[f]);
        faces[f] = material;
    }

    Init();
    return 1;
}

void CVSkyBox::Init()
{
    // Half a texel of face 0's texture, so that the images' edges are not blended with the
    // opposite edge where the faces meet.
    const uint32_t width = FirstTextureWidth(faces[0]);
    const float h = width ? 0.5f / static_cast<float>(width) : 0.0f;

    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;

    if (!g_pD3DDevice ||
        gfx::Failed(g_pD3DDevice->CreateVertexBuffer(kBufferBytes, gfx::Usage::WriteOnly, kFVF,
                                                     gfx::Pool::Managed, &vertexBuffer, nullptr)))
    {
        vertexBuffer = nullptr;
        g_EngineLog.Print("CVSkyBox::Init() FEHLER Erstellung des Vertexbuffers fehlgeschlagen");
        return;
    }

    void* data = nullptr;
    if (gfx::Failed(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        g_EngineLog.Print("CVSkyBox::Init() FEHLER beim Locken des VB");
        // An unfilled buffer would draw whatever it holds: without one nothing is drawn.
        vertexBuffer->Release();
        vertexBuffer = nullptr;
        return;
    }

    const float s = size / 2.0f;
    // Per face its four corners; each face is a strip (0 1 2, 1 3 2), clockwise from the centre.
    const math::Vector3 corners[kFaceCount][4] = {
        {{-s, s, s}, {-s, -s, s}, {-s, s, -s}, {-s, -s, -s}}, // right, x = -s
        {{s, s, -s}, {s, -s, -s}, {s, s, s}, {s, -s, s}},     // left, x = s
        {{-s, s, s}, {-s, s, -s}, {s, s, s}, {s, s, -s}},     // up, y = s
        {{s, -s, s}, {s, -s, -s}, {-s, -s, s}, {-s, -s, -s}}, // bottom, y = -s
        {{s, s, s}, {s, -s, s}, {-s, s, s}, {-s, -s, s}},     // front, z = s
        {{-s, s, -s}, {-s, -s, -s}, {s, s, -s}, {s, -s, -s}}, // back, z = -s
    };
    const float uv[4][2] = {{h, h}, {h, 1.0f - h}, {1.0f - h, h}, {1.0f - h, 1.0f - h}};

    auto* vertices = static_cast<SSkyVertex*>(data);
    for (int f = 0; f < kFaceCount; ++f)
        for (int i = 0; i < 4; ++i)
            vertices[4 * f + i] = {corners[f][i], uv[i][0], uv[i][1]};
    vertexBuffer->Unlock();
}

void CVSkyBox::Render(math::Matrix view)
{
    if (!vertexBuffer || !g_pD3DDevice)
        return;

    math::Matrix identity;
    math::MatrixIdentity(&identity);
    g_pD3DDevice->SetTransform(gfx::Transform::World, &identity);

    // Rotation only: the cube moves with the eye.
    math::Matrix rotation = view;
    rotation._41 = 0.0f;
    rotation._42 = 0.0f;
    rotation._43 = 0.0f;
    g_pD3DDevice->SetTransform(gfx::Transform::View, &rotation);

    g_pD3DDevice->SetFVF(kFVF);
    g_pD3DDevice->SetStreamSource(0, vertexBuffer, 0, sizeof(SSkyVertex));

    // The sky lies behind everything: it must not hide what draws after it.
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
    for (int f = 0; f < kFaceCount; ++f)
    {
        g_MaterialManager.SetMaterial(faces[f]);
        g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 4 * f, 2);
    }
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZWriteEnable, 1);

    g_pD3DDevice->SetTransform(gfx::Transform::View, &view);
}
