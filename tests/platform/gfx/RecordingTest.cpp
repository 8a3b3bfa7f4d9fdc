// The recording backend: what it logs, the lock rules its buffers and textures share with the
// OpenGL backend, reference counts, draw checks and the results a test can inject.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{

namespace rec = gfx::recording;
using gfx::HResult;
using gfx::Result::InvalidCall;
using gfx::Result::Ok;

// Returns the address of a function-local static, so every call gives the same non-null handle.
// CreateDevice refuses a null window (see the driver test), so a real address is needed.
wnd::HWND FakeWindow()
{
    static int dummy;
    return reinterpret_cast<wnd::HWND>(&dummy); // the recording device never looks inside
}

// Every device in this file starts from these parameters. Back-buffer width, height and format
// stay zero, and the driver test shows a windowed device fills them in from the configured
// adapter.
gfx::PresentParameters Windowed()
{
    gfx::PresentParameters pp{};
    pp.Windowed = 1;
    pp.BackBufferCount = 2;
    pp.SwapEffect = gfx::SwapEffect::Flip;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = gfx::Format::D16;
    return pp;
}

// Each test gets a freshly configured recording backend, a windowed device in dev_ and an empty
// call log, so index 0 of Calls() is the test body's first call.
class RecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Configure runs before the backend is chosen and before Direct3DCreate9, so the driver
        // created below sees this configuration.
        rec::Configure();
        gfx::SelectRecordingBackend();
        driver_ = gfx::Direct3DCreate9(gfx::SdkVersion);
        ASSERT_NE(driver_, nullptr);
        gfx::PresentParameters pp = Windowed();
        ASSERT_EQ(Create(pp), Ok);
        // Clearing after creation drops the CreateDevice entry, so logs checked by index start
        // with the test's own calls.
        rec::ClearCalls();
    }

    void TearDown() override
    {
        // A test may destroy the device itself and null dev_ (ReferenceCountsAndBindings does), so
        // it is released only while still held.
        if (dev_)
            dev_->Release();
        driver_->Release();
        // The global backend choice goes back to OpenGL for other suites. LiveResources must then
        // be zero, so any test that leaves a resource referenced fails here.
        gfx::SelectBackend(gfx::Backend::OpenGl);
        EXPECT_EQ(rec::LiveResources(), 0);
    }

    // pp is taken by reference because CreateDevice writes resolved values back into it, such as
    // the back-buffer size and a corrected back-buffer count.
    HResult Create(gfx::PresentParameters& pp)
    {
        return driver_->CreateDevice(0, gfx::DevType::Hal, FakeWindow(),
                                     gfx::Create::SoftwareVertexProcessing, &pp, &dev_);
    }

    // Usage is 0. A failed create is only a non-fatal EXPECT, so the returned pointer can then be
    // null. The default FVF 0x142 has 24-byte vertices according to the VertexFormats table.
    gfx::VertexBuffer* Buffer(uint32_t length, uint32_t pool = gfx::Pool::Managed, uint32_t fvf = 0x142)
    {
        gfx::VertexBuffer* vb = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(length, 0, fvf, pool, &vb, nullptr), Ok);
        return vb;
    }

    gfx::Driver* driver_ = nullptr;
    gfx::Device* dev_ = nullptr;
};

TEST_F(RecordingTest, LogsEveryCallWithItsArguments)
{
    gfx::Texture* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex, nullptr), Ok);
    gfx::VertexBuffer* vb = Buffer(96);
    math::Matrix identity{};
    // Only the diagonal is set; the logged transform lists all sixteen values in member order.
    identity._11 = identity._22 = identity._33 = identity._44 = 1;

    dev_->Clear(0, nullptr, 3, 0xFF64C8FF, 1.0f, 0);
    dev_->BeginScene();
    dev_->SetRenderState(gfx::RenderState::ZEnable, 1);
    // The fog start is passed as the bit pattern of 100.0f, and the log shows that integer rather
    // than a float.
    dev_->SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(100.0f));
    dev_->SetTexture(0, tex);
    dev_->SetTexture(1, nullptr);
    dev_->SetTextureStageState(1, gfx::TextureStageState::ColorOp, gfx::TextureOp::Modulate2X);
    dev_->SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Clamp);
    dev_->SetTransform(gfx::Transform::World, &identity);
    dev_->SetStreamSource(0, vb, 0, 24);
    dev_->SetFVF(0x142);
    dev_->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
    dev_->EndScene();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    // Release returns 1 because stream 0 still holds a reference. The log records the count after
    // the release as "=1".
    vb->Release(); // still bound: the device keeps it
    // Stage 0 holds the texture in the same way. Both bindings go with the device in TearDown,
    // which must leave no live resources.
    tex->Release();

    // Enum arguments appear as plain numbers. Resources are named by kind and creation number,
    // such as tex1 and vb1, null pointers as null, and floats in short decimal form.
    std::vector<std::string> expected = {
        "Clear(0,null,3,0xFF64C8FF,1,0)",
        "BeginScene()",
        "SetRenderState(7,1)",
        "SetRenderState(36,1120403456)",
        "SetTexture(0,tex1)",
        "SetTexture(1,null)",
        "SetTextureStageState(1,1,5)",
        "SetSamplerState(0,1,3)",
        "SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})",
        "SetStreamSource(0,vb1,0,24)",
        "SetFVF(322)",
        "DrawPrimitive(5,0,2)",
        "EndScene()",
        "Present(null,null,null,null)",
        "Release(vb1)=1",
        "Release(tex1)=1",
    };
    // Only the tail is compared, as many entries as expected holds, so the CreateTexture and
    // CreateVertexBuffer entries before the frame do not matter.
    EXPECT_EQ(std::vector<std::string>(rec::Calls().end() - expected.size(), rec::Calls().end()), expected);

    // The recording device keeps state as well as logging it: GetRenderState returns what
    // SetRenderState stored.
    uint32_t value = 0;
    ASSERT_EQ(dev_->GetRenderState(gfx::RenderState::ZEnable, &value), Ok);
    EXPECT_EQ(value, 1u);
}

TEST_F(RecordingTest, MaterialsAndLightsAreLoggedWithAllTheirValues)
{
    gfx::Material m{};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {2.5f, 2.5f, 2.5f, 1};
    dev_->SetMaterial(&m);
    gfx::Light l{};
    l.Type = gfx::LightType::Directional;
    l.Diffuse = {0.7f, 0.7f, 0.7f, 0};
    l.Ambient = {0.4f, 0.4f, 0.4f, 0};
    l.Direction = {-0.57735026f, -0.57735026f, 0.57735026f};
    l.Range = 1000;
    l.Attenuation0 = 1;
    dev_->SetLight(0, &l);
    dev_->LightEnable(0, 1);
    // The log was cleared in SetUp, so these three calls are its only entries.
    ASSERT_EQ(rec::Calls().size(), 3u);
    // A material is logged as diffuse, ambient, specular, emissive and power, with unset members
    // as zeros.
    EXPECT_EQ(rec::Calls()[0], "SetMaterial({d=1,1,1,1 a=2.5,2.5,2.5,1 s=0,0,0,0 e=0,0,0,0 p=0})");
    // t=3 is the numeric value of the Directional type set above. Floats are printed with about
    // five significant digits, so -0.57735026 appears as -0.57735.
    EXPECT_EQ(rec::Calls()[1], "SetLight(0,{t=3 d=0.7,0.7,0.7,0 s=0,0,0,0 a=0.4,0.4,0.4,0 p=0,0,0 "
                               "dir=-0.57735,-0.57735,0.57735 r=1000 f=0 att=1,0,0 th=0 ph=0})");
    EXPECT_EQ(rec::Calls()[2], "LightEnable(0,1)");
}

TEST_F(RecordingTest, BufferLocksCheckTheirRange)
{
    gfx::VertexBuffer* vb = Buffer(100);
    // With a 100-byte buffer, offset plus size may reach 100 but not 101, and a size of 0 means
    // from the offset to the end. 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so the end check must not
    // wrap.
    struct Case
    {
        uint32_t offset, size;
        HResult result;
        // A negative value means the lock must fail and null the out pointer.
        long expectedOffset; // of the returned pointer, -1 for none
    } cases[] = {
        {0, 0, Ok, 0},             // whole buffer
        {40, 0, Ok, 40},           // from offset to the end
        {40, 60, Ok, 40},          // up to the last byte
        {40, 61, InvalidCall, -1}, // one past the end
        {101, 0, InvalidCall, -1},
        {0xFFFFFFF0u, 0x20, InvalidCall, -1}, // wraps around in 32 bits
    };
    void* base = nullptr;
    // The whole-buffer pointer is the base that each case's pointer is measured from. This relies
    // on the buffer's memory staying at one address between locks.
    ASSERT_EQ(vb->Lock(0, 0, &base, 0), Ok);
    ASSERT_EQ(vb->Unlock(), Ok);
    for (const Case& c : cases)
    {
        // The pointer starts as a non-null dummy, so a failed lock has to write null rather than
        // leave it untouched.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(vb->Lock(c.offset, c.size, &p, 0), c.result) << c.offset << "+" << c.size;
        if (c.expectedOffset < 0)
            EXPECT_EQ(p, nullptr);
        else
        {
            EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(base), c.expectedOffset);
            // Only successful locks are unlocked; the next case expects the buffer to be unlocked
            // again.
            vb->Unlock();
        }
    }
    // A null out pointer is refused and locks nothing, so the following Unlock has no lock to end.
    EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), InvalidCall);
    EXPECT_EQ(vb->Unlock(), InvalidCall); // not locked
    vb->Release();
}

TEST_F(RecordingTest, DiscardDropsTheContentsAndReadOnlyDropsTheWrites)
{
    gfx::VertexBuffer* vb = Buffer(16);
    uint8_t* p = nullptr;
    // Fills the buffer with 0x11 through a writing lock, as the baseline the later locks read
    // back.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), 0), Ok);
    std::memset(p, 0x11, 16);
    vb->Unlock();

    // Read-only: the buffer keeps its bytes whatever is written through the pointer.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), gfx::Lock::ReadOnly), Ok);
    EXPECT_EQ(p[5], 0x11);
    // This byte changes only the read-only mapping; the next lock still reads 0x11.
    p[5] = 0x22;
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), 0), Ok);
    EXPECT_EQ(p[5], 0x11);
    vb->Unlock();

    // Nested locks: a writing lock inside a read-only one makes its writes count.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), gfx::Lock::ReadOnly), Ok);
    uint8_t* q = nullptr;
    // Buffer locks nest: this lock succeeds while the read-only one is held, and each lock needs
    // its own Unlock. Because this one writes, byte 8 keeps 0x33 even though the outer lock is
    // read-only.
    ASSERT_EQ(vb->Lock(8, 4, reinterpret_cast<void**>(&q), 0), Ok);
    q[0] = 0x33;
    vb->Unlock();
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), 0), Ok);
    EXPECT_EQ(p[8], 0x33);
    vb->Unlock();

    // Discard: whatever was there is gone (scribbled over here, so readers notice).
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&p), gfx::Lock::Discard), Ok);
    EXPECT_NE(p[0], 0x11);
    vb->Unlock();
    vb->Release();
}

TEST_F(RecordingTest, TextureLocksGivePitchAndRectangleAndRefuseBadOnes)
{
    gfx::Texture* t = nullptr;
    // Two bytes per texel across 8 texels gives a pitch of 16 bytes.
    ASSERT_EQ(dev_->CreateTexture(8, 4, 1, 0, gfx::Format::A4R4G4B4, gfx::Pool::Managed, &t, nullptr), Ok);
    gfx::SurfaceDesc d{};
    ASSERT_EQ(t->GetLevelDesc(0, &d), Ok);
    EXPECT_EQ(d.Format, gfx::Format::A4R4G4B4);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(d.Pool, gfx::Pool::Managed);
    // Exactly one level was asked for, so level 1 does not exist.
    EXPECT_EQ(t->GetLevelDesc(1, &d), InvalidCall);
    EXPECT_EQ(t->GetLevelCount(), 1u);

    gfx::LockedRect whole{}, part{};
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), Ok);
    EXPECT_EQ(whole.Pitch, 16);
    // Unlike buffers, a texture level takes one lock at a time, and a second LockRect fails while
    // the first is held.
    EXPECT_EQ(t->LockRect(0, &part, nullptr, 0), InvalidCall); // one lock at a time
    // Writes texel (3, 2): row 2 starts 2 × 8 texels in, because a pitch of 16 bytes holds 8
    // two-byte texels.
    static_cast<uint16_t*>(whole.pBits)[2 * 8 + 3] = 0xABCD;
    ASSERT_EQ(t->UnlockRect(0), Ok);
    EXPECT_EQ(t->UnlockRect(0), InvalidCall);

    gfx::Rect r{3, 2, 5, 4};
    // The rectangle is left, top, right, bottom. pBits points at its top-left texel (3, 2), so it
    // reads the value written above.
    ASSERT_EQ(t->LockRect(0, &part, &r, gfx::Lock::ReadOnly), Ok);
    EXPECT_EQ(*static_cast<uint16_t*>(part.pBits), 0xABCD);
    t->UnlockRect(0);

    // In order: a negative left, right past width 8, bottom past height 4, an empty width with
    // left equal to right, and top below bottom. Each must leave pBits null.
    const gfx::Rect bad[] = {{-1, 0, 2, 2}, {0, 0, 9, 1}, {0, 0, 1, 5}, {2, 0, 2, 1}, {0, 3, 1, 2}};
    for (const gfx::Rect& b : bad)
    {
        EXPECT_EQ(t->LockRect(0, &part, &b, 0), InvalidCall)
            << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        EXPECT_EQ(part.pBits, nullptr);
    }
    EXPECT_EQ(t->LockRect(1, &part, nullptr, 0), InvalidCall);
    t->Release();
}

// A Dxt1 level is locked in rows of 4 × 4 blocks of 8 bytes: an 8 × 12 texture has 3 rows of 16 bytes.
TEST_F(RecordingTest, Dxt1TexturesLockInRowsOfBlocks)
{
    gfx::Texture* t = nullptr;
    // 8 × 12 in Dxt1 is 2 blocks across and 3 down, so pitch = 2 × 8 = 16 and the level holds 48
    // bytes.
    ASSERT_EQ(dev_->CreateTexture(8, 12, 1, 0, gfx::Format::Dxt1, gfx::Pool::Managed, &t, nullptr), Ok);
    // The format and the pool (Managed) are logged as numbers.
    EXPECT_EQ(rec::Calls().back(), "CreateTexture(8,12,1,0,827611204,1)");
    gfx::SurfaceDesc d{};
    ASSERT_EQ(t->GetLevelDesc(0, &d), Ok);
    EXPECT_EQ(d.Format, gfx::Format::Dxt1);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 12u);

    // The whole level, every byte of it written (AddressSanitizer sees a level smaller than that).
    gfx::LockedRect whole{};
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), Ok);
    ASSERT_EQ(whole.Pitch, 16);
    auto* bytes = static_cast<uint8_t*>(whole.pBits);
    // Each byte holds its own offset, so the first byte under a locked rectangle tells where in
    // the level it starts.
    for (int i = 0; i < 3 * 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(t->UnlockRect(0), Ok);

    // A rectangle on block bounds starts at its first block; the pitch stays the level's.
    struct Case
    {
        gfx::Rect rect;
        // The start is top / 4 × pitch + left / 4 × 8. For example {4,0,8,4} gives 0 + 8 = 8,
        // {0,4,4,8} gives 16 + 0 = 16, and {4,8,8,12} gives 32 + 8 = 40.
        int firstByte; // of the whole level; -1: refused
    } cases[] = {
        {{0, 0, 8, 12}, 0}, {{4, 0, 8, 4}, 8},   {{0, 4, 4, 8}, 16},  {{4, 8, 8, 12}, 40},
        {{1, 0, 4, 4}, -1}, {{0, 2, 4, 4}, -1},  {{0, 0, 3, 4}, -1},  {{0, 0, 4, 6}, -1},
        {{4, 4, 6, 8}, -1}, {{0, 0, 8, 13}, -1}, {{-4, 0, 4, 4}, -1},
    };
    // The refused cases have a left or top off a block bound (1, 2), a right or bottom neither on
    // a bound nor on the level's edge (3, 6), a bottom past height 12 (13) or a negative left.
    for (const Case& c : cases)
    {
        const gfx::Rect& r = c.rect;
        gfx::LockedRect part{};
        EXPECT_EQ(t->LockRect(0, &part, &r, gfx::Lock::ReadOnly), c.firstByte < 0 ? InvalidCall : Ok)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        if (c.firstByte < 0)
        {
            EXPECT_EQ(part.pBits, nullptr);
            continue;
        }
        EXPECT_EQ(part.Pitch, 16);
        ASSERT_NE(part.pBits, nullptr);
        EXPECT_EQ(*static_cast<uint8_t*>(part.pBits), c.firstByte);
        // Each success is unlocked before the next case, since a level takes one lock at a time.
        t->UnlockRect(0);
    }
    t->Release();

    // Sides inside one block: one block, whose edge is the level's.
    ASSERT_EQ(dev_->CreateTexture(2, 1, 1, 0, gfx::Format::Dxt1, gfx::Pool::Managed, &t, nullptr), Ok);
    const gfx::Rect edge{0, 0, 2, 1}, inside{0, 0, 1, 1};
    gfx::LockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, &edge, 0), Ok);
    EXPECT_EQ(lr.Pitch, 8);
    std::memset(lr.pBits, 0x5A, 8);
    t->UnlockRect(0);
    EXPECT_EQ(t->LockRect(0, &lr, &inside, 0), InvalidCall);
    t->Release();
}

TEST_F(RecordingTest, CreationRefusesWhatCannotBeMade)
{
    // t starts as a non-null dummy, so every refused create must write null into it.
    gfx::Texture* t = reinterpret_cast<gfx::Texture*>(1);
    // In order: a zero width, two levels, an unknown format, a depth format, an 8192 width, Dxt1
    // sides of 6, 3 and 10, and an 8192-wide Dxt1 texture. Every one is refused.
    struct TexCase
    {
        uint32_t w, h, levels, format;
    } textures[] = {
        {0, 4, 1, gfx::Format::A8R8G8B8},
        {4, 4, 2, gfx::Format::A8R8G8B8},
        {4, 4, 1, gfx::Format::Unknown},
        {4, 4, 1, gfx::Format::D16},
        {8192, 4, 1, gfx::Format::A8R8G8B8},
        // Dxt1 sides other than 1, 2 and multiples of 4 end in a block that is only partly theirs.
        {6, 4, 1, gfx::Format::Dxt1},
        {4, 3, 1, gfx::Format::Dxt1},
        {8, 10, 1, gfx::Format::Dxt1},
        {8192, 4, 1, gfx::Format::Dxt1},
    };
    for (const TexCase& c : textures)
    {
        EXPECT_EQ(dev_->CreateTexture(c.w, c.h, c.levels, 0, c.format, gfx::Pool::Managed, &t, nullptr),
                  InvalidCall);
        EXPECT_EQ(t, nullptr);
    }
    gfx::IndexBuffer* ib = nullptr;
    // An Index32 buffer is refused here, while the draw test creates an Index16 buffer of the same
    // length.
    EXPECT_EQ(dev_->CreateIndexBuffer(12, 0, gfx::Format::Index32, gfx::Pool::Managed, &ib, nullptr),
              InvalidCall);
    gfx::VertexBuffer* vb = nullptr;
    // A zero-length buffer is refused. The calls below refuse render state 300, texture stage 8
    // and transform 7 with a null matrix.
    EXPECT_EQ(dev_->CreateVertexBuffer(0, 0, 0x142, gfx::Pool::Managed, &vb, nullptr), InvalidCall);
    EXPECT_EQ(dev_->SetRenderState(300, 1), InvalidCall);
    EXPECT_EQ(dev_->SetTextureStageState(8, 1, 1), InvalidCall);
    EXPECT_EQ(dev_->SetTransform(7, nullptr), InvalidCall);
}

TEST_F(RecordingTest, ReferenceCountsAndBindings)
{
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, gfx::Format::X8R8G8B8, gfx::Pool::Managed, &t, nullptr), Ok);
    // AddRef and Release return the new count.
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    // The binding takes its own reference, so the creation reference can be dropped while the
    // texture lives on and is still counted.
    dev_->SetTexture(3, t);
    EXPECT_EQ(t->Release(), 1u); // the binding still holds it
    EXPECT_EQ(rec::LiveResources(), 1);
    // Unbinding drops the last reference, so the texture is destroyed at this call.
    dev_->SetTexture(3, nullptr); // the last reference goes with the binding
    EXPECT_EQ(rec::LiveResources(), 0);

    // Resources outlive their device and stay usable as memory.
    gfx::VertexBuffer* vb = Buffer(8);
    EXPECT_EQ(dev_->AddRef(), 2u);
    EXPECT_EQ(dev_->Release(), 1u);
    // The device's count reaches 0 here. dev_ is nulled so TearDown does not release it again.
    EXPECT_EQ(dev_->Release(), 0u);
    dev_ = nullptr;
    void* p = nullptr;
    // The buffer still locks and reports its description after its device is gone.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), Ok);
    EXPECT_EQ(vb->Unlock(), Ok);
    gfx::VertexBufferDesc d{};
    ASSERT_EQ(vb->GetDesc(&d), Ok);
    EXPECT_EQ(d.Size, 8u);
    EXPECT_EQ(d.FVF, 0x142u);
    // This last release brings the live count to zero, as TearDown requires.
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(RecordingTest, DrawsThatWouldReadPastTheirBuffersAreRefused)
{
    // 96 bytes hold four 24-byte vertices.
    gfx::VertexBuffer* vb = Buffer(4 * 24); // four vertices of 0x142
    gfx::IndexBuffer* ib = nullptr;
    // 12 bytes of Index16 hold six indices, two triangles over vertices 0 to 3.
    ASSERT_EQ(dev_->CreateIndexBuffer(12, 0, gfx::Format::Index16, gfx::Pool::Managed, &ib, nullptr), Ok);
    uint16_t* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), Ok);
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(idx, indices, sizeof indices);
    ib->Unlock();
    dev_->SetFVF(0x142);
    // No stream is bound yet, so the draw is refused.
    EXPECT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2), InvalidCall); // nothing bound
    dev_->SetStreamSource(0, vb, 0, 24);
    dev_->SetIndices(ib);
    struct Case
    {
        // A strip of n triangles reads n + 2 vertices from start, so start 1 with 2 triangles
        // needs vertex 4 of four. A fan of 3 needs 5 vertices, and 3 + 2 points needs 5. Type 99
        // is unknown.
        uint32_t type, start, count;
        HResult result;
    } draws[] = {
        {gfx::PrimitiveType::TriangleStrip, 0, 2, Ok},
        {gfx::PrimitiveType::TriangleStrip, 1, 2, InvalidCall},
        {gfx::PrimitiveType::TriangleFan, 0, 3, InvalidCall},
        {gfx::PrimitiveType::PointList, 0, 4, Ok},
        {gfx::PrimitiveType::PointList, 3, 2, InvalidCall},
        {99, 0, 1, InvalidCall},
        {gfx::PrimitiveType::TriangleList, 0, 0, Ok},                              // nothing to draw
        {gfx::PrimitiveType::TriangleList, 0xFFFFFFFFu, 0x55555555u, InvalidCall}, // 64-bit products
        {gfx::PrimitiveType::PointList, 0xFFFFFFF0u, 0xFFFFFFFFu, InvalidCall},
    };
    // The last two cases wrap in 32 bits. 3 × 0x55555555 = 0xFFFFFFFF, and adding start 0xFFFFFFFF
    // wraps; 0xFFFFFFF0 + 0xFFFFFFFF wraps to 0xFFFFFFEF. Products of this size must be checked in
    // 64 bits.
    for (const Case& c : draws)
        EXPECT_EQ(dev_->DrawPrimitive(c.type, c.start, c.count), c.result)
            << c.type << " " << c.start << " " << c.count;

    struct IndexedCase
    {
        int32_t base;
        uint32_t startIndex, count;
        // Two triangles read indices 0 to 5, whose largest value 3 plus base 0 fits four vertices.
        // Start index 3 with one triangle reads indices 3 to 5; with two it needs indices up to 8
        // of six.
        HResult result;
    } indexed[] = {
        {0, 0, 2, Ok},           {1, 0, 2, InvalidCall}, // index 3 + 1 is past the fourth vertex
        {0, 3, 1, Ok},           {0, 3, 2, InvalidCall}, // past the index buffer
        {-1, 0, 1, InvalidCall},                         // index 0 - 1
    };
    for (const IndexedCase& c : indexed)
        EXPECT_EQ(
            dev_->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, c.base, 0, 4, c.startIndex, c.count),
            c.result)
            << c.base << " " << c.startIndex << " " << c.count;

    // With this stride the second point's offset already lies past the 96-byte buffer.
    dev_->SetStreamSource(0, vb, 0, 0xFFFFFFFFu); // a stride past the buffer
    EXPECT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::PointList, 0, 2), InvalidCall);
    dev_->SetStreamSource(0, vb, 0, 24);
    // Pretransformed positions are refused at draw time; FvfVertexSize also gives 0 for this
    // format.
    dev_->SetFVF(gfx::Fvf::XyzRhw | gfx::Fvf::Diffuse); // a position this device cannot draw
    EXPECT_EQ(dev_->DrawPrimitive(gfx::PrimitiveType::PointList, 0, 1), InvalidCall);
    // Unbinding first lets the two releases below drop the last references.
    dev_->SetIndices(nullptr);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    ib->Release();
}

TEST_F(RecordingTest, InjectedFailuresHitTheChosenCalls)
{
    // With these counts the first create after this succeeds, the second returns OutOfVideoMemory
    // and the third succeeds again.
    rec::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory, 1, 1);
    gfx::VertexBuffer* first = Buffer(8);
    // A non-null dummy, so the injected failure has to null the out pointer.
    gfx::VertexBuffer* vb = reinterpret_cast<gfx::VertexBuffer*>(1);
    EXPECT_EQ(dev_->CreateVertexBuffer(8, 0, 0x62, gfx::Pool::Default, &vb, nullptr),
              gfx::Result::OutOfVideoMemory);
    EXPECT_EQ(vb, nullptr);
    gfx::VertexBuffer* third = Buffer(8);
    // Entry 0 is the first buffer's create. The failed call is logged too, with FVF 0x62 shown as
    // 98 and the Default pool as 0.
    EXPECT_EQ(rec::Calls()[1], "CreateVertexBuffer(8,0,98,0)"); // logged all the same

    // With a single count only the next call fails; the one after it returns Ok.
    rec::InjectResult("SetSamplerState", gfx::Result::InvalidCall, 1);
    EXPECT_EQ(dev_->SetSamplerState(0, gfx::SamplerState::MagFilter, gfx::TexFilter::Linear), InvalidCall);
    EXPECT_EQ(dev_->SetSamplerState(0, gfx::SamplerState::MagFilter, gfx::TexFilter::Linear), Ok);

    // With no count given, the next Lock on the first buffer fails and nulls its pointer, so there
    // is nothing to unlock.
    rec::InjectResult("Lock", gfx::Result::InvalidCall);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(first->Lock(0, 0, &p, 0), InvalidCall);
    EXPECT_EQ(p, nullptr);
    first->Release();
    third->Release();
}

TEST_F(RecordingTest, DeviceLossFromAGivenPresentUntilReset)
{
    // As the calls below show, the first Present succeeds, the second and third report DeviceLost,
    // and TestCooperativeLevel reports DeviceLost twice before DeviceNotReset.
    rec::LoseDeviceAtPresent(2, 2);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    EXPECT_EQ(dev_->TestCooperativeLevel(), Ok);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceNotReset);

    // Default-pool buffers must go before a reset; managed ones survive it.
    gfx::VertexBuffer* shared = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(4000, 0x248, 0x62, gfx::Pool::Default, &shared, nullptr), Ok);
    gfx::VertexBuffer* managed = Buffer(8);
    gfx::PresentParameters pp = Windowed();
    // Reset is refused while the default-pool buffer still exists, even though a managed buffer
    // exists as well.
    EXPECT_EQ(dev_->Reset(&pp), InvalidCall);
    // The last draw's buffer stays bound over the loss: the device's own reference does not block.
    dev_->SetStreamSource(0, shared, 0, 20);
    // After this release only the stream binding holds the buffer, and that reference does not
    // block Reset.
    EXPECT_EQ(shared->Release(), 1u);
    // Taken now so the drop caused by the successful reset can be measured.
    int live = rec::LiveResources();

    // A reset failing twice, then one that works.
    rec::InjectResult("Reset", gfx::Result::DeviceLost, 2);
    EXPECT_EQ(dev_->Reset(&pp), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->Reset(&pp), gfx::Result::DeviceLost);
    EXPECT_EQ(dev_->TestCooperativeLevel(), gfx::Result::DeviceNotReset);
    EXPECT_EQ(dev_->Reset(&pp), Ok);
    // The reset dropped the stream binding, which held the buffer's last reference.
    EXPECT_EQ(rec::LiveResources(), live - 1); // the reset let go of the bound buffer
    EXPECT_EQ(dev_->TestCooperativeLevel(), Ok);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), Ok);
    void* p = nullptr;
    // The managed buffer survived the reset and still locks.
    EXPECT_EQ(managed->Lock(0, 0, &p, 0), Ok);
    managed->Unlock();
    managed->Release();
}

TEST_F(RecordingTest, ResetRestoresStartStatesAndForgetsBindings)
{
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, gfx::Format::X8R8G8B8, gfx::Pool::Managed, &t, nullptr), Ok);
    dev_->SetTexture(0, t);
    dev_->SetRenderState(gfx::RenderState::Lighting, 0);
    dev_->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
    gfx::PresentParameters pp = Windowed();
    // Reset puts render states back to their start values: Lighting to 1 and CullMode to Ccw.
    ASSERT_EQ(dev_->Reset(&pp), Ok);
    uint32_t v = 0;
    dev_->GetRenderState(gfx::RenderState::Lighting, &v);
    EXPECT_EQ(v, 1u);
    dev_->GetRenderState(gfx::RenderState::CullMode, &v);
    EXPECT_EQ(v, gfx::Cull::Ccw);
    // Release returns 0 because the reset dropped the stage 0 binding, leaving only the creation
    // reference.
    EXPECT_EQ(t->Release(), 0u); // the reset let go of the binding
}

TEST(RecordingDriver, ModesFormatsAndCreation)
{
    // The default setup plus a second default adapter. Clearing that adapter's modes shows it is
    // still counted.
    rec::Setup setup = rec::DefaultSetup();
    setup.adapters.push_back(rec::DefaultAdapter());
    setup.adapters[1].modes.clear(); // an adapter without modes is still listed
    rec::Configure(setup);
    gfx::SelectRecordingBackend();
    gfx::Driver* d = gfx::Direct3DCreate9(gfx::SdkVersion);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetAdapterCount(), 2u);
    // Adapter 0 lists three modes each for X8R8G8B8 and R5G6B5 and none for A8R8G8B8.
    EXPECT_EQ(d->GetAdapterModeCount(0, gfx::Format::X8R8G8B8), 3u);
    EXPECT_EQ(d->GetAdapterModeCount(0, gfx::Format::R5G6B5), 3u);
    EXPECT_EQ(d->GetAdapterModeCount(0, gfx::Format::A8R8G8B8), 0u);
    EXPECT_EQ(d->GetAdapterModeCount(1, gfx::Format::X8R8G8B8), 0u);
    gfx::DisplayMode m{};
    // Mode 1 of R5G6B5 is 800 wide. Index 3 lies past the three modes.
    ASSERT_EQ(d->EnumAdapterModes(0, gfx::Format::R5G6B5, 1, &m), Ok);
    EXPECT_EQ(m.Width, 800u);
    EXPECT_EQ(m.Format, gfx::Format::R5G6B5);
    EXPECT_EQ(d->EnumAdapterModes(0, gfx::Format::R5G6B5, 3, &m), InvalidCall);
    gfx::Caps caps{};
    ASSERT_EQ(d->GetDeviceCaps(0, gfx::DevType::Hal, &caps), Ok);
    EXPECT_EQ(caps.RasterCaps & gfx::RasterCaps::WBuffer, 0u);
    EXPECT_EQ(caps.MaxPointSize, 64.0f);
    gfx::AdapterIdentifier id{};
    ASSERT_EQ(d->GetAdapterIdentifier(0, 0, &id), Ok);
    EXPECT_STREQ(id.Description, "Pelora recording adapter");

    struct Check
    {
        uint32_t display, back;
        int windowed;
        HResult result;
    } checks[] = {
        {gfx::Format::X8R8G8B8, gfx::Format::X8R8G8B8, 0, Ok},
        {gfx::Format::R5G6B5, gfx::Format::R5G6B5, 0, Ok},
        {gfx::Format::X8R8G8B8, gfx::Format::A8R8G8B8, 0, Ok},
        {gfx::Format::X8R8G8B8, gfx::Format::R5G6B5, 0, gfx::Result::NotAvailable},
        {gfx::Format::A2B10G10R10, gfx::Format::A2B10G10R10, 0, gfx::Result::NotAvailable},
    };
    // Full screen accepts matching X8R8G8B8 and R5G6B5 pairs and an A8R8G8B8 back buffer on an
    // X8R8G8B8 display. R5G6B5 on X8R8G8B8 and A2B10G10R10 are not available.
    for (const Check& c : checks)
        EXPECT_EQ(d->CheckDeviceType(0, gfx::DevType::Hal, c.display, c.back, c.windowed), c.result)
            << c.display << "/" << c.back;

    // Full screen at a mode; the parameters come back resolved.
    gfx::PresentParameters pp = Windowed();
    pp.Windowed = 0;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = gfx::Format::R5G6B5;
    gfx::Device* dev = nullptr;
    ASSERT_EQ(d->CreateDevice(0, gfx::DevType::Hal, FakeWindow(), 0x20, &pp, &dev), Ok);
    gfx::Viewport vp{};
    // The viewport takes the full-screen back-buffer size, 800 × 600.
    ASSERT_EQ(dev->GetViewport(&vp), Ok);
    EXPECT_EQ(vp.Width, 800u);
    EXPECT_EQ(vp.Height, 600u);
    dev->Release();

    // Windowed without a window size: the configured one, and the desktop's format.
    pp = Windowed();
    // With zero back-buffer fields the call writes the configured width and the desktop's format
    // into pp.
    ASSERT_EQ(d->CreateDevice(0, gfx::DevType::Hal, FakeWindow(), 0x20, &pp, &dev), Ok);
    EXPECT_EQ(pp.BackBufferWidth, 800u);
    EXPECT_EQ(pp.BackBufferFormat, gfx::Format::X8R8G8B8);
    dev->Release();

    // Failures: no window, a bad adapter, an injected one; and a back-buffer count Direct3D corrects.
    pp = Windowed();
    EXPECT_EQ(d->CreateDevice(0, gfx::DevType::Hal, nullptr, 0x20, &pp, &dev), InvalidCall);
    // Only adapters 0 and 1 exist, so adapter 2 is refused.
    EXPECT_EQ(d->CreateDevice(2, gfx::DevType::Hal, FakeWindow(), 0x20, &pp, &dev), InvalidCall);
    rec::InjectResult("CreateDevice", gfx::Result::NotAvailable);
    EXPECT_EQ(d->CreateDevice(0, gfx::DevType::Hal, FakeWindow(), 0x20, &pp, &dev),
              gfx::Result::NotAvailable);
    // The injected failure also nulls the out pointer.
    EXPECT_EQ(dev, nullptr);
    pp.BackBufferCount = 5;
    // Five back buffers are refused, and pp comes back with 3, so retrying with the same
    // parameters asks for a count the driver accepts.
    EXPECT_EQ(d->CreateDevice(0, gfx::DevType::Hal, FakeWindow(), 0x20, &pp, &dev), InvalidCall);
    EXPECT_EQ(pp.BackBufferCount, 3u);
    d->Release();

    rec::InjectResult("Direct3DCreate9", gfx::Result::Fail);
    // The injected failure makes Direct3DCreate9 return null. A call with SDK version 30 also
    // returns null.
    EXPECT_EQ(gfx::Direct3DCreate9(gfx::SdkVersion), nullptr);
    EXPECT_EQ(gfx::Direct3DCreate9(30), nullptr); // another SDK version
    // This test has no fixture, so it restores the backend itself after releasing the driver.
    gfx::SelectBackend(gfx::Backend::OpenGl);
}

TEST(TextureLevelLayout, PitchRowsAndBytesOfEveryFormat)
{
    struct Case
    {
        uint32_t format, width, height;
        // The pitch is bytes per row (for Dxt1, per row of blocks), and bytes = pitch × rows. The
        // 64-bit fields hold 4096 × 4096 × 2 without overflow.
        uint64_t pitch, rows, bytes;
    } cases[] = {
        {gfx::Format::A8R8G8B8, 3, 2, 12, 2, 24},
        {gfx::Format::X8R8G8B8, 1, 1, 4, 1, 4},
        {gfx::Format::R5G6B5, 3, 5, 6, 5, 30},
        {gfx::Format::A4R4G4B4, 4096, 4096, 8192, 4096, 8192ull * 4096},
        {gfx::Format::Dxt1, 4, 4, 8, 1, 8},
        {gfx::Format::Dxt1, 1, 1, 8, 1, 8}, // a partial block is a whole one in memory
        {gfx::Format::Dxt1, 2, 8, 8, 2, 16},
        {gfx::Format::Dxt1, 8, 2, 16, 1, 16},
        {gfx::Format::Dxt1, 2048, 1024, 4096, 256, 1u << 20}, // half a byte per texel
        {gfx::Format::Dxt1, 6, 5, 16, 2, 32},                 // sides no texture has, still whole blocks
        {gfx::Format::Unknown, 4, 4, 0, 0, 0},
        {gfx::Format::D16, 4, 4, 0, 0, 0},
        {gfx::Format::A8R8G8B8, 0, 4, 0, 0, 0},
        {gfx::Format::Dxt1, 4, 0, 0, 0, 0},
        {gfx::Format::A8R8G8B8, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0}, // far beyond any texture
        {gfx::Format::Dxt1, 65540, 4, 0, 0, 0},
    };
    // For Dxt1, pitch = ceil(w / 4) × 8 and rows = ceil(h / 4). For 6 × 5 that is 2 × 8 = 16 and 2
    // rows, 32 bytes. Unknown or depth formats, a zero side and oversized sides give an all-zero
    // layout rather than wrapped values.
    for (const Case& c : cases)
    {
        const gfx::LevelLayout l = gfx::TextureLevelLayout(c.format, c.width, c.height);
        EXPECT_EQ(l.pitch, c.pitch) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(l.rows, c.rows) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(l.bytes, c.bytes) << c.format << " " << c.width << "x" << c.height;
    }
}

TEST(VertexFormats, SizesOfTheEngineFormats)
{
    struct Case
    {
        // Sizes in bytes, with 0 for formats that cannot be drawn.
        uint32_t fvf, size;
    } cases[] = {
        {0x062, 20}, // particles: position, point size, colour
        {0x102, 20}, // shadows, sky box
        {0x142, 24}, // billboards
        {0x242, 32}, // GUI, terrain, water
        {gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1, 32},
        {gfx::Fvf::Xyz | gfx::Fvf::Tex2 | gfx::Fvf::TexCoordSize3(0) | gfx::Fvf::TexCoordSize1(1), 28},
        {gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::PSize | gfx::Fvf::Diffuse | gfx::Fvf::Specular |
             gfx::Fvf::Tex1,
         44},
        {gfx::Fvf::Xyz | gfx::Fvf::Tex8 | gfx::Fvf::TexCoordSize4(7), 84}, // the last set's bits
        {gfx::Fvf::Xyz | gfx::Fvf::Tex1 | gfx::Fvf::TexCoordSize4(1), 20}, // bits of an absent set
        {gfx::Fvf::Xyz | 0x900, 0},                                        // nine sets
        {gfx::Fvf::XyzRhw | gfx::Fvf::Diffuse, 0},                         // not drawable here
        {gfx::Fvf::Diffuse, 0},
    };
    // For example, position, normal and one 2D set give 12 + 12 + 8 = 32. Eight sets with the last
    // one 4D give 12 + 7 × 8 + 16 = 84. Size bits for a set past the count are ignored, so one 2D
    // set stays 12 + 8 = 20.
    for (const Case& c : cases)
        EXPECT_EQ(gfx::FvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

} // namespace
