/*
 * Works on path text with either separator, and finds host files by names whose letter case may
 * differ from the disk. A lookup walks down from a root one component at a time, trying the exact
 * name first and then a cached listing of the folder keyed by upper-cased name. The listings are
 * shared by all threads under one mutex and are read again when a folder's modification time shows
 * a change. A path that passed through a link is accepted only if it resolves inside the root.
 * Listing a whole folder goes straight to the disk and leaves the cache alone.
 */
#include "engine/data/Path.h"

#include "engine/system/Strings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only ASCII letters change, so the bytes of a UTF-8 name above 127 stay as they are and must
// match exactly.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// size includes the terminating zero, so a text of 7 characters needs 8. A text that does not fit
// is not cut short: out becomes empty and the result is false.
bool CopyOut(std::string_view text, char* out, size_t size)
{
    if (!out || size == 0) return false;
    if (text.size() >= size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// The standard split of a path into drive, folder, name and extension (views into path).
struct PathParts {
    std::string_view drive, folder, name, extension;
};

// The folder keeps its last separator and the extension its dot: "C:\Data\a.tar.gz" splits into
// "C:", "\Data\", "a.tar" and ".gz". The drive comes off first, so it never shows up in the
// folder.
PathParts SplitParts(std::string_view path)
{
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    size_t sep = path.find_last_of("\\/");
    std::string_view file = path;
    if (sep != std::string_view::npos) {
        parts.folder = path.substr(0, sep + 1);
        file = path.substr(sep + 1);
    }
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    } else {
        parts.name = file;
    }
    return parts;
}

// Lets the C-string functions treat a null path as an empty one.
std::string_view View(const char* path) { return path ? std::string_view(path) : std::string_view(); }

// ---- cached directory listings ------------------------------------------------------------------
// One entry per host folder: its upper-cased names and when it last changed. A name that is not in
// the listing makes us compare the folder's modification time and read it again when it moved on,
// so files made by other programs are found; a listed name that has gone is re-read the same way.
struct Listing {
    timespec mtime = {};
    std::unordered_map<std::string, std::string> byKey; // upper-cased name -> name on disk
};

// When the cache is full it is emptied as a whole; the only cost is reading folders again.
constexpr size_t kMaxCachedFolders = 4096;

// Guards s_listings. LookupListing holds it during its disk reads too, so no other thread sees a
// half-filled listing.
std::mutex s_listingLock;
std::unordered_map<std::string, Listing> s_listings;

bool FolderTime(const std::string& folder, timespec& out)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    out = st.st_mtim;
    return true;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool ReadListing(const std::string& folder, Listing& listing)
{
    listing.byKey.clear();
    // The time is taken before the names are read. A file added during the read then leaves the
    // folder with a newer time than the one stored, and the next miss notices it.
    if (!FolderTime(folder, listing.mtime)) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string key = qv_Path_Key(name);
        auto it = listing.byKey.find(key);
        // Names that differ only in case: the smallest one wins, so the choice never depends on
        // the order the folder happens to list them in.
        if (it == listing.byKey.end()) listing.byKey.emplace(std::move(key), std::move(name));
        else if (name < it->second) it->second = std::move(name);
    }
    ::closedir(dir);
    return true;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The on-disk name in folder that matches component without regard to case.
bool LookupListing(const std::string& folder, const std::string& component, std::string& actual)
{
    const std::string key = qv_Path_Key(component);
    std::lock_guard<std::mutex> guard(s_listingLock);
    auto it = s_listings.find(folder);
    // Set once the listing has been read during this call; a miss after that is final.
    bool fresh = false;
    if (it == s_listings.end()) {
        if (s_listings.size() >= kMaxCachedFolders) s_listings.clear();
        Listing listing;
        if (!ReadListing(folder, listing)) return false;
        it = s_listings.emplace(folder, std::move(listing)).first;
        fresh = true;
    }
    // At most two rounds: one on the cached listing, one on the listing read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto found = it->second.byKey.find(key);
        // A listed name may have been deleted since, so it is checked on disk before it is
        // returned.
        if (found != it->second.byKey.end() && Exists(folder + "/" + found->second)) {
            actual = found->second;
            return true;
        }
        if (fresh) return false;
        timespec now;
        if (!FolderTime(folder, now)) {
            s_listings.erase(it);
            return false;
        }
        // An unchanged folder that does not list the name is a true miss and costs no new read. A
        // name that was listed but has vanished forces a read even if the times are equal.
        if (SameTime(now, it->second.mtime) && found == it->second.byKey.end()) return false;
        if (!ReadListing(folder, it->second)) {
            // The failed read has already emptied the listing, so it must not stay in the cache as
            // if the folder were empty.
            s_listings.erase(it);
            return false;
        }
        fresh = true;
    }
    return false;
}

// stat follows links, so a link is judged by its target. want is a set of bits, and matching one
// of them is enough.
bool KindMatches(const std::string& path, int want)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (want & QV_PATH_FILE && S_ISREG(st.st_mode)) return true;
    if (want & QV_PATH_FOLDER && S_ISDIR(st.st_mode)) return true;
    return false;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The character after the root must be a slash, so "/data2" is not within "/data". The root "/"
// needs its own case because it already ends in that slash. Both paths must be canonical for the
// comparison to mean anything.
bool Within(const std::string& root, const std::string& path)
{
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& names)
{
    std::string out = root;
    for (const std::string& name : names) {
        // Keeps a root of "/" from giving "//a".
        if (out.empty() || out.back() != '/') out += '/';
        out += name;
    }
    return out;
}

} // namespace

// ---- data-path text ---------------------------------------------------------------------------

std::string qv_Path_Normalise(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    // A run of leading separators shrinks to one backslash. "/a//./b/" becomes "\a\b\": the empty
    // and "." parts drop out, and the last separator is kept. A ".." stays in place.
    const bool leading = !path.empty() && IsSeparator(path[0]);
    if (leading) out += '\\';
    for (const std::string& part : qv_Path_Split(path)) {
        if (!out.empty() && out.back() != '\\') out += '\\';
        out += part;
    }
    if (path.size() > 1 && IsSeparator(path.back()) && !out.empty() && out.back() != '\\') out += '\\';
    return out;
}

std::vector<std::string> qv_Path_Split(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string_view part = path.substr(start, end - start);
        // Drops what doubled, leading or trailing separators leave behind. ".." is passed on,
        // since only the caller knows the root it must not climb above.
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

bool qv_Path_IsAbsolute(std::string_view path)
{
    if (path.empty()) return false;
    if (path[0] == '/') return true;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
    // The letter and colon are enough: "C:x" counts as absolute even without a separator.
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// "Data/a.Txt" becomes "DATA\A.TXT". Doubled separators and "." parts are kept, so paths spelled
// that way need normalising before their keys can be equal.
std::string qv_Path_Key(std::string_view path)
{
    std::string key(path);
    for (char& c : key) c = (c == '/') ? '\\' : UpperAscii(c);
    return key;
}

// Matches without recursion by remembering the latest star. On a mismatch that star takes one more
// character and matching resumes behind it. With "*.tx" and "a.b.tx", the first point matches, "b"
// fails against "t", and the star grows until it covers "a.b".
bool qv_Path_MatchPattern(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, so a "*" in the pattern is a wildcard
        // even where the name holds a "*" itself.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here, and trailing stars were skipped as matching nothing; anything left
    // in the pattern means no match.
    return p == pattern.size();
}

// ---- extensions -------------------------------------------------------------------------------

std::string_view qv_Path_Extension(std::string_view path)
{
    size_t sep = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "a.b\c" has no extension.
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return {};
    return path.substr(dot + 1);
}

std::string qv_Path_StripExtension(std::string_view path)
{
    size_t sep = path.find_last_of("\\/");
    size_t dot = path.rfind('.');
    // The same rule as in qv_Path_Extension, so the two agree. Only the last extension goes:
    // "a.tar.gz" gives "a.tar".
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return std::string(path);
    return std::string(path.substr(0, dot));
}

void qv_Path_StripExtension(std::string& path) { path = qv_Path_StripExtension(std::string_view(path)); }

const char* qv_Path_StripExtensionC(const char* path)
{
    // The result stays valid until the same thread calls this function again. The functions below
    // that return a pointer each have a buffer of their own, so their results can be held side by
    // side.
    thread_local std::string buffer;
    buffer = qv_Path_StripExtension(View(path));
    return buffer.c_str();
}

bool qv_Path_StripExtensionC(const char* path, char* out, size_t size)
{
    return CopyOut(qv_Path_StripExtension(View(path)), out, size);
}

// ---- path parts -------------------------------------------------------------------------------

const char* qv_Path_GetDrive(const char* path)
{
    thread_local std::string buffer;
    buffer = SplitParts(View(path)).drive;
    return buffer.c_str();
}

const char* qv_Path_GetFolder(const char* path)
{
    thread_local std::string buffer;
    buffer = SplitParts(View(path)).folder;
    return buffer.c_str();
}

const char* qv_Path_GetFileName(const char* path)
{
    thread_local std::string buffer;
    buffer = SplitParts(View(path)).name;
    return buffer.c_str();
}

// Joins folder and name and leaves out the drive and the extension: "C:\Data\a.txt" gives
// "\Data\a".
const char* qv_Path_GetFileNameExt(const char* path)
{
    thread_local std::string buffer;
    PathParts parts = SplitParts(View(path));
    buffer.assign(parts.folder);
    buffer.append(parts.name);
    return buffer.c_str();
}

bool qv_Path_GetDrive(const char* path, char* out, size_t size)
{
    return CopyOut(SplitParts(View(path)).drive, out, size);
}

bool qv_Path_GetFolder(const char* path, char* out, size_t size)
{
    return CopyOut(SplitParts(View(path)).folder, out, size);
}

bool qv_Path_GetFileName(const char* path, char* out, size_t size)
{
    return CopyOut(SplitParts(View(path)).name, out, size);
}

bool qv_Path_GetFileNameExt(const char* path, char* out, size_t size)
{
    PathParts parts = SplitParts(View(path));
    std::string text(parts.folder);
    text.append(parts.name);
    return CopyOut(text, out, size);
}

void qv_Path_AppendSeparator(std::string& folder)
{
    // An empty folder stays empty, because a lone backslash would turn a relative path into one
    // that starts at the root.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '\\';
}

// ---- host paths -------------------------------------------------------------------------------

bool qv_Path_FindUnderRoot(const std::string& root, std::string_view relative, std::string& out,
                           int want)
{
    // Cleared first, so a false result leaves out empty.
    out.clear();
    // A single leading backslash means "the root"; a slash, a drive or a UNC name is a host path.
    if (qv_Path_IsAbsolute(relative) || root.empty() || root[0] != '/') return false;
    std::vector<std::string> parts = qv_Path_Split(relative);
    std::vector<std::string> names; // matched names below root
    bool sawLink = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            // ".." removes the last matched name, so "a\..\..\b" is refused even if it would end
            // inside the root again. The "a" must exist as well, since it was looked up before
            // being removed.
            if (names.empty()) return false; // leaves the root
            names.pop_back();
            continue;
        }
        const std::string folder = JoinHost(root, names);
        std::string actual;
        // The exact name costs one lstat and takes no lock; the listing is consulted only when the
        // case differs or the name is missing.
        if (Exists(folder + "/" + part)) actual = part;
        else if (!LookupListing(folder, part, actual)) {
            // With QV_PATH_PARENT the last name may be missing, as for a file about to be created,
            // and keeps the caller's spelling. A missing folder earlier in the path still fails.
            if (!(last && (want & QV_PATH_PARENT))) return false;
            actual = part;
        }
        names.push_back(actual);
        // The flag stays set even if a later ".." drops the link again, so the check below then
        // runs anyway.
        if (IsLink(JoinHost(root, names))) sawLink = true;
    }
    std::string path = JoinHost(root, names);
    if (want & QV_PATH_PARENT) {
        // Something already at the target must be a regular file; a folder or a dangling link is
        // refused.
        if (!names.empty() && Exists(path) && !KindMatches(path, QV_PATH_FILE)) return false;
    } else if (!KindMatches(path, want)) {
        return false;
    }
    if (sawLink) {
        // A link may point anywhere: what it names must still lie inside the root.
        std::string target = path;
        // realpath fails on a name that does not exist yet, so its folder is checked in its place.
        if ((want & QV_PATH_PARENT) && !Exists(path)) {
            std::vector<std::string> parent(names.begin(), names.end() - 1);
            target = JoinHost(root, parent);
        }
        std::string canonical;
        if (!qv_Path_Canonical(target, canonical) || !Within(root, canonical)) return false;
    }
    // The result is the path by the names found, with links left in it, not the resolved target.
    out = std::move(path);
    return true;
}

bool qv_Path_FindHost(std::string_view path, std::string& out, int want)
{
    out.clear();
    if (path.empty()) return false;
    // Exact names are tried first at every step, so an absolute path as written costs no listing.
    if (path[0] == '/') return qv_Path_FindUnderRoot("/", path.substr(1), out, want);
    if (qv_Path_IsAbsolute(path)) return false; // a drive or a UNC name means nothing here
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    std::string root;
    // The link check compares canonical paths, so the root has to be canonical too.
    if (!qv_Path_Canonical(cwd, root)) return false;
    return qv_Path_FindUnderRoot(root, path, out, want);
}

bool qv_Path_Canonical(const std::string& hostPath, std::string& out)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the free below. It
    // fails when a part of the path does not exist.
    char* resolved = ::realpath(hostPath.c_str(), nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

// An empty name drops every listing. Otherwise the folder must be spelled just as the lookup
// joined it, or nothing is removed.
void qv_Path_ForgetListing(const std::string& hostFolder)
{
    std::lock_guard<std::mutex> guard(s_listingLock);
    if (hostFolder.empty()) s_listings.clear();
    else s_listings.erase(hostFolder);
}

bool qv_Path_ListFolder(const std::string& hostFolder, std::vector<qvFolderItem>& out,
                        const std::string& root)
{
    out.clear();
    DIR* dir = ::opendir(hostFolder.c_str());
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        qvFolderItem item;
        item.path = JoinHost(hostFolder, {name});
        struct stat st;
        if (::stat(item.path.c_str(), &st) != 0) continue; // a dangling link
        // Sockets, devices and pipes are left out.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        std::string canonical;
        // With a root given, a link that leads outside it is left out; an empty root turns the
        // check off.
        if (!root.empty() && IsLink(item.path) &&
            (!qv_Path_Canonical(item.path, canonical) || !Within(root, canonical)))
            continue;
        item.folder = S_ISDIR(st.st_mode);
        item.name = std::move(name);
        out.push_back(std::move(item));
    }
    ::closedir(dir);
    // readdir gives no fixed order, so sorting makes the result repeatable.
    qv_Path_SortItems(out);
    return true;
}

void qv_Path_SortItems(std::vector<qvFolderItem>& items)
{
    std::sort(items.begin(), items.end(), [](const qvFolderItem& a, const qvFolderItem& b) {
        std::string ka = qv_Path_Key(a.name), kb = qv_Path_Key(b.name);
        // Names equal but for case are ordered by their exact bytes, "A.txt" before "a.txt", so
        // the order does not depend on the input's.
        return ka != kb ? ka < kb : a.name < b.name;
    });
}
