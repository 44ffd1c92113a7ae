/*
 * Converts text between UTF-8, wide strings and UTF-16, one code point at a time. Two decoders
 * read a code point and advance the caller's pointer, and one encoder writes UTF-8; the string
 * converters are loops over these, apart from the UTF-16 reader, which joins pairs itself. Broken
 * input becomes U+FFFD at the decoding step, so the loops need no error path. The byte-level
 * UTF-16LE functions add only byte order on top of the unit converters.
 */
#include "engine/system/Utf.h"

#include <cstring>
#include <cwchar>

namespace {

// Surrogates D800 to DFFF are excluded because they are halves of a UTF-16 pair, not characters.
bool isScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }
bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The range the second byte of a sequence must fall in, per lead byte, which rules out overlong
// forms, encoded surrogates and values above U+10FFFF in one test.
void secondByteRange(unsigned char lead, unsigned char& lo, unsigned char& hi)
{
    // The full continuation range, narrowed for four leads. E0 80 80 would be an overlong zero, so
    // E0 starts at A0 (E0 A0 80 is U+0800); ED stops at 9F (ED 9F BF is U+D7FF), just below the
    // surrogates.
    lo = 0x80;
    hi = 0xBF;
    if (lead == 0xE0) lo = 0xA0;
    else if (lead == 0xED) hi = 0x9F;
    else if (lead == 0xF0) lo = 0x90;
    else if (lead == 0xF4) hi = 0x8F;
}

} // namespace

char32_t qv_Utf8Next(const char*& p, const char* end)
{
    // Read without a bounds check, so the caller must ensure p < end. Taking the lead at once
    // guarantees progress, which ends the callers' loops even on broken input.
    const unsigned char lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80) return lead;
    int more;
    char32_t cp;
    // C0 and C1 are left out since they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        cp = lead & 0x07;
    } else return QV_REPLACEMENT_CHAR; // a stray continuation byte or a lead that is never valid

    unsigned char lo, hi;
    secondByteRange(lead, lo, hi);
    for (int k = 0; k < more; ++k) {
        if (p == end) return QV_REPLACEMENT_CHAR; // truncated: the bytes read so far count as one
        const unsigned char b = static_cast<unsigned char>(*p);
        // The offending byte is not consumed, so it is decoded afresh on the next call: E2 82 41
        // gives U+FFFD, then 'A'.
        if (k == 0 ? (b < lo || b > hi) : !isContinuation(b)) return QV_REPLACEMENT_CHAR;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (b & 0x3F);
        ++p;
    }
    return cp;
}

bool qv_Utf8IsValid(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Kept so that the bytes behind a U+FFFD can be compared. The length test comes first,
        // which keeps memcmp inside the bytes just decoded; a truncated F0 90 80 also spans three
        // bytes, but differs in content.
        const char* start = p;
        // U+FFFD itself is good text; any other replacement marks a broken sequence.
        if (qv_Utf8Next(p, end) == QV_REPLACEMENT_CHAR && !(p - start == 3 && std::memcmp(start, "\xEF\xBF\xBD", 3) == 0))
            return false;
    }
    return true;
}

size_t qv_Utf8Length(char32_t cp)
{
    // Three is the length of U+FFFD, which the encoder writes in place of such a value.
    if (!isScalar(cp)) return 3;
    return cp < 0x80 ? 1 : cp < 0x800 ? 2
                       : cp < 0x10000 ? 3
                                      : 4;
}

size_t qv_Utf8Encode(char32_t cp, char out[4])
{
    // Replaced before the size tests, so the four-byte form below only sees U+10000 to U+10FFFF.
    if (!isScalar(cp)) cp = QV_REPLACEMENT_CHAR;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    // U+1F600 comes out as F0 9F 98 80.
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char32_t qv_WideNext(const wchar_t*& p, const wchar_t* end)
{
    // The unsigned cast turns a negative wchar_t into a huge value, which the scalar test then
    // rejects.
    const uint32_t u = static_cast<uint32_t>(*p++);
    if (isHighSurrogate(u) && p < end && isLowSurrogate(static_cast<uint32_t>(*p))) {
        const uint32_t low = static_cast<uint32_t>(*p++);
        // Ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    }
    return isScalar(u) ? u : QV_REPLACEMENT_CHAR;
}

std::wstring qv_Utf8ToWStr(std::string_view text)
{
    std::wstring out;
    // Enough for any input, as each decoded character uses up at least one byte.
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) out.push_back(static_cast<wchar_t>(qv_Utf8Next(p, end)));
    return out;
}

std::wstring qv_Utf8ToWStr(const char* text)
{
    // Null is caught here because a string_view cannot be built from a null pointer.
    return text ? qv_Utf8ToWStr(std::string_view(text)) : std::wstring();
}

std::string qv_WStrToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    char bytes[4];
    while (p < end) out.append(bytes, qv_Utf8Encode(qv_WideNext(p, end), bytes));
    return out;
}

std::string qv_WCharToUtf8(const wchar_t* text)
{
    return text ? qv_WStrToUtf8(std::wstring_view(text)) : std::string();
}

bool qv_WStrToUtf8Buffer(std::wstring_view text, char* buffer, size_t size)
{
    if (!buffer || size == 0) return false; // no room even for the terminator
    size_t used = 0;
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    char bytes[4];
    while (p < end) {
        const size_t n = qv_Utf8Encode(qv_WideNext(p, end), bytes);
        // One byte stays kept for the terminator, and a character goes in whole or not at all.
        // With size 4, "a" followed by the euro sign needs 1 + 3 bytes where 3 are free, so the
        // buffer holds "a" and the result is false.
        if (used + n > size - 1) {
            buffer[used] = '\0';
            return false;
        }
        std::memcpy(buffer + used, bytes, n);
        used += n;
    }
    buffer[used] = '\0';
    return true;
}

std::u16string qv_WStrToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    while (p < end) {
        // Lone surrogates are already U+FFFD after this call, so the units written are always well
        // formed.
        const char32_t cp = qv_WideNext(p, end);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits give D83D, the lower ten DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::wstring qv_Utf16ToWStr(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        const uint32_t u = text[k];
        if (isHighSurrogate(u) && k + 1 < text.size() && isLowSurrogate(text[k + 1])) {
            // Steps over the low half so the loop does not meet it again as a lone surrogate.
            const uint32_t low = text[++k];
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            out.push_back(static_cast<wchar_t>(QV_REPLACEMENT_CHAR));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

size_t qv_WStrToUtf16LE(std::wstring_view text, std::vector<uint8_t>& out)
{
    const std::u16string units = qv_WStrToUtf16(text);
    out.reserve(out.size() + units.size() * 2);
    for (char16_t u : units) {
        // Low byte first whatever the host's byte order; U+1F600 is stored as 3D D8 00 DE and
        // counts as two units.
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return units.size();
}

std::wstring qv_Utf16LEToWStr(const uint8_t* bytes, size_t byteCount)
{
    if (!bytes) return std::wstring();
    // Rounds down, so the pairing loop never reads past an odd last byte: 5 bytes give 2 units,
    // and the fifth becomes the U+FFFD added at the end.
    std::u16string units(byteCount / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    std::wstring out = qv_Utf16ToWStr(units);
    if (byteCount % 2) out.push_back(static_cast<wchar_t>(QV_REPLACEMENT_CHAR));
    return out;
}
