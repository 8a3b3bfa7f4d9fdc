// GUI objects: text layout and bounding rectangles, images, the depth order, drawing through the
// shared buffers, their growth and failures, and the vertex buffer around a device loss.

#include "tests/engine/gui/GuiTestSupport.h"

#include <algorithm>
#include <cstring>

using namespace gui_test;

namespace
{
class GuiObject : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        font_ = g_GuiManager.AddGuiFont(kFontFile); // held by the test so glyphs can be set by hand
        ASSERT_NE(font_, nullptr);
        // Only 'A' and 'B' get fixed widths, 0.5 and 0.75 character units. Every other glyph keeps
        // what the sheet gives it, so the layout tests use only these two letters plus blanks,
        // line feeds and a byte with no cell.
        font_->glyphs['A'].width = 0.5f;
        font_->glyphs['B'].width = 0.75f;
    }
    void TearDown() override
    {
        // The reference taken in SetUp is given back before GuiTest::TearDown releases the manager
        // and checks that no device resources remain alive.
        g_GuiManager.ReleaseGuiFont(font_);
        GuiTest::TearDown();
    }

    // Returns the x of the first vertex of each quad. The vertex order checked below puts the
    // top-left corner first, so this is each glyph's left edge; 8 vertices give two entries.
    static std::vector<float> QuadLefts(const CVGuiObject* text)
    {
        std::vector<float> xs;
        for (int q = 0; q < text->vertexCount / 4; ++q)
            xs.push_back(text->vertices[q * 4].x);
        return xs;
    }

    static void ExpectRect(const CVGuiObject* o, float l, float t, float r, float b)
    {
        EXPECT_FLOAT_EQ(o->rect.left, l);
        EXPECT_FLOAT_EQ(o->rect.top, t);
        EXPECT_FLOAT_EQ(o->rect.right, r);
        EXPECT_FLOAT_EQ(o->rect.bottom, b);
    }

    // The object whose world matrix each draw used, by its z translation, in draw order.
    static std::vector<std::string> DrawnWorlds()
    {
        std::vector<std::string> worlds;
        std::string lastWorld;
        for (const std::string& call : gfx::recording::Calls())
        {
            // rfind with position 0 only matches at the start, so this is a prefix test. The
            // latest transform of type 256 is remembered so each draw is paired with the world
            // matrix set before it; a draw before any such transform records an empty string.
            if (call.rfind("SetTransform(256,", 0) == 0)
                lastWorld = call;
            if (call.rfind("DrawIndexedPrimitive(", 0) == 0)
                worlds.push_back(lastWorld);
        }
        return worlds;
    }

    // The font counts its references and this is one of them: the material test expects 3 with two
    // texts and 1 once they are deleted.
    CVGuiFont* font_ = nullptr;
};

// One row of the layout table: the text, the text object's capacity in characters, and what the
// layout must produce.
struct LayoutCase
{
    const char* name;
    const char* text;
    int capacity;
    std::vector<float> quadLefts; // placed at x 10 with scaleX 2
    float right;                  // rect.right
    // Number of lines; with scaleY 3 each line adds 3 to the rectangle's height.
    int lines;
};
class TextLayout : public GuiObject, public ::testing::WithParamInterface<LayoutCase>
{
};
} // namespace

// Each case lays out its text on an object at x 10, y 20, depth 5 with scaleX 2 and scaleY 3. For
// TwoGlyphs, 'A' at 10 is 0.5 × 2 = 1 wide, so 'B' starts at 11 and, being 0.75 × 2 = 1.5 wide,
// ends the rectangle at 12.5.
TEST_P(TextLayout, SetsGlyphsProportionallyAndMeasuresTheText)
{
    const LayoutCase& c = GetParam();
    CVGuiObject* text = Text(10, 20, 5, c.capacity, 0, 2, 3);
    ASSERT_NE(text, nullptr);
    text->SetText(c.text);

    EXPECT_EQ(QuadLefts(text), c.quadLefts);
    // Each placed glyph is one quad of four vertices drawn as two triangles of three indices: two
    // glyphs give 8 vertices, 4 primitives and 12 indices.
    EXPECT_EQ(text->vertexCount, static_cast<int>(c.quadLefts.size()) * 4);
    EXPECT_EQ(text->primitiveCount, text->vertexCount / 2);
    EXPECT_EQ(text->indexCount, text->primitiveCount * 3);
    // The bottom is 20 plus 3 per line. WiderSecondLine ends with a line feed and counts 3 lines,
    // so its bottom is 29.
    ExpectRect(text, 10, 20, c.right, 20 + 3.0f * c.lines);
}

// Blank: 'A' ends at 11, the blank moves the pen to 12 and 'B' ends at 13.5. CutAtTheCapacity:
// five 'A's start at 10 to 14, giving a right edge of 15. WiderSecondLine: the second line puts
// 'B' at 10 and 11.5, so the right edge of 13 comes from that line.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextLayout,
    ::testing::Values(LayoutCase{"TwoGlyphs", "AB", 10, {10, 11}, 12.5f, 1},
                      // A blank moves the pen by 1 whatever the width factor, and makes no quad.
                      LayoutCase{"Blank", "A B", 10, {10, 12}, 13.5f, 1},
                      LayoutCase{"Empty", "", 10, {}, 10, 1}, LayoutCase{"Null", nullptr, 10, {}, 10, 1},
                      // Beyond the capacity everything is dropped, blanks and line feeds included.
                      LayoutCase{"CutAtTheCapacity", "AAAAAAA B", 5, {10, 11, 12, 13, 14}, 15, 1},
                      LayoutCase{"CapacityReachedBeforeALineFeed", "AB\nA", 2, {10, 11}, 12.5f, 1},
                      // The second line starts at the text's x; the rectangle spans the wider line.
                      LayoutCase{"SecondLine", "AB\nA", 10, {10, 11, 10}, 12.5f, 2},
                      LayoutCase{"WiderSecondLine", "A\nBB\n", 10, {10, 10, 11.5f}, 13, 3},
                      // A byte without a cell is a quad of zero width that counts against the capacity.
                      LayoutCase{"Umlaut",
                                 "A\xE4"
                                 "B",
                                 3,
                                 {10, 11, 11},
                                 12.5f,
                                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A placed text, made without the matrix flag, has an identity world matrix and writes GUI
// positions straight into its vertices. It also writes its depth, white colour and the glyph's
// sheet coordinates; the second texture coordinates stay zero.
TEST_F(GuiObject, PlacedTextQuadsCarryGlyphCoordinatesWhiteAndTheirDepth)
{
    CVGuiObject* text = Text(10, 20, 5, 4, 0, 2, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, CVGuiElement::KIND_TEXT);
    EXPECT_EQ(*text->world, (math::Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Unlike an image, a text has no index array of its own.
    EXPECT_EQ(text->indices, nullptr);
    EXPECT_EQ(text->vertexCount, 0); // empty until the first SetText
    ExpectRect(text, 10, 20, 10, 20);

    text->SetText("B");
    const SGlyph& g = font_->glyphs['B'];
    const SGuiVertex* v = text->vertices;
    // With scaleX 2 and scaleY 3, 'B' spans 10 to 10 + 0.75 × 2 = 11.5 across and 20 to 23 down.
    // The corners run top-left, bottom-left, bottom-right, top-right.
    const float expected[4][4] = {{10, 20, g.uLeft, g.vTop},
                                  {10, 23, g.uLeft, g.vBottom},
                                  {11.5f, 23, g.uRight, g.vBottom},
                                  {11.5f, 20, g.uRight, g.vTop}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].z, 5.0f);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].u2, 0.0f);
        EXPECT_EQ(v[i].v2, 0.0f);
    }
}

// With the matrix flag set, glyphs are laid out from 0 in character units at depth 0. The world
// matrix carries scale 2, 3 and translation 10, 20, 5, while the object's own position and scales
// stay neutral. The rectangle is still in GUI units: right edge 10 + (0.5 + 0.75) × 2 = 12.5,
// bottom 20 + 3 = 23.
TEST_F(GuiObject, MatrixTextLaysOutInUnitsAndIsMeasuredThroughItsWorldMatrix)
{
    CVGuiObject* text = Text(10, 20, 5, 10, 1, 2, 3);
    ASSERT_NE(text, nullptr);
    text->SetText("AB");
    EXPECT_EQ(QuadLefts(text), (std::vector<float>{0, 0.5f}));
    EXPECT_EQ(text->vertices[1].y, 1.0f); // height 1 under the matrix
    EXPECT_EQ(text->vertices[0].z, 0.0f);
    EXPECT_EQ(*text->world, (math::Matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 5, 1}));
    EXPECT_EQ(text->position, math::Vector3(0, 0, 0));
    EXPECT_EQ(text->scaleX, 1.0f);
    EXPECT_EQ(text->scaleY, 1.0f);
    ExpectRect(text, 10, 20, 12.5f, 23);
}

// An image is a unit quad scaled and placed by its world matrix, so its vertices hold only 0 and
// 1. The SUVRect's left, top, right and bottom become the corner UVs. The second case checks that
// sizes that are not whole numbers reach the matrix unchanged.
TEST_F(GuiObject, ImagesCoverTheirScreenRectangleWithTheChosenPartOfTheTexture)
{
    struct Case
    {
        float x, y, w, h;
    };
    for (const Case& c : {Case{0, 0, 100, 100}, Case{4.9f, 42, 45, 7.7f}})
    {
        CVGuiObject* image = g_GuiManager.AddImage(c.x, c.y, c.w, c.h, SUVRect{0.25f, 0.5f, 0.75f, 1},
                                                   nullptr, nullptr, 3, 0x50FFFFFFu, 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->kind, CVGuiElement::KIND_IMAGE);
        EXPECT_EQ(image->capacity, 1);
        EXPECT_EQ(image->vertexCount, 4);
        EXPECT_EQ(image->primitiveCount, 2);
        EXPECT_EQ(image->indexCount, 6);
        EXPECT_EQ(image->font, nullptr);
        ExpectRect(image, c.x, c.y, c.x + c.w, c.y + c.h);
        EXPECT_EQ(*image->world, (math::Matrix{c.w, 0, 0, 0, 0, c.h, 0, 0, 0, 0, 1, 0, c.x, c.y, 3, 1}));
        const SGuiVertex* v = image->vertices;
        const float expected[4][4] = {
            {0, 0, 0.25f, 0.5f}, {0, 1, 0.25f, 1}, {1, 1, 0.75f, 1}, {1, 0, 0.75f, 0.5f}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(v[i].x, expected[i][0]);
            EXPECT_EQ(v[i].y, expected[i][1]);
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].u, expected[i][2]);
            EXPECT_EQ(v[i].v, expected[i][3]);
            EXPECT_EQ(v[i].colour, 0x50FFFFFFu);
        }
        // The image's own indices, 0, 3, 2 and 0, 2, 1, run over the corner order top-left,
        // bottom-left, bottom-right, top-right.
        EXPECT_EQ(std::vector<uint16_t>(image->indices, image->indices + 6),
                  (std::vector<uint16_t>{0, 3, 2, 0, 2, 1}));
        // No texture file: nothing on stage 0; the default Direct3D material, a copy of its own.
        ASSERT_NE(image->material, nullptr);
        EXPECT_EQ(image->material->GetTexture(0)->texture, nullptr);
        EXPECT_EQ(image->material->d3dMaterial->Ambient, CVMaterialManager::kDefaultD3DMaterial.Ambient);
        EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(image->material->d3dMaterial), 1);

        // SetText leaves an image alone.
        image->SetText("AB");
        EXPECT_EQ(image->vertexCount, 4);
    }
}

// AddText's last argument asks for a unique material. That copy gets its own Direct3D material
// with the same Ambient and shares the font's texture, while the other text uses the font's
// material itself.
TEST_F(GuiObject, TextsShareTheFontMaterialUnlessTheyAskForAUniqueOne)
{
    CVMaterial* fontMaterial = font_->GetMaterial();
    CVGuiObject* shared = g_GuiManager.AddText(0, 0, 0, 1, 1, 5, kFontFile, 0, 0);
    CVGuiObject* own = g_GuiManager.AddText(0, 0, 0, 1, 1, 5, kFontFile, 0, 1);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(shared->material, fontMaterial);
    EXPECT_NE(own->material, fontMaterial);
    EXPECT_NE(own->material->d3dMaterial, fontMaterial->d3dMaterial);
    EXPECT_EQ(own->material->d3dMaterial->Ambient, fontMaterial->d3dMaterial->Ambient);
    EXPECT_EQ(own->material->GetTexture(0), fontMaterial->GetTexture(0)); // the same sheet
    // One reference from the fixture plus one for each text.
    EXPECT_EQ(font_->refCount, 3);

    // Recolouring the unique copy leaves the font's material alone.
    own->material->d3dMaterial->Ambient = {2.0f, 1.6f, 0, 1};
    // The font material's Ambient stays at 2.5 in every colour channel.
    EXPECT_EQ(fontMaterial->d3dMaterial->Ambient, math::ColorF(2.5f, 2.5f, 2.5f, 1));

    EXPECT_EQ(g_GuiManager.DeleteGuiObject(shared), 1);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(own), 1);
    // With both texts deleted, the count is back to the fixture's one, and the unique material has
    // left the manager, which now holds only the font's material.
    EXPECT_EQ(font_->refCount, 1);
    EXPECT_EQ(fontMaterial->refCount, 1);
    EXPECT_EQ(g_MaterialManager.materials.size(), 1u);
}

// Depths are sorted from high to low, so 4 is drawn before 0.5 whichever was made first. In the
// third case the making order 1, 3, 2, 3, 0 sorts to 3, 3, 2, 1, 0, with made[1] ahead of made[3].
TEST_F(GuiObject, TheRenderListRunsFromFarToNearAndKeepsTheMakingOrderAtEqualDepth)
{
    struct Case
    {
        std::vector<float> made;  // depths in the order of making
        std::vector<float> drawn; // depths in draw order
    };
    for (const Case& c :
         {Case{{4, 0.5f}, {4, 0.5f}}, Case{{0.5f, 4}, {4, 0.5f}}, Case{{1, 3, 2, 3, 0}, {3, 3, 2, 1, 0}}})
    {
        std::vector<CVGuiObject*> made;
        for (size_t i = 0; i < c.made.size(); ++i)
            // Texts at their start depth and images at their matrix depth sort alike.
            made.push_back(i % 2 ? Image(0, 0, c.made[i]) : Text(0, 0, c.made[i], 2));
        // Every object made, text or image, enters the one static render list.
        ASSERT_EQ(CVGuiObject::s_RenderList.count, static_cast<int>(c.made.size()));
        std::vector<float> depths;
        for (int i = 0; i < CVGuiObject::s_RenderList.count; ++i)
            depths.push_back(CVGuiObject::s_RenderList.data[i]->Depth());
        EXPECT_EQ(depths, c.drawn);
        if (c.made.size() == 5) // the two at depth 3: the one made first comes first
        {
            EXPECT_EQ(CVGuiObject::s_RenderList.data[0], made[1]);
            EXPECT_EQ(CVGuiObject::s_RenderList.data[1], made[3]);
        }
        for (CVGuiObject* o : made)
            EXPECT_EQ(g_GuiManager.DeleteGuiObject(o), 1);
        // Deleting all of them leaves the list empty for the next case.
        EXPECT_EQ(CVGuiObject::s_RenderList.count, 0);
    }
}

// Four objects, of which only near and far reach a draw: the empty text has no vertices and hidden
// has visible set to 0.
TEST_F(GuiObject, TheGuiPassDrawsEveryVisibleObjectBackToFrontAndRestoresTheStates)
{
    CVGuiObject* empty = Text(0, 0, 3, 4); // no text set: nothing to draw
    CVGuiObject* near = Image(1, 2, 0.5f);
    CVGuiObject* far = Image(3, 4, 4);
    CVGuiObject* hidden = Image(5, 6, 2);
    ASSERT_TRUE(near && far && hidden && empty);
    hidden->visible = 0;
    g_ZBufferType = static_cast<int>(gfx::ZBuffer::True);
    gfx::recording::ClearCalls();

    g_GuiManager.Render();

    const std::vector<std::string> worlds = DrawnWorlds();
    // Far, at depth 4, is drawn first and near, at 0.5, second, each with its own 10 × 10 world
    // matrix.
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_EQ(worlds[0], "SetTransform(256,{10,0,0,0,0,10,0,0,0,0,1,0,3,4,4,1})");
    EXPECT_EQ(worlds[1], "SetTransform(256,{10,0,0,0,0,10,0,0,0,0,1,0,1,2,0.5,1})");
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,4,0,2)",
                                                                       "DrawIndexedPrimitive(4,0,0,4,0,2)"}));
    // Each object's vertices are copied into the shared vertex buffer before its draw. Four
    // vertices of 32 bytes, the stride given to SetStreamSource, make 128 bytes.
    EXPECT_EQ(Calls("Lock("), (std::vector<std::string>{"Lock(vb1,0,128,8192)", "Lock(vb1,0,128,8192)"}));

    // The states around the objects, in order.
    std::vector<std::string> frame;
    // Keeps only the state, stream and draw calls. This shows which states are set before the
    // draws and which are set after them, in the recorded order.
    for (const std::string& call : gfx::recording::Calls())
        if (call.rfind("SetRenderState", 0) == 0 || call.rfind("SetFVF", 0) == 0 ||
            call.rfind("SetStreamSource", 0) == 0 || call.rfind("SetIndices", 0) == 0 ||
            call.rfind("DrawIndexed", 0) == 0)
            frame.push_back(call);
    EXPECT_EQ(frame,
              (std::vector<std::string>{"SetRenderState(7,0)", "SetRenderState(27,1)", "SetRenderState(19,5)",
                                        "SetRenderState(20,6)", "SetFVF(578)", "SetStreamSource(0,vb1,0,32)",
                                        "SetIndices(ib1)", "DrawIndexedPrimitive(4,0,0,4,0,2)",
                                        "DrawIndexedPrimitive(4,0,0,4,0,2)", "SetRenderState(137,1)",
                                        "SetRenderState(27,0)", "SetRenderState(7,1)"}));
    const std::vector<std::string>& all = gfx::recording::Calls();
    ASSERT_GE(all.size(), 6u);
    // The GUI camera first, the 3D camera's view and projection last.
    EXPECT_EQ(all[0], "SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})");
    // Transform types 2 and 3 follow right after the GUI camera's world matrix at the start, and
    // the same two types are set again at the very end.
    EXPECT_EQ(all[1].rfind("SetTransform(2,", 0), 0u);
    EXPECT_EQ(all[2].rfind("SetTransform(3,", 0), 0u);
    EXPECT_EQ(all[all.size() - 2].rfind("SetTransform(2,", 0), 0u);
    EXPECT_EQ(all[all.size() - 1].rfind("SetTransform(3,", 0), 0u);

    // What the draw copied is the object's vertices.
    CVGuiObject::s_RenderList.data[0]->visible = 0; // far hidden: the last copy is near's
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    void* data = nullptr;
    // Reading back the first 128 bytes compares the last copy byte for byte with near's vertex
    // array.
    ASSERT_EQ(CVGuiObject::s_pVertexBuffer->Lock(0, 128, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    EXPECT_EQ(std::memcmp(data, near->vertices, 128), 0);
    CVGuiObject::s_pVertexBuffer->Unlock();
}

// With the render list empty, the pass sets no camera, state or stream at all.
TEST_F(GuiObject, TheGuiPassWithoutObjectsTouchesNoDeviceState)
{
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

// View times projection maps x 0..100 to -1..1 and y 0..100 to 1..-1; for x 25 that is (25 - 50) /
// 50 = -0.5. Among the cases, z of -0.1 and 100.1 stays within depth 0..1, while 101 and -0.2 fall
// outside.
TEST_F(GuiObject, TheGuiCameraMapsGuiUnitsOntoTheScreenAndClipsOutsideTheDepthRange)
{
    math::Matrix viewProjection;
    math::MatrixMultiply(&viewProjection, &g_GuiManager.view, &g_GuiManager.projection);
    struct Case
    {
        float x, y, z;
        bool inside;
    };
    for (const Case& c : {Case{0, 0, 0, true}, Case{100, 100, 100, true}, Case{50, 50, -0.1f, true},
                          Case{25, 75, 100.1f, true}, Case{10, 20, 101, false}, Case{10, 20, -0.2f, false}})
    {
        const math::Vector3 p(c.x, c.y, c.z);
        math::Vector3 d;
        math::Vec3TransformCoord(&d, &p, &viewProjection);
        EXPECT_NEAR(d.x, (c.x - 50) / 50, 1e-5) << c.x;
        EXPECT_NEAR(d.y, (50 - c.y) / 50, 1e-5) << c.y;
        EXPECT_EQ(d.z >= -1e-6f && d.z <= 1 + 1e-6f, c.inside) << c.z << " -> " << d.z;
    }
}

// Capacities follow the largest object. 651 characters need 651 × 4 = 2604 vertices of 32 bytes
// (83328 bytes) and 651 × 6 = 3906 16-bit indices (7812 bytes). The later text of 20 and the image
// fit, so no buffer is created for them.
TEST_F(GuiObject, SharedBuffersGrowToTheLargestObjectOnceAndHoldTheQuadPattern)
{
    ASSERT_NE(Text(0, 0, 0, 651), nullptr);
    ASSERT_NE(Text(0, 0, 0, 20), nullptr);
    ASSERT_NE(Image(0, 0, 0), nullptr);
    EXPECT_EQ(Calls("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer(83328,520,578,0)"}));
    EXPECT_EQ(Calls("CreateIndexBuffer"), (std::vector<std::string>{"CreateIndexBuffer(7812,8,101,1)"}));
    EXPECT_EQ(CVGuiObject::s_nVertexCapacity, 2604);
    EXPECT_EQ(CVGuiObject::s_nIndexCapacity, 3906);

    void* data = nullptr;
    ASSERT_EQ(CVGuiObject::s_pIndexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    const uint16_t* index = static_cast<const uint16_t*>(data);
    // Quad q uses 4q, 4q+3, 4q+1 and then 4q+1, 4q+3, 4q+2. The last quad, q = 650, starts at
    // index 3900 with vertex 2600.
    EXPECT_EQ(std::vector<uint16_t>(index, index + 12),
              (std::vector<uint16_t>{0, 3, 1, 1, 3, 2, 4, 7, 5, 5, 7, 6}));
    EXPECT_EQ(std::vector<uint16_t>(index + 3900, index + 3906),
              (std::vector<uint16_t>{2600, 2603, 2601, 2601, 2603, 2602}));
    CVGuiObject::s_pIndexBuffer->Unlock();
}

// The index buffer goes when the object count reaches zero. The vertex buffer stays, along with
// its capacity of 32 vertices taken from the 8-character text (8 × 4).
TEST_F(GuiObject, TheLastObjectOutReleasesTheIndexBufferAndTheVertexBufferStays)
{
    CVGuiObject* a = Text(0, 0, 0, 8);
    CVGuiObject* b = Image(0, 0, 0);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(a), 1);
    EXPECT_NE(CVGuiObject::s_pIndexBuffer, nullptr);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(b), 1);
    EXPECT_EQ(CVGuiObject::s_pIndexBuffer, nullptr);
    EXPECT_EQ(CVGuiObject::s_nIndexCapacity, 0);
    EXPECT_NE(CVGuiObject::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVGuiObject::s_nVertexCapacity, 32);

    // A new object gets an index buffer again and draws.
    CVGuiObject* c = Image(0, 0, 0);
    EXPECT_NE(CVGuiObject::s_pIndexBuffer, nullptr);
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);
    EXPECT_EQ(g_GuiManager.DeleteGuiObject(c), 1);
}

// A text of capacity 30 needs 120 vertices. Invalidation drops only the vertex buffer, one live
// resource, and keeps the capacity, so the restore recreates it at 120 × 32 = 3840 bytes.
TEST_F(GuiObject, AfterADeviceResetTheVertexBufferComesBackWithItsSizeAndTextsDrawUnchanged)
{
    CVGuiObject* text = Text(10, 20, 1, 30);
    ASSERT_NE(text, nullptr);
    text->SetText("AB A");
    const int live = gfx::recording::LiveResources();

    CVGuiObject::InvalidateDeviceObjects();
    EXPECT_EQ(CVGuiObject::s_pVertexBuffer, nullptr);
    EXPECT_EQ(CVGuiObject::s_nVertexCapacity, 120);
    EXPECT_EQ(gfx::recording::LiveResources(), live - 1);
    CVGuiObject::InvalidateDeviceObjects(); // twice is harmless

    // While the buffer is gone nothing is locked or drawn.
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_TRUE(Calls("Lock(").empty());
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());

    gfx::recording::ClearCalls();
    CVGuiObject::RestoreLostDevice();
    EXPECT_EQ(Calls("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer(3840,520,578,0)"}));
    ASSERT_NE(CVGuiObject::s_pVertexBuffer, nullptr);
    EXPECT_EQ(gfx::recording::LiveResources(), live);

    g_GuiManager.Render();
    // 'AB A' has three glyph quads and the blank has none: 12 vertices, 6 triangles and 384 bytes
    // copied.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"),
              (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,12,0,6)"}));
    void* data = nullptr;
    ASSERT_EQ(CVGuiObject::s_pVertexBuffer->Lock(0, 384, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
    EXPECT_EQ(std::memcmp(data, text->vertices, 384), 0);
    CVGuiObject::s_pVertexBuffer->Unlock();
}

// No object has ever asked for vertices, so the restore creates no buffer.
TEST_F(GuiObject, RestoringWithoutAnyObjectEverMadeCreatesNothing)
{
    CVGuiObject::RestoreLostDevice();
    EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
}

// The injected failure hits the recreation. The log gives the capacity of 4 vertices, the image's
// one quad, and the buffer stays null, so the pass neither locks nor draws.
TEST_F(GuiObject, AFailedRestoreIsReportedAndNothingIsDrawnFromTheMissingBuffer)
{
    CVGuiObject* image = Image(0, 0, 0);
    ASSERT_NE(image, nullptr);
    CVGuiObject::InvalidateDeviceObjects();
    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    CVGuiObject::RestoreLostDevice();
    EXPECT_EQ(CountLog("FEHLER in CVGuiObject::RestoreLostDevice(): konnte VB nicht erstellen! size=4"), 1);
    EXPECT_EQ(CVGuiObject::s_pVertexBuffer, nullptr);

    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_TRUE(Calls("Lock(").empty());
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());
}

namespace
{
// Which device call is made to fail, and the exact log line that failure must produce.
struct BufferFailure
{
    const char* name;
    const char* call;
    const char* logLine;
};
class SharedBufferFailure : public GuiObject, public ::testing::WithParamInterface<BufferFailure>
{
};
} // namespace

// A text of capacity 10 asks for 40 vertices and 60 indices, the sizes in the expected log lines.
// Either failure still returns an object that takes text but is never drawn.
TEST_P(SharedBufferFailure, IsReportedTheObjectIsMadeAnywayAndNothingIsDrawnFromAMissingBuffer)
{
    const BufferFailure& c = GetParam();
    gfx::recording::InjectResult(c.call, gfx::Result::OutOfVideoMemory);
    CVGuiObject* text = Text(0, 0, 0, 10);
    ASSERT_NE(text, nullptr); // the object is made anyway
    text->SetText("ABAB");
    EXPECT_EQ(CountLog(c.logLine), 1) << c.logLine;

    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_TRUE(Calls("DrawIndexedPrimitive").empty());

    // A failed index buffer is not retried by an object of the same size.
    if (std::string(c.call) == "CreateIndexBuffer")
    {
        gfx::recording::ClearCalls();
        ASSERT_NE(Text(0, 0, 0, 10), nullptr);
        EXPECT_TRUE(Calls("CreateIndexBuffer").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SharedBufferFailure,
    ::testing::Values(
        BufferFailure{"IndexBuffer", "CreateIndexBuffer",
                      "FEHLER in CVGuiObject::CreateAsText(): konnte IB nicht erstellen! size=60"},
        BufferFailure{"VertexBuffer", "CreateVertexBuffer",
                      "FEHLER in CVGuiObject::CreateAsText(): konnte VB nicht erstellen! size=40"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed lock while filling the new index buffer is logged with the same 60-index size, and the
// object is still made.
TEST_F(GuiObject, AFailedIndexBufferLockIsReported)
{
    gfx::recording::InjectResult("Lock", gfx::Result::InvalidCall);
    ASSERT_NE(Text(0, 0, 0, 10), nullptr);
    EXPECT_EQ(CountLog("FEHLER in CVGuiObject::CreateAsText(): konnte IB nicht locken! size=60"), 1);
}

// After the failed create for 40 vertices, a text of capacity 12 asks for 48 and gets a buffer.
// 'AB' then draws 8 vertices as 4 triangles.
TEST_F(GuiObject, ALargerObjectAfterAFailedVertexBufferGetsOneAgain)
{
    gfx::recording::InjectResult("CreateVertexBuffer", gfx::Result::OutOfVideoMemory);
    ASSERT_NE(Text(0, 0, 0, 10), nullptr);
    CVGuiObject* larger = Text(0, 0, 0, 12);
    ASSERT_NE(larger, nullptr);
    larger->SetText("AB");
    EXPECT_EQ(CVGuiObject::s_nVertexCapacity, 48);
    gfx::recording::ClearCalls();
    g_GuiManager.Render();
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), (std::vector<std::string>{"DrawIndexedPrimitive(4,0,0,8,0,4)"}));
}
