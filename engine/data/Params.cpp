// Parameter-text readers and the effect value-list parser.
#include "engine/data/Params.h"

#include "engine/system/Strings.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Fixed ASCII ranges keep the answer independent of the locale; a byte above 127 is no name
// character and so ends a word.
bool isNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The rest of the key's line after the blanks that follow it, or null when the key is missing.
const char* findValue(const char* text, const char* key, size_t& length)
{
    if (!text || !key || !*key) return nullptr;
    size_t keyLength = std::strlen(key);
    // After a rejected hit the search resumes one character on. For "Speed" in "MaxSpeed 3", the
    // hit follows an "x" and is refused, and a later line "Speed 12" is found.
    for (const char* at = std::strstr(text, key); at; at = std::strstr(at + 1, key)) {
        // A word edge is asked for only where the key itself begins or ends with a name character.
        // Testing at == text first keeps at[-1] from reading before the text.
        bool startsWord = at == text || !isNameChar(at[-1]) || !isNameChar(key[0]);
        bool endsWord = !isNameChar(at[keyLength]) || !isNameChar(key[keyLength - 1]);
        if (!startsWord || !endsWord) continue;
        const char* value = at + keyLength;
        while (*value == ' ' || *value == '\t') ++value;
        // strcspn also stops at the terminating zero, so the last line needs no line end. A key
        // with nothing after it gives length 0, which still counts as found.
        length = std::strcspn(value, "\n\r");
        return value;
    }
    return nullptr;
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// The parts are views into text, which must outlive them. A run of separators counts as one, so
// "red, green" gives two parts.
std::vector<std::string_view> splitValues(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start) parts.push_back(text.substr(start, i - start));
    }
    return parts;
}

// from_chars refuses a leading plus, so it is taken off first.
std::string_view withoutPlus(std::string_view text)
{
    return (!text.empty() && text[0] == '+') ? text.substr(1) : text;
}

// "12.5" fails because reading stops at the point, but out then already holds 12; callers must
// ignore out on false.
bool wholeInt(std::string_view text, int32_t& out)
{
    text = withoutPlus(text);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A decimal number only: no "inf", "nan" or hexadecimal forms.
bool startsDecimal(std::string_view text)
{
    // Skips one sign and one point, then wants a digit: "-.5" passes, "-" and "inf" do not.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// "0x10" begins with a digit, but reading stops at the "x", so the end test refuses it.
bool wholeFloat(std::string_view text, float& out)
{
    if (!startsDecimal(text)) return false;
    text = withoutPlus(text);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseOne(std::string_view text, int kind, uint8_t* slot)
{
    if (kind == QV_VALUE_FLOAT) {
        float value = 0.0f;
        if (!wholeFloat(text, value)) return false;
        std::memcpy(slot, &value, 4);
        return true;
    }
    int32_t value = 0;
    if (kind == QV_VALUE_BOOL && qv_StrEqualsNoCaseAscii(text, "true")) value = 1;
    else if (kind == QV_VALUE_BOOL && qv_StrEqualsNoCaseAscii(text, "false")) value = 0;
    else if (!wholeInt(text, value)) return false;
    // Any non-zero integer becomes 1, so "7" and "true" store the same bits.
    if (kind == QV_VALUE_BOOL) value = value != 0;
    std::memcpy(slot, &value, 4);
    return true;
}

} // namespace

bool qv_Params_GetString(const char* text, const char* key, std::string& out)
{
    size_t length = 0;
    const char* value = findValue(text, key, length);
    if (!value) return false;
    out.assign(value, length);
    return true;
}

bool qv_Params_GetFloat(const char* text, const char* key, float& out)
{
    size_t length = 0;
    const char* value = findValue(text, key, length);
    if (!value) return false;
    std::string_view rest(value, length);
    float number = 0;
    // Unlike wholeFloat, this allows text after the number: "12.5 m" gives 12.5. Text that starts
    // with no number, or one out of range, gives 0 and still returns true.
    if (startsDecimal(rest)) {
        rest = withoutPlus(rest);
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number, std::chars_format::general);
        if (error != std::errc()) number = 0;
    }
    out = number;
    return true;
}

bool qv_Params_GetList(const char* text, const char* key, std::vector<std::string>& out)
{
    size_t length = 0;
    const char* value = findValue(text, key, length);
    if (!value) return false;
    out.clear();
    for (std::string_view part : splitValues(std::string_view(value, length))) out.emplace_back(part);
    return true;
}

int qv_ValueKindOfType(int parameterType)
{
    return (parameterType >= 0 && parameterType <= QV_VALUE_LAST_TYPE) ? parameterType : QV_VALUE_OTHER;
}

bool qv_ParseValueList(const char* text, int count, int kind, void* buffer)
{
    // count is checked here, before it is cast to size_t, where a negative value would turn huge.
    if (!text || !buffer || count < 1) return false;
    if (kind != QV_VALUE_BOOL && kind != QV_VALUE_INT && kind != QV_VALUE_FLOAT) return false;
    std::vector<std::string_view> parts = splitValues(text);
    if (parts.size() != size_t(count)) return false;
    // Values are read into a scratch buffer and copied out only when all are good, so "1 2 x"
    // leaves the caller's buffer untouched.
    std::vector<uint8_t> values(size_t(count) * 4);
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parseOne(parts[i], kind, values.data() + 4 * i)) return false;
    std::memcpy(buffer, values.data(), values.size());
    return true;
}
