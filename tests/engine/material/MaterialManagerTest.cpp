// The material manager: sharing of textures, pooled Direct3D materials and materials, reference
// counts, applying through the caches, the default material and the release at shutdown.

#include "tests/engine/material/MaterialTestSupport.h"

#include <cmath>

#include "tools/ImageWriters.h"

using namespace mat_test;

namespace
{
// Fixture for the manager tests: on top of MaterialTest it writes two one-pixel bitmap files that
// the cases load by name, and it adds helpers that read the manager's pools directly.
class MaterialManager : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        tools::BmpImage image;
        image.width = 1;
        image.height = 1;
        image.pixels = {0x00123456};
        // Both files hold the same pixels, so only their names keep their textures apart. The
        // tests ask for them as "bilder\\a.bmp" and "bilder\\b.bmp", in any case, and the loader
        // has to find these files under those backslash names.
        WriteFileBytes("bilder/a.bmp", tools::WriteBmp(image));
        WriteFileBytes("bilder/b.bmp", tools::WriteBmp(image));
    }

    // Looks up the count the manager keeps in refCountMap for a pooled Direct3D material. A
    // pointer that is not a key gives -1, so a missing entry can't pass for a count of 0.
    int D3DCount(gfx::Material* m) const
    {
        auto it = g_MaterialManager.refCountMap.find(m);
        return it == g_MaterialManager.refCountMap.end() ? -1 : it->second;
    }

    // Tests call this after every reference they took has been released. Five empty containers
    // show that each release gave back its entries, including the unique flags and the counts.
    void ExpectEmpty() const
    {
        EXPECT_TRUE(g_MaterialManager.materials.empty());
        EXPECT_TRUE(g_MaterialManager.textures.empty());
        EXPECT_TRUE(g_MaterialManager.d3dMaterials.empty());
        EXPECT_TRUE(g_MaterialManager.uniqueMap.empty());
        EXPECT_TRUE(g_MaterialManager.refCountMap.empty());
    }
};

// The call the recording device logs when the default Direct3D material is applied: white diffuse
// and ambient, black specular and emissive, power 0. CreateDefaultMaterial and every null request
// that reaches the device issue exactly this string.
const char* kWhite = "SetMaterial({d=1,1,1,1 a=1,1,1,1 s=0,0,0,0 e=0,0,0,0 p=0})";
} // namespace

// Two requests with equal colours, and file names that differ only in case, get one CVMaterial
// with refCount 2. Its texture and its pooled Direct3D material each count 2 as well, and
// GetTextureName returns the name as the first request gave it.
TEST_F(MaterialManager, EqualRequestsShareOneMaterialUntilTheLastRelease)
{
    const gfx::Material red = MakeMaterial(1, 0, 0);
    CVMaterial* m1 = g_MaterialManager.AddMaterial(&red, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    CVMaterial* m2 = g_MaterialManager.AddMaterial(&red, "BILDER\\a.BMP", gfx::Format::Unknown, 0, 0);
    ASSERT_EQ(m1, m2);
    EXPECT_EQ(m1->refCount, 2);
    ASSERT_EQ(m1->textureCount, 1u);
    EXPECT_NE(m1->GetTexture(0)->texture, nullptr);
    EXPECT_STREQ(m1->GetTextureName(0), "bilder\\a.bmp");
    // With textureCount 1, index 1 and index -1 are both out of range and give null rather than
    // failing.
    EXPECT_EQ(m1->GetTexture(1), nullptr);
    EXPECT_EQ(m1->GetTextureName(-1), nullptr);
    EXPECT_EQ(m1->GetTexture(0)->refCount, 2);
    EXPECT_EQ(D3DCount(m1->d3dMaterial), 2);

    // One reference remains after this, so the material, its texture and its Direct3D material
    // each keep their single pool entry. Only the second release empties everything.
    g_MaterialManager.ReleaseMaterial(m1);
    EXPECT_EQ(g_MaterialManager.materials.size(), 1u);
    EXPECT_EQ(g_MaterialManager.textures.size(), 1u);
    EXPECT_EQ(g_MaterialManager.d3dMaterials.size(), 1u);
    EXPECT_EQ(m2->refCount, 1);
    g_MaterialManager.ReleaseMaterial(m2);
    ExpectEmpty();
    EXPECT_EQ(CountLog("WARN in "), 0);
}

// Which of two AddMaterial calls with the same file share what.
struct SharingCase
{
    const char* name;
    // These two flags are passed as the last two AddMaterial arguments. The three bools give which
    // objects the two equal calls are expected to share.
    int uniqueMaterial, uniqueTexture;
    bool sameMaterial, sameD3D, sameTexture;
};

class MaterialSharing : public MaterialManager, public ::testing::WithParamInterface<SharingCase>
{
};

// The cases show that a unique material keeps both the CVMaterial and its Direct3D material apart
// while the texture is still shared. A unique texture keeps the texture, and with it the
// CVMaterial, apart while the Direct3D material is still pooled.
TEST_P(MaterialSharing, UniqueFlagsKeepTheirObjectsApart)
{
    const SharingCase& c = GetParam();
    const gfx::Material blue = MakeMaterial(0, 0, 1);
    CVMaterial* m1 = g_MaterialManager.AddMaterial(&blue, "bilder\\a.bmp", gfx::Format::Unknown,
                                                   c.uniqueMaterial, c.uniqueTexture);
    CVMaterial* m2 = g_MaterialManager.AddMaterial(&blue, "bilder\\a.bmp", gfx::Format::Unknown,
                                                   c.uniqueMaterial, c.uniqueTexture);
    EXPECT_EQ(m1 == m2, c.sameMaterial);
    EXPECT_EQ(m1->d3dMaterial == m2->d3dMaterial, c.sameD3D);
    EXPECT_EQ(m1->GetTexture(0) == m2->GetTexture(0), c.sameTexture);
    // Sharing is checked twice: once by pointer and once by pool size, which is 1 when shared and
    // 2 when kept apart.
    EXPECT_EQ(g_MaterialManager.d3dMaterials.size(), c.sameD3D ? 1u : 2u);
    EXPECT_EQ(g_MaterialManager.textures.size(), c.sameTexture ? 1u : 2u);
    if (c.sameTexture)
    {
        EXPECT_EQ(m1->GetTexture(0)->refCount, 2);
    }
    if (c.sameD3D)
    {
        EXPECT_EQ(D3DCount(m1->d3dMaterial), 2);
    }
    g_MaterialManager.ReleaseMaterial(m1);
    g_MaterialManager.ReleaseMaterial(m2);
    ExpectEmpty();
}

// The name function makes each instance report under its case's name field, e.g.
// Cases/MaterialSharing.UniqueFlagsKeepTheirObjectsApart/UniqueTexture.
INSTANTIATE_TEST_SUITE_P(Cases, MaterialSharing,
                         ::testing::Values(SharingCase{"NothingUnique", 0, 0, true, true, true},
                                           SharingCase{"UniqueMaterial", 1, 0, false, false, true},
                                           SharingCase{"UniqueTexture", 0, 1, false, true, false},
                                           SharingCase{"BothUnique", 1, 1, false, false, false}),
                         [](const ::testing::TestParamInfo<SharingCase>& info)
                         { return std::string(info.param.name); });

// With a null material and a null file name, each call gets its own CVMaterial and its own texture
// entry, neither holding a device texture or a name. Both still point at the one pooled default
// Direct3D material.
TEST_F(MaterialManager, RequestsWithoutTextureFileNeverShare)
{
    CVMaterial* m1 = g_MaterialManager.AddMaterial(nullptr, nullptr, gfx::Format::Unknown, 0, 0);
    CVMaterial* m2 = g_MaterialManager.AddMaterial(nullptr, nullptr, gfx::Format::Unknown, 0, 0);
    EXPECT_NE(m1, m2);
    EXPECT_NE(m1->GetTexture(0), m2->GetTexture(0));
    EXPECT_EQ(m1->GetTexture(0)->texture, nullptr);
    EXPECT_EQ(m1->GetTextureName(0), nullptr);
    EXPECT_EQ(m1->d3dMaterial, m2->d3dMaterial); // the default Direct3D material, pooled once
    EXPECT_TRUE(SameD3DMaterial(*m1->d3dMaterial, CVMaterialManager::kDefaultD3DMaterial));
    EXPECT_EQ(g_MaterialManager.textures.size(), 2u);
    g_MaterialManager.ReleaseMaterial(m1);
    g_MaterialManager.ReleaseMaterial(m2);
    ExpectEmpty();
}

// The pool compares values with no tolerance: power 0 against 1e-7, or one channel 1 against
// 0.999999, stays apart. The cases also expect what float == gives: -0 matches 0, and NaN matches
// nothing, not even the same value.
TEST_F(MaterialManager, D3DMaterialsPoolByExactValues)
{
    struct Case
    {
        const char* name;
        gfx::Material first, second;
        int uniqueFirst, uniqueSecond;
        bool shared;
    };
    gfx::Material nan = MakeMaterial(1, 1, 1);
    // A quiet NaN in a single channel is enough to keep an otherwise equal material from matching
    // itself.
    nan.Specular.g = std::nanf("");
    gfx::Material negativeZero = MakeMaterial(0, 0, 0);
    negativeZero.Emissive.b = -0.0f;
    const Case cases[] = {
        {"equal", MakeMaterial(0.5f, 0.5f, 0.5f), MakeMaterial(0.5f, 0.5f, 0.5f), 0, 0, true},
        {"power 0 and 1e-7", MakeMaterial(1, 1, 1, 0.0f), MakeMaterial(1, 1, 1, 1e-7f), 0, 0, false},
        {"one colour channel apart", MakeMaterial(1, 1, 1), MakeMaterial(1, 1, 0.999999f), 0, 0, false},
        {"first unique", MakeMaterial(1, 0, 1), MakeMaterial(1, 0, 1), 1, 0, false},
        {"second unique", MakeMaterial(1, 0, 1), MakeMaterial(1, 0, 1), 0, 1, false},
        {"-0 equals 0", MakeMaterial(0, 0, 0), negativeZero, 0, 0, true},
        {"NaN equals nothing", nan, nan, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // A unique flag on either request keeps the two apart, even when their values are equal.
        gfx::Material* a = g_MaterialManager.AddD3DMaterial(&c.first, c.uniqueFirst);
        gfx::Material* b = g_MaterialManager.AddD3DMaterial(&c.second, c.uniqueSecond);
        EXPECT_EQ(a == b, c.shared) << c.name;
        EXPECT_EQ(g_MaterialManager.d3dMaterials.size(), c.shared ? 1u : 2u) << c.name;
        // IsUniqueD3DMaterial gives back the flag b was added with, 0 or 1.
        EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(b), c.uniqueSecond) << c.name;
        // Both releases run inside the loop, so each case starts with an empty pool. When shared,
        // a and b are one pointer whose count of 2 goes to 0.
        g_MaterialManager.ReleaseD3DMaterial(a);
        g_MaterialManager.ReleaseD3DMaterial(b);
        ExpectEmpty();
    }
    // No error may be logged across the cases, which shows every pointer passed to
    // IsUniqueD3DMaterial and ReleaseD3DMaterial was one the manager held.
    EXPECT_EQ(CountLog("FEHLER in "), 0);
}

TEST_F(MaterialManager, UniqueMapAndForeignPointers)
{
    // Adding null values with unique 1 gives a unique Direct3D material. Trying to mark it
    // non-unique afterwards only logs the warning counted below, and the flag stays 1.
    gfx::Material* m = g_MaterialManager.AddD3DMaterial(nullptr, 1);
    g_MaterialManager.SetUniqueD3DMaterial(m, 0);
    EXPECT_EQ(CountLog("WARNUNG in CVMaterialManager::SetUniqueD3DMaterial: material schon in Unique-Map!"),
              1);
    EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(m), 1);

    gfx::Material foreign = MakeMaterial(1, 1, 1);
    // A pointer the manager never handed out reads as not unique (0), and the error is logged
    // exactly once.
    EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(&foreign), 0);
    EXPECT_EQ(CountLog("FEHLER in CVMaterialManager::IsUniqueD3DMaterial: material nicht in map!"), 1);

    // Releasing what the manager does not hold changes nothing.
    CVTexture foreignTexture;
    // foreignMaterial wraps objects the manager knows nothing about. None of the releases below,
    // nulls included, may touch the one pooled material or its count of 1.
    CVMaterial foreignMaterial(&foreign, &foreignTexture);
    g_MaterialManager.ReleaseD3DMaterial(&foreign);
    g_MaterialManager.ReleaseD3DMaterial(nullptr);
    g_MaterialManager.ReleaseTexture(&foreignTexture);
    g_MaterialManager.ReleaseTexture(nullptr);
    g_MaterialManager.ReleaseMaterial(&foreignMaterial);
    g_MaterialManager.ReleaseMaterial(nullptr);
    EXPECT_EQ(g_MaterialManager.d3dMaterials.size(), 1u);
    EXPECT_EQ(D3DCount(m), 1);
    g_MaterialManager.ReleaseD3DMaterial(m);
    ExpectEmpty();
}

// Device textures that already exist are wrapped and pooled by name, with case ignored.
TEST_F(MaterialManager, WrappedD3DTexturesShareByName)
{
    gfx::Texture* sheet = nullptr;
    ASSERT_EQ(
        g_pD3DDevice->CreateTexture(4, 4, 1, 0, gfx::Format::A4R4G4B4, gfx::Pool::Managed, &sheet, nullptr),
        gfx::Result::Ok);
    const gfx::Material font = MakeMaterial(2.5f, 2.5f, 2.5f);
    CVMaterial* a = g_MaterialManager.AddMaterialFromD3DTexture(&font, sheet, "Arial", 0, 0);
    // The same name hands out the stored texture, even when asked unique; the given one is left alone.
    gfx::Texture* other = nullptr;
    ASSERT_EQ(
        g_pD3DDevice->CreateTexture(4, 4, 1, 0, gfx::Format::A4R4G4B4, gfx::Pool::Managed, &other, nullptr),
        gfx::Result::Ok);
    // A second request under "ARIAL", even with unique texture set to 1, returns a. a's texture
    // stays `sheet` and now counts 2, while `other` is never taken over, so the test releases it
    // itself.
    CVMaterial* b = g_MaterialManager.AddMaterialFromD3DTexture(&font, other, "ARIAL", 0, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetTexture(0)->texture, sheet);
    EXPECT_EQ(a->GetTexture(0)->refCount, 2);
    other->Release();

    // Without a name every call wraps its own.
    gfx::Texture* loose = nullptr;
    ASSERT_EQ(
        g_pD3DDevice->CreateTexture(1, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &loose, nullptr),
        gfx::Result::Ok);
    // With a null name the texture is not pooled by name: the wrapper holds the given device
    // texture and has no file name.
    CVTexture* wrapped = g_MaterialManager.AddTextureFromD3DTexture(loose, nullptr, 0);
    EXPECT_EQ(wrapped->texture, loose);
    EXPECT_EQ(wrapped->fileName, nullptr);
    g_MaterialManager.ReleaseTexture(wrapped); // releases `loose` with it

    g_MaterialManager.ReleaseMaterial(a);
    g_MaterialManager.ReleaseMaterial(b); // the last one releases `sheet`
    ExpectEmpty();
}

TEST_F(MaterialManager, ApplyIssuesOnlyWhatChanged)
{
    const gfx::Material grey = MakeMaterial(0.5f, 0.5f, 0.5f);
    CVMaterial* a = g_MaterialManager.AddMaterial(&grey, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    CVMaterial* b = g_MaterialManager.AddMaterial(&grey, "bilder\\b.bmp", gfx::Format::Unknown, 0, 0);
    ASSERT_NE(a, b);
    ASSERT_EQ(a->d3dMaterial, b->d3dMaterial);
    // AddTexture takes its own reference to b.bmp's texture, and a keeps that pointer. Adding the
    // same texture a second time returns false and adds nothing.
    CVTexture* second = g_MaterialManager.AddTexture("bilder\\b.bmp", gfx::Format::Unknown, 0);
    ASSERT_TRUE(a->AddTexture(second)); // a now uses two stages
    EXPECT_FALSE(a->AddTexture(second));
    // NameOf gives the recording device's name for a texture, which is used to build the expected
    // call strings.
    const std::string texA = gfx::recording::NameOf(a->GetTexture(0)->texture);
    const std::string texB = gfx::recording::NameOf(b->GetTexture(0)->texture);
    gfx::recording::ClearCalls();

    // The first apply sends the Direct3D material, then one SetTexture per stage in stage order.
    g_MaterialManager.SetMaterial(a);
    EXPECT_EQ(
        gfx::recording::Calls(),
        (std::vector<std::string>{"SetMaterial({d=0.5,0.5,0.5,1 a=0.5,0.5,0.5,1 s=0,0,0,0 e=0,0,0,0 p=0})",
                                  "SetTexture(0," + texA + ")", "SetTexture(1," + texB + ")"}));
    gfx::recording::ClearCalls();
    // Applying the same material again sends nothing, because the cached Direct3D material and
    // both stage entries already match.
    g_MaterialManager.SetMaterial(a);
    EXPECT_TRUE(gfx::recording::Calls().empty());

    // Same Direct3D material: only stage 0 changes; b's single texture leaves stage 1 alone.
    g_MaterialManager.SetMaterial(b);
    EXPECT_EQ(gfx::recording::Calls(), std::vector<std::string>{"SetTexture(0," + texB + ")"});
    // Stage 1 still caches `second`, since b binds only stage 0 and leaves the rest as they are.
    EXPECT_EQ(CVTexture::s_StageTextures[1], second);

    // After a device reset the caches are empty and everything reaches the device again.
    CVTexture::ResetTextureCache();
    EXPECT_EQ(CVMaterial::s_pCurrentD3DMaterial, nullptr);
    for (CVTexture* stage : CVTexture::s_StageTextures)
        EXPECT_EQ(stage, nullptr);
    gfx::recording::ClearCalls();
    b->Apply();
    EXPECT_EQ(
        gfx::recording::Calls(),
        (std::vector<std::string>{"SetMaterial({d=0.5,0.5,0.5,1 a=0.5,0.5,0.5,1 s=0,0,0,0 e=0,0,0,0 p=0})",
                                  "SetTexture(0," + texB + ")"}));

    g_MaterialManager.ReleaseTexture(second); // the extra reference a took by hand
    g_MaterialManager.ReleaseMaterial(a);
    g_MaterialManager.ReleaseMaterial(b);
    ExpectEmpty();
}

TEST_F(MaterialManager, DefaultMaterialStandsInForNull)
{
    // Creating the default material makes it current and applies it at once. Stage 0 gets null
    // because the default's texture wraps no device texture.
    g_MaterialManager.CreateDefaultMaterial();
    ASSERT_NE(g_MaterialManager.defaultMaterial, nullptr);
    EXPECT_EQ(g_MaterialManager.currentMaterial, g_MaterialManager.defaultMaterial);
    // The default material's texture is an empty one: stage 0 binds no texture.
    EXPECT_EQ(gfx::recording::Calls(), (std::vector<std::string>{kWhite, "SetTexture(0,null)"}));

    const gfx::Material red = MakeMaterial(1, 0, 0);
    CVMaterial* m = g_MaterialManager.AddMaterial(&red, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    g_MaterialManager.SetMaterial(m);
    gfx::recording::ClearCalls();
    // A null request applies the default but leaves currentMaterial null. A second null request
    // sends nothing, because the caches already match.
    g_MaterialManager.SetMaterial(nullptr);
    EXPECT_EQ(gfx::recording::Calls(), (std::vector<std::string>{kWhite, "SetTexture(0,null)"}));
    EXPECT_EQ(g_MaterialManager.currentMaterial, nullptr);
    gfx::recording::ClearCalls();
    g_MaterialManager.SetMaterial(nullptr);
    EXPECT_TRUE(gfx::recording::Calls().empty());
    g_MaterialManager.ReleaseMaterial(m);

    // Release destroys the default material too, after which a null request has nothing to apply.
    g_MaterialManager.Release();
    EXPECT_EQ(g_MaterialManager.defaultMaterial, nullptr);
    EXPECT_EQ(CountLog("WARN in "), 0);
    ExpectEmpty();
    g_MaterialManager.SetMaterial(nullptr); // no default any more: nothing to apply, no crash
}

TEST_F(MaterialManager, DestroyedObjectsLeaveNoStaleCacheEntries)
{
    const gfx::Material green = MakeMaterial(0, 1, 0);
    CVMaterial* m = g_MaterialManager.AddMaterial(&green, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    g_MaterialManager.SetMaterial(m);
    ASSERT_EQ(CVMaterial::s_pCurrentD3DMaterial, m->d3dMaterial);
    gfx::recording::ClearCalls();
    // Releasing the material that is current clears currentMaterial, the Direct3D material cache
    // and stage 0, and unbinds stage 0 on the device.
    g_MaterialManager.ReleaseMaterial(m);
    // A new object may be given the same address; it must not pass for the one still cached.
    EXPECT_EQ(g_MaterialManager.currentMaterial, nullptr);
    EXPECT_EQ(CVMaterial::s_pCurrentD3DMaterial, nullptr);
    EXPECT_EQ(CVTexture::s_StageTextures[0], nullptr);
    // An empty stage entry means nothing is bound: the destroyed texture is unbound on the device.
    EXPECT_EQ(Calls("SetTexture"), std::vector<std::string>{"SetTexture(0,null)"});

    gfx::recording::ClearCalls();
    // Re-adding the same values and applying them sends both the material and the texture again. A
    // cache entry left over from the destroyed objects would have suppressed them.
    CVMaterial* again = g_MaterialManager.AddMaterial(&green, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    g_MaterialManager.SetMaterial(again);
    EXPECT_EQ(Calls("SetMaterial").size(), 1u);
    EXPECT_EQ(Calls("SetTexture(0,tex").size(), 1u);
    g_MaterialManager.ReleaseMaterial(again);
}

// The device keeps a destroyed material's colours until something else is applied: a request
// for the default material (null) must reach it.
TEST_F(MaterialManager, DestroyingTheCurrentMaterialMakesTheNextRequestApply)
{
    // The default is created first, so the null request below has something to apply.
    g_MaterialManager.CreateDefaultMaterial();
    const gfx::Material green = MakeMaterial(0, 1, 0);
    CVMaterial* m = g_MaterialManager.AddMaterial(&green, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    g_MaterialManager.SetMaterial(m);
    g_MaterialManager.ReleaseMaterial(m);
    gfx::recording::ClearCalls();
    g_MaterialManager.SetMaterial(nullptr);
    EXPECT_EQ(gfx::recording::Calls(), (std::vector<std::string>{kWhite, "SetTexture(0,null)"}));
    // Stage 0 now caches the default's empty texture rather than null. That is how the repeated
    // null request is recognised as already applied.
    EXPECT_EQ(CVTexture::s_StageTextures[0], g_MaterialManager.defaultMaterial->GetTexture(0));
    gfx::recording::ClearCalls();
    g_MaterialManager.SetMaterial(nullptr);
    EXPECT_TRUE(gfx::recording::Calls().empty());
}

// Release warns for each object still referenced, in a fixed order: textures first, then Direct3D
// materials, then materials. It still empties every pool and drops the library and the current
// material. The default material, held only by the manager, adds no warning.
TEST_F(MaterialManager, ReleaseWarnsForWhatIsStillReferredInOrder)
{
    g_MaterialManager.CreateDefaultMaterial();
    const gfx::Material own = MakeMaterial(0.25f, 0.5f, 0.75f);
    CVMaterial* m = g_MaterialManager.AddMaterial(&own, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    // The warnings print the pointers as decimal integers, so the casts build the same text
    // through to_string.
    const long long d3dAddress = static_cast<long long>(reinterpret_cast<intptr_t>(m->d3dMaterial));
    const long long materialAddress = static_cast<long long>(reinterpret_cast<intptr_t>(m));
    // A texture library is loaded so the test can check that Release drops it as well.
    g_MaterialManager.LoadTextureLibrary("data\\textures.vfl");

    g_MaterialManager.Release();
    std::vector<std::string> warnings;
    for (const std::string& line : Log())
        if (line.rfind("WARN in ", 0) == 0)
            warnings.push_back(line);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "WARN in CVTexture::Release: Texture bilder\\a.bmp still referred 1 times!",
                            "WARN in CVMaterialManager::Release: D3DMaterial " + std::to_string(d3dAddress) +
                                " still referred 1 times!",
                            "WARN in CVMaterial::Release: Material " + std::to_string(materialAddress) +
                                " still referred 1 times!"}));
    ExpectEmpty();
    EXPECT_EQ(g_MaterialManager.textureLibrary, nullptr);
    EXPECT_EQ(g_MaterialManager.currentMaterial, nullptr);
}
