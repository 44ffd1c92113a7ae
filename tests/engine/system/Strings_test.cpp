// Text helpers: the narrowing rules, bounded copies, case mapping beyond ASCII in the "C"
// process locale, comparison, replacement (which must end with any needle), bracket stripping,
// number parsing and the wide formatting entry points.
#include "engine/system/Strings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstring>
#include <string>

namespace {

// ---- narrowing ----------------------------------------------------------------------------

struct NarrowCase {
    // The table goes up to 0x1F600, which needs a wchar_t wider than 16 bits.
    wchar_t c;
    // A character above 0xFF becomes the byte 0xA4.
    unsigned char toStr;    // qv_WStrToStr, qv_WCharToStr
    // A character above 0xFF becomes a space.
    unsigned char toNarrow; // qv_WideToNarrow
    // The upper bits are dropped, so U+263A turns into 0x3A, a colon, and U+0100 into a zero byte.
    unsigned char lowByte;  // qv_WStrToCharBuffer
    unsigned char blanked;  // qv_WStrToBlankedBuffer
};

TEST(Strings, EachNarrowingKeepsItsOwnRule)
{
    const NarrowCase cases[] = {
        {L'A', 'A', 'A', 'A', 'A'},
        {wchar_t(0xE9), 0xE9, 0xE9, 0xE9, 0xE9},
        {wchar_t(0xFE), 0xFE, 0xFE, 0xFE, 0xFE},
        {wchar_t(0xFF), 0xFF, 0xFF, 0xFF, ' '}, // 255 is blanked only in element text
        {wchar_t(0x100), 0xA4, ' ', 0x00, ' '},
        {wchar_t(0x263A), 0xA4, ' ', 0x3A, ' '},
        {wchar_t(0x1F600), 0xA4, ' ', 0x00, ' '},
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(unsigned(c.c));
        // The character under test sits between two others, so its result is at index 1 and a
        // dropped or doubled character would show in the string comparisons.
        const wchar_t text[] = {L'<', c.c, L'>', 0};
        char buf[8];

        EXPECT_EQ(qv_WStrToStr(std::wstring(text)), std::string({'<', char(c.toStr), '>'}));
        EXPECT_EQ(qv_WCharToStr(text), std::string({'<', char(c.toStr), '>'}));

        ASSERT_TRUE(qv_WideToNarrow(text, buf));
        // Through a signed char 0xE9 would read as -23 and not match the table, hence the cast.
        EXPECT_EQ(static_cast<unsigned char>(buf[1]), c.toNarrow);

        ASSERT_TRUE(qv_WStrToCharBuffer(text, buf));
        // The byte is read by index because U+0100 leaves a zero here, which would end a C string
        // comparison early.
        EXPECT_EQ(static_cast<unsigned char>(buf[1]), c.lowByte);

        ASSERT_TRUE(qv_WStrToBlankedBuffer(text, buf, sizeof buf));
        EXPECT_EQ(static_cast<unsigned char>(buf[1]), c.blanked);
    }
}

TEST(Strings, CopiesIntoCallerBuffersAreBoundedAndTerminated)
{
    char buf[4];
    // The fill makes a missing terminator visible, since no zero is in the buffer beforehand.
    std::memset(buf, 'z', sizeof buf);
    // The result says whether the whole text fitted. Four bytes hold three characters and the
    // terminator, so "abcdef" is cut and gives false, while "abc" fits exactly and gives true.
    EXPECT_FALSE(qv_WideToNarrow(L"abcdef", buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(qv_WideToNarrow(L"abc", buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_FALSE(qv_WStrToCharBuffer(L"abcd", buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_FALSE(qv_WStrToBlankedBuffer(L"abcd", buf, 2));
    EXPECT_STREQ(buf, "a");
    // With no room even for a terminator, or no buffer, the call reports failure.
    EXPECT_FALSE(qv_WideToNarrow(L"a", buf, 0));
    EXPECT_FALSE(qv_WideToNarrow(L"a", nullptr, 4));
    // A null source counts as empty text: it succeeds and leaves an empty string, unlike a null
    // destination.
    EXPECT_TRUE(qv_WideToNarrow(nullptr, buf, 4));
    EXPECT_STREQ(buf, "");
}

TEST(Strings, WideningIsByteByByte)
{
    // C3 A9 is one letter in UTF-8 but becomes two wide characters here; nothing is decoded.
    EXPECT_EQ(qv_CharToWStr("A\xE9\xC3\xA9"), std::wstring({L'A', wchar_t(0xE9), wchar_t(0xC3), wchar_t(0xA9)}));
    EXPECT_EQ(qv_CharToWStr(nullptr), L"");
    std::wstring out = L"old";
    // The string's length decides where it ends, so the embedded zero is kept, and the old content
    // of out is replaced rather than extended.
    qv_StrToWStr(std::string("x\0y", 3), out);
    EXPECT_EQ(out, std::wstring(L"x\0y", 3));
}

// ---- case ---------------------------------------------------------------------------------

TEST(Strings, CaseMappingGoesBeyondAsciiInTheCLocale)
{
    // A null second argument only asks for the locale. The mappings below prove their point only
    // while it is "C".
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    std::wstring text = L"abc \u00e9\u00ff \u0436\u0451 \u03c3\u03c2 \u00df 1";
    qv_WStrUpper(text);
    EXPECT_EQ(text, L"ABC \u00c9\u0178 \u0416\u0401 \u03a3\u03a3 \u00df 1");
    qv_WStrLower(text);
    // Upper and then lower case does not restore the text: both small sigmas map to one capital,
    // which comes back as the ordinary form. The sharp s has no single capital in this mapping and
    // stays as it is in both directions.
    EXPECT_EQ(text, L"abc \u00e9\u00ff \u0436\u0451 \u03c3\u03c3 \u00df 1");

    wchar_t raw[] = L"\u00e9t\u00e9";
    qv_WStrUpper(raw);
    EXPECT_STREQ(raw, L"\u00c9T\u00c9");
}

TEST(Strings, BuiltInCaseTableAgreesWithTheCharacterData)
{
    // The ranges the table covers: Basic Latin to Latin Extended-A, Greek, Cyrillic, full-width.
    const unsigned ranges[][2] = {{0, 0x180}, {0x386, 0x3CF}, {0x400, 0x4C0}, {0xFF00, 0xFF60}};
    for (const auto& range : ranges) {
        // The upper bound is excluded, so the first range ends at 0x17F.
        for (unsigned c = range[0]; c < range[1]; ++c) {
            if (c == 0xB5) continue; // micro sign: the C library upper-cases it to Greek capital mu
            SCOPED_TRACE(c);
            EXPECT_EQ(qv_WCharUpperBasic(wchar_t(c)), qv_WCharUpper(wchar_t(c)));
            EXPECT_EQ(qv_WCharLowerBasic(wchar_t(c)), qv_WCharLower(wchar_t(c)));
        }
    }
}

TEST(Strings, NarrowCaseChangesAsciiOnlySoUtf8Survives)
{
    // The literal is split because a hex escape takes all the hex digits that follow it; the "e"
    // would otherwise be read as part of \x9F.
    char text[] = "stra\xC3\x9F"
                  "e \xC3\xA9 key_1";
    qv_StrUpper(text);
    EXPECT_STREQ(text, "STRA\xC3\x9F"
                       "E \xC3\xA9 KEY_1");
    std::string s = "MiXeD";
    qv_StrLowerString(s);
    EXPECT_EQ(s, "mixed");
    qv_StrUpperString(s);
    EXPECT_EQ(s, "MIXED");
}

// ---- comparison and search ----------------------------------------------------------------

TEST(Strings, ComparisonAndSearch)
{
    // The last argument chooses the comparison: 0 ignores case, 1 is exact.
    EXPECT_EQ(qv_WStrCompare(L"\u00c9cole", L"\u00e9COLE", 0), 0);
    EXPECT_NE(qv_WStrCompare(L"\u00c9cole", L"\u00e9COLE", 1), 0);
    EXPECT_EQ(qv_WStrCompare(L"same", L"same", 1), 0);
    EXPECT_LT(qv_WStrCompare(L"abc", L"abd", 1), 0);
    // A text that begins with the whole of the other one is the greater of the two.
    EXPECT_GT(qv_WStrCompare(L"abcd", L"ABC", 0), 0);
    EXPECT_LT(qv_WStrCompare(L"", L"a", 0), 0);
    // Zero means equal, as in a comparison; the result is not a position.
    EXPECT_EQ(qv_WStrFindNoCase(L"\u0416\u0443\u043a", L"\u0436\u0423\u041a"), 0);
    EXPECT_NE(qv_WStrFindNoCase(L"abc", L"ab"), 0); // the whole strings, not a search
    EXPECT_TRUE(qv_WStrEqualsNoCaseAscii(L"Card_V2", L"CARD_v2"));
    EXPECT_FALSE(qv_WStrEqualsNoCaseAscii(L"\u00e9t\u00e9", L"\u00c9T\u00c9")); // only ASCII letters fold
    EXPECT_FALSE(qv_WStrEqualsNoCaseAscii(L"abc", L"ab"));
    EXPECT_TRUE(qv_StrEqualsNoCaseAscii("Linux", "LINUX"));
    // The two letters differ in their second byte, A9 against 89, and no folding applies to it.
    EXPECT_FALSE(qv_StrEqualsNoCaseAscii("\xc3\xa9", "\xc3\x89")); // bytes beyond ASCII are exact
    EXPECT_FALSE(qv_StrEqualsNoCaseAscii("abc", "ab"));
    EXPECT_TRUE(qv_StrEndsWithNoCaseAscii("core.Wad", ".WAD"));
    // Three characters cannot end with a suffix of four, so this is false without a comparison
    // that starts before the text.
    EXPECT_FALSE(qv_StrEndsWithNoCaseAscii("wad", ".WAD"));
    EXPECT_FALSE(qv_StrEndsWithNoCaseAscii("core_wad", ".WAD"));

    const char* text = "Hello World";
    // The result points into the text that was passed in, so it can be compared with an offset and
    // lives as long as that text. An empty needle is found at the start.
    EXPECT_EQ(qv_StrStrNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(qv_StrStrNoCase(text, "lo w"), text + 3);
    EXPECT_EQ(qv_StrStrNoCase(text, "worlds"), nullptr);
    EXPECT_EQ(qv_StrStrNoCase(text, ""), text);
    EXPECT_EQ(qv_StrStrNoCase(nullptr, "a"), nullptr);
}

// ---- replacement --------------------------------------------------------------------------

struct ReplaceAllCase {
    const wchar_t* text;
    const wchar_t* replacement;
    const char* pattern;
    const wchar_t* expected;
    // How many occurrences were replaced; 0 goes with an unchanged text.
    size_t count;
};

TEST(Strings, ReplaceAllEndsForEveryNeedle)
{
    const ReplaceAllCase cases[] = {
        {L"a%sb%s", L"X", "%s", L"aXbX", 2},
        {L"%s%s", L"Ann", "%s", L"AnnAnn", 2},
        {L"%s-%s", L"<%s>", "%s", L"<%s>-<%s>", 2}, // replacement holds the pattern
        {L"%s", L"%s%s", "%s", L"%s%s", 1},
        {L"aaa", L"aa", "a", L"aaaaaa", 3},
        {L"text", L"X", "", L"text", 0}, // empty pattern
        {L"no marker", L"X", "%d", L"no marker", 0},
        {L"a%ib", L"", "%i", L"ab", 1},
        {L"", L"X", "%s", L"", 0},
    };
    for (const ReplaceAllCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::wstring text = c.text;
        // The search goes on behind the inserted text. Replacing "%s" by "%s%s" therefore counts 1
        // and stops; looking again from the start would find a new match each time and not end.
        EXPECT_EQ(qv_WStrReplaceAll(text, c.replacement, c.pattern), c.count);
        EXPECT_EQ(text, c.expected);
    }
    std::string narrow = "$A/$A/$B";
    // The narrow version takes the pattern first and the replacement second, the reverse of
    // qv_WStrReplaceAll.
    EXPECT_EQ(qv_StrReplaceAll(narrow, "$A", "[$A]"), 2u);
    EXPECT_EQ(narrow, "[$A]/[$A]/$B");
    EXPECT_EQ(qv_StrReplaceAll(narrow, "", "x"), 0u);
}

TEST(Strings, ReplaceFirstTouchesOneOccurrenceOrNothing)
{
    std::wstring text = L"%s beats %s";
    EXPECT_TRUE(qv_WStrReplaceFirst(text, L"Ann", "%s"));
    EXPECT_EQ(text, L"Ann beats %s");
    EXPECT_FALSE(qv_WStrReplaceFirst(text, L"x", "%d"));
    EXPECT_EQ(text, L"Ann beats %s");
    EXPECT_FALSE(qv_WStrReplaceFirst(text, L"x", ""));

    std::wstring counter = L"%d cards, %d left";
    // The placeholder comes before the value here, unlike in qv_WStrReplaceFirst. Each call fills
    // the first marker still present, so 7 and then 3 go in from left to right.
    EXPECT_TRUE(qv_WStrReplacePlaceholder(counter, "%d", L"7"));
    EXPECT_TRUE(qv_WStrReplacePlaceholder(counter, std::wstring(L"%d"), L"3"));
    EXPECT_EQ(counter, L"7 cards, 3 left");
}

struct StripCase {
    const wchar_t* text;
    const wchar_t* expected;
};

TEST(Strings, StripBracketsRemovesEachBracketedPart)
{
    const StripCase cases[] = {
        {L"a (b) c", L"a  c"},
        {L"(a(b)c)", L"c)"}, // the first ")" closes the first "("
        {L"a (b", L"a "},    // unclosed: erased to the end
        {L"a ) b (c)", L"a ) b "},
        {L"a (b) c (d)", L"a  c "},
        {L"Name \uff08EN\uff09", L"Name "}, // full-width brackets
        {L"x\uff08y)z", L"xz"},
        {L"x(y\uff09z", L"xz"},   // no ")" after it: U+FF09 closes
        {L"x(a\uff09b)c", L"xc"}, // ")" is looked for first, wherever U+FF09 is
        {L"(", L""},
        {L"", L""},
        {L"plain", L"plain"},
    };
    for (const StripCase& c : cases) {
        std::wstring text = c.text;
        // In "(a(b)c)" the first closing bracket is at index 4, so indexes 0 to 4 go and "c)" is
        // left. The closing bracket that remains has no opening one and stays. Brackets of the two
        // widths may close each other.
        qv_WStrStripBrackets(text);
        EXPECT_EQ(text, c.expected) << qv_WStrToUtf8(c.text);
    }
}

// ---- numbers ------------------------------------------------------------------------------

struct NumberCase {
    const wchar_t* text;
    // Reading stops at the first character that is not a digit, so "1e3" gives 1 and "0x10" gives
    // 0. Values out of range end at INT_MAX or INT_MIN.
    int asInt;
    // An exponent counts only if digits follow it, so "1e" is 1. Overflow gives the largest finite
    // float with the sign kept, not infinity, and a value too small gives 0.
    float asFloat;
};

TEST(Strings, NumbersAreReadFromTheStartInTheCLocale)
{
    const NumberCase cases[] = {
        {L"", 0, 0.0f},
        {L" 12", 12, 12.0f},
        {L"\t\n 5", 5, 5.0f},
        {L"+7", 7, 7.0f},
        {L"-12abc", -12, -12.0f},
        {L"abc", 0, 0.0f},
        {L"- 5", 0, 0.0f},
        {L"1e3", 1, 1000.0f},
        {L"3.5e+2x", 3, 350.0f},
        {L"1e", 1, 1.0f},
        {L"12.75", 12, 12.75f},
        {L".5", 0, 0.5f},
        {L"0x10", 0, 0.0f},
        {L"99999999999", INT_MAX, 99999999999.0f},
        {L"-99999999999", INT_MIN, -99999999999.0f},
        {L"-2147483648", INT_MIN, -2147483648.0f},
        {L"1e40", 1, FLT_MAX},
        {L"-1e40", -1, -FLT_MAX},
        {L"1e-50", 1, 0.0f},
        {L"\u0663", 0, 0.0f}, // an Arabic-Indic digit is no digit here
        {L"\u00a012", 0, 0.0f},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(qv_WStrToUtf8(c.text));
        EXPECT_EQ(WStringToInt(c.text), c.asInt);
        EXPECT_EQ(WStringToFloat(c.text), c.asFloat);
    }
    // The cast gives the null a type, so the pointer form is called; null reads as 0.
    EXPECT_EQ(WStringToInt(static_cast<const wchar_t*>(nullptr)), 0);
    EXPECT_EQ(WStringToFloat(std::wstring(L"2.5")), 2.5f);
}

// ---- formatting ---------------------------------------------------------------------------

TEST(Strings, WideFormattingGoesThroughTheCheckedEngine)
{
    std::wstring out;
    EXPECT_TRUE(qv_WStrPrintf(out, L"%s wins with %d", std::wstring(L"\u00c9mile"), 3));
    EXPECT_EQ(out, L"\u00c9mile wins with 3");
    EXPECT_TRUE(qv_WStrFormatNumber(out, L"%d/%d ", 3, 5));
    EXPECT_EQ(out, L"3/5 ");

    // Texts from a text table are formats from data.
    const std::wstring fromData = L"%s beats %s with %n";
    // One argument cannot serve this format, which also holds %n, so the call reports failure.
    EXPECT_FALSE(qv_WStrPrintf(out, fromData, L"Ann"));
    EXPECT_FALSE(qv_WStrFormatNumber(out, L"%d/%d", 3));
    // The text produced before the missing argument is kept, so a false result does not mean an
    // empty output.
    EXPECT_EQ(out, L"3/");
    EXPECT_TRUE(qv_WStrPrintf(out, L"%5000d", 1));
    // The width is held to the 4096 character bound, and reaching it does not count as a failure,
    // unlike a cut in the buffer copies above.
    EXPECT_EQ(out.size(), 4096u);
}

// Text from outside as a console or log line shows it.
TEST(Strings, PrintableEscapesWhatATerminalWouldActOn)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;      // line breaks escaped
        // Tabs are kept with the newlines, but a carriage return is escaped in both forms, since a
        // terminal would go back to the start of the line and write over it.
        std::string shownLines; // line breaks kept
    };
    // Backslashes already in the text are not doubled, so the shown form is for reading and cannot
    // be turned back with certainty. Bytes that are not UTF-8 are escaped one at a time, and the
    // bracket after a stray C3 is kept.
    const Case cases[] = {
        {"plain", "Exec autoexec.cfg", "Exec autoexec.cfg", "Exec autoexec.cfg"},
        {"backslashes stay", "CONFIGS\\GENERAL.XML", "CONFIGS\\GENERAL.XML", "CONFIGS\\GENERAL.XML"},
        {"escape sequence", "\x1B[31mred", "\\x1B[31mred", "\\x1B[31mred"},
        {"line breaks", "a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\\rd"},
        {"NUL, bell, DEL", std::string("a\0b\x07\x7F", 5), "a\\x00b\\x07\\x7F", "a\\x00b\\x07\\x7F"},
        {"C1 control in UTF-8", "a\xC2\x9B"
                                "31m",
         "a\\x9B31m", "a\\x9B31m"},
        {"bidirectional override", "file\xE2\x80\xAEtxt.exe", "file\\u202Etxt.exe", "file\\u202Etxt.exe"},
        {"line separator", "a\xE2\x80\xA8"
                           "b",
         "a\\u2028b", "a\\u2028b"},
        {"other scripts pass", "caf\xC3\xA9 \xD0\xB6 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xD0\xB6 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xD0\xB6 \xF0\x9F\x98\x80"},
        {"the replacement character passes", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"bytes that are not UTF-8", "\xFF\xC3(\xE2\x82", "\\xFF\\xC3(\\xE2\\x82", "\\xFF\\xC3(\\xE2\\x82"},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv_StrPrintable(c.text), c.shown);
        EXPECT_EQ(qv_StrPrintable(c.text, true), c.shownLines);
        // A text counts as printable exactly when escaping would leave it unchanged, for the same
        // line break setting.
        EXPECT_EQ(qv_StrIsPrintable(c.text), c.shown == c.text);
        EXPECT_EQ(qv_StrIsPrintable(c.text, true), c.shownLines == c.text);
    }
}

} // namespace
