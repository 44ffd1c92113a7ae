#include "engine/data/ConfigFile.h"

#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

namespace QV {

namespace {

// Keys are stored upper-cased; one that has no lower-case letter and nothing beyond ASCII is
// kept or looked up as it is.
bool IsUpperAscii(std::wstring_view key)
{
    for (const wchar_t c : key)
        if (c >= 0x80 || (c >= L'a' && c <= L'z'))
            return false;
    return true;
}

std::wstring upperKey(std::wstring_view key)
{
    std::wstring upper(key);
    if (!IsUpperAscii(key))
        qv_WStrUpper(upper);
    return upper;
}

// ASCII answered at once (the same as iswspace there), anything else by iswspace.
bool isSpace(wchar_t c)
{
    if (c < 0x80)
        return c == L' ' || (c >= L'\t' && c <= L'\r');
    return std::iswspace(wint_t(c)) != 0;
}

std::wstring_view trimmed(std::wstring_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Numbers are ASCII: a value holding anything else cannot be one. Gives false for that, else the
// text narrowed into out.
bool asciiOf(std::wstring_view text, std::string& out)
{
    out.clear();
    for (wchar_t c : text) {
        if (c <= 0 || c > 0x7E)
            return false;
        out.push_back(char(c));
    }
    return true;
}

template <class N>
bool parseNumber(std::wstring_view value, N& out)
{
    std::string text;
    if (!asciiOf(trimmed(value), text) || text.empty())
        return false;
    const char* p = text.data();
    const char* end = p + text.size();
    if (*p == '+' && end - p > 1 && p[1] != '-')
        ++p;
    N parsed{};
    auto [stop, error] = std::from_chars(p, end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    if constexpr (std::is_floating_point_v<N>) {
        if (!std::isfinite(parsed))
            return false;
    }
    out = parsed;
    return true;
}

int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// "#RRGGBB", "#RRGGBBAA" or "R,G,B" / "R,G,B,A" with each part 0..255.
bool parseColour(std::wstring_view value, qvConfigColour& out)
{
    value = trimmed(value);
    uint8_t parts[4] = {0, 0, 0, 255};
    if (!value.empty() && value.front() == L'#') {
        value.remove_prefix(1);
        if (value.size() != 6 && value.size() != 8)
            return false;
        for (size_t i = 0; i < value.size(); i += 2) {
            int high = hexDigit(value[i]), low = hexDigit(value[i + 1]);
            if (high < 0 || low < 0)
                return false;
            parts[i / 2] = uint8_t(high * 16 + low);
        }
    } else {
        size_t count = 0;
        while (true) {
            size_t comma = value.find(L',');
            std::wstring_view part = value.substr(0, comma);
            int number = 0;
            if (count == 4 || !parseNumber(part, number) || number < 0 || number > 255)
                return false;
            parts[count++] = uint8_t(number);
            if (comma == std::wstring_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
        if (count < 3)
            return false;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool parseBool(std::wstring_view value, bool& out)
{
    value = trimmed(value);
    for (const wchar_t* word : {L"TRUE", L"YES", L"ON", L"1"})
        if (qv_WStrEqualsNoCaseAscii(value, word))
            return out = true, true;
    for (const wchar_t* word : {L"FALSE", L"NO", L"OFF", L"0"})
        if (qv_WStrEqualsNoCaseAscii(value, word))
            return out = false, true;
    return false;
}

struct TypeName {
    const wchar_t* name;
    CConfigFile::Kind kind;
};
constexpr TypeName kTypeNames[] = {
    {L"INTEGER", CConfigFile::Kind::Integer},
    {L"INT", CConfigFile::Kind::Integer},
    {L"FLOAT", CConfigFile::Kind::Float},
    {L"PERCENTAGE", CConfigFile::Kind::Percentage},
    {L"PERCENT", CConfigFile::Kind::Percentage},
    {L"STRING", CConfigFile::Kind::String},
    {L"BOOL", CConfigFile::Kind::Bool},
    {L"COLOUR", CConfigFile::Kind::Colour},
    {L"COLOR", CConfigFile::Kind::Colour},
};

} // namespace

// Reads <CONFIG><ENTRY KEY= TYPE= VALUE=/>...</CONFIG> into the file's map.
class ConfigReader final : public XMLHandler<std::wstring> {
public:
    explicit ConfigReader(CConfigFile& file) : m_file(file) {}

    void startElement(const std::wstring&, const std::wstring&, const std::wstring& qName,
                      const XMLAttributes<std::wstring>& attributes) override
    {
        ++m_depth;
        if (m_depth == 1) {
            m_rootOk = qName == L"CONFIG";
            if (!m_rootOk) {
                m_rootError = "the root element is <" + qv_WStrToUtf8(qName) + ">, not <CONFIG>";
                report("ERROR", m_rootError + ": no entries read");
            }
        } else if (m_rootOk && m_depth == 2) {
            if (qName == L"ENTRY")
                entry(attributes);
            else
                report("WARNING", "unknown element <" + qv_WStrToUtf8(qName) + "> ignored");
        }
    }

    void endElement(const std::wstring&, const std::wstring&, const std::wstring&) override { --m_depth; }

    const std::string& RootError() const { return m_rootError; }

private:
    void report(const char* level, const std::string& message)
    {
        const XMLLocator* at = Locator();
        qv_Console_PrintLine("%s: CONFIG %s line %d: %s", level, m_file.m_source.c_str(),
                             at ? at->getLineNumber() : 0, message.c_str());
        qv_ScriptLog_Printf("%s: CONFIG %s line %d: %s", level, m_file.m_source.c_str(),
                            at ? at->getLineNumber() : 0, message.c_str());
    }

    void entry(const XMLAttributes<std::wstring>& attributes)
    {
        // The names made once, not for every entry.
        static const std::wstring keyName = L"KEY", typeName = L"TYPE", valueName = L"VALUE";
        const int keyAt = attributes.getIndex(keyName);
        const int typeAt = attributes.getIndex(typeName);
        const int valueAt = attributes.getIndex(valueName);
        if (keyAt < 0 || trimmed(attributes.getValue(keyAt)).empty()) {
            report("WARNING", "ENTRY without a KEY ignored");
            return;
        }
        std::wstring key = upperKey(trimmed(attributes.getValue(keyAt)));
        // Only a report needs the key's text.
        const auto keyText = [&key] { return qv_WStrToUtf8(key); };
        if (typeAt < 0 || valueAt < 0) {
            report("WARNING", "entry '" + keyText() + "' needs both TYPE and VALUE: ignored");
            return;
        }
        const TypeName* type = nullptr;
        const std::wstring_view typeText = trimmed(attributes.getValue(typeAt));
        for (const auto& candidate : kTypeNames)
            if (qv_WStrEqualsNoCaseAscii(typeText, candidate.name)) {
                type = &candidate;
                break;
            }
        if (!type) {
            report("WARNING", "entry '" + keyText() + "' has an unknown TYPE: ignored");
            return;
        }
        CConfigFile::Entry value;
        value.kind = type->kind;
        if (!parseValue(attributes.getValue(valueAt), value)) {
            report("WARNING", "entry '" + keyText() + "' has a VALUE that is not of its TYPE: ignored");
            return;
        }
        // A key already present is not moved from: the report can still name it.
        if (!m_file.m_entries.insert_or_assign(std::move(key), std::move(value)).second)
            report("WARNING", "key '" + keyText() + "' given again: the later entry is used");
    }

    static bool parseValue(const std::wstring& text, CConfigFile::Entry& value)
    {
        switch (value.kind) {
        case CConfigFile::Kind::Integer:
            return parseNumber(text, value.integer);
        case CConfigFile::Kind::Float:
            return parseNumber(text, value.number);
        case CConfigFile::Kind::Percentage: {
            std::wstring_view number = trimmed(text);
            if (!number.empty() && number.back() == L'%')
                number.remove_suffix(1);
            return parseNumber(number, value.number);
        }
        case CConfigFile::Kind::String:
            value.text = text;
            return true;
        case CConfigFile::Kind::Bool:
            return parseBool(text, value.flag);
        case CConfigFile::Kind::Colour:
            return parseColour(text, value.colour);
        }
        return false;
    }

    CConfigFile& m_file;
    int m_depth = 0;
    bool m_rootOk = false;
    std::string m_rootError;
};

CConfigFile::CConfigFile(const char* path)
{
    load(path, 0, true, path);
}

CConfigFile::CConfigFile(const char* text, size_t length, const char* sourceName)
{
    load(text, length, false, sourceName);
}

void CConfigFile::load(const char* text, size_t length, bool fromFile, const char* name)
{
    m_source = name ? name : "(memory)";
    ConfigReader reader(*this);
    int result = fromFile ? XML2_Load(text, reader) : XML2_Parse(text, length, reader, m_source.c_str());
    if (result == QV_OK) {
        m_readError = reader.RootError();
        return;
    }
    // Half a file is worse than none: a caller would mix values from it with its defaults.
    m_entries.clear();
    const XMLParseError& error = XML2_LastError();
    if (result == QV_ERR_NOT_FOUND)
        m_readError = "the file cannot be opened";
    else if (error.line > 0)
        m_readError = "line " + std::to_string(error.line) + ": " + error.message;
    else
        m_readError = error.message.empty() ? std::string("the text cannot be parsed") : error.message;
    // The parser's own report says what broke; this one says what it costs.
    qv_Console_PrintLine("WARNING: CONFIG %s not read (%s): every key takes its default", m_source.c_str(),
                         m_readError.c_str());
    qv_ScriptLog_Printf("WARNING: CONFIG %s not read (%s): every key takes its default", m_source.c_str(),
                        m_readError.c_str());
}

void CConfigFile::SetFloat(std::wstring_view key, float value)
{
    Entry entry;
    entry.kind = Kind::Float;
    entry.number = value;
    m_entries.insert_or_assign(upperKey(key), std::move(entry));
}

namespace {

// An ASCII key widened into the caller's buffer; false for a longer or non-ASCII key.
bool WidenAscii(std::string_view key, wchar_t (&buffer)[128], std::wstring_view& out)
{
    if (key.size() > std::size(buffer))
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c >= 0x80)
            return false;
        buffer[i] = wchar_t(c);
    }
    out = std::wstring_view(buffer, key.size());
    return true;
}

} // namespace

const CConfigFile::Entry* CConfigFile::find(std::wstring_view key) const
{
    auto it = IsUpperAscii(key) ? m_entries.find(key) : m_entries.find(upperKey(key));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CConfigFile::GetInt(std::wstring_view key, int& out) const
{
    const Entry* entry = find(key);
    if (!entry)
        return false;
    switch (entry->kind) {
    case Kind::Integer:
        out = entry->integer;
        return true;
    case Kind::Float: {
        float whole = std::trunc(entry->number);
        if (!(whole >= -2147483648.0f && whole < 2147483648.0f))
            return false;
        out = int(whole);
        return true;
    }
    case Kind::Bool:
        out = entry->flag ? 1 : 0;
        return true;
    case Kind::Colour: {
        const qvConfigColour& c = entry->colour;
        out = int(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
        return true;
    }
    case Kind::Percentage:
    case Kind::String:
        return false;
    }
    return false;
}

bool CConfigFile::GetFloat(std::wstring_view key, float& out) const
{
    const Entry* entry = find(key);
    if (!entry)
        return false;
    switch (entry->kind) {
    case Kind::Integer:
        out = float(entry->integer);
        return true;
    case Kind::Float:
        out = entry->number;
        return true;
    case Kind::Percentage:
        out = entry->number / 100.0f;
        return true;
    case Kind::Bool:
    case Kind::Colour:
    case Kind::String:
        return false;
    }
    return false;
}

bool CConfigFile::GetPercent(std::wstring_view key, float& out) const
{
    const Entry* entry = find(key);
    if (!entry || entry->kind != Kind::Percentage)
        return false;
    out = entry->number;
    return true;
}

bool CConfigFile::GetBool(std::wstring_view key, bool& out) const
{
    const Entry* entry = find(key);
    if (!entry || (entry->kind != Kind::Bool && entry->kind != Kind::Integer))
        return false;
    out = entry->kind == Kind::Bool ? entry->flag : entry->integer != 0;
    return true;
}

bool CConfigFile::GetColour(std::wstring_view key, qvConfigColour& out) const
{
    const Entry* entry = find(key);
    if (!entry || entry->kind != Kind::Colour)
        return false;
    out = entry->colour;
    return true;
}

bool CConfigFile::GetString(std::wstring_view key, std::wstring& out) const
{
    const Entry* entry = find(key);
    if (!entry || entry->kind != Kind::String)
        return false;
    out = entry->text;
    return true;
}

bool CConfigFile::GetStringNarrow(std::wstring_view key, std::string& out) const
{
    const Entry* entry = find(key);
    if (!entry || entry->kind != Kind::String)
        return false;
    out = qv_WStrToUtf8(entry->text);
    return true;
}

bool CConfigFile::GetFloatByNarrowKey(std::string_view key, float& out) const
{
    wchar_t buffer[128];
    std::wstring_view wide;
    return WidenAscii(key, buffer, wide) ? GetFloat(wide, out) : GetFloat(qv_Utf8ToWStr(key), out);
}

bool CConfigFile::GetStringByNarrowKey(std::string_view key, std::string& out) const
{
    wchar_t buffer[128];
    std::wstring_view wide;
    return WidenAscii(key, buffer, wide) ? GetStringNarrow(wide, out) : GetStringNarrow(qv_Utf8ToWStr(key), out);
}

bool CConfigFile::GetWStringByNarrowKey(std::string_view key, std::wstring& out) const
{
    wchar_t buffer[128];
    std::wstring_view wide;
    return WidenAscii(key, buffer, wide) ? GetString(wide, out) : GetString(qv_Utf8ToWStr(key), out);
}

} // namespace QV
