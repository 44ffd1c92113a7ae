// A CONFIG XML file (docs/formats/config-xml.md) read into typed entries keyed by upper-case
// wide names: layout and tuning values for the game and its presentation. The file is read
// whole when the object is made; construction never fails. A file that cannot be opened or
// parsed leaves the map empty, so every lookup fails, and is reported as a warning with its file
// and the parser's line; IsRead and ReadError tell a caller that cannot go on without it. A
// single bad entry is reported (file, line, key) and left out. Lookups fold the key to upper case, so any case finds an entry.
// Every getter answers false and leaves its output unchanged for a missing key or an entry of a
// kind it does not give (callers that want 0 set it first). What each kind answers:
//   integer     GetInt; GetFloat converts it; GetBool gives value != 0
//   float       GetFloat; GetInt truncates toward zero (false when outside int)
//   percentage  GetPercent gives the number written (75 for "75%"); GetFloat the fraction (0.75)
//   bool        GetBool; GetInt gives 1 or 0
//   colour      GetColour; GetInt gives it packed as 0xAARRGGBB
//   string      GetString, GetStringNarrow (UTF-8) only
// A finished object is read-only and may be read from several threads; SetFloat is for the owner
// adjusting its own copy before it shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map> // kept for the files that came to rely on it through here
#include <string>
#include <string_view>
#include <unordered_map>

namespace QV {

struct qvConfigColour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

class CConfigFile {
public:
    enum class Kind : uint8_t { Integer,
                                Float,
                                Percentage,
                                String,
                                Bool,
                                Colour };

    // Reads the file through the file layer (a data path).
    explicit CConfigFile(const char* path);
    // Reads a text already in memory; the source name labels reports.
    CConfigFile(const char* text, size_t length, const char* sourceName);

    bool GetInt(std::wstring_view key, int& out) const;
    bool GetFloat(std::wstring_view key, float& out) const;
    bool GetPercent(std::wstring_view key, float& out) const;
    bool GetBool(std::wstring_view key, bool& out) const;
    bool GetColour(std::wstring_view key, qvConfigColour& out) const;
    bool GetString(std::wstring_view key, std::wstring& out) const;
    bool GetStringNarrow(std::wstring_view key, std::string& out) const;

    // The key is widened from UTF-8 first.
    bool GetFloatByNarrowKey(std::string_view key, float& out) const;
    bool GetStringByNarrowKey(std::string_view key, std::string& out) const;
    bool GetWStringByNarrowKey(std::string_view key, std::wstring& out) const;

    // Sets or replaces an entry with a float (a tool running every window at once, a test).
    void SetFloat(std::wstring_view key, float value);

    // False when the file could not be opened or parsed, or is not a CONFIG file; ReadError then
    // says why, with the parser's line ("line 3: mismatched tag"), and is empty otherwise.
    bool IsRead() const { return m_readError.empty(); }
    const std::string& ReadError() const { return m_readError; }

    size_t Count() const { return m_entries.size(); }
    bool Has(std::wstring_view key) const { return find(key) != nullptr; }
    const std::string& Source() const { return m_source; }

private:
    friend class ConfigReader;
    struct Entry {
        Kind kind = Kind::Integer;
        int integer = 0;
        float number = 0.0f; // float, and a percentage as written
        bool flag = false;
        qvConfigColour colour;
        std::wstring text;
    };

    const Entry* find(std::wstring_view key) const;
    void load(const char* text, size_t length, bool fromFile, const char* name);

    // Hashed: layouts read a few hundred keys that share long prefixes ("MB_BUTTON_1_...").
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view key) const { return std::hash<std::wstring_view>()(key); }
    };
    std::unordered_map<std::wstring, Entry, KeyHash, std::equal_to<>> m_entries;
    std::string m_source;
    std::string m_readError;
};

} // namespace QV
