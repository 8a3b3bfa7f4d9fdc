// The OpenGL backend's driver and device life: SDL's displays as adapters, resources across a
// reset, and a full-screen device that is lost with the focus like a Direct3D 9 one.

#include "GlFixture.h"

#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/WndNative.h"

namespace
{

using namespace gfxtest;
using gfx::Result::Ok;

// Queues an SDL focus event for the SDL window behind `hwnd` and then drains the message queue, so
// the change has been dispatched before the function returns and before the test's next Present or
// TestCooperativeLevel call.
void PushFocus(wnd::HWND hwnd, bool focused)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(wnd::GetSdlWindow(hwnd));
    e.window.event = focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    wnd::Msg msg{};
    // Remove takes each pending message off the queue, the pushed one included; without this loop
    // the focus event would stay queued and the checks after it would still see the old focus.
    while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
        wnd::DispatchMessage(&msg);
}

TEST_F(GlDeviceTest, DriverListsSdlDisplaysAndTheirModesInBothFormats)
{
    ASSERT_GE(driver_->GetAdapterCount(), 1u);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    gfx::DisplayMode mode{};
    ASSERT_EQ(driver_->GetAdapterDisplayMode(0, &mode), Ok);
    EXPECT_EQ(mode.Width, uint32_t(desktop.w));
    EXPECT_EQ(mode.Height, uint32_t(desktop.h));
    EXPECT_EQ(mode.Format, gfx::Format::X8R8G8B8);

    // R5G6B5 must list exactly as many modes as X8R8G8B8, and A8R8G8B8 none, so valid mode indices
    // for either listed format run from 0 to n32 - 1.
    uint32_t n32 = driver_->GetAdapterModeCount(0, gfx::Format::X8R8G8B8);
    EXPECT_GE(n32, 1u);
    EXPECT_EQ(driver_->GetAdapterModeCount(0, gfx::Format::R5G6B5), n32);
    EXPECT_EQ(driver_->GetAdapterModeCount(0, gfx::Format::A8R8G8B8), 0u);
    // Index n32 - 1 is the last valid mode and returns the asked-for format; n32, one past it, is
    // refused with InvalidCall.
    ASSERT_EQ(driver_->EnumAdapterModes(0, gfx::Format::R5G6B5, n32 - 1, &mode), Ok);
    EXPECT_EQ(mode.Format, gfx::Format::R5G6B5);
    EXPECT_EQ(driver_->EnumAdapterModes(0, gfx::Format::R5G6B5, n32, &mode), gfx::Result::InvalidCall);

    gfx::Caps caps{};
    ASSERT_EQ(driver_->GetDeviceCaps(0, gfx::DevType::Hal, &caps), Ok);
    EXPECT_EQ(caps.RasterCaps & gfx::RasterCaps::WBuffer, 0u);
    EXPECT_GE(caps.MaxTextureWidth, 512u);
    EXPECT_EQ(caps.MaxPointSize, 64.0f);
    gfx::AdapterIdentifier id{};
    ASSERT_EQ(driver_->GetAdapterIdentifier(0, 0, &id), Ok);
    EXPECT_NE(id.Description[0], '\0');

    EXPECT_EQ(driver_->CheckDeviceType(0, gfx::DevType::Hal, gfx::Format::R5G6B5, gfx::Format::R5G6B5, 0),
              Ok);
    EXPECT_EQ(
        driver_->CheckDeviceType(0, gfx::DevType::Hal, gfx::Format::A2B10G10R10, gfx::Format::A2B10G10R10, 0),
        gfx::Result::NotAvailable);
    // An adapter index equal to the count is one past the last adapter.
    EXPECT_EQ(driver_->GetAdapterDisplayMode(driver_->GetAdapterCount(), &mode), gfx::Result::InvalidCall);

    // No window, and one device at a time on the one context.
    gfx::PresentParameters pp = WindowedParams();
    gfx::Device* other = nullptr;
    // A null window is refused with InvalidCall. With a window but the fixture's dev_ still alive,
    // a second device gets NotAvailable, and `other` stays null after both calls.
    EXPECT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, nullptr, 0x20, &pp, &other),
              gfx::Result::InvalidCall);
    EXPECT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, hwnd_, 0x20, &pp, &other),
              gfx::Result::NotAvailable);
    EXPECT_EQ(other, nullptr);
}

TEST_F(GlDeviceTest, ManagedTexturesSurviveAResetAndDefaultBuffersBlockIt)
{
    dev_->SetTexture(0, SolidTexture(gfx::Format::A8R8G8B8, 0xFF00FF00));
    gfx::VertexBuffer* shared = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(4000, gfx::Usage::Dynamic | gfx::Usage::WriteOnly, 0x62,
                                       gfx::Pool::Default, &shared, nullptr),
              Ok);
    gfx::PresentParameters pp = WindowedParams();
    // The live Default-pool buffer blocks the reset.
    EXPECT_EQ(dev_->Reset(&pp), gfx::Result::InvalidCall);
    dev_->SetStreamSource(0, shared, 0, 20); // still bound when the caller lets go of it
    // The release leaves a count of 1, the reference the stream binding holds; the reset below
    // then succeeds, so the binding alone does not block it.
    EXPECT_EQ(shared->Release(), 1u);
    ASSERT_EQ(dev_->Reset(&pp), Ok);

    // The reset forgot the binding and the states; the texture itself still draws.
    dev_->SetRenderState(gfx::RenderState::Lighting, 0);
    // owned_.back() is still the SolidTexture, since the vertex buffer above was never added to
    // owned_.
    dev_->SetTexture(0, static_cast<gfx::Texture*>(owned_.back()));
    std::vector<XyzTex> quad = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {-1, -1, 0.5f, 0, 1},
                                {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    ClearTo(0xFF64C8FF);
    Draw(gfx::Fvf::Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("after-reset");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0x00FF00));
}

TEST_F(GlDeviceTest, ManagedDxt1TextureDrawnBeforeAResetDrawsAndLocksAfterIt)
{
    // Every index is 0, so each texel takes the first end, 0xF800, which is pure red in R5G6B5.
    const std::vector<uint8_t> red = Dxt1Block(0xF800, 0x001F, 0x00000000);
    gfx::Texture* t = Dxt1Texture(4, 4, red);
    ASSERT_NE(t, nullptr);
    std::vector<XyzTex> quad = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {-1, -1, 0.5f, 0, 1},
                                {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    dev_->SetTexture(0, t);
    // This first draw uploads the texture before the reset, so the reset happens after the device
    // has handed the texels to the driver.
    Draw(gfx::Fvf::Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2); // the copy goes
    gfx::PresentParameters pp = WindowedParams();
    ASSERT_EQ(dev_->Reset(&pp), Ok);

    dev_->SetRenderState(gfx::RenderState::Lighting, 0);
    dev_->SetTexture(0, t);
    ClearTo(0xFF64C8FF);
    Draw(gfx::Fvf::Xyz | gfx::Fvf::Tex1, gfx::PrimitiveType::TriangleList, quad, 2);
    Read("dxt1-after-reset");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0xFF0000));
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), Ok);
    // A 4 × 4 Dxt1 level is one 8-byte block, so its first 8 bytes must equal the block that was
    // written.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + 8),
              red);
    t->UnlockRect(0);
}

TEST_F(GlDeviceTest, FullScreenDeviceIsLostWithTheFocusUntilReset)
{
    gfx::DisplayMode desktop{};
    ASSERT_EQ(driver_->GetAdapterDisplayMode(0, &desktop), Ok);
    gfx::PresentParameters full = WindowedParams();
    full.Windowed = 0;
    // The back buffer takes the desktop mode's size, in X8R8G8B8, the format the first test shows
    // the desktop mode reports.
    full.BackBufferWidth = desktop.Width;
    full.BackBufferHeight = desktop.Height;
    full.BackBufferFormat = gfx::Format::X8R8G8B8;
    // Starts from a focused window, whatever focus the earlier tests left behind.
    PushFocus(hwnd_, true);

    // Windowed, the focus does not matter.
    PushFocus(hwnd_, false);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Ok);
    PushFocus(hwnd_, true);

    ASSERT_EQ(dev_->Reset(&full), Ok);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    PushFocus(hwnd_, false);
    // Once focus is lost, a full-screen device is lost: Present and TestCooperativeLevel both
    // report DeviceLost.
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->Reset(&full), gfx::Result::DeviceLost); // not while the focus is away
    PushFocus(hwnd_, true);
    // With the focus back, the device stays unusable and reports DeviceNotReset until it is reset.
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceNotReset);
    ASSERT_EQ(dev_->Reset(&full), Ok);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Ok);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), Ok);

    gfx::PresentParameters windowed = WindowedParams();
    ASSERT_EQ(dev_->Reset(&windowed), Ok);
    // WindowedParams leaves the width at 0, so the reset writes the window's size (Size, 128) back
    // into the caller's parameters.
    EXPECT_EQ(windowed.BackBufferWidth, uint32_t(Size));
}

} // namespace

namespace
{

using namespace gfxtest;

// The engine's order at the end: the window is destroyed by its close message, the device is
// released afterwards.
TEST_F(GlDeviceTest, DeviceOutlivingItsWindowRefusesPresentAndReleasesCleanly)
{
    // The fixture's device goes first, because the first test shows a second device is refused
    // while one lives; dev_ is nulled so TearDown does not release it again.
    ASSERT_EQ(dev_->Release(), 0u);
    dev_ = nullptr;
    wnd::HWND own = wnd::CreateWindowEx(0, "PeloraGfxTest", "gfx2",
                                        wnd::WindowStyle::Visible | wnd::WindowStyle::Popup, 0, 0, 64, 64);
    ASSERT_NE(own, nullptr);
    gfx::PresentParameters pp = WindowedParams();
    gfx::Device* dev = nullptr;
    ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, own, 0x20, &pp, &dev), gfx::Result::Ok);
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t, nullptr),
              gfx::Result::Ok);
    dev->SetTexture(0, t);
    // The window is destroyed while the device and the texture bound to it are still alive.
    ASSERT_TRUE(wnd::DestroyWindow(own));

    // Clearing still succeeds without the window, but presenting to it returns InvalidCall.
    EXPECT_EQ(dev->Clear(0, nullptr, gfx::ClearFlags::Target, 0xFF000000, 1.0f, 0), gfx::Result::Ok);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), gfx::Result::InvalidCall);
    EXPECT_EQ(dev->Release(), 0u);
    gfx::LockedRect lr{};
    // The texture outlives its device: lock and unlock still succeed, and its own final release
    // brings its count to 0.
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok); // memory stays usable
    EXPECT_EQ(t->UnlockRect(0), gfx::Result::Ok);
    EXPECT_EQ(t->Release(), 0u);
}

} // namespace
