/*
 * Turns data names such as "#TEXTURE:UI\A.DDS" or "[CURRENTMAT]\X.MAT" into host paths or
 * "<KEY>MEMBER" archive paths, and holds the mounts, aliases, variables and folder lists that
 * decide the answer. A lookup runs in two steps: the name is expanded under the shared lock into
 * an ordered row of places, then the places are probed with the lock released and the first hit
 * wins. Tree 1 is consulted before tree 0, and within an alias lower order numbers come first.
 * Calls that change the tables take the same lock exclusively. Listings and searches walk the same
 * places, so they see sources in the order resolution does.
 */
#include "engine/data/FileSystem.h"

#include "engine/data/MountTable.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Language.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace {

// Each step of the expansion adds one, and the default aliases can use it up: "#LUBE_ANIMATION:X"
// goes through "#LUBE" to "#DATA" and collects the data root at depth 8, the last one allowed.
// Lowering the limit would break that name.
constexpr int kMaxExpansionDepth = 8; // aliases, variables and lists naming one another

// ---- the trees ---------------------------------------------------------------------------------

struct MountedArchive {
    // Filled in completely before it is published under the lock and not changed afterwards, so
    // holders of an ArchiveRef read it without locking.
    QV::ArchivePtr archive;
    std::string key;                       // "NAME.WAD@SOURCE"
    std::string nameKey;                   // "NAME.WAD"
    std::string sourceKey;                 // "SOURCE" or ""
    // The order of the map matters: folder lookups jump to the first key not below "FOLDER\" and
    // read on while the keys share that prefix.
    std::map<std::string, size_t> members; // member key -> index
};
using ArchiveRef = std::shared_ptr<MountedArchive>;

// The kind decides which fields count. A DataRoot source stores no folder, because the root is
// worked out at each use and so follows a changed setting.
struct Source {
    enum Kind { Folder,
                Archive,
                AliasPath,
                DataRoot } kind = Folder;
    std::string host; // Folder: the canonical host folder
    ArchiveRef archive;
    std::string target; // AliasPath: "#DATA:TEXTURES"
    // Lower orders are searched first; serial, a running number given at mounting, settles equal
    // orders in favour of the earlier mount.
    int order = 0;
    uint64_t serial = 0;
};

// The kind selects the payload: sources for an alias, folders for a list, value for a variable. It
// is set when the entry is made, and Writable refuses to hand the entry out as another kind.
struct Entry {
    qvTreeEntryKind kind = QV_TREE_ALIAS;
    std::vector<Source> sources; // sorted by (order, serial)
    std::vector<qvFolderEntry> folders;
    std::string value;
};

struct Tree {
    std::map<std::string, Entry> entries;
};

// The lock guards all other fields. It is not recursive, so code that holds it must not call a
// function that takes it again.
struct State {
    std::shared_mutex lock;
    // Tree 0 receives the default aliases, tree 1 the variables; mounts go to tree 0 unless
    // QV_MOUNT_SECOND_TREE asks for tree 1.
    Tree trees[2];
    std::map<std::string, ArchiveRef> archives; // by key
    uint64_t serial = 0;
    // The setting as given, possibly relative; DataRootHost turns it into a canonical folder.
    std::string dataRoot = "data";
    qvArchiveOpener opener;
};

State& S()
{
    static State state;
    return state;
}

State& Ready(); // the state with the default aliases installed

// The found data root, kept while the setting and the current folder stay the same.
struct DataRootCache {
    std::mutex lock;
    std::string setting, cwd, host;
};
DataRootCache& RootCache()
{
    static DataRootCache cache;
    return cache;
}

// The current folder is part of the cache key because a relative setting such as "data" means
// another folder after a change of directory. A failed search leaves an empty host, which never
// counts as a cache hit, so a root created later is found by the next call.
std::string DataRootHost(const std::string& setting)
{
    char cwd[PATH_MAX];
    std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    DataRootCache& cache = RootCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // The access test drops a cached folder that has since disappeared from disk.
    if (cache.setting == setting && cache.cwd == here && !cache.host.empty() && ::access(cache.host.c_str(), F_OK) == 0)
        return cache.host;
    std::string found, canonical;
    cache.setting = setting;
    cache.cwd = here;
    // Cleared before the search, so that a failure returns an empty string and not the previous
    // root.
    cache.host.clear();
    if (qv_Path_FindHost(setting, found, QV_PATH_FOLDER) && qv_Path_Canonical(found, canonical))
        cache.host = canonical;
    return cache.host;
}

std::atomic<bool> s_wadOnly{false};
std::atomic<bool> s_searchMounted{true};
// An override holds 0 or 1 and hides the process-wide switch from this thread alone.
thread_local int t_wadOnly = -1; // -1: no override
thread_local int t_searchMounted = -1;

// ---- names -------------------------------------------------------------------------------------

// The long names of the folder variables' short names.
std::string CanonicalName(std::string_view name)
{
    // Storing and bracketed lookup both pass through here, so "[CURRENTMAT]" reads the value
    // stored as CURRENT_MATERIAL_FOLDER. Other names are just their key.
    std::string key = qv_Path_Key(name);
    if (key == "CURRENTCNT") return "CURRENT_CNT_FOLDER";
    if (key == "CURRENTMAT") return "CURRENT_MATERIAL_FOLDER";
    if (key == "CURRENTMDL") return "CURRENT_MDL_FOLDER";
    return key;
}

// At least one character must follow the "#". Colons, separators and brackets are refused because
// names are cut at the first ":" and brackets introduce variables and archive paths.
bool ValidAlias(std::string_view alias)
{
    return alias.size() >= 2 && alias[0] == '#' && alias.find_first_of(":\\/[]<>") == std::string_view::npos;
}

std::string AliasKey(std::string_view alias) { return alias.empty() ? "#DATA" : qv_Path_Key(alias); }

// The relative path with "." and ".." applied; false when a ".." would leave the root.
bool Canonicalise(std::string_view relative, std::string& out)
{
    std::vector<std::string> parts;
    for (std::string& part : qv_Path_Split(relative)) {
        if (part == "..") {
            // Checked at every step, not on the final result: "A\..\B" gives "B", but "A\..\..\B"
            // fails although it ends in a plain name. On failure out is left as it was.
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(std::move(part));
        }
    }
    out.clear();
    for (const std::string& part : parts) {
        if (!out.empty()) out += '\\';
        out += part;
    }
    return true;
}

// Adds a separator only when both sides have text and neither brings one at the seam: "A" and "B"
// give "A\B", "A\" and "B" give the same, "A" and "" give "A".
std::string Join(std::string_view a, std::string_view b)
{
    std::string out(a);
    if (!out.empty() && !b.empty() && out.back() != '\\' && out.back() != '/' && b[0] != '\\' && b[0] != '/')
        out += '\\';
    out += b;
    return out;
}

// A place to look: one source's root and the canonical path inside it.
struct Place {
    Source::Kind kind = Source::Folder; // Folder or Archive only
    std::string host;
    // The shared reference keeps the member table alive while a place is probed without the lock,
    // even when another thread unmounts the archive meanwhile.
    ArchiveRef archive;
    std::string path;
};

// Collects the result of one expansion as it recurses; places are appended in search order, so the
// order of the calls is the priority.
struct Gather {
    // One bit per tree: 1 allows tree 0 alone, 2 tree 1 alone, 3 both. It applies to nested
    // aliases as well.
    int treeMask = 3;
    bool skipFolders = false; // WAD-only
    std::vector<Place> places;
    // What the caller reports when no place gives a hit. A malformed name or one nested too deeply
    // changes it to the invalid-parameter error; places already gathered are still tried.
    int error = QV_ERR_NOT_FOUND;
    bool known = false; // some alias, list or variable of the name exists
};

// The pointer leads into the tree and is valid only while the caller keeps the lock.
const Entry* FindIn(const State& state, int tree, const std::string& key)
{
    auto it = state.trees[tree].entries.find(key);
    return it == state.trees[tree].entries.end() ? nullptr : &it->second;
}

// Declared ahead because lists and aliases lead back into name expansion.
void ExpandName(const State& state, std::string_view name, const std::string& aliasKey, Gather& g, int depth);

// Every folder of a list, by order (equal orders as added), joined with rest.
void ExpandList(const State& state, const Entry& list, std::string_view rest, const std::string& aliasKey, Gather& g,
                int depth)
{
    // A copy is sorted because only the shared lock is held and other threads may be reading the
    // same list.
    std::vector<qvFolderEntry> folders = list.folders;
    std::stable_sort(folders.begin(), folders.end(),
                     [](const qvFolderEntry& a, const qvFolderEntry& b) { return a.order < b.order; });
    // A folder may itself start with an alias or a variable; aliasKey applies only to plain ones.
    // With "A" at order 5 and "B" at order 1, the rest "X.XML" is looked for as "B\X.XML", then
    // "A\X.XML".
    for (const qvFolderEntry& folder : folders) ExpandName(state, Join(folder.path, rest), aliasKey, g, depth + 1);
}

// Every place an alias offers for relative (already canonical), in search order.
void CollectAlias(const State& state, const std::string& aliasKey, const std::string& relative, Gather& g, int depth)
{
    if (depth > kMaxExpansionDepth) return;
    // Both trees contribute here, unlike a bracketed name, which stops at the first tree that has
    // it. The sources of tree 1 come ahead of those of tree 0 whatever their order numbers.
    for (int tree = 1; tree >= 0; --tree) {
        if (!(g.treeMask & (1 << tree))) continue;
        const Entry* entry = FindIn(state, tree, aliasKey);
        if (!entry) continue;
        g.known = true;
        if (entry->kind == QV_TREE_LIST) {
            ExpandList(state, *entry, relative, "#DATA", g, depth);
            continue;
        }
        if (entry->kind == QV_TREE_VARIABLE) {
            ExpandName(state, Join(entry->value, relative), "#DATA", g, depth + 1);
            continue;
        }
        for (const Source& source : entry->sources) {
            if (source.kind == Source::AliasPath) {
                // The target is expanded anew at each lookup, so anything mounted on the target
                // alias later is found through this alias too.
                ExpandName(state, Join(source.target, relative), "#DATA", g, depth + 1);
                continue;
            }
            Place place;
            place.path = relative;
            if (source.kind == Source::Archive) {
                place.kind = Source::Archive;
                place.archive = source.archive;
            } else {
                // The WAD-only switch drops loose folders and the data root here, while archives
                // of the same alias stay.
                if (g.skipFolders) continue;
                place.host = source.kind == Source::DataRoot ? DataRootHost(state.dataRoot) : source.host;
                // A data root that cannot be found offers no place, which keeps an empty root from
                // being searched.
                if (place.host.empty()) continue;
            }
            g.places.push_back(std::move(place));
        }
    }
}

// Expands a data name into places: an alias prefix, a bracketed variable or list, or a plain
// name under aliasKey.
void ExpandName(const State& state, std::string_view name, const std::string& aliasKey, Gather& g, int depth)
{
    // Ends loops between aliases, variables and lists. Only this branch is given up; what other
    // branches gathered remains.
    if (depth > kMaxExpansionDepth) {
        g.error = QV_ERR_INVALID_PARAM;
        return;
    }
    if (!name.empty() && name[0] == '/') { // a host absolute path is never a data name
        g.error = QV_ERR_INVALID_PARAM;
        return;
    }
    if (!name.empty() && name[0] == '#') {
        size_t colon = name.find(':');
        if (colon == std::string_view::npos || !ValidAlias(name.substr(0, colon))) {
            g.error = QV_ERR_INVALID_PARAM;
            return;
        }
        // A prefix in the name replaces the alias the caller passed: "#MODEL:X" asked for under
        // "#TEXTURE" is looked up in "#MODEL".
        ExpandName(state, name.substr(colon + 1), qv_Path_Key(name.substr(0, colon)), g, depth + 1);
        return;
    }
    if (!name.empty() && name[0] == '[') {
        size_t close = name.find(']');
        // "[]" and a bracket left open are malformed; this is different from an unknown name in
        // brackets, which leaves the error as it was.
        if (close == std::string_view::npos || close == 1) {
            g.error = QV_ERR_INVALID_PARAM;
            return;
        }
        std::string key = CanonicalName(name.substr(1, close - 1));
        std::string_view rest = name.substr(close + 1);
        for (int tree = 1; tree >= 0; --tree) {
            if (!(g.treeMask & (1 << tree))) continue;
            const Entry* entry = FindIn(state, tree, key);
            if (!entry) continue;
            g.known = true;
            // The rest is joined to the value as text, before any ".." is applied. With the value
            // "#MATERIAL:WOOD", "[CURRENTMAT]\X.MAT" becomes "#MATERIAL:WOOD\X.MAT", and
            // "[CURRENTMAT]\..\X.MAT" reaches "X.MAT" under "#MATERIAL".
            if (entry->kind == QV_TREE_VARIABLE) {
                // The first tree that has the variable decides its value.
                ExpandName(state, Join(entry->value, rest), aliasKey, g, depth + 1);
                return;
            }
            if (entry->kind == QV_TREE_LIST) {
                ExpandList(state, *entry, rest, aliasKey, g, depth);
                return;
            }
            // An alias in brackets acts like a prefix: "[#MODEL]\A" searches the same places as
            // "#MODEL:A".
            std::string relative;
            if (!Canonicalise(rest, relative)) {
                g.error = QV_ERR_INVALID_PARAM;
                return;
            }
            CollectAlias(state, key, relative, g, depth + 1);
            return;
        }
        return;
    }
    if (qv_Path_IsAbsolute(name)) {
        g.error = QV_ERR_INVALID_PARAM;
        return;
    }
    std::string relative;
    // Done before the alias is followed, so "#TEXTURE:..\A" is refused here and cannot climb into
    // "#DATA" although "#TEXTURE" is a folder of it.
    if (!Canonicalise(name, relative)) {
        g.error = QV_ERR_INVALID_PARAM; // leaves the alias's root
        return;
    }
    CollectAlias(state, aliasKey, relative, g, depth + 1);
}

// Under the shared lock, the places a name stands for; the lock is left before any disk access.
Gather Places(std::string_view name, std::string_view alias, int treeMask = 3)
{
    Gather g;
    g.treeMask = treeMask;
    // Read once per lookup, so the whole expansion uses one setting even if the process-wide
    // switch changes meanwhile.
    g.skipFolders = qv_FileSystem_WadOnlySwitch();
    std::string expanded = qv_ExpandLocaleTokens(name);
    // An empty name is an error, not the root; callers that want the root pass "\" or a bare
    // prefix such as "#DATA:".
    if (expanded.empty()) {
        g.error = QV_ERR_INVALID_PARAM;
        return g;
    }
    State& state = Ready();
    std::shared_lock<std::shared_mutex> guard(state.lock);
    ExpandName(state, expanded, AliasKey(alias), g, 0);
    return g;
}

// The archive path of a member: "<KEY>" followed by the member's own name.
std::string ArchivePath(const MountedArchive& archive, std::string_view member)
{
    std::string out = "<" + archive.key + ">";
    out += member;
    return out;
}

// Compares by key but returns the member's name as the archive spells it, not as the caller typed
// it.
bool FindMember(const MountedArchive& archive, const std::string& path, std::string& out)
{
    auto it = archive.members.find(qv_Path_Key(path));
    if (it == archive.members.end()) return false;
    out = ArchivePath(archive, archive.archive->Member(it->second).name);
    return true;
}

// A folder exists in an archive only through the members below it; no separate folder record is
// consulted. The root exists even in an empty archive.
bool FindArchiveFolder(const MountedArchive& archive, const std::string& path, std::string& out)
{
    if (path.empty()) {
        out = ArchivePath(archive, "");
        return true;
    }
    // The closing separator keeps "A" from matching "AB\C.TXT". If any member lies under the
    // prefix, lower_bound lands on one, so testing a single key is enough.
    std::string prefix = qv_Path_Key(path) + "\\";
    auto it = archive.members.lower_bound(prefix);
    if (it == archive.members.end() || it->first.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string& member = archive.archive->Member(it->second).name;
    out = ArchivePath(archive, std::string_view(member).substr(0, prefix.size() - 1));
    return true;
}

bool TryPlace(const Place& place, const std::string& path, int want, std::string& out)
{
    if (place.kind == Source::Archive) {
        // When both kinds are wanted, a member of exactly this name wins over a folder.
        if (want & QV_PATH_FILE && FindMember(*place.archive, path, out)) return true;
        return (want & QV_PATH_FOLDER) && FindArchiveFolder(*place.archive, path, out);
    }
    return qv_Path_FindUnderRoot(place.host, path, out, want);
}

// The list's order outranks the extension in the name. With {DDS, TGA}: "A.TGA" tries "A.DDS",
// then "A.TGA"; "A" tries the same two and never the bare "A"; "A.V2", whose extension is not
// listed, tries "A.V2.DDS", "A.V2.TGA" and last "A.V2".
std::vector<std::string> Candidates(const std::string& path, const qvExtensionList& extensions)
{
    if (extensions.empty()) return {path};
    std::vector<std::string> out;
    std::string_view own = qv_Path_Extension(path);
    std::string stem = own.empty() || !extensions.Contains(own) ? path : qv_Path_StripExtension(path);
    for (const std::string& ext : extensions.items()) out.push_back(stem + "." + ext);
    if (!own.empty() && !extensions.Contains(own)) out.push_back(path);
    return out;
}

bool ResolveWith(std::string_view name, std::string_view alias, const qvExtensionList& extensions,
                 std::string& out, int want, int treeMask = 3)
{
    out.clear();
    Gather g = Places(name, alias, treeMask);
    // Places form the outer loop, so an earlier mount that has only the last extension beats a
    // later mount that has the first. No lock on the tables is held while the disk is probed.
    for (const Place& place : g.places) {
        for (const std::string& candidate : Candidates(place.path, extensions)) {
            if (TryPlace(place, candidate, want, out)) {
                qv_SetLastError(QV_OK);
                return true;
            }
        }
    }
    // The probes write to out, so it is emptied again before failure is reported.
    out.clear();
    qv_SetLastError(g.error);
    return false;
}

// ---- listing places ----------------------------------------------------------------------------

bool ListArchive(const MountedArchive& archive, const std::string& folder, std::vector<qvFolderItem>& out)
{
    // With an empty folder the prefix is empty too, every key matches it, and the loop runs over
    // the whole archive.
    std::string prefix = folder.empty() ? "" : qv_Path_Key(folder) + "\\";
    bool any = folder.empty();
    std::set<std::string> seenFolders;
    for (auto it = archive.members.lower_bound(prefix);
         it != archive.members.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        any = true;
        const std::string& member = archive.archive->Member(it->second).name;
        std::string_view rest = std::string_view(member).substr(prefix.size());
        // A separator in the rest means the member lies deeper, so only the first part is
        // reported, as a folder. Listing "A" with members "A\B\C.TXT", "A\B\D.TXT" and "A\E.TXT"
        // gives the folder "B" once and the file "E.TXT".
        size_t sep = rest.find_first_of("\\/");
        qvFolderItem item;
        if (sep == std::string_view::npos) {
            item.name = rest;
            item.path = ArchivePath(archive, member);
        } else {
            item.name = rest.substr(0, sep);
            // Every member below a sub-folder names it again; the set lets only the first through.
            if (!seenFolders.insert(qv_Path_Key(item.name)).second) continue;
            item.folder = true;
            item.path = ArchivePath(archive, std::string_view(member).substr(0, prefix.size() + sep));
        }
        out.push_back(std::move(item));
    }
    qv_Path_SortItems(out);
    return any;
}

// False means the folder does not exist in this place, which callers treat differently from an
// existing but empty one.
bool ListPlace(const Place& place, const std::string& folder, std::vector<qvFolderItem>& out)
{
    out.clear();
    if (place.kind == Source::Archive) return ListArchive(*place.archive, folder, out);
    std::string host;
    if (!qv_Path_FindUnderRoot(place.host, folder, host, QV_PATH_FOLDER)) return false;
    return qv_Path_ListFolder(host, out, place.host);
}

// Files of one place below folder to depth levels: a folder's files first, then its sub-folders.
void WalkPlace(const Place& place, const std::string& folder, std::string_view pattern, int depth,
               const std::function<void(const qvFolderItem&, const std::string& relative)>& visit)
{
    std::vector<qvFolderItem> items;
    if (!ListPlace(place, folder, items)) return;
    // The pattern filters files only; sub-folders are entered whatever their names.
    for (const qvFolderItem& item : items)
        if (!item.folder && qv_Path_MatchPattern(pattern, item.name)) visit(item, Join(folder, item.name));
    // Depth 0 stays in the given folder and 1 adds its direct sub-folders. A negative depth is
    // handed down unchanged, so it never reaches 0 and the walk has no limit.
    if (depth == 0) return;
    for (const qvFolderItem& item : items)
        if (item.folder) WalkPlace(place, Join(folder, item.name), pattern, depth < 0 ? depth : depth - 1, visit);
}

// Adds a source at its order, behind the sources of the same order mounted before it.
void AddSource(State& state, Entry& entry, Source source, int order)
{
    // The caller holds the lock exclusively. The new serial is the highest so far, so among orders
    // 0, 0, 5 a new source of order 0 goes in at index 2, keeping the row sorted without a full
    // sort.
    source.order = order;
    source.serial = ++state.serial;
    auto at = std::upper_bound(entry.sources.begin(), entry.sources.end(), source,
                               [](const Source& a, const Source& b) {
                                   return a.order != b.order ? a.order < b.order : a.serial < b.serial;
                               });
    entry.sources.insert(at, std::move(source));
}

// The caller holds the lock exclusively; used at first start and again on a reset.
void AddDefaults(State& state)
{
    Entry data;
    // The data root keeps order 0: a mount on "#DATA" in tree 0 with a negative order is searched
    // before it, one with order 0 or more after it.
    Source root;
    root.kind = Source::DataRoot;
    root.serial = ++state.serial;
    data.sources.push_back(root);
    state.trees[0].entries["#DATA"] = data;
    static const char* const kPaths[][2] = {
        {"#AUDIO", "#DATA:AUDIO"},
        {"#MODEL", "#DATA:MODELS"},
        {"#MATERIAL", "#DATA:MATERIALS"},
        {"#LUMP", "#DATA:LUMPS"},
        {"#TEXTURE", "#DATA:TEXTURES"},
        {"#LUASCRIPT", "#DATA:SCRIPTS"},
        {"#LUBE", "#DATA:LUBE"},
        {"#LUBE_ANIMATION", "#LUBE:ANIMATIONS"},
        {"#LUBE_PARTICLE_EFFECTS", "#LUBE:PARTICLE_EFFECTS"},
    };
    for (const auto& pair : kPaths) {
        Entry alias;
        Source source;
        source.kind = Source::AliasPath;
        source.target = pair[1];
        source.serial = ++state.serial;
        alias.sources.push_back(source);
        state.trees[0].entries[pair[0]] = alias;
    }
    // Made empty but with their kind fixed, so from the start these names accept folders and
    // cannot be turned into aliases in this tree.
    for (const char* list : {"#LUBE_ASSET_SOURCE", "#LUBE_LAYOUT_SOURCE"}) {
        Entry entry;
        entry.kind = QV_TREE_LIST;
        state.trees[0].entries[list] = entry;
    }
}

struct DefaultsInstaller {
    DefaultsInstaller()
    {
        // Uses S() and not Ready(): Ready() is still initialising its static at this point and
        // must not be entered again.
        State& state = S();
        std::unique_lock<std::shared_mutex> guard(state.lock);
        AddDefaults(state);
    }
};

State& Ready()
{
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait until the defaults are in place.
    static DefaultsInstaller once;
    return S();
}

// The entry of key in tree for writing, made with kind when missing; null when the name is taken
// by another kind.
Entry* Writable(State& state, int tree, const std::string& key, qvTreeEntryKind kind)
{
    // Needs the exclusive lock, as a missing entry is inserted. An entry of another kind is left
    // untouched, so the caller must handle null. Map nodes do not move, so the pointer holds until
    // the entry is erased.
    auto [it, made] = state.trees[tree].entries.try_emplace(key);
    if (made) it->second.kind = kind;
    return it->second.kind == kind ? &it->second : nullptr;
}

// The canonical path is the identity of a mounted folder, so mounting, querying and unmounting
// agree however the path is written. It needs the folder to exist on disk.
bool FolderKey(std::string_view path, std::string& canonical)
{
    std::string host;
    return qv_Path_FindHost(path, host, QV_PATH_FOLDER) && qv_Path_Canonical(host, canonical);
}

} // namespace

// ---- extension lists ---------------------------------------------------------------------------

qvExtensionList::qvExtensionList(std::initializer_list<std::string_view> extensions)
{
    for (std::string_view ext : extensions)
        if (!ext.empty()) m_list.emplace_back(ext);
}

// ".DDS" and "DDS" mean the same. Null or empty text gives an empty list, with which names are
// tried exactly as written.
qvExtensionList qvExtensionList::One(const char* extension)
{
    qvExtensionList list;
    if (extension && *extension) list.m_list.emplace_back(extension[0] == '.' ? extension + 1 : extension);
    return list;
}

// The strings lie back to back and an empty one ends the list: "DDS\0TGA\0\0" gives DDS and TGA. A
// list without that second zero would be read past its end.
qvExtensionList qvExtensionList::FromMultiString(const char* list)
{
    qvExtensionList out;
    for (const char* p = list; p && *p; p += std::strlen(p) + 1) out.m_list.emplace_back(p);
    return out;
}

bool qvExtensionList::Contains(std::string_view extension) const
{
    std::string key = qv_Path_Key(extension);
    for (const std::string& ext : m_list)
        if (qv_Path_Key(ext) == key) return true;
    return false;
}

// ---- resolution --------------------------------------------------------------------------------

bool qv_FileSystem_ResolvePath(std::string_view name, std::string_view alias,
                               const qvExtensionList& extensions, std::string& out)
{
    Ready();
    return ResolveWith(name, alias, extensions, out, QV_PATH_FILE);
}

bool qv_FileSystem_ResolvePath(std::string_view name, std::string_view alias, std::string& out)
{
    return qv_FileSystem_ResolvePath(name, alias, qvExtensionList(), out);
}

bool qv_FileSystem_ResolvePathDefaultExt(std::string_view alias, std::string& out,
                                         const char* defaultExtension, std::string_view name)
{
    Ready();
    qvExtensionList list;
    // The default applies only to a name without an extension: with "DDS", "A" is tried only as
    // "A.DDS" and "A.TGA" only as itself.
    if (qv_Path_Extension(name).empty()) list = qvExtensionList::One(defaultExtension);
    return ResolveWith(name, alias, list, out, QV_PATH_FILE);
}

// Here the type also applies to names that have another extension: "A.V2" with type "DDS" tries
// "A.V2.DDS" first, then "A.V2".
bool qv_FileSystem_ResolveDataPath(std::string_view path, std::string& out, const char* type)
{
    return qv_FileSystem_ResolvePath(path, "#DATA", qvExtensionList::One(type), out);
}

bool qv_FileSystem_ResolveFolder(std::string_view name, std::string_view alias, std::string& out)
{
    Ready();
    return ResolveWith(name, alias, qvExtensionList(), out, QV_PATH_FOLDER);
}

// ---- mounting ----------------------------------------------------------------------------------

int qv_FileSystem_MountFolder(std::string_view path, std::string_view alias, int order, uint32_t flags)
{
    State& state = Ready();
    std::string key = AliasKey(alias);
    if (!ValidAlias(key)) return qv_Fail(QV_ERR_INVALID_PARAM);
    std::string host;
    // The disk is consulted before the lock is taken, so a slow drive does not hold up other
    // lookups.
    if (!FolderKey(path, host)) return qv_Fail(QV_ERR_NOT_FOUND);
    const int tree = (flags & QV_MOUNT_SECOND_TREE) ? 1 : 0;
    std::unique_lock<std::shared_mutex> guard(state.lock);
    Entry* entry = Writable(state, tree, key, QV_TREE_ALIAS);
    if (!entry) return qv_Fail(QV_ERR_INVALID_PARAM);
    // Mounting a folder again under the same alias and tree moves it to the new order instead of
    // listing it twice. Mounts of it under other aliases stay.
    std::erase_if(entry->sources, [&](const Source& s) { return s.kind == Source::Folder && s.host == host; });
    Source source;
    source.kind = Source::Folder;
    source.host = host;
    AddSource(state, *entry, std::move(source), order);
    return qv_Fail(QV_OK);
}

// Looks through all aliases of both trees, and the current data root counts as mounted too.
bool qv_FileSystem_IsFolderMounted(std::string_view path)
{
    State& state = Ready();
    std::string host;
    if (!FolderKey(path, host)) return false;
    std::shared_lock<std::shared_mutex> guard(state.lock);
    for (const Tree& tree : state.trees)
        for (const auto& [name, entry] : tree.entries)
            for (const Source& source : entry.sources) {
                if (source.kind == Source::Folder && source.host == host) return true;
                if (source.kind == Source::DataRoot && DataRootHost(state.dataRoot) == host) return true;
            }
    return false;
}

// Removes the folder from every alias in both trees. The data root is a different kind of source,
// so naming it gives not found unless it was mounted as a folder as well.
int qv_FileSystem_UnmountFolder(std::string_view path)
{
    State& state = Ready();
    std::string host;
    if (!FolderKey(path, host)) return qv_Fail(QV_ERR_NOT_FOUND);
    std::unique_lock<std::shared_mutex> guard(state.lock);
    size_t removed = 0;
    for (Tree& tree : state.trees)
        for (auto& [name, entry] : tree.entries)
            removed += std::erase_if(entry.sources,
                                     [&](const Source& s) { return s.kind == Source::Folder && s.host == host; });
    return qv_Fail(removed ? QV_OK : QV_ERR_NOT_FOUND);
}

std::string qv_FileSystem_ArchiveKey(std::string_view name, std::string_view source)
{
    std::string key = qv_Path_Key(name);
    if (!source.empty()) key += "@" + qv_Path_Key(source);
    return key;
}

int qv_FileSystem_MountArchive(QV::ArchivePtr archive, std::string_view alias, int order,
                               std::string_view source, uint32_t flags)
{
    State& state = Ready();
    std::string aliasKey = AliasKey(alias);
    if (!archive || !ValidAlias(aliasKey) || archive->Name().empty()) return qv_Fail(QV_ERR_INVALID_PARAM);
    // The member table is built before the lock is taken, so lookups go on while a large archive
    // is indexed.
    auto mounted = std::make_shared<MountedArchive>();
    mounted->archive = archive;
    mounted->nameKey = qv_Path_Key(archive->Name());
    mounted->sourceKey = qv_Path_Key(source);
    mounted->key = qv_FileSystem_ArchiveKey(archive->Name(), source);
    // The key is the bracketed part of the archive paths handed out.
    if (mounted->key.find_first_of("<>") != std::string::npos) return qv_Fail(QV_ERR_INVALID_PARAM);
    for (size_t i = 0; i < archive->MemberCount(); ++i) {
        std::string canonical;
        // A member whose name would climb out of the archive is unreachable, never a way out.
        if (!Canonicalise(archive->Member(i).name, canonical) || canonical.empty()) continue;
        // emplace keeps the first entry, so of two members with the same key the one with the
        // lower index is reachable.
        mounted->members.emplace(qv_Path_Key(canonical), i);
    }
    const int tree = (flags & QV_MOUNT_SECOND_TREE) ? 1 : 0;
    std::unique_lock<std::shared_mutex> guard(state.lock);
    // A key can be mounted once in all, even under another alias or tree, because an archive path
    // names its archive by the key alone.
    if (state.archives.count(mounted->key)) return qv_Fail(QV_ERR_ALREADY);
    Entry* entry = Writable(state, tree, aliasKey, QV_TREE_ALIAS);
    if (!entry) return qv_Fail(QV_ERR_INVALID_PARAM);
    Source src;
    src.kind = Source::Archive;
    src.archive = mounted;
    // Both checks are passed by now, so a refused mount leaves no source and no archive behind.
    // Unmounting has to undo both registrations.
    AddSource(state, *entry, std::move(src), order);
    state.archives.emplace(mounted->key, mounted);
    return qv_Fail(QV_OK);
}

bool qv_FileSystem_IsArchiveMounted(std::string_view name, std::string_view source)
{
    State& state = Ready();
    std::string nameKey = qv_Path_Key(name), sourceKey = qv_Path_Key(source);
    std::shared_lock<std::shared_mutex> guard(state.lock);
    for (const auto& [key, archive] : state.archives)
        if (archive->nameKey == nameKey && (source.empty() || archive->sourceKey == sourceKey)) return true;
    return false;
}

// An empty source matches the archive from any source, so one call can remove several. The result
// counts archives, not the places they were searched from.
int qv_FileSystem_UnmountArchive(std::string_view name, std::string_view source)
{
    State& state = Ready();
    std::string nameKey = qv_Path_Key(name), sourceKey = qv_Path_Key(source);
    auto matches = [&](const ArchiveRef& a) {
        return a && a->nameKey == nameKey && (source.empty() || a->sourceKey == sourceKey);
    };
    std::unique_lock<std::shared_mutex> guard(state.lock);
    int count = int(std::erase_if(state.archives, [&](const auto& pair) { return matches(pair.second); }));
    for (Tree& tree : state.trees)
        for (auto& [alias, entry] : tree.entries)
            std::erase_if(entry.sources,
                          [&](const Source& s) { return s.kind == Source::Archive && matches(s.archive); });
    qv_SetLastError(count ? QV_OK : QV_ERR_NOT_FOUND);
    return count;
}

// Takes the full key: an archive mounted with a source is found as "NAME.WAD@SOURCE", not by its
// name alone.
QV::ArchivePtr qv_FileSystem_FindArchive(std::string_view key)
{
    State& state = Ready();
    std::shared_lock<std::shared_mutex> guard(state.lock);
    auto it = state.archives.find(qv_Path_Key(key));
    return it == state.archives.end() ? nullptr : it->second->archive;
}

void qv_FileSystem_SetArchiveOpener(qvArchiveOpener opener)
{
    State& state = Ready();
    std::unique_lock<std::shared_mutex> guard(state.lock);
    state.opener = std::move(opener);
}

QV::ArchivePtr qv_FileSystem_OpenArchive(const std::string& hostPath, std::string* error)
{
    State& state = Ready();
    qvArchiveOpener opener;
    {
        std::shared_lock<std::shared_mutex> guard(state.lock);
        // Copied out so that the opener runs without the lock; it can then take its time or call
        // back into this layer without a deadlock.
        opener = state.opener;
    }
    if (!opener) {
        if (error) *error = "no archive reader is installed";
        return nullptr;
    }
    return opener(hostPath, error);
}

// ---- aliases -----------------------------------------------------------------------------------

int qv_FileSystem_AddAliasPath(std::string_view alias, std::string_view target, int order, int tree)
{
    State& state = Ready();
    std::string key = AliasKey(alias);
    size_t colon = target.find(':');
    std::string relative;
    // The target must read "#ALIAS:FOLDER" and stay inside that alias; the folder part may be
    // empty. A target that leads back to its own alias is accepted, and the depth limit of the
    // expansion ends the loop.
    if (!ValidAlias(key) || tree < 0 || tree > 1 || colon == std::string_view::npos ||
        !ValidAlias(target.substr(0, colon)) || !Canonicalise(target.substr(colon + 1), relative))
        return qv_Fail(QV_ERR_INVALID_PARAM);
    std::unique_lock<std::shared_mutex> guard(state.lock);
    Entry* entry = Writable(state, tree, key, QV_TREE_ALIAS);
    if (!entry) return qv_Fail(QV_ERR_INVALID_PARAM);
    Source source;
    source.kind = Source::AliasPath;
    source.target = qv_Path_Key(target.substr(0, colon)) + ":" + relative;
    AddSource(state, *entry, std::move(source), order);
    return qv_Fail(QV_OK);
}

// Erases the entry with all its sources, folders or value from both trees. A default alias removed
// this way returns only with a reset.
void qv_FileSystem_RemoveEntry(std::string_view name)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    std::unique_lock<std::shared_mutex> guard(state.lock);
    for (Tree& tree : state.trees) tree.entries.erase(key);
}

void qv_FileSystem_Reset()
{
    State& state = Ready();
    {
        std::unique_lock<std::shared_mutex> guard(state.lock);
        for (Tree& tree : state.trees) tree.entries.clear();
        state.archives.clear();
        // The defaults go back in under the same lock as the clearing, so no lookup sees the trees
        // empty. The data root setting and the archive opener survive a reset.
        AddDefaults(state);
    }
    // Runs after the lock is released, so the mount table could call back in here without a
    // deadlock.
    qv_MountTable_ClearEntries();
}

// Stores the text without checking it. The next use of the data root notices the changed setting
// and searches for the folder.
void qv_FileSystem_SetDataRoot(std::string_view path)
{
    State& state = Ready();
    std::unique_lock<std::shared_mutex> guard(state.lock);
    state.dataRoot = path;
}

std::string qv_FileSystem_DataRootSetting()
{
    State& state = Ready();
    std::shared_lock<std::shared_mutex> guard(state.lock);
    return state.dataRoot;
}

std::vector<std::string> qv_FileSystem_DataRoots()
{
    Gather g = Places("#DATA:", "#DATA");
    std::vector<std::string> roots;
    for (const Place& place : g.places) {
        // An archive is given as "<KEY>" plus any folder inside it, so callers must expect archive
        // paths among the roots.
        if (place.kind == Source::Archive) roots.push_back(ArchivePath(*place.archive, place.path));
        else if (place.path.empty()) roots.push_back(place.host);
        else {
            std::string host;
            // A path remains only when "#DATA" reaches this place through another alias's folder;
            // a folder missing on disk is left out.
            if (qv_Path_FindUnderRoot(place.host, place.path, host, QV_PATH_FOLDER)) roots.push_back(host);
        }
    }
    return roots;
}

// The first root in search order, which is an archive path when an archive is mounted ahead of the
// data root.
bool qv_FileSystem_GetDataFolder(std::string& out)
{
    std::vector<std::string> roots = qv_FileSystem_DataRoots();
    out = roots.empty() ? std::string() : roots.front();
    return !roots.empty();
}

// ---- folder variables --------------------------------------------------------------------------

void qv_FileSystem_SetVariable(std::string_view name, std::string_view value)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    if (key.empty()) return;
    std::unique_lock<std::shared_mutex> guard(state.lock);
    // Variables go to tree 1, the first one searched. If that tree already holds the name as an
    // alias or a list, the value is silently dropped.
    if (Entry* entry = Writable(state, 1, key, QV_TREE_VARIABLE)) entry->value = value;
}

void qv_FileSystem_SetCurrentContentFolder(std::string_view folder) { qv_FileSystem_SetVariable("CURRENT_CNT_FOLDER", folder); }
void qv_FileSystem_SetCurrentMaterialFolder(std::string_view folder) { qv_FileSystem_SetVariable("CURRENT_MATERIAL_FOLDER", folder); }
void qv_FileSystem_SetCurrentModelFolder(std::string_view folder) { qv_FileSystem_SetVariable("CURRENT_MDL_FOLDER", folder); }

// Gives the stored text without expanding aliases or variables in it, and leaves value alone when
// nothing is found. An entry of another kind in tree 1 does not hide a variable in tree 0.
bool qv_FileSystem_GetVariable(std::string_view name, std::string& value)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    std::shared_lock<std::shared_mutex> guard(state.lock);
    for (int tree = 1; tree >= 0; --tree) {
        const Entry* entry = FindIn(state, tree, key);
        if (entry && entry->kind == QV_TREE_VARIABLE) {
            value = entry->value;
            return true;
        }
    }
    return false;
}

// More than a query: a variable that is found has its value emptied in both trees, which is why
// the exclusive lock is taken. The entry itself stays.
bool qv_FileSystem_FindEntry(std::string_view name)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    std::unique_lock<std::shared_mutex> guard(state.lock);
    bool found = false;
    for (Tree& tree : state.trees) {
        auto it = tree.entries.find(key);
        if (it == tree.entries.end()) continue;
        found = true;
        if (it->second.kind == QV_TREE_VARIABLE) it->second.value.clear();
    }
    return found;
}

// ---- folder lists ------------------------------------------------------------------------------

bool qv_FileTree_Find(int tree, std::string_view nameOrPath, qvTreeEntryInfo* out)
{
    State& state = Ready();
    if (tree < 0 || tree > 1) return false;
    {
        // This scope must end before the resolution below, which takes the shared lock itself and
        // then goes to the disk.
        std::shared_lock<std::shared_mutex> guard(state.lock);
        if (const Entry* entry = FindIn(state, tree, CanonicalName(nameOrPath))) {
            if (out) {
                *out = qvTreeEntryInfo();
                out->kind = entry->kind;
                out->flags = entry->kind == QV_TREE_LIST ? uint32_t(QV_TREE_FOLDER_LIST) : 0u;
                out->folders = entry->folders;
                out->value = entry->value;
                out->sourceCount = int(entry->sources.size());
            }
            return true;
        }
    }
    std::string path;
    // No entry has this name, so it is resolved as a file under "#DATA". The mask 1 << tree limits
    // the search, nested aliases included, to the tree asked for: 1 for tree 0, 2 for tree 1.
    if (!ResolveWith(nameOrPath, "#DATA", qvExtensionList(), path, QV_PATH_FILE, 1 << tree)) return false;
    if (out) {
        *out = qvTreeEntryInfo();
        out->kind = QV_TREE_FILE;
        out->value = path;
    }
    return true;
}

// Also true when the entry already exists with the same kind, so repeating the call does no harm;
// false when the name belongs to another kind.
bool qv_FileTree_Insert(int tree, std::string_view name, uint32_t flags)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    if (tree < 0 || tree > 1 || key.empty()) return false;
    std::unique_lock<std::shared_mutex> guard(state.lock);
    return Writable(state, tree, key, (flags & QV_TREE_FOLDER_LIST) ? QV_TREE_LIST : QV_TREE_ALIAS) != nullptr;
}

// Makes the list when it is missing. The path is kept as text and judged only when the list is
// searched, so the folder need not exist yet.
bool qv_FileTree_AddEntry(std::string_view path, int tree, std::string_view listName, std::string_view kind, int order)
{
    State& state = Ready();
    std::string key = CanonicalName(listName);
    if (tree < 0 || tree > 1 || key.empty() || path.empty()) return false;
    std::unique_lock<std::shared_mutex> guard(state.lock);
    Entry* entry = Writable(state, tree, key, QV_TREE_LIST);
    if (!entry) return false;
    entry->folders.push_back({std::string(path), std::string(kind), order});
    return true;
}

// Both trees get the folder, so a lookup limited to either one sees it; a bracketed lookup stops
// at the first tree with the list and still visits it once.
void qv_FileSystem_AddFolder(const qvFolderEntry& entry, std::string_view listName)
{
    for (int tree = 1; tree >= 0; --tree) qv_FileTree_AddEntry(entry.path, tree, listName, entry.kind, entry.order);
}

// Empties the lists but keeps the entries, so the name stays reserved for a list.
void qv_FileSystem_ClearFolderList(std::string_view name)
{
    State& state = Ready();
    std::string key = CanonicalName(name);
    std::unique_lock<std::shared_mutex> guard(state.lock);
    for (Tree& tree : state.trees) {
        auto it = tree.entries.find(key);
        if (it != tree.entries.end() && it->second.kind == QV_TREE_LIST) it->second.folders.clear();
    }
}

// ---- switches ----------------------------------------------------------------------------------

bool qv_FileSystem_WadOnlySwitch() { return t_wadOnly >= 0 ? t_wadOnly == 1 : s_wadOnly.load(); }
// Has no effect on a thread that is inside a ScopedWadOnly until that scope ends.
void qv_FileSystem_SetWadOnlySwitch(bool on) { s_wadOnly.store(on); }
bool qv_FileSystem_SearchMounted() { return t_searchMounted >= 0 ? t_searchMounted == 1 : s_searchMounted.load(); }
void qv_FileSystem_SetSearchMounted(bool on) { s_searchMounted.store(on); }

// Saves the previous override, not the effective setting, so nested scopes unwind step by step and
// the outermost returns the thread to -1, the process-wide switch. The scope must end on the
// thread that began it, in reverse order.
QV::ScopedWadOnly::ScopedWadOnly(bool on) : m_previous(t_wadOnly) { t_wadOnly = on ? 1 : 0; }
QV::ScopedWadOnly::~ScopedWadOnly() { t_wadOnly = m_previous; }
QV::ScopedSearchMounted::ScopedSearchMounted(bool on) : m_previous(t_searchMounted) { t_searchMounted = on ? 1 : 0; }
QV::ScopedSearchMounted::~ScopedSearchMounted() { t_searchMounted = m_previous; }

// ---- searches ----------------------------------------------------------------------------------

int qv_FileSystem_FindDataFiles(std::string_view folder, std::string_view pattern,
                                const std::function<void(const std::string&, const std::string&)>& callback,
                                int depth)
{
    Ready();
    std::string name = "#DATA:";
    name += folder;
    Gather g = Places(name, "#DATA");
    int count = 0;
    for (const Place& place : g.places) {
        WalkPlace(place, place.path, pattern, depth, [&](const qvFolderItem& item, const std::string&) {
            // Every place counts: a file present in two mounts is reported twice, in search order,
            // unlike in qv_FileSystem_FindFiles. An empty callback merely counts.
            ++count;
            if (callback) callback(item.path, item.name);
        });
    }
    return count;
}

int qv_FileSystem_FindDataFiles(std::string_view folder, std::string_view pattern, qvDataFileCallback callback,
                                void* context, int depth)
{
    return qv_FileSystem_FindDataFiles(
        folder, pattern,
        [&](const std::string& path, const std::string& name) {
            // The two pointers lead into strings of the search, so the callback must copy what it
            // wants to keep.
            if (callback) callback(path.c_str(), name.c_str(), context);
        },
        depth);
}

int qv_FileSystem_FindFiles(qvFileList& list, std::string_view pattern, std::string_view folder, bool recursive)
{
    Ready();
    // An empty folder means the root, but Places refuses an empty name, hence the separator.
    Gather g = Places(folder.empty() ? std::string_view("\\") : folder, "#DATA");
    std::set<std::string> seen;
    int count = 0;
    for (const Place& place : g.places) {
        WalkPlace(place, place.path, pattern, recursive ? QV_DEPTH_UNLIMITED : 0,
                  [&](const qvFolderItem& item, const std::string& relative) {
                      // The key is the path inside the source, not just the name, so "UI\A.XML"
                      // and "HUD\A.XML" both appear, while a second "UI\A.XML" from a later place
                      // is dropped.
                      if (!seen.insert(qv_Path_Key(relative)).second) return; // shadowed
                      list.push_back({item.path, item.name});
                      ++count;
                  });
    }
    return count;
}

qvFileList* qv_FileList_Create() { return new qvFileList(); }
void qv_FileList_Clear(qvFileList& list) { list.clear(); }
void qv_FileList_Destroy(qvFileList* list) { delete list; }

// ---- for the file layer ------------------------------------------------------------------------

bool qv_FileSystem_SplitArchivePath(std::string_view path, std::string& key, std::string& member)
{
    // The shortest archive path is "<K>", three characters long, with an empty member that stands
    // for the archive's root. On failure key and member are left alone.
    if (path.size() < 3 || path[0] != '<') return false;
    size_t close = path.find('>');
    if (close == std::string_view::npos || close == 1) return false;
    key = path.substr(1, close - 1);
    member = path.substr(close + 1);
    return true;
}

bool qv_FileSystem_FindArchiveMember(std::string_view key, std::string_view member, QV::ArchivePtr& archive,
                                     size_t& index)
{
    State& state = Ready();
    std::string canonical;
    // The same canonical form was used for the keys at mounting, so "A\..\B.TXT" finds "B.TXT",
    // and a path that climbs out of the archive is refused.
    if (!Canonicalise(member, canonical)) return false;
    std::shared_lock<std::shared_mutex> guard(state.lock);
    auto it = state.archives.find(qv_Path_Key(key));
    if (it == state.archives.end()) return false;
    auto found = it->second->members.find(qv_Path_Key(canonical));
    if (found == it->second->members.end()) return false;
    archive = it->second->archive;
    index = found->second;
    return true;
}

bool qv_FileSystem_ListFolder(std::string_view folder, std::vector<qvFolderItem>& out)
{
    State& state = Ready();
    out.clear();
    std::string key, member;
    if (qv_FileSystem_SplitArchivePath(folder, key, member)) {
        // The reference is taken under the lock and the listing runs after it; an unmount in
        // between does not pull the table away.
        ArchiveRef archive;
        {
            std::shared_lock<std::shared_mutex> guard(state.lock);
            auto it = state.archives.find(qv_Path_Key(key));
            if (it != state.archives.end()) archive = it->second;
        }
        std::string canonical;
        return archive && Canonicalise(member, canonical) && ListArchive(*archive, canonical, out);
    }
    Gather g = Places(folder.empty() ? std::string_view("\\") : folder, "#DATA");
    std::set<std::string> seen;
    bool any = false;
    for (const Place& place : g.places) {
        std::vector<qvFolderItem> items;
        if (!ListPlace(place, place.path, items)) continue;
        // Set by any source that has the folder, so an existing empty folder gives true with an
        // empty list.
        any = true;
        for (qvFolderItem& item : items)
            if (seen.insert(qv_Path_Key(item.name)).second) out.push_back(std::move(item));
    }
    qv_Path_SortItems(out);
    return any;
}

std::vector<std::string> qv_FileSystem_DataNamesOf(std::string_view path)
{
    State& state = Ready();
    std::vector<std::string> names;
    auto add = [&](const std::string& alias, std::string_view relative) {
        std::string canonical;
        // Everything needed is copied out of relative before names grows. This matters because
        // relative may point into a string of names, which push_back can move.
        if (!Canonicalise(relative, canonical)) return;
        std::string name = alias + ":" + qv_Path_Key(canonical);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    std::string key, member;
    const bool archivePath = qv_FileSystem_SplitArchivePath(path, key, member);
    if (!archivePath && (path.empty() || path[0] != '/')) {
        // A data name: its alias (or "#DATA") and the rest, variables expanded textually.
        std::string expanded = qv_ExpandLocaleTokens(path);
        // Runs without the lock, since qv_FileSystem_GetVariable takes it. The loop handles a
        // value that starts with another bracketed variable; an unknown variable ends it and the
        // text is used as it stands.
        for (int guard = 0; guard < kMaxExpansionDepth && !expanded.empty() && expanded[0] == '['; ++guard) {
            size_t close = expanded.find(']');
            std::string value;
            if (close == std::string::npos || !qv_FileSystem_GetVariable(expanded.substr(1, close - 1), value)) break;
            expanded = Join(value, expanded.substr(close + 1));
        }
        size_t colon = expanded.find(':');
        if (!expanded.empty() && expanded[0] == '#' && colon != std::string::npos)
            add(qv_Path_Key(expanded.substr(0, colon)), expanded.substr(colon + 1));
        else
            add("#DATA", expanded);
    } else {
        std::shared_lock<std::shared_mutex> guard(state.lock);
        const std::string memberKey = qv_Path_Key(key);
        for (const Tree& tree : state.trees)
            for (const auto& [alias, entry] : tree.entries)
                for (const Source& source : entry.sources) {
                    if (archivePath && source.kind == Source::Archive && source.archive->key == memberKey)
                        add(alias, member);
                    if (archivePath || (source.kind != Source::Folder && source.kind != Source::DataRoot)) continue;
                    std::string host = source.kind == Source::DataRoot ? DataRootHost(state.dataRoot) : source.host;
                    // At least one character must follow the separator, and the separator itself
                    // is tested, so the host "/data/pack" does not claim "/data/packs/a.txt".
                    if (!host.empty() && path.size() > host.size() + 1 && path.compare(0, host.size(), host) == 0 &&
                        path[host.size()] == '/')
                        add(alias, path.substr(host.size() + 1));
                }
        // Names through the aliases that are folders of other aliases ("#TEXTURE" = "#DATA:TEXTURES").
        for (size_t i = 0; i < names.size() && names.size() < 64; ++i) {
            // Names added here are visited in turn by the outer loop: "#DATA:LUBE\ANIMATIONS\A"
            // gives "#LUBE:ANIMATIONS\A", which gives "#LUBE_ANIMATION:A". Dropping duplicates and
            // no longer starting a pass once there are 64 names keep aliases that refer to one
            // another from looping forever.
            for (const Tree& tree : state.trees)
                for (const auto& [alias, entry] : tree.entries)
                    for (const Source& source : entry.sources) {
                        if (source.kind != Source::AliasPath) continue;
                        std::string prefix = source.target;
                        // The separator keeps "#DATA:TEXTURES" from matching "#DATA:TEXTURES2\A".
                        // A target that is a whole alias already ends in ":" and needs none.
                        if (prefix.back() != ':') prefix += '\\';
                        if (names[i].size() > prefix.size() && names[i].compare(0, prefix.size(), prefix) == 0)
                            add(alias, std::string_view(names[i]).substr(prefix.size()));
                    }
        }
    }
    return names;
}
