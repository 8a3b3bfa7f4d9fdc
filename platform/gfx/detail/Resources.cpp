// Vertex format decoding, start states and the lock rules of CPU-side buffers and textures.

#include "platform/gfx/detail/Resources.h"

#include <cstdio>  // Required for: snprintf
#include <cstring> // Required for: memcpy, memset

namespace gfx::detail
{

// Offsets are laid out in a fixed order: position (three floats, 12 bytes), normal, point size,
// diffuse, specular, then the texture sets. For example, Xyz|Normal|Diffuse with one two-float set
// gives normal 12, diffuse 24, texOffset[0] 28 and size 36. Any layout that is refused comes back
// with valid false and size 0.
FvfLayout DecodeFvf(uint32_t fvf)
{
    FvfLayout l;
    // Only a plain Xyz position is decoded. Any other position kind leaves the layout invalid, and
    // CheckVertices then refuses every draw with it.
    if ((fvf & Fvf::PositionMask) != Fvf::Xyz)
        return l;
    uint32_t offset = 12;
    if (fvf & Fvf::Normal)
    {
        l.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & Fvf::PSize)
    {
        l.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & Fvf::Diffuse)
    {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & Fvf::Specular)
    {
        l.specular = static_cast<int>(offset);
        offset += 4;
    }
    uint32_t count = (fvf & Fvf::TexCountMask) >> Fvf::TexCountShift;
    // texOffset and texDims hold eight entries, so a larger count is left invalid rather than
    // written past them.
    if (count > 8)
        return l;
    l.texCount = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each set's two-bit size code sits at bit 16 + 2*i. Code 0 means two floats, 1 three, 2
        // four and 3 one. For example, code 1 at bits 18–19 makes set 1 three floats, 12 bytes.
        static const int dims[4] = {2, 3, 4, 1};
        l.texDims[i] = dims[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = static_cast<int>(offset);
        offset += 4u * static_cast<uint32_t>(l.texDims[i]);
    }
    // The whole vertex size; it is also the stride a stream uses when its binding says 0.
    l.size = offset;
    l.valid = true;
    return l;
}

uint32_t TexelBytes(uint32_t format)
{
    switch (format)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return 4;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

bool TextureShapeAllowed(uint32_t format, uint32_t width, uint32_t height)
{
    // A Dxt1 side must be 1, 2 or a multiple of 4. So 8x2 is allowed and 6x4 is refused.
    if (format == Format::Dxt1)
    {
        auto side = [](uint32_t n) { return n == 1 || n == 2 || n % 4 == 0; };
        return side(width) && side(height);
    }
    // Any other format is allowed exactly when TexelBytes knows its size.
    return TexelBytes(format) != 0;
}

void DeviceState::SetDefaults(uint32_t width, uint32_t height, bool zEnable)
{
    // Zeroing first makes every render state not named below start at 0. Float states are stored
    // as their bit patterns through FloatBits.
    std::memset(render, 0, sizeof render);
    render[RenderState::ZEnable] = zEnable ? ZBuffer::True : ZBuffer::False;
    render[RenderState::FillMode] = 3;  // solid
    render[RenderState::ShadeMode] = 2; // Gouraud
    render[RenderState::ZWriteEnable] = 1;
    render[RenderState::SrcBlend] = Blend::One;
    render[RenderState::DestBlend] = Blend::Zero;
    render[RenderState::CullMode] = Cull::Ccw;
    render[RenderState::ZFunc] = Cmp::LessEqual;
    render[RenderState::AlphaFunc] = Cmp::Always;
    render[RenderState::FogStart] = 0; // 0.0
    render[RenderState::FogEnd] = FloatBits(1.0f);
    render[RenderState::FogDensity] = FloatBits(1.0f);
    render[RenderState::TextureFactor] = 0xFFFFFFFFu;
    render[RenderState::Lighting] = 1;
    render[RenderState::ColorVertex] = 1;
    render[RenderState::PointSize] = FloatBits(1.0f);
    render[RenderState::PointSizeMin] = FloatBits(1.0f);
    render[RenderState::PointScaleA] = FloatBits(1.0f);
    render[RenderState::PointSizeMax] = FloatBits(64.0f);
    render[RenderState::LocalViewer] = 1;
    render[RenderState::DiffuseMaterialSource] = 1;  // the vertex colour
    render[RenderState::SpecularMaterialSource] = 2; // the vertex specular colour

    for (int i = 0; i < MaxStages; ++i)
    {
        StageState& s = stage[i];
        std::memset(s.value, 0, sizeof s.value);
        // Only stage 0 starts active: it modulates texture by current colour and takes the
        // texture's alpha. Every later stage is disabled until it is set.
        s.value[TextureStageState::ColorOp] = i == 0 ? TextureOp::Modulate : TextureOp::Disable;
        s.value[TextureStageState::ColorArg1] = TextureArg::Texture;
        s.value[TextureStageState::ColorArg2] = TextureArg::Current;
        s.value[TextureStageState::AlphaOp] = i == 0 ? TextureOp::SelectArg1 : TextureOp::Disable;
        s.value[TextureStageState::AlphaArg1] = TextureArg::Texture;
        s.value[TextureStageState::AlphaArg2] = TextureArg::Current;
        // Each stage reads the texture coordinate set of its own index by default.
        s.value[TextureStageState::TexCoordIndex] = static_cast<uint32_t>(i);

        SamplerStates& p = sampler[i];
        std::memset(p.value, 0, sizeof p.value);
        p.value[SamplerState::AddressU] = TextureAddress::Wrap;
        p.value[SamplerState::AddressV] = TextureAddress::Wrap;
        p.value[SamplerState::AddressW] = TextureAddress::Wrap;
        p.value[SamplerState::MagFilter] = TexFilter::Point;
        p.value[SamplerState::MinFilter] = TexFilter::Point;
        p.value[SamplerState::MipFilter] = TexFilter::None;
    }

    math::Matrix identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    world = view = projection = identity;
    material = Material{};
    // No lights are defined at the start, and lightOn is kept the same size as lights, so both are
    // emptied.
    lights.clear();
    lightOn.clear();
    // The viewport covers the whole back buffer with depth range 0 to 1.
    viewport = Viewport{0, 0, width, height, 0.0f, 1.0f};
    fvf = 0;
}

// ---------------------------------------------------------------------------------------------

static std::string LockText(const char* call, const CpuResource& r, uint32_t offset, uint32_t size,
                            uint32_t flags)
{
    // Produces text such as "Lock(vb1,0,0,8192)": offset, size and flags in decimal.
    return std::string(call) + "(" + r.Name() + "," + std::to_string(offset) + "," + std::to_string(size) +
           "," + std::to_string(flags) + ")";
}

// The host sees the call before any argument check. An injected failure is therefore returned, and
// *data nulled, even for arguments that would be refused anyway.
HResult CpuBufferCore::Lock(CpuResource& owner, uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    ResourceHost* host = owner.Host();
    if (host)
    {
        HResult r =
            host->OnCall("Lock", host->WantsText() ? LockText("Lock", owner, offset, size, flags) : "");
        if (Failed(r))
        {
            if (data)
                *data = nullptr;
            return r;
        }
    }
    if (!data)
        return Result::InvalidCall;
    *data = nullptr;
    // A size of 0 means from offset to the end of the buffer. The 64-bit sum cannot wrap. For
    // example, with 8192 bytes, offset 8000 and size 400 give end 8400, which is refused.
    uint64_t end = size == 0 ? data_.size() : uint64_t(offset) + size;
    if (offset > data_.size() || end > data_.size())
        return Result::InvalidCall;

    bool readOnly = (flags & Lock::ReadOnly) != 0;
    // Locks nest and are counted. The outermost lock decides whether a snapshot is kept: a
    // read-only one copies the contents so that Unlock can put them back. A read-only lock nested
    // inside a writing one takes no snapshot.
    if (locks_ == 0)
    {
        snapshotTaken_ = readOnly;
        if (readOnly)
            snapshot_ = data_;
    }
    else if (!readOnly)
    {
        snapshotTaken_ = false; // a writing lock inside: its writes count
        snapshot_.clear();
    }
    // Discard scribbles over the whole buffer, not just the locked range, and only for a lock that
    // is not also read-only.
    if ((flags & Lock::Discard) && !readOnly && host && host->ScribbleOnDiscard())
        std::memset(data_.data(), 0xCD, data_.size());
    ++locks_;
    *data = data_.data() + offset;
    return Result::Ok;
}

HResult CpuBufferCore::Unlock(CpuResource& owner)
{
    ResourceHost* host = owner.Host();
    if (host)
    {
        HResult r = host->OnCall("Unlock", host->WantsText() ? "Unlock(" + owner.Name() + ")" : "");
        if (Failed(r))
            return r;
    }
    // An unbalanced Unlock is still passed to the host, and logged, before it is refused.
    if (locks_ == 0)
        return Result::InvalidCall;
    // Only the outermost Unlock restores the snapshot. Nested unlocks just count down.
    if (--locks_ == 0 && snapshotTaken_)
    {
        // Writes through a read-only lock do not reach the buffer.
        data_ = std::move(snapshot_);
        snapshot_.clear();
        snapshotTaken_ = false;
    }
    return Result::Ok;
}

HResult CpuVertexBuffer::GetDesc(VertexBufferDesc* desc)
{
    if (!desc)
        return Result::InvalidCall;
    *desc =
        VertexBufferDesc{Format::Unknown, ResourceType::VertexBuffer, usage_, pool_, core_.Length(), fvf_};
    return Result::Ok;
}

HResult CpuIndexBuffer::GetDesc(IndexBufferDesc* desc)
{
    if (!desc)
        return Result::InvalidCall;
    *desc = IndexBufferDesc{Format::Index16, ResourceType::IndexBuffer, usage_, pool_, core_.Length()};
    return Result::Ok;
}

// The texel vector is sized to the single level's byte count and starts zero-filled.
CpuTexture::CpuTexture(ResourceHost* host, std::string name, uint32_t width, uint32_t height, uint32_t usage,
                       uint32_t format, uint32_t pool)
    : CpuResource(host, std::move(name), usage, pool), width_(width), height_(height), format_(format),
      texels_(size_t(TextureLevelLayout(format, width, height).bytes))
{
}

HResult CpuTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc)
{
    // A texture has exactly one level (GetLevelCount returns 1), so any other level is refused.
    if (level != 0 || !desc)
        return Result::InvalidCall;
    *desc = SurfaceDesc{format_, ResourceType::Surface, usage_, pool_, 0, 0, width_, height_};
    return Result::Ok;
}

HResult CpuTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags)
{
    if (host_)
    {
        std::string text;
        if (host_->WantsText())
        {
            char args[96];
            if (rect)
                std::snprintf(args, sizeof args, "%u,{%d,%d,%d,%d},%u", level, rect->left, rect->top,
                              rect->right, rect->bottom, flags);
            else
                std::snprintf(args, sizeof args, "%u,null,%u", level, flags);
            text = "LockRect(" + name_ + "," + args + ")";
        }
        HResult r = host_->OnCall("LockRect", text);
        if (Failed(r))
        {
            if (locked)
                *locked = LockedRect{0, nullptr};
            return r;
        }
    }
    if (!locked)
        return Result::InvalidCall;
    *locked = LockedRect{0, nullptr};
    // Unlike buffers, a texture allows one lock at a time.
    if (level != 0 || locked_)
        return Result::InvalidCall;
    Rect whole{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
    const Rect& r = rect ? *rect : whole;
    // The right and bottom edges are exclusive and the rectangle must not be empty. On a 64x64
    // texture, {0,0,64,64} passes and {0,0,65,64} fails.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        r.right > static_cast<int32_t>(width_) || r.bottom > static_cast<int32_t>(height_))
        return Result::InvalidCall;
    const bool blocks = format_ == Format::Dxt1;
    // A block is written whole: a rectangle through one would hand out texels outside itself.
    auto onBlockEdge = [](int32_t v, uint32_t edge)
    { return v % 4 == 0 || static_cast<uint32_t>(v) == edge; };
    // On an 8x2 Dxt1 texture, {4,0,8,2} passes, because right is a multiple of 4 and bottom equals
    // the height. {2,0,8,2} fails.
    if (blocks && (r.left % 4 != 0 || r.top % 4 != 0 || !onBlockEdge(r.right, width_) ||
                   !onBlockEdge(r.bottom, height_)))
        return Result::InvalidCall;

    const bool readOnly = (flags & Lock::ReadOnly) != 0;
    const bool discard = (flags & Lock::Discard) && !readOnly;
    // A Discard lock on dropped texels gets a fresh zeroed level without any read-back. It then
    // continues as an ordinary writing lock, including the scribble.
    if (texelsDropped_ && discard)
        RestoreTexels(std::vector<uint8_t>(LevelBytes())); // written anew: nothing to read back
    // A read-only lock copies the level into readOut_, from texels_ or from the host's read-back.
    // The texels stay dropped afterwards.
    if (readOnly)
    {
        if (!texelsDropped_)
            readOut_ = texels_;
        else
        {
            readOut_.resize(LevelBytes());
            if (!host_ || !host_->ReadTexels(this, readOut_.data()))
            {
                // Swapping with an empty vector frees the memory, not just the size.
                std::vector<uint8_t>().swap(readOut_);
                return Result::InvalidCall; // the level is nowhere to be read
            }
        }
    }
    else if (texelsDropped_)
    {
        // A writing lock needs the real contents back in texels_ before it can edit them. If the
        // read-back fails, the lock is refused and the texels stay dropped.
        std::vector<uint8_t> level(LevelBytes());
        if (!host_ || !host_->ReadTexels(this, level.data()))
            return Result::InvalidCall;
        RestoreTexels(std::move(level));
    }
    else if (discard && host_ && host_->ScribbleOnDiscard())
        std::memset(texels_.data(), 0xCD, texels_.size());
    readOnly_ = readOnly;
    locked_ = true;
    uint8_t* base = readOnly ? readOut_.data() : texels_.data();
    // For Dxt1, the pointer steps over rows of 4x4 blocks at 8 bytes a block: left 8, top 4 gives
    // base + pitch + 16. For uncompressed A8R8G8B8, left 3, top 2 gives base + 2*pitch + 12.
    const size_t pitch = size_t(TextureLevelLayout(format_, width_, height_).pitch);
    locked->Pitch = static_cast<int32_t>(pitch);
    if (blocks)
        locked->pBits = base + size_t(r.top / 4) * pitch + size_t(r.left / 4) * 8;
    else
        locked->pBits = base + size_t(r.top) * pitch + size_t(r.left) * TexelBytes(format_);
    return Result::Ok;
}

// Closing a read-only lock frees its copy and changes nothing. Closing a writing lock marks the
// texture dirty and tells the host, where the OpenGL backend uploads.
HResult CpuTexture::UnlockRect(uint32_t level)
{
    if (host_)
    {
        HResult r = host_->OnCall("UnlockRect", host_->WantsText() ? "UnlockRect(" + name_ + "," +
                                                                         std::to_string(level) + ")"
                                                                   : "");
        if (Failed(r))
            return r;
    }
    if (level != 0 || !locked_)
        return Result::InvalidCall;
    locked_ = false;
    if (readOnly_)
    {
        std::vector<uint8_t>().swap(readOut_); // writes through a read-only lock reach nothing
        readOnly_ = false;
        return Result::Ok;
    }
    dirty = true;
    if (host_)
        host_->OnTextureChanged(this);
    return Result::Ok;
}

// ---------------------------------------------------------------------------------------------

uint64_t VerticesFor(uint32_t type, uint32_t n)
{
    // The result is 64-bit so that large counts cannot wrap: TriangleList with 0xFFFFFFFF
    // primitives still fits. For example, TriangleStrip with 10 primitives takes 12 vertices.
    switch (type)
    {
    case PrimitiveType::PointList:
        return n;
    case PrimitiveType::LineList:
        return 2ull * n;
    case PrimitiveType::LineStrip:
        return n + 1ull;
    case PrimitiveType::TriangleList:
        return 3ull * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
        return n + 2ull;
    default:
        return 0;
    }
}

// The last vertex starts at offset + (first + count - 1) * stride and needs layout.size bytes.
// With stride 36, first 0 and count 3, that is 0 + 72 + 36 = 108, so a 100-byte buffer is refused.
HResult CheckVertices(const FvfLayout& layout, const StreamBinding& stream, int64_t first, uint64_t count,
                      uint32_t* stride)
{
    if (!layout.valid || !stream.buffer)
        return Result::InvalidCall;
    uint32_t s = stream.stride ? stream.stride : layout.size;
    *stride = s;
    // With no vertices, only the layout and the bound buffer are checked; the stride is still
    // reported.
    if (count == 0)
        return Result::Ok;
    uint64_t length = stream.buffer->Core().Length();
    if (first < 0 || uint64_t(first) > length || count > length)
        return Result::InvalidCall; // also keeps the product below from overflowing
    uint64_t end = stream.offset + (uint64_t(first) + count - 1) * s + layout.size;
    return end <= length ? Result::Ok : Result::InvalidCall;
}

// The checks run in order: the stream binding, then that the index range exists, then the
// smallest-to-largest vertex range the indices name. For example, indices {5,2,9} with baseVertex
// 10 check vertices 12 to 19, a count of 8.
HResult CheckIndices(const FvfLayout& layout, const StreamBinding& stream, CpuIndexBuffer* indices,
                     int32_t baseVertex, uint32_t startIndex, uint64_t count, uint32_t* stride)
{
    if (!indices)
        return Result::InvalidCall;
    // A count of 0 here validates the layout and buffer and fills in *stride before any index is
    // read.
    HResult r = CheckVertices(layout, stream, 0, 0, stride);
    if (Failed(r))
        return r;
    CpuBufferCore& core = indices->Core();
    // Indices are two bytes each, and the 64-bit sum cannot wrap.
    if ((uint64_t(startIndex) + count) * 2 > core.Length())
        return Result::InvalidCall;
    const uint8_t* p = core.Data() + size_t(startIndex) * 2;
    uint32_t lo = 0xFFFF, hi = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint16_t v;
        // memcpy reads each index without assuming the buffer is aligned for uint16_t.
        std::memcpy(&v, p + i * 2, 2);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    // With no indices, lo and hi keep their start values, so the function returns before using
    // them.
    if (count == 0)
        return Result::Ok;
    // A negative baseVertex can make first negative, which CheckVertices refuses.
    int64_t first = int64_t(baseVertex) + lo;
    return CheckVertices(layout, stream, first, uint64_t(hi) - lo + 1, stride);
}

// ---------------------------------------------------------------------------------------------

std::string FormatFloat(float f)
{
    char buf[32];
    // %g keeps at most six significant digits and drops trailing zeros, giving log text such as
    // 0.7 or -0.57735.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string FormatMatrix(const math::Matrix& m)
{
    std::string s = "{";
    for (int i = 0; i < 16; ++i)
    {
        if (i)
            s += ",";
        // The matrix is written row by row: m[0][0..3] first, then the next rows.
        s += FormatFloat(m.m[i / 4][i % 4]);
    }
    return s + "}";
}

std::string FormatColorF(const math::ColorF& c)
{
    return FormatFloat(c.r) + "," + FormatFloat(c.g) + "," + FormatFloat(c.b) + "," + FormatFloat(c.a);
}

std::string FormatMaterial(const Material& m)
{
    return "{d=" + FormatColorF(m.Diffuse) + " a=" + FormatColorF(m.Ambient) +
           " s=" + FormatColorF(m.Specular) + " e=" + FormatColorF(m.Emissive) +
           " p=" + FormatFloat(m.Power) + "}";
}

static std::string FormatVec(const math::Vector3& v)
{
    return FormatFloat(v.x) + "," + FormatFloat(v.y) + "," + FormatFloat(v.z);
}

std::string FormatLight(const Light& l)
{
    // The type is written as an integer. The three attenuation factors are joined by commas after
    // "att=".
    return "{t=" + std::to_string(l.Type) + " d=" + FormatColorF(l.Diffuse) +
           " s=" + FormatColorF(l.Specular) + " a=" + FormatColorF(l.Ambient) +
           " p=" + FormatVec(l.Position) + " dir=" + FormatVec(l.Direction) + " r=" + FormatFloat(l.Range) +
           " f=" + FormatFloat(l.Falloff) + " att=" + FormatFloat(l.Attenuation0) + "," +
           FormatFloat(l.Attenuation1) + "," + FormatFloat(l.Attenuation2) + " th=" + FormatFloat(l.Theta) +
           " ph=" + FormatFloat(l.Phi) + "}";
}

} // namespace gfx::detail
