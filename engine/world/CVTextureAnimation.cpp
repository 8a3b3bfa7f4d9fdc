// CVTextureAnimation: frames from the material manager, played on stage 0.

#include "engine/world/CVTextureAnimation.h"

#include "engine/core/CVTimer.h"            // Required for: g_Timer
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVTexture.h"         // Required for: CVTexture
#include "foundation/TDynArray.h"           // Required for: DynArrayInsertAfter

CVTextureAnimation::CVTextureAnimation(float framesPerSecond)
    : framesPerSecond(framesPerSecond != 0.0f ? framesPerSecond : 1.0f)
{
}

CVTextureAnimation::~CVTextureAnimation()
{
    for (int i = 0; i < frameCount; ++i)
        g_MaterialManager.ReleaseTexture(frames[i]);
    delete[] frames;
    frames = nullptr;
    frameCount = 0;
}

CVTexture* CVTextureAnimation::AddFrame(const char* fileName, uint32_t format)
{
    CVTexture* texture = g_MaterialManager.AddTexture(fileName, format, 0);
    // The manager hands out an empty texture for a file it cannot load: such a frame would show
    // nothing, so it is left out.
    if (!texture || !texture->texture)
    {
        g_MaterialManager.ReleaseTexture(texture);
        return nullptr;
    }
    DynArrayInsertAfter(frames, frameCount, frameCount - 1, texture);
    ++frameCount;
    if (framesPerSecond == 0.0f)
        framesPerSecond = 1.0f;
    length = static_cast<float>(frameCount) / framesPerSecond;
    return texture;
}

int CVTextureAnimation::GetFrameIndex() const
{
    if (frameCount <= 0)
        return 0;
    const float position = framesPerSecond * time;
    int index = position > 0.0f ? static_cast<int>(position) : 0;
    if (index > frameCount - 1)
        index = frameCount - 1;
    return index;
}

void CVTextureAnimation::Apply()
{
    if (frameCount <= 0)
    {
        CVTexture::SetTexture(nullptr);
        // Nothing to play: each showing is a whole pass, so a billboard waiting for its loops
        // still hides and its explosion still ends.
        ++loops;
        time = 0.0f;
        return;
    }
    CVTexture::SetTexture(frames[GetFrameIndex()]);
    time += g_Timer.frameTime;
    if (length > 0.0f)
        while (time > length)
        {
            ++loops;
            time -= length;
        }
}
