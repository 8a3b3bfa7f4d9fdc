// Direct3D's render states, transforms, lights and material handed to GL's fixed function, with
// what GL does otherwise made up for (see GlDevice.cpp's list).

#include "platform/gfx/gl/GlRenderStates.h"

#include <algorithm> // Required for: std::clamp

namespace gfx::gl
{

namespace
{

// Maps a Direct3D blend factor to GL's. Any value not listed falls back to GL_ONE, so an unknown
// source or destination factor passes that side through unscaled.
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

// Any comparison not listed, an "always" comparison among them, gives GL_ALWAYS. An unknown depth
// or alpha function therefore lets every fragment through.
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

} // namespace

// Every type not listed becomes a triangle fan. That includes values that are not primitive types
// at all.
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

void SetTransforms(const detail::DeviceState& st)
{
    // Direct3D's matrices are row-major for row vectors: as GL's column-major arrays they are
    // already the transposes GL needs, and V·W applies the world first.
    const Viewport& vp = st.viewport;
    // Column-major: the last two columns make z' = 2z - w. This stretches Direct3D's clip depth
    // range [0, w] to GL's [-w, w]. For example, z = 0 gives -w, and z = w gives w. Entries 12 and
    // 13 are the x and y translation column, so they shift by that much NDC times w.
    GLfloat remap[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    // Half a pixel right and down puts pixel centres on integer coordinates. A hair less than
    // half, so that an edge on a row of centres keeps Direct3D's top-left fill rule in GL's
    // bottom-up window: a quad from -1 to 1 covers the top row too.
    const float half = 0.5f - 1.0f / 64.0f;
    // One pixel is 2/Width in NDC. With Width 640, half = 0.484375, so x moves 0.96875/640 ≈
    // 0.00151 NDC, about 0.484 pixel. The negative y moves down because GL's y grows upwards.
    remap[12] = 2.0f * half / float(vp.Width);
    remap[13] = -2.0f * half / float(vp.Height);
    glMatrixMode(GL_PROJECTION);
    // The remap is loaded first and the projection multiplied after it. GL applies the right-hand
    // matrix to the vertex first, so the projection runs before the remap.
    glLoadMatrixf(remap);
    glMultMatrixf(&st.projection._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&st.view._11);
    glMultMatrixf(&st.world._11);
}

void SetLights(const detail::DeviceState& st)
{
    // GL turns a light's position and direction into eye space by the modelview current when
    // glLight is called. Loading the view alone puts the state's world-space lights there. The
    // push and pop keep the V·W matrix that SetTransforms left.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(&st.view._11);
    for (int i = 0; i < detail::MaxLights; ++i)
    {
        GLenum id = GL_LIGHT0 + i;
        // Slots past the lights ever set, and lights turned off, are disabled. Otherwise a GL
        // light from an earlier draw would stay on.
        if (size_t(i) >= st.lights.size() || !st.lightOn[i])
        {
            glDisable(id);
            continue;
        }
        const Light& l = st.lights[i];
        glEnable(id);
        glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
        glLightfv(id, GL_SPECULAR, &l.Specular.r);
        glLightfv(id, GL_AMBIENT, &l.Ambient.r);
        if (l.Type == LightType::Directional)
        {
            // Direction is where the light travels, but GL's w = 0 position points towards the
            // light, hence the negation. Cutoff and attenuation are reset because this GL light
            // may keep a spot or point light's settings from before.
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
            // Phi is the full cone angle in radians, while GL wants the half angle in degrees, at
            // most 90. For example, Phi = 1.5708 gives 0.7854 × 57.29578 = 45°. Falloff goes to
            // GL's 0..128 exponent range.
            float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
            glLightf(id, GL_SPOT_CUTOFF, cutoff);
            glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        }
        else
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    }
    glPopMatrix();
}

void SetDepth(const detail::DeviceState& st, bool depthBuffer)
{
    const uint32_t* rs = st.render;
    // Without a depth buffer the test stays off whatever ZEnable says. Function and mask are still
    // set, so they are right once the test turns on.
    if (rs[RenderState::ZEnable] && depthBuffer)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(GlCmp(rs[RenderState::ZFunc]));
    glDepthMask(rs[RenderState::ZWriteEnable] ? GL_TRUE : GL_FALSE);
}

void SetBlend(const detail::DeviceState& st)
{
    const uint32_t* rs = st.render;
    if (rs[RenderState::AlphaBlendEnable])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // The factors are set even while blending is off.
    glBlendFunc(GlBlend(rs[RenderState::SrcBlend]), GlBlend(rs[RenderState::DestBlend]));
}

void SetAlphaTest(const detail::DeviceState& st)
{
    const uint32_t* rs = st.render;
    if (rs[RenderState::AlphaTestEnable])
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    // Only the low byte of AlphaRef counts, scaled to 0..1. For example, 0x180 keeps 0x80, which
    // gives 128/255 ≈ 0.502.
    glAlphaFunc(GlCmp(rs[RenderState::AlphaFunc]), (rs[RenderState::AlphaRef] & 0xFF) / 255.0f);
}

void SetCull(const detail::DeviceState& st)
{
    // Front faces are clockwise; Ccw culls the counter-clockwise (back) ones.
    uint32_t cull = st.render[RenderState::CullMode];
    // Every other cull mode, none included, turns culling off.
    if (cull == Cull::Cw || cull == Cull::Ccw)
    {
        glEnable(GL_CULL_FACE);
        glCullFace(cull == Cull::Ccw ? GL_BACK : GL_FRONT);
    }
    else
        glDisable(GL_CULL_FACE);
}

void SetFog(const detail::DeviceState& st)
{
    const uint32_t* rs = st.render;
    uint32_t mode = FogMode(st);
    if (mode != Fog::None)
    {
        glEnable(GL_FOG);
        // FogMode returns only None, Linear, Exp or Exp2 here, so the last branch is Exp2.
        glFogi(GL_FOG_MODE, mode == Fog::Linear ? GL_LINEAR : mode == Fog::Exp ? GL_EXP : GL_EXP2);
        // Start, end and density are floats kept as bit patterns in the render states. All three
        // are set whatever the mode, and GL reads only those its mode uses.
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

uint32_t FogMode(const detail::DeviceState& st)
{
    const uint32_t* rs = st.render;
    if (!rs[RenderState::FogEnable])
        return Fog::None;
    uint32_t table = rs[RenderState::FogTableMode];
    // Table fog wins whenever it names a mode. For example, table None with vertex Exp gives Exp.
    uint32_t mode = table != Fog::None ? table : rs[RenderState::FogVertexMode];
    // A mode above Linear is not a fog mode and turns fog off.
    return mode <= Fog::Linear ? mode : Fog::None;
}

void SetLighting(const detail::DeviceState& st, const detail::FvfLayout& layout, bool points)
{
    const uint32_t* rs = st.render;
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

    // Colour tracking is off while the state's material is loaded. It is turned on again below
    // only when the vertex colour is meant to feed it.
    glDisable(GL_COLOR_MATERIAL);
    const Material& m = st.material;
    static const GLfloat none[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    // With SpecularEnable off the material has no specular colour, so lit vertices get no
    // highlight.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, rs[RenderState::SpecularEnable] ? &m.Specular.r : none);
    // GL accepts shininess only in 0..128.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));

    // Vertex colour 1 feeds the material colours whose source asks for it (diffuse by default).
    if (lit && !points && rs[RenderState::ColorVertex] && layout.diffuse >= 0)
    {
        // A material source of 1 means vertex colour 1. Any other source keeps the material's own
        // colour.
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

} // namespace gfx::gl
