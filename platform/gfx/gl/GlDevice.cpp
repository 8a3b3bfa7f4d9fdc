// The OpenGL device: Direct3D 9's fixed-function device on an OpenGL 2.1 compatibility context
// made through SDL2 on the engine's window. State is kept in Direct3D's terms and handed to GL just
// before each draw (GlRenderStates, GlCombiners, GlTextures, GlPoints). Buffers stay in CPU memory
// and are drawn as client arrays; textures keep their texels in the Direct3D format and are
// uploaded on first use after an unlock.
//
// What Direct3D does that GL does not by itself, and how it is made up for:
// - depth 0..1 and pixel centres on integer coordinates: one matrix in front of the projection;
// - clockwise front faces with cull mode CCW as the start value: glFrontFace(GL_CW);
// - lights given in world space: set again with the view matrix whenever it or they change;
// - directional light "direction" is where the light goes; GL wants the way to the light;
// - global ambient 0 (GL starts at 0.2) and a local viewer for specular highlights;
// - no normal in the vertex: normal 0, so only ambient and emissive light reach it;
// - vertex colours as bytes B, G, R, A;
// - an unbound texture reads as opaque white and passes the incoming alpha through.

#include <algorithm> // Required for: std::min, std::max, std::clamp
#include <cstring>   // Required for: memcpy
#include <set>       // Required for: std::set
#include <string>    // Required for: std::string
#include <utility>   // Required for: std::move
#include <vector>    // Required for: std::vector

#include "platform/gfx/GfxTesting.h"       // Required for: ReadBackBuffer
#include "platform/gfx/detail/Resources.h" // Required for: the CPU-side resources and state record
#include "platform/gfx/gl/GlCombiners.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlDriver.h" // Required for: ApplyPresentParameters
#include "platform/gfx/gl/GlPoints.h"
#include "platform/gfx/gl/GlRenderStates.h"
#include "platform/gfx/gl/GlTextures.h"
#include "platform/wnd/KeyboardSink.h" // Required for: AddFocusListener, HasFocus
#include "platform/wnd/Window.h"       // Required for: IsWindow
#include "platform/wnd/WndNative.h"    // Required for: AddWindowGoingListener, RemoveWindowGoingListener

namespace gfx
{

namespace gl
{

namespace
{

using detail::CpuIndexBuffer;
using detail::CpuResource;
using detail::CpuTexture;
using detail::CpuVertexBuffer;
using detail::DeviceState;
using detail::FvfLayout;

// True from the construction of a GlDevice until its destructor ends; DeviceAlive reports it.
bool s_deviceAlive = false;

// Bits of dirty_. Each bit marks a group of GL state that must be sent again from st_ at the next
// draw, and the Apply methods clear a bit once its group is sent. DirtyAll sets every bit.
enum Dirty : uint32_t
{
    DirtyTransform = 1u << 0,
    // Lights are grouped apart from transforms but also set again when the view changes, because
    // they are given in world space.
    DirtyLights = 1u << 1,
    DirtyDepth = 1u << 2,
    DirtyBlend = 1u << 3,
    DirtyAlphaTest = 1u << 4,
    DirtyCull = 1u << 5,
    DirtyFog = 1u << 6,
    DirtyLighting = 1u << 7, // lighting switch, global ambient, material, colour vertex
    DirtyStages = 1u << 8,
    DirtyViewport = 1u << 9,
    DirtyAll = 0xFFFFFFFFu,
};

// The device seen by callers, and also the host that its CPU-side resources call back into.
class GlDevice final : public Device, public detail::ResourceHost
{
public:
    GlDevice(wnd::HWND hwnd, SDL_Window* window, SDL_GLContext context, const PresentParameters& pp,
             const Features& features)
        : hwnd_(hwnd), window_(window), context_(context), params_(pp), features_(features)
    {
        s_deviceAlive = true;
        wnd::AddFocusListener(&GlDevice::OnFocus, this);
        wnd::AddWindowGoingListener(&GlDevice::OnWindowGoing, this);
        // The fixed-function unit count is clamped to 1..MaxStages, so textures_, unitOn_ and
        // arrayOn_ are never indexed past their end.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        units_ = std::min<int>(std::max(units, 1), detail::MaxStages);
        // white_ is a 1×1 texture bound to enabled stages that have no texture. The texel
        // 0xFFFFFFFF read as BGRA is opaque white.
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const uint32_t texel = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // If the point program fails to build, pointsOk_ stays false, and Prepare and Finish draw
        // point lists without it.
        pointsOk_ = points_.Build();
        StartState();
    }

    // Unknown
    uint32_t AddRef() override { return ++refs_; }
    // refs_ starts at 1 for the creator. The release that brings it to 0 deletes the device and
    // returns 0.
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // ResourceHost
    bool WantsText() const override { return false; }
    HResult OnCall(const char*, const std::string&) override { return Result::Ok; }
    void OnTextureChanged(CpuTexture*) override {}
    // Texels can only be read back while the window exists and the context is current on it.
    bool ReadTexels(CpuTexture* t, uint8_t* level) override { return Current() && ReadLevel(*t, level); }
    // Removing the resource from the set makes SetTexture, SetStreamSource and SetIndices reject
    // it from now on. Its GL texture is deleted with this device's context made current.
    void OnDestroyed(CpuResource* r) override
    {
        resources_.erase(r);
        if (auto* t = dynamic_cast<CpuTexture*>(r); t && t->glName)
        {
            MakeCurrent();
            glDeleteTextures(1, &t->glName);
            t->glName = 0;
        }
    }
    bool ScribbleOnDiscard() const override { return false; }

    // Frame and loss
    HResult TestCooperativeLevel() override
    {
        // lost_ is set only by OnFocus, for a full-screen device losing focus. Once focus is back,
        // the caller is told to Reset.
        if (!lost_)
            return Result::Ok;
        return wnd::HasFocus() ? Result::DeviceNotReset : Result::DeviceLost;
    }

    HResult Reset(PresentParameters* pp) override
    {
        if (!pp)
            return Result::InvalidCall;
        if (lost_ && !wnd::HasFocus())
            return Result::DeviceLost;
        // The reset forgets every binding; only the caller's own references may block it (a
        // default-pool buffer released while still bound to the stream is gone for the caller).
        MakeCurrent();
        // Unbind drops the device's own bindings first. A default-pool resource that only the
        // device still held is then destroyed, and OnDestroyed removes it from resources_ before
        // the check below.
        Unbind();
        for (CpuResource* r : resources_)
            if (r->PoolOf() == Pool::Default)
                return Result::InvalidCall; // the caller must release default-pool resources first
        if (!wnd::IsWindow(hwnd_))
            return Result::InvalidCall;
        // ApplyPresentParameters may adjust the parameters. The resolved values are written back
        // to the caller even when it fails.
        PresentParameters resolved = *pp;
        HResult r = ApplyPresentParameters(window_, resolved);
        *pp = resolved;
        if (Failed(r))
            return r;
        // The new back-buffer size is used by StartState's defaults, by SetViewport's bounds and
        // by Scale.
        params_ = resolved;
        MakeCurrent();
        // A reset returns every state to Direct3D's start values and marks all groups dirty.
        StartState();
        lost_ = false;
        return Result::Ok;
    }

    HResult Present(const Rect*, const Rect*, wnd::HWND, const void*) override
    {
        if (lost_)
            return Result::DeviceLost;
        if (!wnd::IsWindow(hwnd_))
            return Result::InvalidCall;
        // The rectangles, the override window and the dirty region are ignored; the whole drawable
        // is swapped.
        SDL_GL_SwapWindow(window_);
        return Result::Ok;
    }

    HResult Clear(uint32_t count, const ClearRect* rects, uint32_t flags, Color color, float z,
                  uint32_t stencil) override
    {
        // At least one flag is required, and only the three Target, ZBuffer and Stencil bits
        // (values 0..7) are allowed.
        if ((count > 0 && !rects) || flags == 0 || (flags & ~7u))
            return Result::InvalidCall;
        // On a lost device, or once the window is gone, the clear is skipped but still reports
        // success.
        if (lost_ || !Current())
            return Result::Ok;
        GLbitfield mask = 0;
        if (flags & ClearFlags::Target)
        {
            float c[4];
            ColorToFloats(color, c);
            glClearColor(c[0], c[1], c[2], c[3]);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & ClearFlags::ZBuffer)
        {
            glClearDepth(std::clamp(z, 0.0f, 1.0f));
            // glClear honours the depth write mask, so ZWriteEnable off would block the depth
            // clear. DirtyDepth puts the real mask back at the next draw.
            glDepthMask(GL_TRUE);
            mask |= GL_DEPTH_BUFFER_BIT;
            dirty_ |= DirtyDepth;
        }
        if (flags & ClearFlags::Stencil)
        {
            glClearStencil(static_cast<GLint>(stencil));
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        ApplyViewport();
        const Viewport& vp = st_.viewport;
        // Direct3D clears only inside the viewport, so the scissor box limits glClear to the
        // viewport, or to each rectangle.
        glEnable(GL_SCISSOR_TEST);
        if (count == 0)
        {
            // The sums are 64-bit so that X + Width cannot wrap around.
            Scissor(int64_t(vp.X), int64_t(vp.Y), int64_t(vp.X) + vp.Width, int64_t(vp.Y) + vp.Height);
            glClear(mask);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Each rectangle is clipped to the viewport. For example, with a 640×480 viewport at
            // 0,0, the rectangle (600,400)–(700,500) becomes (600,400)–(640,480). A rectangle left
            // empty is skipped.
            int64_t x1 = std::max<int64_t>(rects[i].x1, vp.X), y1 = std::max<int64_t>(rects[i].y1, vp.Y);
            int64_t x2 = std::min<int64_t>(rects[i].x2, int64_t(vp.X) + vp.Width);
            int64_t y2 = std::min<int64_t>(rects[i].y2, int64_t(vp.Y) + vp.Height);
            if (x1 >= x2 || y1 >= y2)
                continue;
            Scissor(x1, y1, x2, y2);
            glClear(mask);
        }
        // The scissor test is switched off again, so draws are not clipped by the last clear box.
        glDisable(GL_SCISSOR_TEST);
        return Result::Ok;
    }

    HResult BeginScene() override
    {
        // Scenes only track nesting here; nothing is sent to GL.
        if (inScene_)
            return Result::InvalidCall;
        inScene_ = true;
        return Result::Ok;
    }

    HResult EndScene() override
    {
        if (!inScene_)
            return Result::InvalidCall;
        inScene_ = false;
        return Result::Ok;
    }

    // State
    HResult SetTransform(uint32_t state, const math::Matrix* m) override
    {
        // Only the world, view and projection transforms have slots; any other transform state
        // gets a null slot and is rejected.
        math::Matrix* target = TransformSlot(state);
        if (!m || !target)
            return Result::InvalidCall;
        *target = *m;
        dirty_ |= DirtyTransform;
        // A new view matrix also means the lights must be set again.
        if (state == Transform::View)
            dirty_ |= DirtyLights;
        return Result::Ok;
    }

    HResult GetTransform(uint32_t state, math::Matrix* m) override
    {
        math::Matrix* source = TransformSlot(state);
        if (!m || !source)
            return Result::InvalidCall;
        *m = *source;
        return Result::Ok;
    }

    HResult SetRenderState(uint32_t state, uint32_t value) override
    {
        if (state >= RenderState::Count)
            return Result::InvalidCall;
        // An unchanged value returns early, so no dirty bit is set and no GL work follows.
        if (st_.render[state] == value)
            return Result::Ok;
        st_.render[state] = value;
        switch (state)
        {
        case RenderState::ZEnable:
        case RenderState::ZWriteEnable:
        case RenderState::ZFunc:
            dirty_ |= DirtyDepth;
            break;
        case RenderState::AlphaBlendEnable:
        case RenderState::SrcBlend:
        case RenderState::DestBlend:
            dirty_ |= DirtyBlend;
            break;
        case RenderState::AlphaTestEnable:
        case RenderState::AlphaRef:
        case RenderState::AlphaFunc:
            dirty_ |= DirtyAlphaTest;
            break;
        case RenderState::CullMode:
            dirty_ |= DirtyCull;
            break;
        case RenderState::FogEnable:
        case RenderState::FogColor:
        case RenderState::FogTableMode:
        case RenderState::FogVertexMode:
        case RenderState::FogStart:
        case RenderState::FogEnd:
        case RenderState::FogDensity:
            dirty_ |= DirtyFog;
            break;
        case RenderState::Lighting:
        case RenderState::Ambient:
        case RenderState::ColorVertex:
        case RenderState::SpecularEnable:
        case RenderState::NormalizeNormals:
        case RenderState::DiffuseMaterialSource:
        case RenderState::AmbientMaterialSource:
            dirty_ |= DirtyLighting;
            break;
        case RenderState::TextureFactor:
            dirty_ |= DirtyStages;
            break;
        default:
            break; // kept for GetRenderState; the point states are read at each point draw
        }
        return Result::Ok;
    }

    HResult GetRenderState(uint32_t state, uint32_t* value) override
    {
        if (state >= RenderState::Count || !value)
            return Result::InvalidCall;
        *value = st_.render[state];
        return Result::Ok;
    }

    HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        if (stage >= detail::MaxStages || type >= TextureStageState::Count)
            return Result::InvalidCall;
        // No comparison with the old value is made, so every call marks the stages dirty.
        st_.stage[stage].value[type] = value;
        dirty_ |= DirtyStages;
        return Result::Ok;
    }

    HResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override
    {
        if (sampler >= detail::MaxStages || type >= SamplerState::Count)
            return Result::InvalidCall;
        st_.sampler[sampler].value[type] = value;
        dirty_ |= DirtyStages;
        return Result::Ok;
    }

    HResult SetTexture(uint32_t stage, Texture* texture) override
    {
        if (stage >= detail::MaxStages)
            return Result::InvalidCall;
        auto* t = static_cast<CpuTexture*>(texture);
        // Only textures made by this device and not yet destroyed are accepted; null unbinds the
        // stage.
        if (t && !resources_.count(t))
            return Result::InvalidCall;
        if (textures_[stage] != t)
        {
            detail::Rebind(textures_[stage], t);
            dirty_ |= DirtyStages;
        }
        return Result::Ok;
    }

    HResult SetMaterial(const Material* m) override
    {
        if (!m)
            return Result::InvalidCall;
        st_.material = *m;
        dirty_ |= DirtyLighting;
        return Result::Ok;
    }

    HResult SetLight(uint32_t index, const Light* l) override
    {
        // The light type must lie in the Point..Directional range. An index below 4096 keeps the
        // growable light arrays bounded.
        if (!l || index >= 4096 || l->Type < LightType::Point || l->Type > LightType::Directional)
            return Result::InvalidCall;
        // GrowLights fills any gap below the index with default lights that are switched off.
        GrowLights(index);
        st_.lights[index] = *l;
        dirty_ |= DirtyLights;
        return Result::Ok;
    }

    HResult LightEnable(uint32_t index, int32_t enable) override
    {
        if (index >= 4096)
            return Result::InvalidCall;
        GrowLights(index);
        st_.lightOn[index] = enable != 0;
        dirty_ |= DirtyLights;
        return Result::Ok;
    }

    HResult SetViewport(const Viewport* vp) override
    {
        // The viewport must be non-empty and fit inside the back buffer; the 64-bit sums stop X +
        // Width from wrapping. The negated comparisons also reject NaN depths.
        if (!vp || vp->Width == 0 || vp->Height == 0 ||
            uint64_t(vp->X) + vp->Width > params_.BackBufferWidth ||
            uint64_t(vp->Y) + vp->Height > params_.BackBufferHeight || !(vp->MinZ >= 0.0f) ||
            !(vp->MaxZ <= 1.0f))
            return Result::InvalidCall;
        st_.viewport = *vp;
        dirty_ |= DirtyViewport | DirtyTransform;
        return Result::Ok;
    }

    HResult GetViewport(Viewport* vp) override
    {
        if (!vp)
            return Result::InvalidCall;
        *vp = st_.viewport;
        return Result::Ok;
    }

    // Resources
    HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               VertexBuffer** out, void** shared) override
    {
        // *out is cleared first, so the caller never sees a stale pointer after a failure.
        if (out)
            *out = nullptr;
        if (!out || shared || length == 0 || pool > Pool::SystemMem)
            return Result::InvalidCall;
        // MaxBytes (256 MiB) caps each CPU-side allocation. A larger request reports out of memory
        // rather than an invalid call.
        if (length > MaxBytes)
            return Result::OutOfVideoMemory;
        auto* vb = new CpuVertexBuffer(this, "vb", length, usage, fvf, pool);
        resources_.insert(vb);
        *out = vb;
        return Result::Ok;
    }

    HResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              IndexBuffer** out, void** shared) override
    {
        if (out)
            *out = nullptr;
        // Only 16-bit indices are accepted, matching the GL_UNSIGNED_SHORT that
        // DrawIndexedPrimitive passes.
        if (!out || shared || length == 0 || format != Format::Index16 || pool > Pool::SystemMem)
            return Result::InvalidCall;
        if (length > MaxBytes)
            return Result::OutOfVideoMemory;
        auto* ib = new CpuIndexBuffer(this, "ib", length, usage, pool);
        resources_.insert(ib);
        *out = ib;
        return Result::Ok;
    }

    HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, Texture** out, void** shared) override
    {
        if (out)
            *out = nullptr;
        // At most one level is allowed, and levels 0 passes as well. Sizes are limited to
        // MaxTextureSize, 4096 per side.
        if (!out || shared || width == 0 || height == 0 || levels > 1 ||
            !detail::TextureShapeAllowed(format, width, height) || pool > Pool::SystemMem ||
            width > MaxTextureSize || height > MaxTextureSize)
            return Result::InvalidCall;
        if (format == Format::Dxt1 && !features_.s3tc)
            return Result::InvalidCall; // the caller decodes the blocks instead
        auto* t = new CpuTexture(this, "tex", width, height, usage, format, pool);
        resources_.insert(t);
        *out = t;
        return Result::Ok;
    }

    // Drawing
    HResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override
    {
        auto* vb = static_cast<CpuVertexBuffer*>(buffer);
        // Only stream 0 exists. Offset and stride are stored here unchecked, and the draw-time
        // checks validate them.
        if (stream != 0 || (vb && !resources_.count(vb)))
            return Result::InvalidCall;
        detail::Rebind(stream_.buffer, vb);
        stream_.offset = offset;
        stream_.stride = stride;
        return Result::Ok;
    }

    HResult SetIndices(IndexBuffer* buffer) override
    {
        auto* ib = static_cast<CpuIndexBuffer*>(buffer);
        if (ib && !resources_.count(ib))
            return Result::InvalidCall;
        detail::Rebind(indices_, ib);
        return Result::Ok;
    }

    HResult SetFVF(uint32_t fvf) override
    {
        if (fvf != st_.fvf)
        {
            st_.fvf = fvf;
            layout_ = detail::DecodeFvf(fvf);
            dirty_ |= DirtyLighting; // colour vertex depends on the format
        }
        return Result::Ok;
    }

    HResult DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override
    {
        // VerticesFor turns a primitive count into a vertex count; for example, 2 triangles in a
        // list give 6. A result of 0 with a non-zero count means the type is not accepted.
        uint64_t n = detail::VerticesFor(type, count);
        if (n == 0 && count != 0)
            return Result::InvalidCall;
        if (count == 0)
            return Result::Ok;
        uint32_t stride;
        HResult r = detail::CheckVertices(layout_, stream_, start, n, &stride);
        if (Failed(r))
            return r;
        // Validation still runs on a lost device, but the draw itself is dropped and reports
        // success.
        if (lost_ || !Current())
            return Result::Ok;
        const uint8_t* start0 = stream_.buffer->Core().Data() + stream_.offset;
        // The arrays begin at vertex 0 and the draw reads vertices start..start+n−1, so n + start
        // vertices need converted colours. For example, start 10 with 2 listed triangles converts
        // 16.
        Prepare(type, start0, 0, stride, n + start);
        glDrawArrays(GlPrimitive(type), static_cast<GLint>(start), static_cast<GLsizei>(n));
        Finish(type);
        return Result::Ok;
    }

    HResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                 uint32_t count) override
    {
        uint64_t n = detail::VerticesFor(type, count);
        if (n == 0 && count != 0)
            return Result::InvalidCall;
        if (count == 0)
            return Result::Ok;
        uint32_t stride;
        HResult r = detail::CheckIndices(layout_, stream_, indices_, baseVertex, startIndex, n, &stride);
        if (Failed(r))
            return r;
        if (lost_ || !Current())
            return Result::Ok;
        const uint8_t* start0 = stream_.buffer->Core().Data() + stream_.offset;
        // An indexed draw may read any vertex in the buffer, so colour conversion covers the
        // buffer from offset to its end. For example, a 1000-byte buffer with offset 40 and stride
        // 24 gives 40 vertices.
        uint64_t vertices = (stream_.buffer->Core().Length() - stream_.offset) / stride;
        Prepare(type, start0, baseVertex, stride, vertices);
        // Each index is 2 bytes, so startIndex × 2 is the byte offset into the client-side index
        // array.
        glDrawElements(GlPrimitive(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT,
                       indices_->Core().Data() + size_t(startIndex) * 2);
        Finish(type);
        return Result::Ok;
    }

    // For ReadBackBuffer.
    HResult Read(std::vector<uint32_t>& argb, int& width, int& height)
    {
        if (!Current())
            return Result::NotAvailable;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (w <= 0 || h <= 0)
            return Result::NotAvailable;
        std::vector<uint32_t> rows(size_t(w) * h);
        // glFinish lets every queued draw complete before the pixels are read.
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // BGRA with 8_8_8_8_REV puts alpha in the high byte, so each uint32_t reads as 0xAARRGGBB.
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        argb.resize(rows.size());
        // GL returns rows bottom-up; the copy flips them so that row 0 of argb is the top.
        for (int y = 0; y < h; ++y)
            std::memcpy(&argb[size_t(y) * w], &rows[size_t(h - 1 - y) * w], size_t(w) * 4);
        width = w;
        height = h;
        return Result::Ok;
    }

private:
    ~GlDevice() override
    {
        wnd::RemoveFocusListener(&GlDevice::OnFocus, this);
        wnd::RemoveWindowGoingListener(&GlDevice::OnWindowGoing, this);
        // Whether the context can be made current is checked once; it decides which of the GL
        // calls below may run.
        bool current = Current();
        Unbind();
        TakeBackTexels(); // a texture can outlive its device
        for (CpuResource* r : resources_)
        {
            if (auto* t = dynamic_cast<CpuTexture*>(r); t && t->glName)
            {
                if (current)
                    glDeleteTextures(1, &t->glName);
                t->glName = 0;
            }
            r->Detach();
        }
        if (current)
        {
            glDeleteTextures(1, &white_);
            if (points_.program)
                glDeleteProgram(points_.program);
            // Leaving full screen before the context goes returns the window to its desktop mode.
            if (!params_.Windowed)
                SDL_SetWindowFullscreen(window_, 0);
            SDL_GL_MakeCurrent(window_, nullptr);
        }
        // The context is deleted even when the window is already gone.
        SDL_GL_DeleteContext(context_);
        s_deviceAlive = false;
    }

    static void OnFocus(void* user, bool focused)
    {
        auto* self = static_cast<GlDevice*>(user);
        if (!focused && !self->params_.Windowed)
            self->lost_ = true; // a full-screen device loses its surfaces with the focus
    }

    // The context is current on nothing once the window goes (the engine destroys it before it
    // releases the device), so the driver's levels are read while it is still there.
    static void OnWindowGoing(void* user, wnd::HWND hwnd)
    {
        auto* self = static_cast<GlDevice*>(user);
        // Only the going of this device's own window matters.
        if (hwnd == self->hwnd_)
            self->TakeBackTexels();
    }

    // Every let-go copy back from the driver, while there is a context to read it. One the driver
    // does not give back stays gone, and a lock of it fails.
    void TakeBackTexels()
    {
        if (!Current())
            return;
        for (CpuResource* r : resources_)
            if (auto* t = dynamic_cast<CpuTexture*>(r); t && t->TexelsDropped())
            {
                std::vector<uint8_t> level(t->LevelBytes());
                if (ReadLevel(*t, level.data()))
                    t->RestoreTexels(std::move(level));
            }
    }

    // The window still exists and the context is current on it.
    bool Current()
    {
        if (!wnd::IsWindow(hwnd_))
            return false;
        MakeCurrent();
        return true;
    }

    void MakeCurrent()
    {
        // The switch is skipped when this context is already current, and never happens on a
        // window that no longer exists.
        if (SDL_GL_GetCurrentContext() != context_ && wnd::IsWindow(hwnd_))
            SDL_GL_MakeCurrent(window_, context_);
    }

    math::Matrix* TransformSlot(uint32_t state)
    {
        switch (state)
        {
        case Transform::World:
            return &st_.world;
        case Transform::View:
            return &st_.view;
        case Transform::Projection:
            return &st_.projection;
        default:
            return nullptr;
        }
    }

    void GrowLights(uint32_t index)
    {
        // Grows both arrays to index + 1 only when needed; entries already there are untouched.
        if (st_.lights.size() > index)
            return;
        // A light enabled before it was set is Direct3D's default: white, along +z.
        Light def{};
        def.Type = LightType::Directional;
        def.Diffuse = {1, 1, 1, 0};
        def.Direction = {0, 0, 1};
        st_.lights.resize(index + 1, def);
        // New entries start switched off.
        st_.lightOn.resize(index + 1, 0);
    }

    void Unbind()
    {
        for (auto& t : textures_)
            detail::Rebind(t, nullptr);
        detail::Rebind(stream_.buffer, nullptr);
        detail::Rebind(indices_, nullptr);
        stream_ = {};
    }

    // Direct3D's start state, in the device record and in GL.
    void StartState()
    {
        // The defaults take the back-buffer size and whether a depth buffer was asked for.
        st_.SetDefaults(params_.BackBufferWidth, params_.BackBufferHeight,
                        params_.EnableAutoDepthStencil != 0);
        layout_ = detail::DecodeFvf(0);
        inScene_ = false;
        glFrontFace(GL_CW);
        glShadeModel(GL_SMOOTH);
        glHint(GL_FOG_HINT, GL_NICEST);
        // Fog is computed from fragment depth, not from a per-vertex fog coordinate.
        glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        // Separate specular colour makes GL add the specular after texturing, as Direct3D does.
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        // Unpack alignment 1 lets texture rows of any width upload unpadded; for example, a
        // 3-texel R5G6B5 row is 6 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDisable(GL_DITHER);
        // Every group is sent again at the next draw, because the GL state may not match the new
        // st_.
        dirty_ = DirtyAll;
    }

    void Scissor(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        float sx, sy;
        int dh = Scale(&sx, &sy);
        // Back-buffer coordinates are scaled to drawable pixels, and y is flipped because GL's
        // origin is bottom-left. For example, with 640×480 drawn at 1280×960, the rect
        // (0,0)–(100,50) gives x 0, y 960 − 100 = 860, width 200, height 100.
        GLint gx = GLint(x1 * sx), gy = GLint(dh - y2 * sy);
        glScissor(gx, gy, GLsizei(x2 * sx) - gx, GLint(dh - y1 * sy) - gy);
    }

    // Drawable pixels per back-buffer pixel; returns the drawable height.
    int Scale(float* sx, float* sy)
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        *sx = params_.BackBufferWidth ? float(w) / params_.BackBufferWidth : 1.0f;
        *sy = params_.BackBufferHeight ? float(h) / params_.BackBufferHeight : 1.0f;
        return h;
    }

    void ApplyViewport()
    {
        if (!(dirty_ & DirtyViewport))
            return;
        dirty_ &= ~DirtyViewport;
        const Viewport& vp = st_.viewport;
        float sx, sy;
        int dh = Scale(&sx, &sy);
        // The viewport gets the same flip, so y is its bottom edge in drawable pixels.
        GLint x = GLint(vp.X * sx), y = GLint(dh - (vp.Y + vp.Height) * sy);
        glViewport(x, y, GLsizei(vp.Width * sx), GLsizei(vp.Height * sy));
        glDepthRange(vp.MinZ, vp.MaxZ);
    }

    void ApplyTransforms()
    {
        if (!(dirty_ & DirtyTransform))
            return;
        dirty_ &= ~DirtyTransform;
        SetTransforms(st_);
    }

    void ApplyLights()
    {
        if (!(dirty_ & DirtyLights))
            return;
        dirty_ &= ~DirtyLights;
        SetLights(st_);
    }

    void ApplyRenderStates()
    {
        if (dirty_ & DirtyDepth)
            SetDepth(st_, params_.EnableAutoDepthStencil != 0);
        if (dirty_ & DirtyBlend)
            SetBlend(st_);
        if (dirty_ & DirtyAlphaTest)
            SetAlphaTest(st_);
        if (dirty_ & DirtyCull)
            SetCull(st_);
        if (dirty_ & DirtyFog)
            SetFog(st_);
        dirty_ &= ~(DirtyDepth | DirtyBlend | DirtyAlphaTest | DirtyCull | DirtyFog);
    }

    void ApplyLighting(bool points)
    {
        // The key records whether the last lighting setup was for the point program. Switching
        // between point and other draws sets lighting again even when nothing is dirty.
        uint32_t key = points ? 1u : 0u;
        if (!(dirty_ & DirtyLighting) && key == lightingKey_)
            return;
        dirty_ &= ~DirtyLighting;
        lightingKey_ = key;
        SetLighting(st_, layout_, points);
    }

    // A texture changed since its upload, or never uploaded, is bound again, and uploads then.
    void ApplyStages()
    {
        // Binding is where an upload happens, so a texture changed or never uploaded (glName 0)
        // forces the stage pass to run.
        bool anyDirtyTexture = false;
        for (int i = 0; i < units_; ++i)
            if (textures_[i] && (textures_[i]->dirty || !textures_[i]->glName))
                anyDirtyTexture = true;
        if (!(dirty_ & DirtyStages) && !anyDirtyTexture)
            return;
        dirty_ &= ~DirtyStages;
        // The returned count also limits which units SetArrays gives texture coordinates to.
        activeUnits_ = gl::ApplyStages(st_, textures_, units_, unitOn_, white_, features_);
    }

    void SetArrays(const uint8_t* start, int32_t baseVertex, uint32_t stride, uint64_t vertexCount)
    {
        // base is where vertex baseVertex lies; GL index i reads base + i × stride.
        const uint8_t* base = start + int64_t(baseVertex) * stride;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), base);
        if (layout_.normal >= 0)
        {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, GLsizei(stride), base + layout_.normal);
        }
        else
        {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3f(0.0f, 0.0f, 0.0f); // no normal: no diffuse or specular light
        }
        if (layout_.diffuse >= 0)
        {
            glEnableClientState(GL_COLOR_ARRAY);
            if (features_.bgraColors)
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + layout_.diffuse);
            else
            {
                // Entry j is the colour of vertex baseVertex + j, converted to R, G, B, A.
                int64_t count = int64_t(vertexCount) - baseVertex;
                // With a non-positive count the array is empty.
                colors_.assign(size_t(std::max<int64_t>(count, 0)), 0u);
                for (int64_t j = 0; j < count; ++j)
                {
                    int64_t v = j + baseVertex;
                    // A negative baseVertex leaves the first entries without a vertex; they stay
                    // 0.
                    if (v < 0)
                        continue;
                    uint32_t c;
                    std::memcpy(&c, start + v * stride + layout_.diffuse, 4);
                    // Swaps bytes 0 and 2: the little-endian B,G,R,A bytes become R,G,B,A. For
                    // example, 0xFF102030 becomes 0xFF302010, bytes 10, 20, 30, FF.
                    colors_[size_t(j)] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
                }
                // Stride 0 means tightly packed; entry i lines up with GL index i, which is
                // relative to base.
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors_.data());
            }
        }
        else
        {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f); // no colour: opaque white
        }
        for (int i = 0; i < units_; ++i)
        {
            uint32_t index = st_.stage[i].value[TextureStageState::TexCoordIndex];
            // A unit reads coordinates only if its stage is before the first disabled one and its
            // TexCoordIndex names a set the format has.
            bool wanted = i < activeUnits_ && index < uint32_t(layout_.texCount);
            if (!wanted && !arrayOn_[i] && i >= activeUnits_)
                continue; // a disabled unit reads no coordinates
            glClientActiveTexture(GL_TEXTURE0 + i);
            if (wanted)
            {
                // At most three: GL divides by a fourth, Direct3D only with a projecting texture
                // transform, which this device never has.
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(std::min(layout_.texDims[index], 3), GL_FLOAT, GLsizei(stride),
                                  base + layout_.texOffset[index]);
            }
            else
            {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                // Without an array, the unit's current coordinate is fixed at (0,0,0,1).
                glMultiTexCoord4f(GL_TEXTURE0 + i, 0.0f, 0.0f, 0.0f, 1.0f);
            }
            // arrayOn_ records the state so that unused units can be skipped on later draws.
            arrayOn_[i] = wanted;
        }
        // Client-active unit 0 is restored for the calls that follow.
        glClientActiveTexture(GL_TEXTURE0);
    }

    void Prepare(uint32_t type, const uint8_t* start, int32_t baseVertex, uint32_t stride,
                 uint64_t vertexCount)
    {
        const uint8_t* base = start + int64_t(baseVertex) * stride;
        bool points = type == PrimitiveType::PointList && pointsOk_;
        // ApplyStages must run before SetArrays, which reads the activeUnits_ it sets.
        ApplyViewport();
        ApplyTransforms();
        ApplyLights();
        ApplyRenderStates();
        ApplyLighting(points);
        ApplyStages();
        SetArrays(start, baseVertex, stride, vertexCount);
        if (points)
        {
            float sx, sy;
            Scale(&sx, &sy);
            // The point program receives the viewport height in drawable pixels, and whether unit
            // 0 has a texture.
            points_.Use(st_, layout_, base, stride, float(st_.viewport.Height) * sy, textures_[0] != nullptr);
        }
    }

    void Finish(uint32_t type)
    {
        if (type != PrimitiveType::PointList || !pointsOk_)
            return;
        // Undoes Use after a point draw.
        points_.Stop();
    }

    uint32_t refs_ = 1;
    wnd::HWND hwnd_;
    SDL_Window* window_;
    SDL_GLContext context_;
    PresentParameters params_;
    Features features_;
    int units_ = 1;
    int activeUnits_ = 1; // stages before the first disabled one
    bool unitOn_[detail::MaxStages] = {true, true, true, true, true, true, true, true}; // unknown: switch off
    // Starting every array as on makes the first SetArrays disable each unused unit's array
    // explicitly.
    bool arrayOn_[detail::MaxStages] = {true, true, true, true, true, true, true, true};
    GLuint white_ = 0;
    PointProgram points_;
    bool pointsOk_ = false;
    DeviceState st_;
    FvfLayout layout_;
    uint32_t dirty_ = DirtyAll;
    // ~0u matches neither key, so the first ApplyLighting always runs.
    uint32_t lightingKey_ = ~0u;
    std::set<CpuResource*> resources_;
    CpuTexture* textures_[detail::MaxStages] = {};
    detail::StreamBinding stream_;
    CpuIndexBuffer* indices_ = nullptr;
    // Reused across draws to keep its allocation. It must stay alive through the draw call,
    // because GL reads client arrays at that point.
    std::vector<uint32_t> colors_;
    bool lost_ = false;
    bool inScene_ = false;
};

} // namespace

bool DeviceAlive()
{
    return s_deviceAlive;
}

Device* MakeDevice(wnd::HWND hwnd, SDL_Window* window, SDL_GLContext context, const PresentParameters& pp,
                   const Features& features)
{
    return new GlDevice(hwnd, window, context, pp, features);
}

} // namespace gl

HResult ReadBackBuffer(Device* device, std::vector<uint32_t>& argb, int& width, int& height)
{
    // Only a GL device can be read back; any other device gets NotAvailable.
    auto* gl = dynamic_cast<gl::GlDevice*>(device);
    if (!gl)
        return Result::NotAvailable;
    return gl->Read(argb, width, height);
}

} // namespace gfx
