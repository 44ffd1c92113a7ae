/*
 * Pins the values of the FNV hashes, the case-folding name hashes built on them and the separate
 * file-name hash. Fixed numbers guard the results themselves, and comparisons between overloads
 * guard that narrow, wide and UTF-16 forms of a text agree. Wide text is hashed as the bytes of
 * its UTF-16 units, low byte first, so the result does not depend on the size of wchar_t.
 */
#include "engine/system/Hash.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Published FNV vectors (the FNV authors' test suite).
struct FnvCase {
    const char* text;
    uint32_t fnv1_32, fnv1a_32;
    uint64_t fnv1_64, fnv1a_64;
};

// With no input the hash is the starting basis, which is why both 32-bit columns of the empty row
// agree, and both 64-bit ones.
const FnvCase kPublished[] = {
    {"", 0x811C9DC5u, 0x811C9DC5u, 0xCBF29CE484222325ull, 0xCBF29CE484222325ull},
    {"a", 0x050C5D7Eu, 0xE40C292Cu, 0xAF63BD4C8601B7BEull, 0xAF63DC4C8601EC8Cull},
    {"foobar", 0x31F0B262u, 0xBF9CF968u, 0x340D8765A4DDA9C2ull, 0x85944171F73967E8ull},
};

TEST(Hash, PublishedFnvVectors)
{
    for (const FnvCase& c : kPublished) {
        SCOPED_TRACE(c.text);
        // The length leaves out the terminator; counting it in would add a zero byte and change
        // the hash.
        const size_t n = std::strlen(c.text);
        EXPECT_EQ(qv_Fnv1_32(c.text, n), c.fnv1_32);
        EXPECT_EQ(qv_Fnv1a_32(c.text, n), c.fnv1a_32);
        EXPECT_EQ(qv_Fnv1_64(c.text, n), c.fnv1_64);
        EXPECT_EQ(qv_Fnv1a_64(c.text, n), c.fnv1a_64);
        EXPECT_EQ(qv_HashBytes(int(n), c.text), c.fnv1_32);
        EXPECT_EQ(qv_Hash64(c.text, n), c.fnv1_64);
    }
    // One NUL byte from the standard basis is where the name hashes start.
    EXPECT_EQ(qv_Fnv1a_32("", 1), QV_FNV32_NUL_BASIS);
}

TEST(Hash, PiecesSeedsAndWordsContinueTheSameHash)
{
    // The third argument is the hash so far, so hashing "foo" and then "bar" gives the published
    // value of "foobar".
    EXPECT_EQ(qv_Fnv1a_32("bar", 3, qv_Fnv1a_32("foo", 3)), 0xBF9CF968u);
    EXPECT_EQ(qv_Fnv1_64("bar", 3, qv_Fnv1_64("foo", 3)), 0x340D8765A4DDA9C2ull);
    // A word goes in as its little-endian bytes on every host.
    EXPECT_EQ(qv_Fnv1_32Word(QV_FNV32_BASIS, 0x64636261u), qv_Fnv1_32("abcd", 4));
    // From low to high the bytes of this word are 61 62 63 64, which spell "abcd".
    EXPECT_EQ(qv_Fnv1a_32Word(QV_FNV32_BASIS, 0x64636261u), qv_Fnv1a_32("abcd", 4));
}

TEST(Hash, HashBytesWithoutLengthGivesTheBasis)
{
    EXPECT_EQ(qv_HashBytes(0, "abc"), QV_FNV32_BASIS);
    EXPECT_EQ(qv_HashBytes(-7, "abc"), QV_FNV32_BASIS);
    // A null pointer counts as no input even when the length is positive.
    EXPECT_EQ(qv_HashBytes(3, nullptr), QV_FNV32_BASIS);
    unsigned char record[QV_HASH64_RECORD_SIZE] = {};
    record[79] = 1; // the last byte of the record counts
    // Index 79 is the last, so a record is 80 bytes; if the one-argument form stopped a byte
    // short, both sides would be equal.
    EXPECT_NE(qv_Hash64(record), qv_Hash64(record, 79));
}

TEST(Hash, NarrowNoCaseSignExtendsHighBytes)
{
    // An empty name gives the basis after one zero byte, 0x811C9DC5 times the FNV prime 0x01000193
    // modulo 2^32, rather than the plain basis.
    EXPECT_EQ(qv_HashNoCase(""), 0x050C5D1Fu);
    EXPECT_EQ(qv_HashNoCase(nullptr), 0x050C5D1Fu);
    EXPECT_EQ(qv_HashNoCase("abc"), 0xB9DE7311u);
    EXPECT_EQ(qv_HashNoCase("ABC"), 0xB9DE7311u);
    // As a signed char, 0xE9 widens to 0xFFFFFFE9 instead of 0x000000E9, so this value changes if
    // the byte is treated as unsigned.
    EXPECT_EQ(qv_HashNoCase("Caf\xE9"), 0x437D37C6u);
    // The sign extension is what makes it differ from the wide hash above 0x7F.
    EXPECT_NE(qv_HashNoCase("Caf\xE9"), qv_HashWideNoCase(L"caf\u00E9"));
    EXPECT_EQ(qv_HashNoCase(std::string("aBc")), 0xB9DE7311u);
}

struct WideCase {
    const wchar_t* text;
    uint32_t wide, wideNoCase;
};

TEST(Hash, WideHashesOverUtf16Units)
{
    // Rows that call qv_HashWide for their expected value only check that the wide and UTF-16
    // overloads agree; the literal numbers pin the hash itself.
    const WideCase cases[] = {
        {L"", 0x811C9DC5u, 0x050C5D1Fu},
        {L"a", 0x2B24D044u, 0x70772D5Au},
        {L"abc", qv_HashWide(u"abc"), 0xB9DE7311u},
        {L"ABC", qv_HashWide(u"ABC"), 0xB9DE7311u},
        {L"charge", 0x90713E87u, 0xBB8580BFu},
        {L"+1/+1", qv_HashWide(u"+1/+1"), 0x0A81B918u},
        {L"\u0100", qv_HashWide(u"\u0100"), 0x49B0F624u},
        {L"\u00C9", qv_HashWide(u"\u00C9"), 0xC877B7E2u}, // only ASCII letters fold
        {L"\U0001F600", 0xB34A1DAAu, 0xF08927F0u},        // a surrogate pair
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(qv_HashWide(c.text), c.wide);
        EXPECT_EQ(qv_HashWideNoCase(c.text), c.wideNoCase);
    }
    // The pair hashes as the bytes 3D D8 00 DE, low byte of each unit first.
    const unsigned char pair[] = {0x3D, 0xD8, 0x00, 0xDE};
    // U+1F600 splits into the units D83D and DE00, so it adds four bytes to the hash, not the
    // bytes of one 32-bit character.
    EXPECT_EQ(qv_HashWide(L"\U0001F600"), qv_Fnv1a_32(pair, 4));
    EXPECT_NE(qv_HashWide(L"abc"), qv_HashWide(L"ABC"));
}

TEST(Hash, SameTextSameHashFromNarrowWideAndUtf16)
{
    struct Text {
        const char* narrow; // widened byte by byte
        const wchar_t* wide;
        const char16_t* utf16;
    };
    const Text texts[] = {
        {"", L"", u""},
        {"Llanowar Elves", L"Llanowar Elves", u"Llanowar Elves"},
        {"\xE9t\xE9", L"\u00E9t\u00E9", u"\u00E9t\u00E9"},
        {"+1/+1 COUNTER", L"+1/+1 COUNTER", u"+1/+1 COUNTER"},
        {"\xFF", L"\u00FF", u"\u00FF"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.narrow);
        // Each narrow byte stands for the character of the same number, so 0xE9 is U+00E9. UTF-8
        // input would not match its wide form here.
        EXPECT_EQ(qv_HashWide(std::string_view(t.narrow)), qv_HashWide(t.wide));
        EXPECT_EQ(qv_HashWide(std::u16string_view(t.utf16)), qv_HashWide(t.wide));
        EXPECT_EQ(qv_HashWideNoCase(std::string_view(t.narrow)), qv_HashWideNoCase(t.wide));
        EXPECT_EQ(qv_HashWideNoCase(std::u16string_view(t.utf16)), qv_HashWideNoCase(t.wide));
    }
    // Beyond the basic plane, and across the conversion helpers, lone surrogates included.
    const std::wstring tricky[] = {L"\U0001F600 \u0436\u00C9", std::wstring(1, wchar_t(0xD800)) + L"x",
                                   std::wstring(1, wchar_t(0x110000)), std::wstring(L"a\xD83D\xDE00z")};
    for (const std::wstring& w : tricky) {
        const std::u16string units = qv_WStrToUtf16(w);
        EXPECT_EQ(qv_HashWide(units), qv_HashWide(w));
        EXPECT_EQ(qv_HashWideNoCase(units), qv_HashWideNoCase(w));
        // The text itself may change on the round trip, as 0x110000 has no UTF-16 form, but its
        // hash must not.
        EXPECT_EQ(qv_HashWide(qv_Utf16ToWStr(units)), qv_HashWide(w));
    }
    // A lone surrogate reads as U+FFFD in both forms.
    const char16_t lone[] = {0xDC00, 0};
    EXPECT_EQ(qv_HashWide(std::u16string_view(lone)), qv_HashWide(L"\uFFFD"));
    // The cast picks the wchar_t overload; null then hashes like empty text.
    EXPECT_EQ(qv_HashWide(static_cast<const wchar_t*>(nullptr)), QV_FNV32_BASIS);
}

TEST(Hash, FileNameHash)
{
    struct Case {
        const char* name;
        uint32_t hash;
    };
    // The values fit a hash that clears bit 0x20 of each character and rotates left by one bit.
    // The bar, 0x7C, becomes 0x5C like the backslash, and doubled that is 0xB8; the slash, 0x2F,
    // becomes 0x0F and gives 0x1E. Clearing the bit folds letter case but merges some punctuation
    // as well.
    const Case cases[] = {
        {"", 0},
        {"abcd", 0x88868482u},
        {"ABCD", 0x88868482u},
        {"abcde", 0x110D098Fu},
        {"TEXTURES\\CARD", 0x96ABCA16u},
        {"textures\\card", 0x96ABCA16u},
        {"\\", 0xB8u},
        {"|", 0xB8u},
        {"/", 0x1Eu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv_HashFileName(c.name), c.hash);
    }
    EXPECT_EQ(qv_HashFileName(nullptr), 0u);
}

TEST(Hash, DataPathHashUsesTheBackslashForm)
{
    // The two separators hash differently, so a path has to be brought to one spelling first;
    // qv_HashDataPath does that.
    EXPECT_NE(qv_HashFileName("textures/card"), qv_HashFileName("TEXTURES\\CARD"));
    EXPECT_EQ(qv_HashDataPath("textures/card"), 0x96ABCA16u);
    EXPECT_EQ(qv_HashDataPath("Textures\\Card"), 0x96ABCA16u);
    // Mixed separators in one path all turn into backslashes before the hash is taken.
    EXPECT_EQ(qv_HashDataPath("a/b\\c/d.img"), qv_HashFileName("A\\B\\C\\D.IMG"));
}

} // namespace
