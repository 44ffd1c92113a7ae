// Narrow and wide text: widening and narrowing, case, comparison, search, replacement, bracket
// stripping, number parsing and wide formatting. Narrow strings (std::string) hold paths, keys
// and script data; wide strings (std::wstring) hold display text and names. Both allocate through
// the engine's memory manager because global operator new does.
// Narrowing has three rules, one per family of callers, and they are not interchangeable:
// qv_WStrToStr/qv_WCharToStr write 0xA4 for a character above 255, qv_WideToNarrow a space, and
// qv_WStrToCharBuffer the character's low byte; qv_WStrToBlankedBuffer (element text) writes a
// blank for 255 and above. Every copy into a caller's buffer takes the buffer's size, always
// terminates it (when the size is at least 1) and reports whether the text fitted.
// Case mapping covers all of Unicode that the C library knows, independently of the process
// locale; numbers are read in the "C" locale.
#pragma once

#include "engine/system/Format.h"
#include "engine/system/Utf.h"

#include <cstddef>
#include <string>
#include <string_view>

// The byte that stands for a character the narrow form cannot hold (the currency sign).
constexpr unsigned char QV_NARROW_UNMAPPED = 0xA4;

// ---- widening: each byte 0..255 becomes the character of that value (no UTF-8 decoding) ----
void qv_CharToWStr(const char* text, std::wstring& out);
std::wstring qv_CharToWStr(const char* text);
void qv_StrToWStr(std::string_view text, std::wstring& out);
std::wstring qv_StrToWStr(std::string_view text);

// ---- narrowing -----------------------------------------------------------------------------
// Characters above 255 become 0xA4. A null text gives an empty string.
void qv_WStrToStr(std::wstring_view text, std::string& out);
std::string qv_WStrToStr(std::wstring_view text);
void qv_WCharToStr(const wchar_t* text, std::string& out);
std::string qv_WCharToStr(const wchar_t* text);

// Characters above 255 become a space. False when the text was cut to fit size - 1 characters.
bool qv_WideToNarrow(const wchar_t* text, char* buffer, size_t size);
template <size_t N>
bool qv_WideToNarrow(const wchar_t* text, char (&buffer)[N])
{
    return qv_WideToNarrow(text, buffer, N);
}

// Each character keeps its low byte (so U+0100 writes 0 and ends the narrow text there).
// False when the text was cut to fit size - 1 characters.
bool qv_WStrToCharBuffer(std::wstring_view text, char* buffer, size_t size);
template <size_t N>
bool qv_WStrToCharBuffer(std::wstring_view text, char (&buffer)[N])
{
    return qv_WStrToCharBuffer(text, buffer, N);
}

// Element text: characters of 255 and above become a blank. False when cut to fit size - 1.
bool qv_WStrToBlankedBuffer(std::wstring_view text, char* buffer, size_t size);

// ---- case ----------------------------------------------------------------------------------
wchar_t qv_WCharUpper(wchar_t c);
wchar_t qv_WCharLower(wchar_t c);
// The built-in mapping used when the system has no UTF-8 character data: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and full-width Latin.
wchar_t qv_WCharUpperBasic(wchar_t c);
wchar_t qv_WCharLowerBasic(wchar_t c);

void qv_WStrUpper(std::wstring& text); // in place
void qv_WStrLower(std::wstring& text);
void qv_WStrUpper(wchar_t* text); // a zero-terminated text in place; null is ignored
void qv_WStrLower(wchar_t* text);
// Narrow text is keys and paths, possibly UTF-8: only ASCII letters change, so a multi-byte
// sequence is never altered.
void qv_StrUpper(char* text);
void qv_StrLower(char* text);
void qv_StrUpperString(std::string& text);
void qv_StrLowerString(std::string& text);

// ---- comparison and search -----------------------------------------------------------------
// 0 when equal; otherwise the sign orders a before or after b. With exact 0 the comparison
// ignores case (as on upper-cased copies).
int qv_WStrCompare(std::wstring_view a, std::wstring_view b, int exact);
// Despite its name, compares the whole strings without regard to case: 0 when equal.
int qv_WStrFindNoCase(std::wstring_view a, std::wstring_view b);
// Equal when the texts match with ASCII letters folded and every other character exact, so a
// comparison of data keywords does not change with the user's locale.
bool qv_WStrEqualsNoCaseAscii(std::wstring_view a, std::wstring_view b);
bool qv_StrEqualsNoCaseAscii(std::string_view a, std::string_view b);
// Whether text ends with suffix, ASCII letters folded.
bool qv_StrEndsWithNoCaseAscii(std::string_view text, std::string_view suffix);
// The first occurrence of needle in text, ASCII letters matched without regard to case; null
// when there is none or either is null. An empty needle matches at the start.
const char* qv_StrStrNoCase(const char* text, const char* needle);

// ---- replacement ---------------------------------------------------------------------------
// Narrow markers ("%s", "%d") are widened byte by byte. An empty marker matches nothing.
// The first occurrence of marker is replaced; false (text unchanged) when it is absent.
bool qv_WStrReplaceFirst(std::wstring& text, std::wstring_view replacement, std::string_view marker);
bool qv_WStrReplacePlaceholder(std::wstring& text, std::string_view placeholder, std::wstring_view replacement);
bool qv_WStrReplacePlaceholder(std::wstring& text, std::wstring_view placeholder, std::wstring_view replacement);
// Every occurrence is replaced; the search resumes after the inserted text, so a replacement
// that contains the pattern is inserted once per original occurrence. Gives the count.
size_t qv_WStrReplaceAll(std::wstring& text, std::wstring_view replacement, std::string_view pattern);
size_t qv_StrReplaceAll(std::string& text, std::string_view marker, std::string_view replacement);

// Removes bracketed parts: the first "(" (else the full-width U+FF08) to the next ")" after it
// (else U+FF09), or to the end of the text when none follows; repeated while an opening bracket
// is left. The spaces around a bracket stay.
void qv_WStrStripBrackets(std::wstring& text);

// ---- text shown to a person -----------------------------------------------------------------
// Text from outside (a typed line, a file or member name, a value read from data) as a console
// or log line may show it: control characters (C0, DEL and C1, the terminal's escape sequences
// among them), the bidirectional overrides and bytes that are not UTF-8 become visible escapes
// ("\x1B", "\u202E"); so do line breaks and tabs ("\n", "\r", "\t") unless keepLineBreaks is
// set, which leaves "\n" and "\t" as they are (a whole message of several lines). Printable text,
// other scripts included, passes unchanged; a backslash stays a backslash.
std::string qv_StrPrintable(std::string_view text, bool keepLineBreaks = false);
// True when qv_StrPrintable would give the text back unchanged.
bool qv_StrIsPrintable(std::string_view text, bool keepLineBreaks = false);

// ---- numbers -------------------------------------------------------------------------------
// A decimal number from the start of the text, after white space and an optional sign; 0 when
// the text does not start with one. Only ASCII digits count. An integer beyond 32 bits gives
// INT_MAX or INT_MIN, a float beyond its range the largest float of that sign.
int WStringToInt(std::wstring_view text);
int WStringToInt(const wchar_t* text);
float WStringToFloat(std::wstring_view text);
float WStringToFloat(const wchar_t* text);

// ---- formatting (the engine's printf rules, see Format.h) ---------------------------------
// At most 4096 characters; false when the format does not match its arguments.
template <class... A>
bool qv_WStrPrintf(std::wstring& out, std::wstring_view format, const A&... args)
{
    return QV::FormatTo(out, format, args...);
}

// One or more numbers (or any other arguments) formatted into out: "%d/%d " takes two.
template <class... A>
bool qv_WStrFormatNumber(std::wstring& out, std::wstring_view format, const A&... args)
{
    return QV::FormatTo(out, format, args...);
}
