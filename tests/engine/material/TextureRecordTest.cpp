// The texture record: round trips through the writer, old and wrong versions, damaged records, and
// the record reader's sharing in the manager. Also the alpha helpers, the stage cache and Release.

#include "tests/engine/material/MaterialTestSupport.h"

#include "tools/MaterialWriter.h"

using namespace mat_test;

namespace
{
// Written after a record so a test can read it back and prove that the reader stopped exactly at
// the record's end, neither short of it nor past it.
constexpr uint32_t kSentinel = 0xCAFEBABEu;

// The record followed by the sentinel, the cursor back at the start: a reader must stop right at it.
void WriteWithSentinel(CVFileInMemory& stream, const tools::STextureRecord& record)
{
    tools::WriteTextureRecord(stream, record);
    stream.Write(&kSentinel, 4);
    // Puts the cursor back at the record's first byte, its version, so LoadFromFile reads the
    // record before the sentinel.
    Rewind(stream);
}

// Reads the next 4 bytes as a 32-bit value. v starts at 0, so a read that leaves it untouched
// gives 0 and cannot match the sentinel.
uint32_t ReadSentinel(CVFileInMemory& stream)
{
    uint32_t v = 0;
    stream.Read(&v, 4);
    return v;
}

// Byte i is (i × 7 + 1) mod 256, for example {1, 8, 15, 22} for n = 4. Because 7 is odd, no value
// repeats within 256 bytes, so a shifted, cut or swapped row shows up as a mismatch.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The texels of level 0, row after row, as many bytes per row as `rowBytes`.
std::vector<uint8_t> Texels(gfx::Texture* texture, uint32_t rowBytes)
{
    gfx::SurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    gfx::LockedRect locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), gfx::Result::Ok);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        const uint8_t* row =
            static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        out.insert(out.end(), row, row + rowBytes);
    }
    texture->UnlockRect(0);
    return out;
}

// Makes a one-level managed texture and fills it row by row, taking bytes.size() / height bytes
// per row; a 2 × 1 A8R8G8B8 texture given 8 bytes gets one row of 8. The caller releases the
// texture or hands it on.
gfx::Texture* MakeTexture(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes)
{
    gfx::Texture* texture = nullptr;
    EXPECT_EQ(g_pD3DDevice->CreateTexture(width, height, 1, 0, format, gfx::Pool::Managed, &texture, nullptr),
              gfx::Result::Ok);
    gfx::LockedRect locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    const uint32_t rowBytes = static_cast<uint32_t>(bytes.size() / height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    bytes.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    texture->UnlockRect(0);
    return texture;
}

// Uses MaterialTest's recording device, log and leak check unchanged.
class TextureRecord : public MaterialTest
{
};

struct RoundTripCase
{
    const char* name;
    // Only a 1.1 record carries the unique field; for 1.0 the test expects the texture's own value
    // to survive.
    float version;
    const char* fileName; // null: no name
    bool image;
    uint32_t format, width, height;
    int32_t unique;
};

class TextureRecordRoundTrip : public TextureRecord, public ::testing::WithParamInterface<RoundTripCase>
{
};
} // namespace

// Builds a record from the case, writes it with the sentinel behind it, and checks that every
// field, and the texels row by row, come back as written.
TEST_P(TextureRecordRoundTrip, ReadsWhatTheWriterWrote)
{
    const RoundTripCase& c = GetParam();
    tools::STextureRecord record;
    record.version = c.version;
    if (c.fileName)
        record.name = c.fileName;
    record.hasImage = c.image;
    record.format = c.format;
    record.width = c.width;
    record.height = c.height;
    // The bytes the writer stores per row for this format, so Counting fills exactly width ×
    // height texels.
    const uint32_t rowBytes = static_cast<uint32_t>(tools::RecordBytesPerPixel(c.format)) * c.width;
    record.pixels = Counting(static_cast<size_t>(rowBytes) * c.height);
    record.unique = c.unique;

    CVFileInMemory stream;
    WriteWithSentinel(stream, record);

    CVTexture texture;
    texture.unique = 7; // a version 1.0 record leaves it as it is
    ASSERT_TRUE(texture.LoadFromFile(stream));
    // Holds for every case, including records with no name or no image, so the reader consumes
    // exactly what the writer wrote.
    EXPECT_EQ(ReadSentinel(stream), kSentinel);
    if (c.fileName)
        EXPECT_STREQ(texture.fileName, c.fileName);
    else
        EXPECT_EQ(texture.fileName, nullptr);
    // Both sides come from the same float literal, so the comparison with 1.1f is exact.
    EXPECT_EQ(texture.unique, c.version == 1.1f ? c.unique : 7);
    if (c.image)
    {
        ASSERT_NE(texture.texture, nullptr);
        gfx::SurfaceDesc desc{};
        ASSERT_EQ(texture.texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
        EXPECT_EQ(desc.Pool, gfx::Pool::Managed);
        EXPECT_EQ(texture.texture->GetLevelCount(), 1u);
        EXPECT_EQ(Texels(texture.texture, rowBytes), record.pixels);
    }
    else
        EXPECT_EQ(texture.texture, nullptr);
    texture.Release();
}

// Covers both versions, three pixel formats with odd sizes such as a 3-texel row of R5G6B5 (6
// bytes, narrower than most pitches), a name without an image, and a record with neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureRecordRoundTrip,
    ::testing::Values(
        RoundTripCase{"V10Argb2x2", 1.0f, "bilder\\a.bmp", true, gfx::Format::A8R8G8B8, 2, 2, 0},
        RoundTripCase{"V11Argb2x2Unique", 1.1f, "bilder\\a.bmp", true, gfx::Format::A8R8G8B8, 2, 2, 1},
        RoundTripCase{"V11Rgb565Of3x2", 1.1f, "x.tga", true, gfx::Format::R5G6B5, 3, 2, 0},
        RoundTripCase{"V11Argb4444Of1x3", 1.1f, nullptr, true, gfx::Format::A4R4G4B4, 1, 3, 0},
        RoundTripCase{"V11NameWithoutImage", 1.1f, "nur\\name.bmp", false, 0, 0, 0, 1},
        RoundTripCase{"V10NothingAtAll", 1.0f, nullptr, false, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Versions other than 1.0 and 1.1, including 1.05 close to both, are refused right after the 4
// version bytes.
TEST_F(TextureRecord, WrongVersionReadsNothingMore)
{
    for (float version : {1.05f, 0.0f, 1.2f, -1.0f})
    {
        tools::STextureRecord record;
        record.version = version;
        record.name = "a.bmp";
        CVFileInMemory stream;
        tools::WriteTextureRecord(stream, record);
        Rewind(stream);
        CVTexture texture;
        EXPECT_FALSE(texture.LoadFromFile(stream)) << version;
        // The cursor is just past the float version, so nothing after it was read.
        EXPECT_EQ(stream.cursor, stream.data + 4);
        EXPECT_EQ(texture.fileName, nullptr);
    }
    // One error line for each of the four versions.
    EXPECT_EQ(CountLog("FEHLER in CVTexture::LoadFromFile(): falsche Dateiversion"), 4);
}

namespace
{
// Hand-made damage the writer never produces.
struct DamageCase
{
    const char* name;
    // Fills the stream with the damaged bytes of the case.
    void (*make)(CVFileInMemory& out);
    // The log line the reader must add exactly once for this case.
    const char* message;
};

// Declares a 1000-byte name but only 4 bytes follow, "abc" and its terminator; the reader has to
// refuse rather than read past the end.
void NameLongerThanTheRecord(CVFileInMemory& out)
{
    const float v = 1.1f;
    const uint8_t hasName = 1;
    const int32_t length = 1000;
    out.Write(&v, 4);
    out.Write(&hasName, 1);
    out.Write(&length, 4);
    out.Write("abc", 4);
}

// A writer-made record whose pixel byte count is chosen freely, so it can disagree with width ×
// height × bytesPerPixel.
void WithImage(CVFileInMemory& out, uint32_t width, uint32_t height, int32_t bytesPerPixel, size_t pixelBytes)
{
    tools::STextureRecord record;
    record.hasImage = true;
    record.width = width;
    record.height = height;
    record.bytesPerPixel = bytesPerPixel;
    record.pixels = Counting(pixelBytes);
    tools::WriteTextureRecord(out, record);
}

void RowsCutShort(CVFileInMemory& out)
{
    // 2 × 2 texels of 4 bytes need 16 pixel bytes; the record ends after 10 (the unique field's 4
    // bytes would make 14).
    CVFileInMemory full;
    WithImage(full, 2, 2, 4, 16);
    out.Write(full.data, full.size - 10);
}

// Asks for 0x10000 × 0x10000 × 4 = 2^34 pixel bytes while the record holds 8: the size must be
// checked before anything is allocated.
void HugeImageInATinyRecord(CVFileInMemory& out)
{
    WithImage(out, 0x10000, 0x10000, 4, 8);
}

void SizeProductOverflows(CVFileInMemory& out)
{
    // 0x7FFFFFFF × 0xFFFFFFFF × 4 wraps a 64-bit product to a small number.
    WithImage(out, 0xFFFFFFFFu, 4, 0x7FFFFFFF, 8);
}

// A zero count per texel with texels present is refused, while a zero width or height is accepted
// (see ImageWithoutTexelsMakesNoTexture).
void ZeroBytesPerPixel(CVFileInMemory& out)
{
    WithImage(out, 4096, 4096, 0, 0);
}

// Refused although 16 bytes follow, the amount 2 × 2 × 4 texels would need.
void NegativeBytesPerPixel(CVFileInMemory& out)
{
    WithImage(out, 2, 2, -4, 16);
}

// Version 1.0, no name, the image flag set, then three 32-bit values of the image description: the
// record ends in the middle of the description.
void DescriptionCutShort(CVFileInMemory& out)
{
    const float v = 1.0f;
    const uint8_t flags[2] = {0, 1};
    const uint32_t partial[3] = {21, 1, 0};
    out.Write(&v, 4);
    out.Write(flags, 2);
    out.Write(partial, sizeof(partial));
}
// A whole record written by the writer, then cut `cut` bytes before its end.
void Cut(CVFileInMemory& out, const tools::STextureRecord& record, uint32_t cut)
{
    CVFileInMemory full;
    tools::WriteTextureRecord(full, record);
    // The record is cut `cut` bytes before its end; cut must not exceed the full size.
    out.Write(full.data, full.size - cut);
}

// With version 1.0, no name and no image, the writer ends with the name flag and the image flag,
// so cutting 2 bytes leaves the version alone.
void CutBeforeTheNameFlag(CVFileInMemory& out)
{
    tools::STextureRecord record;
    record.version = 1.0f;
    Cut(out, record, 2); // version only
}

// A 1.0 record has no unique field, so cutting 1 byte removes only the final image flag; the name
// is read whole.
void CutBeforeTheImageFlag(CVFileInMemory& out)
{
    tools::STextureRecord record;
    record.version = 1.0f;
    record.name = "a.bmp";
    Cut(out, record, 1);
}

// Cutting 4 bytes removes exactly the unique field at the end of the record.
void UniqueFieldMissing(CVFileInMemory& out)
{
    tools::STextureRecord record;
    record.name = "a.bmp";
    Cut(out, record, 4);
}

// Every row is complete but only half of the unique field follows, so the reader must refuse the
// record after it has read all 16 pixel bytes.
void UniqueFieldMissingAfterTheRows(CVFileInMemory& out)
{
    tools::STextureRecord record;
    record.hasImage = true;
    record.width = 2;
    record.height = 2;
    record.pixels = Counting(16);
    Cut(out, record, 2);
}
} // namespace

TEST_F(TextureRecord, DamagedRecordsAreRefusedWithoutAllocating)
{
    const DamageCase cases[] = {
        {"name longer than the record", NameLongerThanTheRecord,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
        {"rows cut short", RowsCutShort, "FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig"},
        {"huge image in a tiny record", HugeImageInATinyRecord,
         "FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig"},
        {"size product overflows", SizeProductOverflows,
         "FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig"},
        {"zero bytes per pixel", ZeroBytesPerPixel,
         "FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig"},
        {"negative bytes per pixel", NegativeBytesPerPixel,
         "FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig"},
        {"description cut short", DescriptionCutShort,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
        {"cut before the name flag", CutBeforeTheNameFlag,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
        {"cut before the image flag", CutBeforeTheImageFlag,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
        {"unique field missing", UniqueFieldMissing,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
        {"unique field missing after the rows", UniqueFieldMissingAfterTheRows,
         "FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig"},
    };
    // One stream and one fresh texture for each case.
    for (const DamageCase& c : cases)
    {
        CVFileInMemory stream;
        c.make(stream);
        Rewind(stream);
        // The log keeps growing across the cases of this test, so each case counts only the lines
        // it adds.
        const int before = CountLog(c.message);
        // Clears the recorded calls so the CreateTexture check sees only this case.
        gfx::recording::ClearCalls();
        CVTexture texture;
        EXPECT_FALSE(texture.LoadFromFile(stream)) << c.name;
        EXPECT_EQ(texture.texture, nullptr) << c.name;
        // Each refused record leaves the cursor at the stream's end, even where bytes follow the
        // damage, such as the 8 pixel bytes of the huge-image case.
        EXPECT_EQ(Remaining(stream), 0u) << c.name;
        // No texture was asked for, so the size checks run before any allocation.
        EXPECT_TRUE(Calls("CreateTexture").empty()) << c.name;
        EXPECT_EQ(CountLog(c.message), before + 1) << c.name;
        texture.Release();
    }
}

TEST_F(TextureRecord, RowsWiderThanTheTextureAreCutButConsumed)
{
    // A 16-bit texture whose record claims 4 bytes per texel: each row is 8 bytes in the record,
    // 4 in the texture.
    tools::STextureRecord record;
    record.hasImage = true;
    record.format = gfx::Format::R5G6B5;
    record.width = 2;
    record.height = 2;
    record.bytesPerPixel = 4;
    record.pixels = Counting(16);
    CVFileInMemory stream;
    WriteWithSentinel(stream, record);

    CVTexture texture;
    ASSERT_TRUE(texture.LoadFromFile(stream));
    // The 4 extra bytes of each stored row are read past, so the sentinel comes next.
    EXPECT_EQ(ReadSentinel(stream), kSentinel);
    ASSERT_NE(texture.texture, nullptr);
    // The first 4 of the 8 stored bytes of each row: bytes 0–3 from row 0 and bytes 8–11 from row
    // 1.
    const std::vector<uint8_t> expected = {record.pixels[0],  record.pixels[1], record.pixels[2],
                                           record.pixels[3],  record.pixels[8], record.pixels[9],
                                           record.pixels[10], record.pixels[11]};
    EXPECT_EQ(Texels(texture.texture, 4), expected);
    texture.Release();
}

// An 8 × 8 Dxt1 level is 2 rows of 16 bytes (one per row of blocks), fewer than the 8 rows a record
// stores: only the first stored rows go in, each cut to the level's row, and every row is read past.
TEST_F(TextureRecord, Dxt1RecordFillsOnlyTheRowsOfBlocks)
{
    const struct
    {
        int32_t bytesPerPixel;
        // With 2 bytes per texel a stored row of 8 texels is 16 bytes, so level row 1 starts at
        // 16; with 4 bytes it is 32 bytes and starts at 32.
        std::vector<size_t> takenFrom; // where in the stored rows each 16-byte level row starts
    } cases[] = {
        {2, {0, 16}}, // rows as long as a row of blocks
        {4, {0, 32}}, // the writer's size for a format it does not know: each row cut to 16 bytes
    };
    for (const auto& c : cases)
    {
        tools::STextureRecord record;
        record.name = "gelaende.dds";
        record.hasImage = true;
        record.format = gfx::Format::Dxt1;
        record.width = 8;
        record.height = 8;
        record.bytesPerPixel = c.bytesPerPixel;
        // Eight stored rows of bytesPerPixel × 8 bytes each.
        record.pixels = Counting(size_t(c.bytesPerPixel) * 8 * 8);
        record.unique = 1;
        CVFileInMemory stream;
        WriteWithSentinel(stream, record);

        CVTexture texture;
        ASSERT_TRUE(texture.LoadFromFile(stream)) << c.bytesPerPixel;
        EXPECT_EQ(texture.unique, 1);
        // The sentinel shows that all 8 stored rows were read past, not only the 2 that fill the
        // level.
        EXPECT_EQ(ReadSentinel(stream), kSentinel) << c.bytesPerPixel;
        ASSERT_NE(texture.texture, nullptr);
        gfx::SurfaceDesc desc{};
        ASSERT_EQ(texture.texture->GetLevelDesc(0, &desc), gfx::Result::Ok);
        EXPECT_EQ(desc.Format, gfx::Format::Dxt1);
        gfx::LockedRect locked{};
        ASSERT_EQ(texture.texture->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
        // An 8-texel row of blocks is two 8-byte DXT1 blocks, 16 bytes.
        ASSERT_EQ(locked.Pitch, 16);
        for (size_t row = 0; row < 2; ++row)
        {
            const uint8_t* level = static_cast<const uint8_t*>(locked.pBits) + row * 16;
            const auto stored = record.pixels.begin() + static_cast<ptrdiff_t>(c.takenFrom[row]);
            EXPECT_EQ(std::vector<uint8_t>(level, level + 16), std::vector<uint8_t>(stored, stored + 16))
                << c.bytesPerPixel << " row " << row;
        }
        texture.texture->UnlockRect(0);
        texture.Release();
    }
}

TEST_F(TextureRecord, FormatTheDeviceCannotMakeIsSkipped)
{
    tools::STextureRecord record;
    record.name = "fremd.dds";
    record.hasImage = true;
    record.format = 50; // not a texture format of the device
    record.width = 2;
    record.height = 1;
    record.pixels = Counting(8);
    record.unique = 1;
    CVFileInMemory stream;
    WriteWithSentinel(stream, record);

    CVTexture texture;
    // A format the device refuses is not damage: the call succeeds, the name and unique field are
    // kept, and the record is consumed.
    EXPECT_TRUE(texture.LoadFromFile(stream));
    EXPECT_EQ(texture.texture, nullptr);
    EXPECT_STREQ(texture.fileName, "fremd.dds");
    EXPECT_EQ(texture.unique, 1);
    EXPECT_EQ(ReadSentinel(stream), kSentinel);
    // The log line names the size and the format number the record gave.
    EXPECT_EQ(CountLog("FEHLER in CVTexture::LoadFromFile(): Textur 2x1 im Format 50 nicht erzeugt"), 1);
    texture.Release();
}

TEST_F(TextureRecord, ImageWithoutTexelsMakesNoTexture)
{
    // Zero rows of any length, or rows of zero bytes: nothing to allocate, the record reads on.
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0}})
    {
        CVFileInMemory stream;
        // Written with no pixel bytes at all, since zero texels need none.
        WithImage(stream, width, height, 4, 0);
        stream.Write(&kSentinel, 4);
        Rewind(stream);
        gfx::recording::ClearCalls();
        CVTexture texture;
        EXPECT_TRUE(texture.LoadFromFile(stream));
        EXPECT_EQ(texture.texture, nullptr);
        // Nothing to allocate, so the device is never asked for a texture.
        EXPECT_TRUE(Calls("CreateTexture").empty());
        EXPECT_EQ(ReadSentinel(stream), kSentinel);
    }
}

TEST_F(TextureRecord, ManagerSharesRecordsByNameAndRefusesDamagedOnes)
{
    // Writes a 1 × 1 record with 4 pixel bytes under the given name, or with no name when name is
    // null.
    auto write = [](CVFileInMemory& out, const char* name, int32_t unique)
    {
        tools::STextureRecord record;
        if (name)
            record.name = name;
        record.hasImage = true;
        record.width = 1;
        record.height = 1;
        record.pixels = Counting(4);
        record.unique = unique;
        tools::WriteTextureRecord(out, record);
    };
    CVFileInMemory stream;
    write(stream, "bilder\\stein.bmp", 0);
    write(stream, "BILDER\\Stein.BMP", 1); // the record's unique flag takes no part in the search
    write(stream, nullptr, 0);
    write(stream, nullptr, 0);
    Rewind(stream);

    // The first two records share one entry because their names differ only in case. The two
    // nameless records are never shared and each gets its own entry.
    CVTexture* a = g_MaterialManager.LoadTexture(stream);
    CVTexture* b = g_MaterialManager.LoadTexture(stream);
    CVTexture* c = g_MaterialManager.LoadTexture(stream);
    CVTexture* d = g_MaterialManager.LoadTexture(stream);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a);
    // The shared texture has been handed out twice.
    EXPECT_EQ(a->refCount, 2);
    EXPECT_NE(c, d);
    EXPECT_EQ(c->refCount, 1);
    // The shared named texture plus the two nameless ones.
    EXPECT_EQ(g_MaterialManager.textures.size(), 3u);

    CVFileInMemory bad;
    NameLongerThanTheRecord(bad);
    Rewind(bad);
    // A damaged record gives null and adds no entry to the manager.
    EXPECT_EQ(g_MaterialManager.LoadTexture(bad), nullptr);
    EXPECT_EQ(g_MaterialManager.textures.size(), 3u);

    // b is the same texture as a, so a is released twice and its count reaches zero along with the
    // others.
    for (CVTexture* t : {a, b, c, d})
        g_MaterialManager.ReleaseTexture(t);
    EXPECT_TRUE(g_MaterialManager.textures.empty());
}

TEST_F(TextureRecord, AlphaOfEveryTexelIsReplaced)
{
    // Each texel is four bytes with alpha last, so the first texel's alpha is 0x11 and the
    // second's 0x55.
    gfx::Texture* argb =
        MakeTexture(gfx::Format::A8R8G8B8, 2, 1, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55});
    EXPECT_TRUE(SetTextureAlpha(0x80, argb));
    // Only every fourth byte, the alpha, changes; the colour bytes stay.
    EXPECT_EQ(Texels(argb, 8), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x80, 0x88, 0x77, 0x66, 0x80}));
    // The 16-bit helper refuses a 32-bit texture and says so in the log.
    EXPECT_FALSE(SetTextureAlpha16(0, argb, 0xF00));
    EXPECT_EQ(CountLog("FEHLER in SetTextureAlpha16(): Texturformat muss D3DFMT_A4R4G4B4 sein!"), 1);
    argb->Release();

    const std::vector<uint8_t> texels = {0x00, 0x0F, 0x01, 0x0F};
    gfx::Texture* wrong = MakeTexture(gfx::Format::A4R4G4B4, 2, 1, texels);
    EXPECT_FALSE(SetTextureAlpha(0x80, wrong));
    EXPECT_EQ(CountLog("FEHLER in SetTextureAlpha(): Texturformat muss D3DFMT_A8R8G8B8 sein!"), 1);
    // A refused texture keeps its texels.
    EXPECT_EQ(Texels(wrong, 4), texels);
    wrong->Release();
}

TEST_F(TextureRecord, ColourKeyedTexelsGetTheAlpha)
{
    struct Case
    {
        uint16_t texel;
        uint8_t alpha;
        uint16_t expected;
    };
    // A texel whose low 12 colour bits match the key gets the low 4 bits of alpha in its top
    // nibble; any other texel is left as it is. For example, 0x0F00 with alpha 0x1F becomes 0xF000
    // | 0x0F00 = 0xFF00.
    const Case cases[] = {
        {0xFF00, 0, 0x0F00},    // pure red, opaque: transparent
        {0x7F00, 0, 0x0F00},    // whatever its alpha was
        {0xFF01, 0, 0xFF01},    // one colour bit off: kept
        {0x8E00, 0, 0x8E00},    // another bit off: kept
        {0x0F00, 0x1F, 0xFF00}, // only the low 4 bits of the alpha count
    };
    std::vector<uint8_t> bytes;
    for (const Case& c : cases)
    {
        // Each 16-bit texel is stored low byte first.
        bytes.push_back(static_cast<uint8_t>(c.texel & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c.texel >> 8));
    }
    // Each case on its own texture, so each can have its own alpha.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        gfx::Texture* t = MakeTexture(gfx::Format::A4R4G4B4, 1, 1, {bytes[i * 2], bytes[i * 2 + 1]});
        // The key 0xABCD0F00 counts as 0xF00.
        EXPECT_TRUE(SetTextureAlpha16(cases[i].alpha, t, 0xABCD0F00u)); // bits above the low 12 ignored
        const std::vector<uint8_t> out = Texels(t, 2);
        EXPECT_EQ(static_cast<uint16_t>(out[0] | (out[1] << 8)), cases[i].expected) << i;
        t->Release();
    }
}

TEST_F(TextureRecord, StageCacheSkipsRepeatsUntilReset)
{
    // The manager takes the made texture under a name; ReleaseTexture later frees it, so the test
    // does not release it itself.
    CVTexture* t = g_MaterialManager.AddTextureFromD3DTexture(
        MakeTexture(gfx::Format::A8R8G8B8, 1, 1, {1, 2, 3, 4}), "anim.bmp", 0);
    // The name under which the recording device logs this texture in its calls.
    const std::string name = gfx::recording::NameOf(t->texture);
    gfx::recording::ClearCalls();

    CVTexture::SetTexture(t);
    CVTexture::SetTexture(t);
    // The second call with the same texture is skipped because stage 0 already holds it.
    EXPECT_EQ(Calls("SetTexture"), std::vector<std::string>{"SetTexture(0," + name + ")"});
    // After the reset the cache holds nothing, so the next call reaches the device even with the
    // same texture.
    CVTexture::ResetTextureCache();
    CVTexture::SetTexture(t);
    CVTexture::SetTexture(nullptr);
    // Null is sent to the device once; the repeat is skipped like any other.
    CVTexture::SetTexture(nullptr);
    EXPECT_EQ(Calls("SetTexture"),
              (std::vector<std::string>{"SetTexture(0," + name + ")", "SetTexture(0," + name + ")",
                                        "SetTexture(0,null)"}));

    // Destroying the bound texture unbinds it on the device as well as in the cache.
    CVTexture::SetTexture(t);
    gfx::recording::ClearCalls();
    g_MaterialManager.ReleaseTexture(t);
    // Releasing the texture bound to stage 0 sends null to the device and clears the cached entry.
    EXPECT_EQ(Calls("SetTexture"), std::vector<std::string>{"SetTexture(0,null)"});
    EXPECT_EQ(CVTexture::s_StageTextures[0], nullptr);
    // The cache now holds null, so this call is skipped and the count stays at one.
    CVTexture::SetTexture(nullptr);
    EXPECT_EQ(Calls("SetTexture").size(), 1u);
}

TEST_F(TextureRecord, ReleaseWarnsWhileReferredAndStillFrees)
{
    CVTexture named;
    named.texture = MakeTexture(gfx::Format::A8R8G8B8, 1, 1, {0, 0, 0, 0});
    const std::string name = gfx::recording::NameOf(named.texture);
    // A non-zero refCount makes Release warn; the name goes into the warning.
    named.SetName("bilder\\x.bmp");
    named.refCount = 2;
    gfx::recording::ClearCalls();
    named.Release();
    EXPECT_EQ(CountLog("WARN in CVTexture::Release: Texture bilder\\x.bmp still referred 2 times!"), 1);
    // The device texture is released anyway, down to a count of 0.
    EXPECT_EQ(Calls("Release(" + name + ")"), std::vector<std::string>{"Release(" + name + ")=0"});
    EXPECT_EQ(named.texture, nullptr);
    EXPECT_EQ(named.fileName, nullptr);
    // Release frees the texture and the name but leaves refCount as it was.
    EXPECT_EQ(named.refCount, 2);

    CVTexture nameless;
    nameless.refCount = 1;
    nameless.Release();
    // A texture without a name is reported as "(null)".
    EXPECT_EQ(CountLog("WARN in CVTexture::Release: Texture (null) still referred 1 times!"), 1);

    CVTexture free;
    free.Release();
    // A texture with no references and nothing to free logs no warning, so only the two earlier
    // warnings count.
    EXPECT_EQ(CountLog("WARN in "), 2);
}
