// The sky box on the recording device: the cube's vertices and face order, the face materials from
// image files and from the level block, the draw with the camera's rotation only and the depth
// writes it switches off and on, the refusal of damaged blocks, and the materials given back.

#include "tests/engine/material/MaterialTestSupport.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/world/CVSkyBox.h"
#include "tools/ImageWriters.h"
#include "tools/MaterialWriter.h"
#include "tools/SkyBoxWriter.h"

using namespace mat_test;

namespace
{

// Face f of the box takes file f, in the order the box constructor takes its file arguments.
const char* const kFiles[6] = {"sky_rt.bmp", "sky_lf.bmp", "sky_up.bmp",
                               "sky_bt.bmp", "sky_fr.bmp", "sky_bk.bmp"};

// Prints the 16 entries row by row with %g, the text the recorded SetTransform calls are compared
// against. The identity comes out as {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}.
std::string FormatMatrix(const math::Matrix& m)
{
    std::string out = "{";
    for (int i = 0; i < 16; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(m.m[i / 4][i % 4]));
        out += (i ? "," : "") + std::string(number);
    }
    return out + "}";
}

// The red argument becomes the material's first value, which the block test reads back as the
// diffuse red.
tools::SMaterialRecord FileMaterial(const char* file, float red)
{
    tools::SMaterialRecord record;
    record.hasMaterial = true;
    record.material[0] = red;
    tools::SMaterialSlot slot;
    slot.fileName = file;
    record.slots.push_back(slot);
    return record;
}

class SkyBox : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        // Face 0 is 256 texels wide; the others are small: only face 0's width sets the inset.
        for (int f = 0; f < 6; ++f)
        {
            tools::BmpImage image;
            image.width = f == 0 ? 256 : 4;
            image.height = 2;
            // Each face is filled with a different multiple of one colour, so no two face images
            // are alike.
            image.pixels.assign(image.width * image.height, 0x00102030u * (f + 1));
            WriteFileBytes(kFiles[f], tools::WriteBmp(image));
        }
        g_MaterialManager.CreateDefaultMaterial();
        gfx::recording::ClearCalls();
    }

    // Copies the whole buffer out through a read-only lock. The buffer is created with 480 bytes:
    // 24 vertices of the 20-byte stride, four per face.
    static std::vector<SSkyVertex> Vertices(CVSkyBox& box)
    {
        std::vector<SSkyVertex> out(CVSkyBox::kVertexCount);
        void* data = nullptr;
        EXPECT_EQ(box.vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly), gfx::Result::Ok);
        std::memcpy(out.data(), data, CVSkyBox::kBufferBytes);
        box.vertexBuffer->Unlock();
        return out;
    }

    // The calls that make up the sky's draw: transforms, vertex source, render states, textures,
    // materials and draws.
    static std::vector<std::string> DrawCalls()
    {
        std::vector<std::string> out;
        for (const std::string& call : gfx::recording::Calls())
            for (const char* kind : {"SetTransform", "SetFVF", "SetStreamSource", "SetRenderState",
                                     "SetTexture(", "SetMaterial", "DrawPrimitive"})
                if (call.rfind(kind, 0) == 0)
                    out.push_back(call);
        return out;
    }

    static void WriteBlock(CVFileInMemory& out, const tools::SSkyBoxBlock& block)
    {
        tools::WriteSkyBoxBlock(out, block);
        Rewind(out);
    }
};

// The layout of a cube of edge 2: per face its four corners, every coordinate ±1.
const float kUnitCorners[6][4][3] = {
    {{-1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {-1, -1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {1, -1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, 1}, {1, 1, -1}},
    {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, 1}},
    {{-1, 1, -1}, {-1, -1, -1}, {1, 1, -1}, {1, -1, -1}},
};

// Vertex i of face f must sit at the unit corner scaled by half the box size, with u and v pulled
// in from 0 and 1 by the inset; for size 5 a coordinate is ±2.5. Exact equality holds because ±1
// times half and 1 − inset are exact for the sizes and insets used here.
void ExpectCube(const std::vector<SSkyVertex>& v, float half, float inset)
{
    const float uv[4][2] = {{inset, inset}, {inset, 1 - inset}, {1 - inset, inset}, {1 - inset, 1 - inset}};
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE("face " + std::to_string(f) + " vertex " + std::to_string(i));
            const SSkyVertex& x = v[4 * f + i];
            EXPECT_EQ(x.position.x, kUnitCorners[f][i][0] * half);
            EXPECT_EQ(x.position.y, kUnitCorners[f][i][1] * half);
            EXPECT_EQ(x.position.z, kUnitCorners[f][i][2] * half);
            EXPECT_EQ(x.u, uv[i][0]);
            EXPECT_EQ(x.v, uv[i][1]);
        }
}

} // namespace

TEST_F(SkyBox, DefaultBoxHasNothingAndDrawsNothing)
{
    CVSkyBox box;
    EXPECT_EQ(box.vertexBuffer, nullptr);
    // A default box has size 1 and nothing loaded, and Render on it issues no device call.
    EXPECT_EQ(box.size, 1.0f);
    for (CVMaterial* face : box.faces)
        EXPECT_EQ(face, nullptr);
    box.Render(math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

TEST_F(SkyBox, FilesGiveTheCubeInsetByHalfATexelOfFaceZero)
{
    CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 5.0f);
    EXPECT_EQ(box.size, 5.0f);
    ASSERT_NE(box.vertexBuffer, nullptr);
    EXPECT_EQ(Calls("CreateVertexBuffer"), std::vector<std::string>{"CreateVertexBuffer(480,8,258,1)"});

    const std::vector<SSkyVertex> v = Vertices(box);
    // Face 0 is 256 texels wide, so the inset is 0.5 / 256 = 0.001953125 and its far end is 1 −
    // 0.001953125 = 0.998046875, as checked on vertex 3.
    ExpectCube(v, 2.5f, 0.001953125f);
    EXPECT_EQ(v[3].u, 0.998046875f);

    // Face f carries the f-th file as its only texture.
    for (int f = 0; f < 6; ++f)
    {
        ASSERT_NE(box.faces[f], nullptr);
        EXPECT_STREQ(box.faces[f]->GetTextureName(0), kFiles[f]);
        EXPECT_EQ(box.faces[f]->textureCount, 1u);
    }
}

TEST_F(SkyBox, EveryFaceIsTwoClockwiseTrianglesSeenFromTheCentre)
{
    CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 2.0f);
    ASSERT_NE(box.vertexBuffer, nullptr);
    const std::vector<SSkyVertex> v = Vertices(box);
    // A four-vertex strip draws vertices 0, 1, 2 and then 1, 3, 2 in the same winding, so both
    // triangles of each face are tested.
    const int strip[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (int f = 0; f < 6; ++f)
        for (const auto& t : strip)
        {
            const math::Vector3& a = v[4 * f + t[0]].position;
            const math::Vector3& b = v[4 * f + t[1]].position;
            const math::Vector3& c = v[4 * f + t[2]].position;
            const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
            const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            // Clockwise for an eye at the centre in a left-handed frame: the normal points inwards.
            const float outward =
                n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z);
            // n · (a + b + c) is three times n dotted with the triangle's centre. A value below
            // zero means the normal points back towards the box centre.
            EXPECT_LT(outward, 0.0f) << "face " << f;
        }
}

TEST_F(SkyBox, FileFacesShareAnAmbientOnlyMaterialAndGiveEveryReferenceBack)
{
    // A material held outside the box, made from the same file as face 1, checks what the box
    // shares with other holders and what it leaves alone.
    CVMaterial* held = g_MaterialManager.AddMaterial(nullptr, kFiles[1], gfx::Format::Unknown, 0, 0);
    const size_t before = g_MaterialManager.materials.size();
    {
        // File 0 is requested for faces 0, 2, 4 and 5 and file 1 for faces 1 and 3, matching the
        // reference counts 4 and 2 below.
        CVSkyBox box(kFiles[0], kFiles[1], kFiles[0], kFiles[1], kFiles[0], kFiles[0], 5.0f);
        // Equal requests are shared: one material for the four faces of the first file.
        EXPECT_EQ(box.faces[0], box.faces[2]);
        EXPECT_EQ(box.faces[0], box.faces[5]);
        EXPECT_EQ(box.faces[1], box.faces[3]);
        EXPECT_NE(box.faces[0], box.faces[1]);
        EXPECT_NE(box.faces[1], held); // a different Direct3D material
        EXPECT_EQ(box.faces[0]->refCount, 4);
        EXPECT_EQ(box.faces[1]->refCount, 2);
        // The two face materials share one texture each with the other holder's.
        EXPECT_EQ(box.faces[1]->GetTexture(0), held->GetTexture(0));
        EXPECT_EQ(box.faces[1]->GetTexture(0)->refCount, 3);

        const gfx::Material& m = *box.faces[0]->d3dMaterial;
        // Ambient 255 on all four channels and every other term 0.
        const gfx::Material expected{{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        EXPECT_TRUE(SameD3DMaterial(m, expected));
        EXPECT_EQ(box.faces[0]->d3dMaterial, box.faces[1]->d3dMaterial);
    }
    // Everything the box took is back; the other holder's material and texture are untouched.
    EXPECT_EQ(g_MaterialManager.materials.size(), before);
    EXPECT_EQ(held->refCount, 1);
    EXPECT_EQ(held->GetTexture(0)->refCount, 1);
    EXPECT_EQ(g_MaterialManager.textures.size(), 2u); // the default material has none
    g_MaterialManager.ReleaseMaterial(held);
}

TEST_F(SkyBox, DrawUsesTheRotationOnlyAndRestoresViewAndDepthWrites)
{
    CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 5.0f);
    // Turned 90 degrees about y, standing away from the origin.
    const math::Matrix view(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, -3, 12, 1);
    math::Matrix rotation = view;
    // Zeroing _41 to _43 removes the translation and leaves the view's rotation.
    rotation._41 = rotation._42 = rotation._43 = 0;
    math::Matrix identity;
    math::MatrixIdentity(&identity);

    gfx::recording::ClearCalls();
    box.Render(view);

    // The world is set to identity and the view to the rotation alone. The depth-write state is
    // turned off before the faces and back on after them. The full view is restored last, so the
    // rest of the scene sees the camera unchanged.
    std::vector<std::string> expected = {
        "SetTransform(256," + FormatMatrix(identity) + ")",
        "SetTransform(2," + FormatMatrix(rotation) + ")",
        "SetFVF(258)",
        "SetStreamSource(0,vb1,0,20)",
        "SetRenderState(14,0)",
    };
    const std::string sky = "SetMaterial({d=0,0,0,0 a=255,255,255,255 s=0,0,0,0 e=0,0,0,0 p=0})";
    for (int f = 0; f < 6; ++f)
    {
        if (f == 0)
            expected.push_back(sky); // one Direct3D material for all faces: set once
        // Each face's device texture has its own recorded name, so the names are read from the box
        // itself.
        expected.push_back("SetTexture(0," + gfx::recording::NameOf(box.faces[f]->GetTexture(0)->texture) +
                           ")");
        // Face f draws two triangles starting at its first vertex, 4 × f.
        expected.push_back("DrawPrimitive(5," + std::to_string(4 * f) + ",2)");
    }
    expected.push_back("SetRenderState(14,1)");
    expected.push_back("SetTransform(2," + FormatMatrix(view) + ")");
    EXPECT_EQ(DrawCalls(), expected);
}

TEST_F(SkyBox, MovingTheEyeLeavesTheSkysViewAloneTurningChangesIt)
{
    CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 5.0f);
    // Returns the first view transform Render sets, which is the sky's own view.
    auto skyView = [&](const math::Matrix& view)
    {
        gfx::recording::ClearCalls();
        box.Render(view);
        return Calls("SetTransform(2,").at(0);
    };
    const math::Matrix here(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // moved differs from here only in its translation row, and turned only in its rotation.
    const math::Matrix moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -40, 5, 300, 1);
    const math::Matrix turned(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(skyView(here), skyView(moved));
    EXPECT_NE(skyView(here), skyView(turned));
}

TEST_F(SkyBox, FacesWithoutMaterialDrawWithTheDefault)
{
    CVFileInMemory block;
    // No face is present, and size 3 gives corners at ±1.5.
    WriteBlock(block, tools::SSkyBoxBlock{0, 3.0f, {}});
    CVSkyBox box;
    EXPECT_EQ(box.LoadFromFile(block), 1);
    ASSERT_NE(box.vertexBuffer, nullptr);
    // No texture on face 0: nothing to measure, the images are not inset.
    ExpectCube(Vertices(box), 1.5f, 0.0f);

    // Something else was drawn last: the first face must switch to the default material.
    const gfx::Material red = MakeMaterial(1, 0, 0);
    CVMaterial* other = g_MaterialManager.AddMaterial(&red, nullptr, gfx::Format::Unknown, 0, 0);
    g_MaterialManager.SetMaterial(other);
    gfx::recording::ClearCalls();
    box.Render(math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(Calls("DrawPrimitive").size(), 6u);
    // Only one SetMaterial is recorded. The first face switches from the red material to the
    // default, and the five after it use the same default.
    EXPECT_EQ(Calls("SetMaterial"),
              std::vector<std::string>{"SetMaterial({d=1,1,1,1 a=1,1,1,1 s=0,0,0,0 e=0,0,0,0 p=0})"});
    g_MaterialManager.ReleaseMaterial(other);
}

TEST_F(SkyBox, BlockReadsSizeAndPresentFacesAndLeavesTheStreamBehindIt)
{
    tools::SSkyBoxBlock block;
    block.unused = 12345;
    block.size = 8.0f;
    block.faces[0] = {1, FileMaterial(kFiles[4], 0.5f)}; // 4 texels wide: the inset is 1/8
    // A flag of −7 counts as present, as the loaded face 3 shows.
    block.faces[3] = {-7, FileMaterial(kFiles[3], 0.25f)};
    CVFileInMemory stream;
    tools::WriteSkyBoxBlock(stream, block);
    // A trailing int after the block must be left for the next section, as the Remaining value of
    // 4 shows.
    const int32_t next = 0x5A5A5A5A;
    stream.Write(&next, sizeof next);
    Rewind(stream);

    CVSkyBox box;
    EXPECT_EQ(box.LoadFromFile(stream), 1);
    EXPECT_EQ(Remaining(stream), 4u);
    EXPECT_EQ(box.size, 8.0f);
    ASSERT_NE(box.faces[0], nullptr);
    ASSERT_NE(box.faces[3], nullptr);
    EXPECT_STREQ(box.faces[0]->GetTextureName(0), kFiles[4]);
    EXPECT_STREQ(box.faces[3]->GetTextureName(0), kFiles[3]);
    EXPECT_EQ(box.faces[3]->d3dMaterial->Diffuse.r, 0.25f);
    for (int f : {1, 2, 4, 5})
        EXPECT_EQ(box.faces[f], nullptr);
    ASSERT_NE(box.vertexBuffer, nullptr);
    // Size 8 gives corners at ±4, and face 0's 4-texel file gives an inset of 0.5 / 4 = 0.125.
    ExpectCube(Vertices(box), 4.0f, 0.125f);
}

TEST_F(SkyBox, ASecondBlockReplacesOnlyTheFacesItCarries)
{
    CVSkyBox box;
    tools::SSkyBoxBlock first;
    first.faces[1] = {1, FileMaterial(kFiles[1], 0.5f)};
    first.faces[2] = {1, FileMaterial(kFiles[2], 0.5f)};
    CVFileInMemory a;
    WriteBlock(a, first);
    ASSERT_EQ(box.LoadFromFile(a), 1);
    CVMaterial* kept = box.faces[2];
    CVMaterial* replaced = box.faces[1];

    tools::SSkyBoxBlock second;
    second.faces[1] = {1, FileMaterial(kFiles[5], 0.75f)};
    CVFileInMemory b;
    WriteBlock(b, second);
    ASSERT_EQ(box.LoadFromFile(b), 1);
    EXPECT_EQ(box.faces[2], kept);
    EXPECT_STREQ(box.faces[1]->GetTextureName(0), kFiles[5]);
    // The replaced face's material was given back: nobody holds it any more.
    for (CVMaterial* m : g_MaterialManager.materials)
        EXPECT_NE(m, replaced);
    EXPECT_EQ(Calls("CreateVertexBuffer").size(), 2u); // the first buffer is released, not leaked
}

TEST_F(SkyBox, DamagedOrCutBlocksAreRefusedAndGiveWhatTheyTookBack)
{
    tools::SSkyBoxBlock good;
    good.size = 5.0f;
    good.faces[0] = {1, FileMaterial(kFiles[0], 1.0f)};
    good.faces[5] = {1, FileMaterial(kFiles[5], 1.0f)};
    CVFileInMemory whole;
    tools::WriteSkyBoxBlock(whole, good);

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Every proper prefix of a good block is a case, from no bytes up to one short of the whole.
    for (uint32_t n = 0; n < whole.size; ++n)
    {
        cases.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(whole.data, whole.data + n)});
    }
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        std::vector<uint8_t> bytes(whole.data, whole.data + whole.size);
        // Bytes 4 to 7 hold the size, written over here with NaN and with both infinities.
        std::memcpy(bytes.data() + 4, &bad, 4);
        cases.push_back({"size " + std::to_string(bad), bytes});
    }
    {
        tools::SSkyBoxBlock wrongVersion = good;
        // Face 0 stays well-formed and face 5 gets an unknown version. The material count check
        // below then shows that anything taken for face 0 is given back.
        wrongVersion.faces[5].material->version = 3.0f;
        CVFileInMemory out;
        tools::WriteSkyBoxBlock(out, wrongVersion);
        cases.push_back(
            {"face 5 record of an unknown version", std::vector<uint8_t>(out.data, out.data + out.size)});
    }

    const size_t materialsBefore = g_MaterialManager.materials.size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int errorsBefore = CountLog("FEHLER in CVSkyBox::LoadFromFile(): ");
        CVFileInMemory stream;
        // An empty case leaves the stream without data, so its cursor stays null, as the check
        // below expects.
        if (!c.bytes.empty())
        {
            auto* buffer = new uint8_t[c.bytes.size()];
            std::memcpy(buffer, c.bytes.data(), c.bytes.size());
            stream.Attach(buffer, static_cast<uint32_t>(c.bytes.size()));
        }
        {
            CVSkyBox box;
            EXPECT_EQ(box.LoadFromFile(stream), 0);
            // Parked at the end: nothing of the block is taken for the next section.
            EXPECT_EQ(stream.cursor, stream.data ? stream.data + stream.size : nullptr);
            EXPECT_EQ(box.vertexBuffer, nullptr);
            // Render on a refused box issues no draw, as the DrawPrimitive check after the loop
            // confirms.
            box.Render(math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
        }
        EXPECT_EQ(CountLog("FEHLER in CVSkyBox::LoadFromFile(): "), errorsBefore + 1);
        EXPECT_EQ(g_MaterialManager.materials.size(), materialsBefore);
    }
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    // No case gets as far as creating a buffer.
    EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
}

TEST_F(SkyBox, BufferFailuresAreLoggedAndLeaveNothingToDraw)
{
    struct Case
    {
        const char* call;
        const char* line;
    };
    const Case cases[] = {
        {"CreateVertexBuffer", "CVSkyBox::Init() FEHLER Erstellung des Vertexbuffers fehlgeschlagen"},
        {"Lock", "CVSkyBox::Init() FEHLER beim Locken des VB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The injected result makes the next such call fail. With Lock the buffer was created, but
        // the box keeps none.
        gfx::recording::InjectResult(c.call, gfx::Result::OutOfVideoMemory);
        {
            CVSkyBox box(kFiles[0], kFiles[1], kFiles[2], kFiles[3], kFiles[4], kFiles[5], 5.0f);
            EXPECT_EQ(box.vertexBuffer, nullptr);
            gfx::recording::ClearCalls();
            box.Render(math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
            EXPECT_TRUE(gfx::recording::Calls().empty());
        }
        // Each failure writes its own log line exactly once.
        EXPECT_EQ(CountLog(c.line), 1);
    }
}
