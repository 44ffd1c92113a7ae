/*
 * Finds content packs in the root folder, reads their headers, mounts the folders and archives
 * those headers list, and shows the resulting packs to scripts. The work has two halves: Scan only
 * reads and returns a ScanResult, so it can run on a worker thread, while Apply swaps the mounts
 * and the pack list on the calling thread. Enumerate runs both in one call. StartEnumeration runs
 * Scan in the background, and a later CloseEnumerationThread joins the worker and applies what it
 * left in m_threadResult. The script classes at the end read the list that Apply built.
 */
#include "game/content/ContentManager.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Path.h"
#include "engine/data/Wad.h"
#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Set by the constructor and cleared by the destructor. With two managers alive, Instance returns
// the one built last.
std::atomic<ContentManager*> g_instance{nullptr};

constexpr size_t kNameMax = 127; // names pass through 128-byte buffers

std::string Upper(std::string text)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 127 become where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The prefix must be given in capitals, since only the name is raised before comparing:
// "data_dlc_07" matches "DATA_DLC_", but no name would match "data_dlc_".
bool MatchesPrefix(const std::string& name, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return name.size() >= n && Upper(name.substr(0, n)) == prefix;
}

// A decimal integer after leading white space; 0 when the text does not start with one.
int32_t Number(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    int32_t value = 0;
    // from_chars skips no white space and takes no plus sign, and it leaves value untouched on
    // failure. So " 12abc" gives 12, while "+5" and a number too large for 32 bits both give 0.
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

struct KindElement {
    const char* name;
    uint32_t word1;
    uint32_t word2;
};
// The words of a matching row are ORed into the pack's two flag words, so a header naming several
// kinds collects all their bits. RELOAD_ALL_CONTENT is the one row that passes anything but a
// literal 0 for the second word.
const KindElement kKinds[] = {
    {"DECK_CONTENT", ContentKind::DECK, 0},
    {"CAMPAIGN_CONTENT", ContentKind::CAMPAIGN, 0},
    {"GLOSSARY_CONTENT", ContentKind::GLOSSARY, 0},
    {"UNLOCK_CONTENT", ContentKind::UNLOCK, 0},
    {"PLAYFIELD_CONTENT", ContentKind::PLAYFIELD, 0},
    {"BACKGROUND_CONTENT", ContentKind::BACKGROUND, 0},
    {"AVATAR_CONTENT", ContentKind::AVATAR, 0},
    {"FOIL_CONTENT", ContentKind::FOIL, 0},
    {"LOADING_SCREEN_CONTENT", ContentKind::LOADING_SCREEN, 0},
    {"FONT_CONTENT", ContentKind::FONT, 0},
    {"RELOAD_ALL_CONTENT", ContentKind::ALL, ContentKind::RELOAD_ALL_WORD2},
};

// The position is the language index handed to HeaderReader, so the order must match
// qv_TextLanguageIndex: index 3 looks for a GERMAN element.
const char* const kLanguages[7] = {"ENGLISH", "FRENCH", "ITALIAN", "GERMAN", "SPANISH", "JAPANESE", "KOREAN"};

// The header reader: the pack element, then one section at a time.
class HeaderReader : public QV::XMLHandler<std::string> {
public:
    HeaderReader(ContentPack& pack, int languageIndex) : m_pack(pack), m_language(languageIndex) {}

    // A small state machine: m_section says which element the parser is inside, and a name only
    // counts in its own section. DECK_CONTENT outside CONTENTFLAGS is ignored, for example.
    // Elements unknown to the current section change nothing, so headers may carry other data.
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        const std::string name = Upper(qName);
        switch (m_section) {
        case Section::OUTSIDE:
            if (name == "CONTENTPACK") {
                m_section = Section::PACK;
                for (int i = 0; i < attributes.getLength(); ++i) {
                    const std::string key = Upper(attributes.getQName(i));
                    if (key == "UID") {
                        m_pack.id = Number(attributes.getValue(i));
                        // Records that the attribute was present, whatever its value; ReadHeader
                        // turns a missing UID into id -1.
                        m_hasId = true;
                    } else if (key == "DECK_UID") {
                        m_pack.deckId = Number(attributes.getValue(i));
                    }
                }
            }
            break;
        case Section::PACK:
            if (name == "LOCALISEDNAME") m_section = Section::NAMES, m_sectionTag = name;
            else if (name == "CONTENTFLAGS") m_section = Section::FLAGS, m_sectionTag = name;
            else if (name == "PD_SECTION") m_section = Section::MATCHMAKING, m_sectionTag = name;
            break;
        case Section::NAMES:
            // An index outside 0..6 falls back to ENGLISH. A valid language whose element is
            // absent does not: the name then stays empty and Scan fills in the folder or file
            // name.
            if (name == kLanguages[m_language >= 0 && m_language < 7 ? m_language : 0]) {
                for (int i = 0; i < attributes.getLength(); ++i)
                    if (Upper(attributes.getQName(i)) == "STRING" && !attributes.getValue(i).empty())
                        m_pack.name = qv_Utf8ToWStr(attributes.getValue(i));
            }
            break;
        case Section::FLAGS:
            for (const KindElement& kind : kKinds)
                if (name == kind.name) {
                    m_pack.contentFlags[0] |= kind.word1;
                    m_pack.contentFlags[1] |= kind.word2;
                }
            break;
        case Section::MATCHMAKING:
            // The element's presence alone writes 0 and its attributes are not read. GetPackMask
            // takes only packs whose value is 1, so such a pack adds neither its own id nor its
            // HAS_INFO_FOR ids.
            if (name == "CAN_MATCHMAKE") m_pack.canMatchmake = 0;
            if (name == "HAS_INFO_FOR")
                for (int i = 0; i < attributes.getLength(); ++i)
                    if (Upper(attributes.getQName(i)) == "PACKAGE_ID") m_pack.hasInfoFor.push_back(Number(attributes.getValue(i)));
            break;
        }
    }

    // Only the tag that opened a section closes it, so the end of an inner element such as ENGLISH
    // leaves the reader in NAMES. Closing a section returns to PACK, where the next one can begin.
    void endElement(const std::string&, const std::string&, const std::string& qName) override
    {
        const std::string name = Upper(qName);
        if (m_section == Section::PACK && name == "CONTENTPACK") m_section = Section::OUTSIDE;
        else if (m_section != Section::OUTSIDE && m_section != Section::PACK && name == m_sectionTag)
            m_section = Section::PACK;
    }

    bool HasId() const { return m_hasId; }

private:
    enum class Section { OUTSIDE,
                         PACK,
                         NAMES,
                         FLAGS,
                         MATCHMAKING };
    ContentPack& m_pack;
    int m_language;
    Section m_section = Section::OUTSIDE;
    // Upper-case name of the element that opened the current section; meaningful only while
    // m_section is NAMES, FLAGS or MATCHMAKING.
    std::string m_sectionTag;
    bool m_hasId = false;
};

// False only when the file cannot be opened; an empty file gives true and an empty text. Binary
// mode hands the bytes to the XML parser unchanged.
bool ReadFileText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

} // namespace

ContentManager::ContentManager(std::string root) : m_root(std::move(root)) { g_instance.store(this); }

ContentManager::~ContentManager()
{
    // The worker's lambda holds this, so the thread must end before the members go away. A scan
    // still running makes the destructor wait; its result is dropped.
    if (m_thread.Joinable()) m_thread.Join();
    ContentManager* self = this;
    // Clears the global only if it still points here, so destroying an older manager leaves a
    // newer one in place. The exchange overwrites its first argument on failure, hence the local
    // copy.
    g_instance.compare_exchange_strong(self, nullptr);
}

ContentManager* ContentManager::Instance() { return g_instance.load(); }

// Returns a pointer into m_packs, valid until the next Apply rebuilds the list. If two packs share
// an id the first in scan order is found, and folders come before archives.
const ContentPack* ContentManager::FindPack(int32_t id) const
{
    for (const ContentPack& pack : m_packs)
        if (pack.id == id) return &pack;
    return nullptr;
}

// Builds a 128-bit set of pack ids, 32 to a word: id 37 sets bit 5 of word 1. Only DECK packs open
// to matchmaking count, each adding its own id and those it has info for.
void ContentManager::GetPackMask(std::array<uint32_t, 4>& mask) const
{
    mask = {};
    const auto set = [&mask](int32_t n) {
        // Ids outside the mask were refused by the scan; a stray one is skipped, never written past it.
        if (n >= 0 && n < CONTENT_PACK_ID_LIMIT) mask[static_cast<size_t>(n / 32)] |= 1u << (n % 32);
    };
    for (const ContentPack& pack : m_packs) {
        if (!(pack.contentFlags[0] & ContentKind::DECK) || pack.canMatchmake != 1) continue;
        set(pack.id);
        for (int32_t id : pack.hasInfoFor) set(id);
    }
}

// Parses the same text twice: HeaderReader fills the pack's fields, then XMLWADHeaderHandler
// collects the mount entries. On false, why is set and entries is left alone, but pack may be
// partly filled and should be dropped.
bool ContentManager::ReadHeader(const char* text, size_t size, const std::string& source, int languageIndex,
                                ContentPack& pack, std::vector<FileIO::WadHeaderEntry>& entries, std::string& why)
{
    HeaderReader reader(pack, languageIndex);
    if (XML2_Parse(text, size, reader, source.c_str()) != 0) {
        why = "the header is not readable XML: " + XML2_LastError().message;
        return false;
    }
    // Marks a missing UID with a value that accept refuses and reports.
    if (!reader.HasId()) pack.id = -1;
    FileIO::XMLWADHeaderHandler wadHeader;
    wadHeader.Parse(text, size, source);
    entries = wadHeader.Entries();
    return true;
}

// Changes no mounts and no members, since it may run on the worker thread while the old packs are
// still in use. Problems go into the result's reports, which Apply prints later.
ContentManager::ScanResult ContentManager::Scan() const
{
    ScanResult result;
    const std::string root = m_root.empty() ? std::string(".") : m_root;
    std::vector<qvFolderItem> items;
    qv_Path_ListFolder(root, items);
    qv_Path_SortItems(items);
    std::vector<std::string> seen;
    const int language = qv_TextLanguageIndex();
    // Testing a name also records it, so the call comes last in the folder condition: names
    // refused by the earlier tests are never claimed. Case is ignored, so "Data_Dlc_01" and
    // "DATA_DLC_01" count as one.
    const auto taken = [&seen](const std::string& name) {
        const std::string upper = Upper(name);
        if (std::find(seen.begin(), seen.end(), upper) != seen.end()) return true;
        seen.push_back(upper);
        return false;
    };
    // Last gate for both kinds of pack. A bad UID refuses the whole pack, while a bad HAS_INFO_FOR
    // id is only reported and removed: {5, 200} leaves {5}. This keeps every stored id within the
    // mask of GetPackMask.
    const auto accept = [&result](Found found, const std::string& where) {
        if (found.pack.id < 0 || found.pack.id >= CONTENT_PACK_ID_LIMIT) {
            result.reports.push_back(where + ": " + (found.pack.id == -1 ? std::string("the header gives no UID") : "the UID " + std::to_string(found.pack.id) + " lies outside 0..127"));
            return;
        }
        auto& ids = found.pack.hasInfoFor;
        for (auto it = ids.begin(); it != ids.end();) {
            if (*it >= 0 && *it < CONTENT_PACK_ID_LIMIT) {
                ++it;
                continue;
            }
            result.reports.push_back(where + ": HAS_INFO_FOR " + std::to_string(*it) + " lies outside 0..127");
            it = ids.erase(it);
        }
        found.pack.state = 1;
        result.found.push_back(std::move(found));
    };
    // Folders first: a folder and an archive of one base name give the folder's pack.
    for (const qvFolderItem& item : items) {
        if (!item.folder || !MatchesPrefix(item.name, "DATA_DLC_") || item.name.size() > kNameMax || taken(item.name)) continue;
        const std::string headerPath = (fs::path(item.path) / "Header.xml").string();
        std::string text;
        if (!ReadFileText(headerPath, text)) continue; // no header: passed over
        Found found;
        std::string why;
        if (!ReadHeader(text.data(), text.size(), headerPath, language, found.pack, found.entries, why)) {
            result.reports.push_back(headerPath + ": " + why);
            continue;
        }
        found.pack.mountName = found.pack.baseName = item.name;
        if (found.pack.name.empty()) found.pack.name = qv_Utf8ToWStr(item.name);
        accept(std::move(found), headerPath);
    }
    for (const qvFolderItem& item : items) {
        if (item.folder || !MatchesPrefix(item.name, "DATA_DLC_") || item.name.size() > kNameMax) continue;
        // Archives are compared by base name, so that they meet the folder names already recorded:
        // "DATA_DLC_01.WAD" gives "DATA_DLC_01".
        const std::string ext = item.name.size() >= 4 ? Upper(item.name.substr(item.name.size() - 4)) : std::string();
        if (ext != ".WAD") continue;
        const std::string base = item.name.substr(0, item.name.size() - 4);
        if (taken(base)) continue;
        std::string error;
        auto archive = QV::CWadArchive::OpenFile(item.path, Upper(item.name), &error);
        if (!archive) {
            result.reports.push_back(item.path + ": the archive is refused: " + error);
            continue;
        }
        const std::string text = archive->HeaderText();
        if (text.empty()) continue; // no header block: passed over
        Found found;
        found.archive = true;
        // Keeps the opened archive with the result, so Apply can mount this object instead of
        // opening the file again.
        found.opened = archive;
        std::string why;
        if (!ReadHeader(text.data(), text.size(), item.path, language, found.pack, found.entries, why)) {
            result.reports.push_back(item.path + ": " + why);
            continue;
        }
        found.pack.mountName = item.name;
        found.pack.baseName = base;
        if (found.pack.name.empty()) found.pack.name = qv_Utf8ToWStr(item.name);
        accept(std::move(found), item.path);
    }
    return result;
}

// Must run on the thread that uses the packs, as nothing here guards m_packs or the mounts. Pack
// pointers obtained earlier are invalid afterwards.
void ContentManager::Apply(ScanResult result)
{
    const std::vector<ContentPack> old = std::move(m_packs);
    for (const ContentPack& pack : old) {
        // The old mounts go first. Left in place, they would make the "already mounted" checks
        // below skip the same sources, and the new packs would hold no record of them to unmount
        // next time.
        for (const std::string& folder : pack.mountedFolders) qv_FileSystem_UnmountFolder(folder);
        for (const std::string& wad : pack.mountedWads) qv_FileSystem_UnmountWad(wad);
    }
    m_packs.clear();
    const std::string root = m_root.empty() ? std::string(".") : m_root;
    {
        // Loose pack folders are mounted while archives-only reading is on.
        QV::ScopedWadOnly looseFiles(false);
        for (Found& found : result.found) {
            for (const FileIO::WadHeaderEntry& entry : found.entries) {
                const std::string source = (fs::path(root) / entry.source).string();
                const std::string alias = entry.alias.empty() ? std::string("#DATA") : entry.alias;
                if (found.archive) {
                    if (qv_FileSystem_IsWadMounted(source)) continue;
                    // True when the entry names the pack's own archive, compared by file name
                    // without case. Any other archive the header lists is opened from its path.
                    const bool itself = found.opened && Upper(fs::path(source).filename().string()) == Upper(found.pack.mountName);
                    const int mounted = itself ? qv_FileSystem_MountArchive(found.opened, alias, entry.order, {})
                                               : qv_FileSystem_MountWad(source, entry.order, alias);
                    // Only mounts made here are recorded, so a source someone else had mounted is
                    // not unmounted with the pack.
                    if (mounted == 0) found.pack.mountedWads.push_back(source);
                    else result.reports.push_back(source + ": the archive could not be mounted");
                } else {
                    if (qv_FileSystem_IsFolderMounted(source)) continue;
                    if (qv_FileSystem_MountFolder(source, alias, entry.order) == 0) found.pack.mountedFolders.push_back(source);
                    else result.reports.push_back(source + ": the folder could not be mounted");
                }
            }
            m_packs.push_back(std::move(found.pack));
        }
    }
    // Changes: new packs and packs whose state changed, then packs that went away.
    for (const ContentPack& pack : m_packs) {
        // With old ids {3, 7} and new ids {7, 9}, this loop adds the kinds of 9 and the next one
        // those of 3; pack 7, in the same state, adds nothing. Bits are ORed in, so changes from
        // several runs add up.
        const auto before = std::find_if(old.begin(), old.end(), [&](const ContentPack& o) { return o.id == pack.id; });
        if (before == old.end() || before->state != pack.state) {
            m_pendingFlags[0] |= pack.contentFlags[0];
            m_pendingFlags[1] |= pack.contentFlags[1];
        }
    }
    for (const ContentPack& pack : old) {
        if (FindPack(pack.id)) continue;
        m_pendingFlags[0] |= pack.contentFlags[0];
        m_pendingFlags[1] |= pack.contentFlags[1];
    }
    // Comes after mounting, so the hook sees the new set of files. It runs on every Apply, even
    // when no pack changed.
    if (hooks.reindexCardImages) hooks.reindexCardImages();
    for (const std::string& report : result.reports) qv_Console_PrintLine("ERROR: content pack %s", report.c_str());
    m_reports = std::move(result.reports);
}

// The blocking form: scans and mounts before it returns. The front end is remounted ahead of the
// packs, the same order CloseEnumerationThread keeps.
void ContentManager::Enumerate(bool remount)
{
    if (remount && hooks.remountFrontEnd) hooks.remountFrontEnd();
    Apply(Scan());
}

bool ContentManager::StartEnumeration()
{
    // A finished scan keeps its thread joinable, so a new one is refused until
    // CloseEnumerationThread has collected the last.
    if (m_busy.load() || m_thread.Joinable()) return false;
    const auto property = [this](const char* name) { return hooks.menuProperty && hooks.menuProperty(name); };
    const bool any = property("enumerate_for_invites") || property("main_menu_visible") ||
                     property("safe_to_enumerate_dont_kick");
    // True when none of the three menu properties is on, or when the game state is 21 whatever
    // they say. A missing menuProperty hook counts as all off.
    m_fullRefresh.store(!any || (hooks.gameState && hooks.gameState() == 21));
    if (hooks.setMenuProperty) hooks.setMenuProperty("currently_enumerating", true);
    // Must be set before the thread starts: a quick scan could otherwise clear it first, and the
    // late store would leave it on for good.
    m_busy.store(true);
    if (hooks.menuEvent) hooks.menuEvent("show_content_enumeration", "user");
    m_threadResult.reset();
    m_thread = QV::StartThread("ContentScan", [this] {
        auto result = std::make_unique<ScanResult>(Scan());
        // The result is stored before m_busy is cleared, so whoever sees the flag off finds the
        // result complete.
        m_threadResult = std::move(result);
        m_busy.store(false);
    });
    if (!m_thread.Joinable()) {
        m_busy.store(false);
        return false;
    }
    return true;
}

// Can be polled: it returns false at once while the scan runs or when none was started, and true
// once the result has been applied. The join cannot wait long, because the worker clears m_busy as
// its last step.
bool ContentManager::CloseEnumerationThread()
{
    if (!m_thread.Joinable() || m_busy.load()) return false;
    m_thread.Join();
    if (!m_threadResult) return false;
    if (hooks.remountFrontEnd) hooks.remountFrontEnd();
    Apply(std::move(*m_threadResult));
    m_threadResult.reset();
    return true;
}

// ---- scripts -------------------------------------------------------------------------------------

namespace {

// The content kinds scripts see, by key.
struct ScriptKind {
    const char* key;
    uint32_t bit;
};
// Only these kinds can be asked for; another key, such as "font_content", raises the bad key error
// in ContentPack::LuaIndex.
const ScriptKind kScriptKinds[] = {
    {"deck_content", ContentKind::DECK},
    {"campaign_content", ContentKind::CAMPAIGN},
    {"glossary_content", ContentKind::GLOSSARY},
    {"unlock_content", ContentKind::UNLOCK},
    {"playfield_content", ContentKind::PLAYFIELD},
    {"background_content", ContentKind::BACKGROUND},
    {"avatar_content", ContentKind::AVATAR},
    {"foil_content", ContentKind::FOIL},
};

// The key of an index call: a string, or null when none was passed.
const char* KeyOf(IStack& stack)
{
    if (stack.Size() < 1 || stack.IsNil(1) || !stack.IsString(1)) return nullptr;
    const char* key = nullptr;
    stack.PopText(key);
    return key;
}

} // namespace

const LuaMethodEntry<ContentPack>* ContentPack::LuaMethods()
{
    static const LuaMethodEntry<ContentPack> methods[] = {{"__index", &ContentPack::LuaIndex}, {nullptr}};
    return methods;
}

int ContentPack::LuaIndex(IStack& stack)
{
    const char* key = KeyOf(stack);
    // The code relies on Error not returning: a null key would otherwise reach the std::string
    // constructor below.
    if (!key) stack.Error("ContentPack::LUA_op__index: no key passed");
    // Copied before Clear, so the name does not depend on text held by the Lua stack.
    const std::string name = key;
    stack.Clear();
    if (name == "id") {
        stack.PushS32(id);
        return 1;
    }
    if (name == "name") {
        stack.PushWideStringAsWidestr(this->name);
        return 1;
    }
    if (name == "state") {
        stack.PushS32(state);
        return 1;
    }
    for (const ScriptKind& kind : kScriptKinds)
        if (name == kind.key) {
            stack.PushBool((contentFlags[0] & kind.bit) != 0);
            return 1;
        }
    stack.Error("ContentPack::LUA_op__index: bad key passed: '%s'", name.c_str());
}

const LuaMethodEntry<ContentPackList>* ContentPackList::LuaMethods()
{
    static const LuaMethodEntry<ContentPackList> methods[] = {{"__len", &ContentPackList::LuaLength},
                                                              {"__index", &ContentPackList::LuaIndex},
                                                              {"__newindex", &ContentPackList::LuaNewIndex},
                                                              {"__gc", &ContentPackList::LuaCollect},
                                                              {nullptr}};
    return methods;
}

// Counts the packs, but the count is no index range: with ids 3 and 40 the length is 2, yet
// indexes 1 and 2 both raise an error.
int ContentPackList::LuaLength(IStack& stack)
{
    stack.Clear();
    stack.PushS32(static_cast<int32_t>(m_owner.Packs().size()));
    return 1;
}

int ContentPackList::LuaIndex(IStack& stack)
{
    // Packs are found by id, not by position.
    const ContentPack* pack = nullptr;
    if (stack.Size() >= 1 && !stack.IsNil(1) && stack.IsNumber(1)) {
        double value = 0;
        stack.PopDouble(value);
        // Accepts whole numbers only: 3.5 becomes 3, differs from the value passed, and leaves
        // pack null for the error below.
        if (value == static_cast<double>(static_cast<int32_t>(value))) pack = m_owner.FindPack(static_cast<int32_t>(value));
    }
    if (!pack) stack.Error("ContentPackList::LUA_op__index: bad index passed");
    stack.Clear();
    CLuaClass<ContentPack>::Push(stack.GetLuaThread(), const_cast<ContentPack*>(pack));
    return 1;
}

int ContentPackList::LuaNewIndex(IStack& stack) { stack.Error("ContentPackList::LUA_op__newindex: read only interface"); }

int ContentPackList::LuaCollect(IStack& stack)
{
    stack.Clear(); // the list lives in the manager
    return 0;
}

const LuaMethodEntry<ContentManager>* ContentManager::LuaMethods()
{
    static const LuaMethodEntry<ContentManager> methods[] = {{"__index", &ContentManager::LuaIndex}, {nullptr}};
    return methods;
}

int ContentManager::LuaIndex(IStack& stack)
{
    const char* key = KeyOf(stack);
    if (!key) stack.Error("ContentManager::LUA_op__index: no key passed");
    const std::string name = key;
    if (name != "contentpacks") stack.Error("ContentManager::LUA_op__index: unknown key passed: '%s'", name.c_str());
    stack.Clear();
    CLuaClass<ContentPackList>::Push(stack.GetLuaThread(), &m_list);
    return 1;
}

// The list and the pack get their metatables but no Register call of their own, because scripts
// reach them through the manager's "contentpacks" key. All three must be set up before a script
// indexes the manager.
void ContentManager::RegisterScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    qv_Lua_NewClassMetatable(L, ContentPackList::LuaClassName());
    CLuaClass<ContentPackList>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, ContentPack::LuaClassName());
    CLuaClass<ContentPack>::FillMetatable(L);
    CLuaClass<ContentManager>::Register(stack, this);
}
