#pragma once
// CVGuiElement: what every flat GUI object has, whatever it draws: its draw counts, the font of a
// text, its material, its kind and its bounding rectangle in GUI coordinates (0..100, y down).

#include <cstdint> // Required for: int32_t

#include "foundation/CVObject.h" // Required for: CVObject

class CVGuiFont;
class CVMaterial;

// A rectangle in GUI coordinates.
struct SGuiRect
{
    float left, top, right, bottom;
};

class CVGuiElement : public CVObject
{
public:
    enum
    {
        KIND_NONE = -1,
        KIND_TEXT = 0,
        KIND_IMAGE = 1
    };

    CVGuiElement() = default;
    ~CVGuiElement() override = default;

    int32_t primitiveCount = 0;     // triangles to draw
    int32_t vertexCount = 0;        // vertices in use
    int32_t indexCount = 0;         // indices the triangles take
    CVGuiFont* font = nullptr;      // texts only; one font reference held
    CVMaterial* material = nullptr; // one material reference held
    int32_t kind = KIND_NONE;
    SGuiRect rect = {0, 0, 0, 0}; // right - left is a text's widest line, bottom - top its height
};
