/*
 * Gives texture and mesh tests a device on the recording backend, and a way to read back the top
 * level of a texture. RecordingDeviceTest selects that backend in SetUp and creates a driver and a
 * windowed device. It then clears the recorded calls, so each test sees only its own. TearDown
 * releases both objects, selects the OpenGL backend again and expects no live resource to remain.
 * ReadTexels locks level 0 read-only and copies out either the DXT1 block rows or one value per
 * texel.
 */
#pragma once
// A recording device for the utility layer's tests, and read-back of what landed in a texture.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace d3dxtest
{

class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfx::recording::Configure();
        gfx::SelectRecordingBackend();
        driver_ = gfx::Direct3DCreate9(gfx::SdkVersion);
        ASSERT_NE(driver_, nullptr);
        static int window;
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.SwapEffect = gfx::SwapEffect::Discard;
        // The device is created before ClearCalls, so this creation never shows up in a test's
        // recorded calls.
        ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, reinterpret_cast<wnd::HWND>(&window),
                                        gfx::Create::SoftwareVertexProcessing, &pp, &device_),
                  gfx::Result::Ok);
        gfx::recording::ClearCalls();
    }

    void TearDown() override
    {
        if (device_)
            device_->Release();
        if (driver_)
            driver_->Release();
        // Puts back the OpenGL backend, so code that runs after this fixture does not keep using
        // the recording one.
        gfx::SelectBackend(gfx::Backend::OpenGl);
        // Checked after both releases: a texture, buffer or mesh a test forgot to release makes it
        // fail here.
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
    }

    gfx::Driver* driver_ = nullptr;
    gfx::Device* device_ = nullptr;
};

struct Texels
{
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint32_t> values; // one per texel: 32-bit texels as they are, 16-bit ones zero-extended
    std::vector<uint8_t> blocks;  // Dxt1 instead: the level's blocks, rows of blocks from the top
};

inline Texels ReadTexels(gfx::Texture* texture)
{
    Texels t;
    gfx::SurfaceDesc desc{};
    EXPECT_EQ(texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
    t.width = desc.Width;
    t.height = desc.Height;
    t.format = desc.Format;
    gfx::LockedRect locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
    if (desc.Format == gfx::Format::Dxt1)
    {
        // Each 4 × 4 block takes 8 bytes. Width 2 gives 1 block (8 bytes) and width 12 gives 3
        // blocks (24 bytes). Rows are copied one at a time because Pitch may be wider.
        const size_t rowBytes = (desc.Width + 3) / 4 * 8;
        for (uint32_t row = 0; row < (desc.Height + 3) / 4; ++row)
        {
            const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch;
            t.blocks.insert(t.blocks.end(), p, p + rowBytes);
        }
        texture->UnlockRect(0);
        return t;
    }
    // Only these two formats are read as 4 bytes; every other non-DXT1 format is read as 2 bytes
    // and zero-extended.
    const bool wide = desc.Format == gfx::Format::A8R8G8B8 || desc.Format == gfx::Format::X8R8G8B8;
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
        {
            const uint8_t* p =
                static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * (wide ? 4 : 2);
            uint32_t v = 0;
            std::memcpy(&v, p, wide ? 4 : 2);
            t.values.push_back(v);
        }
    texture->UnlockRect(0);
    return t;
}

} // namespace d3dxtest
