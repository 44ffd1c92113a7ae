// The text-table singleton: three key->text maps behind one lock, the list of loaded files, the
// missing-key report, and the readers of the XML and ".bsf" forms. File reading and parsing run
// outside the lookup lock, so a language switch or a large load never stalls a lookup for more
// than the moment the finished maps are swapped in.
#include "engine/data/TextTable.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Path.h"
#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

using TextMap = std::unordered_map<std::wstring, std::wstring>;

// The path keeps tokens such as $LANGUAGE$ unexpanded, because a language switch expands it again
// for the new language. The key decides whether two names mean the same list entry.
struct LoadedFile {
    std::string path; // as the caller named it
    std::string key;  // upper-cased, separators normalised, ".xml"/".bsf" dropped
    int mode = 0;
};

} // namespace

// Code that needs both locks takes loadLock first and lock second; the other order could deadlock
// against a load in progress. loadLock may be held through file reading, lock only for short work
// in memory.
class qvTextTable {
public:
    mutable QV::CriticalSection lock; // the maps, the mode, the file list and the missing-key report
    std::mutex loadLock;              // one load or language switch at a time

    // The mode picks the map that new texts go into. Lookups ignore it and go through the maps in
    // index order.
    TextMap maps[QV_TEXT_MODE_COUNT];
    int mode = QV_TEXT_MODE_ORDINARY;
    // Atomic, so it can be read without the lookup lock. Once the table exists, only a language
    // switch changes it.
    std::atomic<int> language{QV_LANGUAGE_ENGLISH};
    // Kept in the order of first loading, which is also the order in which a language switch reads
    // the files again.
    std::vector<LoadedFile> files;

    // This list keeps the order of first lookup, while missingKeys tells quickly whether a key is
    // already in it. Both hold the same keys and must change together.
    std::vector<std::pair<std::wstring, std::wstring>> missing;
    std::unordered_set<std::wstring> missingKeys;
    size_t missingDropped = 0;
};

namespace {

std::mutex g_instanceLock;
// This pointer owns the table; g_table holds the same address so that qv_TextTable_Instance can
// read it without taking g_instanceLock.
std::unique_ptr<qvTextTable> g_instance;
std::atomic<qvTextTable*> g_table{nullptr};
// Kept outside the table, so the setting exists before the table is created and outlives it.
std::atomic<int> g_inputMethod{QV_INPUT_KEYBOARD_MOUSE};

constexpr uint8_t kBsfMagic[4] = {'B', 'S', 'F', 'T'};
constexpr uint16_t kBsfVersion = 1;
// Four bytes of magic, two of version and two of flags, then the entry count, body length and
// checksum at four bytes each: 4 + 2 + 2 + 4 + 4 + 4 = 20.
constexpr size_t kBsfHeaderBytes = 20;

// ---- names -------------------------------------------------------------------------------------

std::string withoutTableExtension(std::string_view path)
{
    if (qv_StrEndsWithNoCaseAscii(path, ".xml") || qv_StrEndsWithNoCaseAscii(path, ".bsf"))
        return std::string(path.substr(0, path.size() - 4));
    return std::string(path);
}

// Because the extension is dropped, "menu.xml" and "menu.bsf" share one key. Loading both leaves a
// single list entry, under the path that was given first.
std::string fileKey(std::string_view path)
{
    return qv_Path_Key(withoutTableExtension(path));
}

void replaceAll(std::string& text, std::string_view token, std::string_view value)
{
    // The search goes on behind the inserted value, so a value that contains the token is not
    // expanded again. The token must not be empty.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

// The table's own language, not the program's, names the files: a table switched to French
// loads the French files even before the rest of the program has switched.
std::string expandForLanguage(std::string_view path, int language)
{
    std::string out(path);
    std::string code = qv_LanguageCodeOf(language);
    std::string country = qv_LanguageCountryOf(language);
    replaceAll(out, "$LANGUAGE$", code);
    replaceAll(out, "$COUNTRY$", country);
    // With the code "fr" and the country "CA", $LOCALE$ becomes "fr-CA".
    replaceAll(out, "$LOCALE$", code + "-" + country);
    return out;
}

// ---- parsing -----------------------------------------------------------------------------------

class TableXmlReader : public QV::XMLHandler<std::wstring> {
public:
    // Entries are added as their elements close, so a parse that fails half-way has already added
    // some. qv_TextTable_ParseXml therefore hands in a list of its own.
    TableXmlReader(std::vector<qvTextEntry>& out) : m_out(out) {}

    void startElement(const std::wstring&, const std::wstring&, const std::wstring& name,
                      const QV::XMLAttributes<std::wstring>& attributes) override
    {
        // After the first error the reader ignores further elements, so that message is the one
        // kept, and the depth no longer has to be right.
        if (!m_error.empty()) return;
        ++m_depth;
        // Depth 1 is the root and depth 2 its Text elements. Anything deeper lies inside a Text,
        // because another element at depth 2 has already ended the reading.
        if (m_depth == 1) {
            if (name != L"TextTable") fail(name, "the root element must be TextTable");
            return;
        }
        if (m_depth == 2 && name == L"Text") {
            int index = attributes.getIndex(L"key");
            if (index < 0 || attributes.getValue(index).empty()) {
                fail(name, "a Text element needs a non-empty key attribute");
                return;
            }
            m_key = attributes.getValue(index);
            m_text.clear();
            m_inText = true;
            return;
        }
        fail(name, m_depth == 2 ? "unknown element (only Text may appear here)"
                                : "elements may not appear inside a Text");
    }

    void endElement(const std::wstring&, const std::wstring&, const std::wstring&) override
    {
        if (!m_error.empty()) return;
        if (m_depth == 2 && m_inText) {
            // The moves leave both strings in an unspecified state, hence the clearing below. A
            // Text without characters gives an entry with an empty text, which findText passes
            // over.
            m_out.push_back({std::move(m_key), std::move(m_text)});
            m_key.clear();
            m_text.clear();
            m_inText = false;
        }
        --m_depth;
    }

    void characters(const std::wstring& text) override
    {
        // A parser may deliver one text in several pieces, so they are joined. Characters between
        // the elements, such as line breaks, are dropped.
        if (m_error.empty() && m_inText) m_text += text;
    }

    void fatalError(const QV::XMLParseError& error) override
    {
        if (!m_error.empty()) return;
        m_error = "line " + std::to_string(error.line);
        if (!error.element.empty()) m_error += ", element " + error.element;
        m_error += ": " + error.message;
    }

    const std::string& Error() const { return m_error; }

private:
    void fail(const std::wstring& element, const char* why)
    {
        // The line is given as 0 when the parser supplies no locator.
        int line = Locator() ? Locator()->getLineNumber() : 0;
        m_error = "line " + std::to_string(line) + ", element " + qv_WStrToUtf8(element) + ": " + why;
    }

    std::vector<qvTextEntry>& m_out;
    std::string m_error;
    std::wstring m_key, m_text;
    int m_depth = 0;
    bool m_inText = false;
};

uint32_t readU32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a byte from 128 up shifted by 24 would not fit
    // an int. The low byte comes first on any host: 2C 01 00 00 is 300.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The result is always false, so a parser can give its reason and fail in one return statement. A
// caller that wants no reason passes null.
bool setError(std::string* error, std::string why)
{
    if (error) *error = std::move(why);
    return false;
}

// One length-prefixed UTF-16LE string of the body; the length is checked before it is used.
bool readBsfString(const uint8_t*& p, const uint8_t* end, std::wstring& out)
{
    if (size_t(end - p) < 4) return false;
    uint32_t units = readU32(p);
    p += 4;
    // Halving the bytes left, and not doubling the length, means a huge length cannot overflow the
    // test. With 7 bytes left, at most 3 units pass.
    if (units > size_t(end - p) / 2) return false;
    out = qv_Utf16LEToWStr(p, size_t(units) * 2);
    p += size_t(units) * 2;
    return true;
}

bool parseTable(const uint8_t* data, size_t size, const char* sourceName, std::vector<qvTextEntry>& out,
                std::string& error)
{
    // Tables handed over in memory come through here too, so the limit holds for them as well as
    // for files.
    if (size > QV_TEXT_MAX_FILE_BYTES) {
        error = "the file is larger than " + std::to_string(QV_TEXT_MAX_FILE_BYTES) + " bytes";
        return false;
    }
    // The leading bytes choose the form, not the file's extension.
    if (qv_TextTable_IsBsf(data, size)) return qv_TextTable_ParseBsf(data, size, out, &error);
    return qv_TextTable_ParseXml(reinterpret_cast<const char*>(data), size, sourceName, out, &error);
}

void reportBadFile(const char* name, const std::string& why)
{
    qv_Console_PrintLine("ERROR: text table '%s': %s", name, why.c_str());
    qv_ScriptLog_Printf("ERROR: text table '%s': %s", name, why.c_str());
}

// Reads and parses one listed file for the language -> 0, 20 (missing) or 30 (malformed).
int readTableFile(const std::string& path, int language, std::vector<qvTextEntry>& out)
{
    std::string name = expandForLanguage(path, language);
    std::string resolved, key, member;
    // A path that a search of the mounts handed out (a host path or an archive member) names
    // its file already; only data names go through the extension rule.
    if (qv_FileSystem_SplitArchivePath(name, key, member) || (!name.empty() && name[0] == '/')) {
        // A missing file is returned without a message, so a language that lacks one of the tables
        // does not fill the log. Files that exist but cannot be read or parsed are reported.
        if (!qv_File_Exists(name)) return QV_ERR_NOT_FOUND;
        resolved = name;
    } else if (!qv_FileSystem_ResolvePath(name, "#DATA", qvExtensionList{"XML", "xml", "bsf"}, resolved)) {
        return QV_ERR_NOT_FOUND;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(resolved, bytes, QV_TEXT_MAX_FILE_BYTES, why)) {
        reportBadFile(name.c_str(), why);
        return QV_ERR_NOT_FOUND;
    }
    if (!parseTable(bytes.data(), bytes.size(), name.c_str(), out, why)) {
        reportBadFile(name.c_str(), why);
        return QV_ERR_INVALID_PARAM;
    }
    return QV_OK;
}

void insertEntries(TextMap& map, std::vector<qvTextEntry>& entries)
{
    // A later entry replaces an earlier one with the same key, both within one file and against
    // what the map already held. The strings are moved out, so the entries are of no use
    // afterwards.
    for (qvTextEntry& entry : entries) map.insert_or_assign(std::move(entry.key), std::move(entry.text));
}

int clampMode(int mode)
{
    // This keeps table->mode usable as an index into maps wherever it is read.
    return (mode >= 0 && mode < QV_TEXT_MODE_COUNT) ? mode : QV_TEXT_MODE_ORDINARY;
}

// The first non-empty text of the key; null when none. Called under the table's lock.
const std::wstring* findText(const qvTextTable& table, std::wstring_view key)
{
    std::wstring owned(key);
    for (const TextMap& map : table.maps) {
        auto it = map.find(owned);
        // An empty text does not count as found. If the first map holds "" for a key and the
        // second holds "Start", the result is "Start". The pointer is good only while the caller
        // holds the lock.
        if (it != map.end() && !it->second.empty()) return &it->second;
    }
    return nullptr;
}

void rememberMissing(qvTextTable& table, std::wstring_view key, const std::wstring& bracketed)
{
    std::wstring owned(key);
    if (table.missingKeys.count(owned)) return;
    // Once the list is full, a new key is not entered in missingKeys either, so it is counted at
    // each lookup: three lookups of one such key add 3 to missingDropped.
    if (table.missing.size() >= QV_TEXT_MISSING_CAP) {
        ++table.missingDropped;
        return;
    }
    table.missingKeys.insert(owned);
    table.missing.emplace_back(std::move(owned), bracketed);
}

} // namespace

// ---- the singleton -----------------------------------------------------------------------------

qvTextTable* qv_TextTable_Create(int language)
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) {
        g_instance = std::make_unique<qvTextTable>();
        // A language of 0 or less means the program's current one, and a number outside the known
        // range falls back to English. When the table already exists the argument has no effect.
        int type = language > 0 ? language : qv_CurrentLanguage();
        g_instance->language.store(type >= 1 && type <= QV_LANGUAGE_LAST ? type : QV_LANGUAGE_ENGLISH);
        // The address is published last, so a thread that sees the table also sees its language
        // set.
        g_table.store(g_instance.get());
    }
    return g_instance.get();
}

void qv_TextTable_Destroy()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // Cleared before the table is freed, so later calls of qv_TextTable_Instance get null.
    // Pointers fetched earlier are not tracked, so their users must be finished before this call.
    g_table.store(nullptr);
    g_instance.reset();
}

qvTextTable* qv_TextTable_Instance()
{
    return g_table.load();
}

// ---- loading -----------------------------------------------------------------------------------

int qv_TextTable_SetMode(qvTextTable* table, int mode)
{
    if (!table) return QV_TEXT_MODE_ORDINARY;
    QV::CriticalSectionGuard guard(table->lock);
    // The former mode is returned so that a caller can load into another map and then put the mode
    // back.
    int previous = table->mode;
    table->mode = clampMode(mode);
    return previous;
}

int qv_TextTable_GetMode(const qvTextTable* table)
{
    if (!table) return QV_TEXT_MODE_ORDINARY;
    QV::CriticalSectionGuard guard(table->lock);
    return table->mode;
}

int qv_XML_LoadTable(qvTextTable* table, const char* path)
{
    if (!table || !path || !*path) return qv_Fail(QV_ERR_INVALID_PARAM);
    std::lock_guard<std::mutex> loading(table->loadLock);
    // The mode is read once, before the file, so a qv_TextTable_SetMode during the reading cannot
    // separate the map that is filled from the mode that is listed. The lookup lock is free again
    // while the file is read.
    int mode = qv_TextTable_GetMode(table);
    std::vector<qvTextEntry> entries;
    int result = readTableFile(path, table->language.load(), entries);
    // Nothing has been changed yet, so a failed load leaves the maps and the list as they were.
    if (result != QV_OK) return qv_Fail(result);

    QV::CriticalSectionGuard guard(table->lock);
    insertEntries(table->maps[mode], entries);
    std::string key = fileKey(path);
    for (LoadedFile& file : table->files) {
        if (file.key == key) {
            // A file loaded again keeps its place in the list and takes the mode of the latest
            // load. Texts it put into another mode's map before stay there.
            file.mode = mode;
            return QV_OK;
        }
    }
    table->files.push_back({path, std::move(key), mode});
    return QV_OK;
}

int qv_XML_LoadTable(const char* path)
{
    return qv_XML_LoadTable(qv_TextTable_Instance(), path);
}

// The texts go into the map of the mode current when parsing has finished. The buffer is not
// listed as a file, so a language switch drops its texts and cannot read them again.
int qv_TextTable_LoadBuffer(qvTextTable* table, const void* data, size_t size, const char* sourceName)
{
    if (!table || (!data && size)) return qv_Fail(QV_ERR_INVALID_PARAM);
    const char* name = sourceName ? sourceName : "(memory)";
    std::vector<qvTextEntry> entries;
    std::string why;
    if (!parseTable(static_cast<const uint8_t*>(data), size, name, entries, why)) {
        reportBadFile(name, why);
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    QV::CriticalSectionGuard guard(table->lock);
    insertEntries(table->maps[table->mode], entries);
    return QV_OK;
}

void qv_TextTable_AddText(qvTextTable* table, std::wstring_view key, std::wstring_view text)
{
    if (!table || key.empty()) return;
    QV::CriticalSectionGuard guard(table->lock);
    // This replaces a text already stored under the key in this mode. Like texts from a buffer, it
    // is gone after a language switch.
    table->maps[table->mode].insert_or_assign(std::wstring(key), std::wstring(text));
}

bool qv_TextTable_RemoveFile(qvTextTable* table, const char* path)
{
    if (!table || !path) return false;
    std::string key = fileKey(path);
    // Only the list entry goes. The file's texts stay in the maps until these are cleared or until
    // a language switch rebuilds them without the file.
    QV::CriticalSectionGuard guard(table->lock);
    for (auto it = table->files.begin(); it != table->files.end(); ++it) {
        if (it->key == key) {
            table->files.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> qv_TextTable_LoadedFiles(const qvTextTable* table)
{
    std::vector<std::string> out;
    if (!table) return out;
    QV::CriticalSectionGuard guard(table->lock);
    for (const LoadedFile& file : table->files) out.push_back(file.path);
    return out;
}

void qv_TextTable_ClearMap(qvTextTable* table, int mode)
{
    if (!table || mode < 0 || mode >= QV_TEXT_MODE_COUNT) return;
    QV::CriticalSectionGuard guard(table->lock);
    // The files of this mode stay listed, so the next language switch fills the map again.
    table->maps[mode].clear();
}

void qv_TextTable_Unload(qvTextTable* table)
{
    if (!table) return;
    // Waiting here lets a running load finish first; otherwise its texts could arrive just after
    // the clearing. The mode, the language and the missing-key report stay as they are.
    std::lock_guard<std::mutex> loading(table->loadLock);
    QV::CriticalSectionGuard guard(table->lock);
    for (TextMap& map : table->maps) map.clear();
    table->files.clear();
}

int qv_TextTable_SetLanguage(qvTextTable* table, int language)
{
    if (!table) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (language < 1 || language > QV_LANGUAGE_LAST) return qv_Fail(QV_ERR_PARAMETER_RANGE);
    std::lock_guard<std::mutex> loading(table->loadLock);

    std::vector<LoadedFile> files;
    {
        QV::CriticalSectionGuard guard(table->lock);
        // The list is copied so that the lookup lock is not held while the files are read.
        files = table->files;
    }
    TextMap fresh[QV_TEXT_MODE_COUNT];
    for (const LoadedFile& file : files) {
        std::vector<qvTextEntry> entries;
        // A file that fails in the new language is left out but stays listed, so a later switch
        // tries it again. The switch itself still succeeds. Where two files of one mode share a
        // key, the later one in the list wins.
        if (readTableFile(file.path, language, entries) == QV_OK) insertEntries(fresh[file.mode], entries);
    }

    QV::CriticalSectionGuard guard(table->lock);
    // After the swap fresh holds the old maps. It was declared before the guard, so it is
    // destroyed after the guard, and freeing the old texts does not hold up lookups.
    for (int i = 0; i < QV_TEXT_MODE_COUNT; ++i) table->maps[i].swap(fresh[i]);
    table->language.store(language);
    return QV_OK;
}

int qv_TextTable_GetLanguage(const qvTextTable* table)
{
    return table ? table->language.load() : QV_LANGUAGE_UNSET;
}

// ---- lookups -----------------------------------------------------------------------------------

std::wstring qv_TextTable_Find(qvTextTable* table, std::wstring_view key)
{
    // Without a table the result is an empty string, and no key is remembered.
    if (!table) return {};
    QV::CriticalSectionGuard guard(table->lock);
    // The text is copied while the lock is held, since another thread may replace or clear it as
    // soon as the lock is released.
    if (const std::wstring* text = findText(*table, key)) return *text;
    // An unknown key comes back in brackets, "MENU_OK" as "[MENU_OK]", so the gap shows wherever
    // the text is displayed.
    std::wstring bracketed = L"[";
    bracketed.append(key);
    bracketed += L']';
    rememberMissing(*table, key, bracketed);
    return bracketed;
}

std::wstring qv_TextTable_Find(std::wstring_view key)
{
    return qv_TextTable_Find(qv_TextTable_Instance(), key);
}

std::wstring qv_TextTable_Get(const wchar_t* key)
{
    return qv_TextTable_Find(qv_TextTable_Instance(), key ? std::wstring_view(key) : QV_TEXT_INVALID_KEY);
}

std::wstring qv_TextTable_Get(std::wstring_view key)
{
    return qv_TextTable_Find(qv_TextTable_Instance(), key);
}

std::wstring qv_TextTable_Get(std::wstring_view key, qvTextTable* table)
{
    return qv_TextTable_Find(table, key);
}

std::wstring qv_TextTable_GetNarrow(const char* key)
{
    if (!key) return qv_TextTable_Get(static_cast<const wchar_t*>(nullptr));
    // The temporary wide string lives until the whole return expression is done, so the view
    // remains valid throughout the lookup.
    return qv_TextTable_Get(std::wstring_view(qv_CharToWStr(key)));
}

bool qv_TextTable_Contains(std::wstring_view key)
{
    qvTextTable* table = qv_TextTable_Instance();
    if (!table) return false;
    QV::CriticalSectionGuard guard(table->lock);
    // Unlike qv_TextTable_Find, this does not add an unknown key to the report. A key that has
    // only empty texts counts as absent.
    return findText(*table, key) != nullptr;
}

bool qv_TextTable_Contains_2(std::wstring_view key)
{
    return qv_TextTable_Contains(key);
}

bool qv_TextTable_ContainsNarrow(const char* key)
{
    return key && qv_TextTable_Contains(qv_CharToWStr(key));
}

bool qv_TextTable_ContainsNarrowKey(const char* key)
{
    if (!key) return false;
    std::wstring wide = qv_CharToWStr(key);
    // Keys are compared exactly, so the upper-casing makes "menu_ok" find a text stored as
    // "MENU_OK", while one stored in lower case is not found this way.
    qv_WStrUpper(wide);
    return qv_TextTable_Contains(wide);
}

// ---- input-method variants -----------------------------------------------------------------------

const wchar_t* qv_InputSuffix(int inputKind)
{
    switch (inputKind) {
    case QV_INPUT_CONTROLLER: return L"_CONTROLLER";
    case QV_INPUT_TOUCHSCREEN: return L"_TOUCHSCREEN";
    // The current input method is stored unchecked, so an unknown number ends up here and is
    // treated as keyboard and mouse.
    default: return L"_KEYBMOUSE";
    }
}

// For "START" and the controller the key looked up is "START_CONTROLLER"; the plain key is not
// tried. True means only that a lookup was made: for an unknown variant, out receives the
// bracketed key.
bool qv_TextTable_GetForInput(std::wstring* out, std::wstring_view key, int inputKind)
{
    qvTextTable* table = qv_TextTable_Instance();
    if (!out || key.empty() || !table) return false;
    std::wstring variant(key);
    variant += qv_InputSuffix(inputKind);
    *out = qv_TextTable_Find(table, variant);
    return true;
}

void qv_SetCurrentInputMethod(int inputKind)
{
    g_inputMethod.store(inputKind);
}

int qv_GetCurrentInputMethod()
{
    return g_inputMethod.load();
}

std::wstring qv_WStrAppendInputSuffix(std::wstring_view key)
{
    std::wstring out(key);
    out += qv_InputSuffix(g_inputMethod.load());
    return out;
}

// ---- the missing-key report ----------------------------------------------------------------------

std::vector<std::pair<std::wstring, std::wstring>> qv_TextTable_MissingKeys(const qvTextTable* table)
{
    if (!table) return {};
    QV::CriticalSectionGuard guard(table->lock);
    return table->missing;
}

size_t qv_TextTable_MissingDropped(const qvTextTable* table)
{
    if (!table) return 0;
    QV::CriticalSectionGuard guard(table->lock);
    return table->missingDropped;
}

// ---- the file forms --------------------------------------------------------------------------------

bool qv_TextTable_ParseXml(const char* data, size_t size, const char* sourceName,
                           std::vector<qvTextEntry>& out, std::string* error)
{
    // Collecting in a separate list leaves out unchanged when the parse fails.
    std::vector<qvTextEntry> entries;
    TableXmlReader reader(entries);
    int result = XML2_Parse(data, size, reader, sourceName);
    // The reader's message comes first because it gives the line and the broken rule. Well-formed
    // XML that is no text table is noticed only by the reader.
    if (!reader.Error().empty()) return setError(error, reader.Error());
    if (result != QV_OK) return setError(error, "not a well-formed XML text table");
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return true;
}

bool qv_TextTable_IsBsf(const uint8_t* data, size_t size)
{
    return data && size >= sizeof kBsfMagic && std::memcmp(data, kBsfMagic, sizeof kBsfMagic) == 0;
}

bool qv_TextTable_ParseBsf(const uint8_t* data, size_t size, std::vector<qvTextEntry>& out, std::string* error)
{
    if (!qv_TextTable_IsBsf(data, size)) return setError(error, "not a .bsf text table");
    // This must come before the fields are read, and it keeps the subtraction below from wrapping
    // around.
    if (size < kBsfHeaderBytes) return setError(error, "truncated header");
    if (readU16(data + 4) != kBsfVersion) return setError(error, "unsupported .bsf version");
    if (readU16(data + 6) != 0) return setError(error, "unknown .bsf flags");
    uint32_t count = readU32(data + 8);
    uint32_t bodyBytes = readU32(data + 12);
    uint32_t checksum = readU32(data + 16);
    if (bodyBytes != size - kBsfHeaderBytes) return setError(error, "the body length does not match the file");
    const uint8_t* p = data + kBsfHeaderBytes;
    const uint8_t* end = data + size;
    if (uint32_t(crc32(0L, p, bodyBytes)) != checksum) return setError(error, "checksum mismatch");
    // Each entry takes at least its two 4-byte lengths and a one-unit key.
    if (count > bodyBytes / 10) return setError(error, "entry count larger than the body");

    std::vector<qvTextEntry> entries(count);
    for (qvTextEntry& entry : entries) {
        if (!readBsfString(p, end, entry.key) || !readBsfString(p, end, entry.text))
            return setError(error, "an entry runs past the end of the file");
        if (entry.key.empty()) return setError(error, "an entry has an empty key");
    }
    // The count and the body must agree exactly; spare bytes mean that one of them is wrong.
    if (p != end) return setError(error, "bytes left after the last entry");
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return true;
}

bool qv_TextTable_WriteBsf(const std::vector<qvTextEntry>& entries, std::vector<uint8_t>& out, std::string* error)
{
    if (entries.size() > UINT32_MAX) return setError(error, "too many entries");
    std::vector<uint8_t> body;
    std::vector<uint8_t> units;
    for (const qvTextEntry& entry : entries) {
        if (entry.key.empty()) return setError(error, "an entry has an empty key");
        for (const std::wstring* text : {&entry.key, &entry.text}) {
            units.clear();
            size_t count = qv_WStrToUtf16LE(*text, units);
            // readBsfString doubles this number to get bytes, so it must count UTF-16 units. The
            // key "A" with the text "Hi" takes 4 + 2 + 4 + 4 = 14 bytes.
            putU32(body, uint32_t(count));
            body.insert(body.end(), units.begin(), units.end());
        }
        if (body.size() > QV_TEXT_MAX_FILE_BYTES) return setError(error, "the table is too large");
    }
    // The output is first touched here, so a refused table leaves it as it was.
    out.clear();
    out.reserve(kBsfHeaderBytes + body.size());
    for (uint8_t byte : kBsfMagic) out.push_back(byte);
    putU16(out, kBsfVersion);
    putU16(out, 0);
    putU32(out, uint32_t(entries.size()));
    putU32(out, uint32_t(body.size()));
    // The checksum covers the body alone, as the parser expects. A table without entries has a
    // body length and checksum of 0 and is just the 20 header bytes, which qv_TextTable_ParseBsf
    // accepts.
    putU32(out, uint32_t(crc32(0L, body.data(), uInt(body.size()))));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}
