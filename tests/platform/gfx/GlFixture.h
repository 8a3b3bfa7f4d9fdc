#pragma once
// A real window and OpenGL device for pixel tests (the suite runs under Xvfb), with helpers to draw
// a few vertices and read pixels back. Set PELORA_GFX_SHOTS to a folder to get a PNG of each read.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"
#include "tests/support/GlWindow.h"
#include "tests/support/PixelShots.h"
#include "tests/support/Display.h"

namespace gfxtest
{

using test_support::WritePng;

// Vertex records of the formats the tests draw.
struct XyzColor
{
    float x, y, z;
    uint32_t color;
};
struct XyzTex
{
    float x, y, z, u, v;
};

// Two triangles over the whole viewport, the texture's top left corner at its top left.
inline std::vector<XyzTex> FullScreenQuad()
{
    return {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {-1, -1, 0.5f, 0, 1},
            {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
}

class GlDeviceTest : public ::testing::Test
{
protected:
    static constexpr int Size = 128;

    // One window for the whole suite.
    static void SetUpTestSuite() { s_hwnd = test_support::OpenPixelWindow("PeloraGfxTest", "gfx", Size); }
    static void TearDownTestSuite() { test_support::ClosePixelWindow(s_hwnd); }

    void SetUp() override
    {
        if (!s_hwnd)
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        hwnd_ = s_hwnd;
        gfx::SelectBackend(gfx::Backend::OpenGl);
        driver_ = gfx::Direct3DCreate9(gfx::SdkVersion);
        ASSERT_NE(driver_, nullptr);
        ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, hwnd_, gfx::Create::SoftwareVertexProcessing,
                                        &params_, &dev_),
                  gfx::Result::Ok);
        ASSERT_EQ(params_.BackBufferWidth, uint32_t(Size));
        ASSERT_EQ(params_.BackBufferHeight, uint32_t(Size));
        dev_->SetRenderState(gfx::RenderState::Lighting, 0);
    }

    void TearDown() override
    {
        for (gfx::Unknown* r : owned_)
            r->Release();
        if (dev_)
        {
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (driver_)
            driver_->Release();
    }

    static gfx::PresentParameters WindowedParams()
    {
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.SwapEffect = gfx::SwapEffect::Flip;
        pp.BackBufferCount = 2;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = gfx::Format::D16;
        pp.PresentationInterval = gfx::PresentInterval::Immediate;
        return pp;
    }

    void ClearTo(uint32_t color)
    {
        ASSERT_EQ(dev_->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, color, 1.0f, 0),
                  gfx::Result::Ok);
    }

    template <class V>
    void Draw(uint32_t fvf, uint32_t type, const std::vector<V>& vertices, uint32_t primitives)
    {
        gfx::VertexBuffer* vb = nullptr;
        uint32_t bytes = uint32_t(vertices.size() * sizeof(V));
        ASSERT_EQ(dev_->CreateVertexBuffer(bytes, 0, fvf, gfx::Pool::Managed, &vb, nullptr), gfx::Result::Ok);
        owned_.push_back(vb);
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), gfx::Result::Ok);
        std::memcpy(p, vertices.data(), bytes);
        vb->Unlock();
        dev_->SetStreamSource(0, vb, 0, sizeof(V));
        dev_->SetFVF(fvf);
        ASSERT_EQ(dev_->DrawPrimitive(type, 0, primitives), gfx::Result::Ok);
    }

    // A texture of one texel value everywhere.
    // A managed texture the fixture releases; null (and a failure) when the device makes none.
    gfx::Texture* ManagedTexture(uint32_t w, uint32_t h, uint32_t format)
    {
        gfx::Texture* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, format, gfx::Pool::Managed, &t, nullptr), gfx::Result::Ok);
        if (t)
            owned_.push_back(t);
        return t;
    }

    gfx::Texture* SolidTexture(uint32_t format, uint32_t texel, uint32_t size = 4)
    {
        gfx::Texture* t = ManagedTexture(size, size, format);
        if (!t)
            return nullptr;
        gfx::LockedRect lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
        uint32_t bpp = format == gfx::Format::A8R8G8B8 || format == gfx::Format::X8R8G8B8 ? 4 : 2;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bpp, &texel, bpp);
        t->UnlockRect(0);
        return t;
    }

    // A managed Dxt1 texture of w × h texels from its blocks, rows of blocks from the top.
    gfx::Texture* Dxt1Texture(uint32_t w, uint32_t h, const std::vector<uint8_t>& blocks)
    {
        gfx::Texture* t = ManagedTexture(w, h, gfx::Format::Dxt1);
        if (!t)
            return nullptr;
        gfx::LockedRect lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
        const size_t rowBytes = (w + 3) / 4 * 8;
        for (size_t row = 0; row * rowBytes < blocks.size(); ++row)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + row * lr.Pitch, &blocks[row * rowBytes], rowBytes);
        t->UnlockRect(0);
        return t;
    }

    // Reads the back buffer; `shot` names the PNG written when PELORA_GFX_SHOTS is set.
    void Read(const std::string& shot)
    {
        int w = 0, h = 0;
        ASSERT_EQ(gfx::ReadBackBuffer(dev_, pixels_, w, h), gfx::Result::Ok);
        ASSERT_EQ(w, Size);
        ASSERT_EQ(h, Size);
        if (const char* dir = std::getenv("PELORA_GFX_SHOTS"))
            WritePng(std::string(dir) + "/" + shot + ".png", pixels_, w, h);
    }

    uint32_t At(int x, int y) const { return pixels_[size_t(y) * Size + x]; }

    // A full-screen quad (two clockwise triangles) at depth z, in clip space when no transform is set.
    static std::vector<XyzColor> Quad(float x0, float y0, float x1, float y1, float z, uint32_t color)
    {
        return {{x0, y1, z, color}, {x1, y1, z, color}, {x0, y0, z, color},
                {x1, y1, z, color}, {x1, y0, z, color}, {x0, y0, z, color}};
    }

    static inline wnd::HWND s_hwnd = nullptr;
    wnd::HWND hwnd_ = nullptr;
    gfx::PresentParameters params_ = WindowedParams();
    gfx::Driver* driver_ = nullptr;
    gfx::Device* dev_ = nullptr;
    std::vector<gfx::Unknown*> owned_;
    std::vector<uint32_t> pixels_;
};

// One DXT1 block: the two R5G6B5 ends, then the 2-bit index of each texel, texel 0 in the low bits.
inline std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    std::vector<uint8_t> block;
    for (uint32_t word : {c0 | uint32_t(c1) << 16, indices})
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(uint8_t(word >> shift));
    return block;
}

// Colour channels within a tolerance (rasterisers round differently).
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift = 0; shift <= 16; shift += 8)
    {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
        {
            char buf[64];
            std::snprintf(buf, sizeof buf, "0x%06X, expected 0x%06X", actual & 0xFFFFFF, expected & 0xFFFFFF);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace gfxtest
