#pragma once
// The Direct3D 9 device the engine draws through: a driver object (adapters, display modes, caps,
// device creation), the device with its fixed-function state and draw calls, and the three resource
// kinds (vertex buffers, 16-bit index buffers, one-level textures). Two backends sit behind this
// interface: OpenGL 2.1 through SDL2 for the game, and a recording backend for tests. The backend is
// chosen before Direct3DCreate9 (default: OpenGL); the engine never knows which one it talks to.
//
// Every constant keeps the numeric value Direct3D 9 gives it, because formats, vertex format bits and
// result codes reach files and log lines. States and formats are plain uint32_t values so that they can
// be logged with %i, stored in records and or-ed together like the originals.
//
// Results: Result::Ok (0) or a negative code; a caller tests `r < 0` (Failed). Bad arguments give
// Result::InvalidCall, never a crash.
//
// Reference counts: every object starts with a count of 1; the last Release destroys it. The device
// holds a reference on each bound texture, vertex buffer and index buffer until it is unbound.
// Resources may outlive their device: releasing the device frees their device-side copies and leaves
// them usable as plain memory until they are released.

#include <cstdint> // Required for: uint32_t, int32_t

#include "platform/math/Math.h" // Required for: math::Matrix, math::Vector3, math::ColorF

namespace wnd
{
struct Window;
using HWND = Window*;
} // namespace wnd

namespace gfx
{

// ---------------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------------

using HResult = int32_t;

namespace Result
{
constexpr HResult Ok = 0;
constexpr HResult False = 1;
constexpr HResult Fail = static_cast<int32_t>(0x80004005u);
constexpr HResult OutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr HResult InvalidArg = static_cast<int32_t>(0x80070057u);
constexpr HResult OutOfVideoMemory = static_cast<int32_t>(0x8876017Cu);
constexpr HResult WasStillDrawing = static_cast<int32_t>(0x8876021Cu);
constexpr HResult DriverInternalError = static_cast<int32_t>(0x88760827u);
constexpr HResult NotFound = static_cast<int32_t>(0x88760866u);
constexpr HResult DeviceLost = static_cast<int32_t>(0x88760868u);
constexpr HResult DeviceNotReset = static_cast<int32_t>(0x88760869u);
constexpr HResult NotAvailable = static_cast<int32_t>(0x8876086Au);
constexpr HResult InvalidCall = static_cast<int32_t>(0x8876086Cu);
} // namespace Result

constexpr bool Failed(HResult r)
{
    return r < 0;
}
constexpr bool Succeeded(HResult r)
{
    return r >= 0;
}

// The SDK version the engine passes to Direct3DCreate9.
constexpr uint32_t SdkVersion = 31;

// ---------------------------------------------------------------------------------------------
// Constants (each group is the value set of one Direct3D 9 enumeration or flag word)
// ---------------------------------------------------------------------------------------------

using Color = uint32_t; // 0xAARRGGBB; in vertex memory the bytes B, G, R, A

namespace Format
{
constexpr uint32_t Unknown = 0;
constexpr uint32_t R8G8B8 = 20;
constexpr uint32_t A8R8G8B8 = 21;
constexpr uint32_t X8R8G8B8 = 22;
constexpr uint32_t R5G6B5 = 23;
constexpr uint32_t X1R5G5B5 = 24;
constexpr uint32_t A1R5G5B5 = 25;
constexpr uint32_t A4R4G4B4 = 26;
constexpr uint32_t A2B10G10R10 = 31;
constexpr uint32_t D32 = 71;
constexpr uint32_t D24S8 = 75;
constexpr uint32_t D24X8 = 77;
constexpr uint32_t D16 = 80;
constexpr uint32_t Index16 = 101;
constexpr uint32_t Index32 = 102;
// Block-compressed: 4 × 4 texels in 8 bytes (two R5G6B5 ends and 2-bit indices; in a block whose
// first end is not above the second, index 3 is transparent black). The value is the FOURCC "DXT1".
constexpr uint32_t Dxt1 = 0x31545844;
} // namespace Format

// How level 0 of a texture lies in memory as LockRect hands it out: rows `pitch` bytes apart, `rows`
// of them, `bytes` in all. A row is one row of texels, or for Dxt1 one row of 4 × 4 blocks, so a Dxt1
// level has fewer rows than texels down. All 0 for a format no texture is made in, or a side of 0 or
// above 65536 (no texture is that large, and so the products stay far inside 64 bits).
struct LevelLayout
{
    uint64_t pitch;
    uint64_t rows;
    uint64_t bytes;
};
LevelLayout TextureLevelLayout(uint32_t format, uint32_t width, uint32_t height);

// Flexible vertex format bits. Elements lie in memory in this order: position, normal, point size,
// diffuse, specular, texture sets 0..7.
namespace Fvf
{
constexpr uint32_t Xyz = 0x002;
constexpr uint32_t XyzRhw = 0x004;
constexpr uint32_t PositionMask = 0x400E;
constexpr uint32_t Normal = 0x010;
constexpr uint32_t PSize = 0x020;
constexpr uint32_t Diffuse = 0x040;
constexpr uint32_t Specular = 0x080;
constexpr uint32_t TexCountMask = 0xF00;
constexpr uint32_t TexCountShift = 8;
constexpr uint32_t Tex0 = 0x000;
constexpr uint32_t Tex1 = 0x100;
constexpr uint32_t Tex2 = 0x200;
constexpr uint32_t Tex3 = 0x300;
constexpr uint32_t Tex4 = 0x400;
constexpr uint32_t Tex5 = 0x500;
constexpr uint32_t Tex6 = 0x600;
constexpr uint32_t Tex7 = 0x700;
constexpr uint32_t Tex8 = 0x800;
// Per texture set, two bits from bit 16 + 2 × set: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t TexCoordSize1(uint32_t set)
{
    return 3u << (set * 2 + 16);
}
constexpr uint32_t TexCoordSize2(uint32_t)
{
    return 0u;
}
constexpr uint32_t TexCoordSize3(uint32_t set)
{
    return 1u << (set * 2 + 16);
}
constexpr uint32_t TexCoordSize4(uint32_t set)
{
    return 2u << (set * 2 + 16);
}
} // namespace Fvf

// The bytes one vertex of the format takes; 0 for a format this device cannot draw
// (no position, or a position other than Xyz).
uint32_t FvfVertexSize(uint32_t fvf);

namespace RenderState
{
constexpr uint32_t ZEnable = 7;
constexpr uint32_t FillMode = 8;
constexpr uint32_t ShadeMode = 9;
constexpr uint32_t ZWriteEnable = 14;
constexpr uint32_t AlphaTestEnable = 15;
constexpr uint32_t SrcBlend = 19;
constexpr uint32_t DestBlend = 20;
constexpr uint32_t CullMode = 22;
constexpr uint32_t ZFunc = 23;
constexpr uint32_t AlphaRef = 24;
constexpr uint32_t AlphaFunc = 25;
constexpr uint32_t DitherEnable = 26;
constexpr uint32_t AlphaBlendEnable = 27;
constexpr uint32_t FogEnable = 28;
constexpr uint32_t SpecularEnable = 29;
constexpr uint32_t FogColor = 34;
constexpr uint32_t FogTableMode = 35;
constexpr uint32_t FogStart = 36;   // float bits
constexpr uint32_t FogEnd = 37;     // float bits
constexpr uint32_t FogDensity = 38; // float bits
constexpr uint32_t RangeFogEnable = 48;
constexpr uint32_t TextureFactor = 60;
constexpr uint32_t Lighting = 137;
constexpr uint32_t Ambient = 139;
constexpr uint32_t FogVertexMode = 140;
constexpr uint32_t ColorVertex = 141;
constexpr uint32_t LocalViewer = 142;
constexpr uint32_t NormalizeNormals = 143;
constexpr uint32_t DiffuseMaterialSource = 145; // 0 material, 1 vertex colour, 2 vertex specular
constexpr uint32_t SpecularMaterialSource = 146;
constexpr uint32_t AmbientMaterialSource = 147;
constexpr uint32_t EmissiveMaterialSource = 148;
constexpr uint32_t PointSize = 154;    // float bits
constexpr uint32_t PointSizeMin = 155; // float bits
constexpr uint32_t PointSpriteEnable = 156;
constexpr uint32_t PointScaleEnable = 157;
constexpr uint32_t PointScaleA = 158;  // float bits
constexpr uint32_t PointScaleB = 159;  // float bits
constexpr uint32_t PointScaleC = 160;  // float bits
constexpr uint32_t PointSizeMax = 166; // float bits
constexpr uint32_t Count = 256;        // states are numbered below this
} // namespace RenderState

namespace ZBuffer
{
constexpr uint32_t False = 0;
constexpr uint32_t True = 1;
constexpr uint32_t UseW = 2;
} // namespace ZBuffer

namespace Blend
{
constexpr uint32_t Zero = 1;
constexpr uint32_t One = 2;
constexpr uint32_t SrcColor = 3;
constexpr uint32_t InvSrcColor = 4;
constexpr uint32_t SrcAlpha = 5;
constexpr uint32_t InvSrcAlpha = 6;
constexpr uint32_t DestAlpha = 7;
constexpr uint32_t InvDestAlpha = 8;
constexpr uint32_t DestColor = 9;
constexpr uint32_t InvDestColor = 10;
constexpr uint32_t SrcAlphaSat = 11;
} // namespace Blend

namespace Cmp
{
constexpr uint32_t Never = 1;
constexpr uint32_t Less = 2;
constexpr uint32_t Equal = 3;
constexpr uint32_t LessEqual = 4;
constexpr uint32_t Greater = 5;
constexpr uint32_t NotEqual = 6;
constexpr uint32_t GreaterEqual = 7;
constexpr uint32_t Always = 8;
} // namespace Cmp

namespace Cull
{
constexpr uint32_t None = 1;
constexpr uint32_t Cw = 2;
constexpr uint32_t Ccw = 3; // the default: counter-clockwise triangles are culled
} // namespace Cull

namespace Fog
{
constexpr uint32_t None = 0;
constexpr uint32_t Exp = 1;
constexpr uint32_t Exp2 = 2;
constexpr uint32_t Linear = 3;
} // namespace Fog

namespace Transform
{
constexpr uint32_t View = 2;
constexpr uint32_t Projection = 3;
constexpr uint32_t World = 256;
} // namespace Transform

namespace TextureStageState
{
constexpr uint32_t ColorOp = 1;
constexpr uint32_t ColorArg1 = 2;
constexpr uint32_t ColorArg2 = 3;
constexpr uint32_t AlphaOp = 4;
constexpr uint32_t AlphaArg1 = 5;
constexpr uint32_t AlphaArg2 = 6;
constexpr uint32_t TexCoordIndex = 11;
constexpr uint32_t Count = 33; // states are numbered below this
} // namespace TextureStageState

namespace TextureOp
{
constexpr uint32_t Disable = 1;
constexpr uint32_t SelectArg1 = 2;
constexpr uint32_t SelectArg2 = 3;
constexpr uint32_t Modulate = 4;
constexpr uint32_t Modulate2X = 5;
constexpr uint32_t Modulate4X = 6;
constexpr uint32_t Add = 7;
constexpr uint32_t AddSigned = 8;
constexpr uint32_t Subtract = 10;
constexpr uint32_t BlendDiffuseAlpha = 12;
constexpr uint32_t BlendTextureAlpha = 13;
} // namespace TextureOp

namespace TextureArg
{
constexpr uint32_t SelectMask = 0x0F;
constexpr uint32_t Diffuse = 0;
constexpr uint32_t Current = 1;
constexpr uint32_t Texture = 2;
constexpr uint32_t TFactor = 3;
constexpr uint32_t Specular = 4;
constexpr uint32_t Complement = 0x10;
constexpr uint32_t AlphaReplicate = 0x20;
} // namespace TextureArg

namespace SamplerState
{
constexpr uint32_t AddressU = 1;
constexpr uint32_t AddressV = 2;
constexpr uint32_t AddressW = 3;
constexpr uint32_t MagFilter = 5;
constexpr uint32_t MinFilter = 6;
constexpr uint32_t MipFilter = 7;
constexpr uint32_t Count = 14; // states are numbered below this
} // namespace SamplerState

namespace TextureAddress
{
constexpr uint32_t Wrap = 1;
constexpr uint32_t Mirror = 2;
constexpr uint32_t Clamp = 3;
constexpr uint32_t Border = 4;
} // namespace TextureAddress

namespace TexFilter
{
constexpr uint32_t None = 0;
constexpr uint32_t Point = 1;
constexpr uint32_t Linear = 2;
constexpr uint32_t Anisotropic = 3;
} // namespace TexFilter

namespace PrimitiveType
{
constexpr uint32_t PointList = 1;
constexpr uint32_t LineList = 2;
constexpr uint32_t LineStrip = 3;
constexpr uint32_t TriangleList = 4;
constexpr uint32_t TriangleStrip = 5;
constexpr uint32_t TriangleFan = 6;
} // namespace PrimitiveType

namespace Pool
{
constexpr uint32_t Default = 0; // lost on Reset: release before, create again after
constexpr uint32_t Managed = 1; // survives Reset
constexpr uint32_t SystemMem = 2;
constexpr uint32_t Scratch = 3;
} // namespace Pool

namespace Usage
{
constexpr uint32_t RenderTarget = 0x001;
constexpr uint32_t DepthStencil = 0x002;
constexpr uint32_t WriteOnly = 0x008;
constexpr uint32_t SoftwareProcessing = 0x010;
constexpr uint32_t DoNotClip = 0x020;
constexpr uint32_t Points = 0x040;
constexpr uint32_t Dynamic = 0x200;
} // namespace Usage

namespace Lock
{
constexpr uint32_t ReadOnly = 0x0010;
constexpr uint32_t NoSysLock = 0x0800;
constexpr uint32_t NoOverwrite = 0x1000;
constexpr uint32_t Discard = 0x2000; // the old contents are gone
} // namespace Lock

namespace Create
{
constexpr uint32_t FpuPreserve = 0x02;
constexpr uint32_t Multithreaded = 0x04;
constexpr uint32_t PureDevice = 0x10;
constexpr uint32_t SoftwareVertexProcessing = 0x20;
constexpr uint32_t HardwareVertexProcessing = 0x40;
constexpr uint32_t MixedVertexProcessing = 0x80;
} // namespace Create

namespace DevType
{
constexpr uint32_t Hal = 1;
constexpr uint32_t Ref = 2;
constexpr uint32_t Sw = 3;
} // namespace DevType

namespace PresentInterval
{
constexpr uint32_t Default = 0;
constexpr uint32_t One = 1;
constexpr uint32_t Immediate = 0x80000000u;
} // namespace PresentInterval

namespace SwapEffect
{
constexpr uint32_t Discard = 1;
constexpr uint32_t Flip = 2;
constexpr uint32_t Copy = 3;
} // namespace SwapEffect

namespace ClearFlags
{
constexpr uint32_t Target = 1;
constexpr uint32_t ZBuffer = 2;
constexpr uint32_t Stencil = 4;
} // namespace ClearFlags

namespace LightType
{
constexpr uint32_t Point = 1;
constexpr uint32_t Spot = 2;
constexpr uint32_t Directional = 3;
} // namespace LightType

namespace RasterCaps
{
constexpr uint32_t ZTest = 0x00000010;
constexpr uint32_t FogVertex = 0x00000080;
constexpr uint32_t FogTable = 0x00000100;
constexpr uint32_t FogRange = 0x00010000;
constexpr uint32_t WBuffer = 0x00040000;
} // namespace RasterCaps

namespace ResourceType
{
constexpr uint32_t Surface = 1;
constexpr uint32_t Texture = 3;
constexpr uint32_t VertexBuffer = 6;
constexpr uint32_t IndexBuffer = 7;
} // namespace ResourceType

// The value SetRenderState expects for a float state (its 32-bit pattern).
uint32_t FloatBits(float f);

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

struct Rect // a window rectangle, right and bottom exclusive
{
    int32_t left, top, right, bottom;
};

struct ClearRect // a rectangle of the back buffer for Clear, x2 and y2 exclusive
{
    int32_t x1, y1, x2, y2;
};

struct DisplayMode
{
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate; // Hz; 0 is the adapter's default
    uint32_t Format;
};

struct PresentParameters
{
    uint32_t BackBufferWidth;  // 0 with Windowed: the window's client size (written back)
    uint32_t BackBufferHeight; // 0 with Windowed: the window's client size (written back)
    uint32_t BackBufferFormat; // Unknown with Windowed: the desktop's (written back)
    uint32_t BackBufferCount;  // 0 means 1 (written back)
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    wnd::HWND hDeviceWindow; // null: the focus window of CreateDevice
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz; // 0 when windowed
    uint32_t PresentationInterval;
};

struct AdapterIdentifier
{
    char Driver[512];
    char Description[512]; // what the setup dialog lists
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// The capabilities the engine reads; the rest of the original record is left out.
struct Caps
{
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t RasterCaps; // RasterCaps:: bits; never WBuffer here
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxActiveLights;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    float MaxPointSize;
};

struct Material
{
    math::ColorF Diffuse;
    math::ColorF Ambient;
    math::ColorF Specular;
    math::ColorF Emissive;
    float Power;
};

struct Light
{
    uint32_t Type; // LightType::
    math::ColorF Diffuse;
    math::ColorF Specular;
    math::ColorF Ambient;
    math::Vector3 Position;
    math::Vector3 Direction; // where the light travels (not towards the light)
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

struct Viewport
{
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct VertexBufferDesc
{
    uint32_t Format; // Format::Unknown for vertex data
    uint32_t Type;   // ResourceType::VertexBuffer
    uint32_t Usage;
    uint32_t Pool;
    uint32_t Size; // bytes
    uint32_t FVF;
};

struct IndexBufferDesc
{
    uint32_t Format; // Format::Index16
    uint32_t Type;   // ResourceType::IndexBuffer
    uint32_t Usage;
    uint32_t Pool;
    uint32_t Size; // bytes
};

struct SurfaceDesc
{
    uint32_t Format;
    uint32_t Type; // ResourceType::Surface
    uint32_t Usage;
    uint32_t Pool;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct LockedRect
{
    int32_t Pitch; // bytes from one row to the next (of texels, or of blocks: TextureLevelLayout)
    void* pBits;   // the first texel (or block) of the locked rectangle
};

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------

// Reference counting shared by every object of the layer.
class Unknown
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0; // the count left; 0 means the object is gone

protected:
    virtual ~Unknown() = default;
};

class VertexBuffer : public Unknown
{
public:
    // size 0 locks from offset to the end (offset 0, size 0: the whole buffer). A lock outside the
    // buffer is InvalidCall and leaves *data null. Lock::Discard drops the old contents,
    // Lock::ReadOnly promises no writes (writes through it may be lost). Locks may nest.
    virtual HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HResult Unlock() = 0;
    virtual HResult GetDesc(VertexBufferDesc* desc) = 0;
};

class IndexBuffer : public Unknown
{
public:
    // As VertexBuffer::Lock; the buffer holds 16-bit indices.
    virtual HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual HResult Unlock() = 0;
    virtual HResult GetDesc(IndexBufferDesc* desc) = 0;
};

// One mip level, texels kept in the texture's own format, rows tightly packed.
class Texture : public Unknown
{
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
    // rect null locks the whole level. A level is locked once at a time. A Dxt1 rectangle must lie
    // on block bounds (left and top multiples of 4, right and bottom too or at the level's edge);
    // pBits is then its first block.
    virtual HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    virtual HResult UnlockRect(uint32_t level) = 0;
};

class Device : public Unknown
{
public:
    // Frame and loss
    virtual HResult TestCooperativeLevel() = 0; // Ok, DeviceLost or DeviceNotReset
    // Drops every binding, then fails with InvalidCall while default-pool resources are still
    // referred to by anyone else. Writes back the resolved sizes.
    virtual HResult Reset(PresentParameters* params) = 0;
    virtual HResult Present(const Rect* sourceRect, const Rect* destRect, wnd::HWND destWindow,
                            const void* dirtyRegion) = 0;
    // rects null (or count 0) clears the whole viewport.
    virtual HResult Clear(uint32_t count, const ClearRect* rects, uint32_t flags, Color color, float z,
                          uint32_t stencil) = 0;
    virtual HResult BeginScene() = 0;
    virtual HResult EndScene() = 0;

    // State
    virtual HResult SetTransform(uint32_t state, const math::Matrix* matrix) = 0;
    virtual HResult GetTransform(uint32_t state, math::Matrix* matrix) = 0;
    virtual HResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual HResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual HResult SetTexture(uint32_t stage, Texture* texture) = 0; // null unbinds; stages 0..7
    virtual HResult SetMaterial(const Material* material) = 0;
    virtual HResult SetLight(uint32_t index, const Light* light) = 0;
    virtual HResult LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HResult SetViewport(const Viewport* viewport) = 0;
    virtual HResult GetViewport(Viewport* viewport) = 0;

    // Resources. sharedHandle must be null.
    virtual HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       VertexBuffer** buffer, void** sharedHandle) = 0;
    virtual HResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      IndexBuffer** buffer, void** sharedHandle) = 0;
    // levels 0 or 1 give one level; format one of A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5,
    // A4R4G4B4, Dxt1. Dxt1 sides are multiples of 4, or 1 or 2 (inside one block), as Direct3D
    // wants them; the OpenGL device refuses Dxt1 when its driver cannot sample the blocks.
    virtual HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, Texture** texture, void** sharedHandle) = 0;

    // Drawing. Stream 0 only; stride 0 takes the size of the vertex format.
    virtual HResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes,
                                    uint32_t stride) = 0;
    virtual HResult SetIndices(IndexBuffer* buffer) = 0;
    virtual HResult SetFVF(uint32_t fvf) = 0;
    virtual HResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex,
                                         uint32_t primitiveCount) = 0;
};

class Driver : public Unknown
{
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) = 0;
    virtual HResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps* caps) = 0;
    // Modes of X8R8G8B8 and R5G6B5 only; every other format has none.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) = 0;
    virtual HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0; // the desktop's
    virtual HResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t backBufferFormat, int32_t windowed) = 0;
    // The device draws into focusWindow (or params->hDeviceWindow); the parameters are written back
    // with the sizes and formats the device resolved.
    virtual HResult CreateDevice(uint32_t adapter, uint32_t deviceType, wnd::HWND focusWindow,
                                 uint32_t behaviorFlags, PresentParameters* params, Device** device) = 0;
};

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

enum class Backend
{
    OpenGl,    // SDL2 + OpenGL 2.1; the game's default
    Recording, // CPU only, every call recorded (GfxRecording.h)
};

// Chooses what the next Direct3DCreate9 makes. Call before it; objects already made keep theirs.
void SelectBackend(Backend backend);
inline void SelectRecordingBackend()
{
    SelectBackend(Backend::Recording);
}
Backend SelectedBackend();

// Null when the backend cannot start (no video system) or sdkVersion is not SdkVersion.
Driver* Direct3DCreate9(uint32_t sdkVersion);

} // namespace gfx
