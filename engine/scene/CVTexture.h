#pragma once
// CVTexture: one Direct3D texture of the managed pool with the file name it was loaded from, a
// unique flag and a reference count that the material manager keeps. Loads from an image file on
// disk or in the texture library (a file found on disk but missing from the library is taken in and
// the library is saved), or from the texture record embedded in material records. Also holds the
// engine-wide cache of the texture bound to each stage, and two helpers that rewrite alpha.
//
// Texture record (little-endian): float32 version 1.0 or 1.1; uint8 has name [stream string];
// uint8 has image [SurfaceDesc of level 0 as eight uint32; int32 bytes per pixel; Height rows of
// bytes per pixel × Width bytes]; int32 unique (1.1 only). A block-compressed level takes only its
// first rows, one per row of blocks (gfx::TextureLevelLayout); the rest are read past.

#include <cstdint> // Required for: uint8_t, uint32_t, int32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::Texture

class CVFileInMemory;
class CVFileLib;

class CVTexture : public CVObject
{
public:
    static constexpr int kStageCount = 8;

    CVTexture() = default;
    // Frees nothing: the owner calls Release() first.
    ~CVTexture() override = default;
    CVTexture(const CVTexture&) = delete;
    CVTexture& operator=(const CVTexture&) = delete;

    // From `library` when it is not null (taking the disk file in when the library lacks it), else
    // from disk. format gfx::Format::Unknown keeps the image's own. Success shows only in `texture`
    // (and the name being set). A DXT1 file the loader had to decode for the device is logged.
    void LoadFromFile(const char* fileName, uint32_t format, CVFileLib* library);
    // Reads one texture record. False for a wrong version (stream left 4 bytes in) and for a record
    // whose bytes are damaged or missing (stream left at its end); the texture then has no image.
    // A Dxt1 record on a device that makes no Dxt1 texture is decoded into an A8R8G8B8 one (logged).
    bool LoadFromFile(CVFileInMemory& stream);

    void SetName(const char* name); // an owned copy; null clears
    // Warns when still referred, then frees the name and the Direct3D texture. Leaves refCount.
    void Release();

    // Binds `texture` (null: none) on stage 0 unless the cache says it is bound already.
    static void SetTexture(CVTexture* texture);
    // Forgets every stage binding and the current Direct3D material: after a device reset.
    static void ResetTextureCache();
    // Unbinds `texture` on every stage where the cache holds it and forgets it there, so neither
    // the device nor a later object at the same address is left with it. Called when a texture is
    // destroyed.
    static void ForgetTexture(const CVTexture* texture);

    gfx::Texture* texture = nullptr; // one reference owned; null when no image could be loaded
    int32_t unique = 0;              // not 0: never shared by file name
    int32_t refCount = 0;            // holders, counted by the material manager
    char* fileName = nullptr;        // owned; null when the load failed or there is no name

    // The texture the engine last bound to each stage; compared by CVTexture pointer.
    static CVTexture* s_StageTextures[kStageCount];
};

// Sets the alpha byte of every texel of level 0 of an A8R8G8B8 texture. False (and a log line) for
// any other format.
bool SetTextureAlpha(uint8_t alpha, gfx::Texture* texture);
// Every texel of level 0 of an A4R4G4B4 texture whose low 12 colour bits equal those of colourKey
// gets the low 4 bits of `alpha` as its alpha. False (and a log line) for any other format.
bool SetTextureAlpha16(uint8_t alpha, gfx::Texture* texture, uint32_t colourKey);
