/*
 * Turns a CONFIG XML text into typed values and answers lookups that ignore the key's case.
 * Loading runs the XML parser over the text; for an accepted entry the reader upper-cases the key,
 * parses the value by its TYPE and hands both to put(). Key characters lie end to end in one
 * string, entries in a vector, and an open-addressed table of hashes points at the entries. A
 * lookup hashes the caller's key with ASCII case folded, so an ASCII key is found without building
 * a string, while other keys are upper-cased first. Getters return false and leave the output
 * alone when the key is absent or its kind does not convert.
 */
#include "engine/data/ConfigFile.h"

#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <charconv>
#include <cmath>
#include <cstring>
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
    // Tab to carriage return is codes 9 to 13, which takes in line feed, vertical tab and form
    // feed.
    if (c < 0x80)
        return c == L' ' || (c >= L'\t' && c <= L'\r');
    return std::iswspace(wint_t(c)) != 0;
}

// Narrow texts reach here only when they are ASCII throughout (see ConfigReader::entry).
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's characters: it is valid only while they are, so trimming
// a temporary string works only within the same expression.
template <class C>
std::basic_string_view<C> trimmed(std::basic_string_view<C> text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Template deduction does not convert a string to a view, so these overloads let whole strings be
// passed to the template above.
std::wstring_view trimmed(const std::wstring& text) { return trimmed(std::wstring_view(text)); }
std::string_view trimmed(const std::string& text) { return trimmed(std::string_view(text)); }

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

// An ASCII text is its own narrow form (no copy); false for a control character or DEL, as the
// wide form gives.
bool asciiOf(std::string_view text, std::string_view& out)
{
    // Where char is signed, a byte from 0x80 up is negative and fails the first test; where it is
    // unsigned, it fails the second.
    for (char c : text)
        if (c <= 0 || c > 0x7E)
            return false;
    out = text;
    return true;
}

// The whole trimmed text has to be the number: "12x" is refused because from_chars stops before
// the end, and a value too large for N comes back as an error. The output is written only on
// success.
template <class C, class N>
bool parseNumber(std::basic_string_view<C> value, N& out)
{
    // Narrow input stays a view; wide input needs a string to hold its narrowed copy.
    std::conditional_t<std::is_same_v<C, char>, std::string_view, std::string> text;
    if (!asciiOf(trimmed(value), text) || text.empty())
        return false;
    const char* p = text.data();
    const char* end = p + text.size();
    // from_chars takes no leading plus, so it is skipped here. In "+-5" it is left in place, which
    // makes from_chars refuse the text instead of reading -5; a lone "+" is refused the same way.
    if (*p == '+' && end - p > 1 && p[1] != '-')
        ++p;
    N parsed{};
    auto [stop, error] = std::from_chars(p, end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    // from_chars reads "inf" and "nan" as floating-point values, so these have to be turned away
    // separately.
    if constexpr (std::is_floating_point_v<N>) {
        if (!std::isfinite(parsed))
            return false;
    }
    out = parsed;
    return true;
}

template <class C>
int hexDigit(C c)
{
    if (c >= C('0') && c <= C('9'))
        return int(c - C('0'));
    if (c >= C('a') && c <= C('f'))
        return int(c - C('a')) + 10;
    if (c >= C('A') && c <= C('F'))
        return int(c - C('A')) + 10;
    return -1;
}

// "#RRGGBB", "#RRGGBBAA" or "R,G,B" / "R,G,B,A" with each part 0..255.
template <class C>
bool parseColour(std::basic_string_view<C> value, qvConfigColour& out)
{
    value = trimmed(value);
    // Alpha starts at 255, so the forms without an alpha part give an opaque colour.
    uint8_t parts[4] = {0, 0, 0, 255};
    if (!value.empty() && value.front() == C('#')) {
        value.remove_prefix(1);
        if (value.size() != 6 && value.size() != 8)
            return false;
        for (size_t i = 0; i < value.size(); i += 2) {
            int high = hexDigit(value[i]), low = hexDigit(value[i + 1]);
            if (high < 0 || low < 0)
                return false;
            // Two digits make one part: "#FF8000" gives 15 * 16 + 15 = 255, then 128 and 0, and
            // alpha keeps its 255.
            parts[i / 2] = uint8_t(high * 16 + low);
        }
    } else {
        size_t count = 0;
        while (true) {
            size_t comma = value.find(C(','));
            // Without a comma find gives npos, and substr then takes all that is left as the last
            // part.
            std::basic_string_view<C> part = value.substr(0, comma);
            int number = 0;
            // The count is tested before anything is stored, so a fifth part ends the parse and
            // does not write past the array. An empty part, as in "1,,3", fails in parseNumber.
            if (count == 4 || !parseNumber(part, number) || number < 0 || number > 255)
                return false;
            parts[count++] = uint8_t(number);
            if (comma == std::basic_string_view<C>::npos)
                break;
            value.remove_prefix(comma + 1);
        }
        if (count < 3)
            return false;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// Callers pass the word in both widths and the overload for the value's type picks the one it can
// compare, so the templates need no branch on the character type.
bool equalsNoCase(std::wstring_view value, const wchar_t* wide, const char*) { return qv_WStrEqualsNoCaseAscii(value, wide); }
bool equalsNoCase(std::string_view value, const wchar_t*, const char* narrow) { return qv_StrEqualsNoCaseAscii(value, narrow); }

struct Word {
    const wchar_t* wide;
    const char* narrow;
};

// Words match in either case. A number other than 0 and 1 is refused here, although GetBool reads
// an INTEGER entry of 2 as true.
template <class C>
bool parseBool(std::basic_string_view<C> value, bool& out)
{
    value = trimmed(value);
    for (const Word& word : {Word{L"TRUE", "TRUE"}, Word{L"YES", "YES"}, Word{L"ON", "ON"}, Word{L"1", "1"}})
        if (equalsNoCase(value, word.wide, word.narrow))
            return out = true, true;
    for (const Word& word : {Word{L"FALSE", "FALSE"}, Word{L"NO", "NO"}, Word{L"OFF", "OFF"}, Word{L"0", "0"}})
        if (equalsNoCase(value, word.wide, word.narrow))
            return out = false, true;
    return false;
}

// One accepted spelling of TYPE and the kind it selects; several spellings may share a kind.
// typeOf hands out pointers into the table below, which lives as long as the program.
struct TypeName {
    const wchar_t* name;
    const char* narrow;
    CConfigFile::Kind kind;
};
constexpr TypeName kTypeNames[] = {
    {L"INTEGER", "INTEGER", CConfigFile::Kind::Integer},
    {L"INT", "INT", CConfigFile::Kind::Integer},
    {L"FLOAT", "FLOAT", CConfigFile::Kind::Float},
    {L"PERCENTAGE", "PERCENTAGE", CConfigFile::Kind::Percentage},
    {L"PERCENT", "PERCENT", CConfigFile::Kind::Percentage},
    {L"STRING", "STRING", CConfigFile::Kind::String},
    {L"BOOL", "BOOL", CConfigFile::Kind::Bool},
    {L"COLOUR", "COLOUR", CConfigFile::Kind::Colour},
    {L"COLOR", "COLOR", CConfigFile::Kind::Colour},
};

bool isAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// An ASCII key trimmed and upper-cased straight into its wide form.
void upperAsciiKey(std::string_view key, std::wstring& upper)
{
    // The key must have passed isAscii: each byte becomes one wide character, with no UTF-8
    // decoding. Resizing reuses the storage the string already has.
    key = trimmed(key);
    upper.resize(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        upper[i] = wchar_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
}

} // namespace

// Reads <CONFIG><ENTRY KEY= TYPE= VALUE=/>...</CONFIG> into the file's map. The parser hands
// the attributes over as UTF-8: an ASCII key, type or value (nearly all of them) is read from it
// directly; anything else is widened first and read as wide text, so both give the same entry.
class ConfigReader final : public XMLHandler<std::string> {
public:
    explicit ConfigReader(CConfigFile& file) : m_file(file) {}

    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const XMLAttributes<std::string>& attributes) override
    {
        // The root is depth 1 and entries are depth 2; anything deeper is passed over without a
        // report. After a wrong root m_rootOk stays false, so its children are skipped while the
        // parse runs on, and load() picks the message up from RootError().
        ++m_depth;
        if (m_depth == 1) {
            m_rootOk = qName == "CONFIG";
            if (!m_rootOk) {
                m_rootError = "the root element is <" + qName + ">, not <CONFIG>";
                report("ERROR", m_rootError + ": no entries read");
            }
        } else if (m_rootOk && m_depth == 2) {
            if (qName == "ENTRY")
                entry(attributes);
            else
                report("WARNING", "unknown element <" + qName + "> ignored");
        }
    }

    // Balances the count made in startElement, so that the next sibling is again seen at depth 2.
    void endElement(const std::string&, const std::string&, const std::string&) override { --m_depth; }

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

    // Both branches give a trimmed, upper-cased key, the form put() and the lookups rely on. In
    // the second, the view points into a temporary that lasts until upperKey has made its copy.
    static void keyOf(const std::string& text, std::wstring& key)
    {
        if (isAscii(text))
            upperAsciiKey(text, key);
        else
            key = upperKey(trimmed(qv_Utf8ToWStr(text)));
    }

    // Null for an unknown type. Text beyond ASCII is still compared in wide form, since what lies
    // outside ASCII may be only spaces that trimming removes.
    static const TypeName* typeOf(const std::string& text)
    {
        const bool ascii = isAscii(text);
        const std::wstring wide = ascii ? std::wstring() : qv_Utf8ToWStr(text);
        for (const auto& candidate : kTypeNames)
            if (ascii ? qv_StrEqualsNoCaseAscii(trimmed(text), candidate.narrow)
                      : qv_WStrEqualsNoCaseAscii(trimmed(wide), candidate.name))
                return &candidate;
        return nullptr;
    }

    void entry(const XMLAttributes<std::string>& attributes)
    {
        // The names made once, not for every entry.
        static const std::string keyName = "KEY", typeName = "TYPE", valueName = "VALUE";
        const int keyAt = attributes.getIndex(keyName);
        const int typeAt = attributes.getIndex(typeName);
        const int valueAt = attributes.getIndex(valueName);
        std::wstring& key = m_key;
        // The string still holds the previous entry's key; without this an ENTRY lacking KEY would
        // overwrite that entry.
        key.clear();
        if (keyAt >= 0)
            keyOf(attributes.getValue(keyAt), key);
        // A KEY made only of spaces is empty after trimming and ends here too.
        if (key.empty()) {
            report("WARNING", "ENTRY without a KEY ignored");
            return;
        }
        // Only a report needs the key's text.
        const auto keyText = [&key] { return qv_WStrToUtf8(key); };
        if (typeAt < 0 || valueAt < 0) {
            report("WARNING", "entry '" + keyText() + "' needs both TYPE and VALUE: ignored");
            return;
        }
        const TypeName* type = typeOf(attributes.getValue(typeAt));
        if (!type) {
            report("WARNING", "entry '" + keyText() + "' has an unknown TYPE: ignored");
            return;
        }
        CConfigFile::Entry value;
        value.kind = type->kind;
        const std::string& text = attributes.getValue(valueAt);
        // The widened text is a temporary that lives to the end of this statement, which is enough
        // because parseValue copies what it keeps.
        const bool parsed = isAscii(text) ? parseValue(std::string_view(text), value)
                                          : parseValue(std::wstring_view(qv_Utf8ToWStr(text)), value);
        if (!parsed) {
            report("WARNING", "entry '" + keyText() + "' has a VALUE that is not of its TYPE: ignored");
            return;
        }
        // False from put() means the key was already there and its value has been replaced.
        if (!m_file.put(key, std::move(value)))
            report("WARNING", "key '" + keyText() + "' given again: the later entry is used");
    }

    // The kind must be set before the call, as it chooses the parser and the field that is filled.
    // On false the caller drops the entry.
    template <class C>
    static bool parseValue(std::basic_string_view<C> text, CConfigFile::Entry& value)
    {
        switch (value.kind) {
        case CConfigFile::Kind::Integer:
            return parseNumber(text, value.integer);
        case CConfigFile::Kind::Float:
            return parseNumber(text, value.number);
        case CConfigFile::Kind::Percentage: {
            // Trimmed before the sign is looked for, and parseNumber trims again: "50 % " becomes
            // "50 %", then "50 ", then 50. The sign is optional and the number is stored as
            // written, not as a fraction.
            std::basic_string_view<C> number = trimmed(text);
            if (!number.empty() && number.back() == C('%'))
                number.remove_suffix(1);
            return parseNumber(number, value.number);
        }
        case CConfigFile::Kind::String:
            // Strings are kept with their outer spaces. Copying character by character widens
            // narrow text correctly because only ASCII comes in that way.
            value.text.assign(text.begin(), text.end());
            return true;
        case CConfigFile::Kind::Bool:
            return parseBool(text, value.flag);
        case CConfigFile::Kind::Colour:
            return parseColour(text, value.colour);
        }
        return false;
    }

    CConfigFile& m_file;
    std::wstring m_key; // the entry's key, its storage kept from entry to entry
    int m_depth = 0;
    bool m_rootOk = false;
    std::string m_rootError;
};

// The path serves as both the text and the name; with fromFile set, load() opens it as a file and
// ignores the length.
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
    if (!fromFile && text) {
        // An entry takes some 40 characters or more: room for that many, so that reading a text
        // seldom grows the tables.
        const size_t entries = length / 40 + 8;
        m_entries.reserve(entries);
        m_keys.reserve(entries * 24);
        // The slot count has to be a power of two, since probing masks with size - 1. For 4000
        // characters the estimate is 108 entries, so 216 slots are wanted and the loop goes 64,
        // 128, 256.
        size_t slots = 64;
        while (slots < entries * 2)
            slots *= 2;
        m_slots.resize(slots);
    }
    ConfigReader reader(*this);
    int result = fromFile ? XML2_Load(text, reader) : XML2_Parse(text, length, reader, m_source.c_str());
    // A well-formed text with the wrong root also ends here, with no entries and the root message
    // as its error; otherwise the error is empty.
    if (result == QV_OK) {
        m_readError = reader.RootError();
        return;
    }
    // Half a file is worse than none: a caller would mix values from it with its defaults.
    m_entries.clear();
    // The three tables are cleared together: slots index the entries, and entries hold offsets
    // into the keys. Lookups take an empty slot table to mean that nothing is stored.
    m_keys.clear();
    m_slots.clear();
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

// Replaces an entry of whatever kind under this key, or adds one. put() compares keys exactly, so
// the key is upper-cased here; unlike a KEY read from XML, it is not trimmed.
void CConfigFile::SetFloat(std::wstring_view key, float value)
{
    Entry entry;
    entry.kind = Kind::Float;
    entry.number = value;
    put(upperKey(key), std::move(entry));
}

namespace {

constexpr uint64_t HASH_START = 14695981039346656037ull;
constexpr uint64_t HASH_STEP = 1099511628211ull;

wchar_t foldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c; }

uint32_t unit(wchar_t c) { return uint32_t(c); }
// Going through unsigned char keeps byte 0xE9 as 0xE9; a signed char would widen to 0xFFFFFFE9.
uint32_t unit(char c) { return uint32_t(static_cast<unsigned char>(c)); }

// FNV-1a over the characters eight at a time, each taken as one byte with bit 0x20 cleared (so
// that an ASCII letter hashes the same in either case); ascii tells whether the key is ASCII
// throughout (only then is folding its case the same as upper-casing it). An ASCII key hashes
// the same narrow or wide; a wider character is cut to a byte, which only adds collisions.
template <class C>
uint64_t keyHash(std::basic_string_view<C> key, bool& ascii)
{
    // Clearing the bit also merges some characters that are not letters, such as '[' and '{'. An
    // equal hash is therefore only a hint, and the keys themselves are compared afterwards.
    constexpr uint64_t FOLD = ~0x2020202020202020ull;
    // The length goes in because a space folds to zero, the same as the padding of a short last
    // word: "AB" and "AB " would otherwise hash alike.
    uint64_t h = HASH_START ^ key.size();
    uint64_t seen = 0;
    const size_t n = key.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        if constexpr (sizeof(C) == 1) {
            // On a little-endian machine this puts the first character in the lowest byte, as the
            // shifts in the wide branch do; the equal hashes for narrow and wide keys depend on
            // that layout.
            std::memcpy(&word, key.data() + i, 8);
            seen |= word;
        } else {
            for (size_t k = 0; k < 8; ++k) {
                const uint32_t c = unit(key[i + k]);
                seen |= c;
                word |= uint64_t(c & 0xFF) << (8 * k);
            }
        }
        h = (h ^ (word & FOLD)) * HASH_STEP;
    }
    // The last one to seven characters, padded with zeros: a key of ten makes one full word and
    // one holding two.
    if (i < n) {
        uint64_t word = 0;
        for (size_t k = 0; i + k < n; ++k) {
            const uint32_t c = unit(key[i + k]);
            seen |= c;
            word |= uint64_t(c & 0xFF) << (8 * k);
        }
        h = (h ^ (word & FOLD)) * HASH_STEP;
    }
    // seen collects the bits of all the characters. Narrow words carry eight bytes, so each byte's
    // top bit is tested; wide characters were merged one over another, so a single comparison
    // does.
    ascii = sizeof(C) == 1 ? (seen & 0x8080808080808080ull) == 0 : seen < 0x80;
    // Slots are picked by the low bits, so the high bits are mixed down into them.
    return h ^ (h >> 29);
}

// The stored key is upper-cased: a key matches it with its ASCII case folded.
template <class C>
bool sameKey(std::wstring_view stored, std::basic_string_view<C> key)
{
    if (stored.size() != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (stored[i] != foldAscii(wchar_t(unit(key[i]))))
            return false;
    return true;
}

} // namespace

// Doubles the table, starting at 64, and places the used slots again by their stored hashes. The
// keys need not be read or compared, since they are already distinct, and the entries do not move.
void CConfigFile::grow()
{
    std::vector<Slot> slots(m_slots.empty() ? 64 : m_slots.size() * 2);
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.entry == 0)
            continue;
        size_t at = size_t(slot.hash) & mask;
        while (slots[at].entry != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots = std::move(slots);
}

// Adds an entry and returns true, or replaces the value under an equal key and returns false. The
// key must already be upper-cased, or lookups will not match it.
bool CConfigFile::put(std::wstring_view key, Entry&& entry)
{
    // Keeps the table at most half full, so a probe always meets a free slot and stops. With 64
    // slots the 33rd entry makes it 128. This must come before the mask is taken, as growing
    // changes it.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    bool ascii = true;
    const uint64_t hash = keyHash(key, ascii);
    const size_t mask = m_slots.size() - 1;
    size_t at = size_t(hash) & mask;
    for (; m_slots[at].entry != 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && keyOf(slot.entry - 1) == key) {
            // Only the value changes; the key's characters and its slot stay as they are.
            m_entries[slot.entry - 1].entry = std::move(entry);
            return false;
        }
    }
    Stored stored;
    // The key is kept as an offset and a length, because appending to m_keys may move its storage
    // and would break a pointer.
    stored.key = uint32_t(m_keys.size());
    stored.length = uint32_t(key.size());
    stored.entry = std::move(entry);
    m_keys.append(key);
    m_entries.push_back(std::move(stored));
    // The size after push_back is the index plus one, which leaves 0 to mark a free slot; readers
    // subtract the one again.
    m_slots[at] = Slot{hash, uint32_t(m_entries.size())};
    return true;
}

template <class C>
const CConfigFile::Entry* CConfigFile::findFolded(std::basic_string_view<C> key, uint64_t hash) const
{
    // Callers check that the table is not empty, since the mask would be meaningless without
    // slots. The pointer returned leads into m_entries, so a later put() can invalidate it.
    const size_t mask = m_slots.size() - 1;
    for (size_t at = size_t(hash) & mask; m_slots[at].entry != 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && sameKey(keyOf(slot.entry - 1), key))
            return &m_entries[slot.entry - 1].entry;
    }
    return nullptr;
}

const CConfigFile::Entry* CConfigFile::findNarrow(std::string_view key) const
{
    if (m_slots.empty())
        return nullptr;
    bool ascii = true;
    const uint64_t hash = keyHash(key, ascii);
    // Folding ASCII case is not enough for a key beyond ASCII, so that one is widened and takes
    // the path through find().
    return ascii ? findFolded(key, hash) : find(qv_Utf8ToWStr(key));
}

const CConfigFile::Entry* CConfigFile::find(std::wstring_view key) const
{
    if (m_slots.empty())
        return nullptr;
    bool ascii = true;
    const uint64_t hash = keyHash(key, ascii);
    if (ascii)
        return findFolded(key, hash);
    // The upper-cased key is hashed afresh, because put() hashed the stored key in that form and
    // only the same form leads to the same slot.
    const std::wstring upper = upperKey(key);
    return findFolded(std::wstring_view(upper), keyHash(std::wstring_view(upper), ascii));
}

bool CConfigFile::GetInt(std::wstring_view key, int& out) const { return intOf(find(key), out); }

bool CConfigFile::intOf(const Entry* entry, int& out)
{
    if (!entry)
        return false;
    switch (entry->kind) {
    case Kind::Integer:
        out = entry->integer;
        return true;
    case Kind::Float: {
        float whole = std::trunc(entry->number);
        // 2147483648 is exact as a float while 2147483647 is not, hence the strict upper bound.
        // The negated form also turns away NaN, and converting a value outside int's range would
        // be undefined.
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
        // Alpha takes the top byte, then red, green and blue: "#FF8000" gives 0xFFFF8000, which is
        // -32768 as an int. The parts are widened to unsigned first so that the shift into the top
        // bit is well defined.
        out = int(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
        return true;
    }
    case Kind::Percentage:
    case Kind::String:
        return false;
    }
    return false;
}

bool CConfigFile::GetFloat(std::wstring_view key, float& out) const { return floatOf(find(key), out); }

bool CConfigFile::floatOf(const Entry* entry, float& out)
{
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
        // Gives the fraction: an entry of 75% reads as 0.75 here and as 75 through GetPercent.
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

// Accepts an INTEGER entry as well, with any value but 0 counting as true; a FLOAT entry is
// refused.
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

bool CConfigFile::GetString(std::wstring_view key, std::wstring& out) const { return stringOf(find(key), out); }

// Only STRING entries qualify; numbers, bools and colours are not turned into text.
bool CConfigFile::stringOf(const Entry* entry, std::wstring& out)
{
    if (!entry || entry->kind != Kind::String)
        return false;
    out = entry->text;
    return true;
}

bool CConfigFile::GetStringNarrow(std::wstring_view key, std::string& out) const { return narrowStringOf(find(key), out); }

bool CConfigFile::narrowStringOf(const Entry* entry, std::string& out)
{
    if (!entry || entry->kind != Kind::String)
        return false;
    out = qv_WStrToUtf8(entry->text);
    return true;
}

// The getters by narrow key share their conversions with the wide ones, so both read an entry
// alike and differ only in how the key is looked up.
bool CConfigFile::GetIntByNarrowKey(std::string_view key, int& out) const { return intOf(findNarrow(key), out); }

bool CConfigFile::GetFloatByNarrowKey(std::string_view key, float& out) const
{
    return floatOf(findNarrow(key), out);
}

bool CConfigFile::GetStringByNarrowKey(std::string_view key, std::string& out) const
{
    return narrowStringOf(findNarrow(key), out);
}

bool CConfigFile::GetWStringByNarrowKey(std::string_view key, std::wstring& out) const
{
    return stringOf(findNarrow(key), out);
}

} // namespace QV
