// The Unicode boundary: round trips through UTF-8 and UTF-16 (outside the basic plane too),
// replacement of every kind of invalid input by U+FFFD, and the bounded UTF-8 buffer.
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The last sample begins with a NUL and is built by length, since a literal taken as a pointer
// would end there. It shows that the conversions go by size and not by terminator.
const std::wstring kSamples[] = {
    L"",
    L"plain ASCII",
    L"\u00e9t\u00e9 \u0436 \u20ac \uffff",
    L"\U0001F600 card \U00010348 \U0010FFFF",
    std::wstring(1, wchar_t(0)) + L"after NUL",
};

TEST(Utf, RoundTripsThroughUtf8AndUtf16)
{
    for (const std::wstring& text : kSamples) {
        EXPECT_EQ(qv_Utf8ToWStr(qv_WStrToUtf8(text)), text);
        EXPECT_EQ(qv_Utf16ToWStr(qv_WStrToUtf16(text)), text);
        std::vector<uint8_t> bytes;
        // The return value counts 16-bit units, not bytes: one character outside the basic plane
        // gives 2 units and 4 bytes.
        EXPECT_EQ(qv_WStrToUtf16LE(text, bytes), qv_WStrToUtf16(text).size());
        EXPECT_EQ(qv_Utf16LEToWStr(bytes.data(), bytes.size()), text);
    }
}

TEST(Utf, CharactersOutsideTheBasicPlaneUseFourBytesAndAPair)
{
    const std::wstring face = L"\U0001F600";
    EXPECT_EQ(qv_WStrToUtf8(face), "\xF0\x9F\x98\x80");
    // Worked out: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten
    // bits 0x200 give 0xDE00.
    EXPECT_EQ(qv_WStrToUtf16(face), std::u16string({char16_t(0xD83D), char16_t(0xDE00)}));
    // The byte already present must survive, because the conversion appends to the vector and does
    // not clear it.
    std::vector<uint8_t> bytes = {0xAA};
    qv_WStrToUtf16LE(L"A" + face, bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>({0xAA, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
}

struct InvalidUtf8 {
    const char* bytes;
    std::wstring expected;
};

TEST(Utf, InvalidUtf8BecomesReplacementCharacters)
{
    const wchar_t R = wchar_t(0xFFFD);
    // A sequence that starts well but is cut short gives one replacement, as E2 82 does. A byte
    // that cannot follow its lead, as A0 after ED, makes each byte count separately. Some literals
    // are split so that the letter after a hex escape is not read as part of it.
    const InvalidUtf8 cases[] = {
        {"a\x80"
         "b",
         {L'a', R, L'b'}},                  // stray continuation
        {"\xC0\xAF", {R, R}},               // overlong "/"
        {"\xE0\x80\xAF", {R, R, R}},        // overlong, three bytes
        {"\xED\xA0\x80", {R, R, R}},        // an encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}}, // above U+10FFFF
        {"\xE2\x82", {R}},                  // truncated at the end
        {"\xE2\x82"
         "A",
         {R, L'A'}}, // truncated before ASCII
        {"\xF0\x9F\x98"
         "x",
         {R, L'x'}},
        {"\xFF\xFE", {R, R}},
        {"\xC3\xA9\xC3", {wchar_t(0xE9), R}},
    };
    for (const InvalidUtf8& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(qv_Utf8ToWStr(c.bytes), c.expected);
        EXPECT_FALSE(qv_Utf8IsValid(c.bytes));
    }
    // Good text, U+FFFD itself among it, is valid.
    for (const char* good : {"", "plain", "caf\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(qv_Utf8IsValid(good)) << good;
    EXPECT_EQ(qv_Utf8ToWStr(static_cast<const char*>(nullptr)), L"");
}

TEST(Utf, ArbitraryBytesNeverBreakTheDecoder)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The lengths
    // run from 1 to 13, which puts truncated sequences at the end of many inputs.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(1 + round % 13, '\0');
        for (char& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = char(seed >> 24);
        }
        const std::wstring once = qv_Utf8ToWStr(bytes);
        // Each decoded character uses up at least one byte, so the text cannot have more
        // characters than the input had bytes.
        ASSERT_LE(once.size(), bytes.size());
        // What comes out is valid, so it survives another pass unchanged.
        ASSERT_EQ(qv_Utf8ToWStr(qv_WStrToUtf8(once)), once);
    }
}

TEST(Utf, LoneSurrogatesAndOutOfRangeWideValuesAreReplaced)
{
    const std::wstring pairInWide = {wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(qv_WStrToUtf8(pairInWide), "\xF0\x9F\x98\x80"); // UTF-16 units held in wchar_t join
    EXPECT_EQ(qv_WStrToUtf8(std::wstring{wchar_t(0xD800)}), "\xEF\xBF\xBD");
    EXPECT_EQ(qv_WStrToUtf8(std::wstring{wchar_t(0xDC00), L'a'}), "\xEF\xBF\xBD"
                                                                  "a");
    EXPECT_EQ(qv_WStrToUtf8(std::wstring{wchar_t(0x110000)}), "\xEF\xBF\xBD");

    const wchar_t R = wchar_t(0xFFFD);
    EXPECT_EQ(qv_Utf16ToWStr(std::u16string{char16_t(0xD800)}), std::wstring{R});
    // A low surrogate before a high one is no pair, so the two are replaced one by one.
    EXPECT_EQ(qv_Utf16ToWStr(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), (std::wstring{R, R}));
    EXPECT_EQ(qv_Utf16ToWStr(std::u16string{char16_t(0xD800), u'x'}), (std::wstring{R, L'x'}));
    // The first two bytes make 'A'; the single byte left over is half a unit and becomes one
    // replacement.
    const uint8_t odd[] = {0x41, 0x00, 0x42};
    EXPECT_EQ(qv_Utf16LEToWStr(odd, sizeof odd), (std::wstring{L'A', R}));
}

TEST(Utf, BoundedBufferIsTerminatedAndNeverCutsASequence)
{
    // Six bytes and the terminator need 7. With 6, only 2 bytes remain after "a" and the second
    // character, so the three-byte one is dropped whole; with 3, one byte remains after "a" and
    // the two-byte one is dropped. Size 0 has no room even for the terminator and must give false.
    const std::wstring text = L"a\u00e9\u20ac"; // 1 + 2 + 3 bytes
    char buf[8];
    EXPECT_TRUE(qv_WStrToUtf8Buffer(text, buf, 7));
    EXPECT_STREQ(buf, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_FALSE(qv_WStrToUtf8Buffer(text, buf, 6));
    EXPECT_STREQ(buf, "a\xC3\xA9");
    EXPECT_FALSE(qv_WStrToUtf8Buffer(text, buf, 3));
    EXPECT_STREQ(buf, "a");
    EXPECT_FALSE(qv_WStrToUtf8Buffer(text, buf, 1));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(qv_WStrToUtf8Buffer(text, buf, 0));
    EXPECT_TRUE(qv_WStrToUtf8Buffer(L"", buf));
    EXPECT_STREQ(buf, "");
}

} // namespace
