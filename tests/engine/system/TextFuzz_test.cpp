// Random input for the parts of the engine that read text from data and players: the printf engine
// (formats from text tables), the UTF conversions (names from files and peers) and the console's
// command lines. Each loop runs for BRANNOC_SOAK_SECONDS (default 2) with a fixed seed, so a
// failure prints the case and repeats. The checks are the contracts every input must keep: no
// crash or read past the input (the sanitizer builds see those), bounded output, and
// conversions that only ever produce valid text.
#include "engine/system/Console.h"
#include "engine/system/Format.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    // atof gives 0 for text that is no number, so an unset, unreadable, zero or negative setting
    // falls through to the default of 2 seconds.
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 2.0;
}

// Runs body(rng, round) until the soak time is over (at least a few rounds).
template <class Body>
void Soak(uint32_t seed, Body body)
{
    // The standard fixes the sequence mt19937 gives for a seed. The time limit changes how many
    // rounds run, not what a given round contains, so a round number from a failure can be reached
    // again.
    std::mt19937 rng(seed);
    const auto stop = Clock::now() + std::chrono::duration<double>(SoakSeconds());
    for (int round = 0; round < 64 || Clock::now() < stop; ++round) {
        body(rng, round);
        // An ASSERT inside body returns from body alone. Without this check the loop would go on
        // and report further failures until the time is over.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Gives 0 to n - 1. n must be positive, since 0 would be a division by zero.
int Pick(std::mt19937& rng, int n) { return int(rng() % uint32_t(n)); }

// A strict UTF-8 check, written apart from the decoder under test.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of the sequence. A continuation byte in this place, or a
        // byte from 0xF8 up, gets 0 and is refused.
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0   ? 3
                              : (b & 0xF8) == 0xF0   ? 4
                                                     : 0;
        // This also keeps s[i + k] below inside the string when a sequence is cut off at the end.
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F)
                               : n == 3   ? (b & 0x0F)
                                          : (b & 0x07);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point for each length, which refuses overlong forms: C0 80 decodes to
        // 0 with two bytes, below 0x80. Index 0 is a filler, as a length of 0 has already
        // returned.
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

bool IsScalar(wchar_t c)
{
    // A negative wchar_t becomes a very large unsigned value and fails the upper bound, so it
    // needs no test of its own.
    const auto v = static_cast<uint32_t>(c);
    return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// Formats built from the pieces a specifier is made of, so most of them reach the converters.
template <class C>
std::basic_string<C> RandomFormat(std::mt19937& rng)
{
    // Repeated entries weight the draw, so "%" is three times as likely as most others. The
    // longest number is one more than INT_MAX, so a width or precision can go past the range of
    // int.
    static const char* const pieces[] = {
        "%", "%", "%", "-", "+", " ", "#", "0", "'", "*", ".", ".*", "1", "9", "12", "999999999", "2147483648",
        "$", "h", "hh", "l", "ll", "w", "z", "L", "I64", "I32", "I", "j", "t", "d", "i", "u", "x", "X", "o",
        "c", "C", "s", "S", "z", "p", "f", "F", "e", "E", "g", "G", "a", "A", "n", "%%", "q", "text ", "\xC3\xA9",
        "\xFF", "@C(1)"};
    std::basic_string<C> format;
    const int count = 1 + Pick(rng, 14);
    for (int k = 0; k < count; ++k) {
        // The step through unsigned char keeps \xC3 as 0xC3 in a wide format; a signed char would
        // be extended to a negative value.
        for (const char* p = pieces[Pick(rng, int(std::size(pieces)))]; *p; ++p)
            format.push_back(static_cast<C>(static_cast<unsigned char>(*p)));
    }
    // One wide format in eight ends with a character beyond 16 bits, which the narrow pieces
    // cannot supply.
    if constexpr (sizeof(C) > 1)
        if (Pick(rng, 8) == 0) format.push_back(static_cast<C>(0x1F600 + Pick(rng, 3)));
    return format;
}

TEST(TextFuzz, PrintfEngineNeverReadsPastItsArgumentsOrItsBound)
{
    // String arguments without a terminator: a read past their length would be a sanitizer fault.
    const char narrowBytes[] = {'a', 'b', '\xC3', '\xA9', '\xF0', '\x9F'};
    // Holds values that are not characters: a lone surrogate, one past U+10FFFF and -1. The narrow
    // bytes above end in an unfinished four-byte sequence for the same purpose.
    const wchar_t wideChars[] = {L'x', wchar_t(0xD800), wchar_t(0x110000), L'\u00e9', wchar_t(-1)};
    const std::string_view narrowView(narrowBytes, sizeof narrowBytes);
    const std::wstring_view wideView(wideChars, std::size(wideChars));
    const char* nullText = nullptr;
    const wchar_t* nullWide = nullptr;
    // The arrays and views behind these arguments live until the test ends, so an argument that
    // keeps a pointer stays valid through the whole loop.
    const QV::FormatArg choices[] = {
        QV::FormatArg(0),
        QV::FormatArg(-1),
        QV::FormatArg(INT32_MIN),
        QV::FormatArg(UINT64_MAX),
        QV::FormatArg(int64_t(INT64_MIN)),
        QV::FormatArg(short(-5)),
        QV::FormatArg('q'),
        QV::FormatArg(L'\u0436'),
        QV::FormatArg(1e308),
        QV::FormatArg(-0.0),
        QV::FormatArg(5e-324),
        QV::FormatArg(std::nan("")),
        QV::FormatArg(-INFINITY),
        QV::FormatArg(narrowView),
        QV::FormatArg(wideView),
        QV::FormatArg(nullText),
        QV::FormatArg(nullWide),
        QV::FormatArg("short"),
        QV::FormatArg(L"wide"),
        QV::FormatArg(nullptr),
        QV::FormatArg(static_cast<const void*>(narrowBytes)),
    };
    Soak(0xB7A11C, [&](std::mt19937& rng, int round) {
        std::vector<QV::FormatArg> args;
        const int argCount = Pick(rng, 6);
        // Arguments are drawn without regard to the format, so types that do not match and missing
        // or surplus arguments are ordinary cases here.
        for (int k = 0; k < argCount; ++k) args.push_back(choices[Pick(rng, int(std::size(choices)))]);
        // One round in four has a bound of 0 to 39, so that short results are cut too and a bound
        // of 0 occurs.
        const size_t bound = Pick(rng, 4) == 0 ? size_t(Pick(rng, 40)) : QV::QV_FORMAT_MAX_CHARS;

        const std::string narrowFormat = RandomFormat<char>(rng);
        // The three old characters must go: with a bound under 3, leaving them in place would
        // break the check on the size.
        std::string narrow(3, 'o');
        // The result is ignored because many of these formats are invalid; the size has to hold
        // either way.
        QV::FormatArgs(narrow, narrowFormat, args.data(), args.size(), bound);
        ASSERT_LE(narrow.size(), bound) << "round " << round << " format \"" << narrowFormat << "\"";

        const std::wstring wideFormat = RandomFormat<wchar_t>(rng);
        std::wstring wide(3, L'o');
        QV::FormatArgs(wide, wideFormat, args.data(), args.size(), bound);
        ASSERT_LE(wide.size(), bound) << "round " << round << " format \"" << qv_WStrToUtf8(wideFormat) << "\"";
    });
}

TEST(TextFuzz, UtfConversionsOnlyEverProduceValidText)
{
    Soak(0x07F8, [](std::mt19937& rng, int round) {
        // Bytes biased towards the lead and continuation ranges, where the decoder has work to do.
        std::string bytes(size_t(Pick(rng, 48)), '\0');
        for (char& b : bytes) {
            // A quarter of the bytes are ASCII, a quarter are continuation bytes and half lie from
            // 0xC0 up.
            const int kind = Pick(rng, 4);
            b = static_cast<char>(kind == 0 ? Pick(rng, 0x80) : kind == 1 ? 0x80 + Pick(rng, 0x40)
                                                                          : 0xC0 + Pick(rng, 0x40));
        }
        const std::wstring decoded = qv_Utf8ToWStr(bytes);
        for (wchar_t c : decoded) ASSERT_TRUE(IsScalar(c)) << "round " << round;
        const std::string encoded = qv_WStrToUtf8(decoded);
        ASSERT_TRUE(IsValidUtf8(encoded)) << "round " << round;
        // Whatever had to be repaired was repaired in the first decoding, so a second pass through
        // UTF-8 must change nothing.
        ASSERT_EQ(qv_Utf8ToWStr(encoded), decoded) << "round " << round;
        // Damaged input cannot come back byte for byte, so this is asked only of bytes that were
        // valid.
        if (IsValidUtf8(bytes)) {
            ASSERT_EQ(encoded, bytes) << "round " << round;
        }

        // Wide values of every kind: pairs, lone surrogates, beyond U+10FFFF, negative.
        std::wstring wide(size_t(Pick(rng, 24)), L'\0');
        for (wchar_t& c : wide) {
            // Adding 0 to 2 crosses the limits, as from 0x10FFFF to 0x110000. The lowest base is 1
            // and not 0, so no zero character enters the text and strnlen below finds the
            // terminator itself.
            static const uint32_t bases[] = {1, 0x80, 0xD800, 0xDC00, 0xFFFD, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFF00u};
            c = static_cast<wchar_t>(bases[Pick(rng, int(std::size(bases)))] + uint32_t(Pick(rng, 3)));
        }
        const std::string utf8 = qv_WStrToUtf8(wide);
        ASSERT_TRUE(IsValidUtf8(utf8)) << "round " << round;
        const std::wstring clean = qv_Utf8ToWStr(utf8);
        // The way through UTF-16 must repair bad values just as the way through UTF-8 does.
        ASSERT_EQ(qv_Utf16ToWStr(qv_WStrToUtf16(wide)), clean) << "round " << round;
        std::vector<uint8_t> le;
        qv_WStrToUtf16LE(wide, le);
        // Drops half of the last code unit, which the decoder must leave out rather than complete
        // from beyond the end.
        if (Pick(rng, 3) == 0 && !le.empty()) le.pop_back(); // an odd byte count
        for (wchar_t c : qv_Utf16LEToWStr(le.data(), le.size())) ASSERT_TRUE(IsScalar(c)) << "round " << round;

        // The bounded buffer: always terminated, never cut inside a sequence.
        char buffer[16];
        std::memset(buffer, 'Z', sizeof buffer);
        // 0 to 16, so both no room at all and the whole buffer are tried.
        const size_t size = size_t(Pick(rng, int(sizeof buffer) + 1));
        const bool whole = qv_WStrToUtf8Buffer(wide, buffer, size);
        if (size > 0) {
            const size_t length = strnlen(buffer, size);
            ASSERT_LT(length, size) << "round " << round;
            ASSERT_TRUE(IsValidUtf8(std::string(buffer, length))) << "round " << round;
            // What was written must be the beginning of the full conversion. With a size of 4
            // there is room for three bytes, so a four-byte character is left out whole.
            ASSERT_EQ(utf8.compare(0, length, buffer, length), 0) << "round " << round;
            if (whole) {
                ASSERT_EQ(length, utf8.size()) << "round " << round;
            }
        }
        // Bytes from size on must still hold the fill. This runs for a size of 0 as well, where
        // nothing may be written.
        for (size_t k = size; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], 'Z') << "round " << round;
    });
}

TEST(TextFuzz, ConsoleLinesAreTokenisedAndRunWithoutHarm)
{
    // Filled in by the registration and read in each round, so the console must not be shut down
    // before the loop is over.
    qvConsoleEntry* number = nullptr;
    ASSERT_EQ(qv_Console_RegisterInt("fuzz_int", qvConsoleFlags::None, "", 5, -10, 10, &number), 0);
    ASSERT_EQ(qv_Console_RegisterFloat("fuzz_float", qvConsoleFlags::None, "", 1.0f, 0.0f, 2.0f), 0);
    ASSERT_EQ(qv_Console_RegisterString("fuzz_text", qvConsoleFlags::None, "", "x"), 0);
    ASSERT_EQ(qv_Console_Register("fuzz_cmd", qvConsoleFlags::None, "", [](int argc, const char* const* argv, void*) {
                  for (int k = 0; k < argc; ++k) ASSERT_NE(argv[k], nullptr);
              }),
              0);
    static const char* const pieces[] = {"fuzz_int", "FUZZ_FLOAT", "fuzz_text", "fuzz_cmd", "unknown", " ", "  ",
                                         "\t", "\"", "//", "/", "-", "1e40", "nan", "-99999999999", "0x10", "%s%n",
                                         "@C(99)", "\xC3", "\r", "\n"};
    // The empty function swallows what the lines print during the loop; it is taken off again
    // before the shutdown.
    qv_Console_SetRedirect([](const char*, void*) {}, nullptr);
    Soak(0xC0C0, [&](std::mt19937& rng, int round) {
        std::string line;
        // One round in twelve joins 80 to 679 pieces, to go past limits on length and word count;
        // the others use up to 11.
        const int count = Pick(rng, 12) == 0 ? 80 + Pick(rng, 600) : Pick(rng, 12);
        for (int k = 0; k < count; ++k) line += pieces[Pick(rng, int(std::size(pieces)))];
        if (Pick(rng, 16) == 0) line.insert(line.size() / 2, 1, '\0');

        std::vector<std::string> words;
        // A result of 0 means success, with a bounded number of words and the quotes removed. For
        // another result the list must be empty, so no half-read line is left behind.
        const int result = qv_Console_Tokenise(line, words);
        if (result == 0) {
            ASSERT_LE(words.size(), QV_CONSOLE_MAX_WORDS) << "round " << round;
            for (const std::string& w : words) ASSERT_EQ(w.find('"'), std::string::npos) << "round " << round;
        } else {
            ASSERT_TRUE(words.empty()) << "round " << round;
        }
        // The line is run whether or not it could be split, so refused lines take this path too.
        qv_Console_Execute(line);
        int value = 0;
        ASSERT_TRUE(number->GetInt(value));
        ASSERT_GE(value, -10) << "round " << round << " line \"" << line << "\"";
        ASSERT_LE(value, 10) << "round " << round << " line \"" << line << "\"";
        float f = 0.0f;
        ASSERT_TRUE(qv_Console_FindVariable("fuzz_float")->GetFloat(f));
        // Written so that NaN fails: it compares false with both limits, while a test for f < 0 or
        // f > 2 would let it through.
        ASSERT_TRUE(f >= 0.0f && f <= 2.0f) << "round " << round << " line \"" << line << "\"";
        const std::string stripped = qv_Console_StripMarkup(line);
        ASSERT_LE(stripped.size(), line.size());
    });
    qv_Console_SetRedirect(nullptr, nullptr);
    qv_Console_Shutdown();
}

TEST(TextFuzz, StringEditsEndAndNumbersParseOnAnyText)
{
    Soak(0x5791, [](std::mt19937& rng, int round) {
        static const wchar_t alphabet[] = L"ab(()) \uFF08\uFF09%sd-+.e9\u0663\t";
        std::wstring text(size_t(Pick(rng, 30)), L' ');
        // The size of the array includes the terminator, which the - 1 keeps out of the draw.
        for (wchar_t& c : text) c = alphabet[Pick(rng, int(std::size(alphabet)) - 1)];

        std::wstring stripped = text;
        qv_WStrStripBrackets(stripped);
        // An unclosed bracket is erased to the end, so no opening one can remain; a closing one
        // without a partner may.
        ASSERT_EQ(stripped.find(L'('), std::wstring::npos) << "round " << round;
        ASSERT_LE(stripped.size(), text.size());

        std::wstring replaced = text;
        const size_t original = replaced.size();
        const size_t count = qv_WStrReplaceAll(replaced, L"%s%s", "%s");
        // Each replacement turns two characters into four, so the growth is twice the count.
        ASSERT_EQ(replaced.size(), original + 2 * count) << "round " << round;

        // There is no expected value for random text; the call has to return without a fault.
        WStringToInt(text);
        const float f = WStringToFloat(text);
        // The alphabet has no "n", so the text cannot spell "nan" and a NaN result fails the
        // check.
        ASSERT_FALSE(std::isnan(f) && text.find(L"nan") == std::wstring::npos) << "round " << round;
    });
}

} // namespace
