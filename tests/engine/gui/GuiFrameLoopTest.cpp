// The GUI in the engine's frame loop on the recording device: a text drawn every pass, its shared
// vertex buffer given up when Present reports the loss so the reset succeeds, and the same text
// drawn again from a buffer of the same size after the reset.

#include "tests/engine/core/EngineTestSupport.h"

#include "engine/gui/CVGuiManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMeshManager.h"
#include "tests/engine/gui/GuiTestSupport.h"

namespace
{
using GuiFrameLoop = EngineFixture;

TEST_F(GuiFrameLoop, ATextSurvivesADeviceResetAndIsDrawnAgainFromARestoredBuffer)
{
    MakeApp();
    CVGuiObject* text = nullptr;
    std::vector<uint8_t> drawnBefore, drawnAfter;
    std::string bufferBefore, bufferAfter;
    auto copyOfBuffer = [](std::vector<uint8_t>& out, std::string& name)
    {
        name = gfx::recording::NameOf(CVGuiObject::s_pVertexBuffer);
        void* data = nullptr;
        if (CVGuiObject::s_pVertexBuffer &&
            gfx::Succeeded(CVGuiObject::s_pVertexBuffer->Lock(0, 256, &data, gfx::Lock::ReadOnly)))
        {
            out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 256);
            CVGuiObject::s_pVertexBuffer->Unlock();
        }
    };
    app->onEvent = [&](int code, void*)
    {
        if (code == EE_START)
        {
            gui_test::WriteFileBytes("bilder/font.bmp", gui_test::SheetBmp());
            text = g_GuiManager.AddText(10, 20, 1, 2, 3, 8, gui_test::kFontFile, 0, 0);
            if (text)
                text->SetText("AB");
            gfx::recording::LoseDeviceAtPresent(2); // lost in pass 2, reset in the pass after it
        }
        if (code == EE_FRAMESTART && app->passes == 3)
            g_pEngineManager->quit = 1;
        if (code == EE_BEFOREPRESENT && app->passes == 1)
            copyOfBuffer(drawnBefore, bufferBefore);
        if (code == EE_BEFOREPRESENT && app->passes == 3)
            copyOfBuffer(drawnAfter, bufferAfter);
        if (code == EE_SHUTDOWN)
        {
            // What the world's release does in the game; nothing may stay for the next test.
            g_GuiManager.Release();
            g_MeshManager.Release();
            g_MaterialManager.Release();
        }
    };
    Run();

    ASSERT_NE(text, nullptr);
    EXPECT_EQ(CountCalls("Reset("), 1);
    EXPECT_FALSE(Contains(Log(), "Noch ein Versuch")); // the first reset succeeded
    // Drawn in the three full passes; the restoring pass between the second and the third draws nothing.
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive(4,0,0,8,0,4)"), 3);
    EXPECT_EQ(CountCalls("CreateVertexBuffer(1024,520,578,0)"), 2);
    EXPECT_NE(bufferAfter, bufferBefore);
    EXPECT_GE(FindCall("Release(" + bufferBefore + ")"), 0);
    EXPECT_LT(FindCall("Release(" + bufferBefore + ")"), FindCall("Reset("));
    EXPECT_GE(FindCall("Lock(" + bufferAfter + ",0,256,8192)"), 0);
    ASSERT_EQ(drawnBefore.size(), 256u);
    EXPECT_EQ(drawnAfter, drawnBefore);
    EXPECT_EQ(CVGuiObject::s_pVertexBuffer, nullptr); // released with the GUI at shutdown
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}
} // namespace
