// Arbitrary bytes as a GUI font's character sheet on the recording device: the sheet is loaded as
// an image file, keyed and measured; every glyph must lie on the sheet, a text of every byte value
// must lay out and draw within its capacity, and giving the font back must leave nothing behind.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/CVEngineGlobals.h"
#include "engine/gui/CVGuiFont.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVMaterialManager.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/InFolder.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace
{
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The sheet's file: a name inside the working folder, as the game's data files name their images
// (a texture path outside the game folder is refused like a missing file). The run works in a
// folder of its own under the temporary folder; file and folder go when the run ends.
constexpr char kSheet[] = "sheet.img";
char g_Folder[] = "/tmp/pelora_fuzz_gui_XXXXXX";

bool StartFolder()
{
    if (!mkdtemp(g_Folder))
        return false;
    std::atexit(
        []
        {
            std::remove((std::string(g_Folder) + "/" + kSheet).c_str());
            rmdir(g_Folder);
        });
    return true;
}

bool InUnit(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 1.0f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice() && StartFolder();
    if (!started)
        return 0;
    const fuzz_support::InFolder in(g_Folder);
    Check(in.ok());

    FILE* file = std::fopen(kSheet, "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CVGuiFont* font = g_GuiManager.AddGuiFont(kSheet);
    if (font)
    {
        fuzz_support::Accepted(data, size);
        for (int c = 0; c < 256; ++c)
        {
            const SGlyph* g = font->GetGlyph(static_cast<char>(c));
            Check(InUnit(g->uLeft) && InUnit(g->uRight) && InUnit(g->vTop) && InUnit(g->vBottom));
            Check(g->uLeft <= g->uRight && g->vTop <= g->vBottom);
            Check(std::isfinite(g->width) && g->width >= 0.0f);
        }

        char every[256];
        for (int c = 1; c < 256; ++c)
            every[c - 1] = static_cast<char>(c);
        every[255] = '\0';
        CVGuiObject* text = g_GuiManager.AddText(1, 2, 3, 1.5f, 2.0f, 200, kSheet, 0, 1);
        Check(text != nullptr);
        text->SetText(every);
        Check(text->vertexCount <= text->capacity * 4);
        g_GuiManager.Render();
        Check(g_GuiManager.DeleteGuiObject(text) == 1);
        g_GuiManager.ReleaseGuiFont(font);
    }
    Check(g_GuiManager.fonts.empty());
    Check(g_MaterialManager.materials.empty() && g_MaterialManager.textures.empty());
    g_GuiManager.Release();
    gfx::recording::ClearCalls();
    return 0;
}
