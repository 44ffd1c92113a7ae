/*
 * Turns a printf-style format and a list of typed arguments into narrow or wide text, with one set
 * of templates serving both character types. formatImpl copies the literal runs, has parseSpec
 * read each specifier into a Spec, and hands that to convert, which picks a formatter by
 * conversion letter and checks the argument's stored kind against it. Arguments are taken strictly
 * left to right, a '*' width or precision before the value it applies to. All output goes through
 * a Sink, which holds the character bound, so the formatters work out full lengths and leave
 * cutting to it. The first bad specifier, missing argument or mismatched kind ends the work with
 * false, and the text written up to there stays in the output.
 */
#include "engine/system/Format.h"

#include "engine/system/Utf.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>

namespace QV {
namespace {

// Digits a double can carry past its decimal point or in its significand: beyond this many a
// fixed or exponent form only adds zeros, so larger precisions are written as zeros directly.
constexpr int kMaxFloatDigits = 1100;
// Ceiling for widths and precisions written as digits in the format. It leaves enough headroom
// below INT_MAX for readNumber to add one more digit without overflowing.
constexpr int kMaxWidth = 1 << 30;

// One parsed specifier. After parseSpec the width is not negative, since a negative '*' width
// becomes the left flag plus its magnitude; the size_t casts in the padding code rely on that.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    bool narrowMod = false; // h, hh
    bool wideMod = false;   // l, ll, w
    int width = 0;
    int precision = -1; // -1: none
    char conv = 0;
};

// The output, cut off at its bound; everything past the bound is dropped silently.
template <class C>
class Sink {
public:
    // Keeps a reference, so the string must outlive the sink, and it must not already be longer
    // than maxChars. The bound counts units of C: bytes for char, wchar_t elements for wide text.
    Sink(std::basic_string<C>& text, size_t maxChars) : text_(text), max_(maxChars) {}

    // The unsigned subtraction cannot wrap: every write is limited by the bound, and max_ is
    // lowered to no less than the current size.
    size_t room() const { return max_ - text_.size(); }
    void put(const C* p, size_t n) { text_.append(p, std::min(n, room())); }
    void fill(C c, size_t n) { text_.append(std::min(n, room()), c); }
    void putChar(C c)
    {
        if (text_.size() < max_) text_.push_back(c);
    }
    void putAscii(const char* p, size_t n)
    {
        if constexpr (std::is_same_v<C, char>) {
            put(p, n);
        } else {
            n = std::min(n, room());
            const size_t old = text_.size();
            text_.resize(old + n);
            // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended
            // into a huge wide character.
            for (size_t k = 0; k < n; ++k) text_[old + k] = static_cast<unsigned char>(p[k]);
        }
    }
    // Writes a code point whole or not at all, so UTF-8 output is never cut inside a sequence.
    void putCodePoint(char32_t cp)
    {
        if constexpr (std::is_same_v<C, char>) {
            char bytes[4];
            const size_t n = qv_Utf8Encode(cp, bytes);
            // A character that does not fit closes the sink by pulling the bound down to the
            // current size. With 2 bytes left, a 3-byte character is dropped and so is a following
            // "a"; otherwise the "a" would appear after a silent gap.
            if (n <= room()) text_.append(bytes, n);
            else max_ = text_.size();
        } else {
            putChar(static_cast<wchar_t>(cp));
        }
    }

private:
    std::basic_string<C>& text_;
    size_t max_;
};

// A formatted field: prefix (sign, "0x"), zeros, first part, zeros, last part, padded to width.
struct Field {
    const char* prefix = "";
    size_t prefixLen = 0;
    size_t leadZeros = 0;
    const char* a = "";
    size_t aLen = 0;
    size_t midZeros = 0;
    const char* b = "";
    size_t bLen = 0;
};

template <class C>
void emitField(Sink<C>& out, const Spec& sp, const Field& f, bool zeroPad)
{
    // The length is that of the whole field, even if the sink will cut it, so padding does not
    // depend on the room left.
    const size_t len = f.prefixLen + f.leadZeros + f.aLen + f.midZeros + f.bLen;
    const size_t pad = size_t(sp.width) > len ? size_t(sp.width) - len : 0;
    if (!sp.left && !zeroPad) out.fill(C(' '), pad);
    out.putAscii(f.prefix, f.prefixLen);
    // Zero padding goes between the prefix and the digits: -42 with "%08d" has length 3 and pad 5,
    // giving "-0000042". The left flag overrides it, and the pad then follows as spaces.
    out.fill(C('0'), f.leadZeros + (zeroPad && !sp.left ? pad : 0));
    out.putAscii(f.a, f.aLen);
    out.fill(C('0'), f.midZeros);
    out.putAscii(f.b, f.bLen);
    if (sp.left) out.fill(C(' '), pad);
}

// Pads a field of len characters written by emit().
template <class C, class Emit>
void emitPadded(Sink<C>& out, const Spec& sp, size_t len, Emit emit)
{
    // The caller must pass exactly the number of units emit() writes, because the padding is
    // settled before emit() runs. For UTF-8 output that means bytes, not characters.
    const size_t pad = size_t(sp.width) > len ? size_t(sp.width) - len : 0;
    if (!sp.left) out.fill(C(' '), pad);
    emit();
    if (sp.left) out.fill(C(' '), pad);
}

bool isInteger(const FormatArg& a) { return a.kind == FormatArg::Signed || a.kind == FormatArg::Unsigned; }

// ---- integers ---------------------------------------------------------------------------

template <class C>
void formatUnsigned(Sink<C>& out, const Spec& sp, unsigned long long mag, const char* sign,
                    bool hexPrefix)
{
    const unsigned base = (sp.conv == 'x' || sp.conv == 'X') ? 16 : sp.conv == 'o' ? 8
                                                                                   : 10;
    const char* digitSet = sp.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Octal is the longest case: a 64-bit value takes at most 22 digits. The digits are written
    // backwards from the end of the buffer.
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    // Zero with an explicit precision of 0 yields no digits at all, as in C; without that
    // precision the do loop writes a single "0".
    if (mag != 0 || sp.precision != 0) {
        do {
            *--p = digitSet[mag % base];
            mag /= base;
        } while (mag);
    }
    Field f;
    f.a = p;
    f.aLen = size_t(end - p);
    // An integer precision is a minimum digit count: "%.5d" of 42 adds 3 zeros and gives "00042".
    if (sp.precision > 0 && size_t(sp.precision) > f.aLen) f.leadZeros = size_t(sp.precision) - f.aLen;
    // "%#o" guarantees one leading 0, so 8 becomes "010", while a value already starting with 0
    // gets no second one. The length test must come first: with no digits p equals end and may not
    // be read.
    if (sp.alt && base == 8 && f.leadZeros == 0 && (f.aLen == 0 || *p != '0')) f.leadZeros = 1;
    if (hexPrefix) {
        f.prefix = sp.conv == 'X' ? "0X" : "0x";
        f.prefixLen = 2;
    } else if (*sign) {
        f.prefix = sign;
        f.prefixLen = 1;
    }
    // An explicit precision switches the 0 flag off, so "%08.3d" of 42 is padded with spaces to "
    // 042".
    emitField(out, sp, f, sp.zero && sp.precision < 0);
}

template <class C>
bool formatInteger(Sink<C>& out, const Spec& sp, const FormatArg& a)
{
    if (!isInteger(a)) return false;
    if (sp.conv == 'd' || sp.conv == 'i') {
        const bool neg = a.kind == FormatArg::Signed && a.i < 0;
        // Negating in unsigned arithmetic gives the right magnitude even for the smallest long
        // long, whose signed negation would overflow. An unsigned argument under "%d" keeps its
        // full value and is not reinterpreted as negative.
        const unsigned long long mag = a.kind == FormatArg::Unsigned ? a.u
                                       : neg                         ? 0ull - static_cast<unsigned long long>(a.i)
                                                                     : static_cast<unsigned long long>(a.i);
        const char* sign = neg ? "-" : sp.plus ? "+"
                                   : sp.space  ? " "
                                               : "";
        formatUnsigned(out, sp, mag, sign, false);
        return true;
    }
    unsigned long long mag = a.u;
    // A negative argument narrower than 8 bytes is cut to its own width, so a 4-byte -1 prints as
    // ffffffff and not as sixteen f's. Eight bytes are left out because shifting a 64-bit value by
    // 64 is undefined.
    if (a.kind == FormatArg::Signed && a.i < 0 && a.bytes < 8) mag &= (1ull << (8 * a.bytes)) - 1;
    // No sign is passed, so the plus and space flags have no effect on unsigned conversions. Zero
    // gets no "0x" even with '#'.
    formatUnsigned(out, sp, mag, "", sp.alt && mag != 0 && (sp.conv == 'x' || sp.conv == 'X'));
    return true;
}

template <class C>
bool formatPointer(Sink<C>& out, const Spec& sp, const FormatArg& a)
{
    // "%p" also takes string arguments and prints the address they hold, not their text.
    if (a.kind != FormatArg::Pointer && a.kind != FormatArg::Narrow && a.kind != FormatArg::Wide)
        return false;
    const void* ptr = a.kind == FormatArg::Narrow ? static_cast<const void*>(a.s)
                      : a.kind == FormatArg::Wide ? static_cast<const void*>(a.ws)
                                                  : a.p;
    const auto value = reinterpret_cast<uintptr_t>(ptr);
    if (value == 0) {
        emitPadded(out, sp, 5, [&] { out.putAscii("(nil)", 5); });
        return true;
    }
    // The copy changes the conversion letter so that formatUnsigned picks base 16; width,
    // precision and flags carry over.
    Spec hex = sp;
    hex.conv = 'x';
    formatUnsigned(out, hex, value, "", true);
    return true;
}

// ---- floating point ---------------------------------------------------------------------

// "%#g": the C rule, kept here because to_chars' general form always drops trailing zeros.
std::to_chars_result toCharsAltGeneral(char* b, char* e, double x, int p)
{
    // The choice between fixed and exponent form needs the exponent after rounding, so the value
    // is first written in exponent form and the exponent read back. 9.9999 with p = 3 gives
    // "1.00e+01", exponent 1, and so the fixed form with 3 - 1 - 1 = 1 decimal, "10.0". A
    // precision of 0 counts as 1. x must be finite, or there would be no exponent to find.
    if (p == 0) p = 1;
    const std::to_chars_result sci = std::to_chars(b, e, x, std::chars_format::scientific, p - 1);
    const char* mark = std::find(b, sci.ptr, 'e');
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
    std::from_chars(mark + 1 + (mark[1] == '+'), sci.ptr, exponent);
    if (exponent < p && exponent >= -4)
        return std::to_chars(b, e, x, std::chars_format::fixed, p - 1 - exponent);
    return sci;
}

template <class C>
bool formatFloat(Sink<C>& out, const Spec& sp, const FormatArg& a)
{
    if (a.kind != FormatArg::Double) return false;
    // Setting bit 0x20 lowers the letter, so each conversion is handled once and upper case is
    // applied to the finished digits.
    const char conv = static_cast<char>(sp.conv | 0x20);
    const bool upper = sp.conv != conv;
    const double x = std::fabs(a.d);
    // Holds at most three characters, a sign and "0x". f.prefix points into it, so the "0x" added
    // further down becomes part of the prefix. signbit, unlike a comparison with 0, also catches
    // -0.0.
    char signBuf[4] = {};
    signBuf[0] = std::signbit(a.d) ? '-' : sp.plus ? '+'
                                       : sp.space  ? ' '
                                                   : '\0';

    Field f;
    f.prefix = signBuf;
    f.prefixLen = signBuf[0] ? 1 : 0;
    if (!std::isfinite(x)) {
        f.a = std::isnan(x) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        f.aLen = 3;
        // Infinity and NaN are padded with spaces even when the 0 flag is set.
        emitField(out, sp, f, false);
        return true;
    }

    // Six digits is the C default. For 'a', -1 is kept to select the to_chars form without a
    // precision, which writes the shortest exact digits.
    int precision = sp.precision < 0 ? (conv == 'a' ? -1 : 6) : sp.precision;
    size_t extraZeros = 0;
    if (precision > kMaxFloatDigits) {
        // "%.1200e" is converted with 1100 digits, and the other 100 zeros are handed to emitField
        // as midZeros, so they land before the exponent. The buffer therefore stays bounded
        // however large the precision is.
        if (conv != 'g') extraZeros = size_t(precision - kMaxFloatDigits);
        precision = kMaxFloatDigits;
    }
    char local[512];
    std::unique_ptr<char[]> heap;
    // The 340 covers what comes on top of the decimals: up to 309 integer digits for the largest
    // double, the point and an exponent. Precisions up to 170 fit the local buffer; larger ones
    // use the heap.
    const size_t need = size_t(std::max(precision, 0)) + 340;
    char* buf = local;
    if (need > sizeof local - 2) {
        heap.reset(new char[need + 2]);
        buf = heap.get();
    }
    // The end given to to_chars leaves two allocated bytes beyond it, which is where the body may
    // grow when '#' inserts a point.
    char* end = buf + need;
    std::to_chars_result r{};
    switch (conv) {
    case 'f': r = std::to_chars(buf, end, x, std::chars_format::fixed, precision); break;
    case 'e': r = std::to_chars(buf, end, x, std::chars_format::scientific, precision); break;
    case 'g':
        r = sp.alt ? toCharsAltGeneral(buf, end, x, precision)
                   : std::to_chars(buf, end, x, std::chars_format::general, precision);
        break;
    default:
        r = precision < 0 ? std::to_chars(buf, end, x, std::chars_format::hex)
                          : std::to_chars(buf, end, x, std::chars_format::hex, precision);
        // to_chars writes no "0x", so it is added behind the sign. Being in the prefix, it stays
        // ahead of zero padding: "%08a" of -1.0 gives "-0x01p+0".
        signBuf[f.prefixLen] = '0';
        signBuf[f.prefixLen + 1] = upper ? 'X' : 'x';
        f.prefixLen += 2;
        break;
    }
    if (r.ec != std::errc()) return false; // cannot happen with the buffer sized above
    char* bodyEnd = r.ptr;
    // Splits the body at its exponent. Hex digits can themselves contain 'e', so 'a' looks for
    // 'p'. With no exponent, mark is the end of the body and the second part is empty.
    char* mark = std::find(buf, bodyEnd, conv == 'a' ? 'p' : 'e');
    // '#' demands a decimal point even without decimals: "3e+00" becomes "3.e+00". The tail, if
    // there is one, moves up by one, and mark stays on the new point, which is then written as the
    // start of the last part.
    if (sp.alt && std::find(buf, mark, '.') == mark) {
        std::memmove(mark + 1, mark, size_t(bodyEnd - mark));
        *mark = '.';
        ++bodyEnd;
    }
    // Must follow the search for the exponent, which looks for a lower-case letter.
    if (upper)
        for (char* c = buf; c != bodyEnd; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 0x20);
    f.a = buf;
    f.aLen = size_t(mark - buf);
    f.midZeros = extraZeros;
    f.b = mark;
    f.bLen = size_t(bodyEnd - mark);
    emitField(out, sp, f, sp.zero);
    return true;
}

// ---- characters and strings -------------------------------------------------------------

template <class C>
bool formatChar(Sink<C>& out, const Spec& sp, const FormatArg& a)
{
    if (!isInteger(a)) return false;
    const long long v = a.kind == FormatArg::Signed ? a.i : static_cast<long long>(a.u);
    // The character's own width: "%c" is narrow in a narrow format and wide in a wide one;
    // "%lc" and "%C" in narrow formats, "%hc" and "%C" in wide ones, take the other width.
    bool wide = std::is_same_v<C, wchar_t>;
    // The order matters: 'C' flips the default width, then an explicit 'l' or 'w' overrides that,
    // and 'h' has the last word.
    if (sp.conv == 'C') wide = !wide;
    if (sp.wideMod) wide = true;
    if (sp.narrowMod) wide = false;
    if constexpr (std::is_same_v<C, char>) {
        if (wide) {
            // Values outside the Unicode range, negatives included, become the replacement
            // character. The field width then counts the encoded bytes, not one character.
            const char32_t cp = v < 0 || v > 0x10FFFF ? QV_REPLACEMENT_CHAR : char32_t(v);
            emitPadded(out, sp, qv_Utf8Length(cp), [&] { out.putCodePoint(cp); });
        } else {
            emitPadded(out, sp, 1, [&] { out.putChar(static_cast<char>(v)); });
        }
    } else {
        // A narrow character in wide output is reduced to its low byte and widened as 0 to 255,
        // without UTF-8 decoding.
        const wchar_t c = wide ? (v < 0 || v > 0x10FFFF ? wchar_t(QV_REPLACEMENT_CHAR) : wchar_t(v))
                               : wchar_t(static_cast<unsigned char>(v));
        emitPadded(out, sp, 1, [&] { out.putChar(c); });
    }
    return true;
}

size_t boundedLength(const char* s, size_t known, int precision)
{
    // A known value of size_t(-1) means the length was not given, and the text must then end in a
    // terminator unless a precision limits the scan. With a precision, no more than that many
    // characters are looked at.
    if (known != size_t(-1)) return precision >= 0 ? std::min(known, size_t(precision)) : known;
    return precision >= 0 ? strnlen(s, size_t(precision)) : std::strlen(s);
}

size_t boundedLength(const wchar_t* s, size_t known, int precision)
{
    if (known != size_t(-1)) return precision >= 0 ? std::min(known, size_t(precision)) : known;
    return precision >= 0 ? wcsnlen(s, size_t(precision)) : std::wcslen(s);
}

// A wide argument in a narrow format: UTF-8, with the precision counting bytes and never
// cutting a character.
void formatWideAsUtf8(Sink<char>& out, const Spec& sp, const wchar_t* s, size_t n)
{
    // Two passes: the first measures how many whole characters fit the precision, so that left
    // padding can be written first, and the second encodes them. With precision 4 and two 3-byte
    // characters, one is written and the field length is 3.
    const size_t limit = sp.precision >= 0 ? size_t(sp.precision) : SIZE_MAX;
    size_t bytes = 0;
    const wchar_t* end = s;
    for (const wchar_t* p = s; p < s + n;) {
        const size_t k = qv_Utf8Length(qv_WideNext(p, s + n));
        // qv_WideNext has already moved p past the character that does not fit, so end, which
        // still marks the last one accepted, is what the second pass uses.
        if (bytes + k > limit) break;
        bytes += k;
        end = p;
    }
    emitPadded(out, sp, bytes, [&] {
        for (const wchar_t* p = s; p < end;) out.putCodePoint(qv_WideNext(p, end));
    });
}

// A narrow argument in a wide format: decoded from UTF-8, the precision counting characters.
void formatUtf8AsWide(Sink<wchar_t>& out, const Spec& sp, const char* s, size_t n)
{
    const size_t limit = sp.precision >= 0 ? size_t(sp.precision) : SIZE_MAX;
    size_t chars = 0;
    const char* end = s;
    // The first pass counts decoded characters for the padding; the second decodes the same range
    // again, up to end, and writes one wchar_t for each.
    for (const char* p = s; p < s + n && chars < limit; ++chars) {
        qv_Utf8Next(p, s + n);
        end = p;
    }
    emitPadded(out, sp, chars, [&] {
        for (const char* p = s; p < end;) out.putChar(static_cast<wchar_t>(qv_Utf8Next(p, end)));
    });
}

template <class C>
bool formatString(Sink<C>& out, const Spec& sp, const FormatArg& a)
{
    // 'S' flips the format's own width, 'z' and 'l' or 'w' ask for wide, and 'h' asks for narrow
    // except with 'z'. The result matters for wide arguments, which are refused unless wide was
    // asked for; narrow ones are accepted either way, as their kind is known.
    bool wantWide = std::is_same_v<C, wchar_t>;
    if (sp.conv == 'S') wantWide = !wantWide;
    if (sp.conv == 'z' || sp.wideMod) wantWide = true;
    if (sp.narrowMod && sp.conv != 'z') wantWide = false;
    if (a.kind != FormatArg::Narrow && !(wantWide && a.kind == FormatArg::Wide)) return false;

    // A null string is formatted as the text "(null)" under the same width, flags and precision,
    // so "%.3s" gives "(nu".
    if (a.kind == FormatArg::Narrow ? a.s == nullptr : a.ws == nullptr) {
        Spec text = sp;
        text.conv = 's';
        text.narrowMod = true;
        text.wideMod = false;
        return formatString(out, text, FormatArg("(null)"));
    }
    if (a.kind == FormatArg::Narrow) {
        // UTF-8 needs up to 4 bytes per character, so a precision in characters bounds the read.
        const bool toWide = std::is_same_v<C, wchar_t>;
        // A precision of 5 characters lets at most 20 bytes be read, so an unterminated string is
        // not scanned further than needed. The test against INT_MAX / 4 keeps the multiplication
        // from overflowing.
        const int readLimit = toWide && sp.precision >= 0 ? (sp.precision > INT_MAX / 4 ? INT_MAX : sp.precision * 4)
                                                          : sp.precision;
        const size_t n = boundedLength(a.s, a.length, readLimit);
        if constexpr (std::is_same_v<C, char>) emitPadded(out, sp, n, [&] { out.put(a.s, n); });
        else formatUtf8AsWide(out, sp, a.s, n);
        return true;
    }
    if constexpr (std::is_same_v<C, wchar_t>) {
        const size_t n = boundedLength(a.ws, a.length, sp.precision);
        emitPadded(out, sp, n, [&] { out.put(a.ws, n); });
    } else {
        // Every character takes at least one byte, so a precision in bytes bounds the read.
        formatWideAsUtf8(out, sp, a.ws, boundedLength(a.ws, a.length, sp.precision));
    }
    return true;
}

// ---- the specifier ----------------------------------------------------------------------

class ArgList {
public:
    // A null list counts as empty whatever count says, so next() does not index into it.
    ArgList(const FormatArg* args, size_t count) : args_(args), count_(args ? count : 0) {}
    // The next argument, or null when the format asks for more than were given.
    const FormatArg* next() { return next_ < count_ ? &args_[next_++] : nullptr; }

private:
    const FormatArg* args_;
    size_t count_;
    size_t next_ = 0;
};

// A '*' width or precision: an integer argument, clamped to int.
bool takeStar(ArgList& args, int& value)
{
    const FormatArg* a = args.next();
    if (!a || !isInteger(*a)) return false;
    // Both ends are clamped, and the lower one to -INT_MAX rather than INT_MIN, so that parseSpec
    // can negate a negative width without overflow.
    if (a->kind == FormatArg::Unsigned) value = a->u > unsigned(INT_MAX) ? INT_MAX : int(a->u);
    else value = a->i > INT_MAX ? INT_MAX : a->i < -INT_MAX ? -INT_MAX
                                                            : int(a->i);
    return true;
}

template <class C>
int readNumber(const C*& p, const C* end)
{
    // With no digits the result is 0 and p does not move, which is how "%.f" comes to mean
    // precision 0.
    int v = 0;
    // Saturates before the multiplication: a width or precision from data may have any length.
    while (p < end && *p >= C('0') && *p <= C('9')) {
        // The largest value that is still multiplied is 107374182; with a last digit of 9 it
        // becomes 1073741829, which fits an int and is then cut to kMaxWidth. Further digits are
        // consumed but change nothing.
        v = v > kMaxWidth / 10 ? kMaxWidth : std::min(v * 10 + int(*p - C('0')), kMaxWidth);
        ++p;
    }
    return v;
}

// The format character as ASCII, or -1 for anything beyond it.
template <class C>
int ascii(C c)
{
    const auto u = static_cast<std::make_unsigned_t<C>>(c);
    return u < 128 ? int(u) : -1;
}

// The test for c > 0 also keeps out a zero character, which strchr would find as the string's
// terminator. 'n' is listed so that "%zn" is read as a size modifier; convert then refuses it.
bool isIntegerConversion(int c) { return c > 0 && std::strchr("diouxXn", c); }

// Reads flags, width, precision, length and conversion from p (just past the '%').
template <class C>
bool parseSpec(const C*& p, const C* end, ArgList& args, Spec& sp)
{
    // Flags may come in any order and repeat. A leading 0 is taken here, before the width is read,
    // so "%08d" means zero padding and width 8.
    for (; p < end; ++p) {
        const C c = *p;
        if (c == C('-')) sp.left = true;
        else if (c == C('+')) sp.plus = true;
        else if (c == C(' ')) sp.space = true;
        else if (c == C('#')) sp.alt = true;
        else if (c == C('0')) sp.zero = true;
        else if (c == C('\'')) {
        } // digit grouping: the "C" locale has none
        else
            break;
    }
    if (p < end && *p == C('*')) {
        ++p;
        if (!takeStar(args, sp.width)) return false;
        if (sp.width < 0) {
            sp.left = true;
            sp.width = -sp.width;
        }
    } else {
        // A '$' directly after digits marks a positional argument such as "%1$s", which is refused
        // because ArgList can only go forwards.
        const C* start = p;
        sp.width = readNumber(p, end);
        if (p < end && *p == C('$') && p != start) return false; // positional arguments
    }
    if (p < end && *p == C('.')) {
        ++p;
        if (p < end && *p == C('*')) {
            ++p;
            if (!takeStar(args, sp.precision)) return false;
            // A negative '*' precision counts as none given, as in C, so the conversion's default
            // applies.
            if (sp.precision < 0) sp.precision = -1;
        } else {
            sp.precision = readNumber(p, end);
        }
    }
    // Length modifiers: the typed argument decides the size, so only h/l/w (narrow or wide
    // strings and characters) mean anything. "I64", "I32" and "I" are accepted as written for
    // the original platform's printf.
    while (p < end) {
        const C c = *p;
        if (c == C('h')) sp.narrowMod = true;
        else if (c == C('l') || c == C('w')) sp.wideMod = true;
        else if (c == C('L') || c == C('j') || c == C('t') || c == C('q')) {
        } else if (c == C('I')) {
            // Skips the two digits here and the 'I' itself at the end of the loop; a bare 'I'
            // takes up one character.
            if (end - p >= 3 && ((p[1] == C('6') && p[2] == C('4')) || (p[1] == C('3') && p[2] == C('2'))))
                p += 2;
        } else if (c == C('z')) {
            // "%zu" is a size modifier; "%z" before anything else is the wide-string conversion.
            if (!(p + 1 < end && isIntegerConversion(ascii(p[1])))) break;
        } else break;
        ++p;
    }
    // A format that ends inside a specifier, such as "100%" or "%-5", fails here, as does a
    // conversion character beyond ASCII.
    if (p == end || ascii(*p) <= 0) return false;
    sp.conv = static_cast<char>(*p++);
    return true;
}

template <class C>
bool convert(Sink<C>& out, const Spec& sp, ArgList& args)
{
    // "%n" is refused, so formatting does not write through an argument. The test for 0 is needed
    // because strchr would match the terminator. Unknown letters are refused before an argument is
    // taken.
    if (sp.conv == 'n' || sp.conv == 0 || !std::strchr("diuxXocCsSzpfFeEgGaA", sp.conv)) return false;
    const FormatArg* a = args.next();
    if (!a) return false;
    switch (sp.conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': return formatInteger(out, sp, *a);
    case 'c':
    case 'C': return formatChar(out, sp, *a);
    case 's':
    case 'S':
    case 'z': return formatString(out, sp, *a);
    case 'p': return formatPointer(out, sp, *a);
    default: return formatFloat(out, sp, *a);
    }
}

template <class C>
const C* findPercent(const C* p, const C* end)
{
    // Searching bytes is correct for UTF-8 too, since '%' cannot occur inside a multi-byte
    // sequence. Without a hit the result is end, so the caller copies the rest as literal text.
    if constexpr (std::is_same_v<C, char>) {
        const void* hit = std::memchr(p, '%', size_t(end - p));
        return hit ? static_cast<const char*>(hit) : end;
    } else {
        const wchar_t* hit = std::wmemchr(p, L'%', size_t(end - p));
        return hit ? hit : end;
    }
}

template <class C>
bool formatImpl(std::basic_string<C>& text, std::basic_string_view<C> format, const FormatArg* list,
                size_t count, size_t maxChars)
{
    // The output is emptied before the format is read, so neither the format nor a string argument
    // may point into it.
    text.clear();
    Sink<C> out(text, maxChars);
    ArgList args(list, count);
    const C* p = format.data();
    const C* end = p + format.size();
    while (p < end) {
        const C* pct = findPercent(p, end);
        out.put(p, size_t(pct - p));
        if (pct == end) break;
        p = pct + 1;
        // A literal percent needs the two signs side by side. Something like "%5%" goes on to
        // parseSpec and is refused by convert.
        if (p < end && *p == C('%')) {
            out.putChar(C('%'));
            ++p;
            continue;
        }
        Spec sp;
        if (!parseSpec(p, end, args, sp) || !convert(out, sp, args)) return false;
    }
    // Success also covers output that was cut at maxChars and arguments that were left over;
    // neither is reported.
    return true;
}

} // namespace

// The two overloads differ in character type alone, and maxChars is in units of that type: bytes
// here, wchar_t elements in the wide one.
bool FormatArgs(std::string& out, std::string_view format, const FormatArg* args, size_t count,
                size_t maxChars)
{
    return formatImpl(out, format, args, count, maxChars);
}

bool FormatArgs(std::wstring& out, std::wstring_view format, const FormatArg* args, size_t count,
                size_t maxChars)
{
    return formatImpl(out, format, args, count, maxChars);
}

} // namespace QV
