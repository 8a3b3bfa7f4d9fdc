// Draw calls per second through the device: 1,000 small indexed batches (one textured quad each)
// with a world transform, a blend switch and a texture switch between them, on the OpenGL backend
// under a display. Beside it the same batches issued straight to OpenGL in the same context; the
// combined benchmark reports the device's time over the reference's as "ratio".

#include <benchmark/benchmark.h>

// Defined before gl.h so that the GL headers declare prototypes for extension entry points such as
// glActiveTexture and glClientActiveTexture, which DrawRaw calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <SDL.h>

#include <chrono>  // Required for: steady_clock
#include <cstring> // Required for: memcpy
#include <vector>  // Required for: std::vector

#include "platform/gfx/Gfx.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"

namespace
{

// Quads per frame, and so draw calls per frame on either path; the counters multiply iterations by
// it.
constexpr int kBatches = 1000;

// Laid out in the order of Xyz | Diffuse | Tex1, six 4-byte members with no padding, so the stride
// is 24 bytes for both the device stream and the GL pointers.
struct Vertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};

wnd::LRESULT Proc(wnd::HWND h, wnd::UINT m, wnd::WPARAM w, wnd::LPARAM l)
{
    return wnd::DefWindowProc(h, m, w, l);
}

// The window, device, buffers and textures both paths draw with.
struct Scene
{
    wnd::HWND hwnd = nullptr;
    gfx::Driver* driver = nullptr;
    gfx::Device* dev = nullptr;
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    gfx::Texture* tex[2] = {};
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<math::Matrix> worlds;
    GLuint glTex[2] = {};

    // Stops at the first failure and leaves what it made in the members, for Close to release. The
    // GL texture calls run only after the device exists.
    bool Open()
    {
        // An overwrite flag of 0 keeps any SDL_VIDEODRIVER already in the environment and only
        // supplies X11 as the default.
        setenv("SDL_VIDEODRIVER", "x11", 0);
        // Once per program: starting SDL's video again and again is now and then refused by Xvfb.
        static const bool started = wnd::Init(wnd::Backend::Sdl);
        // A failed first Init is remembered, so every later Open in the program also returns
        // false.
        if (!started)
            return false;
        wnd::WndClassEx wc{};
        wc.wndProc = Proc;
        wc.className = "PeloraGfxBench";
        wnd::RegisterClassEx(&wc);
        hwnd = wnd::CreateWindowEx(0, "PeloraGfxBench", "bench",
                                   wnd::WindowStyle::Visible | wnd::WindowStyle::Popup, 0, 0, 256, 256);
        driver = hwnd ? gfx::Direct3DCreate9(gfx::SdkVersion) : nullptr;
        if (!driver)
            return false;
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = gfx::Format::D16;
        pp.PresentationInterval = gfx::PresentInterval::Immediate;
        // Immediate presentation keeps presents from waiting for the display's refresh.
        if (gfx::Failed(driver->CreateDevice(0, gfx::DevType::Hal, hwnd,
                                             gfx::Create::SoftwareVertexProcessing, &pp, &dev)))
            return false;

        // A grid of small quads, four vertices each, and six indices per quad into its own four.
        for (int i = 0; i < kBatches; ++i)
        {
            // Columns and rows step by 0.0625 from -1: i = 33 gives column 1 and row 1, so x = y =
            // -0.9375. Quads are 0.05 wide, leaving gaps, and 1000 quads fill 31 whole rows plus
            // part of a 32nd.
            float x = -1.0f + 0.0625f * float(i % 32), y = -1.0f + 0.0625f * float(i / 32 % 32);
            uint32_t c = 0x80FFFFFFu;
            // Corners go bottom-left, top-left, top-right, bottom-right. v is 1 at the bottom
            // edge.
            vertices.push_back({x, y, 0.5f, c, 0, 1});
            vertices.push_back({x, y + 0.05f, 0.5f, c, 0, 0});
            vertices.push_back({x + 0.05f, y + 0.05f, 0.5f, c, 1, 0});
            vertices.push_back({x + 0.05f, y, 0.5f, c, 1, 1});
        }
        // One quad's two triangles (0,1,2 and 0,2,3). Every batch reuses them, shifted to its own
        // vertices by a base vertex on the device or by moving the array pointers in GL.
        for (uint16_t q : {0, 1, 2, 0, 2, 3})
            indices.push_back(q);
        const uint32_t fvf = gfx::Fvf::Xyz | gfx::Fvf::Diffuse | gfx::Fvf::Tex1;
        // 1000 quads × 4 vertices × 24 bytes = 96,000 bytes.
        uint32_t bytes = uint32_t(vertices.size() * sizeof(Vertex));
        void* p = nullptr;
        if (gfx::Failed(dev->CreateVertexBuffer(bytes, 0, fvf, gfx::Pool::Managed, &vb, nullptr)) ||
            gfx::Failed(vb->Lock(0, 0, &p, 0)))
            return false;
        std::memcpy(p, vertices.data(), bytes);
        vb->Unlock();
        // 12 bytes hold the six 16-bit indices.
        if (gfx::Failed(
                dev->CreateIndexBuffer(12, 0, gfx::Format::Index16, gfx::Pool::Managed, &ib, nullptr)) ||
            gfx::Failed(ib->Lock(0, 0, &p, 0)))
            return false;
        std::memcpy(p, indices.data(), 12);
        ib->Unlock();
        // Two one-colour 4×4 textures. The same 16 texels go to the device and, read as BGRA
        // bytes, to GL.
        for (int t = 0; t < 2; ++t)
        {
            uint32_t texels[16];
            for (uint32_t& c : texels)
                c = t ? 0xFFFF8040u : 0xC040FF80u;
            gfx::LockedRect lr{};
            if (gfx::Failed(dev->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex[t],
                                               nullptr)) ||
                gfx::Failed(tex[t]->LockRect(0, &lr, nullptr, 0)))
                return false;
            std::memcpy(lr.pBits, texels, sizeof texels);
            tex[t]->UnlockRect(0);
            glGenTextures(1, &glTex[t]);
            glBindTexture(GL_TEXTURE_2D, glTex[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
            // GL's default minification filter uses mipmaps, so a texture with only level 0 would
            // be incomplete without these.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // Each batch gets its own translation (i = 999 moves by 0.0999 in x), so every
        // SetTransform or glLoadMatrixf loads a different matrix.
        for (int i = 0; i < kBatches; ++i)
        {
            math::Matrix m;
            math::MatrixTranslation(&m, 0.0001f * float(i), 0, 0);
            worlds.push_back(m);
        }
        return true;
    }

    // Copes with a partly finished Open, since each member is checked first. The device's texture,
    // stream and index bindings are dropped before those resources are released, and the GL
    // textures are deleted before the device goes.
    void Close()
    {
        if (dev)
        {
            glDeleteTextures(2, glTex);
            dev->SetTexture(0, nullptr);
            dev->SetStreamSource(0, nullptr, 0, 0);
            dev->SetIndices(nullptr);
        }
        for (gfx::Texture* t : tex)
            if (t)
                t->Release();
        if (vb)
            vb->Release();
        if (ib)
            ib->Release();
        if (dev)
            dev->Release();
        if (driver)
            driver->Release();
        if (hwnd)
            wnd::DestroyWindow(hwnd);
    }

    // One frame of batches through the device.
    void DrawDevice()
    {
        dev->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF64C8FF, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(gfx::RenderState::Lighting, 0);
        dev->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
        dev->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
        dev->SetFVF(gfx::Fvf::Xyz | gfx::Fvf::Diffuse | gfx::Fvf::Tex1);
        dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
        dev->SetIndices(ib);
        // Per batch, the transform changes every draw, blending toggles every draw (i & 1), and
        // the texture changes every second draw ((i >> 1) & 1: batches 0,1 use texture 0, batches
        // 2,3 use texture 1).
        for (int i = 0; i < kBatches; ++i)
        {
            dev->SetTransform(gfx::Transform::World, &worlds[i]);
            dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, i & 1);
            dev->SetTexture(0, tex[(i >> 1) & 1]);
            // A base vertex of i * 4 maps the shared indices 0..3 onto quad i's vertices; for i =
            // 2 these are vertices 8..11. Each draw covers 4 vertices and 2 triangles.
            dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, i * 4, 0, 4, 0, 2);
        }
        dev->EndScene();
        // Waits until GL has finished the work, so the timing covers execution and not just
        // queuing.
        glFinish();
    }

    // The same frame straight to OpenGL, with the device's texture stage and arrays set up once.
    void DrawRaw()
    {
        glClearColor(0.39f, 0.78f, 1.0f, 1.0f);
        // glClear leaves the depth buffer untouched while the depth mask is off, and the device
        // frame may have left it off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glMatrixMode(GL_MODELVIEW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (int i = 0; i < kBatches; ++i)
        {
            // Hands GL the matrix's 16 floats, starting at _11.
            glLoadMatrixf(&worlds[i]._11);
            if (i & 1)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, glTex[(i >> 1) & 1]);
            // Pointing the arrays at quad i's first vertex lets the shared indices 0..3 reach its
            // vertices, as the device's base vertex does.
            const Vertex* base = vertices.data() + i * 4;
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &base->x);
            // GL_BGRA as the size reads the packed colour in four bytes, in the order the device
            // uses for Diffuse.
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &base->color);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &base->u);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices.data());
        }
        glFinish();
    }
};

// The backend is chosen before Open, so the driver Open creates is the OpenGL one.
Scene* OpenScene(benchmark::State& state)
{
    gfx::SelectBackend(gfx::Backend::OpenGl);
    auto* s = new Scene;
    if (!s->Open())
    {
        s->Close();
        delete s;
        state.SkipWithError("needs a display with OpenGL (run under xvfb-run)");
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) // the rasteriser compiles its code for the states on first use
    {
        // Both paths run here, before any timing loop, so neither pays its first-use cost inside
        // the measurement.
        s->DrawDevice();
        s->DrawRaw();
    }
    return s;
}

void BM_DeviceBatches(benchmark::State& state)
{
    Scene* s = OpenScene(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawDevice();
    // kIsRate divides by the measured time: 50 frames in 0.5 s gives 50 × 1000 / 0.5 = 100,000
    // draws per second.
    state.counters["draws_per_s"] =
        benchmark::Counter(double(state.iterations()) * kBatches, benchmark::Counter::kIsRate);
    s->Close();
    delete s;
}
// Real time, because time spent waiting in glFinish is not CPU time of this thread.
BENCHMARK(BM_DeviceBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGlBatches(benchmark::State& state)
{
    Scene* s = OpenScene(state);
    if (!s)
        return;
    for (auto _ : state)
        s->DrawRaw();
    state.counters["draws_per_s"] =
        benchmark::Counter(double(state.iterations()) * kBatches, benchmark::Counter::kIsRate);
    s->Close();
    delete s;
}
BENCHMARK(BM_RawGlBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both paths alternately in one loop, so that the ratio compares like with like.
void BM_DeviceVsRawGl(benchmark::State& state)
{
    Scene* s = OpenScene(state);
    if (!s)
        return;
    using Clock = std::chrono::steady_clock;
    // Each path is timed separately inside the same iteration, so both see the same conditions.
    double deviceSeconds = 0, rawSeconds = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        s->DrawDevice();
        auto t1 = Clock::now();
        s->DrawRaw();
        auto t2 = Clock::now();
        deviceSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double draws = double(state.iterations()) * kBatches;
    state.counters["device_draws_per_s"] = deviceSeconds > 0 ? draws / deviceSeconds : 0;
    state.counters["gl_draws_per_s"] = rawSeconds > 0 ? draws / rawSeconds : 0;
    // For example, 0.3 s on the device against 0.2 s in GL gives 1.5. Zero raw time reports 0
    // instead of dividing by zero.
    state.counters["ratio"] = rawSeconds > 0 ? deviceSeconds / rawSeconds : 0; // device time per GL time
    s->Close();
    delete s;
}
BENCHMARK(BM_DeviceVsRawGl)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main, which runs the three benchmarks registered above.
BENCHMARK_MAIN();
