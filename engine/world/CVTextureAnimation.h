#pragma once
// CVTextureAnimation: a sequence of textures played at a fixed rate on stage 0. Apply binds the
// frame of the current time and then advances the time by the frame time, counting the complete
// passes. Frames are shared textures of the material manager, one reference held on each.

#include <cstdint> // Required for: int32_t, uint32_t

#include "foundation/CVObject.h" // Required for: CVObject

class CVTexture;

class CVTextureAnimation : public CVObject
{
public:
    explicit CVTextureAnimation(float framesPerSecond); // 0 plays at 1 frame a second
    ~CVTextureAnimation() override;                     // gives every frame back
    CVTextureAnimation(const CVTextureAnimation&) = delete;
    CVTextureAnimation& operator=(const CVTextureAnimation&) = delete;

    // Appends the texture of the file (shared, not unique). Null and nothing added when it does not
    // load.
    CVTexture* AddFrame(const char* fileName, uint32_t format);
    // Binds the frame of the current time on stage 0, then advances the time. Without frames it
    // binds none and counts a complete pass, so that whatever waits for the end is not held up.
    void Apply();
    int GetFrameIndex() const; // the frame Apply binds next; 0 without frames

    CVTexture** frames = nullptr; // frameCount entries; null without frames
    int32_t frameCount = 0;
    int32_t loops = 0;            // complete passes since the last reset
    float framesPerSecond = 1.0f; // never 0
    float time = 0.0f;            // seconds into the current pass
    float length = 0.0f;          // seconds of one pass: frameCount / framesPerSecond
};
