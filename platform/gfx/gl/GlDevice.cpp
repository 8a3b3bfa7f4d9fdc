// The OpenGL backend: Direct3D 9's fixed-function device on an OpenGL 2.1 compatibility context
// made through SDL2 on the engine's window. State is kept in Direct3D's terms and handed to GL just
// before each draw. Buffers stay in CPU memory and are drawn as client arrays; textures keep their
// texels in the Direct3D format and are uploaded on first use after an unlock. A small GLSL program
// draws point lists, because fixed function has no per-vertex point size.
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

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>    // Required for: the GL 1.x API
#include <GL/glext.h> // Required for: GL 2.0 shaders, BGRA formats
#include <SDL.h>      // Required for: displays, modes, GL context, swapping

#include <algorithm> // Required for: std::sort, std::unique, std::min, std::max
#include <cmath>     // Required for: std::isfinite
#include <cstdio>    // Required for: snprintf, fprintf
#include <cstring>   // Required for: memcpy, strstr, strncpy
#include <set>       // Required for: std::set
#include <string>    // Required for: std::string
#include <tuple>     // Required for: std::tuple
#include <vector>    // Required for: std::vector

#include "platform/gfx/GfxTesting.h"
#include "platform/gfx/detail/Backends.h"
#include "platform/gfx/detail/Resources.h"
#include "platform/os/Libraries.h"     // Required for: KeepLoadedLibraries
#include "platform/wnd/KeyboardSink.h" // Required for: AddFocusListener, HasFocus
#include "platform/wnd/Window.h"       // Required for: IsWindow
#include "platform/wnd/WndNative.h"    // Required for: GetSdlWindow

namespace gfx
{

namespace
{

using detail::CpuIndexBuffer;
using detail::CpuResource;
using detail::CpuTexture;
using detail::CpuVertexBuffer;
using detail::DeviceState;
using detail::FvfLayout;

constexpr uint32_t MaxTextureSize = 4096;
constexpr uint32_t MaxBytes = 256u << 20;
constexpr float MaxPointSize = 64.0f;

bool s_deviceAlive = false;           // one GL device at a time: it owns the one context
int s_windowedW = 0, s_windowedH = 0; // the window's size before it went full screen
std::string s_hiddenExtension;        // HideGlExtension: what the next devices act as if missing

// A whole name in the extension string (one may be the start of another: ..._s3tc, ..._s3tc_srgb).
bool HasExtension(const char* list, const char* name)
{
    if (!list || s_hiddenExtension == name)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void ColorToFloats(uint32_t c, float out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

GLenum GlBlend(uint32_t b)
{
    switch (b)
    {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::One:
        return GL_ONE;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum GlCmp(uint32_t c)
{
    switch (c)
    {
    case Cmp::Never:
        return GL_NEVER;
    case Cmp::Less:
        return GL_LESS;
    case Cmp::Equal:
        return GL_EQUAL;
    case Cmp::LessEqual:
        return GL_LEQUAL;
    case Cmp::Greater:
        return GL_GREATER;
    case Cmp::NotEqual:
        return GL_NOTEQUAL;
    case Cmp::GreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum GlPrimitive(uint32_t type)
{
    switch (type)
    {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
        return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

GLenum GlAddress(uint32_t a)
{
    switch (a)
    {
    case TextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp:
        return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// A combiner source and operand for a stage argument.
void GlArg(uint32_t arg, bool alpha, bool hasTexture, GLenum* source, GLenum* operand)
{
    switch (arg & TextureArg::SelectMask)
    {
    case TextureArg::Diffuse:
    case TextureArg::Specular:
        *source = GL_PRIMARY_COLOR;
        break;
    case TextureArg::Texture:
        *source = hasTexture || !alpha ? GL_TEXTURE : GL_PREVIOUS;
        break;
    case TextureArg::TFactor:
        *source = GL_CONSTANT;
        break;
    default:
        *source = GL_PREVIOUS;
        break;
    }
    bool complement = (arg & TextureArg::Complement) != 0;
    if (alpha || (arg & TextureArg::AlphaReplicate))
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// ---------------------------------------------------------------------------------------------
// The point-sprite program
// ---------------------------------------------------------------------------------------------

const char* const kPointVs = R"(#version 120
attribute float aSize;
uniform float uHasSize;
uniform float uSize;
uniform int uScale;
uniform vec3 uScaleAbc;
uniform float uViewportH;
uniform vec2 uClamp;
uniform int uLighting;
uniform int uHasColor;
uniform int uColorVertex;
uniform float uLightOn[8];
varying vec4 vColor;
varying float vDepth;
varying vec2 vTex;
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * eye;
    float s = uHasSize > 0.5 ? aSize : uSize;
    if (uScale != 0)
    {
        float d = length(eye.xyz);
        float q = uScaleAbc.x + uScaleAbc.y * d + uScaleAbc.z * d * d;
        s = q > 0.0 ? uViewportH * s * sqrt(1.0 / q) : uClamp.y;
    }
    gl_PointSize = clamp(s, uClamp.x, uClamp.y);
    vec4 c = uHasColor != 0 ? gl_Color : vec4(1.0);
    if (uLighting != 0)
    {
        vec4 diffuse = (uHasColor != 0 && uColorVertex != 0) ? c : gl_FrontMaterial.diffuse;
        vec3 ambient = gl_LightModel.ambient.rgb;
        for (int i = 0; i < 8; ++i)
            ambient += uLightOn[i] * gl_LightSource[i].ambient.rgb;
        vec3 lit = gl_FrontMaterial.emission.rgb + gl_FrontMaterial.ambient.rgb * ambient;
        c = vec4(clamp(lit, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
    }
    vColor = c;
    vDepth = abs(eye.z);
    vTex = gl_MultiTexCoord0.xy;
}
)";

const char* const kPointFs = R"(#version 120
uniform sampler2D uTex;
uniform int uHasTex;
uniform int uSprite;
uniform int uColorOp;
uniform int uColorArg1;
uniform int uColorArg2;
uniform int uAlphaOp;
uniform int uAlphaArg1;
uniform int uAlphaArg2;
uniform int uFog;
varying vec4 vColor;
varying float vDepth;
varying vec2 vTex;
vec4 Arg(int a, vec4 tex)
{
    int sel = int(mod(float(a), 16.0));
    vec4 v = sel == 2 ? tex : (sel == 3 ? gl_TextureEnvColor[0] : vColor);
    if (mod(float(a / 32), 2.0) > 0.5) v = vec4(v.a);
    if (mod(float(a / 16), 2.0) > 0.5) v = vec4(1.0) - v;
    return v;
}
vec4 Op(int op, vec4 a, vec4 b)
{
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 4) return a * b;
    if (op == 5) return clamp(a * b * 2.0, 0.0, 1.0);
    if (op == 6) return clamp(a * b * 4.0, 0.0, 1.0);
    if (op == 7) return clamp(a + b, 0.0, 1.0);
    return vColor;
}
void main()
{
    vec2 uv = uSprite != 0 ? gl_PointCoord : vTex;
    vec4 tex = uHasTex != 0 ? texture2D(uTex, uv) : vec4(1.0);
    vec4 c;
    c.rgb = Op(uColorOp, Arg(uColorArg1, tex), Arg(uColorArg2, tex)).rgb;
    c.a = uHasTex != 0 ? Op(uAlphaOp, Arg(uAlphaArg1, tex), Arg(uAlphaArg2, tex)).a : vColor.a;
    if (uFog != 0)
    {
        float f;
        if (uFog == 3)
            f = (gl_Fog.end - vDepth) / max(gl_Fog.end - gl_Fog.start, 1e-6);
        else if (uFog == 1)
            f = exp(-gl_Fog.density * vDepth);
        else
            f = exp(-(gl_Fog.density * vDepth) * (gl_Fog.density * vDepth));
        c.rgb = mix(gl_Fog.color.rgb, c.rgb, clamp(f, 0.0, 1.0));
    }
    gl_FragColor = c;
}
)";

GLuint Compile(GLenum kind, const char* source)
{
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "gfx: point shader: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

struct PointProgram
{
    GLuint program = 0;
    GLint aSize = -1;
    GLint hasSize, size, scale, scaleAbc, viewportH, clampRange, lighting, hasColor, colorVertex, lightOn;
    GLint tex, hasTex, sprite, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, fog;

    bool Build()
    {
        GLuint vs = Compile(GL_VERTEX_SHADER, kPointVs);
        GLuint fs = Compile(GL_FRAGMENT_SHADER, kPointFs);
        if (!vs || !fs)
        {
            glDeleteShader(vs);
            glDeleteShader(fs);
            return false;
        }
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            glDeleteProgram(program);
            program = 0;
            return false;
        }
        aSize = glGetAttribLocation(program, "aSize");
        auto u = [&](const char* n) { return glGetUniformLocation(program, n); };
        hasSize = u("uHasSize");
        size = u("uSize");
        scale = u("uScale");
        scaleAbc = u("uScaleAbc");
        viewportH = u("uViewportH");
        clampRange = u("uClamp");
        lighting = u("uLighting");
        hasColor = u("uHasColor");
        colorVertex = u("uColorVertex");
        lightOn = u("uLightOn");
        tex = u("uTex");
        hasTex = u("uHasTex");
        sprite = u("uSprite");
        colorOp = u("uColorOp");
        colorArg1 = u("uColorArg1");
        colorArg2 = u("uColorArg2");
        alphaOp = u("uAlphaOp");
        alphaArg1 = u("uAlphaArg1");
        alphaArg2 = u("uAlphaArg2");
        fog = u("uFog");
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------------------------

enum Dirty : uint32_t
{
    DirtyTransform = 1u << 0,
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

class GlDevice final : public Device, public detail::ResourceHost
{
public:
    GlDevice(wnd::HWND hwnd, SDL_Window* window, SDL_GLContext context, const PresentParameters& pp,
             bool bgraColors, bool s3tc)
        : hwnd_(hwnd), window_(window), context_(context), params_(pp), bgraColors_(bgraColors), s3tc_(s3tc)
    {
        s_deviceAlive = true;
        wnd::AddFocusListener(&GlDevice::OnFocus, this);
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        units_ = std::min<int>(std::max(units, 1), detail::MaxStages);
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const uint32_t texel = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        pointsOk_ = points_.Build();
        StartState();
    }

    // Unknown
    uint32_t AddRef() override { return ++refs_; }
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
    void OnTextureLocking(CpuTexture* t) override
    {
        MakeCurrent();
        ReadBack(*t);
    }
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
        Unbind();
        for (CpuResource* r : resources_)
            if (r->PoolOf() == Pool::Default)
                return Result::InvalidCall; // the caller must release default-pool resources first
        if (!wnd::IsWindow(hwnd_))
            return Result::InvalidCall;
        PresentParameters resolved = *pp;
        HResult r = ApplyPresentParameters(window_, resolved);
        *pp = resolved;
        if (Failed(r))
            return r;
        params_ = resolved;
        MakeCurrent();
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
        SDL_GL_SwapWindow(window_);
        return Result::Ok;
    }

    HResult Clear(uint32_t count, const ClearRect* rects, uint32_t flags, Color color, float z,
                  uint32_t stencil) override
    {
        if ((count > 0 && !rects) || flags == 0 || (flags & ~7u))
            return Result::InvalidCall;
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
        glEnable(GL_SCISSOR_TEST);
        if (count == 0)
        {
            Scissor(int64_t(vp.X), int64_t(vp.Y), int64_t(vp.X) + vp.Width, int64_t(vp.Y) + vp.Height);
            glClear(mask);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            int64_t x1 = std::max<int64_t>(rects[i].x1, vp.X), y1 = std::max<int64_t>(rects[i].y1, vp.Y);
            int64_t x2 = std::min<int64_t>(rects[i].x2, int64_t(vp.X) + vp.Width);
            int64_t y2 = std::min<int64_t>(rects[i].y2, int64_t(vp.Y) + vp.Height);
            if (x1 >= x2 || y1 >= y2)
                continue;
            Scissor(x1, y1, x2, y2);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        return Result::Ok;
    }

    HResult BeginScene() override
    {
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
        math::Matrix* target = TransformSlot(state);
        if (!m || !target)
            return Result::InvalidCall;
        *target = *m;
        dirty_ |= DirtyTransform;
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
        if (!l || index >= 4096 || l->Type < LightType::Point || l->Type > LightType::Directional)
            return Result::InvalidCall;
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
        if (out)
            *out = nullptr;
        if (!out || shared || length == 0 || pool > Pool::SystemMem)
            return Result::InvalidCall;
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
        if (!out || shared || width == 0 || height == 0 || levels > 1 ||
            !detail::TextureShapeAllowed(format, width, height) || pool > Pool::SystemMem ||
            width > MaxTextureSize || height > MaxTextureSize)
            return Result::InvalidCall;
        if (format == Format::Dxt1 && !s3tc_)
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
        uint64_t n = detail::VerticesFor(type, count);
        if (n == 0 && count != 0)
            return Result::InvalidCall;
        if (count == 0)
            return Result::Ok;
        uint32_t stride;
        HResult r = detail::CheckVertices(layout_, stream_, start, n, &stride);
        if (Failed(r))
            return r;
        if (lost_ || !Current())
            return Result::Ok;
        const uint8_t* start0 = stream_.buffer->Core().Data() + stream_.offset;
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
        uint64_t vertices = (stream_.buffer->Core().Length() - stream_.offset) / stride;
        Prepare(type, start0, baseVertex, stride, vertices);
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
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        argb.resize(rows.size());
        for (int y = 0; y < h; ++y)
            std::memcpy(&argb[size_t(y) * w], &rows[size_t(h - 1 - y) * w], size_t(w) * 4);
        width = w;
        height = h;
        return Result::Ok;
    }

    // Resolves the back buffer and switches the window between full screen and windowed.
    static HResult ApplyPresentParameters(SDL_Window* window, PresentParameters& pp)
    {
        if (pp.BackBufferCount > 3)
        {
            pp.BackBufferCount = 3;
            return Result::InvalidCall;
        }
        if (pp.BackBufferCount == 0)
            pp.BackBufferCount = 1;
        if (pp.Windowed)
        {
            int w = 0, h = 0;
            if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
            {
                SDL_SetWindowFullscreen(window, 0);
                if (s_windowedW > 0 && s_windowedH > 0)
                    SDL_SetWindowSize(window, s_windowedW, s_windowedH); // without a window manager
                WaitForDrawable(window, s_windowedW, s_windowedH);
            }
            SDL_GL_GetDrawableSize(window, &w, &h);
            if (pp.BackBufferWidth == 0)
                pp.BackBufferWidth = static_cast<uint32_t>(std::max(w, 1));
            if (pp.BackBufferHeight == 0)
                pp.BackBufferHeight = static_cast<uint32_t>(std::max(h, 1));
            if (pp.BackBufferFormat == Format::Unknown)
            {
                SDL_DisplayMode desktop;
                int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
                pp.BackBufferFormat = SDL_GetDesktopDisplayMode(display, &desktop) == 0 &&
                                              SDL_BITSPERPIXEL(desktop.format) == 16
                                          ? Format::R5G6B5
                                          : Format::X8R8G8B8;
            }
        }
        else if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0)
            return Result::InvalidCall;
        if (pp.BackBufferFormat != Format::X8R8G8B8 && pp.BackBufferFormat != Format::A8R8G8B8 &&
            pp.BackBufferFormat != Format::R5G6B5)
            return Result::InvalidCall;
        if (pp.BackBufferWidth > 16384 || pp.BackBufferHeight > 16384)
            return Result::InvalidCall;
        if (!pp.Windowed)
        {
            SDL_DisplayMode mode{};
            mode.format =
                pp.BackBufferFormat == Format::R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
            mode.w = static_cast<int>(pp.BackBufferWidth);
            mode.h = static_cast<int>(pp.BackBufferHeight);
            mode.refresh_rate = static_cast<int>(pp.FullScreen_RefreshRateInHz);
            if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
                SDL_GL_GetDrawableSize(window, &s_windowedW, &s_windowedH);
            if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
                return Result::NotAvailable;
            WaitForDrawable(window, mode.w, mode.h);
        }
        // Immediate presents without waiting; every other interval waits for the display.
        SDL_GL_SetSwapInterval(pp.PresentationInterval == PresentInterval::Immediate ? 0 : 1);
        return Result::Ok;
    }

private:
    // The window system changes the size after the call; the back buffer must see the new one.
    // Bounded: a window manager may refuse the size, and then the viewport is scaled instead.
    static void WaitForDrawable(SDL_Window* window, int w, int h)
    {
        for (int i = 0; i < 100; ++i)
        {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(window, &dw, &dh);
            if (w <= 0 || h <= 0 || (dw == w && dh == h))
                return;
            SDL_PumpEvents(); // events stay queued for the window layer
            SDL_Delay(5);
        }
    }

    ~GlDevice() override
    {
        wnd::RemoveFocusListener(&GlDevice::OnFocus, this);
        bool current = Current();
        Unbind();
        for (CpuResource* r : resources_)
        {
            // A texture can outlive its device: its texels come back from the driver first.
            if (auto* t = dynamic_cast<CpuTexture*>(r); t && t->TexelsDropped())
            {
                if (current && t->glName)
                    ReadBack(*t);
                else
                    t->RestoreTexels();
            }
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
            if (!params_.Windowed)
                SDL_SetWindowFullscreen(window_, 0);
            SDL_GL_MakeCurrent(window_, nullptr);
        }
        SDL_GL_DeleteContext(context_);
        s_deviceAlive = false;
    }

    static void OnFocus(void* user, bool focused)
    {
        auto* self = static_cast<GlDevice*>(user);
        if (!focused && !self->params_.Windowed)
            self->lost_ = true; // a full-screen device loses its surfaces with the focus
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
        if (st_.lights.size() > index)
            return;
        // A light enabled before it was set is Direct3D's default: white, along +z.
        Light def{};
        def.Type = LightType::Directional;
        def.Diffuse = {1, 1, 1, 0};
        def.Direction = {0, 0, 1};
        st_.lights.resize(index + 1, def);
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
        st_.SetDefaults(params_.BackBufferWidth, params_.BackBufferHeight,
                        params_.EnableAutoDepthStencil != 0);
        layout_ = detail::DecodeFvf(0);
        inScene_ = false;
        glFrontFace(GL_CW);
        glShadeModel(GL_SMOOTH);
        glHint(GL_FOG_HINT, GL_NICEST);
        glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDisable(GL_DITHER);
        dirty_ = DirtyAll;
    }

    void Scissor(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        float sx, sy;
        int dh = Scale(&sx, &sy);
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
        GLint x = GLint(vp.X * sx), y = GLint(dh - (vp.Y + vp.Height) * sy);
        glViewport(x, y, GLsizei(vp.Width * sx), GLsizei(vp.Height * sy));
        glDepthRange(vp.MinZ, vp.MaxZ);
    }

    void ApplyTransforms()
    {
        if (!(dirty_ & DirtyTransform))
            return;
        dirty_ &= ~DirtyTransform;
        // Direct3D's matrices are row-major for row vectors: as GL's column-major arrays they are
        // already the transposes GL needs, and V·W applies the world first.
        const Viewport& vp = st_.viewport;
        GLfloat remap[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        // Half a pixel right and down puts pixel centres on integer coordinates. A hair less than
        // half, so that an edge on a row of centres keeps Direct3D's top-left fill rule in GL's
        // bottom-up window: a quad from -1 to 1 covers the top row too.
        const float half = 0.5f - 1.0f / 64.0f;
        remap[12] = 2.0f * half / float(vp.Width);
        remap[13] = -2.0f * half / float(vp.Height);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(remap);
        glMultMatrixf(&st_.projection._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&st_.view._11);
        glMultMatrixf(&st_.world._11);
    }

    void ApplyLights()
    {
        if (!(dirty_ & DirtyLights))
            return;
        dirty_ &= ~DirtyLights;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(&st_.view._11);
        for (int i = 0; i < detail::MaxLights; ++i)
        {
            GLenum id = GL_LIGHT0 + i;
            if (size_t(i) >= st_.lights.size() || !st_.lightOn[i])
            {
                glDisable(id);
                continue;
            }
            const Light& l = st_.lights[i];
            glEnable(id);
            glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(id, GL_SPECULAR, &l.Specular.r);
            glLightfv(id, GL_AMBIENT, &l.Ambient.r);
            if (l.Type == LightType::Directional)
            {
                GLfloat toLight[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
                glLightfv(id, GL_POSITION, toLight);
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
                continue;
            }
            GLfloat pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(id, GL_POSITION, pos);
            glLightf(id, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
            if (l.Type == LightType::Spot)
            {
                GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                glLightfv(id, GL_SPOT_DIRECTION, dir);
                float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
                glLightf(id, GL_SPOT_CUTOFF, cutoff);
                glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
            }
            else
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        }
        glPopMatrix();
    }

    void ApplyRenderStates()
    {
        const uint32_t* rs = st_.render;
        if (dirty_ & DirtyDepth)
        {
            if (rs[RenderState::ZEnable] && params_.EnableAutoDepthStencil)
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            glDepthFunc(GlCmp(rs[RenderState::ZFunc]));
            glDepthMask(rs[RenderState::ZWriteEnable] ? GL_TRUE : GL_FALSE);
        }
        if (dirty_ & DirtyBlend)
        {
            if (rs[RenderState::AlphaBlendEnable])
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            glBlendFunc(GlBlend(rs[RenderState::SrcBlend]), GlBlend(rs[RenderState::DestBlend]));
        }
        if (dirty_ & DirtyAlphaTest)
        {
            if (rs[RenderState::AlphaTestEnable])
                glEnable(GL_ALPHA_TEST);
            else
                glDisable(GL_ALPHA_TEST);
            glAlphaFunc(GlCmp(rs[RenderState::AlphaFunc]), (rs[RenderState::AlphaRef] & 0xFF) / 255.0f);
        }
        if (dirty_ & DirtyCull)
        {
            // Front faces are clockwise; Ccw culls the counter-clockwise (back) ones.
            uint32_t cull = rs[RenderState::CullMode];
            if (cull == Cull::Cw || cull == Cull::Ccw)
            {
                glEnable(GL_CULL_FACE);
                glCullFace(cull == Cull::Ccw ? GL_BACK : GL_FRONT);
            }
            else
                glDisable(GL_CULL_FACE);
        }
        if (dirty_ & DirtyFog)
        {
            uint32_t mode = FogMode();
            if (mode != Fog::None)
            {
                glEnable(GL_FOG);
                glFogi(GL_FOG_MODE, mode == Fog::Linear ? GL_LINEAR : mode == Fog::Exp ? GL_EXP : GL_EXP2);
                glFogf(GL_FOG_START, AsFloat(rs[RenderState::FogStart]));
                glFogf(GL_FOG_END, AsFloat(rs[RenderState::FogEnd]));
                glFogf(GL_FOG_DENSITY, AsFloat(rs[RenderState::FogDensity]));
                float c[4];
                ColorToFloats(rs[RenderState::FogColor], c);
                glFogfv(GL_FOG_COLOR, c);
            }
            else
                glDisable(GL_FOG);
        }
        dirty_ &= ~(DirtyDepth | DirtyBlend | DirtyAlphaTest | DirtyCull | DirtyFog);
    }

    // The fog that applies: table fog wins over vertex fog; none while fog is off.
    uint32_t FogMode() const
    {
        const uint32_t* rs = st_.render;
        if (!rs[RenderState::FogEnable])
            return Fog::None;
        uint32_t table = rs[RenderState::FogTableMode];
        uint32_t mode = table != Fog::None ? table : rs[RenderState::FogVertexMode];
        return mode <= Fog::Linear ? mode : Fog::None;
    }

    // Lighting, global ambient, material and where diffuse and ambient come from.
    void ApplyLighting(bool points)
    {
        uint32_t key = points ? 1u : 0u;
        if (!(dirty_ & DirtyLighting) && key == lightingKey_)
            return;
        dirty_ &= ~DirtyLighting;
        lightingKey_ = key;
        const uint32_t* rs = st_.render;
        bool lit = rs[RenderState::Lighting] != 0;
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        if (rs[RenderState::NormalizeNormals])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
        float ambient[4];
        ColorToFloats(rs[RenderState::Ambient], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

        glDisable(GL_COLOR_MATERIAL);
        const Material& m = st_.material;
        static const GLfloat none[4] = {0, 0, 0, 0};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rs[RenderState::SpecularEnable] ? &m.Specular.r : none);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));

        // Vertex colour 1 feeds the material colours whose source asks for it (diffuse by default).
        if (lit && !points && rs[RenderState::ColorVertex] && layout_.diffuse >= 0)
        {
            bool diffuse = rs[RenderState::DiffuseMaterialSource] == 1;
            bool amb = rs[RenderState::AmbientMaterialSource] == 1;
            if (diffuse || amb)
            {
                glColorMaterial(GL_FRONT_AND_BACK, diffuse && amb ? GL_AMBIENT_AND_DIFFUSE
                                                   : diffuse      ? GL_DIFFUSE
                                                                  : GL_AMBIENT);
                glEnable(GL_COLOR_MATERIAL);
            }
        }
    }

    // Binds the stage's texture (uploading it when it changed) with the stage's sampler values.
    bool BindStageTexture(int stage)
    {
        CpuTexture* t = textures_[stage];
        if (!t)
        {
            glBindTexture(GL_TEXTURE_2D, white_);
            return false;
        }
        if (!t->glName)
        {
            glGenTextures(1, &t->glName);
            t->dirty = true;
            for (uint32_t& v : t->glSampler)
                v = ~0u;
        }
        glBindTexture(GL_TEXTURE_2D, t->glName);
        if (t->dirty)
        {
            Upload(*t);
            t->dirty = false;
            // The driver holds the managed texture now; a lock reads it back (OnTextureLocking).
            // Its R5G6B5 storage (GL_RGB5) keeps five bits of green, so that format keeps its copy.
            if (t->PoolOf() == Pool::Managed && t->FormatOf() != Format::R5G6B5)
                t->DropTexels();
        }
        const uint32_t* s = st_.sampler[stage].value;
        uint32_t want[4] = {s[SamplerState::AddressU], s[SamplerState::AddressV], s[SamplerState::MagFilter],
                            s[SamplerState::MinFilter]};
        if (want[0] != t->glSampler[0])
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GlAddress(want[0]));
        if (want[1] != t->glSampler[1])
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GlAddress(want[1]));
        // One level only, so the mip filter has nothing to choose from.
        if (want[2] != t->glSampler[2])
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                            want[2] >= TexFilter::Linear ? GL_LINEAR : GL_NEAREST);
        if (want[3] != t->glSampler[3])
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            want[3] >= TexFilter::Linear ? GL_LINEAR : GL_NEAREST);
        std::memcpy(t->glSampler, want, sizeof want);
        return true;
    }

    struct GlTexelFormat
    {
        GLint internal = GL_RGBA8;
        GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
    };

    static GlTexelFormat TexelFormat(const CpuTexture& t)
    {
        GlTexelFormat f;
        GLint& internal = f.internal;
        GLenum& format = f.format;
        GLenum& type = f.type;
        switch (t.FormatOf())
        {
        case Format::X8R8G8B8:
            internal = GL_RGB8;
            break;
        case Format::R5G6B5:
            internal = GL_RGB5;
            format = GL_RGB;
            type = GL_UNSIGNED_SHORT_5_6_5;
            break;
        case Format::X1R5G5B5:
            internal = GL_RGB5;
            type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
            break;
        case Format::A1R5G5B5:
            internal = GL_RGB5_A1;
            type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
            break;
        case Format::A4R4G4B4:
            internal = GL_RGBA4;
            type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
            break;
        default:
            break;
        }
        return f;
    }

    static void Upload(const CpuTexture& t)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (t.FormatOf() == Format::Dxt1)
        {
            // The RGBA variant: Direct3D's three-colour blocks give index 3 as transparent black.
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GLsizei(t.Width()),
                                   GLsizei(t.Height()), 0, GLsizei(t.TexelsSize()), t.Texels());
            return;
        }
        const GlTexelFormat f = TexelFormat(t);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, GLsizei(t.Width()), GLsizei(t.Height()), 0, f.format,
                     f.type, t.Texels());
    }

    // The uploaded level back into the texture's own copy, in the layout it was uploaded from.
    static void ReadBack(CpuTexture& t)
    {
        const GlTexelFormat f = TexelFormat(t);
        uint8_t* texels = t.RestoreTexels();
        if (!t.glName)
            return;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, t.glName);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (t.FormatOf() != Format::Dxt1)
            glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, texels);
        else
        {
            // The driver writes as many bytes as it holds: only the level's own size is taken.
            GLint held = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &held);
            if (held > 0 && size_t(held) == t.TexelsSize())
                glGetCompressedTexImage(GL_TEXTURE_2D, 0, texels);
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    }

    // The texture stages as GL combiners. A disabled stage ends the cascade.
    void ApplyStages()
    {
        bool anyDirtyTexture = false;
        for (int i = 0; i < units_; ++i)
            if (textures_[i] && (textures_[i]->dirty || !textures_[i]->glName))
                anyDirtyTexture = true;
        if (!(dirty_ & DirtyStages) && !anyDirtyTexture)
            return;
        dirty_ &= ~DirtyStages;
        float factor[4];
        ColorToFloats(st_.render[RenderState::TextureFactor], factor);
        bool on = true;
        activeUnits_ = units_;
        for (int i = 0; i < units_; ++i)
        {
            const uint32_t* s = st_.stage[i].value;
            if (on && s[TextureStageState::ColorOp] == TextureOp::Disable)
            {
                on = false;
                activeUnits_ = i;
            }
            if (!on)
            {
                if (unitOn_[i])
                {
                    glActiveTexture(GL_TEXTURE0 + i);
                    glDisable(GL_TEXTURE_2D);
                    unitOn_[i] = false;
                }
                continue;
            }
            glActiveTexture(GL_TEXTURE0 + i);
            glEnable(GL_TEXTURE_2D);
            unitOn_[i] = true;
            bool hasTexture = BindStageTexture(i);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            SetCombiner(false, s[TextureStageState::ColorOp], s[TextureStageState::ColorArg1],
                        s[TextureStageState::ColorArg2], hasTexture);
            uint32_t alphaOp = s[TextureStageState::AlphaOp];
            if (!hasTexture || alphaOp == TextureOp::Disable)
                SetCombiner(true, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Current,
                            hasTexture);
            else
                SetCombiner(true, alphaOp, s[TextureStageState::AlphaArg1], s[TextureStageState::AlphaArg2],
                            hasTexture);
        }
        glActiveTexture(GL_TEXTURE0);
    }

    static void SetCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2, bool hasTexture)
    {
        const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                               alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                               alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
        const GLenum opd[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                               alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                               alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
        GLenum mode = GL_MODULATE;
        float scale = 1.0f;
        uint32_t a0 = arg1, a1 = arg2;
        bool third = false;
        GLenum thirdSource = GL_PRIMARY_COLOR;
        switch (op)
        {
        case TextureOp::SelectArg1:
            mode = GL_REPLACE;
            break;
        case TextureOp::SelectArg2:
            mode = GL_REPLACE;
            a0 = arg2;
            break;
        case TextureOp::Modulate2X:
            scale = 2.0f;
            break;
        case TextureOp::Modulate4X:
            scale = 4.0f;
            break;
        case TextureOp::Add:
            mode = GL_ADD;
            break;
        case TextureOp::AddSigned:
            mode = GL_ADD_SIGNED;
            break;
        case TextureOp::Subtract:
            mode = GL_SUBTRACT;
            break;
        case TextureOp::BlendDiffuseAlpha:
        case TextureOp::BlendTextureAlpha:
            mode = GL_INTERPOLATE;
            third = true;
            thirdSource = op == TextureOp::BlendTextureAlpha && hasTexture ? GL_TEXTURE : GL_PRIMARY_COLOR;
            break;
        default:
            break; // Modulate, and everything this layer does not know
        }
        glTexEnvi(GL_TEXTURE_ENV, combine, mode);
        GLenum s, o;
        GlArg(a0, alpha, hasTexture, &s, &o);
        glTexEnvi(GL_TEXTURE_ENV, src[0], s);
        glTexEnvi(GL_TEXTURE_ENV, opd[0], o);
        GlArg(a1, alpha, hasTexture, &s, &o);
        glTexEnvi(GL_TEXTURE_ENV, src[1], s);
        glTexEnvi(GL_TEXTURE_ENV, opd[1], o);
        if (third)
        {
            glTexEnvi(GL_TEXTURE_ENV, src[2], thirdSource);
            glTexEnvi(GL_TEXTURE_ENV, opd[2], GL_SRC_ALPHA);
        }
        glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
    }

    // Client arrays for the stream whose vertex 0 is at `start`; index i of the draw reads vertex
    // baseVertex + i. vertexCount bounds what the colour copy converts.
    void SetArrays(const uint8_t* start, int32_t baseVertex, uint32_t stride, uint64_t vertexCount)
    {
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
            if (bgraColors_)
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + layout_.diffuse);
            else
            {
                // Entry j is the colour of vertex baseVertex + j, converted to R, G, B, A.
                int64_t count = int64_t(vertexCount) - baseVertex;
                colors_.assign(size_t(std::max<int64_t>(count, 0)), 0u);
                for (int64_t j = 0; j < count; ++j)
                {
                    int64_t v = j + baseVertex;
                    if (v < 0)
                        continue;
                    uint32_t c;
                    std::memcpy(&c, start + v * stride + layout_.diffuse, 4);
                    colors_[size_t(j)] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
                }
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
                glMultiTexCoord4f(GL_TEXTURE0 + i, 0.0f, 0.0f, 0.0f, 1.0f);
            }
            arrayOn_[i] = wanted;
        }
        glClientActiveTexture(GL_TEXTURE0);
    }

    void Prepare(uint32_t type, const uint8_t* start, int32_t baseVertex, uint32_t stride,
                 uint64_t vertexCount)
    {
        const uint8_t* base = start + int64_t(baseVertex) * stride;
        bool points = type == PrimitiveType::PointList && pointsOk_;
        ApplyViewport();
        ApplyTransforms();
        ApplyLights();
        ApplyRenderStates();
        ApplyLighting(points);
        ApplyStages();
        SetArrays(start, baseVertex, stride, vertexCount);
        if (points)
            UsePointProgram(base, stride);
    }

    void UsePointProgram(const uint8_t* base, uint32_t stride)
    {
        const PointProgram& p = points_;
        const uint32_t* rs = st_.render;
        glUseProgram(p.program);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glEnable(GL_POINT_SPRITE);
        bool hasSize = layout_.pointSize >= 0 && p.aSize >= 0;
        if (hasSize)
        {
            glEnableVertexAttribArray(GLuint(p.aSize));
            glVertexAttribPointer(GLuint(p.aSize), 1, GL_FLOAT, GL_FALSE, GLsizei(stride),
                                  base + layout_.pointSize);
        }
        glUniform1f(p.hasSize, hasSize ? 1.0f : 0.0f);
        glUniform1f(p.size, AsFloat(rs[RenderState::PointSize]));
        glUniform1i(p.scale, rs[RenderState::PointScaleEnable] ? 1 : 0);
        glUniform3f(p.scaleAbc, AsFloat(rs[RenderState::PointScaleA]), AsFloat(rs[RenderState::PointScaleB]),
                    AsFloat(rs[RenderState::PointScaleC]));
        float sx, sy;
        Scale(&sx, &sy);
        glUniform1f(p.viewportH, float(st_.viewport.Height) * sy);
        float lo = AsFloat(rs[RenderState::PointSizeMin]), hi = AsFloat(rs[RenderState::PointSizeMax]);
        hi = std::isfinite(hi) ? std::min(hi, MaxPointSize) : MaxPointSize;
        lo = std::isfinite(lo) ? std::clamp(lo, 0.0f, hi) : 0.0f;
        glUniform2f(p.clampRange, lo, hi);
        glUniform1i(p.lighting, rs[RenderState::Lighting] ? 1 : 0);
        glUniform1i(p.hasColor, layout_.diffuse >= 0 ? 1 : 0);
        glUniform1i(p.colorVertex, rs[RenderState::ColorVertex] ? 1 : 0);
        float on[8] = {};
        for (int i = 0; i < 8 && size_t(i) < st_.lightOn.size(); ++i)
            on[i] = st_.lightOn[i] ? 1.0f : 0.0f;
        glUniform1fv(p.lightOn, 8, on);
        const uint32_t* s0 = st_.stage[0].value;
        bool stageOn = s0[TextureStageState::ColorOp] != TextureOp::Disable;
        glUniform1i(p.tex, 0);
        glUniform1i(p.hasTex, stageOn && textures_[0] ? 1 : 0);
        glUniform1i(p.sprite, rs[RenderState::PointSpriteEnable] ? 1 : 0);
        glUniform1i(p.colorOp, stageOn ? int(s0[TextureStageState::ColorOp]) : 0);
        glUniform1i(p.colorArg1, int(s0[TextureStageState::ColorArg1]));
        glUniform1i(p.colorArg2, int(s0[TextureStageState::ColorArg2]));
        glUniform1i(p.alphaOp, int(s0[TextureStageState::AlphaOp]));
        glUniform1i(p.alphaArg1, int(s0[TextureStageState::AlphaArg1]));
        glUniform1i(p.alphaArg2, int(s0[TextureStageState::AlphaArg2]));
        glUniform1i(p.fog, int(FogMode()));
    }

    void Finish(uint32_t type)
    {
        if (type != PrimitiveType::PointList || !pointsOk_)
            return;
        if (points_.aSize >= 0)
            glDisableVertexAttribArray(GLuint(points_.aSize));
        glDisable(GL_POINT_SPRITE);
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glUseProgram(0);
    }

    uint32_t refs_ = 1;
    wnd::HWND hwnd_;
    SDL_Window* window_;
    SDL_GLContext context_;
    PresentParameters params_;
    bool bgraColors_;
    bool s3tc_; // the driver samples DXT1 blocks as they are
    int units_ = 1;
    int activeUnits_ = 1; // stages before the first disabled one
    bool unitOn_[detail::MaxStages] = {true, true, true, true, true, true, true, true}; // unknown: switch off
    bool arrayOn_[detail::MaxStages] = {true, true, true, true, true, true, true, true};
    GLuint white_ = 0;
    PointProgram points_;
    bool pointsOk_ = false;
    DeviceState st_;
    FvfLayout layout_;
    uint32_t dirty_ = DirtyAll;
    uint32_t lightingKey_ = ~0u;
    std::set<CpuResource*> resources_;
    CpuTexture* textures_[detail::MaxStages] = {};
    detail::StreamBinding stream_;
    CpuIndexBuffer* indices_ = nullptr;
    std::vector<uint32_t> colors_;
    bool lost_ = false;
    bool inScene_ = false;
};

// ---------------------------------------------------------------------------------------------
// The driver: SDL's displays as adapters
// ---------------------------------------------------------------------------------------------

class GlDriver final : public Driver
{
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    uint32_t GetAdapterCount() override { return uint32_t(std::max(SDL_GetNumVideoDisplays(), 0)); }

    HResult GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) override
    {
        if (adapter >= GetAdapterCount() || !id)
            return Result::InvalidCall;
        *id = AdapterIdentifier{};
        const char* name = SDL_GetDisplayName(int(adapter));
        std::snprintf(id->Description, sizeof id->Description, "OpenGL %s", name ? name : "display");
        std::snprintf(id->Driver, sizeof id->Driver, "pelora-gl");
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "DISPLAY%u", adapter + 1);
        return Result::Ok;
    }

    HResult GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps) override
    {
        if (adapter >= GetAdapterCount() || !caps)
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        *caps = Caps{};
        caps->DeviceType = DevType::Hal;
        caps->AdapterOrdinal = adapter;
        caps->RasterCaps = RasterCaps::ZTest | RasterCaps::FogTable | RasterCaps::FogVertex; // no w-buffer
        caps->MaxTextureWidth = MaxTextureSize;
        caps->MaxTextureHeight = MaxTextureSize;
        caps->MaxActiveLights = detail::MaxLights;
        caps->MaxTextureBlendStages = detail::MaxStages;
        caps->MaxSimultaneousTextures = detail::MaxStages;
        caps->MaxPrimitiveCount = 0xFFFFF;
        caps->MaxVertexIndex = 0xFFFF;
        caps->MaxStreams = 1;
        caps->MaxPointSize = MaxPointSize;
        return Result::Ok;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override
    {
        return uint32_t(Modes(adapter, format).size());
    }

    HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) override
    {
        std::vector<DisplayMode> modes = Modes(adapter, format);
        if (mode >= modes.size() || !out)
            return Result::InvalidCall;
        *out = modes[mode];
        return Result::Ok;
    }

    HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override
    {
        SDL_DisplayMode m;
        if (adapter >= GetAdapterCount() || !mode)
            return Result::InvalidCall;
        if (SDL_GetDesktopDisplayMode(int(adapter), &m) != 0)
            return Result::NotAvailable;
        *mode = DisplayMode{uint32_t(m.w), uint32_t(m.h), uint32_t(std::max(m.refresh_rate, 0)),
                            SDL_BITSPERPIXEL(m.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8};
        return Result::Ok;
    }

    HResult CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t back,
                            int32_t windowed) override
    {
        if (adapter >= GetAdapterCount())
            return Result::InvalidCall;
        if (type != DevType::Hal || (display != Format::X8R8G8B8 && display != Format::R5G6B5))
            return Result::NotAvailable;
        bool backOk = back == display || (display == Format::X8R8G8B8 && back == Format::A8R8G8B8) ||
                      (windowed && back == Format::Unknown);
        return backOk ? Result::Ok : Result::NotAvailable;
    }

    HResult CreateDevice(uint32_t adapter, uint32_t type, wnd::HWND focus, uint32_t, PresentParameters* pp,
                         Device** out) override
    {
        if (out)
            *out = nullptr;
        if (!out || !pp || adapter >= GetAdapterCount())
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        wnd::HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
        SDL_Window* window = wnd::GetSdlWindow(hwnd);
        if (!window)
            return Result::InvalidCall;
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) || s_deviceAlive)
            return Result::NotAvailable;

        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
        {
            std::fprintf(stderr, "gfx: no OpenGL context: %s\n", SDL_GetError());
            return Result::NotAvailable;
        }
        os::KeepLoadedLibraries(); // the context may have loaded more of the driver
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major * 10 + minor < 21)
        {
            SDL_GL_DeleteContext(context);
            return Result::NotAvailable;
        }
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        bool bgra = major * 10 + minor >= 32 || HasExtension(ext, "GL_EXT_vertex_array_bgra");
        bool s3tc = HasExtension(ext, "GL_EXT_texture_compression_s3tc");

        PresentParameters resolved = *pp;
        resolved.hDeviceWindow = hwnd;
        HResult r = GlDevice::ApplyPresentParameters(window, resolved);
        *pp = resolved;
        if (Failed(r))
        {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
            return r;
        }
        *out = new GlDevice(hwnd, window, context, resolved, bgra, s3tc);
        // The point program is the one program the device compiles, and it is built now: the
        // compiler's own tables (Mesa keeps every built-in function of the language, megabytes)
        // may go. Should anything compile later, the driver makes them again.
        if (major * 10 + minor >= 41 || HasExtension(ext, "GL_ARB_ES2_compatibility"))
            glReleaseShaderCompiler();
        return Result::Ok;
    }

private:
    ~GlDriver() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    std::vector<DisplayMode> Modes(uint32_t adapter, uint32_t format)
    {
        std::vector<DisplayMode> out;
        if (adapter >= GetAdapterCount() || (format != Format::X8R8G8B8 && format != Format::R5G6B5))
            return out;
        // Every SDL mode in both formats: GL draws either way.
        int n = SDL_GetNumDisplayModes(int(adapter));
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(int(adapter), i, &m) == 0 && m.w > 0 && m.h > 0)
                out.push_back(
                    DisplayMode{uint32_t(m.w), uint32_t(m.h), uint32_t(std::max(m.refresh_rate, 0)), format});
        }
        auto key = [](const DisplayMode& m) { return std::tuple(m.Width, m.Height, m.RefreshRate); };
        std::sort(out.begin(), out.end(),
                  [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
        out.erase(std::unique(out.begin(), out.end(),
                              [&](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); }),
                  out.end());
        return out;
    }

    uint32_t refs_ = 1;
};

} // namespace

namespace detail
{

Driver* CreateGlDriver()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    return new GlDriver;
}

} // namespace detail

void HideGlExtension(const char* name)
{
    s_hiddenExtension = name ? name : "";
}

HResult ReadBackBuffer(Device* device, std::vector<uint32_t>& argb, int& width, int& height)
{
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (!gl)
        return Result::NotAvailable;
    return gl->Read(argb, width, height);
}

} // namespace gfx
