// The recording backend: the whole interface on the CPU. Every call is written to one log with its
// arguments; tests may make chosen calls fail and the device be lost. Buffers and textures are the
// shared CPU resources, so lock rules are the same as on the OpenGL backend; discarded memory is
// scribbled over so that code reading it back shows up.

#include <cstdio>  // Required for: snprintf
#include <cstring> // Required for: strncpy
#include <map>     // Required for: std::map
#include <set>     // Required for: std::set

#include "platform/gfx/GfxTesting.h"
#include "platform/gfx/detail/Backends.h"
#include "platform/gfx/detail/Resources.h"
#include "platform/wnd/Window.h" // Required for: GetClientRect

namespace gfx
{

namespace
{

using detail::CpuIndexBuffer;
using detail::CpuResource;
using detail::CpuTexture;
using detail::CpuVertexBuffer;

// One scripted result for calls of one name. skip calls pass with Ok first, and then the next
// times calls return result.
struct Injection
{
    HResult result;
    int times;
    int skip;
};

// Everything a test controls, shared by every recording object.
struct Recorder
{
    recording::Setup setup = recording::DefaultSetup();
    std::vector<std::string> calls;
    std::map<std::string, std::vector<Injection>> injections;
    int presentsUntilLoss = 0; // counts down; the Present that reaches 0 is lost
    // While the device is lost, how many TestCooperativeLevel polls still report DeviceLost before
    // DeviceNotReset says a Reset may be tried.
    int lostPolls = 0;
    // Counters that name new resources vb1, ib1, tex1 and so on; Configure sets them back to zero.
    int vbCount = 0, ibCount = 0, texCount = 0;
    // Resources alive. Track raises it and hands each resource a pointer to it; Configure leaves
    // it alone.
    int live = 0;

    // Logs the call; returns an injected result or Ok.
    HResult Call(const char* name, std::string text)
    {
        // The call is logged before any injection is looked at, so failed calls appear in the log
        // too.
        calls.push_back(std::move(text));
        auto it = injections.find(name);
        if (it == injections.end())
            return Result::Ok;
        // Entries are tried in the order they were added, and spent ones are passed over. An entry
        // still skipping returns Ok at once without consulting later entries. For example, result
        // DeviceLost, times 1, skip 2: calls one and two get Ok, call three gets DeviceLost, and
        // later calls get Ok.
        for (Injection& inj : it->second)
        {
            if (inj.times <= 0)
                continue;
            if (inj.skip > 0)
            {
                --inj.skip;
                return Result::Ok;
            }
            --inj.times;
            return inj.result;
        }
        return Result::Ok;
    }
};

Recorder& Rec()
{
    static Recorder* r = new Recorder; // lives to the end of the program, like the log it keeps
    return *r;
}

std::string U(uint32_t v)
{
    return std::to_string(v);
}
std::string I(int64_t v)
{
    return std::to_string(v);
}

// "0x" with eight hex digits and the terminator need 11 bytes, within 16.
std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// ---------------------------------------------------------------------------------------------

class RecDevice final : public Device, public detail::ResourceHost
{
public:
    RecDevice(const PresentParameters& pp, const DisplayMode& desktop) : params_(pp), desktop_(desktop)
    {
        // Render states, transforms and viewport start from the back buffer's size and whether a
        // depth buffer was asked for.
        state_.SetDefaults(pp.BackBufferWidth, pp.BackBufferHeight, pp.EnableAutoDepthStencil != 0);
    }

    // Unknown
    uint32_t AddRef() override { return ++refs_; }
    // Every Release is logged with the count left; AddRef is not. At zero the bindings are dropped
    // first, while the resources are still attached. Then each remaining resource is detached
    // before the device is deleted.
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        Rec().Call("Release", "Release(device)=" + U(left));
        if (left == 0)
        {
            Unbind();
            for (CpuResource* r : resources_)
                r->Detach();
            delete this;
        }
        return left;
    }

    // ResourceHost
    bool WantsText() const override { return true; }
    // Resource calls such as locks go into the same log and can be given injected results by name.
    HResult OnCall(const char* call, const std::string& text) override { return Rec().Call(call, text); }
    void OnTextureChanged(CpuTexture*) override {}
    bool ReadTexels(CpuTexture*, uint8_t*) override { return false; } // it keeps every copy
    // A destroyed resource leaves the set, so that Reset and the binding checks no longer see it.
    void OnDestroyed(CpuResource* r) override { resources_.erase(r); }
    bool ScribbleOnDiscard() const override { return true; }

    // Frame and loss
    HResult TestCooperativeLevel() override
    {
        // An injected failure replaces the whole answer, whether or not the device is lost.
        HResult r = Rec().Call("TestCooperativeLevel", "TestCooperativeLevel()");
        if (Failed(r))
            return r;
        if (!lost_)
            return Result::Ok;
        // For example, LoseDeviceAtPresent(2, 1): the second Present loses the device, the next
        // poll reports DeviceLost, and the polls after it report DeviceNotReset.
        if (Rec().lostPolls > 0)
        {
            --Rec().lostPolls;
            return Result::DeviceLost;
        }
        return Result::DeviceNotReset;
    }

    HResult Reset(PresentParameters* pp) override
    {
        // A null argument is logged as such and refused only after any injected result.
        HResult r = Rec().Call("Reset", pp ? "Reset(" + FormatParams(*pp) + ")" : "Reset(null)");
        if (Failed(r))
            return r;
        if (!pp)
            return Result::InvalidCall;
        // The reset forgets every binding; only the caller's own references may block it (a
        // default-pool buffer released while still bound to the stream is gone for the caller).
        Unbind();
        // Bindings are dropped before this check, so they are gone even when the reset is refused
        // because a default-pool resource is still alive.
        for (CpuResource* res : resources_)
            if (res->PoolOf() == Pool::Default)
                return Result::InvalidCall; // the caller must release default-pool resources first
        PresentParameters resolved = *pp;
        // A null window keeps the one the device already had.
        if (!resolved.hDeviceWindow)
            resolved.hDeviceWindow = params_.hDeviceWindow;
        // On failure neither pp nor the device's parameters change, unlike in CreateDevice.
        r = Resolve(resolved, desktop_, resolved.hDeviceWindow);
        if (Failed(r))
            return r;
        *pp = resolved;
        params_ = resolved;
        // The state goes back to its defaults for the new size. The loss ends, and a scene left
        // open is closed.
        state_.SetDefaults(resolved.BackBufferWidth, resolved.BackBufferHeight,
                           resolved.EnableAutoDepthStencil != 0);
        lost_ = false;
        inScene_ = false;
        return Result::Ok;
    }

    HResult Present(const Rect* src, const Rect* dst, wnd::HWND window, const void* dirty) override
    {
        std::string text = "Present(" + RectText(src) + "," + RectText(dst) + "," +
                           (window ? "hwnd" : "null") + "," + (dirty ? "region" : "null") + ")";
        HResult r = Rec().Call("Present", text);
        if (Failed(r))
            return r;
        // Only Presents that get past the injections count down. Once lost, every Present returns
        // DeviceLost until a Reset. For example, n = 1 loses the device at the first counted
        // Present.
        if (Rec().presentsUntilLoss > 0 && --Rec().presentsUntilLoss == 0)
            lost_ = true;
        if (lost_)
            return Result::DeviceLost;
        // A Present between BeginScene and EndScene is refused, but a loss is reported first.
        return inScene_ ? Result::InvalidCall : Result::Ok;
    }

    HResult Clear(uint32_t count, const ClearRect* rects, uint32_t flags, Color color, float z,
                  uint32_t stencil) override
    {
        std::string list = "null";
        if (rects)
        {
            list = "{";
            // At most 64 rectangles are written, so the line stays bounded; the count itself is
            // logged in full.
            for (uint32_t i = 0; i < count && i < 64; ++i)
                list += (i ? ";" : "") + I(rects[i].x1) + "," + I(rects[i].y1) + "," + I(rects[i].x2) + "," +
                        I(rects[i].y2);
            list += "}";
        }
        HResult r = Rec().Call("Clear", "Clear(" + U(count) + "," + list + "," + U(flags) + "," + Hex(color) +
                                            "," + detail::FormatFloat(z) + "," + U(stencil) + ")");
        if (Failed(r))
            return r;
        // Rectangles must be given when count is nonzero. flags must be nonzero and use only the
        // low three bits.
        if ((count > 0 && !rects) || flags == 0 || (flags & ~7u))
            return Result::InvalidCall;
        return Result::Ok;
    }

    HResult BeginScene() override
    {
        HResult r = Rec().Call("BeginScene", "BeginScene()");
        if (Failed(r))
            return r;
        // Scenes do not nest; EndScene without BeginScene is refused the same way.
        if (inScene_)
            return Result::InvalidCall;
        inScene_ = true;
        return Result::Ok;
    }

    HResult EndScene() override
    {
        HResult r = Rec().Call("EndScene", "EndScene()");
        if (Failed(r))
            return r;
        if (!inScene_)
            return Result::InvalidCall;
        inScene_ = false;
        return Result::Ok;
    }

    // State
    HResult SetTransform(uint32_t state, const math::Matrix* m) override
    {
        HResult r = Rec().Call("SetTransform", "SetTransform(" + U(state) + "," +
                                                   (m ? detail::FormatMatrix(*m) : "null") + ")");
        if (Failed(r))
            return r;
        // Only world, view and projection have slots; any other transform state is refused after
        // logging.
        math::Matrix* target = TransformSlot(state);
        if (!m || !target)
            return Result::InvalidCall;
        *target = *m;
        return Result::Ok;
    }

    HResult GetTransform(uint32_t state, math::Matrix* m) override
    {
        HResult r = Rec().Call("GetTransform", "GetTransform(" + U(state) + ")");
        if (Failed(r))
            return r;
        math::Matrix* source = TransformSlot(state);
        if (!m || !source)
            return Result::InvalidCall;
        *m = *source;
        return Result::Ok;
    }

    HResult SetRenderState(uint32_t state, uint32_t value) override
    {
        HResult r = Rec().Call("SetRenderState", "SetRenderState(" + U(state) + "," + U(value) + ")");
        if (Failed(r))
            return r;
        // The index is bounded, but the value is stored as given.
        if (state >= RenderState::Count)
            return Result::InvalidCall;
        state_.render[state] = value;
        return Result::Ok;
    }

    HResult GetRenderState(uint32_t state, uint32_t* value) override
    {
        HResult r = Rec().Call("GetRenderState", "GetRenderState(" + U(state) + ")");
        if (Failed(r))
            return r;
        if (state >= RenderState::Count || !value)
            return Result::InvalidCall;
        *value = state_.render[state];
        return Result::Ok;
    }

    HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        HResult r = Rec().Call("SetTextureStageState",
                               "SetTextureStageState(" + U(stage) + "," + U(type) + "," + U(value) + ")");
        if (Failed(r))
            return r;
        if (stage >= detail::MaxStages || type >= TextureStageState::Count)
            return Result::InvalidCall;
        state_.stage[stage].value[type] = value;
        return Result::Ok;
    }

    HResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override
    {
        HResult r = Rec().Call("SetSamplerState",
                               "SetSamplerState(" + U(sampler) + "," + U(type) + "," + U(value) + ")");
        if (Failed(r))
            return r;
        if (sampler >= detail::MaxStages || type >= SamplerState::Count)
            return Result::InvalidCall;
        state_.sampler[sampler].value[type] = value;
        return Result::Ok;
    }

    HResult SetTexture(uint32_t stage, Texture* texture) override
    {
        HResult r =
            Rec().Call("SetTexture", "SetTexture(" + U(stage) + "," + recording::NameOf(texture) + ")");
        if (Failed(r))
            return r;
        if (stage >= detail::MaxStages)
            return Result::InvalidCall;
        // A texture is accepted only if this device created it and it is still alive; null clears
        // the stage.
        auto* t = static_cast<CpuTexture*>(texture);
        if (t && !resources_.count(t))
            return Result::InvalidCall; // not one of this device's
        detail::Rebind(textures_[stage], t);
        return Result::Ok;
    }

    HResult SetMaterial(const Material* m) override
    {
        HResult r =
            Rec().Call("SetMaterial", "SetMaterial(" + (m ? detail::FormatMaterial(*m) : "null") + ")");
        if (Failed(r))
            return r;
        if (!m)
            return Result::InvalidCall;
        state_.material = *m;
        return Result::Ok;
    }

    HResult SetLight(uint32_t index, const Light* l) override
    {
        HResult r = Rec().Call("SetLight",
                               "SetLight(" + U(index) + "," + (l ? detail::FormatLight(*l) : "null") + ")");
        if (Failed(r))
            return r;
        // Lights 0..4095 of type Point through Directional are accepted; setting a light does not
        // turn it on.
        if (!l || index >= 4096 || l->Type < LightType::Point || l->Type > LightType::Directional)
            return Result::InvalidCall;
        if (state_.lights.size() <= index)
        {
            // Both arrays grow together, so lightOn always has one entry per light. Slots filled
            // here are zeroed and off, whereas LightEnable fills new slots with its default light.
            state_.lights.resize(index + 1, Light{});
            state_.lightOn.resize(index + 1, 0);
        }
        state_.lights[index] = *l;
        return Result::Ok;
    }

    HResult LightEnable(uint32_t index, int32_t enable) override
    {
        HResult r = Rec().Call("LightEnable", "LightEnable(" + U(index) + "," + I(enable) + ")");
        if (Failed(r))
            return r;
        if (index >= 4096)
            return Result::InvalidCall;
        if (state_.lights.size() <= index)
        {
            // Enabling a light never set gives Direct3D's default: white, straight down +z.
            Light def{};
            def.Type = LightType::Directional;
            def.Diffuse = {1, 1, 1, 0};
            def.Direction = {0, 0, 1};
            state_.lights.resize(index + 1, def);
            state_.lightOn.resize(index + 1, 0);
        }
        // Any nonzero value turns the light on.
        state_.lightOn[index] = enable != 0;
        return Result::Ok;
    }

    HResult SetViewport(const Viewport* vp) override
    {
        std::string text = "SetViewport(null)";
        if (vp)
            text = "SetViewport({" + U(vp->X) + "," + U(vp->Y) + "," + U(vp->Width) + "," + U(vp->Height) +
                   "," + detail::FormatFloat(vp->MinZ) + "," + detail::FormatFloat(vp->MaxZ) + "})";
        HResult r = Rec().Call("SetViewport", text);
        if (Failed(r))
            return r;
        // The viewport must be nonempty and lie within the back buffer. The sums are 64-bit so
        // that X = 0xFFFFFFFF with Width = 2 cannot wrap round to 1. For example, on a 640-wide
        // buffer X = 600 allows Width up to 40.
        if (!vp || vp->Width == 0 || vp->Height == 0 ||
            uint64_t(vp->X) + vp->Width > params_.BackBufferWidth ||
            uint64_t(vp->Y) + vp->Height > params_.BackBufferHeight)
            return Result::InvalidCall;
        state_.viewport = *vp;
        return Result::Ok;
    }

    HResult GetViewport(Viewport* vp) override
    {
        HResult r = Rec().Call("GetViewport", "GetViewport()");
        if (Failed(r))
            return r;
        if (!vp)
            return Result::InvalidCall;
        *vp = state_.viewport;
        return Result::Ok;
    }

    // Resources
    HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               VertexBuffer** out, void** shared) override
    {
        HResult r = Rec().Call("CreateVertexBuffer", "CreateVertexBuffer(" + U(length) + "," + U(usage) +
                                                         "," + U(fvf) + "," + U(pool) + ")");
        // The output is nulled before the injection check, so any failure leaves it null.
        if (out)
            *out = nullptr;
        if (Failed(r))
            return r;
        // Shared handles are refused, as are pools past SystemMem.
        if (!out || shared || length == 0 || pool > Pool::SystemMem)
            return Result::InvalidCall;
        // MaxBytes is 256 × 2^20 = 268435456 bytes. A larger buffer fails as out of video memory
        // rather than as an invalid call.
        if (length > MaxBytes)
            return Result::OutOfVideoMemory;
        // The name from the counter is what NameOf shows when the buffer appears in later log
        // lines.
        auto* vb =
            new CpuVertexBuffer(this, "vb" + std::to_string(++Rec().vbCount), length, usage, fvf, pool);
        Track(vb);
        *out = vb;
        return Result::Ok;
    }

    HResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              IndexBuffer** out, void** shared) override
    {
        HResult r = Rec().Call("CreateIndexBuffer", "CreateIndexBuffer(" + U(length) + "," + U(usage) + "," +
                                                        U(format) + "," + U(pool) + ")");
        if (out)
            *out = nullptr;
        if (Failed(r))
            return r;
        // Only 16-bit indices are accepted.
        if (!out || shared || length == 0 || format != Format::Index16 || pool > Pool::SystemMem)
            return Result::InvalidCall;
        if (length > MaxBytes)
            return Result::OutOfVideoMemory;
        auto* ib = new CpuIndexBuffer(this, "ib" + std::to_string(++Rec().ibCount), length, usage, pool);
        Track(ib);
        *out = ib;
        return Result::Ok;
    }

    HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, Texture** out, void** shared) override
    {
        HResult r =
            Rec().Call("CreateTexture", "CreateTexture(" + U(width) + "," + U(height) + "," + U(levels) +
                                            "," + U(usage) + "," + U(format) + "," + U(pool) + ")");
        if (out)
            *out = nullptr;
        if (Failed(r))
            return r;
        // A texture has one level: levels 0 and 1 pass. The format must allow the width and
        // height, checked by TextureShapeAllowed.
        if (!out || shared || width == 0 || height == 0 || levels > 1 ||
            !detail::TextureShapeAllowed(format, width, height) || pool > Pool::SystemMem)
            return Result::InvalidCall;
        // Textures over 4096 on a side are refused as invalid, not as out of memory.
        if (width > MaxTextureSize || height > MaxTextureSize)
            return Result::InvalidCall;
        auto* t = new CpuTexture(this, "tex" + std::to_string(++Rec().texCount), width, height, usage, format,
                                 pool);
        Track(t);
        *out = t;
        return Result::Ok;
    }

    // Drawing
    HResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override
    {
        HResult r =
            Rec().Call("SetStreamSource", "SetStreamSource(" + U(stream) + "," + recording::NameOf(buffer) +
                                              "," + U(offset) + "," + U(stride) + ")");
        if (Failed(r))
            return r;
        auto* vb = static_cast<CpuVertexBuffer*>(buffer);
        // Only stream 0 exists. Offset and stride are stored unchecked here; CheckVertices tests
        // them against the buffer at draw time.
        if (stream != 0 || (vb && !resources_.count(vb)))
            return Result::InvalidCall;
        detail::Rebind(stream_.buffer, vb);
        stream_.offset = offset;
        stream_.stride = stride;
        return Result::Ok;
    }

    HResult SetIndices(IndexBuffer* buffer) override
    {
        HResult r = Rec().Call("SetIndices", "SetIndices(" + recording::NameOf(buffer) + ")");
        if (Failed(r))
            return r;
        auto* ib = static_cast<CpuIndexBuffer*>(buffer);
        if (ib && !resources_.count(ib))
            return Result::InvalidCall;
        detail::Rebind(indices_, ib);
        return Result::Ok;
    }

    HResult SetFVF(uint32_t fvf) override
    {
        HResult r = Rec().Call("SetFVF", "SetFVF(" + U(fvf) + ")");
        if (Failed(r))
            return r;
        // The FVF is stored as given and decoded only when a draw checks its vertices.
        state_.fvf = fvf;
        return Result::Ok;
    }

    HResult DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override
    {
        HResult r =
            Rec().Call("DrawPrimitive", "DrawPrimitive(" + U(type) + "," + U(start) + "," + U(count) + ")");
        if (Failed(r))
            return r;
        // A nonzero count whose type yields no vertices is refused; a zero count succeeds without
        // looking at the stream. Draws only validate, nothing is rendered, and no open scene is
        // required.
        uint64_t n = detail::VerticesFor(type, count);
        if (n == 0 && count != 0)
            return Result::InvalidCall;
        uint32_t stride;
        if (count == 0)
            return Result::Ok;
        return detail::CheckVertices(detail::DecodeFvf(state_.fvf), stream_, start, n, &stride);
    }

    HResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t count) override
    {
        HResult r = Rec().Call("DrawIndexedPrimitive",
                               "DrawIndexedPrimitive(" + U(type) + "," + I(baseVertex) + "," + U(minIndex) +
                                   "," + U(numVertices) + "," + U(startIndex) + "," + U(count) + ")");
        if (Failed(r))
            return r;
        uint64_t n = detail::VerticesFor(type, count);
        if (n == 0 && count != 0)
            return Result::InvalidCall;
        if (count == 0)
            return Result::Ok;
        uint32_t stride;
        // The indices, base vertex and decoded layout are checked against the bound buffers; that
        // check's result is the draw's result.
        return detail::CheckIndices(detail::DecodeFvf(state_.fvf), stream_, indices_, baseVertex, startIndex,
                                    n, &stride);
    }

    // Windowed zero sizes come from the window's client area, or from the current setup's window
    // size when there is none. For example, an 800×600 client area with width 0 gives 800. Full
    // screen needs both sizes. Only three back buffer formats pass. A count above 3 is lowered to
    // 3 and still fails, and 0 becomes 1.
    static HResult Resolve(PresentParameters& pp, const DisplayMode& desktop, wnd::HWND window)
    {
        if (pp.Windowed)
        {
            // The window's client size, or the configured one for a window without size.
            wnd::Rect client{};
            bool sized =
                window && wnd::GetClientRect(window, &client) && client.right > 0 && client.bottom > 0;
            if (pp.BackBufferWidth == 0)
                pp.BackBufferWidth = sized ? uint32_t(client.right) : Rec().setup.windowWidth;
            if (pp.BackBufferHeight == 0)
                pp.BackBufferHeight = sized ? uint32_t(client.bottom) : Rec().setup.windowHeight;
            if (pp.BackBufferFormat == Format::Unknown)
                pp.BackBufferFormat = desktop.Format;
        }
        else if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0)
            return Result::InvalidCall;
        if (pp.BackBufferFormat != Format::X8R8G8B8 && pp.BackBufferFormat != Format::A8R8G8B8 &&
            pp.BackBufferFormat != Format::R5G6B5)
            return Result::InvalidCall;
        if (pp.BackBufferCount > 3)
        {
            pp.BackBufferCount = 3; // Direct3D corrects the count and still fails
            return Result::InvalidCall;
        }
        if (pp.BackBufferCount == 0)
            pp.BackBufferCount = 1;
        return Result::Ok;
    }

    static std::string FormatParams(const PresentParameters& p)
    {
        // The window is written as hwnd or null, so the log does not depend on handle values.
        return "{" + U(p.BackBufferWidth) + "," + U(p.BackBufferHeight) + "," + U(p.BackBufferFormat) + "," +
               U(p.BackBufferCount) + "," + U(p.MultiSampleType) + "," + U(p.MultiSampleQuality) + "," +
               U(p.SwapEffect) + "," + (p.hDeviceWindow ? "hwnd" : "null") + "," + I(p.Windowed) + "," +
               I(p.EnableAutoDepthStencil) + "," + U(p.AutoDepthStencilFormat) + "," + U(p.Flags) + "," +
               U(p.FullScreen_RefreshRateInHz) + "," + U(p.PresentationInterval) + "}";
    }

private:
    static constexpr uint32_t MaxBytes = 256u << 20;
    static constexpr uint32_t MaxTextureSize = 4096;

    ~RecDevice() override = default;

    static std::string RectText(const Rect* r)
    {
        if (!r)
            return "null";
        return "{" + I(r->left) + "," + I(r->top) + "," + I(r->right) + "," + I(r->bottom) + "}";
    }

    math::Matrix* TransformSlot(uint32_t state)
    {
        switch (state)
        {
        case Transform::World:
            return &state_.world;
        case Transform::View:
            return &state_.view;
        case Transform::Projection:
            return &state_.projection;
        default:
            return nullptr;
        }
    }

    // Every resource a create call returns is registered here, so it can be bound and is counted
    // as live.
    void Track(CpuResource* r)
    {
        resources_.insert(r);
        r->liveCounter = &Rec().live;
        ++Rec().live;
    }

    // Each texture stage, the stream and the indices are rebound to null. The stream's offset and
    // stride go back to zero.
    void Unbind()
    {
        for (auto& t : textures_)
            detail::Rebind(t, nullptr);
        detail::Rebind(stream_.buffer, nullptr);
        detail::Rebind(indices_, nullptr);
        stream_ = {};
    }

    // The creator holds the first reference.
    uint32_t refs_ = 1;
    PresentParameters params_;
    DisplayMode desktop_;
    detail::DeviceState state_;
    // Resources this device created that are not yet destroyed; binding and reset checks go by it.
    std::set<CpuResource*> resources_;
    CpuTexture* textures_[detail::MaxStages] = {};
    detail::StreamBinding stream_;
    CpuIndexBuffer* indices_ = nullptr;
    bool lost_ = false;
    bool inScene_ = false;
};

// ---------------------------------------------------------------------------------------------

class RecDriver final : public Driver
{
public:
    explicit RecDriver(recording::Setup setup) : setup_(std::move(setup)) {}

    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        Rec().Call("Release", "Release(driver)=" + U(left));
        if (left == 0)
            delete this;
        return left;
    }

    uint32_t GetAdapterCount() override
    {
        // The injected result is ignored here; the call returns only the adapter count.
        Rec().Call("GetAdapterCount", "GetAdapterCount()");
        return static_cast<uint32_t>(setup_.adapters.size());
    }

    HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* id) override
    {
        HResult r =
            Rec().Call("GetAdapterIdentifier", "GetAdapterIdentifier(" + U(adapter) + "," + U(flags) + ")");
        if (Failed(r))
            return r;
        if (adapter >= setup_.adapters.size() || !id)
            return Result::InvalidCall;
        *id = setup_.adapters[adapter].identifier;
        return Result::Ok;
    }

    HResult GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps) override
    {
        HResult r = Rec().Call("GetDeviceCaps", "GetDeviceCaps(" + U(adapter) + "," + U(type) + ")");
        if (Failed(r))
            return r;
        if (adapter >= setup_.adapters.size() || !caps)
            return Result::InvalidCall;
        // Only the hardware device type has caps; the adapter check comes first.
        if (type != DevType::Hal)
            return Result::NotAvailable;
        *caps = setup_.adapters[adapter].caps;
        // Each adapter reports its own index whatever its configured caps say.
        caps->AdapterOrdinal = adapter;
        return Result::Ok;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override
    {
        Rec().Call("GetAdapterModeCount", "GetAdapterModeCount(" + U(adapter) + "," + U(format) + ")");
        // An unknown adapter or a format with no modes gives 0.
        return static_cast<uint32_t>(Modes(adapter, format).size());
    }

    HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) override
    {
        HResult r = Rec().Call("EnumAdapterModes",
                               "EnumAdapterModes(" + U(adapter) + "," + U(format) + "," + U(mode) + ")");
        if (Failed(r))
            return r;
        // The mode index counts only the modes of the requested format.
        std::vector<DisplayMode> modes = Modes(adapter, format);
        if (mode >= modes.size() || !out)
            return Result::InvalidCall;
        *out = modes[mode];
        return Result::Ok;
    }

    HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override
    {
        HResult r = Rec().Call("GetAdapterDisplayMode", "GetAdapterDisplayMode(" + U(adapter) + ")");
        if (Failed(r))
            return r;
        if (adapter >= setup_.adapters.size() || !mode)
            return Result::InvalidCall;
        *mode = setup_.adapters[adapter].desktop;
        return Result::Ok;
    }

    HResult CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t back,
                            int32_t windowed) override
    {
        HResult r = Rec().Call("CheckDeviceType", "CheckDeviceType(" + U(adapter) + "," + U(type) + "," +
                                                      U(display) + "," + U(back) + "," + I(windowed) + ")");
        if (Failed(r))
            return r;
        if (adapter >= setup_.adapters.size())
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        if (Modes(adapter, display).empty())
            return Result::NotAvailable;
        // The back buffer may match the display, be X8R8G8B8's A8R8G8B8, or be Unknown when
        // windowed.
        bool backOk = back == display || (display == Format::X8R8G8B8 && back == Format::A8R8G8B8) ||
                      (windowed && back == Format::Unknown);
        return backOk ? Result::Ok : Result::NotAvailable;
    }

    HResult CreateDevice(uint32_t adapter, uint32_t type, wnd::HWND focus, uint32_t behavior,
                         PresentParameters* pp, Device** out) override
    {
        HResult r = Rec().Call("CreateDevice", "CreateDevice(" + U(adapter) + "," + U(type) + "," +
                                                   (focus ? "hwnd" : "null") + "," + U(behavior) + "," +
                                                   (pp ? RecDevice::FormatParams(*pp) : "null") + ")");
        if (out)
            *out = nullptr;
        if (Failed(r))
            return r;
        // A device needs a focus window or a device window.
        if (!out || !pp || adapter >= setup_.adapters.size() || (!focus && !pp->hDeviceWindow))
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        PresentParameters resolved = *pp;
        if (!resolved.hDeviceWindow)
            resolved.hDeviceWindow = focus;
        const DisplayMode& desktop = setup_.adapters[adapter].desktop;
        r = RecDevice::Resolve(resolved, desktop, resolved.hDeviceWindow);
        *pp = resolved;
        if (Failed(r))
            return r;
        *out = new RecDevice(resolved, desktop);
        return Result::Ok;
    }

private:
    ~RecDriver() override = default;

    std::vector<DisplayMode> Modes(uint32_t adapter, uint32_t format) const
    {
        std::vector<DisplayMode> out;
        if (adapter >= setup_.adapters.size())
            return out;
        for (const DisplayMode& m : setup_.adapters[adapter].modes)
            if (m.Format == format)
                out.push_back(m);
        return out;
    }

    uint32_t refs_ = 1;
    recording::Setup setup_;
};

} // namespace

// ---------------------------------------------------------------------------------------------

namespace detail
{

Driver* CreateRecordingDriver()
{
    // An injected failure here means no driver is made.
    HResult r = Rec().Call("Direct3DCreate9", "Direct3DCreate9(" + std::to_string(SdkVersion) + ")");
    if (Failed(r))
        return nullptr;
    // The driver copies the setup, so a later Configure changes the adapters only of drivers made
    // after it.
    return new RecDriver(Rec().setup);
}
} // namespace detail

namespace recording
{

AdapterSetup DefaultAdapter()
{
    AdapterSetup a{};
    // a starts zeroed and only size - 1 bytes are copied, so each string keeps its terminator.
    std::strncpy(a.identifier.Driver, "pelora-recording", sizeof a.identifier.Driver - 1);
    std::strncpy(a.identifier.Description, "Pelora recording adapter", sizeof a.identifier.Description - 1);
    std::strncpy(a.identifier.DeviceName, "rec0", sizeof a.identifier.DeviceName - 1);
    a.caps.DeviceType = DevType::Hal;
    a.caps.RasterCaps = RasterCaps::ZTest | RasterCaps::FogTable | RasterCaps::FogVertex;
    a.caps.MaxTextureWidth = 4096;
    a.caps.MaxTextureHeight = 4096;
    a.caps.MaxActiveLights = 8;
    a.caps.MaxTextureBlendStages = 8;
    a.caps.MaxSimultaneousTextures = 8;
    a.caps.MaxPrimitiveCount = 0xFFFFF;
    a.caps.MaxVertexIndex = 0xFFFF;
    a.caps.MaxStreams = 1;
    a.caps.MaxPointSize = 64.0f;
    a.desktop = DisplayMode{1024, 768, 60, Format::X8R8G8B8};
    // Three modes per format, six in all; the desktop mode is among them.
    for (uint32_t format : {Format::X8R8G8B8, Format::R5G6B5})
    {
        a.modes.push_back(DisplayMode{640, 480, 60, format});
        a.modes.push_back(DisplayMode{800, 600, 60, format});
        a.modes.push_back(DisplayMode{1024, 768, 60, format});
    }
    return a;
}

Setup DefaultSetup()
{
    Setup s;
    s.adapters.push_back(DefaultAdapter());
    return s;
}

// The live count is not reset, so LiveResources still counts resources from before. Drivers
// already made keep the setup they copied.
void Configure(const Setup& setup)
{
    Recorder& r = Rec();
    r.setup = setup;
    r.calls.clear();
    r.injections.clear();
    r.presentsUntilLoss = 0;
    r.lostPolls = 0;
    r.vbCount = r.ibCount = r.texCount = 0;
}

const std::vector<std::string>& Calls()
{
    return Rec().calls;
}

void ClearCalls()
{
    Rec().calls.clear();
}

// Entries are appended, so earlier injections for the same call take effect first.
void InjectResult(const std::string& call, HResult result, int times, int skip)
{
    Rec().injections[call].push_back(Injection{result, times, skip});
}

void LoseDeviceAtPresent(int n, int lostPolls)
{
    // Zero or a negative n turns the loss off; a negative lostPolls means no DeviceLost polls.
    Rec().presentsUntilLoss = n > 0 ? n : 0;
    Rec().lostPolls = lostPolls > 0 ? lostPolls : 0;
}

std::string NameOf(const Unknown* object)
{
    if (!object)
        return "null";
    // Resources report the name they were created with, such as vb1 or tex2.
    if (auto* r = dynamic_cast<const CpuResource*>(object))
        return r->Name();
    if (dynamic_cast<const Device*>(object))
        return "device";
    if (dynamic_cast<const Driver*>(object))
        return "driver";
    return "object";
}

int LiveResources()
{
    return Rec().live;
}

} // namespace recording

} // namespace gfx
