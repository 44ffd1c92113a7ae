// The printf engine: well-formed formats agree with the C library's snprintf (narrow, and wide
// with the same text), the system's string rules, refusal of formats that do not match their
// arguments, and the output bound.
#include "engine/system/Format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using QV::Format;
using QV::FormatArg;
using QV::FormatArgs;
using QV::FormatN;

// Widens one char at a time, which is right for ASCII only: a byte above 0x7F is part of a longer
// UTF-8 sequence and would become a wrong character.
std::wstring widenAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Names the C type an argument is passed as. viaSnprintf and argsOf both switch on it, so a new
// value needs a branch in each.
enum class T { None,
               Int,
               LongLong,
               Unsigned,
               ULongLong,
               Double,
               Str,
               Ptr };

// One signed field carries the integers of all types and is cast where it is used. With ULongLong,
// -1 becomes 18446744073709551615; with Unsigned, 4000000000 fits although it exceeds INT_MAX.
struct SnprintfCase {
    const char* format;
    T type;
    long long i = 0;
    double d = 0;
    const char* s = nullptr;
};

// Only its address matters: both formatters print the same pointer, so the "%p" rows agree
// wherever the program is loaded.
int marker;

// No expected text is stored; the C library computes it during the run. A new row therefore has to
// be a format that snprintf defines for the type given.
const SnprintfCase kSnprintfCases[] = {
    {"plain text", T::None},
    {"100%%", T::None},
    {"%d", T::Int, 0},
    {"%d", T::Int, 42},
    {"%d", T::Int, -42},
    {"%d", T::Int, INT_MIN},
    {"%i", T::Int, INT_MAX},
    {"[%5d]", T::Int, -42},
    {"[%-5d]", T::Int, 42},
    {"[%05d]", T::Int, -42},
    {"[%-05d]", T::Int, 42},
    {"%+d", T::Int, 42},
    {"% d", T::Int, 42},
    {"%.3d", T::Int, 7},
    {"[%.0d]", T::Int, 0},
    {"[%+.0d]", T::Int, 0},
    {"[%8.3d]", T::Int, -7},
    {"[%08.3d]", T::Int, 7},
    {"%hd", T::Int, -5},
    {"%ld", T::LongLong, -1234567890123LL},
    {"%lld", T::LongLong, LLONG_MIN},
    {"%u", T::Unsigned, 4000000000LL},
    {"%u", T::Int, -1},
    {"%x", T::Int, -1},
    {"%llx", T::LongLong, -1},
    {"%llu", T::ULongLong, -1},
    {"%x", T::Int, 255},
    {"%X", T::Unsigned, 0xBEEF},
    {"%#x", T::Int, 255},
    {"%#X", T::Int, 0},
    {"%o", T::Int, 8},
    {"%#o", T::Int, 8},
    {"%#o", T::Int, 0},
    {"%#.3o", T::Int, 8},
    {"[%08x]", T::Int, 0xABC},
    {"[%#010x]", T::Int, 0xABC},
    {"[%-#10x]", T::Int, 0xABC},
    {"%zu", T::ULongLong, 123},
    {"%c", T::Int, 'A'},
    {"[%3c]", T::Int, 'x'},
    {"[%-3c]", T::Int, 'x'},
    {"%s", T::Str, 0, 0, "hello"},
    {"[%s]", T::Str, 0, 0, ""},
    {"[%10s]", T::Str, 0, 0, "hello"},
    {"[%-10s]", T::Str, 0, 0, "hello"},
    {"[%.2s]", T::Str, 0, 0, "hello"},
    {"[%10.3s]", T::Str, 0, 0, "hello"},
    {"%f", T::Double, 0, 3.14159},
    {"%.2f", T::Double, 0, 2.675},
    {"[%10.3f]", T::Double, 0, -1.5},
    {"[%-10.1f]", T::Double, 0, 2.25},
    {"[%010.2f]", T::Double, 0, -3.5},
    {"%+f", T::Double, 0, 1.0},
    {"% f", T::Double, 0, 1.0},
    {"%.0f", T::Double, 0, 2.5},
    {"%.0f", T::Double, 0, 3.5},
    {"%#.0f", T::Double, 0, 2.0},
    {"%f", T::Double, 0, 1e300},
    {"%.10f", T::Double, 0, 1e-5},
    {"%.20f", T::Double, 0, 0.1},
    {"%.60f", T::Double, 0, 1e-50},
    {"%f", T::Double, 0, -0.0},
    {"%.3f", T::Double, 0, 0.0005},
    {"%e", T::Double, 0, 12345.678},
    {"%.0e", T::Double, 0, 5e10},
    {"%#.0e", T::Double, 0, 5.0},
    {"%E", T::Double, 0, 1e-300},
    {"%.1200e", T::Double, 0, 1.0 / 3.0},
    {"%.1200f", T::Double, 0, 0.1},
    {"%g", T::Double, 0, 0.0},
    {"%g", T::Double, 0, 0.0001},
    {"%g", T::Double, 0, 0.00001},
    {"%g", T::Double, 0, 123456},
    {"%g", T::Double, 0, 1234567},
    {"%g", T::Double, 0, 1e100},
    {"%.3g", T::Double, 0, 3.14159},
    {"%.17g", T::Double, 0, 0.1},
    {"%.0g", T::Double, 0, 0.5},
    {"%#g", T::Double, 0, 1.0},
    {"%#.3g", T::Double, 0, 100},
    {"%#g", T::Double, 0, 1e-5},
    {"%#g", T::Double, 0, 0.0},
    {"%G", T::Double, 0, 1e-10},
    {"[%+12.4G]", T::Double, 0, 6.02e23},
    {"%a", T::Double, 0, 1.0},
    {"%a", T::Double, 0, 0.1},
    {"%A", T::Double, 0, -3.0},
    {"%.2a", T::Double, 0, 1.999},
    {"%a", T::Double, 0, 0.0},
    {"%a", T::Double, 0, 5e-324},
    {"%a", T::Double, 0, DBL_MAX},
    {"%#a", T::Double, 0, 1.0},
    {"[%012a]", T::Double, 0, 1.5},
    {"%f", T::Double, 0, INFINITY},
    {"%F", T::Double, 0, INFINITY},
    {"%e", T::Double, 0, -INFINITY},
    {"%g", T::Double, 0, NAN},
    {"%G", T::Double, 0, -NAN},
    {"[%5.1f]", T::Double, 0, NAN},
    {"[%010f]", T::Double, 0, -INFINITY},
    {"%p", T::Ptr},
    {"[%20p]", T::Ptr},
    {"[%-20p]", T::Ptr},
};

std::string viaSnprintf(const SnprintfCase& c)
{
    // Large enough for each row uncut: 1e300 under "%f" takes 308 characters, and a precision of
    // 1200 takes a little over 1200. The return converts to std::string, so the next call may
    // reuse the buffer.
    static char buf[8192];
    // snprintf reads its arguments without type information, so each branch casts to the type the
    // row names before passing the value.
    switch (c.type) {
    case T::None: std::snprintf(buf, sizeof buf, c.format, 0); break;
    case T::Int: std::snprintf(buf, sizeof buf, c.format, int(c.i)); break;
    case T::LongLong: std::snprintf(buf, sizeof buf, c.format, c.i); break;
    case T::Unsigned: std::snprintf(buf, sizeof buf, c.format, unsigned(c.i)); break;
    case T::ULongLong: std::snprintf(buf, sizeof buf, c.format, static_cast<unsigned long long>(c.i)); break;
    case T::Double: std::snprintf(buf, sizeof buf, c.format, c.d); break;
    case T::Str: std::snprintf(buf, sizeof buf, c.format, c.s); break;
    case T::Ptr: std::snprintf(buf, sizeof buf, c.format, static_cast<void*>(&marker)); break;
    }
    return buf;
}

// Builds the argument list for the same row that viaSnprintf formats. For a string it also fills
// wideText, from which the caller makes the argument of the wide format; for other types wideText
// is left alone.
std::vector<FormatArg> argsOf(const SnprintfCase& c, std::wstring& wideText)
{
    switch (c.type) {
    case T::None: return {};
    case T::Int: return {FormatArg(int(c.i))};
    case T::LongLong: return {FormatArg(c.i)};
    case T::Unsigned: return {FormatArg(unsigned(c.i))};
    case T::ULongLong: return {FormatArg(static_cast<unsigned long long>(c.i))};
    case T::Double: return {FormatArg(c.d)};
    case T::Str: wideText = widenAscii(c.s); return {FormatArg(c.s)};
    case T::Ptr: return {FormatArg(static_cast<const void*>(&marker))};
    }
    return {};
}

TEST(Format, WellFormedCasesMatchSnprintfInNarrowAndWideFormats)
{
    for (const SnprintfCase& c : kSnprintfCases) {
        SCOPED_TRACE(c.format);
        const std::string expected = viaSnprintf(c);
        std::wstring wideText;
        std::vector<FormatArg> args = argsOf(c, wideText);

        std::string narrow;
        // The limit equals the size of the snprintf buffer and lies far above the longest row, so
        // truncation plays no part in the comparison.
        EXPECT_TRUE(FormatArgs(narrow, c.format, args.data(), args.size(), 8192));
        EXPECT_EQ(narrow, expected);

        // The same format as wide text; a string argument travels wide, as "%s" wants there.
        if (c.type == T::Str) args = {FormatArg(wideText)};
        std::wstring wide;
        EXPECT_TRUE(FormatArgs(wide, widenAscii(c.format), args.data(), args.size(), 8192));
        // Widening the expected text char by char works because the output of all rows is plain
        // ASCII.
        EXPECT_EQ(wide, widenAscii(expected));
    }
}

TEST(Format, MixedLineAndStarArgumentsMatchSnprintf)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s has %d life, %5.2f%% at %#x (%c) %lld", "Ann", 20, 99.5, 48879, 'Q',
                  -9000000000LL);
    EXPECT_EQ(Format("%s has %d life, %5.2f%% at %#x (%c) %lld", "Ann", 20, 99.5, 48879, 'Q', -9000000000LL), buf);

    // Star arguments are taken in order ahead of their value. A negative width means left-justify,
    // so -6 prints 42 followed by four spaces; a negative precision counts as none given, so the
    // last field shows pi with the default six decimals.
    std::snprintf(buf, sizeof buf, "[%*d][%-*d][%*d][%.*f][%.*s][%.*f]", 8, 42, 6, 42, -6, 42, 3, M_PI, 2, "abc",
                  -1, M_PI);
    EXPECT_EQ(Format("[%*d][%-*d][%*d][%.*f][%.*s][%.*f]", 8, 42, 6, 42, -6, 42, 3, M_PI, 2, "abc", -1, M_PI), buf);
}

TEST(Format, NullPointersPrintAsTheCLibraryDoes)
{
    EXPECT_EQ(Format("%p", nullptr), "(nil)");
    // The cast gives the null a string type, which is what "%s" has to see; a bare nullptr has its
    // own type and is used for "%p" above.
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
}

// ---- the system's rules for strings and characters ----------------------------------------

TEST(Format, StringWidthRulesOfNarrowAndWideFormats)
{
    const std::wstring name = L"\u0416\u00e9"; // "Жé"
    const char* utf8Name = "\xD0\x96\xC3\xA9";

    // In a narrow format "%ls" and "%S" take wide text and write it as UTF-8, while "%z" also
    // accepts it here.
    EXPECT_EQ(Format("%s|%ls|%z|%S", "n", name, name, name),
              std::string("n|") + utf8Name + "|" + utf8Name + "|" + utf8Name);
    // In a wide format the roles swap: "%s" is wide and "%S" is narrow, so "%S" means the opposite
    // width of the format it stands in.
    EXPECT_EQ(Format(L"%s|%hs|%z|%S", name, utf8Name, name, utf8Name), name + L"|" + name + L"|" + name + L"|" + name);
    // A narrow string where a wide one is expected is read as UTF-8.
    EXPECT_EQ(Format(L"%s", utf8Name), name);
    // Together with the wide arguments above, this shows that "%z" goes by the argument's own
    // width.
    EXPECT_EQ(Format("%z", utf8Name), utf8Name);
    // "%z" before an integer conversion is the size modifier.
    EXPECT_EQ(Format("%zu %zd %zx", size_t(5), ptrdiff_t(-5), size_t(255)), "5 -5 ff");

    // The expected literal is split in two because a hex escape takes in as many hex digits as
    // follow, and the letter a is one; joined, it would read as \x96a.
    EXPECT_EQ(Format("%lc%c", wchar_t(0x416), 'a'), "\xD0\x96"
                                                    "a");
    EXPECT_EQ(Format(L"%c%hc%C", wchar_t(0x416), char('a'), char('b')), L"\u0416ab");
}

TEST(Format, PrecisionOfConvertedStringsNeverSplitsACharacter)
{
    const std::wstring text = L"a\u00e9\u20ac"; // a é €: 1, 2 and 3 bytes in UTF-8
    // In narrow output the precision counts bytes: 1 for a plus 2 for é makes 3, so both fit.
    EXPECT_EQ(Format("[%.3ls]", text), "[a\xC3\xA9]");
    // One byte remains after the a, too few for é, so the whole character is left out rather than
    // half of it.
    EXPECT_EQ(Format("[%.2ls]", text), "[a]");
    // Padding is worked out from what was really written: one byte, so five spaces fill the width
    // of 6.
    EXPECT_EQ(Format("[%6.2ls]", text), "[     a]");
    // In wide output the precision counts characters after conversion, so 2 takes four bytes of
    // this input.
    EXPECT_EQ(Format(L"[%.2hs]", "\xC3\xA9\xC3\xA9\xC3\xA9"), L"[\u00e9\u00e9]");
    // Width counts converted characters as well: é is one, although it took two bytes, which
    // leaves three spaces.
    EXPECT_EQ(Format(L"[%-4hs]", "\xC3\xA9"), L"[\u00e9   ]");
    // A string_view's own length bounds the read: no terminator is needed.
    const char raw[3] = {'x', 'y', 'z'};
    EXPECT_EQ(Format("%s", std::string_view(raw, 2)), "xy");
}

// ---- refusals -----------------------------------------------------------------------------

struct RefusedCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* partial; // what was formatted before the fault
};

TEST(Format, DataSuppliedFormatsThatDoNotMatchTheirArgumentsAreRefused)
{
    const std::wstring wide = L"w";
    // The last field shows that output stops at the conversion at fault but keeps what came
    // before: "%d and %d" with a single argument gives "1 and ". Rows with "%n" are refused even
    // though an argument is there, and so is a format that ends in the middle of a conversion.
    const RefusedCase cases[] = {
        {"%d", {FormatArg("text")}, ""},
        {"%x", {FormatArg(1.5)}, ""},
        {"%s", {FormatArg(5)}, ""},
        {"%s", {FormatArg(wide)}, ""}, // a wide string where a narrow one is expected
        {"%f", {FormatArg(5)}, ""},
        {"%c", {FormatArg("x")}, ""},
        {"%p", {FormatArg(5)}, ""},
        {"ab%n", {FormatArg(5)}, "ab"},
        {"%zn", {FormatArg(5)}, ""},
        {"%d and %d", {FormatArg(1)}, "1 and "},
        {"%s%s%s%s%s%s%s%s", {FormatArg("a")}, "a"},
        {"%*d", {FormatArg("w"), FormatArg(1)}, ""},
        {"%.*d", {FormatArg(3)}, ""},
        {"%1$d", {FormatArg(1)}, ""},
        {"%y", {FormatArg(1)}, ""},
        {"50%", {}, "50"},
        {"%-", {FormatArg(1)}, ""},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.format);
        // The arguments sit in a block of exactly their count, so reading past them is caught by
        // the address sanitizer.
        std::vector<FormatArg> exact(c.args.begin(), c.args.end());
        // A non-empty start value shows that old contents are dropped even when the very first
        // conversion is refused.
        std::string out = "old";
        EXPECT_FALSE(FormatArgs(out, c.format, exact.data(), exact.size()));
        EXPECT_EQ(out, c.partial);
    }
    std::wstring wout;
    // With a count of zero the argument pointer may be null; the missing argument is found by the
    // count.
    EXPECT_FALSE(FormatArgs(wout, L"%hs", nullptr, 0));
    const FormatArg wideArg(wide);
    EXPECT_FALSE(FormatArgs(wout, L"%hs", &wideArg, 1)); // a wide string where "%hs" wants narrow
    // The text is replaced on each call, and the refusal again keeps what was written first, here
    // the w and the space.
    EXPECT_FALSE(FormatArgs(wout, L"%s %n", &wideArg, 1));
    EXPECT_EQ(wout, L"w ");
}

TEST(Format, ExtraArgumentsAreIgnoredLikeTheCLibrary)
{
    std::string out;
    const FormatArg args[] = {FormatArg(1), FormatArg("unused")};
    // More arguments than conversions is no fault; only a missing or mismatched one is.
    EXPECT_TRUE(FormatArgs(out, "%d", args, 2));
    EXPECT_EQ(out, "1");
}

// ---- the bound ----------------------------------------------------------------------------

TEST(Format, OutputIsBoundedAndHugeWidthsCostNothing)
{
    const std::string longText(5000, 'x');
    EXPECT_EQ(Format("%s", longText).size(), QV::QV_FORMAT_MAX_CHARS);
    // One past the limit of 4096, so exactly one padding character is lost.
    EXPECT_EQ(Format(L"%4097d", 1).size(), 4096u);
    EXPECT_EQ(FormatN(10, "%s", longText), std::string(10, 'x'));
    EXPECT_EQ(Format("%999999999d", 1).size(), 4096u);
    // The bound covers the whole output: "1." takes two characters and ten of the requested zeros
    // fill up the 12.
    EXPECT_EQ(FormatN(12, "%.999999999f", 1.0), "1.0000000000");
    // Widths and precisions past the range of int saturate instead of overflowing.
    EXPECT_EQ(Format("%2147483648d", 1).size(), 4096u);
    EXPECT_EQ(Format(L"%99999999999999999999d", 1).size(), 4096u);
    // This precision is INT_MAX + 1. Saturated, it is still far longer than the text, so only the
    // bound of 3 cuts it.
    EXPECT_EQ(FormatN(3, "%.2147483648s", "abcdef"), "abc");
    std::string out;
    const FormatArg one(1);
    // Nothing may be written here, yet the second conversion has no argument and must still be
    // refused; formatting cannot simply stop once the output is full.
    EXPECT_FALSE(FormatArgs(out, "%d%d", &one, 1, 0)); // faults are still found when full
}

TEST(Format, TruncationNeverCutsAConvertedCharacter)
{
    // The bound counts bytes: ab and the two bytes of é reach 4 exactly, and the three-byte € is
    // dropped whole.
    EXPECT_EQ(FormatN(4, "ab%ls", L"\u00e9\u20ac"), "ab\xC3\xA9");
    EXPECT_EQ(FormatN(3, "ab%ls", L"\u00e9"), "ab");
    // Only two bytes are left for a three-byte character, so it is dropped. The z would still fit
    // but is left out too: once something has been cut, nothing after it is written.
    EXPECT_EQ(FormatN(4, "ab%lcz", wchar_t(0x20ac)), "ab");
}

} // namespace
