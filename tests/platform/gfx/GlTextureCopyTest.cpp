// A managed texture's own copy of its texels: the OpenGL device lets it go only once the driver
// holds the level exactly as written, never while the texture is locked, and a lock of a let-go copy
// reads back only what it needs. A copy outlives the device and its window: it is taken back from
// the driver while the context still exists.

#include "GlFixture.h"

#include <utility>

namespace
{

using namespace gfxtest;
namespace Fmt = gfx::Format;

constexpr uint32_t Background = 0xFF64C8FF;
constexpr uint32_t TexFvf = gfx::Fvf::Xyz | gfx::Fvf::Tex1;

struct Level
{
    const char* name;
    uint32_t format, width, height;
    std::vector<uint8_t> rows; // the level's rows (rows of blocks for Dxt1), tightly packed
    uint32_t rowBytes;
};

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

// 3 × 2 texels of every kind of alpha, and 8 × 8 texels in four different blocks.
Level Argb()
{
    return {"A8R8G8B8",
            Fmt::A8R8G8B8,
            3,
            2,
            Bytes({0xFF336699, 0x80FF0000, 0x00000000, 0x12345678, 0xFFFFFFFF, 0x7F0000FF}),
            12};
}

Level Blocks()
{
    std::vector<uint8_t> rows;
    for (const std::vector<uint8_t>& b :
         {Dxt1Block(0xF800, 0x001F, 0x00000000), Dxt1Block(0xFFFF, 0, 0xAAAAAAAA),
          Dxt1Block(0x07E0, 0x001F, 0x00000000), Dxt1Block(0x001F, 0xF800, 0xFFFFAAAA)})
        rows.insert(rows.end(), b.begin(), b.end());
    return {"Dxt1", Fmt::Dxt1, 8, 8, rows, 16};
}

class GlTextureCopyTest : public GlDeviceTest
{
protected:
    void TearDown() override
    {
        gfx::BreakGlTextureUploads(0);
        gfx::BreakGlTextureReadBacks(0);
        gfx::HideGlExtension(nullptr);
        GlDeviceTest::TearDown();
        if (wnd::IsWindow(own_))
            wnd::DestroyWindow(own_);
    }

    gfx::Texture* Written(const Level& level)
    {
        gfx::Texture* t = ManagedTexture(level.width, level.height, level.format);
        if (t)
            Write(t, level.rows, level.rowBytes);
        return t;
    }

    static void Write(gfx::Texture* t, const std::vector<uint8_t>& rows, uint32_t rowBytes)
    {
        gfx::LockedRect lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
        for (size_t row = 0; row * rowBytes < rows.size(); ++row)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + row * lr.Pitch, &rows[row * rowBytes], rowBytes);
        t->UnlockRect(0);
    }

    // The level's rows as a lock with `flags` hands them out.
    static std::vector<uint8_t> Locked(gfx::Texture* t, const Level& level,
                                       uint32_t flags = gfx::Lock::ReadOnly)
    {
        gfx::LockedRect lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, flags), gfx::Result::Ok);
        std::vector<uint8_t> out;
        if (lr.pBits)
            for (size_t row = 0; row * level.rowBytes < level.rows.size(); ++row)
            {
                const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + row * lr.Pitch;
                out.insert(out.end(), p, p + level.rowBytes);
            }
        t->UnlockRect(0);
        return out;
    }

    // The level's last texel (its last block for Dxt1) as a lock of it alone hands it out, and what
    // was written there.
    static std::pair<std::vector<uint8_t>, std::vector<uint8_t>> LastLocked(gfx::Texture* t,
                                                                            const Level& level)
    {
        const uint32_t side = level.format == Fmt::Dxt1 ? 4 : 1;
        const size_t bytes = level.rowBytes / (level.width / side);
        const gfx::Rect last{int32_t(level.width - side), int32_t(level.height - side), int32_t(level.width),
                             int32_t(level.height)};
        gfx::LockedRect lr{};
        EXPECT_EQ(t->LockRect(0, &lr, &last, 0), gfx::Result::Ok);
        std::vector<uint8_t> out;
        if (lr.pBits)
            out.assign(static_cast<const uint8_t*>(lr.pBits), static_cast<const uint8_t*>(lr.pBits) + bytes);
        t->UnlockRect(0);
        return {out, std::vector<uint8_t>(level.rows.end() - std::ptrdiff_t(bytes), level.rows.end())};
    }

    // Every lock hands out the texels written: of the whole level, read-only or not, and of its last
    // texel alone.
    static void ExpectKept(gfx::Texture* t, const Level& level)
    {
        EXPECT_EQ(Locked(t, level), level.rows) << level.name;
        EXPECT_EQ(Locked(t, level, 0), level.rows) << level.name;
        const auto [got, written] = LastLocked(t, level);
        EXPECT_EQ(got, written) << level.name;
    }

    // A lock of the texture fails and hands out nothing.
    static void ExpectRefused(gfx::Texture* t, uint32_t flags, const char* name)
    {
        gfx::LockedRect lr{4, &lr};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, flags), gfx::Result::InvalidCall)
            << name << " flags " << flags;
        EXPECT_EQ(lr.pBits, nullptr) << name;
        EXPECT_EQ(t->UnlockRect(0), gfx::Result::InvalidCall) << name; // nothing was locked
        EXPECT_FALSE(gfx::TexelsHeld(t)) << name;
    }

    void DrawWith(gfx::Texture* t)
    {
        dev_->SetTexture(0, t);
        Draw(TexFvf, gfx::PrimitiveType::TriangleList, FullScreenQuad(), 2);
    }

    // The device made again as on a driver without the extension.
    void Without(const char* extension)
    {
        gfx::HideGlExtension(extension);
        Again(hwnd_);
    }

    // The device made again on `window`, the resources of the one before released.
    void Again(wnd::HWND window)
    {
        for (gfx::Unknown* r : owned_)
            r->Release();
        owned_.clear();
        if (dev_)
        {
            ASSERT_NO_FATAL_FAILURE(ReleaseDevice());
        }
        params_ = WindowedParams();
        ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, window, gfx::Create::SoftwareVertexProcessing,
                                        &params_, &dev_),
                  gfx::Result::Ok);
        dev_->SetRenderState(gfx::RenderState::Lighting, 0);
    }

    // The device released with the textures still the test's, as the engine releases it at its end.
    void ReleaseDevice()
    {
        ASSERT_EQ(dev_->Release(), 0u);
        dev_ = nullptr;
    }

    // A window of the test's own for a device that it destroys first (the suite's window stays).
    wnd::HWND OwnWindow()
    {
        if (wnd::IsWindow(own_))
            wnd::DestroyWindow(own_);
        own_ = wnd::CreateWindowEx(0, "PeloraGfxTest", "gfx-own",
                                   wnd::WindowStyle::Visible | wnd::WindowStyle::Popup, 0, 0, Size, Size);
        EXPECT_NE(own_, nullptr);
        return own_;
    }

    wnd::HWND own_ = nullptr;
};

// An upload that makes a GL error leaves nothing in the driver: the copy stays, and a lock hands out
// the texels written. The next upload that is checked lets the copy go.
TEST_F(GlTextureCopyTest, AnUploadTheDriverRefusesKeepsTheCopy)
{
    for (const Level& level : {Argb(), Blocks()})
    {
        gfx::Texture* t = Written(level);
        ASSERT_NE(t, nullptr) << level.name;
        gfx::BreakGlTextureUploads(1);
        DrawWith(t);
        EXPECT_TRUE(gfx::TexelsHeld(t)) << level.name;
        EXPECT_EQ(Locked(t, level), level.rows) << level.name;

        Write(t, level.rows, level.rowBytes);
        DrawWith(t);
        EXPECT_FALSE(gfx::TexelsHeld(t)) << level.name;
        EXPECT_EQ(Locked(t, level), level.rows) << level.name;
        dev_->SetTexture(0, nullptr);
    }
}

// Drawn while the caller writes into it: the buffer it holds stays its own until the unlock
// (AddressSanitizer sees a write into freed memory otherwise), and what it wrote is drawn.
TEST_F(GlTextureCopyTest, ATextureDrawnWhileLockedKeepsTheCallersBuffer)
{
    gfx::Texture* t = ManagedTexture(2, 1, Fmt::A8R8G8B8);
    ASSERT_NE(t, nullptr);
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::Result::Ok);
    auto* texels = static_cast<uint32_t*>(lr.pBits);
    texels[0] = 0xFFFF0000;
    DrawWith(t);
    EXPECT_TRUE(gfx::TexelsHeld(t));
    texels[1] = 0xFF0000FF;
    t->UnlockRect(0);

    ClearTo(Background);
    DrawWith(t);
    Read("copy-drawn-while-locked");
    EXPECT_TRUE(Near(At(10, Size / 2), 0xFF0000));
    EXPECT_TRUE(Near(At(Size - 10, Size / 2), 0x0000FF));
    EXPECT_FALSE(gfx::TexelsHeld(t));
}

// A read-only lock reads the level back for the caller and lets it go again: the driver's level is
// unchanged, and a write through such a lock reaches nothing.
TEST_F(GlTextureCopyTest, AReadOnlyLockLeavesALetGoCopyGone)
{
    for (const Level& level : {Argb(), Blocks()})
    {
        gfx::Texture* t = Written(level);
        ASSERT_NE(t, nullptr) << level.name;
        DrawWith(t);
        ASSERT_FALSE(gfx::TexelsHeld(t)) << level.name;

        gfx::LockedRect lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        EXPECT_EQ(std::memcmp(lr.pBits, level.rows.data(), level.rowBytes), 0) << level.name;
        std::memset(lr.pBits, 0x5A, level.rowBytes);
        t->UnlockRect(0);
        EXPECT_FALSE(gfx::TexelsHeld(t)) << level.name;
        EXPECT_EQ(Locked(t, level), level.rows) << level.name;
        EXPECT_FALSE(gfx::TexelsHeld(t)) << level.name;
        dev_->SetTexture(0, nullptr);
    }
}

// The device released while a read-only lock of a let-go copy is open: the copy comes back with the
// device's release and stays after the unlock, without what was written through that lock.
TEST_F(GlTextureCopyTest, ALetGoCopyLockedAsTheDeviceGoesStays)
{
    for (const Level& level : {Argb(), Blocks()})
    {
        if (!dev_)
        {
            ASSERT_NO_FATAL_FAILURE(Again(hwnd_));
        }
        gfx::Texture* t = Written(level);
        ASSERT_NE(t, nullptr) << level.name;
        DrawWith(t);
        ASSERT_FALSE(gfx::TexelsHeld(t)) << level.name;

        gfx::LockedRect lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        std::memset(lr.pBits, 0x5A, level.rowBytes);
        ASSERT_NO_FATAL_FAILURE(ReleaseDevice());
        EXPECT_EQ(t->UnlockRect(0), gfx::Result::Ok);
        ASSERT_TRUE(gfx::TexelsHeld(t)) << level.name;
        ExpectKept(t, level);
    }
}

// The engine's order at its end: the window goes first, and with it the context's drawable (SDL
// leaves no context current), the device after. The let-go copies come back while the window still
// exists, one open in a read-only lock as it goes too, and stay through the device's release.
TEST_F(GlTextureCopyTest, ALetGoCopyOutlivesTheWindow)
{
    for (const Level& level : {Argb(), Blocks()})
    {
        const wnd::HWND own = OwnWindow();
        ASSERT_NE(own, nullptr);
        ASSERT_NO_FATAL_FAILURE(Again(own));
        gfx::Texture* idle = Written(level);
        gfx::Texture* open = Written(level);
        ASSERT_TRUE(idle && open) << level.name;
        DrawWith(idle);
        DrawWith(open);
        ASSERT_FALSE(gfx::TexelsHeld(idle) || gfx::TexelsHeld(open)) << level.name;
        gfx::LockedRect lr{};
        ASSERT_EQ(open->LockRect(0, &lr, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);

        ASSERT_TRUE(wnd::DestroyWindow(own));
        EXPECT_EQ(open->UnlockRect(0), gfx::Result::Ok);
        for (gfx::Texture* t : {idle, open})
        {
            ASSERT_TRUE(gfx::TexelsHeld(t)) << level.name;
            ExpectKept(t, level);
        }
        ASSERT_NO_FATAL_FAILURE(ReleaseDevice());
        for (gfx::Texture* t : {idle, open})
            ExpectKept(t, level);
    }
}

// A read-back the driver refuses hands out nothing: the lock fails, the copy stays gone and the next
// lock reads it. Refused as the window or the device goes, the copy is nowhere to be read any more:
// every lock of it fails but a Discard lock, which reads nothing.
TEST_F(GlTextureCopyTest, ALetGoCopyTheDriverDoesNotGiveBackIsNeverHandedOut)
{
    for (const bool windowFirst : {true, false})
        for (const Level& level : {Argb(), Blocks()})
        {
            ASSERT_NO_FATAL_FAILURE(Again(OwnWindow()));
            gfx::Texture* t = Written(level);
            ASSERT_NE(t, nullptr) << level.name;
            DrawWith(t);
            ASSERT_FALSE(gfx::TexelsHeld(t)) << level.name;
            for (uint32_t flags : {gfx::Lock::ReadOnly, 0u})
            {
                gfx::BreakGlTextureReadBacks(1);
                ExpectRefused(t, flags, level.name);
            }
            EXPECT_EQ(Locked(t, level), level.rows) << level.name;

            gfx::BreakGlTextureReadBacks(1);
            if (windowFirst)
            {
                ASSERT_TRUE(wnd::DestroyWindow(own_));
                for (uint32_t flags : {gfx::Lock::ReadOnly, 0u})
                    ExpectRefused(t, flags, level.name);
            }
            ASSERT_NO_FATAL_FAILURE(ReleaseDevice());
            for (uint32_t flags : {gfx::Lock::ReadOnly, 0u})
                ExpectRefused(t, flags, level.name);

            gfx::LockedRect lr{};
            ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::Discard), gfx::Result::Ok) << level.name;
            for (size_t row = 0; row * level.rowBytes < level.rows.size(); ++row)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + row * lr.Pitch,
                            &level.rows[row * level.rowBytes], level.rowBytes);
            EXPECT_EQ(t->UnlockRect(0), gfx::Result::Ok);
            EXPECT_TRUE(gfx::TexelsHeld(t)) << level.name;
            ExpectKept(t, level);
        }
}

// A Discard lock gets the level's memory without its texels read back; what is written then is drawn.
TEST_F(GlTextureCopyTest, ADiscardLockOfALetGoCopyReadsNothingBack)
{
    const Level level = Argb();
    gfx::Texture* t = Written(level);
    ASSERT_NE(t, nullptr);
    DrawWith(t);
    ASSERT_FALSE(gfx::TexelsHeld(t));

    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, gfx::Lock::Discard), gfx::Result::Ok);
    ASSERT_NE(lr.pBits, nullptr);
    EXPECT_NE(std::memcmp(lr.pBits, level.rows.data(), level.rowBytes), 0);
    for (uint32_t y = 0; y < level.height; ++y)
        for (uint32_t x = 0; x < level.width; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF00FF00;
    t->UnlockRect(0);
    ClearTo(Background);
    DrawWith(t);
    Read("copy-discard-lock");
    EXPECT_TRUE(Near(At(Size / 2, Size / 2), 0x00FF00));
    EXPECT_FALSE(gfx::TexelsHeld(t));
}

// R5G6B5 is stored as GL_RGB565 where the context has it: every one of the 64 greens shows in the
// frame, and the level reads back exactly, so the copy goes. Where the context lacks it, the texels
// are stored with five bits of green and the copy stays.
TEST_F(GlTextureCopyTest, R5G6B5KeepsItsSixBitsOfGreen)
{
    std::vector<uint8_t> greens;
    for (uint32_t g = 0; g < 64; ++g)
        for (uint8_t byte : {uint8_t(g << 5), uint8_t(g >> 3)})
            greens.push_back(byte);
    const Level level{"R5G6B5", Fmt::R5G6B5, 64, 1, greens, 128};
    gfx::Texture* t = Written(level);
    ASSERT_NE(t, nullptr);
    dev_->SetSamplerState(0, gfx::SamplerState::MagFilter, gfx::TexFilter::Point);
    dev_->SetSamplerState(0, gfx::SamplerState::MinFilter, gfx::TexFilter::Point);
    ClearTo(Background);
    DrawWith(t);
    Read("r5g6b5-greens");
    int wrong = 0;
    for (int x = 0; x < Size; ++x)
    {
        const uint32_t g = uint32_t(x) * 64 / Size, expected = (g * 255 + 31) / 63;
        const uint32_t shown = (At(x, Size / 2) >> 8) & 0xFF;
        if (shown + 1 < expected || shown > expected + 1)
            ADD_FAILURE() << "column " << x << ": green " << shown << ", expected " << expected << " ("
                          << ++wrong << ")";
        if (wrong > 4)
            break;
    }
    EXPECT_FALSE(gfx::TexelsHeld(t));
    EXPECT_EQ(Locked(t, level), level.rows);

    ASSERT_NO_FATAL_FAILURE(Without("GL_ARB_ES2_compatibility"));
    t = Written(level);
    ASSERT_NE(t, nullptr);
    DrawWith(t);
    EXPECT_TRUE(gfx::TexelsHeld(t));
    EXPECT_EQ(Locked(t, level), level.rows);
}

} // namespace
