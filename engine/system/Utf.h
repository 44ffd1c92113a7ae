// Unicode boundary helpers. In memory a wide character is wchar_t (a code point on Linux); every
// stored file, stream and network message holds wide text as UTF-16LE, and narrow text that
// carries display characters is UTF-8. These are the only conversions between those forms.
// Nothing here fails: invalid UTF-8 (overlong forms, encoded surrogates, truncated sequences,
// values above U+10FFFF), lone surrogates and out-of-range wide values each become one U+FFFD.
// A surrogate pair held in two wchar_t (UTF-16 units copied into a wide string) is joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr char32_t QV_REPLACEMENT_CHAR = 0xFFFD;

// Decodes the code point at p (p < end) and advances p past it. An invalid sequence gives
// U+FFFD and advances past its longest valid-looking start, at least one byte.
char32_t qv_Utf8Next(const char*& p, const char* end);
// Whether the text is UTF-8 throughout (no sequence qv_Utf8Next would replace).
bool qv_Utf8IsValid(std::string_view text);
// Writes cp as 1 to 4 bytes and gives the count; a value that is no scalar value writes U+FFFD.
size_t qv_Utf8Encode(char32_t cp, char out[4]);
// Bytes qv_Utf8Encode would write for cp.
size_t qv_Utf8Length(char32_t cp);
// The code point at p (p < end), joining a surrogate pair, and advances p past it.
char32_t qv_WideNext(const wchar_t*& p, const wchar_t* end);

// UTF-8 to wide. A null text gives an empty string.
std::wstring qv_Utf8ToWStr(std::string_view text);
std::wstring qv_Utf8ToWStr(const char* text);
// Wide to UTF-8. A null text gives an empty string.
std::string qv_WCharToUtf8(const wchar_t* text);
std::string qv_WStrToUtf8(std::wstring_view text);
// UTF-8 into a caller's buffer of size bytes, always terminated (when size > 0) and never cut
// inside a sequence. False when the text did not fit whole.
bool qv_WStrToUtf8Buffer(std::wstring_view text, char* buffer, size_t size);
template <size_t N>
bool qv_WStrToUtf8Buffer(std::wstring_view text, char (&buffer)[N])
{
    return qv_WStrToUtf8Buffer(text, buffer, N);
}

// Wide to UTF-16 code units and back; characters above U+FFFF travel as surrogate pairs.
std::u16string qv_WStrToUtf16(std::wstring_view text);
std::wstring qv_Utf16ToWStr(std::u16string_view text);

// The stored form: UTF-16LE bytes appended to out (two per unit), and read back from byteCount
// bytes (an odd last byte reads as U+FFFD). Gives the number of units written.
size_t qv_WStrToUtf16LE(std::wstring_view text, std::vector<uint8_t>& out);
std::wstring qv_Utf16LEToWStr(const uint8_t* bytes, size_t byteCount);
