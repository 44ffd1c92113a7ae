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
#include <unordered_map> // kept for the files that came to rely on it through here
#include <utility>
#include <vector>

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

    // A UTF-8 key (an ASCII one is looked up as it is, without widening).
    bool GetIntByNarrowKey(std::string_view key, int& out) const;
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
    // A narrow key: an ASCII one is looked up as it is, anything else widened from UTF-8 first.
    const Entry* findNarrow(std::string_view key) const;
    template <class C>
    const Entry* findFolded(std::basic_string_view<C> key, uint64_t hash) const;
    static bool intOf(const Entry* entry, int& out);
    static bool floatOf(const Entry* entry, float& out);
    static bool stringOf(const Entry* entry, std::wstring& out);
    static bool narrowStringOf(const Entry* entry, std::string& out);
    void load(const char* text, size_t length, bool fromFile, const char* name);
    // Adds an entry under an upper-cased key, or replaces the one there; false when it replaced.
    bool put(std::wstring_view key, Entry&& entry);
    void grow();
    std::wstring_view keyOf(size_t entry) const { return std::wstring_view(m_keys).substr(m_entries[entry].key, m_entries[entry].length); }

    // Layouts look up a few hundred keys each, many of them missing (tried in their own file,
    // then in the default one): an open-addressed table of (hash, entry) slots, a power of two
    // long and at most half full, over the entries in the order they were first given. The hash
    // folds ASCII case, so an ASCII key is looked up as it is written, without a copy.
    struct Slot {
        uint64_t hash = 0;
        uint32_t entry = 0; // the entry's place + 1; 0: empty
    };
    struct Stored {
        uint32_t key = 0, length = 0; // the upper-cased key's place in m_keys
        Entry entry;
    };
    std::vector<Stored> m_entries;
    std::wstring m_keys; // every key, one after another
    std::vector<Slot> m_slots;
    std::string m_source;
    std::string m_readError;
};

} // namespace QV
