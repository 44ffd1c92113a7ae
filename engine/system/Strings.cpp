/*
 * Converts text between narrow and wide strings, changes its case, compares, searches and replaces
 * it, reads numbers from it and escapes it for display. The buffer narrowing functions share one
 * copy loop and differ only in the rule they pass for each character. Wide case mapping goes
 * through one function per direction, which the caseless comparison uses too. Narrow markers are
 * widened before a wide text is searched. The only state kept between calls is the locale object
 * for case mapping, made on first use.
 */
#include "engine/system/Strings.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include <cstdio>

namespace {

// ---- narrowing ---------------------------------------------------------------------------

template <class Rule>
bool narrowInto(std::wstring_view text, char* buffer, size_t size, Rule rule)
{
    // A size of 0 must leave here, because size - 1 below would wrap to a huge count.
    if (!buffer || size == 0) return false;
    // One place is kept for the terminator: with size 4, "abc" fits and gives true, while "abcd"
    // is cut to "abc" and gives false.
    const size_t n = std::min(text.size(), size - 1);
    for (size_t k = 0; k < n; ++k) buffer[k] = rule(text[k]);
    buffer[n] = '\0';
    return n == text.size();
}

// The unsigned cast sends a negative wchar_t above 255 too, so it counts as unmapped instead of
// passing the test.
char narrowOrUnmapped(wchar_t c) { return char(unsigned(c) > 255 ? QV_NARROW_UNMAPPED : unsigned(c)); }
char narrowOrSpace(wchar_t c) { return unsigned(c) > 255 ? ' ' : char(unsigned(c)); }
// Differs from narrowOrSpace only at 255, which becomes a blank here and stays byte 0xFF there.
char narrowOrBlank(wchar_t c) { return unsigned(c) >= 255 ? ' ' : char(unsigned(c)); }
char lowByte(wchar_t c) { return char(unsigned(c) & 0xFF); }

// ---- case ----------------------------------------------------------------------------------

// glibc's "C" locale maps ASCII only, and the process locale is the user's business, so the
// mapping uses a UTF-8 character set object of its own, made once and kept for the process.
locale_t caseLocale()
{
    // The lambda runs once, on the first call, and a null result is kept as well, so a system
    // without these locales is not asked again.
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(0))) return l;
        // Null tells qv_WCharUpper and qv_WCharLower to use the built-in tables.
        return locale_t(0);
    }();
    return locale;
}

bool inRange(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Latin Extended-A pairs: upper case on even codes in these ranges, on odd codes in the others.
bool latinAEvenUpper(unsigned c) { return inRange(c, 0x100, 0x137) || inRange(c, 0x14A, 0x177); }
// 0x138, 0x149, 0x178 and 0x17F lie in neither range set, because they have no neighbour as
// partner; the mappings treat 0x178 and 0x17F on their own.
bool latinAOddUpper(unsigned c) { return inRange(c, 0x139, 0x148) || inRange(c, 0x179, 0x17E); }
// Upper case is on the even codes, as in latinAEvenUpper. The gap from 0x482 to 0x489 holds a sign
// and combining marks, which have no case.
bool cyrillicPair(unsigned c) { return inRange(c, 0x460, 0x481) || inRange(c, 0x48A, 0x4BF); }

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// ---- replacement ---------------------------------------------------------------------------

std::wstring widen(std::string_view text)
{
    std::wstring out;
    qv_StrToWStr(text, out);
    return out;
}

// The replacement comes before the pattern. Both have the same type, so swapped arguments would
// still compile.
template <class S, class V>
size_t replaceAll(S& text, V replacement, V pattern)
{
    // An empty pattern is found at every position, so the loop below would never end.
    if (pattern.empty()) return 0;
    size_t count = 0;
    // Text made by joining a replacement to what follows it is not matched again: "aaa" with "aa"
    // replaced by "a" gives "aa" and a count of 1.
    for (size_t at = text.find(pattern); at != S::npos; at = text.find(pattern, at)) {
        // The replacement must not be a view into text, since this call moves or overwrites the
        // characters it would show.
        text.replace(at, pattern.size(), replacement);
        at += replacement.size(); // past the inserted text, so a replacement holding the pattern ends
        ++count;
    }
    return count;
}

// ---- numbers -------------------------------------------------------------------------------

bool isCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

size_t skipSpace(std::wstring_view t)
{
    size_t k = 0;
    while (k < t.size() && isCSpace(t[k])) ++k;
    // Equals t.size() when the text is all white space, so callers test the index before they
    // read.
    return k;
}

// Copies the longest decimal float at the start of t (after the sign) into out as ASCII, and
// gives the decimal exponent of its leading digit (to tell an overflow from an underflow).
bool scanFloat(std::wstring_view t, size_t k, std::string& out, long long& magnitude)
{
    // Integer digits count from the first non-zero one, and fraction zeros only before any
    // non-zero digit: "00120.5" gives 3 and 0, "0.005" gives 0 and 2.
    long long intDigits = 0, leadingFractionZeros = 0;
    bool anyDigit = false, seenNonZero = false;
    for (; k < t.size() && isDigit(t[k]); ++k, anyDigit = true) {
        out.push_back(char(t[k]));
        if (t[k] != L'0' || seenNonZero) {
            seenNonZero = true;
            ++intDigits;
        }
    }
    if (k < t.size() && t[k] == L'.') {
        out.push_back('.');
        for (++k; k < t.size() && isDigit(t[k]); ++k, anyDigit = true) {
            out.push_back(char(t[k]));
            if (t[k] != L'0') seenNonZero = true;
            else if (!seenNonZero) ++leadingFractionZeros;
        }
    }
    // A lone point, a word such as "inf" or an empty text ends here, while "5." and ".5" both
    // pass.
    if (!anyDigit) return false;
    long long exponent = 0;
    // The test on k + 1 makes t[e] readable below. An "e" without digits after it is left out, so
    // "12e+" reads as 12.
    if (k + 1 < t.size() && (t[k] == L'e' || t[k] == L'E')) {
        size_t e = k + 1;
        const bool negExp = t[e] == L'-';
        if (t[e] == L'+' || t[e] == L'-') ++e;
        if (e < t.size() && isDigit(t[e])) {
            out.push_back('e');
            if (negExp) out.push_back('-');
            for (; e < t.size() && isDigit(t[e]); ++e) {
                out.push_back(char(t[e]));
                // The cap keeps a long row of exponent digits from overflowing the sum; the digits
                // themselves are still all copied to out.
                exponent = std::min(exponent * 10 + (t[e] - L'0'), 1000000000LL);
            }
            if (negExp) exponent = -exponent;
        }
    }
    // "1e40" gives 1 + 40 = 41 and "0.001e-50" gives -2 - 50 = -52. Only the sign matters to
    // WStringToFloat.
    magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exponent;
    return true;
}

} // namespace

// ---- widening ----------------------------------------------------------------------------

void qv_StrToWStr(std::string_view text, std::wstring& out)
{
    out.resize(text.size());
    // Where char is signed, byte 0xE9 would widen to a negative character without the cast to
    // unsigned char.
    for (size_t k = 0; k < text.size(); ++k) out[k] = wchar_t(static_cast<unsigned char>(text[k]));
}

std::wstring qv_StrToWStr(std::string_view text) { return widen(text); }

void qv_CharToWStr(const char* text, std::wstring& out)
{
    // A string_view may not be built from a null pointer, so null becomes an empty view first.
    qv_StrToWStr(text ? std::string_view(text) : std::string_view(), out);
}

std::wstring qv_CharToWStr(const char* text) { return widen(text ? text : ""); }

// ---- narrowing ---------------------------------------------------------------------------

void qv_WStrToStr(std::wstring_view text, std::string& out)
{
    out.resize(text.size());
    for (size_t k = 0; k < text.size(); ++k) out[k] = narrowOrUnmapped(text[k]);
}

std::string qv_WStrToStr(std::wstring_view text)
{
    std::string out;
    qv_WStrToStr(text, out);
    return out;
}

void qv_WCharToStr(const wchar_t* text, std::string& out)
{
    qv_WStrToStr(text ? std::wstring_view(text) : std::wstring_view(), out);
}

std::string qv_WCharToStr(const wchar_t* text)
{
    std::string out;
    qv_WCharToStr(text, out);
    return out;
}

bool qv_WideToNarrow(const wchar_t* text, char* buffer, size_t size)
{
    // A null text writes just the terminator and counts as fitting.
    return narrowInto(text ? std::wstring_view(text) : std::wstring_view(), buffer, size, narrowOrSpace);
}

bool qv_WStrToCharBuffer(std::wstring_view text, char* buffer, size_t size)
{
    return narrowInto(text, buffer, size, lowByte);
}

bool qv_WStrToBlankedBuffer(std::wstring_view text, char* buffer, size_t size)
{
    return narrowInto(text, buffer, size, narrowOrBlank);
}

// ---- case ----------------------------------------------------------------------------------

wchar_t qv_WCharUpperBasic(wchar_t ch)
{
    const unsigned c = unsigned(ch);
    // 0xF7 is the division sign, in the middle of the letters. 0xFF is left to the next line
    // because its upper case lies outside Latin-1.
    if (inRange(c, 'a', 'z') || (inRange(c, 0xE0, 0xFE) && c != 0xF7)) return wchar_t(c - 32);
    if (c == 0xFF) return wchar_t(0x178);
    // Must come before the pair rule, which would turn 0x131 into 0x130, the dotted capital.
    if (c == 0x131) return L'I'; // dotless i
    if (c == 0x17F) return L'S'; // long s
    if (c == 0x130) return ch;   // dotted capital I has no other upper case
    // In these ranges an odd code is the lower case of the even one before it: 0x101 gives 0x100.
    if ((latinAEvenUpper(c) || cyrillicPair(c)) && (c & 1)) return wchar_t(c - 1);
    if (latinAOddUpper(c) && !(c & 1)) return wchar_t(c - 1);
    // Final sigma shares its capital with 0x3C3. The rule below would give 0x3A2, which is not a
    // letter.
    if (c == 0x3C2) return wchar_t(0x3A3); // final sigma
    if (inRange(c, 0x3B1, 0x3CB)) return wchar_t(c - 32);
    if (c == 0x3AC) return wchar_t(0x386);
    // The accented Greek letters do not keep the distance of 32, hence the separate offsets: 0x3AD
    // - 37 = 0x388, and 0x3CD - 63 = 0x38E.
    if (inRange(c, 0x3AD, 0x3AF)) return wchar_t(c - 37);
    if (c == 0x3CC) return wchar_t(0x38C);
    if (inRange(c, 0x3CD, 0x3CE)) return wchar_t(c - 63);
    if (inRange(c, 0x430, 0x44F)) return wchar_t(c - 32);
    if (inRange(c, 0x450, 0x45F)) return wchar_t(c - 80);
    if (inRange(c, 0xFF41, 0xFF5A)) return wchar_t(c - 32);
    return ch;
}

wchar_t qv_WCharLowerBasic(wchar_t ch)
{
    const unsigned c = unsigned(ch);
    if (inRange(c, 'A', 'Z') || (inRange(c, 0xC0, 0xDE) && c != 0xD7)) return wchar_t(c + 32);
    if (c == 0x178) return wchar_t(0xFF);
    // Must come before the pair rule, which would give the dotless 0x131.
    if (c == 0x130) return L'i';
    if (c == 0x131) return ch;
    if ((latinAEvenUpper(c) || cyrillicPair(c)) && !(c & 1)) return wchar_t(c + 1);
    if (latinAOddUpper(c) && (c & 1)) return wchar_t(c + 1);
    // 0x3A3 always lowers to 0x3C3, so raising and then lowering a word does not bring back a
    // final sigma.
    if (inRange(c, 0x391, 0x3AB) && c != 0x3A2) return wchar_t(c + 32);
    if (c == 0x386) return wchar_t(0x3AC);
    if (inRange(c, 0x388, 0x38A)) return wchar_t(c + 37);
    if (c == 0x38C) return wchar_t(0x3CC);
    if (inRange(c, 0x38E, 0x38F)) return wchar_t(c + 63);
    if (inRange(c, 0x410, 0x42F)) return wchar_t(c + 32);
    if (inRange(c, 0x400, 0x40F)) return wchar_t(c + 80);
    if (inRange(c, 0xFF21, 0xFF3A)) return wchar_t(c + 32);
    return ch;
}

wchar_t qv_WCharUpper(wchar_t c)
{
    // ASCII gives the same result with or without a locale object and does not cause one to be
    // made.
    if (unsigned(c) < 128) return wchar_t(asciiUpper(char(c)));
    const locale_t l = caseLocale();
    return l ? wchar_t(towupper_l(wint_t(c), l)) : qv_WCharUpperBasic(c);
}

wchar_t qv_WCharLower(wchar_t c)
{
    if (unsigned(c) < 128) return wchar_t(asciiLower(char(c)));
    const locale_t l = caseLocale();
    return l ? wchar_t(towlower_l(wint_t(c), l)) : qv_WCharLowerBasic(c);
}

void qv_WStrUpper(std::wstring& text)
{
    // One character maps to one character, so the length stays the same and a letter whose capital
    // needs two characters cannot be expanded.
    for (wchar_t& c : text) c = qv_WCharUpper(c);
}

void qv_WStrLower(std::wstring& text)
{
    for (wchar_t& c : text) c = qv_WCharLower(c);
}

void qv_WStrUpper(wchar_t* text)
{
    for (; text && *text; ++text) *text = qv_WCharUpper(*text);
}

void qv_WStrLower(wchar_t* text)
{
    for (; text && *text; ++text) *text = qv_WCharLower(*text);
}

void qv_StrUpper(char* text)
{
    for (; text && *text; ++text) *text = asciiUpper(*text);
}

void qv_StrLower(char* text)
{
    for (; text && *text; ++text) *text = asciiLower(*text);
}

void qv_StrUpperString(std::string& text)
{
    for (char& c : text) c = asciiUpper(c);
}

void qv_StrLowerString(std::string& text)
{
    for (char& c : text) c = asciiLower(c);
}

// ---- comparison and search -----------------------------------------------------------------

int qv_WStrCompare(std::wstring_view a, std::wstring_view b, int exact)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        // Folding to upper case also decides the order against signs between the two alphabets:
        // "a" sorts before "_" when case is ignored, but after it when exact.
        const wchar_t x = exact ? a[k] : qv_WCharUpper(a[k]);
        const wchar_t y = exact ? b[k] : qv_WCharUpper(b[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is the start of the other, the shorter comes first.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1
                                                          : 1;
}

int qv_WStrFindNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrCompare(a, b, 0); }

const char* qv_StrStrNoCase(const char* text, const char* needle)
{
    if (!text || !needle) return nullptr;
    for (;; ++text) {
        size_t k = 0;
        while (needle[k] && asciiLower(text[k]) == asciiLower(needle[k])) ++k;
        // Tested before the end of text, so an empty needle matches even in an empty text. The
        // inner loop cannot run past the terminator, because there a non-zero needle character
        // differs from it.
        if (!needle[k]) return text;
        if (!*text) return nullptr;
    }
}

// ---- replacement ---------------------------------------------------------------------------

bool qv_WStrReplacePlaceholder(std::wstring& text, std::wstring_view placeholder, std::wstring_view replacement)
{
    // find would report an empty placeholder at 0, and the replacement would be put in front of
    // the text.
    if (placeholder.empty()) return false;
    const size_t at = text.find(placeholder);
    if (at == std::wstring::npos) return false;
    text.replace(at, placeholder.size(), replacement);
    return true;
}

bool qv_WStrReplacePlaceholder(std::wstring& text, std::string_view placeholder, std::wstring_view replacement)
{
    // The widened temporary lives until the call returns, which is long enough for the view of it.
    return qv_WStrReplacePlaceholder(text, std::wstring_view(widen(placeholder)), replacement);
}

bool qv_WStrReplaceFirst(std::wstring& text, std::wstring_view replacement, std::string_view marker)
{
    return qv_WStrReplacePlaceholder(text, std::wstring_view(widen(marker)), replacement);
}

size_t qv_WStrReplaceAll(std::wstring& text, std::wstring_view replacement, std::string_view pattern)
{
    // Kept in a named variable because the view passed on points into it.
    const std::wstring wide = widen(pattern);
    return replaceAll(text, replacement, std::wstring_view(wide));
}

size_t qv_StrReplaceAll(std::string& text, std::string_view marker, std::string_view replacement)
{
    return replaceAll(text, replacement, marker);
}

void qv_WStrStripBrackets(std::wstring& text)
{
    for (;;) {
        // Each pass removes at least the opening bracket, so the loop ends. Nesting is not
        // tracked: "x(a(b)c)" loses "(a(b)" and leaves "xc)".
        size_t open = text.find(L'(');
        if (open == std::wstring::npos) open = text.find(wchar_t(0xFF08));
        if (open == std::wstring::npos) return;
        size_t close = text.find(L')', open + 1);
        // The two widths may be mixed, but an ASCII ")" anywhere later wins over a nearer
        // full-width one.
        if (close == std::wstring::npos) close = text.find(wchar_t(0xFF09), open + 1);
        text.erase(open, close == std::wstring::npos ? std::wstring::npos : close - open + 1);
    }
}

// ---- numbers -------------------------------------------------------------------------------

int WStringToInt(std::wstring_view text)
{
    size_t k = skipSpace(text);
    bool negative = false;
    // Only one sign is taken, so "+-5" stops at the minus and gives 0.
    if (k < text.size() && (text[k] == L'+' || text[k] == L'-')) negative = text[k++] == L'-';
    // The negative side reaches one further: 2147483648 against 2147483647.
    const unsigned long long limit = negative ? 0ull + unsigned(INT_MAX) + 1 : unsigned(INT_MAX);
    unsigned long long value = 0;
    // Clamping at each digit keeps value * 10 far inside 64 bits, and once the limit is reached
    // further digits leave it there.
    for (; k < text.size() && isDigit(text[k]); ++k)
        value = std::min(value * 10 + unsigned(text[k] - L'0'), limit);
    // Negated in 64 bits because 2147483648 does not fit an int, while -2147483648 does.
    return negative ? int(-static_cast<long long>(value)) : int(value);
}

int WStringToInt(const wchar_t* text) { return text ? WStringToInt(std::wstring_view(text)) : 0; }

float WStringToFloat(std::wstring_view text)
{
    size_t k = skipSpace(text);
    bool negative = false;
    if (k < text.size() && (text[k] == L'+' || text[k] == L'-')) negative = text[k++] == L'-';
    std::string ascii;
    long long magnitude = 0;
    // The sign stays out of ascii, since from_chars does not accept a leading plus; it is applied
    // at the end.
    if (!scanFloat(text, k, ascii, magnitude)) return 0.0f;
    float value = 0.0f;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars leaves value untouched when out of range and does not say which way. "1e40" has
    // magnitude 41 and gives FLT_MAX, "1e-60" has -59 and gives 0.
    if (r.ec == std::errc::result_out_of_range) value = magnitude > 0 ? FLT_MAX : 0.0f;
    return negative ? -value : value;
}

float WStringToFloat(const wchar_t* text) { return text ? WStringToFloat(std::wstring_view(text)) : 0.0f; }

bool qv_WStrEqualsNoCaseAscii(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    auto fold = [](wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool qv_StrEqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool qv_StrEndsWithNoCaseAscii(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap for a suffix longer than the
    // text.
    return text.size() >= suffix.size() && qv_StrEqualsNoCaseAscii(text.substr(text.size() - suffix.size()), suffix);
}

// ---- text shown to a person -----------------------------------------------------------------

namespace {

// Code points a terminal acts on or that reorder what follows instead of showing a glyph.
bool isHiddenControl(char32_t cp)
{
    // The separators 0x2028 and 0x2029 are hidden even when line breaks are kept, as the caller's
    // exception covers only "\n" and "\t".
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// Calls out(piece, escaped) for each run of the text: escaped pieces are already written out.
template <class Out>
void walkPrintable(std::string_view text, bool keepLineBreaks, Out out)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        // Moves p past the sequence it reads; the loop depends on that to end.
        const char32_t cp = qv_Utf8Next(p, end);
        // The decoder reports malformed bytes as the replacement character, which may also stand
        // in the text itself. Only its proper three-byte form, EF BF BD, counts as real.
        const bool invalid = cp == QV_REPLACEMENT_CHAR && !(p - start == 3 && std::string_view(start, 3) == "\xEF\xBF\xBD");
        // An escaped piece may point into this buffer, so out must use or copy it before it
        // returns.
        char escape[16];
        if (invalid) {
            for (const char* b = start; b < p; ++b) {
                std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(static_cast<unsigned char>(*b)));
                out(std::string_view(escape), true);
            }
            continue;
        }
        // "\r" is escaped even when line breaks are kept, since it would let later text overwrite
        // the start of the line.
        if (!isHiddenControl(cp) || (keepLineBreaks && (cp == '\n' || cp == '\t'))) {
            out(std::string_view(start, size_t(p - start)), false);
            continue;
        }
        if (cp == '\n') out(std::string_view("\\n"), true);
        else if (cp == '\r') out(std::string_view("\\r"), true);
        else if (cp == '\t') out(std::string_view("\\t"), true);
        else {
            std::snprintf(escape, sizeof escape, cp < 0x100 ? "\\x%02X" : "\\u%04X", unsigned(cp));
            out(std::string_view(escape), true);
        }
    }
}

} // namespace

bool qv_StrIsPrintable(std::string_view text, bool keepLineBreaks)
{
    bool clean = true;
    // Uses the same walk as qv_StrPrintable, so the two cannot disagree. An empty text yields no
    // pieces and counts as printable.
    walkPrintable(text, keepLineBreaks, [&](std::string_view, bool escaped) { clean = clean && !escaped; });
    return clean;
}

std::string qv_StrPrintable(std::string_view text, bool keepLineBreaks)
{
    std::string out;
    // Enough for a text without escapes; each escape is longer than what it replaces and may make
    // the string grow.
    out.reserve(text.size());
    walkPrintable(text, keepLineBreaks, [&](std::string_view piece, bool) { out.append(piece); });
    return out;
}
