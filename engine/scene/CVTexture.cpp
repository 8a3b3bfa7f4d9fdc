// CVTexture: placeholder for the texture-stage cache.

#include "engine/scene/CVTexture.h"

void CVTexture::ResetTextureCache() {}
