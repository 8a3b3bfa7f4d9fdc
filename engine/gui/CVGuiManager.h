#pragma once
// CVGuiManager: the GUI's front object. It makes texts and images and the fonts they use, groups the
// objects into pages that are shown, hidden and deleted together, and draws everything in the GUI
// pass at the end of each frame, over the 3D scene.
//
// The GUI pass has a fixed camera of its own: x runs from 0 at the left edge to 100 at the right, y
// from 0 at the top to 100 at the bottom, whatever the window's size; depth z from -0.1 to 100.1
// lies between the planes, larger is farther. Depth testing is off and alpha blending on.

#include <cstdint> // Required for: int32_t
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h"  // Required for: CVObject
#include "foundation/TDynArray.h" // Required for: TDynArray
#include "platform/gfx/Gfx.h"     // Required for: gfx::Material, gfx::Color
#include "platform/math/Math.h"   // Required for: math::Matrix

class CVGuiFont;
class CVGuiObject;
class CVGuiPage;

// The part of a texture an image shows, in texture coordinates.
struct SUVRect
{
    float uLeft, vTop, uRight, vBottom;
};

class CVGuiManager : public CVObject
{
public:
    CVGuiManager();
    ~CVGuiManager() override; // frees the lists' storage only; Release() deletes what they hold
    CVGuiManager(const CVGuiManager&) = delete;
    CVGuiManager& operator=(const CVGuiManager&) = delete;

    // An empty text of capacity maxChars on the current page; null when the font cannot be loaded or
    // maxChars is below 1. See CVGuiObject::CreateAsText for the placement.
    CVGuiObject* AddText(float x, float y, float z, float scaleX, float scaleY, int maxChars,
                         const char* fontFile, int useMatrix, int uniqueMaterial);
    // An image on the current page. textureFile null: no texture; material null: the default one.
    CVGuiObject* AddImage(float x, float y, float width, float height, SUVRect textureRect,
                          const char* textureFile, const gfx::Material* material, float z, gfx::Color colour,
                          int uniqueMaterial);

    // The font of that file (letter case ignored) with one more reference, or a newly loaded one with
    // one reference; null when it cannot be loaded.
    CVGuiFont* AddGuiFont(const char* fontFile);
    void ReleaseGuiFont(CVGuiFont* font); // ignored for a font not held (also null)

    CVGuiPage* AddPage(const char* name); // the new page becomes current
    // The page's index, or the number of pages when it is not held (null included: no page current).
    int SetCurrentPage(CVGuiPage* page);
    int AddToCurrentPage(CVGuiObject* object); // 0 when no page is current
    // 0 when the object is not held. It is also taken off every page that lists it, so no page ever
    // touches a deleted object.
    int DeleteGuiObject(CVGuiObject* object);
    int DeletePage(CVGuiPage* page); // with every object it lists; 0 when the page is not held

    void Render();  // the GUI pass, after the 3D scene
    void Release(); // deletes everything, at shutdown

    TDynArray<CVGuiObject*> objects; // owned, in order of creation
    std::vector<CVGuiFont*> fonts;   // owned, in order of loading
    TDynArray<CVGuiPage*> pages;     // owned, in order of creation
    int32_t currentPage = -1;        // index in pages; -1: none
    math::Matrix projection;         // orthographic 100 x -100, near 0.9, far 101.1
    math::Matrix view;               // eye (50, 50, -1) looking at (50, 50, 0)
    math::Matrix world;              // identity
};

extern CVGuiManager g_GuiManager;
