#pragma once
// What both backends share: vertex format decoding, texel sizes, the device's state record with
// Direct3D 9's start values, and the CPU-side buffers and textures with their lock rules. A backend
// sees its resources through ResourceHost: it is told about every call (the recording backend logs
// them and may refuse them) and about every texture change (the OpenGL backend uploads).

#include <cstdint>     // Required for: uint32_t
#include <string>      // Required for: std::string
#include <type_traits> // Required for: std::type_identity_t
#include <vector>      // Required for: std::vector

#include "platform/gfx/Gfx.h" // Required for: the interface implemented here

namespace gfx::detail
{

// ---------------------------------------------------------------------------------------------
// Vertex formats and texels
// ---------------------------------------------------------------------------------------------

struct FvfLayout
{
    bool valid = false; // Xyz position; anything else cannot be drawn here
    uint32_t size = 0;  // bytes per vertex
    int normal = -1;    // byte offsets, -1 when absent
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texDims[8] = {}; // floats per set: 1..4
};

FvfLayout DecodeFvf(uint32_t fvf);

// Bytes per texel of an uncompressed texture format this layer stores, 0 for any other format (Dxt1
// too: it is sized per block, see TextureLevelLayout).
uint32_t TexelBytes(uint32_t format);

// True when a texture of the format and size may be made: a format this layer stores, and for Dxt1
// sides that are whole blocks or lie inside one (1 or 2). Any other Dxt1 side leaves a partial block
// that a lock rectangle could neither avoid nor end on, and Direct3D refuses those sizes too.
bool TextureShapeAllowed(uint32_t format, uint32_t width, uint32_t height);

// ---------------------------------------------------------------------------------------------
// Device state with Direct3D 9's start values
// ---------------------------------------------------------------------------------------------

struct StageState
{
    uint32_t value[TextureStageState::Count];
};

struct SamplerStates
{
    uint32_t value[SamplerState::Count];
};

constexpr int MaxStages = 8;
constexpr int MaxLights = 8; // the lights that take part in drawing

struct DeviceState
{
    uint32_t render[RenderState::Count];
    StageState stage[MaxStages];
    SamplerStates sampler[MaxStages];
    math::Matrix world, view, projection;
    Material material;
    std::vector<Light> lights;    // grown on SetLight
    std::vector<uint8_t> lightOn; // same size as lights
    Viewport viewport;
    uint32_t fvf;

    // zEnable: the start value of ZEnable (true with an automatic depth buffer).
    void SetDefaults(uint32_t width, uint32_t height, bool zEnable);
};

// ---------------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------------

class CpuResource;
class CpuTexture;

class ResourceHost
{
public:
    // Every resource call, before it runs. args is only built when wantsText() is true (formatted
    // as the recording log shows it). A failing result refuses the call.
    virtual bool WantsText() const = 0;
    virtual HResult OnCall(const char* call, const std::string& text) = 0;
    virtual void OnTextureChanged(CpuTexture* texture) = 0;
    // For a lock of a texture whose texels the backend let go (CpuTexture::DropTexels): the level
    // from where the backend keeps it into `level` (CpuTexture::LevelBytes(), row after row). False
    // when it cannot be read, and the lock fails rather than hand out texels the texture never had.
    // Not for a Discard lock, which gets the level's memory without its texels.
    virtual bool ReadTexels(CpuTexture* texture, uint8_t* level) = 0;
    virtual void OnDestroyed(CpuResource* resource) = 0;
    // Scribble over discarded memory, so that reading it back shows up in tests.
    virtual bool ScribbleOnDiscard() const = 0;

protected:
    ~ResourceHost() = default;
};

class CpuResource
{
public:
    CpuResource(ResourceHost* host, std::string name, uint32_t usage, uint32_t pool)
        : host_(host), name_(std::move(name)), usage_(usage), pool_(pool)
    {
    }
    virtual ~CpuResource()
    {
        if (liveCounter)
            --*liveCounter;
    }

    const std::string& Name() const { return name_; }
    uint32_t PoolOf() const { return pool_; }
    uint32_t UsageOf() const { return usage_; }
    // The device is gone: no more host calls; the memory stays usable.
    void Detach() { host_ = nullptr; }
    ResourceHost* Host() const { return host_; }

    int* liveCounter = nullptr; // counted down at destruction, whoever made it

    // References the device takes for its bindings: not the caller's, so not logged.
    uint32_t AddRefQuiet() { return ++refs_; }
    uint32_t ReleaseQuiet()
    {
        uint32_t left = --refs_;
        if (left == 0)
            Destroy();
        return left;
    }

protected:
    uint32_t AddRefImpl() { return ++refs_; }
    uint32_t ReleaseImpl()
    {
        uint32_t left = --refs_;
        if (host_ && host_->WantsText())
            host_->OnCall("Release", "Release(" + name_ + ")=" + std::to_string(left));
        if (left == 0)
            Destroy();
        return left;
    }
    void Destroy()
    {
        if (host_)
            host_->OnDestroyed(this);
        DeleteSelf();
    }
    virtual void DeleteSelf() = 0; // delete through the most derived type

    ResourceHost* host_;
    std::string name_;
    uint32_t usage_;
    uint32_t pool_;
    uint32_t refs_ = 1;
};

// The lock rules of vertex and index buffers.
class CpuBufferCore
{
public:
    explicit CpuBufferCore(uint32_t length) : data_(length) {}

    HResult Lock(CpuResource& owner, uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HResult Unlock(CpuResource& owner);
    uint8_t* Data() { return data_.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }
    bool Locked() const { return locks_ > 0; }

private:
    std::vector<uint8_t> data_;
    int locks_ = 0;
    bool snapshotTaken_ = false;
    std::vector<uint8_t> snapshot_; // the contents at a read-only lock
};

class CpuVertexBuffer final : public VertexBuffer, public CpuResource
{
public:
    CpuVertexBuffer(ResourceHost* host, std::string name, uint32_t length, uint32_t usage, uint32_t fvf,
                    uint32_t pool)
        : CpuResource(host, std::move(name), usage, pool), core_(length), fvf_(fvf)
    {
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        return core_.Lock(*this, offset, size, data, flags);
    }
    HResult Unlock() override { return core_.Unlock(*this); }
    HResult GetDesc(VertexBufferDesc* desc) override;
    void DeleteSelf() override { delete this; }

    CpuBufferCore& Core() { return core_; }

private:
    CpuBufferCore core_;
    uint32_t fvf_;
};

class CpuIndexBuffer final : public IndexBuffer, public CpuResource
{
public:
    CpuIndexBuffer(ResourceHost* host, std::string name, uint32_t length, uint32_t usage, uint32_t pool)
        : CpuResource(host, std::move(name), usage, pool), core_(length)
    {
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        return core_.Lock(*this, offset, size, data, flags);
    }
    HResult Unlock() override { return core_.Unlock(*this); }
    HResult GetDesc(IndexBufferDesc* desc) override;
    void DeleteSelf() override { delete this; }

    CpuBufferCore& Core() { return core_; }

private:
    CpuBufferCore core_;
};

class CpuTexture final : public Texture, public CpuResource
{
public:
    CpuTexture(ResourceHost* host, std::string name, uint32_t width, uint32_t height, uint32_t usage,
               uint32_t format, uint32_t pool);
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    uint32_t GetLevelCount() override { return 1; }
    HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) override;
    HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) override;
    HResult UnlockRect(uint32_t level) override;
    void DeleteSelf() override { delete this; }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t FormatOf() const { return format_; }
    const uint8_t* Texels() const { return texels_.data(); }
    size_t TexelsSize() const { return texels_.size(); } // LevelBytes(), or 0 while dropped
    size_t LevelBytes() const { return size_t(TextureLevelLayout(format_, width_, height_).bytes); }
    // A backend that holds the texels itself once they are uploaded lets this copy go; a lock then
    // reads the level from it (ResourceHost::ReadTexels). Before it can no longer read them (its
    // device or window goes) it hands them back with RestoreTexels: LevelBytes(), row after row.
    bool TexelsDropped() const { return texelsDropped_; }
    bool Locked() const { return locked_; }
    void DropTexels()
    {
        std::vector<uint8_t>().swap(texels_);
        texelsDropped_ = true;
    }
    void RestoreTexels(std::vector<uint8_t> level)
    {
        texels_ = std::move(level);
        texelsDropped_ = false;
    }

    // Backend data (the OpenGL texture name and the sampler values it was last given).
    uint32_t glName = 0;
    bool dirty = true;
    uint32_t glSampler[4] = {~0u, ~0u, ~0u, ~0u}; // address u, address v, mag, min as last set

private:
    uint32_t width_, height_, format_;
    std::vector<uint8_t> texels_;
    bool texelsDropped_ = false;
    bool locked_ = false;
    bool readOnly_ = false;
    // What a read-only lock hands out: the level as it is, in memory of the lock's own, so that a
    // write through it reaches nothing and a let-go copy stays gone.
    std::vector<uint8_t> readOut_;
};

// ---------------------------------------------------------------------------------------------
// Draw checks: a draw reads only vertices and indices that exist
// ---------------------------------------------------------------------------------------------

// Vertices (or indices) a primitive count takes; 0 for an unknown primitive type.
uint64_t VerticesFor(uint32_t type, uint32_t primitiveCount);

struct StreamBinding
{
    CpuVertexBuffer* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

// Ok when vertices first .. first + count - 1 of the stream can be read with the layout.
// *stride gets the stride in use (the layout's size when the binding says 0).
HResult CheckVertices(const FvfLayout& layout, const StreamBinding& stream, int64_t first, uint64_t count,
                      uint32_t* stride);

// Ok when `count` indices from startIndex exist and each, plus baseVertex, names a readable vertex.
HResult CheckIndices(const FvfLayout& layout, const StreamBinding& stream, CpuIndexBuffer* indices,
                     int32_t baseVertex, uint32_t startIndex, uint64_t count, uint32_t* stride);

// Log formatting shared by the recording backend.
std::string FormatFloat(float f);
std::string FormatMatrix(const math::Matrix& m);
std::string FormatColorF(const math::ColorF& c);
std::string FormatMaterial(const Material& m);
std::string FormatLight(const Light& l);

// The device holds one reference per binding, as Direct3D does. The reference calls bypass the
// call log: they are the device's, not the caller's.
template <class T> void Rebind(T*& slot, std::type_identity_t<T>* value)
{
    if (slot == value)
        return;
    if (value)
        value->AddRefQuiet();
    T* old = slot;
    slot = value;
    if (old)
        old->ReleaseQuiet();
}

} // namespace gfx::detail
