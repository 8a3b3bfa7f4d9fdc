// Byte values are written as escapes: narrow literals are compiled to Windows-1252, so a UTF-8
// sequence has to be spelled out byte by byte.

#include "platform/os/Text.h"

#include <gtest/gtest.h>
#include <set>

namespace
{

TEST(Text, IsCharAlphaNumericAcceptsExactlyTheCodePagesLettersAndDigits)
{
    std::set<int> expected;
    for (int c = '0'; c <= '9'; ++c)
        expected.insert(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        expected.insert(c), expected.insert(c + 32);
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA}) // ƒ Š Œ Ž š œ ž Ÿ ª µ º
        expected.insert(c);
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7) // × ÷
            expected.insert(c);

    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(os::IsCharAlphaNumeric(static_cast<char>(c)), expected.count(c) == 1) << "byte " << c;

    // The highscore screen's cases, spelled as the game gets them.
    EXPECT_TRUE(os::IsCharAlphaNumeric('\xE4'));
    EXPECT_TRUE(os::IsCharAlphaNumeric("ß"[0]));
    EXPECT_FALSE(os::IsCharAlphaNumeric('?'));
    EXPECT_FALSE(os::IsCharAlphaNumeric('.'));
    EXPECT_FALSE(os::IsCharAlphaNumeric("€"[0]));
}

TEST(Text, EveryByteSurvivesTheRoundTripThroughUtf8)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string utf8 = os::Utf8FromCp1252(all);
    EXPECT_EQ(os::Cp1252FromUtf8(utf8), all);
}

TEST(Text, KnownCharactersConvertBothWays)
{
    struct Case
    {
        const char* cp1252;
        const char* utf8;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"}, // äöüß
        {"\x80", "\xE2\x82\xAC"},                                 // €
        {"\x9F", "\xC5\xB8"},                                     // Ÿ
        {"\x99", "\xE2\x84\xA2"},                                 // ™
        {"\x81", "\xC2\x81"},                                     // undefined: kept as the control
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(os::Utf8FromCp1252(c.cp1252), c.utf8) << c.utf8;
        EXPECT_EQ(os::Cp1252FromUtf8(c.utf8), c.cp1252) << c.utf8;
    }
    EXPECT_EQ(os::Utf8FromCp1252("ungültige größe"), "ung\xC3\xBCltige gr\xC3\xB6\xC3\x9F"
                                                     "e");
}

TEST(Text, CharactersOutsideTheCodePageAndBrokenSequencesAreDropped)
{
    struct Case
    {
        const char* utf8;
        const char* cp1252;
    };
    const Case cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "ab"},               // emoji
        {"\xE4\xB8\xAD", ""}, // CJK
        {"\xC2\x80", ""},     // U+0080: 0x80 is the euro sign, not this control
        {"x\x80y", "xy"},     // lone continuation byte
        {"x\xC3", "x"},       // truncated at the end
        {"\xC3"
         "a",
         "a"},            // truncated before an ASCII byte, which survives
        {"\xC0\xAF", ""}, // overlong '/'
        {"\xED\xA0\x80"
         "z",
         "z"},                    // surrogate
        {"\xF4\x90\x80\x80", ""}, // beyond U+10FFFF
        {"\xFF\xFE"
         "ok",
         "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::Cp1252FromUtf8(c.utf8), c.cp1252) << "case " << (&c - cases);
}

TEST(Text, SingleCodePoints)
{
    EXPECT_EQ(os::Cp1252FromCodePoint(U'\u00E4'), 0xE4);
    EXPECT_EQ(os::Cp1252FromCodePoint(U'\u20AC'), 0x80);
    EXPECT_EQ(os::Cp1252FromCodePoint(U'\u0178'), 0x9F);
    EXPECT_EQ(os::Cp1252FromCodePoint(U'\u0100'), -1);
    EXPECT_EQ(os::Cp1252FromCodePoint(U'\u0080'), -1);
}

} // namespace
