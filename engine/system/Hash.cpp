#include "engine/system/Hash.h"

#include "engine/system/Utf.h"

#include <cstring>
#include <cwchar>

namespace {

// ---- byte loops -----------------------------------------------------------------------------

inline uint32_t fnv1aByte(uint32_t h, uint32_t byte) { return (h ^ byte) * QV_FNV32_PRIME; }

// FNV-1 multiplies, then takes in the byte; FNV-1a takes in the byte first. A null block hashes
// as an empty one.
template <class H, H Prime, bool ByteFirst>
H fnvBytes(const void* data, size_t length, H seed)
{
    const auto* p = static_cast<const unsigned char*>(data);
    H h = seed;
    if (!p) return h;
    for (size_t i = 0; i < length; ++i) h = ByteFirst ? (h ^ p[i]) * Prime : (h * Prime) ^ p[i];
    return h;
}

inline char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// ---- UTF-16 units of wide text ---------------------------------------------------------------
// wchar_t is UTF-32 on Linux. The stored hashes are defined over UTF-16, so each character is
// split into its units on the fly, with no buffer. Characters are read by the same rules as the
// UTF-16 conversions (a pair held in two wchar_t is joined, a lone surrogate or a value beyond
// U+10FFFF is U+FFFD), so a text hashes the same before and after qv_WStrToUtf16 and
// qv_Utf16ToWStr.

template <class F>
inline void forEachUnit(char32_t c, F&& unit)
{
    if (c < 0x10000) {
        unit(char16_t(c));
    } else {
        c -= 0x10000;
        unit(char16_t(0xD800 + (c >> 10)));
        unit(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

inline bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The two wide hashes, each over one UTF-16 unit.
inline uint32_t wideUnit(uint32_t h, char16_t u)
{
    h = fnv1aByte(h, u & 0xFF);
    return fnv1aByte(h, u >> 8);
}

inline uint32_t wideNoCaseUnit(uint32_t h, char16_t u)
{
    if (u >= u'A' && u <= u'Z') u = char16_t(u + (u'a' - u'A'));
    h = fnv1aByte(h, u & 0xFF);
    if (u >> 8) h = fnv1aByte(h, u >> 8);
    return h;
}

template <uint32_t (*Step)(uint32_t, char16_t)>
uint32_t hashWideText(std::wstring_view text, uint32_t h)
{
    const wchar_t* p = text.data();
    const wchar_t* end = p + text.size();
    while (p < end) forEachUnit(qv_WideNext(p, end), [&](char16_t u) { h = Step(h, u); });
    return h;
}

template <uint32_t (*Step)(uint32_t, char16_t)>
uint32_t hashUtf16Text(std::u16string_view text, uint32_t h)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
            h = Step(Step(h, u), text[++i]);
        } else {
            h = Step(h, (isHigh(u) || isLow(u)) ? char16_t(QV_REPLACEMENT_CHAR) : u);
        }
    }
    return h;
}

// Narrow text widens byte by byte: each byte is the character of that value (0..255).
template <uint32_t (*Step)(uint32_t, char16_t)>
uint32_t hashNarrowText(std::string_view text, uint32_t h)
{
    for (char c : text) h = Step(h, char16_t(static_cast<unsigned char>(c)));
    return h;
}

inline std::wstring_view viewOf(const wchar_t* text)
{
    return text ? std::wstring_view(text, std::wcslen(text)) : std::wstring_view();
}

inline std::string_view viewOf(const char* text)
{
    return text ? std::string_view(text, std::strlen(text)) : std::string_view();
}

} // namespace

// ---- plain FNV -------------------------------------------------------------------------------

uint32_t qv_Fnv1_32(const void* data, size_t length, uint32_t seed)
{
    return fnvBytes<uint32_t, QV_FNV32_PRIME, false>(data, length, seed);
}

uint32_t qv_Fnv1a_32(const void* data, size_t length, uint32_t seed)
{
    return fnvBytes<uint32_t, QV_FNV32_PRIME, true>(data, length, seed);
}

uint64_t qv_Fnv1_64(const void* data, size_t length, uint64_t seed)
{
    return fnvBytes<uint64_t, QV_FNV64_PRIME, false>(data, length, seed);
}

uint64_t qv_Fnv1a_64(const void* data, size_t length, uint64_t seed)
{
    return fnvBytes<uint64_t, QV_FNV64_PRIME, true>(data, length, seed);
}

uint32_t qv_Fnv1_32Word(uint32_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i) hash = (hash * QV_FNV32_PRIME) ^ ((word >> (8 * i)) & 0xFF);
    return hash;
}

uint32_t qv_Fnv1a_32Word(uint32_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i) hash = fnv1aByte(hash, (word >> (8 * i)) & 0xFF);
    return hash;
}

uint32_t qv_HashBytes(int length, const void* data)
{
    if (length <= 0) return QV_FNV32_BASIS;
    return qv_Fnv1_32(data, size_t(length));
}

uint64_t qv_Hash64(const void* record, size_t length) { return qv_Fnv1_64(record, length); }

// ---- name hashes -----------------------------------------------------------------------------

uint32_t qv_HashNoCase(std::string_view text)
{
    uint32_t h = QV_FNV32_NUL_BASIS;
    for (char c : text) {
        // The byte widens as a signed 8-bit value: 0xE9 XORs in as 0xFFFFFFE9.
        const auto widened = uint32_t(int32_t(static_cast<signed char>(foldAscii(c))));
        h = fnv1aByte(h, widened);
    }
    return h;
}

uint32_t qv_HashNoCase(const char* text) { return qv_HashNoCase(viewOf(text)); }

uint32_t qv_HashWide(std::wstring_view text) { return hashWideText<wideUnit>(text, QV_FNV32_BASIS); }
uint32_t qv_HashWide(const wchar_t* text) { return qv_HashWide(viewOf(text)); }
uint32_t qv_HashWide(std::u16string_view text) { return hashUtf16Text<wideUnit>(text, QV_FNV32_BASIS); }
uint32_t qv_HashWide(std::string_view narrow) { return hashNarrowText<wideUnit>(narrow, QV_FNV32_BASIS); }

uint32_t qv_HashWideNoCase(std::wstring_view text)
{
    return hashWideText<wideNoCaseUnit>(text, QV_FNV32_NUL_BASIS);
}
uint32_t qv_HashWideNoCase(const wchar_t* text) { return qv_HashWideNoCase(viewOf(text)); }
uint32_t qv_HashWideNoCase(std::u16string_view text)
{
    return hashUtf16Text<wideNoCaseUnit>(text, QV_FNV32_NUL_BASIS);
}
uint32_t qv_HashWideNoCase(std::string_view narrow)
{
    return hashNarrowText<wideNoCaseUnit>(narrow, QV_FNV32_NUL_BASIS);
}

// ---- file names ------------------------------------------------------------------------------

namespace {

template <bool Normalise>
uint32_t hashFileName(std::string_view name)
{
    uint32_t h = 0;
    for (size_t at = 0; at < name.size(); at += 4) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4 && at + i < name.size(); ++i) {
            auto c = static_cast<unsigned char>(name[at + i]);
            if (Normalise && c == '/') c = '\\';
            word |= uint32_t(c & ~0x20u & 0xFFu) << (8 * i);
        }
        h ^= word;
        h = (h << 1) | (h >> 31);
    }
    return h;
}

} // namespace

uint32_t qv_HashFileName(std::string_view name) { return hashFileName<false>(name); }
uint32_t qv_HashFileName(const char* name) { return qv_HashFileName(viewOf(name)); }
uint32_t qv_HashDataPath(std::string_view path) { return hashFileName<true>(path); }
