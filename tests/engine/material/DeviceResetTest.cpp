// The whole engine on the recording device: the default material at the first device creation,
// and the caches emptied by the reset after a device loss, so the next material reaches the device.

#include "tests/engine/core/EngineTestSupport.h"

#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"

namespace
{
using MaterialDeviceReset = EngineFixture;

TEST_F(MaterialDeviceReset, ResetEmptiesTheCachesSoTheNextApplyReachesTheDevice)
{
    MakeApp();
    CVMaterial* red = nullptr;
    bool cachesEmptyAfterReset = false;
    int setMaterialAfterReset = -1;
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            EXPECT_NE(g_MaterialManager.defaultMaterial, nullptr);
            EXPECT_EQ(g_MaterialManager.currentMaterial, g_MaterialManager.defaultMaterial);
            gfx::Material m{};
            m.Diffuse = {1, 0, 0, 1};
            m.Ambient = {1, 0, 0, 1};
            red = g_MaterialManager.AddMaterial(&m, nullptr, gfx::Format::Unknown, 0, 0);
            red->Apply();
            gfx::recording::LoseDeviceAtPresent(1, 0);
        }
        if (code == EE_FRAMESTART && app->passes == 2)
        {
            // The pass after the one that reset the device.
            cachesEmptyAfterReset = CVMaterial::s_pCurrentD3DMaterial == nullptr;
            for (CVTexture* stage : CVTexture::s_StageTextures)
                cachesEmptyAfterReset = cachesEmptyAfterReset && stage == nullptr;
            const int before = CountCalls("SetMaterial(");
            red->Apply();
            setMaterialAfterReset = CountCalls("SetMaterial(") - before;
            g_pEngineManager->quit = 1;
        }
    };
    Run();

    EXPECT_GE(FindCall("Reset("), 0);
    EXPECT_TRUE(cachesEmptyAfterReset);
    EXPECT_EQ(setMaterialAfterReset, 1);
    g_MaterialManager.ReleaseMaterial(red);
    g_MaterialManager.Release();
    CVTexture::ResetTextureCache();
}
} // namespace
