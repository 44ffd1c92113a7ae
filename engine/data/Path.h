// Path helpers of the file layer: splitting data paths into their parts, and turning a data path
// into a host path. Data paths are written with backslashes and any case; the file layer is the
// only place that makes host paths from them. qv_Path_FindUnderRoot walks a data path below a
// host root one component at a time, matching each without regard to case (through a cached
// directory listing that is refreshed when the folder changes), and refuses any path that would
// leave the root: a ".." above it, a drive letter, a host absolute path, or a link that points
// outside. The helpers that hand back a const char* write into a buffer of the calling thread,
// overwritten by that thread's next call of the same helper; each has a bounded form that
// copies into the caller's buffer and fails when it does not fit. Everything here is thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// ---- data-path text ---------------------------------------------------------------------------
// The path with every "/" taken as "\", doubled separators collapsed and "." components removed.
// ".." components are kept: only resolution against a root can tell whether they escape it.
std::string qv_Path_Normalise(std::string_view path);
// The path's components, split on either separator, empty and "." components dropped.
std::vector<std::string> qv_Path_Split(std::string_view path);
// True for a host absolute path ("/..."), a drive letter ("C:...") or a UNC name ("\\...").
bool qv_Path_IsAbsolute(std::string_view path);
// An ASCII upper-cased copy, separators normalised to "\": the key of the mount trees.
std::string qv_Path_Key(std::string_view path);
// Whether name matches a pattern of "*" (any run) and "?" (one character), without regard to case.
bool qv_Path_MatchPattern(std::string_view pattern, std::string_view name);

// ---- extensions -------------------------------------------------------------------------------
// The extension after the last "." of the last component, without the dot; empty when none.
std::string_view qv_Path_Extension(std::string_view path);
// The path less its extension (from the last "." of the last component).
std::string qv_Path_StripExtension(std::string_view path);
void qv_Path_StripExtension(std::string& path); // in place
// Into the calling thread's buffer; null is taken as "".
const char* qv_Path_StripExtensionC(const char* path);
bool qv_Path_StripExtensionC(const char* path, char* out, size_t size);

// ---- path parts (the standard split into drive, folder, name and extension) ---------------------
// The drive: a letter and a colon when the path starts so, else "" (host paths have none).
const char* qv_Path_GetDrive(const char* path);
// The folder, with its closing separator (as written), without the drive; "" when none.
const char* qv_Path_GetFolder(const char* path);
// The file name without folder and extension.
const char* qv_Path_GetFileName(const char* path);
// The folder and the file name without drive and extension.
const char* qv_Path_GetFileNameExt(const char* path);
bool qv_Path_GetDrive(const char* path, char* out, size_t size);
bool qv_Path_GetFolder(const char* path, char* out, size_t size);
bool qv_Path_GetFileName(const char* path, char* out, size_t size);
bool qv_Path_GetFileNameExt(const char* path, char* out, size_t size);
// Adds a backslash when the folder is not empty and does not end with a separator.
void qv_Path_AppendSeparator(std::string& folder);

// ---- host paths -------------------------------------------------------------------------------
enum qvPathWant : int {
    QV_PATH_FILE = 1,   // a regular file (links followed)
    QV_PATH_FOLDER = 2, // a folder
    QV_PATH_ANY = 3,
    QV_PATH_PARENT = 4, // the parent folder must exist; the last component need not (for writes)
};

// Resolves relative (a data path, either separator) below the host folder root, each component
// matched without regard to case. out receives the host path with the names as they are on disk
// (for QV_PATH_PARENT the last component keeps its written case unless a file of that name in
// any case exists). False when nothing matches, when the kind differs, or when the path would
// leave the root; root itself must be an absolute, canonical folder path. An empty relative
// path names the root.
bool qv_Path_FindUnderRoot(const std::string& root, std::string_view relative, std::string& out,
                           int want = QV_PATH_FILE);
// A host path for a path given relative to the current folder or absolute: an absolute path is
// matched as written first, then component by component without regard to case; a relative one
// is resolved below the current folder and may not leave it.
bool qv_Path_FindHost(std::string_view path, std::string& out, int want = QV_PATH_FILE);
// The canonical absolute form of an existing host path (links resolved); false when it is missing.
bool qv_Path_Canonical(const std::string& hostPath, std::string& out);
// The entries of a host folder, sorted by name without regard to case ("." and ".." left out).
struct qvFolderItem {
    std::string name;
    std::string path; // host or archive path of the entry
    bool folder = false;
};
// With a root given, links whose target lies outside it are left out too.
bool qv_Path_ListFolder(const std::string& hostFolder, std::vector<qvFolderItem>& out,
                        const std::string& root = {});
// Sorts items by name without regard to case, ties by exact name.
void qv_Path_SortItems(std::vector<qvFolderItem>& items);
// Forgets the cached listing of one folder (after the file layer changed it), or of all ("").
void qv_Path_ForgetListing(const std::string& hostFolder);
