// The engine's printf engine, for narrow and wide text. Arguments travel as typed FormatArg
// values, so every specifier is checked against the argument it consumes: a format string that
// comes from data can never read past its arguments or write through "%n".
// Rules: in narrow formats "%s" is narrow and "%ls" wide (written as UTF-8); in wide formats "%s"
// is wide and "%hs" narrow (read as UTF-8); "%z" is wide in both. "%S" and "%C" take the other
// width ("%S" is wide in a narrow format and narrow in a wide one). Where a wide string is
// expected a narrow one is also accepted (read as UTF-8); a wide string where a narrow one is
// expected is refused. Numbers are written in the "C" locale whatever the process locale.
// A specifier without a matching argument, a type mismatch, "%n", positional arguments ("%1$d")
// or an unknown conversion make the call fail (false) with the output holding what was formatted
// up to the fault. Output beyond maxChars characters is cut off; that is not a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace QV {

struct FormatArg {
    enum Kind : uint8_t {
        Signed,   // any signed integer and char when passed as a number
        Unsigned, // any unsigned integer
        Double,   // float and double
        Narrow,   // const char*, std::string
        Wide,     // const wchar_t*, std::wstring
        Pointer,  // any other pointer
    };
    Kind kind;
    // Width in bytes of an integer after C's argument promotion (at least that of int). "%x" of
    // a negative value shows that many bytes of its two's-complement pattern, as printf does.
    uint8_t bytes = 8;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char* s;
        const wchar_t* ws;
        const void* p;
    };
    size_t length = size_t(-1); // string length when known, else zero-terminated

    FormatArg(bool v) : kind(Signed), bytes(4), i(v) {}
    FormatArg(char v) : kind(Signed), bytes(4), i(v) {}
    FormatArg(signed char v) : kind(Signed), bytes(4), i(v) {}
    FormatArg(short v) : kind(Signed), bytes(4), i(v) {}
    FormatArg(int v) : kind(Signed), bytes(4), i(v) {}
    FormatArg(long v) : kind(Signed), bytes(sizeof(long)), i(v) {}
    FormatArg(long long v) : kind(Signed), bytes(8), i(v) {}
    FormatArg(wchar_t v) : kind(Signed), bytes(sizeof(wchar_t) < 4 ? 4 : sizeof(wchar_t)), i(v) {}
    FormatArg(unsigned char v) : kind(Unsigned), bytes(4), u(v) {}
    FormatArg(unsigned short v) : kind(Unsigned), bytes(4), u(v) {}
    FormatArg(unsigned v) : kind(Unsigned), bytes(4), u(v) {}
    FormatArg(unsigned long v) : kind(Unsigned), bytes(sizeof(long)), u(v) {}
    FormatArg(unsigned long long v) : kind(Unsigned), bytes(8), u(v) {}
    FormatArg(float v) : kind(Double), d(v) {}
    FormatArg(double v) : kind(Double), d(v) {}
    FormatArg(const char* v) : kind(Narrow), s(v) {}
    FormatArg(char* v) : kind(Narrow), s(v) {}
    FormatArg(const std::string& v) : kind(Narrow), s(v.c_str()), length(v.size()) {}
    FormatArg(std::string_view v) : kind(Narrow), s(v.data()), length(v.size()) {}
    FormatArg(const wchar_t* v) : kind(Wide), ws(v) {}
    FormatArg(wchar_t* v) : kind(Wide), ws(v) {}
    FormatArg(const std::wstring& v) : kind(Wide), ws(v.c_str()), length(v.size()) {}
    FormatArg(std::wstring_view v) : kind(Wide), ws(v.data()), length(v.size()) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(const void* v) : kind(Pointer), p(v) {}
    FormatArg(std::nullptr_t) : kind(Pointer), p(nullptr) {}
};

// The default bound of a formatted text, in characters.
constexpr size_t QV_FORMAT_MAX_CHARS = 4096;

// Formats into out (replacing its contents), at most maxChars characters. False on a fault.
bool FormatArgs(std::string& out, std::string_view format, const FormatArg* args, size_t count,
                size_t maxChars = QV_FORMAT_MAX_CHARS);
bool FormatArgs(std::wstring& out, std::wstring_view format, const FormatArg* args, size_t count,
                size_t maxChars = QV_FORMAT_MAX_CHARS);

// Convenience forms: the formatted text, or what was formatted up to a fault.
template <class... A>
std::string Format(std::string_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    std::string out;
    FormatArgs(out, format, list, sizeof...(A));
    return out;
}

template <class... A>
std::wstring Format(std::wstring_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    std::wstring out;
    FormatArgs(out, format, list, sizeof...(A));
    return out;
}

// The same with an explicit bound on the output length.
template <class... A>
std::string FormatN(size_t maxChars, std::string_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    std::string out;
    FormatArgs(out, format, list, sizeof...(A), maxChars);
    return out;
}

template <class... A>
std::wstring FormatN(size_t maxChars, std::wstring_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    std::wstring out;
    FormatArgs(out, format, list, sizeof...(A), maxChars);
    return out;
}

// Checked forms for callers that must know whether the format was sound: false on a fault, with
// out holding what was formatted up to it.
template <class... A>
bool FormatTo(std::string& out, std::string_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatArgs(out, format, list, sizeof...(A));
}

template <class... A>
bool FormatTo(std::wstring& out, std::wstring_view format, const A&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatArgs(out, format, list, sizeof...(A));
}

} // namespace QV
