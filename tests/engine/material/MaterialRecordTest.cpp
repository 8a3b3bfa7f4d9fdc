// The material record: round trips through the writer in both versions and both texture kinds,
// sharing of what records name, and records the writer never produces.

#include "tests/engine/material/MaterialTestSupport.h"

#include "tools/ImageWriters.h"
#include "tools/MaterialWriter.h"

using namespace mat_test;

namespace
{
// Written after the records. Reading it straight after the last LoadMaterial shows that each load
// consumed exactly its own record's bytes.
constexpr uint32_t kSentinel = 0x5EED5EEDu;

// Fixture that writes three one-pixel bitmaps for named slots to load, and builds slots for the
// record writer.
class MaterialRecord : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        tools::BmpImage image;
        image.width = 1;
        image.height = 1;
        image.pixels = {0x00ABCDEF};
        for (const char* name : {"bilder/a.bmp", "bilder/b.bmp", "bilder/c.bmp"})
            WriteFileBytes(name, tools::WriteBmp(image));
    }

    // Writes the records, then a sentinel, and rewinds.
    static void Write(CVFileInMemory& stream, std::initializer_list<tools::SMaterialRecord> records)
    {
        for (const tools::SMaterialRecord& r : records)
            tools::WriteMaterialRecord(stream, r);
        stream.Write(&kSentinel, 4);
        // The stream is rewound so the first LoadMaterial starts at the first record.
        Rewind(stream);
    }

    static uint32_t Sentinel(CVFileInMemory& stream)
    {
        uint32_t v = 0;
        stream.Read(&v, 4);
        return v;
    }

    // A slot that names a file to load, with its unique flag. Such slots share textures by name,
    // the same way AddTexture requests do.
    static tools::SMaterialSlot Named(const char* name, int32_t unique = 0)
    {
        tools::SMaterialSlot slot;
        slot.fileName = name;
        slot.unique = unique;
        return slot;
    }

    // A slot that carries its own texture data (1x1, four bytes) under a name, for records written
    // as embedded.
    static tools::SMaterialSlot Embedded(const char* name)
    {
        tools::SMaterialSlot slot;
        slot.texture.name = name;
        slot.texture.hasImage = true;
        slot.texture.width = 1;
        slot.texture.height = 1;
        slot.texture.pixels = {1, 2, 3, 4};
        return slot;
    }

    // A slot with no texture. It still counts toward textureCount but loads as a null texture.
    static tools::SMaterialSlot Empty()
    {
        tools::SMaterialSlot slot;
        slot.present = false;
        return slot;
    }

    // Unlike the manager tests' check, this one leaves uniqueMap out.
    void ExpectEmpty() const
    {
        EXPECT_TRUE(g_MaterialManager.materials.empty());
        EXPECT_TRUE(g_MaterialManager.textures.empty());
        EXPECT_TRUE(g_MaterialManager.d3dMaterials.empty());
        EXPECT_TRUE(g_MaterialManager.refCountMap.empty());
    }
};

// One round trip: the record version (1.1 or 1.2), the texture kind, whether a material block is
// written, and the unique flag given for it.
struct RoundTripCase
{
    const char* name;
    float version;
    bool embedded;
    bool hasMaterial;
    int32_t materialUnique;
};

class MaterialRecordRoundTrip : public MaterialRecord, public ::testing::WithParamInterface<RoundTripCase>
{
};
} // namespace

TEST_P(MaterialRecordRoundTrip, ReadsWhatTheWriterWrote)
{
    const RoundTripCase& c = GetParam();
    tools::SMaterialRecord record;
    record.version = c.version;
    record.embedded = c.embedded;
    record.hasMaterial = c.hasMaterial;
    // Seventeen distinct values from 0.05 to 0.85, in the order diffuse, ambient, specular and
    // emissive (each rgba), then power. A swapped or skipped field would then show up.
    for (int i = 0; i < 17; ++i)
        record.material[i] = 0.05f * static_cast<float>(i + 1);
    record.materialUnique = c.materialUnique;
    if (c.embedded)
        record.slots = {Embedded("eingebettet\\a.bmp"), Empty()};
    else
        record.slots = {Named("bilder\\a.bmp"), Empty()};
    CVFileInMemory stream;
    Write(stream, {record});

    CVMaterial* m = g_MaterialManager.LoadMaterial(stream);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Sentinel(stream), kSentinel);
    EXPECT_EQ(m->refCount, 1);
    ASSERT_EQ(m->textureCount, 2u);
    // The empty second slot still takes a place: both textureCount and textures hold 2, and index
    // 1 gives null.
    ASSERT_EQ(m->textures.size(), 2u);
    EXPECT_STREQ(m->GetTextureName(0), c.embedded ? "eingebettet\\a.bmp" : "bilder\\a.bmp");
    EXPECT_NE(m->GetTexture(0)->texture, nullptr);
    EXPECT_EQ(m->GetTexture(1), nullptr);
    ASSERT_NE(m->d3dMaterial, nullptr);
    const gfx::Material& d = *m->d3dMaterial;
    if (c.hasMaterial)
    {
        const float expected[17] = {d.Diffuse.r,  d.Diffuse.g,  d.Diffuse.b,  d.Diffuse.a,  d.Ambient.r,
                                    d.Ambient.g,  d.Ambient.b,  d.Ambient.a,  d.Specular.r, d.Specular.g,
                                    d.Specular.b, d.Specular.a, d.Emissive.r, d.Emissive.g, d.Emissive.b,
                                    d.Emissive.a, d.Power};
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(expected[i], record.material[i]) << i;
    }
    else
        EXPECT_TRUE(SameD3DMaterial(d, CVMaterialManager::kDefaultD3DMaterial));
    // Only a 1.2 record carries the material's unique flag. The first case gives 1 for a 1.1
    // record, and reading it back must yield 0.
    EXPECT_EQ(g_MaterialManager.IsUniqueD3DMaterial(m->d3dMaterial),
              c.version == 1.2f ? c.materialUnique : 0);
    g_MaterialManager.ReleaseMaterial(m);
    ExpectEmpty();
}

INSTANTIATE_TEST_SUITE_P(Cases, MaterialRecordRoundTrip,
                         ::testing::Values(RoundTripCase{"V11NamesWithMaterial", 1.1f, false, true,
                                                         1}, // 68 bytes, no unique
                                           RoundTripCase{"V12NamesWithUniqueMaterial", 1.2f, false, true, 1},
                                           RoundTripCase{"V12EmbeddedWithMaterial", 1.2f, true, true, 0},
                                           RoundTripCase{"V11EmbeddedWithoutMaterial", 1.1f, true, false, 0},
                                           RoundTripCase{"V12NamesWithoutMaterial", 1.2f, false, false, 0}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info)
                         { return std::string(info.param.name); });

// Two identical records read as one shared material. A 1.1 record naming B.bmp in upper case gets
// its own material but the same default Direct3D material.
TEST_F(MaterialRecord, EqualRecordsShareAndTheDefaultD3DMaterialIsPooledOnce)
{
    tools::SMaterialRecord plain;
    plain.slots = {Named("bilder\\a.bmp")};
    tools::SMaterialRecord other;
    other.version = 1.1f;
    other.slots = {Named("BILDER\\B.bmp")};
    CVFileInMemory stream;
    Write(stream, {plain, plain, other});

    CVMaterial* a = g_MaterialManager.LoadMaterial(stream);
    CVMaterial* b = g_MaterialManager.LoadMaterial(stream);
    CVMaterial* c = g_MaterialManager.LoadMaterial(stream);
    EXPECT_EQ(Sentinel(stream), kSentinel);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->d3dMaterial, a->d3dMaterial);
    // A request with null colours and the same name finds the record's material, so loading and
    // AddMaterial feed one pool and the count reaches 3.
    CVMaterial* made = g_MaterialManager.AddMaterial(nullptr, "bilder\\a.bmp", gfx::Format::Unknown, 0, 0);
    EXPECT_EQ(made, a); // a record and a request naming the same things share
    EXPECT_EQ(a->refCount, 3);
    EXPECT_EQ(g_MaterialManager.d3dMaterials.size(), 1u);
    for (CVMaterial* m : {a, b, c, made})
        g_MaterialManager.ReleaseMaterial(m);
    ExpectEmpty();
}

// A record slot flagged unique loads its own copy instead of the texture AddTexture already
// pooled. That copy is flagged unique, and `shared` keeps its count of 1.
TEST_F(MaterialRecord, UniqueTextureNameLoadsItsOwnCopy)
{
    CVTexture* shared = g_MaterialManager.AddTexture("bilder\\a.bmp", gfx::Format::Unknown, 0);
    tools::SMaterialRecord record;
    record.slots = {Named("bilder\\a.bmp", 1)};
    CVFileInMemory stream;
    Write(stream, {record, record});

    CVMaterial* m1 = g_MaterialManager.LoadMaterial(stream);
    CVMaterial* m2 = g_MaterialManager.LoadMaterial(stream);
    EXPECT_EQ(Sentinel(stream), kSentinel);
    EXPECT_NE(m1->GetTexture(0), shared);
    EXPECT_EQ(m1->GetTexture(0)->unique, 1);
    // The second record gets another copy, so the two materials differ too.
    EXPECT_NE(m1, m2); // a material with a unique texture is never shared
    EXPECT_EQ(shared->refCount, 1);
    g_MaterialManager.ReleaseMaterial(m1);
    g_MaterialManager.ReleaseMaterial(m2);
    g_MaterialManager.ReleaseTexture(shared);
    ExpectEmpty();
}

TEST_F(MaterialRecord, EverySlotOfARecordIsBoundUpToTheDeviceStages)
{
    tools::SMaterialRecord three;
    three.slots = {Named("bilder\\a.bmp"), Named("bilder\\b.bmp"), Named("bilder\\c.bmp")};
    // More slots than the device has stages: the record is read whole, only eight are bound.
    tools::SMaterialRecord ten;
    for (int i = 0; i < 10; ++i)
        ten.slots.push_back(Named(i % 2 ? "bilder\\a.bmp" : "bilder\\b.bmp"));
    CVFileInMemory stream;
    Write(stream, {three, ten});

    CVMaterial* m3 = g_MaterialManager.LoadMaterial(stream);
    CVMaterial* m10 = g_MaterialManager.LoadMaterial(stream);
    EXPECT_EQ(Sentinel(stream), kSentinel);
    ASSERT_NE(m3, nullptr);
    ASSERT_NE(m10, nullptr);
    EXPECT_EQ(m3->textureCount, 3u);
    EXPECT_EQ(m10->textureCount, 10u);

    gfx::recording::ClearCalls();
    g_MaterialManager.SetMaterial(m3);
    const std::vector<std::string> bound = Calls("SetTexture(");
    ASSERT_EQ(bound.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bound[i].rfind("SetTexture(" + std::to_string(i) + ",tex", 0), 0u) << bound[i];

    gfx::recording::ClearCalls();
    g_MaterialManager.SetMaterial(m10);
    int highest = -1;
    for (const std::string& call : Calls("SetTexture("))
        highest = std::max(highest, std::stoi(call.substr(11)));
    // Stages 0 to 7 are bound, eight of the ten slots; the rest stay on the material and are not
    // sent.
    EXPECT_EQ(highest, 7);
    g_MaterialManager.ReleaseMaterial(m3);
    g_MaterialManager.ReleaseMaterial(m10);
    ExpectEmpty();
}

namespace
{
// make writes a malformed record; message is the log line that LoadMaterial must add exactly once
// for it.
struct BadRecordCase
{
    const char* name;
    void (*make)(CVFileInMemory& out);
    const char* message;
};

// Writes the record header in the order these cases rely on: a 4-byte float version, a 1-byte
// embedded flag, a 4-byte slot count and a 1-byte material flag.
void Raw(CVFileInMemory& out, float version, uint8_t embedded, uint32_t count, uint8_t hasMaterial)
{
    out.Write(&version, 4);
    out.Write(&embedded, 1);
    out.Write(&count, 4);
    out.Write(&hasMaterial, 1);
}

void WrongVersion(CVFileInMemory& out)
{
    tools::SMaterialRecord r;
    // 1.0 is neither of the versions the round trips use, so the header alone is rejected.
    r.version = 1.0f;
    tools::WriteMaterialRecord(out, r);
}

void MaterialCutShort(CVFileInMemory& out)
{
    // The material flag promises 17 floats, which is 68 bytes, but only 10 floats follow.
    Raw(out, 1.2f, 0, 0, 1);
    const float some[10] = {};
    out.Write(some, sizeof(some));
}

void CountBeyondTheBytes(CVFileInMemory& out)
{
    // The count of 0xFFFFFFFF faces a single remaining byte. Each slot needs at least its present
    // byte, so the record is rejected before any slot is read.
    Raw(out, 1.1f, 0, 0xFFFFFFFFu, 0);
    const uint8_t present = 0;
    out.Write(&present, 1);
}

void NameBeyondTheBytes(CVFileInMemory& out)
{
    Raw(out, 1.2f, 0, 2, 0);
    const uint8_t present = 1;
    // The name claims 500 bytes, but only the 6 bytes of "bilder" follow.
    const int32_t length = 500;
    out.Write(&present, 1);
    out.Write(&length, 4);
    out.Write("bilder", 6);
}

void CutAfterTheEmbeddedFlag(CVFileInMemory& out)
{
    const float version = 1.2f;
    const uint8_t embedded = 0;
    // The stream ends before the slot count.
    out.Write(&version, 4);
    out.Write(&embedded, 1);
}

// A good slot first, so the failure has something to give back.
void UniqueFlagOfTheLastSlotMissing(CVFileInMemory& out)
{
    CVFileInMemory full;
    tools::SMaterialRecord r;
    r.slots = {tools::SMaterialSlot{}, tools::SMaterialSlot{}};
    r.slots[0].fileName = "bilder\\a.bmp";
    r.slots[1].fileName = "bilder\\b.bmp";
    tools::WriteMaterialRecord(full, r);
    // Dropping the last 4 bytes cuts away the second slot's unique flag, after the first slot has
    // already loaded a.bmp.
    out.Write(full.data, full.size - 4);
}

// A good slot first, so the failure has something to give back.
void EmbeddedTextureOfWrongVersion(CVFileInMemory& out)
{
    tools::SMaterialRecord r;
    r.embedded = true;
    tools::SMaterialSlot good;
    good.texture.name = "gut.bmp";
    tools::SMaterialSlot bad;
    // The embedded texture's own version is 2.0, so the texture load fails after "gut.bmp" has
    // loaded. The material block, flagged unique, has been read by then too.
    bad.texture.version = 2.0f;
    r.slots = {good, bad};
    r.hasMaterial = true;
    r.materialUnique = 1;
    tools::WriteMaterialRecord(out, r);
}

// The slot count passes the one-byte-per-slot check, but the first slot's name eats the bytes
// that would have been the later slots' present bytes.
void LaterPresentBytesMissing(CVFileInMemory& out)
{
    tools::SMaterialRecord r;
    r.version = 1.1f;
    // The header claims 3 slots but only one is written. The name bytes that follow let the count
    // pass the one-byte-per-slot check, and the record then ends where slots two and three should
    // start.
    r.textureCount = 3;
    r.slots = {tools::SMaterialSlot{}};
    r.slots[0].fileName = "bilder\\a.bmp";
    tools::WriteMaterialRecord(out, r);
}

void EmbeddedTextureCutShort(CVFileInMemory& out)
{
    CVFileInMemory full;
    tools::SMaterialRecord r;
    r.embedded = true;
    tools::SMaterialSlot slot;
    slot.texture.hasImage = true;
    slot.texture.width = 4;
    slot.texture.height = 4;
    slot.texture.pixels.assign(64, 9);
    r.slots = {slot};
    tools::WriteMaterialRecord(full, r);
    // A 4x4 image with 64 bytes of pixels, cut by 20 bytes, so the texture data ends early.
    out.Write(full.data, full.size - 20);
}
} // namespace

// Every malformed stream must give null and log its message exactly once more. It must also leave
// the pools empty, so whatever was taken before the failure has been given back.
TEST_F(MaterialRecord, BadRecordsGiveNullAndGiveBackWhatTheyTook)
{
    const BadRecordCase cases[] = {
        {"wrong version", WrongVersion, "FEHLER in CVMaterial::LoadMaterial(): falsche Dateiversion"},
        {"material cut short", MaterialCutShort,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"count beyond the bytes", CountBeyondTheBytes,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"name beyond the bytes", NameBeyondTheBytes,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"cut after the embedded flag", CutAfterTheEmbeddedFlag,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"unique flag of the last slot missing", UniqueFlagOfTheLastSlotMissing,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"later present bytes missing", LaterPresentBytesMissing,
         "FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig"},
        {"embedded texture of a wrong version", EmbeddedTextureOfWrongVersion,
         "FEHLER in CVMaterial::LoadMaterial() beim laden einer textur"},
        {"embedded texture cut short", EmbeddedTextureCutShort,
         "FEHLER in CVMaterial::LoadMaterial() beim laden einer textur"},
    };
    for (const BadRecordCase& c : cases)
    {
        CVFileInMemory stream;
        c.make(stream);
        Rewind(stream);
        const int before = CountLog(c.message);
        // Each stream is built fresh, and the log is counted before the load so that earlier cases
        // sharing a message are not counted.
        EXPECT_EQ(g_MaterialManager.LoadMaterial(stream), nullptr) << c.name;
        EXPECT_EQ(CountLog(c.message), before + 1) << c.name;
        ExpectEmpty();
        g_MaterialManager.SetMaterial(nullptr); // callers pass the null on
        g_MaterialManager.ReleaseMaterial(nullptr);
    }
    // No case may log a warning, which shows the failed loads left no references behind.
    EXPECT_EQ(CountLog("WARN"), 0);
}
