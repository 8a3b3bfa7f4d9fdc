// The texture stages as GL's texture-environment combiners: each stage's colour and alpha
// operations and arguments, the texture factor as the constant colour.

#include "platform/gfx/gl/GlCombiners.h"

#include "platform/gfx/gl/GlTextures.h" // Required for: BindTexture

namespace gfx::gl
{

using detail::CpuTexture;

namespace
{

// A combiner source and operand for a stage argument.
void GlArg(uint32_t arg, bool alpha, bool hasTexture, GLenum* source, GLenum* operand)
{
    // Maps the argument's selector bits to a combiner source; the Complement and AlphaReplicate
    // flag bits are read after the switch, from the full argument.
    switch (arg & TextureArg::SelectMask)
    {
    // Diffuse and specular both read the primary colour, which is the vertex colour or the lit
    // colour.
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
    // Current, and any selector not listed, takes the previous stage's result.
    default:
        *source = GL_PREVIOUS;
        break;
    }
    bool complement = (arg & TextureArg::Complement) != 0;
    // The alpha channel needs alpha operands. AlphaReplicate on a colour argument gets the same
    // alpha operands, which spreads the source's alpha over R, G and B.
    if (alpha || (arg & TextureArg::AlphaReplicate))
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Programs one channel, RGB or alpha, of the combiner on the currently active unit. `op` chooses
// the mode and scale, and which arguments feed source slots 0 to 2.
void SetCombiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2, bool hasTexture)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                           alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                           alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
    const GLenum opd[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                           alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                           alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
    // These defaults are Modulate: arg1 times arg2 at scale 1.
    GLenum mode = GL_MODULATE;
    float scale = 1.0f;
    // a0 and a1 feed source slots 0 and 1. SelectArg2 moves arg2 into slot 0 because GL_REPLACE
    // reads only source 0.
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
    // Modulate2X and 4X keep GL_MODULATE and scale the result instead. For example, 0.5 × 0.5 at
    // 4X gives 1.0, and GL clamps anything higher.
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
    // GL_INTERPOLATE computes src0·src2 + src1·(1 − src2), with source 2's alpha as the weight.
    // BlendTextureAlpha without a texture takes the weight from the primary colour instead.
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
    // Only the interpolate mode reads a third source, so slot 2 is set just for the blend ops.
    if (third)
    {
        glTexEnvi(GL_TEXTURE_ENV, src[2], thirdSource);
        glTexEnvi(GL_TEXTURE_ENV, opd[2], GL_SRC_ALPHA);
    }
    // The scale is written on every call so that a 2X or 4X from an earlier setting does not stay
    // on this unit.
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

// Client arrays for the stream whose vertex 0 is at `start`; index i of the draw reads vertex

} // namespace

// Walks the units in order. The texture factor is converted once and given to each enabled unit,
// because the env colour is held per unit.
int ApplyStages(const detail::DeviceState& st, CpuTexture* const textures[], int units, bool unitOn[],
                GLuint white, const Features& features)
{
    float factor[4];
    ColorToFloats(st.render[RenderState::TextureFactor], factor);
    // Once the first disabled colour op turns `on` false, it stays false. Every later unit is then
    // switched off even if its own colour op is enabled.
    bool on = true;
    int activeUnits = units;
    for (int i = 0; i < units; ++i)
    {
        const uint32_t* s = st.stage[i].value;
        if (on && s[TextureStageState::ColorOp] == TextureOp::Disable)
        {
            on = false;
            activeUnits = i;
        }
        if (!on)
        {
            // glDisable is called only when unitOn says the unit is on. Since the device starts
            // with every flag true, the first pass switches off every unused unit.
            if (unitOn[i])
            {
                glActiveTexture(GL_TEXTURE0 + i);
                glDisable(GL_TEXTURE_2D);
                unitOn[i] = false;
            }
            continue;
        }
        // The unit must be made active before the enable, the bind and the glTexEnv calls, because
        // each of these acts on the active unit.
        glActiveTexture(GL_TEXTURE0 + i);
        glEnable(GL_TEXTURE_2D);
        unitOn[i] = true;
        bool hasTexture = textures[i] != nullptr;
        if (hasTexture)
            BindTexture(*textures[i], st.sampler[i], features);
        else
            glBindTexture(GL_TEXTURE_2D, white);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        SetCombiner(false, s[TextureStageState::ColorOp], s[TextureStageState::ColorArg1],
                    s[TextureStageState::ColorArg2], hasTexture);
        uint32_t alphaOp = s[TextureStageState::AlphaOp];
        // Without a texture, or with the alpha op disabled, the alpha channel passes Current
        // through unchanged.
        if (!hasTexture || alphaOp == TextureOp::Disable)
            SetCombiner(true, TextureOp::SelectArg1, TextureArg::Current, TextureArg::Current, hasTexture);
        else
            SetCombiner(true, alphaOp, s[TextureStageState::AlphaArg1], s[TextureStageState::AlphaArg2],
                        hasTexture);
    }
    // Leaves unit 0 active, giving the GL calls that follow a known active unit.
    glActiveTexture(GL_TEXTURE0);
    return activeUnits;
}

} // namespace gfx::gl
