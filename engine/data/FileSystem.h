// The mounted file system: two mount trees of aliases, folder lists and folder variables, with
// loose folders and archives mounted under the aliases. A data name is plain ("CONFIGS\X.XML",
// taken under the alias the caller gives, "#DATA" when none), carries an alias prefix
// ("#TEXTURE:CARDS\X"), or starts with a bracketed folder variable or folder list
// ("[CURRENT_MDL_FOLDER]X.MDL"). Names are matched without regard to case, with either separator;
// "$LANGUAGE$", "$COUNTRY$" and "$LOCALE$" are replaced anywhere in them.
// Search order: the second tree before the first; inside a tree an alias's sources by ascending
// order number, equal numbers in the order they were mounted; the first source holding the file
// wins, so a source shadows every later one, whether it is a folder or an archive. A resolved
// name is a host path for a loose file, or an archive path "<KEY>MEMBER" for a member of the
// mounted archive with mount key KEY, which qv_File_Open opens like any other path.
// A name that would leave its root ("..", a drive, a host absolute path "/...", a link out of the
// root) is refused. A leading backslash means the alias's root ("\CONFIGS\X.XML").
// Thread safety: the trees sit under one reader-writer lock, so any thread may resolve while
// another mounts or unmounts. The two switches (WAD-only opening, searching the mounts) each
// have a process-wide value and a scoped override for the calling thread only.
#pragma once

#include "engine/data/Archive.h"
#include "engine/data/Path.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---- extension lists ------------------------------------------------------------------------
// The extensions a resolution tries, in order, without their dots ("IMG", "TDX").
class qvExtensionList {
public:
    qvExtensionList() = default;
    qvExtensionList(std::initializer_list<std::string_view> extensions);
    qvExtensionList(const std::vector<std::string>& extensions) : m_list(extensions) {}
    // One extension or kind ("MT2"); null or "" gives the empty list.
    static qvExtensionList One(const char* extension);
    // Texts one after another, each ended by its zero, the list by an empty one ("LOL\0LUA\0").
    static qvExtensionList FromMultiString(const char* list);

    bool empty() const { return m_list.empty(); }
    const std::vector<std::string>& items() const { return m_list; }
    bool Contains(std::string_view extension) const; // without regard to case

private:
    std::vector<std::string> m_list;
};

// ---- resolution -----------------------------------------------------------------------------
// Resolves name under alias: true with the full path in out; false with out emptied (last error
// 20 when nothing exists, 30 for a malformed or escaping name). With a non-empty extension list
// the name's own extension, when it is one of the list's, is replaced by each in turn; a name
// without an extension gets each in turn; a name with some other extension gets each appended
// and is then tried unchanged. Sources are the outer loop: an earlier source with a later
// extension wins over a later source with the first.
bool qv_FileSystem_ResolvePath(std::string_view name, std::string_view alias,
                               const qvExtensionList& extensions, std::string& out);
// Without extensions.
bool qv_FileSystem_ResolvePath(std::string_view name, std::string_view alias, std::string& out);
// The form that adds a default extension only when the name has none (null or "" for none).
bool qv_FileSystem_ResolvePathDefaultExt(std::string_view alias, std::string& out,
                                         const char* defaultExtension, std::string_view name);
// The same under "#DATA"; type is an extension or kind ("XML") or none.
bool qv_FileSystem_ResolveDataPath(std::string_view path, std::string& out, const char* type = nullptr);
// A folder under an alias (for mounting and searching), to a host or archive path.
bool qv_FileSystem_ResolveFolder(std::string_view name, std::string_view alias, std::string& out);

// ---- mounting -------------------------------------------------------------------------------
enum : uint32_t {
    QV_MOUNT_SECOND_TREE = 0x1, // mount into the second tree (searched first); else the first
};

// Mounts a folder (relative to the current folder, or absolute; matched without regard to case)
// under alias ("#DATA" when empty). 0, or 20 when the folder does not exist, 30 for a bad alias.
// Mounting the same folder under the same alias and tree again only changes its order.
int qv_FileSystem_MountFolder(std::string_view path, std::string_view alias = "#DATA", int order = 0,
                              uint32_t flags = QV_MOUNT_SECOND_TREE);
// Whether the folder, made absolute and canonical, is a mounted root anywhere.
bool qv_FileSystem_IsFolderMounted(std::string_view path);
// Unmounts the folder from every alias of both trees; 0, or 20 when it was not mounted.
int qv_FileSystem_UnmountFolder(std::string_view path);

// Mounts an archive under alias ("#DATA" when empty). The mount key is the archive's name
// upper-cased, followed by "@" and the source upper-cased when a source is given
// ("DATA_CORE.WAD@CORE"). 0; 30 for a null archive or a bad alias; 38 when the key is already
// mounted (nothing changes). Members are found by their backslash names without regard to case.
int qv_FileSystem_MountArchive(QV::ArchivePtr archive, std::string_view alias, int order,
                               std::string_view source, uint32_t flags = QV_MOUNT_SECOND_TREE);
// The key an archive of that name gets from that source.
std::string qv_FileSystem_ArchiveKey(std::string_view name, std::string_view source);
// Whether an archive of that name is mounted: from that source, or from any when source is empty.
bool qv_FileSystem_IsArchiveMounted(std::string_view name, std::string_view source = {});
// Unmounts the archives of that name: from that source, or from every source when it is empty.
// The number unmounted. Open members and resolved paths already read stay valid; later
// resolutions no longer see the archive.
int qv_FileSystem_UnmountArchive(std::string_view name, std::string_view source = {});
// The mounted archive of a key, or null.
QV::ArchivePtr qv_FileSystem_FindArchive(std::string_view key);

// Opens an archive file at a host path; the WAD reader installs one so that the mount table can
// name archives. Null (with the reason in error) when the archive cannot be opened.
using qvArchiveOpener = std::function<QV::ArchivePtr(const std::string& hostPath, std::string* error)>;
void qv_FileSystem_SetArchiveOpener(qvArchiveOpener opener);
QV::ArchivePtr qv_FileSystem_OpenArchive(const std::string& hostPath, std::string* error);

// ---- aliases --------------------------------------------------------------------------------
// Makes alias name another alias's folder: "#TEXTURE" as "#DATA:TEXTURES". 0, or 30.
int qv_FileSystem_AddAliasPath(std::string_view alias, std::string_view target, int order = 0,
                               int tree = 0);
// Removes an alias, list or variable from both trees.
void qv_FileSystem_RemoveEntry(std::string_view name);

// Back to the start: both trees emptied, the per-file information forgotten, the default aliases
// restored. "#DATA" is the data root in the first tree; "#AUDIO" "#DATA:AUDIO", "#MODEL"
// "#DATA:MODELS", "#MATERIAL" "#DATA:MATERIALS", "#LUMP" "#DATA:LUMPS", "#TEXTURE"
// "#DATA:TEXTURES", "#LUASCRIPT" "#DATA:SCRIPTS", "#LUBE" "#DATA:LUBE", "#LUBE_ANIMATION"
// "#LUBE:ANIMATIONS", "#LUBE_PARTICLE_EFFECTS" "#LUBE:PARTICLE_EFFECTS"; "#LUBE_ASSET_SOURCE" and
// "#LUBE_LAYOUT_SOURCE" empty folder lists. The switches and the data root stay.
void qv_FileSystem_Reset();

// The data root, the first source of "#DATA" ("data" below the current folder by default). The
// path is kept as given and found again (without regard to case) at every resolution, so it may
// be made after it is set. Changing it resets nothing else.
void qv_FileSystem_SetDataRoot(std::string_view path);
std::string qv_FileSystem_DataRootSetting();

// Every source of "#DATA", second tree first, in search order: host folders and "<KEY>" roots
// of archives. qv_FileSystem_GetDataFolder refills that list, gives its first entry, and says
// whether there was one.
std::vector<std::string> qv_FileSystem_DataRoots();
bool qv_FileSystem_GetDataFolder(std::string& out);

// ---- folder variables -----------------------------------------------------------------------
// "[CURRENT_CNT_FOLDER]" (also "[CurrentCNT]"), "[CURRENT_MATERIAL_FOLDER]" ("[CurrentMAT]") and
// "[CURRENT_MDL_FOLDER]" ("[CurrentMDL]"). The value is a data name (with or without an alias)
// put in front of the rest of the name; an emptied variable puts nothing in front.
void qv_FileSystem_SetCurrentContentFolder(std::string_view folder);
void qv_FileSystem_SetCurrentMaterialFolder(std::string_view folder);
void qv_FileSystem_SetCurrentModelFolder(std::string_view folder);
// Any folder variable by name (short names accepted); in the second tree.
void qv_FileSystem_SetVariable(std::string_view name, std::string_view value);
bool qv_FileSystem_GetVariable(std::string_view name, std::string& value);
// Looks name up in both trees and empties the value of a folder variable of that name. True
// when an entry of that name exists.
bool qv_FileSystem_FindEntry(std::string_view name);

// ---- folder lists ---------------------------------------------------------------------------
struct qvFolderEntry {
    std::string path; // a data name: with an alias, or taken under the alias being resolved
    std::string kind; // "resolution", "ppi", "default", ...
    int order = 0;
};

enum : uint32_t { QV_TREE_FOLDER_LIST = 0x4 };

enum qvTreeEntryKind : int {
    QV_TREE_NONE = 0,
    QV_TREE_ALIAS = 1,    // sources: folders, archives, other aliases
    QV_TREE_LIST = 2,     // a folder list (flag 4)
    QV_TREE_VARIABLE = 3, // a folder variable
    QV_TREE_FILE = 4,     // a file reached through the tree's aliases
};

// A copy of what a tree holds under a name.
struct qvTreeEntryInfo {
    qvTreeEntryKind kind = QV_TREE_NONE;
    uint32_t flags = 0;                 // QV_TREE_FOLDER_LIST for a list
    std::vector<qvFolderEntry> folders; // a list's entries, in list order
    std::string value;                  // a variable's value; a file's resolved path
    int sourceCount = 0;
};

// tree is 0 or 1. A name that is not an entry is tried as a data name under "#DATA" through
// that tree alone (a file entry). False when neither exists.
bool qv_FileTree_Find(int tree, std::string_view nameOrPath, qvTreeEntryInfo* out = nullptr);
// Makes an entry: with QV_TREE_FOLDER_LIST an empty folder list, else an empty alias. False for
// a bad tree or name, or when the name is taken by an entry of another kind.
bool qv_FileTree_Insert(int tree, std::string_view name, uint32_t flags);
// Appends a folder entry to the list of that name, making the list when the tree has none.
bool qv_FileTree_AddEntry(std::string_view path, int tree, std::string_view listName,
                          std::string_view kind, int order);
// Appends a copy of entry to the list of that name in both trees, the second first.
void qv_FileSystem_AddFolder(const qvFolderEntry& entry, std::string_view listName);
// Empties the list of that name in both trees, wherever it is a list.
void qv_FileSystem_ClearFolderList(std::string_view name);

// ---- switches -------------------------------------------------------------------------------
// WAD-only: while on, reads open no loose file; only members of mounted archives.
// Search mounted (on by default): searches run over the mounted trees; while off, over the disk.
bool qv_FileSystem_WadOnlySwitch();           // the calling thread's effective value
void qv_FileSystem_SetWadOnlySwitch(bool on); // process-wide
bool qv_FileSystem_SearchMounted();
void qv_FileSystem_SetSearchMounted(bool on);

namespace QV {

// Overrides a switch for the calling thread for the guard's lifetime; guards nest, and other
// threads keep the process-wide value.
class ScopedWadOnly {
public:
    explicit ScopedWadOnly(bool on);
    ~ScopedWadOnly();
    ScopedWadOnly(const ScopedWadOnly&) = delete;
    ScopedWadOnly& operator=(const ScopedWadOnly&) = delete;

private:
    int m_previous;
};

class ScopedSearchMounted {
public:
    explicit ScopedSearchMounted(bool on);
    ~ScopedSearchMounted();
    ScopedSearchMounted(const ScopedSearchMounted&) = delete;
    ScopedSearchMounted& operator=(const ScopedSearchMounted&) = delete;

private:
    int m_previous;
};

} // namespace QV

// ---- searches over the mounts ---------------------------------------------------------------
constexpr int QV_DEPTH_UNLIMITED = -1;

// (full path, bare file name, context)
using qvDataFileCallback = void (*)(const char* path, const char* name, void* context);

// For every source of "#DATA" in search order (loose folders skipped while WAD-only), calls back
// for every file matching pattern in the source's folder (a leading separator allowed), and to
// depth levels of sub-folders below it (0 none, 1 the immediate ones, QV_DEPTH_UNLIMITED all).
// A folder's files come before its sub-folders, each in name order. The number of calls.
int qv_FileSystem_FindDataFiles(std::string_view folder, std::string_view pattern,
                                qvDataFileCallback callback, void* context, int depth = QV_DEPTH_UNLIMITED);
int qv_FileSystem_FindDataFiles(std::string_view folder, std::string_view pattern,
                                const std::function<void(const std::string& path, const std::string& name)>& callback,
                                int depth = QV_DEPTH_UNLIMITED);

struct qvFileListEntry {
    std::string path; // host or archive path
    std::string name; // the bare file name
};
using qvFileList = std::vector<qvFileListEntry>;

// Every visible file of both trees matching pattern in folder (an alias prefix allowed, "#DATA"
// otherwise) and, when recursive, in its sub-folders: a file shadowed by an earlier source is
// left out. The number added to list.
int qv_FileSystem_FindFiles(qvFileList& list, std::string_view pattern, std::string_view folder,
                            bool recursive);
qvFileList* qv_FileList_Create();
void qv_FileList_Clear(qvFileList& list);
void qv_FileList_Destroy(qvFileList* list);

// ---- for the file layer ---------------------------------------------------------------------
// Splits an archive path "<KEY>MEMBER"; false for any other path.
bool qv_FileSystem_SplitArchivePath(std::string_view path, std::string& key, std::string& member);
// The archive and member index of an archive path's parts; false when either is not mounted.
bool qv_FileSystem_FindArchiveMember(std::string_view key, std::string_view member, QV::ArchivePtr& archive,
                                     size_t& index);
// A listing of one data folder for the file layer's searches over the mounts: names gathered
// from every source in search order, the first of a name winning. folder is a data folder (an
// alias or variable allowed, "#DATA" otherwise) or an archive path "<KEY>FOLDER". False when no
// source has the folder.
bool qv_FileSystem_ListFolder(std::string_view folder, std::vector<qvFolderItem>& out);
// The names a resolved path (host or archive path) or a data name stands for, each in the key
// form "ALIAS:RELATIVE" (upper case, backslashes), the most direct first. For the mount table.
std::vector<std::string> qv_FileSystem_DataNamesOf(std::string_view path);
