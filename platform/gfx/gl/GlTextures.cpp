// Texture upload and read-back: a texture's level into its GL texture object in the nearest GL
// format, and the level read back from the driver into the texture's own copy.

#include "platform/gfx/gl/GlTextures.h"

#include <cstring> // Required for: memcpy

namespace gfx::gl
{

using detail::CpuTexture;

namespace
{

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

struct GlTexelFormat
{
    GLint internal = GL_RGBA8;
    GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
};

GlTexelFormat TexelFormat(const CpuTexture& t)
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

void Upload(const CpuTexture& t)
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
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, GLsizei(t.Width()), GLsizei(t.Height()), 0, f.format, f.type,
                 t.Texels());
}

} // namespace

void BindTexture(CpuTexture& texture, const detail::SamplerStates& sampler)
{
    CpuTexture* t = &texture;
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
    const uint32_t* s = sampler.value;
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
}

void ReadBack(CpuTexture& t)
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

} // namespace gfx::gl
