// CVGuiManager: making and deleting GUI objects, fonts and pages, and the GUI pass.

#include "engine/gui/CVGuiManager.h"

#include <algorithm> // Required for: std::find

#include "engine/core/CVCamera.h"        // Required for: g_pCamera
#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice, g_ZBufferType
#include "engine/gui/CVGuiFont.h"        // Required for: CVGuiFont
#include "engine/gui/CVGuiObject.h"      // Required for: CVGuiObject
#include "engine/gui/CVGuiPage.h"        // Required for: CVGuiPage
#include "foundation/CVLog.h"            // Required for: g_EngineLog

namespace
{
// Linear search by pointer identity that returns the first matching index; a null item gives -1 at
// once, so SetCurrentPage and DeletePage treat null like a page that is not held.
template <typename T> int IndexOf(const TDynArray<T*>& list, const T* item)
{
    if (!item)
        return -1;
    for (int i = 0; i < list.count; ++i)
        if (list.data[i] == item)
            return i;
    return -1;
}

// The old count is the insert position, so the item lands after every existing one; the count is
// raised here, after the insert.
template <typename T> void Append(TDynArray<T*>& list, T* item)
{
    DynArrayInsertBefore(list.data, list.count, list.count, item);
    ++list.count;
}
} // namespace

CVGuiManager::CVGuiManager()
{
    // The negative height flips y so that 0 is the top edge and 100 the bottom. With the eye at
    // (50, 50, -1), the 100-unit view spans x and y from 0 to 100, and near 0.9 and far 101.1,
    // measured from z -1, admit z from -0.1 to 100.1.
    math::MatrixOrthoLH(&projection, 100.0f, -100.0f, 0.9f, 101.1f);
    const math::Vector3 eye(50.0f, 50.0f, -1.0f);
    const math::Vector3 at(50.0f, 50.0f, 0.0f);
    const math::Vector3 up(0.0f, 1.0f, 0.0f);
    math::MatrixLookAtLH(&view, &eye, &at, &up);
    math::MatrixIdentity(&world);
}

CVGuiManager::~CVGuiManager() = default; // the TDynArrays free their blocks

CVGuiObject* CVGuiManager::AddText(float x, float y, float z, float scaleX, float scaleY, int maxChars,
                                   const char* fontFile, int useMatrix, int uniqueMaterial)
{
    CVGuiObject* object = new CVGuiObject;
    // The font is taken before the object is built; CreateAsText refuses a null font, so a font
    // that fails to load also ends in the null return below.
    CVGuiFont* font = AddGuiFont(fontFile);
    if (!object->CreateAsText(x, y, scaleX, scaleY, maxChars, font, z, useMatrix, uniqueMaterial))
    {
        delete object;
        // The refused text holds no font: its reference goes back, or the font would stay loaded and
        // be reported as still referred at shutdown.
        ReleaseGuiFont(font);
        return nullptr;
    }
    // The object is listed among the manager's objects even when AddToCurrentPage refuses it
    // because no page is current.
    Append(objects, object);
    AddToCurrentPage(object);
    return object;
}

CVGuiObject* CVGuiManager::AddImage(float x, float y, float width, float height, SUVRect textureRect,
                                    const char* textureFile, const gfx::Material* material, float z,
                                    gfx::Color colour, int uniqueMaterial)
{
    CVGuiObject* object = new CVGuiObject;
    object->CreateAsRect(x, y, width, height, textureRect.uLeft, textureRect.vTop, textureRect.uRight,
                         textureRect.vBottom, textureFile, material, z, colour, uniqueMaterial);
    Append(objects, object);
    AddToCurrentPage(object);
    return object;
}

CVGuiFont* CVGuiManager::AddGuiFont(const char* fontFile)
{
    // Fonts are shared by name; IsName returns 0 for a null name, so a null fontFile never matches
    // and always goes on to a fresh load.
    for (CVGuiFont* font : fonts)
        if (font->IsName(fontFile))
        {
            ++font->refCount;
            return font;
        }
    CVGuiFont* font = new CVGuiFont;
    if (!font->Init(fontFile))
    {
        g_EngineLog.Printf("FEHLER in CVGuiManager::AddGuiFont(): konnte Font von Datei %s nicht erstellen",
                           fontFile ? fontFile : "(null)");
        delete font;
        return nullptr;
    }
    fonts.push_back(font);
    font->refCount = 1;
    return font;
}

void CVGuiManager::ReleaseGuiFont(CVGuiFont* font)
{
    // The font is looked up before its count is touched, so a pointer not in the list, null
    // included, is never decremented or deleted.
    auto it = std::find(fonts.begin(), fonts.end(), font);
    if (!font || it == fonts.end())
        return;
    if (--font->refCount > 0)
        return;
    font->Release();
    delete font;
    fonts.erase(it);
}

CVGuiPage* CVGuiManager::AddPage(const char* name)
{
    CVGuiPage* page = new CVGuiPage;
    page->SetName(name);
    Append(pages, page);
    currentPage = pages.count - 1;
    return page;
}

int CVGuiManager::SetCurrentPage(CVGuiPage* page)
{
    // An unknown or null page leaves no page current (-1), so AddToCurrentPage refuses objects
    // until a page is chosen; with three pages, such a call returns 3.
    const int index = IndexOf(pages, page);
    currentPage = index;
    return index >= 0 ? index : pages.count;
}

int CVGuiManager::AddToCurrentPage(CVGuiObject* object)
{
    if (currentPage < 0 || currentPage >= pages.count)
        return 0;
    Append(pages.data[currentPage]->objects, object);
    return 1;
}

int CVGuiManager::DeleteGuiObject(CVGuiObject* object)
{
    // Remove's result tells whether the object was held. The inner loop repeats until a page no
    // longer lists it, which covers an object added to one page more than once.
    if (!object || !objects.Remove(object))
        return 0;
    for (int i = 0; i < pages.count; ++i)
        while (pages.data[i]->objects.Remove(object))
        {
        }
    // Release takes the object out of the render list and gives back its material and font before
    // the memory goes.
    object->Release();
    delete object;
    return 1;
}

int CVGuiManager::DeletePage(CVGuiPage* page)
{
    const int index = IndexOf(pages, page);
    if (index < 0)
        return 0;
    if (index == currentPage)
        currentPage = -1;
    pages.Remove(page);
    page->Release();
    delete page;
    // Pages after the removed one shift down by one: with pages 0, 1 and 2 and page 2 current,
    // deleting page 0 makes the current index 1, which is still the same page.
    if (index < currentPage)
        --currentPage; // the same page stays current
    return 1;
}

void CVGuiManager::Render()
{
    if (objects.count == 0 || !g_pD3DDevice)
        return;

    g_pD3DDevice->SetTransform(gfx::Transform::World, &world);
    g_pD3DDevice->SetTransform(gfx::Transform::View, &view);
    g_pD3DDevice->SetTransform(gfx::Transform::Projection, &projection);

    // Lighting stays as the 3D passes left it: on, so texts take their material's Ambient colour.
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::False);
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    g_pD3DDevice->SetFVF(CVGuiObject::kFvf);

    CVGuiObject::RenderAll();

    // Afterwards lighting is forced on and blending off, whatever they were before the pass, and
    // the depth test goes back to the engine's z-buffer mode.
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, static_cast<uint32_t>(g_ZBufferType));
    if (g_pCamera)
        g_pCamera->SetTransforms(); // the 3D view and projection; the world stays the last GUI object's
}

void CVGuiManager::Release()
{
    while (pages.count > 0)
        DeletePage(pages.data[0]);

    // What was made while no page was current.
    for (int i = 0; i < objects.count; ++i)
    {
        objects.data[i]->FreeArrays();
        delete objects.data[i];
    }
    delete[] objects.data;
    objects.data = nullptr;
    objects.count = 0;

    // Fonts still listed here have references left; their Release logs the warning before they are
    // deleted.
    for (CVGuiFont* font : fonts)
    {
        font->Release();
        delete font;
    }
    fonts.clear();

    CVGuiObject::ReleaseStatics();
}
