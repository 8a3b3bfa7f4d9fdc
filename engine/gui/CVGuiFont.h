#pragma once
// CVGuiFont: a proportional bitmap font for GUI texts. The character sheet is an image of 10 columns
// by 8 rows of cells holding A-Z, a-z, 0-9 and ".:,;()[]/*+-%!?=@" row by row; its top-left texel's
// colour is the background, which is made transparent at load. Each character's inked width is
// measured once, so laying a text out touches no texture. The GUI manager loads fonts, shares them
// by file name and counts their references.

#include <cstdint> // Required for: int32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::LockedRect

class CVMaterial;

// One character of a font.
struct SGlyph
{
    float uLeft, vTop, uRight, vBottom; // the character's rectangle on the sheet, texture coordinates
    float width;                        // advance of the pen, in character units
};

class CVGuiFont : public CVObject
{
public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = 8;

    CVGuiFont();
    ~CVGuiFont() override = default; // the owner calls Release() first

    // Loads the sheet and measures its characters. 1 on success, 0 when the sheet cannot be loaded
    // (the material is given back then).
    int Init(const char* fileName);
    // Measures the cell (column, row) of a sheet of width × height texels, read as 16-bit A4R4G4B4.
    // 1 when the cell holds ink; else 0 with an all-zero glyph. Only the ink from the first inked
    // column up to the first empty one after it counts.
    static int ScanGlyph(int column, int row, int width, int height, const gfx::LockedRect& sheet,
                         SGlyph& glyph);
    int IsName(const char* fileName) const; // letter case ignored; 0 for null or a font without name
    const SGlyph* GetGlyph(char c) const { return &glyphs[static_cast<unsigned char>(c)]; }
    CVMaterial* GetMaterial() const { return material; }
    // Warns when still referred, then gives the material back.
    void Release();

    // The byte value in cell (column, row), or 0 for the empty last cell and outside the sheet.
    static unsigned char CharacterAt(int column, int row);

    CVMaterial* material = nullptr; // its texture is the sheet; one reference held
    int32_t refCount = 0;           // counted by the GUI manager
    SGlyph glyphs[256];             // by byte value; all zero for bytes without a cell
    const char* name = nullptr;     // the sheet's file name: the texture's own string, not a copy
};
