// CVGuiObject: texts and images, their layout, the shared buffers and the back-to-front draw.

#include "engine/gui/CVGuiObject.h"

#include <cstdlib> // Required for: std::malloc, std::free
#include <cstring> // Required for: std::memcpy

#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/gui/CVGuiFont.h"           // Required for: CVGuiFont, SGlyph
#include "engine/gui/CVGuiManager.h"        // Required for: g_GuiManager
#include "engine/scene/CVMaterial.h"        // Required for: CVMaterial
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVTexture.h"         // Required for: CVTexture
#include "foundation/CVLog.h"               // Required for: g_EngineLog

// The render list is defined with the engine's other globals, in their construction order.
gfx::VertexBuffer* CVGuiObject::s_pVertexBuffer = nullptr;
int32_t CVGuiObject::s_nVertexCapacity = 0;
gfx::IndexBuffer* CVGuiObject::s_pIndexBuffer = nullptr;
int32_t CVGuiObject::s_nIndexCapacity = 0;

namespace
{
// Dynamic and write-only usage suits the discard lock in Render, which refills the buffer for
// every object each frame.
constexpr uint32_t kVertexUsage = gfx::Usage::Dynamic | gfx::Usage::WriteOnly;

// Each quad takes four vertices of 32 bytes, so 128 bytes: 20 characters take 2560 bytes.
SGuiVertex* AllocateVertices(int quads)
{
    return static_cast<SGuiVertex*>(std::malloc(static_cast<size_t>(quads) * 4 * sizeof(SGuiVertex)));
}
void SetCorner(SGuiVertex& vertex, float x, float y, float u, float v)
{
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
}
} // namespace

CVGuiObject::CVGuiObject() : world(new math::Matrix)
{
    math::MatrixIdentity(world);
}

CVGuiObject::~CVGuiObject()
{
    std::free(vertices);
    delete[] indices;
    delete world;
}

int CVGuiObject::CreateAsText(float x, float y, float scaleX_, float scaleY_, int maxChars, CVGuiFont* font_,
                              float z, int useMatrix, int uniqueMaterial)
{
    if (maxChars < 1)
    {
        g_EngineLog.Printf("FEHLER in CVGuiObject::CreateAsText(): Textlänge=%i zu klein !", maxChars);
        return 0;
    }
    if (!font_ || !font_->GetMaterial())
        return 0;

    kind = KIND_TEXT;
    CVMaterial* fontMaterial = font_->GetMaterial();
    CVTexture* sheet = fontMaterial->GetTexture(0);
    // The material is built from the font material's Direct3D material and its stage-0 texture, so
    // the text draws from the sheet; a missing sheet passes a null texture and name.
    material = g_MaterialManager.AddMaterialFromD3DTexture(
        fontMaterial->d3dMaterial, sheet ? sheet->texture : nullptr, sheet ? sheet->fileName : nullptr,
        uniqueMaterial, 0);
    font = font_;
    // The text is empty until SetText; capacity fixes how many quads it can ever hold.
    primitiveCount = vertexCount = indexCount = 0;
    capacity = maxChars;
    std::free(vertices);
    vertices = AllocateVertices(maxChars);
    if (!vertices)
        capacity = 0; // no memory: a text that holds nothing rather than one that writes nowhere

    CreateBuffers();

    if (!world)
        world = new math::Matrix;
    math::MatrixIdentity(world);
    // Matrix texts are laid out at the origin with unit width factor and line height, and the
    // world matrix scales and moves them: with scaleX 2 and x 10, a glyph of width 0.5 spans from
    // x 10 to 11 on screen.
    if (useMatrix)
    {
        scaleX = scaleY = 1.0f;
        position = {0, 0, 0};
        math::Matrix scaling, translation;
        math::MatrixScaling(&scaling, scaleX_, scaleY_, 1.0f);
        math::MatrixTranslation(&translation, x, y, z);
        math::MatrixMultiply(world, &scaling, &translation);
    }
    else
    {
        position = {x, y, z};
        scaleX = scaleX_;
        scaleY = scaleY_;
    }
    rect = {x, y, x, y};

    // This comes last because the render list is ordered by Depth, which reads the world matrix
    // and position set above.
    AddToRenderList();
    return 1;
}

int CVGuiObject::CreateAsRect(float x, float y, float width, float height, float uLeft, float vTop,
                              float uRight, float vBottom, const char* textureFile,
                              const gfx::Material* material_, float z, gfx::Color colour, int uniqueMaterial)
{
    kind = KIND_IMAGE;
    indexCount = 6;
    vertexCount = 4;
    primitiveCount = 2;
    capacity = 1;
    font = nullptr;

    std::free(vertices);
    vertices = AllocateVertices(1);
    if (!vertices)
    {
        // Without vertices there is nothing to draw; zero counts make Render skip the object.
        capacity = 0;
        primitiveCount = vertexCount = indexCount = 0;
    }
    else
    {
        // A unit square with corners top-left, bottom-left, bottom-right, top-right; the world
        // matrix scales and moves it, so at (5, 5) with size 20 by 10, corner 2 lands at (25, 15).
        vertices[0] = {0, 0, 0, colour, uLeft, vTop, 0, 0};
        vertices[1] = {0, 1, 0, colour, uLeft, vBottom, 0, 0};
        vertices[2] = {1, 1, 0, colour, uRight, vBottom, 0, 0};
        vertices[3] = {1, 0, 0, colour, uRight, vTop, 0, 0};
    }
    delete[] indices;
    indices = new uint16_t[6]{0, 3, 2, 0, 2, 1};

    if (!world)
        world = new math::Matrix;
    math::MatrixIdentity(world);
    world->_11 = width;
    world->_22 = height;
    world->_41 = x;
    world->_42 = y;
    world->_43 = z;
    rect = {x, y, x + width, y + height};

    material = g_MaterialManager.AddMaterial(material_, textureFile, gfx::Format::Unknown, uniqueMaterial, 0);

    AddToRenderList();
    CreateBuffers();
    return 1;
}

void CVGuiObject::SetText(const char* text)
{
    if (kind != KIND_TEXT || !font)
        return; // images keep their one quad
    // Counts restart at zero, because each call replaces the whole text.
    primitiveCount = vertexCount = indexCount = 0;

    SGuiVertex quad[4];
    for (SGuiVertex& v : quad)
        v = {0, 0, position.z, 0xFFFFFFFFu, 0, 0, 0, 0};

    float penX = position.x;
    float penY = position.y;
    float widest = position.x;
    int quads = 0;
    // Blanks and line breaks take no quad, so only drawn characters count against the capacity; a
    // byte without a cell still takes a quad, one of zero width.
    for (const char* c = text ? text : ""; *c && quads < capacity; ++c)
    {
        if (*c == ' ')
        {
            penX += 1.0f; // a blank is one unit whatever the width factor
            continue;
        }
        if (*c == '\n')
        {
            if (penX > widest)
                widest = penX;
            penX = position.x;
            // The pen goes down one line height; widest keeps the end of the longest line for the
            // bounds.
            penY += scaleY;
            continue;
        }
        const SGlyph* g = font->GetGlyph(*c);
        const float w = g->width * scaleX;
        SetCorner(quad[0], penX, penY, g->uLeft, g->vTop);
        SetCorner(quad[1], penX, penY + scaleY, g->uLeft, g->vBottom);
        SetCorner(quad[2], penX + w, penY + scaleY, g->uRight, g->vBottom);
        SetCorner(quad[3], penX + w, penY, g->uRight, g->vTop);
        std::memcpy(vertices + vertexCount, quad, sizeof(quad));
        vertexCount += 4;
        ++quads;
        penX += w;
    }
    // Two triangles per four vertices, and three indices per triangle: "Hi" gives 8 vertices, 4
    // triangles and 12 indices.
    primitiveCount = vertexCount / 2;
    indexCount = primitiveCount * 3;
    if (penX > widest)
        widest = penX;

    // Screen bounds: the world translation plus the start, with extents scaled by the matrix. A
    // placed text at (10, 20) with line height 4 and "ab\nc", each glyph 1 unit wide, ends with
    // widest 12 and pen y 24, so rect is (10, 20)-(12, 28).
    rect.left = world->_41 + position.x;
    rect.top = world->_42 + position.y;
    rect.right = rect.left + (widest - position.x) * world->_11;
    rect.bottom = rect.top + (penY - position.y + scaleY) * world->_22;
}

void CVGuiObject::CreateBuffers()
{
    if (!g_pD3DDevice)
        return;

    // The buffers only grow: a smaller object reuses the larger buffer.
    if (capacity * 6 > s_nIndexCapacity)
    {
        // Recorded before the attempt: a failed creation is not retried by an object of the same size.
        s_nIndexCapacity = capacity * 6;
        if (s_pIndexBuffer)
            s_pIndexBuffer->Release();
        s_pIndexBuffer = nullptr;
        // Six 16-bit indices per quad, so 12 bytes per quad; they sit in the managed pool, so they
        // survive a device loss.
        if (gfx::Failed(g_pD3DDevice->CreateIndexBuffer(static_cast<uint32_t>(capacity) * 12,
                                                        gfx::Usage::WriteOnly, gfx::Format::Index16,
                                                        gfx::Pool::Managed, &s_pIndexBuffer, nullptr)) ||
            !s_pIndexBuffer)
        {
            s_pIndexBuffer = nullptr;
            g_EngineLog.Printf("FEHLER in CVGuiObject::CreateAsText(): konnte IB nicht erstellen! size=%i",
                               capacity * 6);
            return;
        }
        void* data = nullptr;
        if (gfx::Failed(s_pIndexBuffer->Lock(0, 0, &data, 0)) || !data)
        {
            g_EngineLog.Printf("FEHLER in CVGuiObject::CreateAsText(): konnte IB nicht locken! size=%i",
                               capacity * 6);
            return;
        }
        uint16_t* index = static_cast<uint16_t*>(data);
        // Every quad gets the same two triangles, split along the diagonal from corner 1 to corner
        // 3, so a text of any length up to the capacity draws from this one pattern.
        for (int q = 0; q < capacity; ++q)
        {
            const uint16_t base = static_cast<uint16_t>(4 * q);
            *index++ = base;
            *index++ = static_cast<uint16_t>(base + 3);
            *index++ = static_cast<uint16_t>(base + 1);
            *index++ = static_cast<uint16_t>(base + 1);
            *index++ = static_cast<uint16_t>(base + 3);
            *index++ = static_cast<uint16_t>(base + 2);
        }
        s_pIndexBuffer->Unlock();
    }

    if (capacity * 4 > s_nVertexCapacity)
    {
        if (s_pVertexBuffer)
            s_pVertexBuffer->Release();
        s_pVertexBuffer = nullptr;
        // 4 vertices of 32 bytes per quad; the buffer is in the default pool, so it is lost with
        // the device and rebuilt by RestoreLostDevice.
        if (gfx::Failed(g_pD3DDevice->CreateVertexBuffer(static_cast<uint32_t>(capacity) * 128, kVertexUsage,
                                                         kFvf, gfx::Pool::Default, &s_pVertexBuffer,
                                                         nullptr)) ||
            !s_pVertexBuffer)
        {
            s_pVertexBuffer = nullptr;
            g_EngineLog.Printf("FEHLER in CVGuiObject::CreateAsText(): konnte VB nicht erstellen! size=%i",
                               capacity * 4);
            return;
        }
        // Unlike the index size, this size is recorded only after success, so the next object of
        // this size tries again.
        s_nVertexCapacity = capacity * 4;
    }
}

float CVGuiObject::Depth() const
{
    return (world ? world->_43 : 0.0f) + position.z;
}

void CVGuiObject::AddToRenderList()
{
    const float depth = Depth();
    int before = s_RenderList.count;
    // The object is inserted before the first nearer one, so the list stays farthest first and
    // equal depths keep their insertion order: into depths 50, 20, 5, a new 20 goes between the
    // old 20 and 5.
    for (int i = 0; i < s_RenderList.count; ++i)
        if (s_RenderList.data[i]->Depth() < depth)
        {
            before = i;
            break;
        }
    DynArrayInsertBefore(s_RenderList.data, s_RenderList.count, before, this);
    ++s_RenderList.count;
}

void CVGuiObject::Render()
{
    if (primitiveCount == 0 || !visible)
        return;
    // Never lock, copy into or draw from a shared buffer that is missing or too small for this object.
    if (!g_pD3DDevice || !s_pVertexBuffer || !s_pIndexBuffer || vertexCount > s_nVertexCapacity ||
        indexCount > s_nIndexCapacity)
        return;

    // The discard lock drops the old contents, so each object writes its vertices from vertex 0,
    // where its indices start.
    g_MaterialManager.SetMaterial(material);

    void* data = nullptr;
    const uint32_t bytes = static_cast<uint32_t>(vertexCount) * sizeof(SGuiVertex);
    if (gfx::Failed(s_pVertexBuffer->Lock(0, bytes, &data, gfx::Lock::Discard)) || !data)
        return;
    std::memcpy(data, vertices, bytes);
    s_pVertexBuffer->Unlock();

    g_pD3DDevice->SetTransform(gfx::Transform::World, world);
    // Starting from index 0, the first primitiveCount triangles cover exactly this object's quads.
    g_pD3DDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0,
                                       static_cast<uint32_t>(vertexCount), 0,
                                       static_cast<uint32_t>(primitiveCount));
}

void CVGuiObject::RenderAll()
{
    if (!g_pD3DDevice)
        return;
    g_pD3DDevice->SetStreamSource(0, s_pVertexBuffer, 0, sizeof(SGuiVertex));
    g_pD3DDevice->SetIndices(s_pIndexBuffer);
    for (int i = 0; i < s_RenderList.count; ++i)
        s_RenderList.data[i]->Render();
}

void CVGuiObject::FreeArrays()
{
    // The font reference goes back through the manager, which unloads the font with its last
    // holder; the pointers are nulled so the destructor frees nothing twice.
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    if (font)
        g_GuiManager.ReleaseGuiFont(font);
    font = nullptr;
    std::free(vertices);
    vertices = nullptr;
    delete[] indices;
    indices = nullptr;
    delete world;
    world = nullptr;
}

void CVGuiObject::Release()
{
    s_RenderList.Remove(this);
    FreeArrays();
    // The last object out takes the index buffer with it and zeroes its size, so the next
    // CreateBuffers builds one again; the vertex buffer stays.
    if (s_RenderList.count == 0)
    {
        if (s_pIndexBuffer)
            s_pIndexBuffer->Release();
        s_pIndexBuffer = nullptr;
        s_nIndexCapacity = 0;
    }
}

// Only the vertex buffer lives in the default pool, and its size stays recorded for
// RestoreLostDevice; objects keep their vertices in memory, so they need no rebuilding.
void CVGuiObject::InvalidateDeviceObjects()
{
    if (s_pVertexBuffer)
        s_pVertexBuffer->Release();
    s_pVertexBuffer = nullptr;
}

void CVGuiObject::RestoreLostDevice()
{
    if (s_nVertexCapacity <= 0 || !g_pD3DDevice)
        return;
    // The recorded size times 32 bytes equals the 128 bytes per quad that CreateBuffers used.
    if (gfx::Failed(g_pD3DDevice->CreateVertexBuffer(
            static_cast<uint32_t>(s_nVertexCapacity) * sizeof(SGuiVertex), kVertexUsage, kFvf,
            gfx::Pool::Default, &s_pVertexBuffer, nullptr)) ||
        !s_pVertexBuffer)
    {
        s_pVertexBuffer = nullptr;
        g_EngineLog.Printf("FEHLER in CVGuiObject::RestoreLostDevice(): konnte VB nicht erstellen! size=%i",
                           static_cast<int>(s_nVertexCapacity));
    }
}

void CVGuiObject::ReleaseStatics()
{
    if (s_pVertexBuffer)
        s_pVertexBuffer->Release();
    s_pVertexBuffer = nullptr;
    s_nVertexCapacity = 0;
    if (s_pIndexBuffer)
        s_pIndexBuffer->Release();
    s_pIndexBuffer = nullptr;
    s_nIndexCapacity = 0;
    // The render list's block is freed directly; pointers it still holds are dropped without being
    // deleted.
    delete[] s_RenderList.data;
    s_RenderList.data = nullptr;
    s_RenderList.count = 0;
}
