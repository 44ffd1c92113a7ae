/*
 * Reads an XML mount table and turns it into mounts, folder-list entries and per-file entries. The
 * load call finds and reads the file and hands its text to the parse call, where the XML reader's
 * events check one element at a time and queue an action for each good one. The queue runs in
 * document order only after the whole text has parsed under the right root, so a malformed table
 * changes nothing. Per-file entries go to one shared store behind a reader-writer lock, which the
 * lookup reads and the clear call empties.
 */
#include "engine/data/MountTable.h"

#include "engine/data/File.h"
#include "engine/data/Xml.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"
#include "engine/system/Strings.h"

#include <charconv>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

// ---- the per-file entries ---------------------------------------------------------------------

struct EntryStore {
    std::shared_mutex lock;
    std::map<std::string, qvMountEntry> byName; // "ALIAS:PATH" less its extension, upper case
};

// C++ builds a function-local static once, on the first call and thread-safely, so the store is
// ready however early it is asked for.
EntryStore& Store()
{
    static EntryStore store;
    return store;
}

// Names that differ only in their extension share one key, so a later entry for "X.tga" takes the
// slot of "X.dds". The extension is compared in qv_MountTable_FindEntry, from the entry's own
// fileName.
std::string EntryKey(const std::string& dataName)
{
    return qv_Path_StripExtension(dataName);
}

// ---- parsing ----------------------------------------------------------------------------------

// One thing the table asks for, applied only once the whole file has parsed.
struct Action {
    enum Kind { Folder,
                Archive,
                AliasPath,
                ListEntry,
                File } kind = Folder;
    // alias holds the enclosing group's name, be it an alias or a folder list. source comes only
    // from an ARCHIVE's SOURCE, and kind2 only from an ENTRY's KIND.
    std::string alias, path, source, kind2;
    // line is saved during the parse because the locator is gone by the time Apply may have to
    // report a failure.
    int order = 0, tree = 0, line = 0;
    qvMountEntry entry;
};

struct Parser {
    std::string name;
    const QV::XMLLocator* locator = nullptr; // while the text is parsed
    std::vector<Action> actions;
    qvMountTableReport* report = nullptr;
    // The root element is at depth 1, the groups and FILE elements at 2, group members at 3.
    int depth = 0;
    bool sawRoot = false;
    bool wrongRoot = false;
    int rootLine = 0;
    std::string groupElement; // "ALIAS" or "FOLDER_LIST" while inside one
    std::string groupName;
    int groupTree = 0;
    bool groupBad = false;

    int Line() const { return locator ? locator->getLineNumber() : 0; }

    // Builds text such as "table(12): <FILE>: no NAME". It is printed through "%s" so that a
    // percent sign in a name taken from the table is not read as a format. The report is optional;
    // the console line is written either way.
    void Problem(const char* element, const std::string& reason)
    {
        std::string text = name + "(" + std::to_string(Line()) + "): <" + element + ">: " + reason;
        qv_Console_PrintError("%s", text.c_str());
        if (report) {
            report->problems.push_back(std::move(text));
            ++report->skipped;
        }
    }
};

// The attributes are a flat list of name, value, name, value, ended by a null name. key must be
// given in upper case, since only the attribute's name is folded before the comparison. The first
// match wins.
const char* Attribute(const char* const* attributes, const char* key)
{
    for (int i = 0; attributes[i]; i += 2)
        if (qv_Path_Key(attributes[i]) == key) return attributes[i + 1];
    return nullptr;
}

// An integer attribute: absent gives fallback; false when present but not a whole number in range.
bool IntAttribute(const char* const* attributes, const char* key, int fallback, int low, int high, int& out)
{
    const char* text = Attribute(attributes, key);
    if (!text) {
        out = fallback;
        return true;
    }
    std::string_view view(text);
    int value = 0;
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The number must fill the whole text: "12" passes, while "12x" stops early and fails.
    // from_chars takes no leading blank or plus, so " 12" and "+12" fail too, as does a number too
    // large for int. out is left alone on failure.
    if (ec != std::errc() || end != view.data() + view.size() || value < low || value > high) return false;
    out = value;
    return true;
}

void StartGroup(Parser& p, const char* element, const char* const* attributes)
{
    // Set before the checks, so that the members of a refused group still reach AddMember, which
    // drops them quietly, and do not each count as an unexpected child.
    p.groupElement = qv_Path_Key(element);
    // The group counts as bad until every check below has passed; each early return relies on
    // this.
    p.groupBad = true;
    const char* name = Attribute(attributes, "NAME");
    int tree = 0;
    if (!name || !*name) return p.Problem(element, "no NAME");
    if (!IntAttribute(attributes, "TREE", 0, 0, 1, tree)) return p.Problem(element, "TREE is not 0 or 1");
    // A colon separates alias from path in a data name, so an alias cannot contain one. name[0]
    // can be read because an empty name was refused above. Folder-list names are not held to this
    // rule.
    if (p.groupElement == "ALIAS" && (name[0] != '#' || std::string_view(name).find_first_of(":\\/[]") != std::string_view::npos))
        return p.Problem(element, "\"" + qv_StrPrintable(name) + "\" is not an alias name");
    p.groupName = name;
    p.groupTree = tree;
    p.groupBad = false;
    // The list is queued ahead of its entries, so Apply creates it before the first ENTRY needs
    // it, and a list without entries is still made.
    if (p.groupElement == "FOLDER_LIST") {
        Action action;
        action.kind = Action::ListEntry; // an empty path: only makes the list
        action.alias = name;
        action.tree = tree;
        p.actions.push_back(action);
    }
}

void AddMember(Parser& p, const char* element, const char* const* attributes)
{
    const std::string key = qv_Path_Key(element);
    if (p.groupBad) return; // the group was reported already
    Action action;
    action.alias = p.groupName;
    action.tree = p.groupTree;
    action.line = p.Line();
    // The range is all of int32, so only text that is no whole number, or one that overflows, is
    // refused.
    if (!IntAttribute(attributes, "ORDER", 0, INT32_MIN, INT32_MAX, action.order))
        return p.Problem(element, "ORDER is not a whole number");
    const char* path = Attribute(attributes, key == "ALIAS_PATH" ? "TARGET" : "PATH");
    // The path is checked before the element's name, so an unknown member without a PATH is
    // reported as "no PATH" and not as misplaced.
    if (!path || !*path) return p.Problem(element, key == "ALIAS_PATH" ? "no TARGET" : "no PATH");
    action.path = path;
    // Each member is tied to its group: a FOLDER inside a FOLDER_LIST, or an ENTRY inside an
    // ALIAS, falls through to the refusal at the end.
    if (p.groupElement == "ALIAS" && key == "FOLDER") action.kind = Action::Folder;
    else if (p.groupElement == "ALIAS" && key == "ARCHIVE") {
        action.kind = Action::Archive;
        if (const char* source = Attribute(attributes, "SOURCE")) action.source = source;
    } else if (p.groupElement == "ALIAS" && key == "ALIAS_PATH") action.kind = Action::AliasPath;
    else if (p.groupElement == "FOLDER_LIST" && key == "ENTRY") {
        action.kind = Action::ListEntry;
        if (const char* kind = Attribute(attributes, "KIND")) action.kind2 = kind;
    } else {
        return p.Problem(element, "not allowed inside <" + p.groupElement + ">");
    }
    p.actions.push_back(std::move(action));
}

void AddFile(Parser& p, const char* element, const char* const* attributes)
{
    const char* name = Attribute(attributes, "NAME");
    if (!name || !*name) return p.Problem(element, "no NAME");
    Action action;
    action.kind = Action::File;
    action.entry.fileName = name;
    int kind = 0, x = 0, y = 0, w = 0, h = 0;
    if (!IntAttribute(attributes, "KIND", 0, 0, 255, kind)) return p.Problem(element, "KIND is not a whole number");
    // The limit of 0xFFFF lets each value fit the 16 bits it gets when packed below.
    if (!IntAttribute(attributes, "X", 0, 0, 0xFFFF, x) || !IntAttribute(attributes, "Y", 0, 0, 0xFFFF, y) ||
        !IntAttribute(attributes, "WIDTH", 0, 0, 0xFFFF, w) || !IntAttribute(attributes, "HEIGHT", 0, 0, 0xFFFF, h))
        return p.Problem(element, "X, Y, WIDTH and HEIGHT must be whole numbers from 0 to 65535");
    const char* atlas = Attribute(attributes, "ATLAS");
    // ATLAS is required, and must not be empty, only for this kind; for other kinds it is optional
    // and kept when present.
    if (kind == QV_MOUNT_EXTRA_ATLAS && (!atlas || !*atlas)) return p.Problem(element, "an atlas sub-image needs ATLAS");
    action.entry.hasExtra = kind != 0;
    action.entry.extraKind = kind;
    // The two fields pack in opposite order. X=16, Y=32 gives position 0x00200010, with x low;
    // WIDTH=64, HEIGHT=128 gives size 0x00400080, with width high. The accessors of qvMountEntry
    // undo exactly this layout.
    action.entry.position = uint32_t(x) | (uint32_t(y) << 16);
    action.entry.size = (uint32_t(w) << 16) | uint32_t(h);
    if (atlas) action.entry.atlasName = atlas;
    p.actions.push_back(std::move(action));
}

void OnStart(Parser& p, const char* element, const char* const* attributes)
{
    const std::string key = qv_Path_Key(element);
    // Counted for ignored and refused elements too, because OnEnd counts down for each one that
    // closes.
    ++p.depth;
    if (p.depth == 1) {
        p.sawRoot = true;
        p.rootLine = p.Line();
        // The parse runs on, so a later syntax error is still found, but the children are ignored
        // and qv_MountTable_Parse refuses the table at the end.
        if (key != "MOUNT_TABLE") p.wrongRoot = true;
        int version = 1;
        // The range 1 to 1 accepts "1" or a missing attribute. Another value is reported and
        // counted as skipped, yet reading continues.
        if (!IntAttribute(attributes, "VERSION", 1, 1, 1, version)) p.Problem(element, "unknown VERSION; read as version 1");
        return;
    }
    if (p.wrongRoot) return;
    if (p.depth == 2) {
        if (key == "ALIAS" || key == "FOLDER_LIST") StartGroup(p, element, attributes);
        else if (key == "FILE") AddFile(p, element, attributes);
        else p.Problem(element, "unknown element");
        return;
    }
    // groupElement is empty inside a FILE or an unknown element, so their children are reported as
    // unexpected.
    if (p.depth == 3 && !p.groupElement.empty()) AddMember(p, element, attributes);
    else if (p.depth == 3) p.Problem(element, "unexpected child element");
    else p.Problem(element, "nested too deep");
}

void OnEnd(Parser& p)
{
    // At depth 2 the element now closing is a child of the root, so an open group ends here. The
    // test has to come before the decrement.
    if (p.depth == 2) p.groupElement.clear();
    --p.depth;
}

// The table read through the engine's XML layer, which refuses entity declarations and limits
// depth and size; the element logic above works on name and value pairs.
class TableReader : public QV::XMLHandler<std::string> {
public:
    explicit TableReader(Parser& p) : m_p(p) {}

    // Only the address is kept; qv_MountTable_Parse clears it as soon as the XML call returns.
    void setDocumentLocator(const QV::XMLLocator& locator) override { m_p.locator = &locator; }
    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        // OnStart and its helpers copy what they keep into strings, so no action points into
        // m_list when the next element refills it.
        qv_XML_NameValueList(attributes, m_list);
        OnStart(m_p, qName.c_str(), m_list.data());
    }
    void endElement(const std::string&, const std::string&, const std::string&) override { OnEnd(m_p); }
    void fatalError(const QV::XMLParseError& error) override
    {
        m_failed = true;
        m_fault = error;
    }

    bool Failed() const { return m_failed; }
    const QV::XMLParseError& Fault() const { return m_fault; }

private:
    Parser& m_p;
    std::vector<const char*> m_list;
    bool m_failed = false;
    QV::XMLParseError m_fault;
};

// "Packs\Base\a.pak" gives "a.pak"; a path without a separator comes back whole.
std::string WithoutLeadingDirs(std::string_view path)
{
    size_t sep = path.find_last_of("\\/");
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Mounts what the table named; each failure is a problem of its element.
void Apply(Parser& p, const Action& action)
{
    // The two mount calls take the tree as a flag, while the alias-path and folder-list calls
    // below take its number.
    const uint32_t flags = action.tree ? uint32_t(QV_MOUNT_SECOND_TREE) : 0u;
    // Does the work of Parser::Problem with the saved line, as Line() would give 0 by now.
    auto fail = [&](const char* element, const std::string& reason) {
        std::string text = p.name + "(" + std::to_string(action.line) + "): <" + element + ">: " + reason;
        qv_Console_PrintError("%s", text.c_str());
        if (p.report) {
            p.report->problems.push_back(std::move(text));
            ++p.report->skipped;
        }
    };
    auto counted = [&] {
        if (p.report) ++p.report->mounted;
    };
    switch (action.kind) {
    case Action::Folder:
        if (qv_FileSystem_MountFolder(action.path, action.alias, action.order, flags) != 0)
            return fail("FOLDER", "folder \"" + qv_StrPrintable(action.path) + "\" not found");
        return counted();
    case Action::Archive: {
        std::string host, error;
        // Finding, opening and mounting fail separately, so the message tells a missing archive
        // from a refused one.
        if (!qv_Path_FindHost(action.path, host, QV_PATH_FILE))
            return fail("ARCHIVE", "archive \"" + qv_StrPrintable(action.path) + "\" not found");
        QV::ArchivePtr archive = qv_FileSystem_OpenArchive(host, &error);
        if (!archive) return fail("ARCHIVE", "archive \"" + qv_StrPrintable(action.path) + "\" refused: " + error);
        if (qv_FileSystem_MountArchive(archive, action.alias, action.order, action.source, flags) != 0)
            return fail("ARCHIVE", "archive \"" + qv_StrPrintable(WithoutLeadingDirs(action.path)) + "\" is mounted already");
        return counted();
    }
    case Action::AliasPath:
        if (qv_FileSystem_AddAliasPath(action.alias, action.path, action.order, action.tree) != 0)
            return fail("ALIAS_PATH", "\"" + qv_StrPrintable(action.path) + "\" is not an alias path");
        return counted();
    case Action::ListEntry:
        // AddMember refuses an empty path, so one here can only be the marker StartGroup queued.
        // Making the list is not counted as a mount.
        if (action.path.empty()) {
            qv_FileTree_Insert(action.tree, action.alias, QV_TREE_FOLDER_LIST);
            return;
        }
        if (!qv_FileTree_AddEntry(action.path, action.tree, action.alias, action.kind2, action.order))
            return fail("ENTRY", "\"" + qv_StrPrintable(action.alias) + "\" is not a folder list");
        return counted();
    case Action::File:
        // A FILE touches no mount tree; it goes to the entry store and has its own counter.
        qv_MountTable_AddEntry(action.entry);
        if (p.report) ++p.report->files;
        return;
    }
}

} // namespace

int qv_MountTable_Parse(const char* text, size_t length, std::string_view name, qvMountTableReport* report)
{
    Parser p;
    p.name = name;
    p.report = report;
    TableReader reader(p);
    // A string_view need not end in a zero, so the name is copied before c_str() is passed on.
    const std::string source(name);
    const int parsed = XML2_Parse(text, length, reader, source.c_str());
    p.locator = nullptr;
    if (parsed != QV_OK || !p.sawRoot || p.wrongRoot) {
        // A refusal before the parse began (no text, too large) reaches no handler.
        const QV::XMLParseError& fault = reader.Failed() ? reader.Fault() : XML2_LastError();
        std::string reason = parsed != QV_OK ? fault.message
                                             : (!p.sawRoot ? "no element" : "the root element is not <MOUNT_TABLE>");
        // Without a syntax error the line is the root element's, or 0 when no element was seen.
        const int line = parsed != QV_OK ? fault.line : p.rootLine;
        std::string message = p.name + "(" + std::to_string(line) + "): " + reason + "; nothing mounted";
        qv_Console_PrintError("%s", message.c_str());
        if (report) report->problems.push_back(message);
        return qv_Fail(parsed != QV_OK ? parsed : QV_ERR_INVALID_PARAM);
    }
    // A failed action is reported and the next one still runs, so the result is QV_OK even when
    // some were skipped; the report holds the details.
    for (const Action& action : p.actions) Apply(p, action);
    return qv_Fail(QV_OK);
}

int qv_MountTable_Load(std::string_view path, qvMountTableReport* report)
{
    std::string host;
    if (!qv_Path_FindHost(path, host, QV_PATH_FILE)) {
        std::string message = std::string(path) + ": the mount table is missing";
        qv_Console_PrintError("%s", message.c_str());
        if (report) report->problems.push_back(message);
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    size_t size = 0;
    char* text = static_cast<char*>(qv_File_LoadWhole(host.c_str(), &size));
    if (!text) {
        // Fetched first, before the string and console work below can replace the last error.
        const int code = qv_GetLastError();
        std::string message = std::string(path) + ": the mount table cannot be read";
        qv_Console_PrintError("%s", message.c_str());
        if (report) report->problems.push_back(message);
        return qv_Fail(code ? code : QV_ERR_SHORT_READ);
    }
    // Messages carry the path as the caller wrote it, not the host path. The text can be freed
    // right afterwards because the actions hold copies.
    const int result = qv_MountTable_Parse(text, size, path, report);
    qv_Mem_Free(text);
    return qv_Fail(result);
}

void qv_MountTable_AddEntry(const qvMountEntry& entry)
{
    // A file name may give several data names: only the first is stored, while the lookup tries
    // each one. They are worked out before the lock is taken, which keeps the locked part short.
    std::vector<std::string> names = qv_FileSystem_DataNamesOf(entry.fileName);
    if (names.empty()) return;
    EntryStore& store = Store();
    std::unique_lock<std::shared_mutex> guard(store.lock);
    store.byName[EntryKey(names.front())] = entry;
}

void qv_MountTable_ClearEntries()
{
    EntryStore& store = Store();
    std::unique_lock<std::shared_mutex> guard(store.lock);
    store.byName.clear();
}

// Tries the data names in the order given and returns the first entry that passes. The shared lock
// lets readers run side by side and holds back only adding and clearing.
bool qv_MountTable_FindEntry(std::string_view path, const qvExtensionList& extensions, qvMountEntry& out)
{
    std::vector<std::string> names = qv_FileSystem_DataNamesOf(path);
    EntryStore& store = Store();
    std::shared_lock<std::shared_mutex> guard(store.lock);
    for (const std::string& name : names) {
        auto it = store.byName.find(EntryKey(name));
        if (it == store.byName.end()) continue;
        std::string_view own = qv_Path_Extension(it->second.fileName);
        // With a list holding only "dds", an entry written as "X.tga" is passed over and the next
        // name is tried. An entry written without an extension fits whatever the list holds.
        if (!extensions.empty() && !own.empty() && !extensions.Contains(own)) continue;
        // Copied while the lock is held, so the caller's entry outlives a later replace or clear.
        out = it->second;
        return true;
    }
    return false;
}
