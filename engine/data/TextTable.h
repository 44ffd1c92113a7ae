// Localised text tables: the process-wide map from upper-case text keys ("UI_DEFAULT_DECK_NAME")
// to the display text of the current language, loaded from XML tables or their compiled ".bsf"
// form (docs/formats/text-table.md). The one table is made by qv_TextTable_Create at start-up
// and reached through qv_TextTable_Instance; every call below that takes no table uses it.
// The table holds three maps - ordinary texts, resident texts and card texts - and a mode that
// selects which one receives the texts of the next load. Lookups search the three in that order;
// an entry whose text is empty counts as missing, and a missing key reads "[" + key + "]".
// Every loaded file is remembered, so a language switch clears the maps and loads the files
// again for the new language ("$LANGUAGE$", "$COUNTRY$" and "$LOCALE$" in a file name take the
// table's language). Texts are returned by value: a text shown in a message box stays valid
// however often the language changes afterwards. All calls are thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class qvTextTable;

// The map that receives new texts.
enum qvTextTableMode : int {
    QV_TEXT_MODE_ORDINARY = 0, // menu and game texts
    QV_TEXT_MODE_RESIDENT = 1, // texts kept for the whole run
    QV_TEXT_MODE_CARDS = 2,    // card texts, emptied and refilled per duel
    QV_TEXT_MODE_COUNT = 3,
};

// The key whose text a lookup with a null key returns.
constexpr const wchar_t* QV_TEXT_INVALID_KEY = L"Undefined string *** invalid pointer ***";
// Distinct missing keys remembered for the front-end report; later ones are counted, not kept.
constexpr size_t QV_TEXT_MISSING_CAP = 4096;
// A text-table file larger than this is refused.
constexpr size_t QV_TEXT_MAX_FILE_BYTES = 64u << 20;

// One key and its text, as a table file holds them.
struct qvTextEntry {
    std::wstring key;
    std::wstring text;
};

// ---- the singleton -----------------------------------------------------------------------------
// Makes the table (once; a second call gives the same table) for the given language type, 0 for
// the program's current language. qv_TextTable_Destroy frees it at shut-down.
qvTextTable* qv_TextTable_Create(int language = 0);
void qv_TextTable_Destroy();
// The table, or null before qv_TextTable_Create and after qv_TextTable_Destroy.
qvTextTable* qv_TextTable_Instance();

// ---- loading -------------------------------------------------------------------------------------
// Selects the map that the following loads and additions fill; the previous mode is returned.
int qv_TextTable_SetMode(qvTextTable* table, int mode);
int qv_TextTable_GetMode(const qvTextTable* table);

// Loads a table file into the selected map and adds it to the list of loaded files. A name
// ending in ".xml" or ".bsf" (any case) loses that extension; then name + ".XML", name + ".xml"
// and name + ".bsf" are tried in that order, and last the name as given when it carries some
// other extension. A path that qv_FileSystem_FindFiles or another search handed out (a host path
// or an archive member's path) is read as it stands. The form is told by the file's first bytes,
// not by its name. A later text
// replaces an earlier one with the same key in the same map. A file that is missing gives 20;
// a malformed one is reported on the console and in the script log with its name, adds nothing
// and gives 30. -> 0 on success.
int qv_XML_LoadTable(qvTextTable* table, const char* path);
int qv_XML_LoadTable(const char* path);
// Loads a table held in memory into the selected map (not added to the file list). -> 0 or 30.
int qv_TextTable_LoadBuffer(qvTextTable* table, const void* data, size_t size, const char* sourceName);
// Adds or replaces one text in the selected map.
void qv_TextTable_AddText(qvTextTable* table, std::wstring_view key, std::wstring_view text);

// Takes a file off the list of loaded files (compared as qv_XML_LoadTable names it, without
// regard to case or a ".xml"/".bsf" extension); its texts stay. False when it was not listed.
bool qv_TextTable_RemoveFile(qvTextTable* table, const char* path);
// The loaded files, in the order they were first loaded.
std::vector<std::string> qv_TextTable_LoadedFiles(const qvTextTable* table);
// Empties one map (the files stay listed).
void qv_TextTable_ClearMap(qvTextTable* table, int mode);
// Empties all three maps and the file list.
void qv_TextTable_Unload(qvTextTable* table);

// Switches the table to another language type (1..12): the maps are cleared and every listed
// file is loaded again into the map it was loaded into. Lookups made meanwhile see the old texts
// until the new ones are complete. A file missing in the new language stays listed (switching
// back finds it again). -> 0, or 21 for a type outside 1..12.
int qv_TextTable_SetLanguage(qvTextTable* table, int language);
int qv_TextTable_GetLanguage(const qvTextTable* table);

// ---- lookups -------------------------------------------------------------------------------------
// The text of a key: the first map of the three that holds it with a non-empty text, else
// "[" + key + "]", which is remembered in the missing-key list. An empty string without a table.
std::wstring qv_TextTable_Find(qvTextTable* table, std::wstring_view key);
std::wstring qv_TextTable_Find(std::wstring_view key);
// As Find; a null key looks up QV_TEXT_INVALID_KEY, so a table without that key answers
// "[Undefined string *** invalid pointer ***]".
std::wstring qv_TextTable_Get(const wchar_t* key);
std::wstring qv_TextTable_Get(std::wstring_view key);
std::wstring qv_TextTable_Get(std::wstring_view key, qvTextTable* table);
// The key widened byte by byte (Latin-1), then Get. A null key is a null wide key.
std::wstring qv_TextTable_GetNarrow(const char* key);

// Whether any map holds the key with a non-empty text (the same test Find makes, so Contains
// answers whether Find would give a text rather than the bracketed key). False without a table.
bool qv_TextTable_Contains(std::wstring_view key);
bool qv_TextTable_Contains_2(std::wstring_view key);
bool qv_TextTable_ContainsNarrow(const char* key);
// The narrow key widened and upper-cased.
bool qv_TextTable_ContainsNarrowKey(const char* key);

// ---- input-method variants -----------------------------------------------------------------------
// Input kinds: 1 a controller, 5 a touch screen, any other keyboard and mouse.
enum qvInputKind : int {
    QV_INPUT_KEYBOARD_MOUSE = 0,
    QV_INPUT_CONTROLLER = 1,
    QV_INPUT_TOUCHSCREEN = 5,
};
// "_CONTROLLER", "_TOUCHSCREEN" or "_KEYBMOUSE".
const wchar_t* qv_InputSuffix(int inputKind);
// *out becomes the text of key + the kind's suffix (bracketed when that variant is missing).
// False, and nothing done, when out is null, the key is empty or no table exists.
bool qv_TextTable_GetForInput(std::wstring* out, std::wstring_view key, int inputKind);
// The input method the player is using now (set by the input layer; keyboard and mouse at first).
void qv_SetCurrentInputMethod(int inputKind);
int qv_GetCurrentInputMethod();
// A copy of key with the suffix of the current input method.
std::wstring qv_WStrAppendInputSuffix(std::wstring_view key);

// ---- the missing-key report ------------------------------------------------------------------------
// Every distinct missing key with its bracketed text, in the order first asked for (at most
// QV_TEXT_MISSING_CAP, so keys that come from data or the network cannot grow it without end),
// and how many lookups of further missing keys found the list full.
std::vector<std::pair<std::wstring, std::wstring>> qv_TextTable_MissingKeys(const qvTextTable* table);
size_t qv_TextTable_MissingDropped(const qvTextTable* table);

// ---- the file forms --------------------------------------------------------------------------------
// Parses an XML table. False with a reason (source, line, element) in *error when malformed;
// entries stay in file order, duplicates included.
bool qv_TextTable_ParseXml(const char* data, size_t size, const char* sourceName,
                           std::vector<qvTextEntry>& out, std::string* error);
// Parses a ".bsf" image; every length is checked against the bytes that remain and the body
// checksum must match. False with a reason when it is truncated, corrupt or not a ".bsf".
bool qv_TextTable_ParseBsf(const uint8_t* data, size_t size, std::vector<qvTextEntry>& out,
                           std::string* error);
// The ".bsf" image of the entries. False when a key is empty or a text is too long to store.
bool qv_TextTable_WriteBsf(const std::vector<qvTextEntry>& entries, std::vector<uint8_t>& out,
                           std::string* error);
// Whether the bytes start as a ".bsf" image.
bool qv_TextTable_IsBsf(const uint8_t* data, size_t size);
