// The point-sprite program: point lists with a size per vertex or from the point states, scaled by
// distance, textured across each point, lit, with stage 0 and fog as fixed function applies them.

#include "platform/gfx/gl/GlPoints.h"

#include <algorithm> // Required for: std::min, std::clamp
#include <cmath>     // Required for: std::isfinite
#include <cstdio>    // Required for: fprintf

#include "platform/gfx/gl/GlRenderStates.h" // Required for: FogMode

namespace gfx::gl
{

namespace
{

// Eye-space position first, then the size: aSize per vertex when uHasSize is set, else uSize. With
// scaling on, it becomes uViewportH * s * sqrt(1 / (A + B*d + C*d*d)) for eye distance d; for
// example, s 2, height 600, A 1, B 0, C 0 gives 1200, which is then clamped to uClamp. A
// non-positive q goes straight to the maximum. Lighting adds only emission and ambient terms, with
// each light's ambient weighted by uLightOn, and keeps only the diffuse alpha.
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

// Arg's low four bits pick the texel (2), the stage constant (3) or the interpolated color (any
// other value); the 32 bit replaces it with its alpha, then the 16 bit with one minus it. Op maps
// 2 to 7 to first argument, second argument, product, product times 2 or 4, and saturated sum; any
// other op yields the plain color. Fog mode 3 is linear over start to end, 1 is exponential, and
// any other nonzero mode is squared exponential, all on absolute eye depth.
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

// Returns the shader name, or 0 after printing the info log and deleting the shader; callers test
// for 0.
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
        // Passing one byte less than the buffer leaves the zeroed last byte in place, so the log
        // stays terminated.
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "gfx: point shader: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Compiles both stages, links them and caches every location; on any failure, program is 0 and
// false is returned.
bool PointProgram::Build()
{
    GLuint vs = Compile(GL_VERTEX_SHADER, kPointVs);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kPointFs);
    // GL ignores deleting name 0, so both deletes are fine whichever compile failed.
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
    // Attached shaders live on with the program, so their names can go right after linking.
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
    // A name the linker dropped gets -1; glUniform on -1 does nothing, and Use checks aSize before
    // enabling its array.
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

// Binds the program and loads every uniform from the render and stage-0 states for one point draw.
// The program, program point size and sprite state stay on, so Stop must follow the draw.
void PointProgram::Use(const detail::DeviceState& st, const detail::FvfLayout& layout, const uint8_t* base,
                       uint32_t stride, float viewportHeight, bool hasTexture) const
{
    const PointProgram& p = *this;
    const uint32_t* rs = st.render;
    glUseProgram(p.program);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    // The size attribute is fed only when the layout carries one and the program kept aSize; it is
    // read at base plus the layout offset, stepping by stride.
    bool hasSize = layout.pointSize >= 0 && p.aSize >= 0;
    if (hasSize)
    {
        glEnableVertexAttribArray(GLuint(p.aSize));
        glVertexAttribPointer(GLuint(p.aSize), 1, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              base + layout.pointSize);
    }
    glUniform1f(p.hasSize, hasSize ? 1.0f : 0.0f);
    glUniform1f(p.size, AsFloat(rs[RenderState::PointSize]));
    glUniform1i(p.scale, rs[RenderState::PointScaleEnable] ? 1 : 0);
    glUniform3f(p.scaleAbc, AsFloat(rs[RenderState::PointScaleA]), AsFloat(rs[RenderState::PointScaleB]),
                AsFloat(rs[RenderState::PointScaleC]));
    glUniform1f(p.viewportH, viewportHeight);
    // A non-finite max becomes MaxPointSize and the min is held within 0 to max. For example, min
    // 5 with max 3 gives 3, so the shader's clamp gets lo <= hi.
    float lo = AsFloat(rs[RenderState::PointSizeMin]), hi = AsFloat(rs[RenderState::PointSizeMax]);
    hi = std::isfinite(hi) ? std::min(hi, MaxPointSize) : MaxPointSize;
    lo = std::isfinite(lo) ? std::clamp(lo, 0.0f, hi) : 0.0f;
    glUniform2f(p.clampRange, lo, hi);
    glUniform1i(p.lighting, rs[RenderState::Lighting] ? 1 : 0);
    glUniform1i(p.hasColor, layout.diffuse >= 0 ? 1 : 0);
    glUniform1i(p.colorVertex, rs[RenderState::ColorVertex] ? 1 : 0);
    // Zeroed, so lights past the end of st.lightOn add no ambient.
    float on[8] = {};
    for (int i = 0; i < 8 && size_t(i) < st.lightOn.size(); ++i)
        on[i] = st.lightOn[i] ? 1.0f : 0.0f;
    glUniform1fv(p.lightOn, 8, on);
    const uint32_t* s0 = st.stage[0].value;
    // A disabled stage 0 sends op 0, which the fragment shader turns into the plain color, and
    // turns off sampling.
    bool stageOn = s0[TextureStageState::ColorOp] != TextureOp::Disable;
    glUniform1i(p.tex, 0);
    glUniform1i(p.hasTex, stageOn && hasTexture ? 1 : 0);
    glUniform1i(p.sprite, rs[RenderState::PointSpriteEnable] ? 1 : 0);
    glUniform1i(p.colorOp, stageOn ? int(s0[TextureStageState::ColorOp]) : 0);
    glUniform1i(p.colorArg1, int(s0[TextureStageState::ColorArg1]));
    glUniform1i(p.colorArg2, int(s0[TextureStageState::ColorArg2]));
    glUniform1i(p.alphaOp, int(s0[TextureStageState::AlphaOp]));
    glUniform1i(p.alphaArg1, int(s0[TextureStageState::AlphaArg1]));
    glUniform1i(p.alphaArg2, int(s0[TextureStageState::AlphaArg2]));
    // The fragment shader treats 0 as no fog.
    glUniform1i(p.fog, int(FogMode(st)));
}

// Undoes Use; aSize's array is disabled whenever the program has it, fed or not.
void PointProgram::Stop() const
{
    if (aSize >= 0)
        glDisableVertexAttribArray(GLuint(aSize));
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glUseProgram(0);
}

} // namespace gfx::gl
