// The OpenGL backend draws what a Direct3D 9 device draws for the states the engine relies on,
// many of them without setting them: read back and compared pixel by pixel.

#include "GlFixture.h"

#include <algorithm>
#include <cmath>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/math/Math.h"

namespace
{

using namespace gfxtest;
using gfx::Fvf::Diffuse;
using gfx::Fvf::Xyz;
namespace RS = gfx::RenderState;

constexpr uint32_t Background = 0xFF64C8FF;

// 0 at the background, t at `color`.
uint32_t Mix(uint32_t color, uint32_t background, float t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        float c = float((color >> shift) & 0xFF), b = float((background >> shift) & 0xFF);
        out |= uint32_t(std::lround(c * t + b * (1 - t))) << shift;
    }
    return out;
}

math::Matrix Perspective()
{
    math::Matrix m;
    math::MatrixPerspectiveFovLH(&m, 3.14159265f / 2, 1.0f, 1.0f, 100.0f);
    return m;
}

TEST_F(GlDeviceTest, ClearFillsTheBackBufferWithTheColour)
{
    ClearTo(Background);
    Read("clear");
    EXPECT_EQ(At(0, 0), Background);
    EXPECT_EQ(At(Size - 1, Size - 1), Background);
}

TEST_F(GlDeviceTest, AQuadFromEdgeToEdgeCoversEveryPixel)
{
    ClearTo(Background);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000), 2);
    Read("edges");
    for (int i = 0; i < Size; ++i)
    {
        EXPECT_TRUE(Near(At(i, 0), 0xFF0000)) << "top " << i;
        EXPECT_TRUE(Near(At(i, Size - 1), 0xFF0000)) << "bottom " << i;
        EXPECT_TRUE(Near(At(0, i), 0xFF0000)) << "left " << i;
        EXPECT_TRUE(Near(At(Size - 1, i), 0xFF0000)) << "right " << i;
    }
}

TEST_F(GlDeviceTest, ClockwiseTrianglesAreDrawnAndCounterClockwiseOnesCulled)
{
    ClearTo(Background);
    // Left half clockwise (red), right half counter-clockwise (green).
    std::vector<XyzColor> tris = {{-1, 1, 0.5f, 0xFFFF0000},    {0, -1, 0.5f, 0xFFFF0000},
                                  {-1, -1, 0.5f, 0xFFFF0000},   {0.1f, 1, 0.5f, 0xFF00FF00},
                                  {0.1f, -1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}};
    dev_->BeginScene();
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, tris, 2);
    dev_->EndScene();
    Read("cull");
    EXPECT_TRUE(Near(At(10, Size - 20), 0xFF0000));
    EXPECT_TRUE(Near(At(100, 20), Background));

    // With culling off the other one appears too.
    dev_->SetRenderState(RS::CullMode, gfx::Cull::None);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, tris, 2);
    Read("cull-none");
    EXPECT_TRUE(Near(At(100, 20), 0x00FF00));
}

TEST_F(GlDeviceTest, LitVerticesWithoutNormalsTakeMaterialAmbientTimesLightAmbient)
{
    struct Case
    {
        float ambient;
        uint32_t expected;
    } cases[] = {
        {1.0f, 0x666666}, // 0.4 of the light's ambient
        {2.5f, 0xFFFFFF}, // brightened GUI text: 2.5 x 0.4 = 1
        {0.5f, 0x333333},
    };
    // The engine's default light: directional, diffuse 0.7 (no effect without normals), ambient 0.4.
    gfx::Light light{};
    light.Type = gfx::LightType::Directional;
    light.Diffuse = {0.7f, 0.7f, 0.7f, 0};
    light.Ambient = {0.4f, 0.4f, 0.4f, 0};
    light.Direction = {-0.57735026f, -0.57735026f, 0.57735026f};
    light.Range = 1000;
    light.Attenuation0 = 1;
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, 1);
    dev_->SetRenderState(RS::Lighting, 1);
    for (const Case& c : cases)
    {
        ClearTo(Background);
        gfx::Material m{};
        m.Diffuse = {1, 1, 1, 1};
        m.Ambient = {c.ambient, c.ambient, c.ambient, 1};
        dev_->SetMaterial(&m);
        // Vertex colour is the diffuse colour here, and diffuse light needs a normal.
        Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000), 2);
        Read("lit-ambient-" + std::to_string(c.ambient));
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected)) << "ambient " << c.ambient;
    }
}

TEST_F(GlDeviceTest, DirectionalLightShinesAlongItsDirection)
{
    struct NormalVertex
    {
        float x, y, z, nx, ny, nz;
    };
    // Faces towards the viewer (-z); a light travelling +z hits them head on, one travelling -z not.
    // The material and the light have a white highlight, which shows only with specular enabled.
    struct Case
    {
        float dirZ;
        uint32_t specular;
        uint32_t expected;
    } cases[] = {{1.0f, 0, 0xB3B3B3}, {-1.0f, 0, 0x000000}, {1.0f, 1, 0xFFFFFF}};
    dev_->SetRenderState(RS::Lighting, 1);
    gfx::Material m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Specular = {1, 1, 1, 1};
    m.Power = 4;
    dev_->SetMaterial(&m);
    for (const Case& c : cases)
    {
        dev_->SetRenderState(RS::SpecularEnable, c.specular);
        gfx::Light light{};
        light.Type = gfx::LightType::Directional;
        light.Diffuse = {0.7f, 0.7f, 0.7f, 0};
        light.Specular = {1, 1, 1, 0};
        light.Direction = {0, 0, c.dirZ};
        dev_->SetLight(0, &light);
        dev_->LightEnable(0, 1);
        ClearTo(Background);
        std::vector<NormalVertex> v = {{-1, 1, 0.5f, 0, 0, -1},  {1, 1, 0.5f, 0, 0, -1},
                                       {-1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1},
                                       {1, -1, 0.5f, 0, 0, -1},  {-1, -1, 0.5f, 0, 0, -1}};
        Draw(Xyz | gfx::Fvf::Normal, gfx::PrimitiveType::TriangleList, v, 2);
        Read("light-dir-" + std::to_string(int(c.dirZ)) + "-specular" + std::to_string(c.specular));
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected))
            << "direction z " << c.dirZ << " specular " << c.specular;
    }
}

TEST_F(GlDeviceTest, LitVertexColourIsTheDiffuseColourUnlessColourVertexIsOff)
{
    struct NormalColorVertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t color;
    };
    dev_->SetRenderState(RS::Lighting, 1);
    gfx::Material m{};
    m.Diffuse = {0, 0, 1, 1}; // blue: shows when the vertex colour is not used
    dev_->SetMaterial(&m);
    gfx::Light light{};
    light.Type = gfx::LightType::Directional;
    light.Diffuse = {0.7f, 0.7f, 0.7f, 0};
    light.Direction = {0, 0, 1};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, 1);
    std::vector<NormalColorVertex> v;
    for (const XyzColor& q : Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000))
        v.push_back({q.x, q.y, q.z, 0, 0, -1, q.color});
    struct Case
    {
        uint32_t colorVertex;
        uint32_t expected;
    } cases[] = {{1, 0xB30000}, {0, 0x0000B3}};
    for (const Case& c : cases)
    {
        dev_->SetRenderState(RS::ColorVertex, c.colorVertex);
        ClearTo(Background);
        Draw(Xyz | gfx::Fvf::Normal | Diffuse, gfx::PrimitiveType::TriangleList, v, 2);
        Read("colour-vertex-" + std::to_string(c.colorVertex));
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected)) << "colour vertex " << c.colorVertex;
    }
}

TEST_F(GlDeviceTest, VertexAlphaBlendsOverTheBackground)
{
    // Blue with alpha 0xAA: the bytes in memory are B, G, R, A.
    const uint32_t blue = 0xAA0000FF;
    struct Case
    {
        const char* name;
        bool setFactors; // false: the device's start values, One and Zero
        uint32_t src, dest;
        uint32_t expected;
    } cases[] = {
        {"start", false, 0, 0, 0x0000FF}, // blending on alone replaces the background
        {"alpha", true, gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha,
         Mix(0xFF0000FF, Background, 0xAA / 255.0f)},
        {"multiply", true, gfx::Blend::Zero, gfx::Blend::SrcColor, 0x0000FF}, // smoke: the background's blue
    };
    dev_->SetRenderState(RS::AlphaBlendEnable, 1);
    for (const Case& c : cases)
    {
        if (c.setFactors)
        {
            dev_->SetRenderState(RS::SrcBlend, c.src);
            dev_->SetRenderState(RS::DestBlend, c.dest);
        }
        ClearTo(Background);
        Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, Quad(-1, -1, 1, 1, 0.5f, blue), 2);
        Read(std::string("blend-") + c.name);
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected)) << c.name;
    }
}

TEST_F(GlDeviceTest, TexturesOfEveryFormatReadWithStageDefaults)
{
    // Stage 0 modulates with the vertex colour (white without one) and takes alpha from the texture.
    struct Case
    {
        const char* name;
        uint32_t format;
        uint32_t texel;
        uint32_t expected;
        uint32_t vertex = 0; // a vertex colour, 0 for none
    } cases[] = {
        {"A8R8G8B8", gfx::Format::A8R8G8B8, 0xFF336699, 0x336699},
        {"A8R8G8B8-half", gfx::Format::A8R8G8B8, 0x80FF0000, Mix(0xFF0000, Background, 0x80 / 255.0f)},
        {"X8R8G8B8", gfx::Format::X8R8G8B8, 0x00336699, 0x336699}, // no alpha: opaque
        {"R5G6B5", gfx::Format::R5G6B5, 0xF800, 0xFF0000},
        {"X1R5G5B5", gfx::Format::X1R5G5B5, 0x001F, 0x0000FF},
        {"A1R5G5B5", gfx::Format::A1R5G5B5, 0x03E0, Background}, // alpha bit clear
        {"A4R4G4B4", gfx::Format::A4R4G4B4, 0x8F00, Mix(0xFF0000, Background, 0x88 / 255.0f)},
        // Half-transparent red vertices: the colour is the product, the alpha the texture's alone.
        {"modulate", gfx::Format::A8R8G8B8, 0xFF8080FF, 0x800000, 0x80FF0000},
    };
    dev_->SetRenderState(RS::AlphaBlendEnable, 1);
    dev_->SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    dev_->SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
    const std::vector<XyzTex> quad = FullScreenQuad();
    for (const Case& c : cases)
    {
        ClearTo(Background);
        dev_->SetTexture(0, SolidTexture(c.format, c.texel));
        if (c.vertex)
        {
            struct XyzColorTex
            {
                float x, y, z;
                uint32_t color;
                float u, v;
            };
            std::vector<XyzColorTex> coloured;
            for (const XyzTex& q : quad)
                coloured.push_back({q.x, q.y, q.z, c.vertex, q.u, q.v});
            Draw(Xyz | Diffuse | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, coloured, 2);
        }
        else
            Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
        Read(std::string("texture-") + c.name);
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected, 4)) << c.name;
    }
}

TEST_F(GlDeviceTest, TextureTexelsFollowTheirCoordinates)
{
    // Left texel red, right texel blue; a quad across the screen shows both halves.
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    owned_.push_back(t);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF0000FF;
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    const std::vector<XyzTex> quad = FullScreenQuad();
    ClearTo(Background);
    Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("texture-texels");
    EXPECT_TRUE(Near(At(10, 10), 0xFF0000));
    EXPECT_TRUE(Near(At(Size - 10, Size - 10), 0x0000FF));

    // Written again after the first upload: the next draw shows the new texels.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFF00FF00;
    t->UnlockRect(0);
    Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("texture-relocked");
    EXPECT_TRUE(Near(At(10, 10), 0x00FF00));
}

// Once drawn, the driver holds a managed texture's texels and the device lets its own copy go: a
// later lock still reads exactly what was written, in every format, and a write through it shows.
TEST_F(GlDeviceTest, ALockAfterTheUploadReadsTheTexelsBackUnchanged)
{
    struct Case
    {
        const char* name;
        uint32_t format;
        uint32_t bpp;
        std::vector<uint32_t> texels; // 3 x 2, so a 2-byte row is not a multiple of 4 bytes
    } cases[] = {
        {"A8R8G8B8",
         gfx::Format::A8R8G8B8,
         4,
         {0xFF336699, 0x80FF0000, 0x00000000, 0x12345678, 0xFFFFFFFF, 0x7F0000FF}},
        {"X8R8G8B8",
         gfx::Format::X8R8G8B8,
         4,
         {0xFF336699, 0xFFFF0000, 0xFF000000, 0xFF345678, 0xFFFFFFFF, 0xFF0000FF}},
        {"R5G6B5", gfx::Format::R5G6B5, 2, {0xF800, 0x07E0, 0x001F, 0x1234, 0xFFFF, 0x0000}},
        {"X1R5G5B5", gfx::Format::X1R5G5B5, 2, {0x801F, 0xFC00, 0x83E0, 0x9234, 0xFFFF, 0x8000}},
        {"A1R5G5B5", gfx::Format::A1R5G5B5, 2, {0x801F, 0x7C00, 0x03E0, 0x9234, 0xFFFF, 0x0000}},
        {"A4R4G4B4", gfx::Format::A4R4G4B4, 2, {0x8F00, 0xF0F0, 0x1234, 0x0000, 0xFFFF, 0x7A5C}},
    };
    const std::vector<XyzTex> quad = FullScreenQuad();
    auto texelAt = [](const gfx::LockedRect& lr, uint32_t bpp, int x, int y)
    {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * bpp, bpp);
        return v;
    };
    for (const Case& c : cases)
    {
        gfx::Texture* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(3, 2, 1, 0, c.format, gfx::Pool::Managed, &t, nullptr),
                  gfx::Result::Ok);
        owned_.push_back(t);
        gfx::LockedRect lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
        for (int i = 0; i < 6; ++i)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + (i / 3) * lr.Pitch + (i % 3) * c.bpp, &c.texels[i],
                        c.bpp);
        t->UnlockRect(0);
        dev_->SetTexture(0, t);
        Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);

        ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(texelAt(lr, c.bpp, i % 3, i / 3), c.texels[i]) << c.name << " texel " << i;
        t->UnlockRect(0);

        // A write after the upload: drawn again (uploaded and let go again), it reads back too.
        const gfx::Rect one{2, 1, 3, 2};
        ASSERT_EQ(t->LockRect(0, &lr, &one, 0), gfx::Result::Ok);
        std::memcpy(lr.pBits, &c.texels[0], c.bpp);
        t->UnlockRect(0);
        Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        EXPECT_EQ(texelAt(lr, c.bpp, 2, 1), c.texels[0]) << c.name;
        EXPECT_EQ(texelAt(lr, c.bpp, 1, 1), c.texels[4]) << c.name;
        t->UnlockRect(0);
        dev_->SetTexture(0, nullptr);
    }
}

// Four blocks of an 8 × 8 Dxt1 texture across the screen, 64 pixels each: the driver samples them as
// Direct3D decodes them, index 3 of a three-colour block transparent black, and holds them at half a
// byte per texel. Drawn once, the managed texture's own copy is gone: a lock reads the blocks back.
TEST_F(GlDeviceTest, Dxt1BlocksDrawAsDirect3DDecodesThemAndReadBackUnchanged)
{
    std::vector<uint8_t> blocks;
    for (const std::vector<uint8_t>& b : {
             Dxt1Block(0xF800, 0x001F, 0x00000000), // red: every texel the first end
             Dxt1Block(0xFFFF, 0x0000, 0xAAAAAAAA), // two thirds of the way from black to white
             Dxt1Block(0x07E0, 0x001F, 0x00000000), // green
             Dxt1Block(0x001F, 0xF800, 0xFFFFAAAA), // three colours: top half midway, bottom half index 3
         })
        blocks.insert(blocks.end(), b.begin(), b.end());
    gfx::Texture* t = Dxt1Texture(8, 8, blocks);
    ASSERT_NE(t, nullptr);
    gfx::SurfaceDesc desc{};
    ASSERT_EQ(t->GetLevelDesc(0, &desc), gfx::Result::Ok);
    EXPECT_EQ(desc.Format, gfx::Format::Dxt1);

    dev_->SetTexture(0, t);
    dev_->SetRenderState(RS::AlphaBlendEnable, 1);
    dev_->SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    dev_->SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
    const std::vector<XyzTex> quad = FullScreenQuad();
    ClearTo(Background);
    Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("dxt1-blocks");
    EXPECT_TRUE(Near(At(32, 32), 0xFF0000));
    EXPECT_TRUE(Near(At(96, 32), 0xAAAAAA, 4));
    EXPECT_TRUE(Near(At(32, 96), 0x00FF00));
    EXPECT_TRUE(Near(At(96, 80), 0x800080, 4));
    EXPECT_TRUE(Near(At(96, 112), Background)); // alpha 0: the RGB variant would give black here

    // What the driver keeps of it: the blocks themselves.
    GLint internal = 0, held = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &held);
    EXPECT_EQ(internal, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    EXPECT_EQ(held, 32);

    auto levelBytes = [&]()
    {
        gfx::LockedRect lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        EXPECT_EQ(lr.Pitch, 16);
        std::vector<uint8_t> out;
        if (lr.pBits)
            for (int row = 0; row < 2; ++row)
            {
                const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + row * lr.Pitch;
                out.insert(out.end(), p, p + 16);
            }
        t->UnlockRect(0);
        return out;
    };
    EXPECT_EQ(levelBytes(), blocks);

    // One block written after the upload through a block-aligned rectangle: drawn, then read back.
    const std::vector<uint8_t> blue = Dxt1Block(0x001F, 0x0000, 0x00000000);
    const gfx::Rect second{4, 0, 8, 4};
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, &second, 0), gfx::Result::Ok);
    std::memcpy(lr.pBits, blue.data(), blue.size());
    t->UnlockRect(0);
    ClearTo(Background);
    Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("dxt1-relocked");
    EXPECT_TRUE(Near(At(96, 32), 0x0000FF));
    EXPECT_TRUE(Near(At(32, 32), 0xFF0000));
    std::copy(blue.begin(), blue.end(), blocks.begin() + 8);
    EXPECT_EQ(levelBytes(), blocks);
    dev_->SetTexture(0, nullptr);
}

// A driver that cannot sample DXT1 blocks makes no Dxt1 texture, so the caller decodes them instead.
TEST_F(GlDeviceTest, WithoutTheS3tcExtensionDxt1TexturesAreRefused)
{
    ASSERT_EQ(dev_->Release(), 0u);
    dev_ = nullptr;
    struct Shown
    {
        ~Shown() { gfx::HideGlExtension(nullptr); }
    } shownAgain;
    gfx::HideGlExtension("GL_EXT_texture_compression_s3tc");
    params_ = WindowedParams();
    ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, hwnd_, gfx::Create::SoftwareVertexProcessing,
                                    &params_, &dev_),
              gfx::Result::Ok);
    gfx::Texture* t = reinterpret_cast<gfx::Texture*>(1);
    EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, gfx::Format::Dxt1, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::InvalidCall);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    t->Release();
}

TEST_F(GlDeviceTest, TextureCoordinateSetsOfEverySize)
{
    // Left texel red, right texel blue; u runs 0..1 across the screen. Without a texture transform
    // only u and v count: a third or fourth coordinate changes nothing.
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    owned_.push_back(t);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF0000FF;
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    struct Case
    {
        uint32_t sizeBits;
        int floats;
    } cases[] = {
        {gfx::Fvf::TexCoordSize1(0), 1},
        {gfx::Fvf::TexCoordSize2(0), 2},
        {gfx::Fvf::TexCoordSize3(0), 3},
        {gfx::Fvf::TexCoordSize4(0), 4},
    };
    const float corners[6][3] = {{-1, 1, 0}, {1, 1, 1}, {-1, -1, 0}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 0}};
    for (const Case& c : cases)
    {
        std::vector<float> v;
        for (const auto& k : corners)
        {
            v.insert(v.end(), {k[0], k[1], 0.5f, k[2]});
            for (int i = 1; i < c.floats; ++i)
                v.push_back(i == 1 ? 0.5f : 2.0f); // v, then w and q of 2
        }
        uint32_t fvf = Xyz | gfx::Fvf::Tex1 | c.sizeBits;
        ASSERT_EQ(gfx::FvfVertexSize(fvf), uint32_t(12 + 4 * c.floats));
        ClearTo(Background);
        Draw(fvf, gfx::PrimitiveType::TriangleList, v, 0); // only fills and binds the buffer
        dev_->SetStreamSource(0, static_cast<gfx::VertexBuffer*>(owned_.back()), 0, 0);
        ASSERT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2), gfx::Result::Ok);
        Read("texcoord-size" + std::to_string(c.floats));
        EXPECT_TRUE(Near(At(Size / 8, Size / 2), 0xFF0000)) << c.floats << " floats";
        EXPECT_TRUE(Near(At(Size * 7 / 8, Size / 2), 0x0000FF)) << c.floats << " floats";
    }
}

TEST_F(GlDeviceTest, StagesReadTheCoordinateSetTheirIndexNames)
{
    // Left texel red, right texel blue. Set 0 runs u left to right, set 1 right to left.
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    owned_.push_back(t);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF0000FF;
    t->UnlockRect(0);
    gfx::Texture* white = SolidTexture(gfx::Format::X8R8G8B8, 0xFFFFFF);
    struct TwoTex
    {
        float x, y, z, u0, v0, u1, v1;
    };
    std::vector<TwoTex> quad = {{-1, 1, 0.5f, 0, 0, 1, 0},  {1, 1, 0.5f, 1, 0, 0, 0},
                                {-1, -1, 0.5f, 0, 1, 1, 1}, {1, 1, 0.5f, 1, 0, 0, 0},
                                {1, -1, 0.5f, 1, 1, 0, 1},  {-1, -1, 0.5f, 0, 1, 1, 1}};
    struct Case
    {
        uint32_t stage;
        int index; // -1: the start value, the stage's own number
        uint32_t left;
    } cases[] = {
        {0, -1, 0xFF0000}, // the GUI's stage 0 takes set 0
        {0, 1, 0x0000FF},
        {1, -1, 0x0000FF}, // the terrain's stage 1 takes set 1
        {1, 0, 0xFF0000},
    };
    for (const Case& c : cases)
    {
        for (uint32_t stage = 0; stage < 2; ++stage)
            dev_->SetTexture(stage, stage == c.stage ? t : white);
        dev_->SetTextureStageState(1, gfx::TextureStageState::ColorOp,
                                   c.stage == 1 ? gfx::TextureOp::Modulate : gfx::TextureOp::Disable);
        if (c.index >= 0)
            dev_->SetTextureStageState(c.stage, gfx::TextureStageState::TexCoordIndex, uint32_t(c.index));
        ClearTo(Background);
        Draw(Xyz | gfx::Fvf::Tex2, gfx::PrimitiveType::TriangleList, quad, 2);
        Read("texcoord-index-stage" + std::to_string(c.stage) + "-" + std::to_string(c.index));
        EXPECT_TRUE(Near(At(Size / 8, Size / 2), c.left)) << "stage " << c.stage << " index " << c.index;
        if (c.index >= 0) // back to the start value for the next case
            dev_->SetTextureStageState(c.stage, gfx::TextureStageState::TexCoordIndex, c.stage);
    }
}

TEST_F(GlDeviceTest, SamplerAddressWrapsOrClamps)
{
    // Left texel red, right texel blue; u runs 0..2 across the screen.
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    owned_.push_back(t);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF0000FF;
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    std::vector<XyzTex> quad = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 2, 0},  {-1, -1, 0.5f, 0, 1},
                                {1, 1, 0.5f, 2, 0},  {1, -1, 0.5f, 2, 1}, {-1, -1, 0.5f, 0, 1}};
    struct Case
    {
        uint32_t address;
        uint32_t expected; // at u = 1.25
    } cases[] = {{gfx::TextureAddress::Wrap, 0xFF0000}, {gfx::TextureAddress::Clamp, 0x0000FF}};
    for (const Case& c : cases)
    {
        dev_->SetSamplerState(0, gfx::SamplerState::AddressU, c.address);
        ClearTo(Background);
        Draw(Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
        Read("address-" + std::to_string(c.address));
        EXPECT_TRUE(Near(At(Size * 5 / 8, Size / 2), c.expected)) << "address " << c.address;
    }
}

TEST_F(GlDeviceTest, Modulate2XOnStageOneDoublesTheProduct)
{
    struct TwoTex
    {
        float x, y, z, u0, v0, u1, v1;
    };
    dev_->SetTexture(0, SolidTexture(gfx::Format::X8R8G8B8, 0x404040));
    dev_->SetTexture(1, SolidTexture(gfx::Format::X8R8G8B8, 0x808080));
    dev_->SetTextureStageState(1, gfx::TextureStageState::TexCoordIndex, 1);
    dev_->SetTextureStageState(1, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
    dev_->SetTextureStageState(1, gfx::TextureStageState::ColorArg2, gfx::TextureArg::Current);
    std::vector<TwoTex> quad = {{-1, 1, 0.5f, 0, 0, 0, 0},  {1, 1, 0.5f, 1, 0, 1, 0},
                                {-1, -1, 0.5f, 0, 1, 0, 1}, {1, 1, 0.5f, 1, 0, 1, 0},
                                {1, -1, 0.5f, 1, 1, 1, 1},  {-1, -1, 0.5f, 0, 1, 0, 1}};
    struct Case
    {
        uint32_t op;
        uint32_t expected;
    } cases[] = {
        {gfx::TextureOp::Disable, 0x404040},    // stage 1 off by default: stage 0 alone
        {gfx::TextureOp::Modulate, 0x202020},   // 0.25 x 0.5
        {gfx::TextureOp::Modulate2X, 0x404040}, // doubled
    };
    for (const Case& c : cases)
    {
        if (c.op != gfx::TextureOp::Disable)
            dev_->SetTextureStageState(1, gfx::TextureStageState::ColorOp, c.op);
        ClearTo(Background);
        Draw(Xyz | gfx::Fvf::Tex2, gfx::PrimitiveType::TriangleList, quad, 2);
        Read("stage1-op" + std::to_string(c.op));
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected)) << "op " << c.op;
    }
}

TEST_F(GlDeviceTest, DepthTestLessEqualWithDirect3DProjection)
{
    math::Matrix proj = Perspective();
    dev_->SetTransform(gfx::Transform::Projection, &proj);
    dev_->SetRenderState(RS::ZFunc, gfx::Cmp::LessEqual);
    ClearTo(Background);
    // Clip space is eye space under the projection: a quad at eye depth d spans x, y in [-d, d].
    auto at = [](float d, uint32_t color) { return Quad(-d, -d, d, d, d, color); };
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(50, 0xFFFF0000), 2);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(10, 0xFF00FF00), 2);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(50, 0xFF0000FF), 2); // behind: hidden
    Read("depth-order");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0x00FF00));

    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(10, 0xFFFFFF00), 2); // equal depth passes
    Read("depth-equal");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0xFFFF00));

    // Nearer than the near plane (depth below 0 in Direct3D's range): clipped away.
    ClearTo(Background);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(0.5f, 0xFFFF0000), 2);
    Read("depth-near-clip");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), Background));
}

TEST_F(GlDeviceTest, DepthWritesAndTheDepthTestSwitchOff)
{
    // A near red quad, then a far green one: what the second draw may do to the first.
    math::Matrix proj = Perspective();
    dev_->SetTransform(gfx::Transform::Projection, &proj);
    auto at = [](float d, uint32_t color) { return Quad(-d, -d, d, d, d, color); };
    struct Case
    {
        const char* name;
        uint32_t zWrite, zEnable; // for the near quad, the far one
        uint32_t expected;
    } cases[] = {
        {"start", 1, gfx::ZBuffer::True, 0xFF0000},    // the near quad hides the far one
        {"no-write", 0, gfx::ZBuffer::True, 0x00FF00}, // sky box, particles: nothing to hide behind
        {"no-test", 1, gfx::ZBuffer::False, 0x00FF00}, // shadows, GUI: drawn over everything
    };
    for (const Case& c : cases)
    {
        ClearTo(Background);
        dev_->SetRenderState(RS::ZWriteEnable, c.zWrite);
        Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(10, 0xFFFF0000), 2);
        dev_->SetRenderState(RS::ZWriteEnable, 1);
        dev_->SetRenderState(RS::ZEnable, c.zEnable);
        Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, at(50, 0xFF00FF00), 2);
        dev_->SetRenderState(RS::ZEnable, gfx::ZBuffer::True);
        Read(std::string("depth-") + c.name);
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), c.expected)) << c.name;
    }
}

TEST_F(GlDeviceTest, TableFogOnEyeDepth)
{
    math::Matrix proj = Perspective();
    dev_->SetTransform(gfx::Transform::Projection, &proj);
    dev_->SetRenderState(RS::FogEnable, 1);
    dev_->SetRenderState(RS::FogColor, 0xFFFF0000);
    dev_->SetRenderState(RS::FogStart, gfx::FloatBits(10.0f));
    dev_->SetRenderState(RS::FogEnd, gfx::FloatBits(30.0f));
    dev_->SetRenderState(RS::FogDensity, gfx::FloatBits(0.05f));
    dev_->SetRenderState(RS::FogVertexMode, gfx::Fog::None);
    struct Case
    {
        uint32_t mode;
        float depth;
        float fog; // share of the fog colour
    } cases[] = {
        {gfx::Fog::Linear, 5, 0},
        {gfx::Fog::Linear, 20, 0.5f},
        {gfx::Fog::Linear, 25, 0.75f},
        {gfx::Fog::Linear, 40, 1},
        {gfx::Fog::Exp, 20, 1 - std::exp(-1.0f)},   // e^-(0.05 x 20)
        {gfx::Fog::Exp2, 10, 1 - std::exp(-0.25f)}, // e^-(0.05 x 10)^2
        {gfx::Fog::Exp2, 40, 1 - std::exp(-4.0f)},
    };
    for (const Case& c : cases)
    {
        dev_->SetRenderState(RS::FogTableMode, c.mode);
        ClearTo(Background);
        Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList,
             Quad(-c.depth, -c.depth, c.depth, c.depth, c.depth, 0xFFFFFFFF), 2);
        Read("fog-" + std::to_string(c.mode) + "-" + std::to_string(int(c.depth)));
        EXPECT_TRUE(Near(At(Size / 2, Size / 2), Mix(0xFF0000, 0xFFFFFF, c.fog), 4))
            << "mode " << c.mode << " depth " << c.depth;
    }

    // Particles take the same fog: a white point sprite halfway into linear fog.
    struct PointVertex
    {
        float x, y, z, size;
        uint32_t color;
    };
    dev_->SetRenderState(RS::FogTableMode, gfx::Fog::Linear);
    dev_->SetRenderState(RS::PointSpriteEnable, 1);
    ClearTo(Background);
    std::vector<PointVertex> p = {{0, 0, 20, 16.0f, 0xFFFFFFFF}};
    Draw(Xyz | gfx::Fvf::PSize | Diffuse, gfx::PrimitiveType::PointList, p, 1);
    Read("fog-point");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), Mix(0xFF0000, 0xFFFFFF, 0.5f), 4));
}

TEST_F(GlDeviceTest, PointSpritesTakeTheirSizeFromTheVertexAndTheDistance)
{
    struct PointVertex
    {
        float x, y, z, size;
        uint32_t color;
    };
    math::Matrix proj = Perspective();
    dev_->SetTransform(gfx::Transform::Projection, &proj);
    dev_->SetRenderState(RS::PointSpriteEnable, 1);
    struct Case
    {
        bool scale;
        float size, depth;
        int expected; // pixels across
    } cases[] = {
        {true, 2.0f, 16.0f, 16},    // size x viewport height / distance: 2 x 128 / 16
        {true, 1.0f, 4.0f, 32},     // 1 x 128 / 4
        {false, 10.0f, 16.0f, 10},  // unscaled: pixels
        {false, 100.0f, 16.0f, 64}, // clamped at 64
    };
    for (const Case& c : cases)
    {
        dev_->SetRenderState(RS::PointScaleEnable, c.scale ? 1 : 0);
        dev_->SetRenderState(RS::PointSizeMin, gfx::FloatBits(0.0f));
        dev_->SetRenderState(RS::PointScaleA, gfx::FloatBits(0.0f));
        dev_->SetRenderState(RS::PointScaleB, gfx::FloatBits(0.0f));
        dev_->SetRenderState(RS::PointScaleC, gfx::FloatBits(1.0f));
        ClearTo(Background);
        std::vector<PointVertex> p = {{0, 0, c.depth, c.size, 0xFFFF0000}};
        Draw(Xyz | gfx::Fvf::PSize | Diffuse, gfx::PrimitiveType::PointList, p, 1);
        Read("point-" + std::to_string(c.expected));
        int across = 0;
        for (int x = 0; x < Size; ++x)
            across += Near(At(x, Size / 2), 0xFF0000, 8) ? 1 : 0;
        EXPECT_NEAR(across, c.expected, 1) << "size " << c.size << " depth " << c.depth;
    }
}

TEST_F(GlDeviceTest, PointSpriteTextureSpansThePoint)
{
    struct PointVertex
    {
        float x, y, z, size;
        uint32_t color;
    };
    // Top row red, bottom row blue: the sprite's top half shows red, its bottom half blue.
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(1, 2, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    owned_.push_back(t);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    *static_cast<uint32_t*>(lr.pBits) = 0xFFFF0000;
    *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch) = 0xFF0000FF;
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    dev_->SetRenderState(RS::PointSpriteEnable, 1);
    ClearTo(Background);
    std::vector<PointVertex> p = {{0, 0, 0.5f, 32.0f, 0xFFFFFFFF}};
    Draw(Xyz | gfx::Fvf::PSize | Diffuse, gfx::PrimitiveType::PointList, p, 1);
    Read("point-texture");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2 - 10), 0xFF0000));
    EXPECT_TRUE(Near(At(Size / 2, Size / 2 + 10), 0x0000FF));
}

TEST_F(GlDeviceTest, ParticleSpritesTintTheirTextureAndLeaveNoStateBehind)
{
    struct PointVertex
    {
        float x, y, z, size;
        uint32_t color;
    };
    // The particle pass: scaled sprites, blending, no lighting, no depth writes. The vertex alpha is
    // 0 (as debris has it): only the colour tints, the alpha is the texture's.
    math::Matrix proj = Perspective();
    dev_->SetTransform(gfx::Transform::Projection, &proj);
    dev_->SetTexture(0, SolidTexture(gfx::Format::A8R8G8B8, 0x80FFFFFF));
    dev_->SetRenderState(RS::PointSpriteEnable, 1);
    dev_->SetRenderState(RS::PointScaleEnable, 1);
    dev_->SetRenderState(RS::PointSizeMin, gfx::FloatBits(0.0f));
    dev_->SetRenderState(RS::PointScaleA, gfx::FloatBits(0.0f));
    dev_->SetRenderState(RS::PointScaleB, gfx::FloatBits(0.0f));
    dev_->SetRenderState(RS::PointScaleC, gfx::FloatBits(1.0f));
    dev_->SetRenderState(RS::AlphaBlendEnable, 1);
    dev_->SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    dev_->SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
    dev_->SetRenderState(RS::ZWriteEnable, 0);
    ClearTo(Background);
    std::vector<PointVertex> p = {{0, 0, 16, 4.0f, 0x00FF0000}};
    Draw(Xyz | gfx::Fvf::PSize | Diffuse, gfx::PrimitiveType::PointList, p, 1);
    Read("particle");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), Mix(0xFF0000, Background, 0x80 / 255.0f)));
    EXPECT_TRUE(Near(At(Size / 2 + 20, Size / 2), Background)); // 4 x 128 / 16 = 32 pixels across

    // Back to the engine's other passes: a lit quad with normals gets its diffuse light from the
    // fixed-function pipeline again, untextured and unblended.
    dev_->SetRenderState(RS::PointSpriteEnable, 0);
    dev_->SetRenderState(RS::PointScaleEnable, 0);
    dev_->SetRenderState(RS::AlphaBlendEnable, 0);
    dev_->SetRenderState(RS::ZWriteEnable, 1);
    dev_->SetRenderState(RS::Lighting, 1);
    dev_->SetTexture(0, nullptr);
    math::Matrix identity;
    math::MatrixIdentity(&identity);
    dev_->SetTransform(gfx::Transform::Projection, &identity);
    gfx::Material m{};
    m.Diffuse = {1, 1, 1, 1};
    dev_->SetMaterial(&m);
    gfx::Light light{};
    light.Type = gfx::LightType::Directional;
    light.Diffuse = {0.7f, 0.7f, 0.7f, 0};
    light.Direction = {0, 0, 1};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, 1);
    struct NormalVertex
    {
        float x, y, z, nx, ny, nz;
    };
    std::vector<NormalVertex> v;
    for (const XyzColor& q : Quad(-1, -1, 1, 1, 0.5f, 0))
        v.push_back({q.x, q.y, q.z, 0, 0, -1});
    ClearTo(Background);
    Draw(Xyz | gfx::Fvf::Normal, gfx::PrimitiveType::TriangleList, v, 2);
    Read("after-particle");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0xB3B3B3));
}

TEST_F(GlDeviceTest, IndexedListsAndStripsAndFans)
{
    // One quad three ways; each covers the screen centre.
    ClearTo(Background);
    std::vector<XyzColor> strip = {{-0.5f, 0.5f, 0.5f, 0xFF00FF00},
                                   {0.5f, 0.5f, 0.5f, 0xFF00FF00},
                                   {-0.5f, -0.5f, 0.5f, 0xFF00FF00},
                                   {0.5f, -0.5f, 0.5f, 0xFF00FF00}};
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleStrip, strip, 2);
    Read("strip");
    EXPECT_TRUE(Near(At(Size / 2 + 10, Size / 2 + 10), 0x00FF00));
    EXPECT_TRUE(Near(At(Size / 2 - 10, Size / 2 - 10), 0x00FF00));

    ClearTo(Background);
    std::vector<XyzColor> fan = {{-0.5f, 0.5f, 0.5f, 0xFFFF0000},
                                 {0.5f, 0.5f, 0.5f, 0xFFFF0000},
                                 {0.5f, -0.5f, 0.5f, 0xFFFF0000},
                                 {-0.5f, -0.5f, 0.5f, 0xFFFF0000}};
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleFan, fan, 2);
    Read("fan");
    EXPECT_TRUE(Near(At(Size / 2 + 10, Size / 2 + 10), 0xFF0000));

    ClearTo(Background);
    gfx::IndexBuffer* ib = nullptr;
    ASSERT_EQ(dev_->CreateIndexBuffer(12, 0, gfx::Format::Index16, gfx::Pool::Managed, &ib, nullptr),
              gfx::Result::Ok);
    owned_.push_back(ib);
    void* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), gfx::Result::Ok);
    const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    for (auto& v : strip)
        v.color = 0xFF0000FF;
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleStrip, strip, 0); // only binds the stream
    dev_->SetIndices(ib);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, 4, 0, 2), gfx::Result::Ok);
    Read("indexed");
    EXPECT_TRUE(Near(At(Size / 2 + 10, Size / 2 + 10), 0x0000FF));
    EXPECT_TRUE(Near(At(Size / 2 - 10, Size / 2 - 10), 0x0000FF));
}

TEST_F(GlDeviceTest, ViewportAndClearRectanglesUseTopLeftOrigin)
{
    ClearTo(Background);
    gfx::ClearRect top{0, 0, Size, 16};
    ASSERT_EQ(dev_->Clear(1, &top, gfx::ClearFlags::Target, 0xFFFF0000, 1.0f, 0), gfx::Result::Ok);
    gfx::Viewport vp{0, Size / 2, Size / 2, Size / 2, 0, 1}; // bottom-left quarter
    ASSERT_EQ(dev_->SetViewport(&vp), gfx::Result::Ok);
    Draw(Xyz | Diffuse, gfx::PrimitiveType::TriangleList, Quad(-1, -1, 1, 1, 0.5f, 0xFF00FF00), 2);
    Read("viewport");
    EXPECT_TRUE(Near(At(Size / 2, 4), 0xFF0000));
    EXPECT_TRUE(Near(At(Size / 2, 40), Background));
    EXPECT_TRUE(Near(At(10, Size - 10), 0x00FF00));
    EXPECT_TRUE(Near(At(Size - 10, Size - 10), Background));
}

} // namespace
