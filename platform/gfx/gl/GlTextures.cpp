// Texture upload and read-back: a texture's level into its GL texture object, checked before the
// texture's own copy may go, and read back from the driver for a lock or into that copy again.

#include "platform/gfx/gl/GlTextures.h"

#include <cstdio>  // Required for: fprintf
#include <cstring> // Required for: memcpy

#include "platform/gfx/GfxTesting.h" // Required for: TexelsHeld, BreakGlTextureUploads

namespace gfx::gl
{

using detail::CpuTexture;

namespace
{

int s_brokenUploads = 0;   // BreakGlTextureUploads: uploads still to be given a format GL does not know
int s_brokenReadBacks = 0; // BreakGlTextureReadBacks: read-backs still to be asked for a level GL lacks

// An earlier call's error is not the next call's (GL keeps one flag per kind of error).
void ClearGlErrors()
{
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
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

struct GlTexelFormat
{
    GLint internal = GL_RGBA8;
    GLenum format = GL_BGRA, type = GL_UNSIGNED_INT_8_8_8_8_REV;
};

GlTexelFormat TexelFormat(const CpuTexture& t, bool rgb565)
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
        internal = rgb565 ? GL_RGB565 : GL_RGB5;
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

// The bits of red, green, blue and alpha a texel of the format has: what the driver must store of
// each to give the texel back exactly.
struct ChannelBits
{
    GLint r, g, b, a;
};

ChannelBits BitsOf(uint32_t format)
{
    switch (format)
    {
    case Format::X8R8G8B8:
        return {8, 8, 8, 0};
    case Format::R5G6B5:
        return {5, 6, 5, 0};
    case Format::X1R5G5B5:
        return {5, 5, 5, 0};
    case Format::A1R5G5B5:
        return {5, 5, 5, 1};
    case Format::A4R4G4B4:
        return {4, 4, 4, 4};
    default:
        return {8, 8, 8, 8};
    }
}

GLint LevelValue(GLenum name)
{
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
    return v;
}

// Whether the bound texture's level holds the texture as a read-back gives it back byte for byte:
// the same size, and the blocks as they are or every channel with at least the format's bits.
bool StoredExactly(const CpuTexture& t)
{
    if (LevelValue(GL_TEXTURE_WIDTH) != GLint(t.Width()) ||
        LevelValue(GL_TEXTURE_HEIGHT) != GLint(t.Height()))
        return false;
    if (t.FormatOf() == Format::Dxt1)
        return LevelValue(GL_TEXTURE_INTERNAL_FORMAT) == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT &&
               size_t(LevelValue(GL_TEXTURE_COMPRESSED_IMAGE_SIZE)) == t.TexelsSize();
    const ChannelBits need = BitsOf(t.FormatOf());
    return LevelValue(GL_TEXTURE_RED_SIZE) >= need.r && LevelValue(GL_TEXTURE_GREEN_SIZE) >= need.g &&
           LevelValue(GL_TEXTURE_BLUE_SIZE) >= need.b && LevelValue(GL_TEXTURE_ALPHA_SIZE) >= need.a;
}

// The level into the bound texture object. True when the upload is checked: no GL error, and the
// driver stores it in a form that reads back exactly, so that the texture's own copy may go.
bool Upload(const CpuTexture& t, const Features& features)
{
    ClearGlErrors();
    const bool broken = s_brokenUploads > 0;
    if (broken)
        --s_brokenUploads;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (t.FormatOf() == Format::Dxt1)
    {
        // The RGBA variant: Direct3D's three-colour blocks give index 3 as transparent black.
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, broken ? GL_NONE : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                               GLsizei(t.Width()), GLsizei(t.Height()), 0, GLsizei(t.TexelsSize()),
                               t.Texels());
    }
    else
    {
        const GlTexelFormat f = TexelFormat(t, features.rgb565);
        glTexImage2D(GL_TEXTURE_2D, 0, broken ? GL_NONE : f.internal, GLsizei(t.Width()), GLsizei(t.Height()),
                     0, f.format, f.type, t.Texels());
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        std::fprintf(stderr,
                     "gfx: the driver refused a %ux%u texture (GL error 0x%X); its texels stay in memory\n",
                     t.Width(), t.Height(), error);
        return false;
    }
    return StoredExactly(t);
}

} // namespace

void BindTexture(CpuTexture& texture, const detail::SamplerStates& sampler, const Features& features)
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
        const bool checked = Upload(*t, features);
        t->dirty = false;
        // Once checked, the driver holds the managed texture and a lock reads it back
        // (OnTextureLocking). Never while it is locked: the caller is writing into the copy.
        if (checked && t->PoolOf() == Pool::Managed && !t->Locked())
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

bool ReadLevel(const CpuTexture& t, uint8_t* level)
{
    if (!t.glName)
        return false;
    const GlTexelFormat f = TexelFormat(t, false); // format and type only: the same for either storage
    ClearGlErrors();
    const bool broken = s_brokenReadBacks > 0;
    if (broken)
        --s_brokenReadBacks;
    const GLint at = broken ? -1 : 0; // a level no texture has
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, t.glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool read = true;
    if (t.FormatOf() != Format::Dxt1)
        glGetTexImage(GL_TEXTURE_2D, at, f.format, f.type, level);
    else
    {
        // The driver writes as many bytes as it holds: only the level's own size is taken.
        GLint held = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, at, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &held);
        read = held > 0 && size_t(held) == t.LevelBytes();
        if (read)
            glGetCompressedTexImage(GL_TEXTURE_2D, at, level);
    }
    read = glGetError() == GL_NO_ERROR && read;
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return read;
}

} // namespace gfx::gl

namespace gfx
{

bool TexelsHeld(Texture* texture)
{
    auto* t = dynamic_cast<detail::CpuTexture*>(texture);
    return t && !t->TexelsDropped();
}

void BreakGlTextureUploads(int count)
{
    gl::s_brokenUploads = count;
}

void BreakGlTextureReadBacks(int count)
{
    gl::s_brokenReadBacks = count;
}

} // namespace gfx
