// The byte stream: strings, growth, and reads that meet the end of the stored bytes.

#include "foundation/CVFileInMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A stream holding exactly these bytes, cursor at the first.
void Fill(CVFileInMemory& stream, const std::vector<uint8_t>& bytes)
{
    // The stream adopts this buffer and later frees it itself, so it is not deleted here. For an
    // empty vector, new[] of 0 still gives a pointer to attach, and the memcpy is skipped because
    // data() may be null.
    uint8_t* buffer = new uint8_t[bytes.size()];
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    stream.Attach(buffer, static_cast<uint32_t>(bytes.size()));
}

// Copies the value in native byte order, the same way the stream writes an int32, so hand-made
// bytes match written ones.
std::vector<uint8_t> Int32(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cursor stands one past the last stored byte.
bool AtEnd(const CVFileInMemory& s)
{
    return s.cursor == s.data + s.size;
}

} // namespace

TEST(CVFileInMemory, StringsRoundTripWithTheirLengthField)
{
    struct Case
    {
        const char* text;
        int32_t storedLength;
    };
    // The stored length counts the NUL. A null string is stored as length 0 with no bytes, an
    // empty one as 1 (only the NUL), and "Hallo" as 6. For "Hallo" the size is 4+6 plus 4+5 for
    // "next", which gives 19.
    for (const Case& c : {Case{nullptr, 0}, Case{"", 1}, Case{"Hallo", 6}})
    {
        CVFileInMemory stream;
        stream.WriteString(c.text);
        stream.WriteString("next");
        ASSERT_EQ(stream.size, 4 + static_cast<uint32_t>(c.storedLength) + 4 + 5);
        int32_t length = -1;
        std::memcpy(&length, stream.data, 4);
        EXPECT_EQ(length, c.storedLength);

        stream.cursor = stream.data;
        // A non-null sentinel, so a null result proves that ReadString set the pointer itself.
        // delete[] on null does nothing.
        char* read = reinterpret_cast<char*>(1);
        stream.ReadString(read);
        if (!c.text)
        {
            EXPECT_EQ(read, nullptr);
        }
        else
            EXPECT_STREQ(read, c.text);
        delete[] read;
        // Reading "next" correctly shows that the first read left the cursor right behind its own
        // bytes.
        stream.ReadString(read);
        EXPECT_STREQ(read, "next");
        delete[] read;
    }
}

TEST(CVFileInMemory, ReadsHandMadeAndDamagedStrings)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* expected; // null: the string reads as null
        bool cursorAtEnd;
    };
    // Traced: with length 4 and "abc\0" the 'X' stays unread. With 4 and "abcd" the fourth byte
    // becomes the NUL. Lengths of 0 or -1 read as null after the length field and leave 'X'. A
    // length beyond the remaining bytes, or a field of fewer than 4 bytes, reads as null with the
    // cursor at the end.
    const Case cases[] = {
        {Concat(Int32(4), {'a', 'b', 'c', 0, 'X'}), "abc", false},
        {Concat(Int32(4), {'a', 'b', 'c', 'd'}), "abc", true}, // the last byte is the NUL, whatever it held
        {Concat(Int32(1), {0}), "", true},
        {Concat(Int32(0), {'X'}), nullptr, false},
        {Concat(Int32(-1), {'X'}), nullptr, false},
        {Concat(Int32(10), {'a', 'b'}), nullptr, true}, // longer than what remains
        {Concat(Int32(0x7fffffff), {}), nullptr, true},
        {{3, 0}, nullptr, true}, // not even the length field
    };
    for (const Case& c : cases)
    {
        CVFileInMemory stream;
        Fill(stream, c.bytes);
        // The same non-null sentinel as above, so a null result comes from ReadString.
        char* text = reinterpret_cast<char*>(1);
        stream.ReadString(text);
        if (c.expected)
        {
            EXPECT_STREQ(text, c.expected);
        }
        else
            EXPECT_EQ(text, nullptr);
        EXPECT_EQ(AtEnd(stream), c.cursorAtEnd);
        delete[] text;
    }
}

TEST(CVFileInMemory, ShortReadFillsWithZerosAndStopsAtTheEnd)
{
    CVFileInMemory stream;
    Fill(stream, {1, 2, 3, 4, 5});
    uint8_t two[2];
    // Leaves 3 of the 5 bytes. The 8-byte read then gets 3, 4, 5, and zeros overwrite the 0xEE
    // fill for the missing 5 bytes.
    stream.Read(two, 2);
    uint8_t eight[8];
    std::memset(eight, 0xEE, sizeof(eight));
    stream.Read(eight, 8);
    EXPECT_EQ(std::vector<uint8_t>(eight, eight + 8), (std::vector<uint8_t>{3, 4, 5, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(AtEnd(stream));

    int32_t later = -1;
    // Read returns the stream, so calls chain. Each read past the end writes zeros and keeps the
    // cursor at the end.
    stream.Read(&later, 4).Read(&later, 4);
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(AtEnd(stream));

    CVFileInMemory empty;
    empty.Read(&later, 4);
    EXPECT_EQ(later, 0);
}

TEST(CVFileInMemory, GrowsByTheStepOrByTheWrite)
{
    std::vector<uint8_t> bytes(20000, 7);
    struct Case
    {
        std::vector<uint32_t> writes;
        uint32_t capacity;
    };
    // Growth is by 16384 or by the write, whichever needs more. Traced: 10 gives 16384, and 20000
    // alone gives 20000. 20000 then 1 gives 20000+16384 = 36384, and 16384 then 1 gives 32768.
    // 16000+384 exactly fills 16384, while 16000+385 = 16385 grows to 32768.
    const Case cases[] = {
        {{10}, 16384},       {{20000}, 20000},      {{20000, 1}, 36384},
        {{16384, 1}, 32768}, {{16000, 384}, 16384}, {{16000, 385}, 32768},
    };
    for (const Case& c : cases)
    {
        CVFileInMemory stream;
        uint32_t total = 0;
        for (uint32_t n : c.writes)
        {
            total += n;
            // Write returns the stream's size after the write.
            EXPECT_EQ(stream.Write(bytes.data(), n), total);
        }
        EXPECT_EQ(stream.size, total);
        EXPECT_EQ(stream.capacity, c.capacity) << c.writes.size() << " writes, first " << c.writes[0];
        EXPECT_TRUE(AtEnd(stream));
    }
}

TEST(CVFileInMemory, KeepsBytesAcrossGrowth)
{
    CVFileInMemory stream;
    std::vector<uint8_t> expected;
    // 5000 values of 4 bytes make 20000 bytes, more than one growth step, so the comparison checks
    // that growing copies the old bytes over.
    for (int i = 0; i < 5000; ++i)
    {
        const int32_t v = i * 7919;
        stream.Write(&v, 4);
        const auto b = Int32(v);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    ASSERT_EQ(stream.size, expected.size());
    EXPECT_EQ(std::memcmp(stream.data, expected.data(), expected.size()), 0);

    stream.cursor = stream.data;
    // With the cursor put back to the start, a zero-byte write still returns the full size. The
    // size stays unchanged.
    EXPECT_EQ(stream.Write(nullptr, 0), expected.size());
    EXPECT_TRUE(AtEnd(stream)) << "even an empty write leaves the cursor at the end";
}

TEST(CVFileInMemory, AttachReplacesWhatTheStreamHeld)
{
    CVFileInMemory stream;
    stream.Write("old bytes", 9);
    Fill(stream, {'n', 'e', 'u'}); // the old buffer is freed: the leak checker would see it otherwise
    EXPECT_EQ(stream.size, 3u);
    // After Attach, size and capacity are both the adopted length, and the cursor is at its first
    // byte.
    EXPECT_EQ(stream.capacity, 3u);
    EXPECT_EQ(stream.cursor, stream.data);
    char text[3];
    stream.Read(text, 3);
    EXPECT_EQ(std::string(text, 3), "neu");

    stream.Free();
    EXPECT_EQ(stream.data, nullptr);
    EXPECT_EQ(stream.size, 0u);
    // Free empties the stream and sets the growth step back to 16384.
    EXPECT_EQ(stream.growStep, 16384u);
}

// The stream's own bytes as the source of a write or as the buffer to attach: nothing may be
// freed before it has been copied or while it is still the stream's.
TEST(CVFileInMemory, ItsOwnBytesCanBeWrittenAgainAndAttached)
{
    struct Case
    {
        const char* what;
        uint32_t stored; // bytes written first, 0, 1, 2, ... modulo 251
        uint32_t from;   // offset of the source in the stored bytes
        uint32_t n;
    };
    // With 100 bytes the capacity of 16384 has room, so no growth happens. 16384+16384 and
    // 16380+380 = 16760 both exceed 16384, so the source inside the old buffer must be copied
    // before that buffer goes.
    const Case cases[] = {
        {"room left", 100, 10, 20},
        {"the whole buffer again, which must grow", 16384, 0, 16384},
        {"a tail that needs growth", 16380, 16000, 380},
    };
    for (const Case& c : cases)
    {
        CVFileInMemory stream;
        std::vector<uint8_t> expected(c.stored);
        for (uint32_t i = 0; i < c.stored; ++i)
            expected[i] = static_cast<uint8_t>(i % 251);
        stream.Write(expected.data(), c.stored);
        expected.insert(expected.end(), expected.begin() + c.from, expected.begin() + c.from + c.n);

        EXPECT_EQ(stream.Write(stream.data + c.from, c.n), expected.size()) << c.what;
        ASSERT_EQ(stream.size, expected.size()) << c.what;
        EXPECT_EQ(std::memcmp(stream.data, expected.data(), expected.size()), 0) << c.what;
    }

    CVFileInMemory stream;
    stream.Write("abcdef", 6);
    // The stream adopts its own buffer as a 4-byte stream, keeping "abcd".
    stream.Attach(stream.data, 4);
    EXPECT_EQ(stream.size, 4u);
    EXPECT_EQ(stream.capacity, 4u);
    EXPECT_EQ(stream.cursor, stream.data);
    char text[4];
    stream.Read(text, 4);
    EXPECT_EQ(std::string(text, 4), "abcd");
    // Capacity is 4 after the attach, so these 2 bytes force growth. The new buffer keeps "abcd"
    // ahead of them.
    stream.Write("xy", 2); // grows out of the adopted buffer
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.data), stream.size), "abcdxy");
}
