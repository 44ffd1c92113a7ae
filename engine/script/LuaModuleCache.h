// QV::CLuaModuleCache: how a script machine finds script files. A module name ("menus.main") is
// searched through the templates of package.path, its dots turned into backslashes, under the
// machine's folder alias ("#LUASCRIPT" by default), trying ".LOL" before ".LUA". Sources kept by
// "cache_require" are served from memory (keyed by resolved path) until released or purged, so a
// changed file is seen only after its release.
// Every source handed out is a new record its receiver owns. A file read from a signature-checked
// archive (a mounted WAD) is marked trusted, so a compiled chunk in it may run; a loose file never
// is. The cache belongs to its machine and is used by the thread driving that machine.
#pragma once

#include "engine/script/LuaScriptSource.h"

#include <map>
#include <memory>
#include <set>
#include <string>

struct lua_State;

namespace QV {

class CLuaModuleCache {
public:
    CLuaModuleCache() = default;
    ~CLuaModuleCache() { Purge(); }
    CLuaModuleCache(const CLuaModuleCache&) = delete;
    CLuaModuleCache& operator=(const CLuaModuleCache&) = delete;

    // The first template of package.path (read on L) that gives a source; null when none does.
    std::unique_ptr<CLuaScriptSource> FindModule(const char* module, lua_State* L, bool store);
    // A copy of the cached source of name or of path's resolution, else the file read fresh
    // (stored when store is set). Null for a missing, empty, unreadable or too long path.
    std::unique_ptr<CLuaScriptSource> GetScriptSource(const char* name, const char* path, bool store);
    // path under the folder alias with ".LOL", then ".LUA" in place of its own extension.
    bool ResolvePath(const char* path, std::string& fullPath) const;
    // Drops the cached source of a module (looked up by name, then by its converted path).
    void Release(const char* module);
    void Purge() { m_sources.clear(); }
    // Prints the names of the modules "modload" found, through the script global "print" on L.
    void PrintNames(lua_State* L) const;

    void AddModuleName(const std::string& name) { m_names.insert(name); }
    const std::set<std::string>& ModuleNames() const { return m_names; }
    size_t CachedCount() const { return m_sources.size(); }

    const char* FolderAlias() const { return m_alias.c_str(); }
    void SetFolderAlias(const char* alias) { m_alias = alias ? alias : ""; }

private:
    std::string m_alias = "#LUASCRIPT";
    std::map<std::string, std::unique_ptr<CLuaScriptSource>> m_sources;
    std::set<std::string> m_names;
};

} // namespace QV

// Longest module path or search template (characters); longer ones are refused.
constexpr size_t QV_LUA_MAX_PATH = 259;

// Module name to path, in place: lower-cased; dots that separate names become backslashes (the
// first character of each component is kept, so ".\" and "..\" survive); a final ".lua" or
// ".lol" stays. "menus.frontend.main_menu" gives "menus\frontend\main_menu".
void qv_Lua_ModuleNameToPath(std::string& path);
// Splits a search path at ";": a text to start with, or null to continue; the next template, or
// null at the end. The position is kept per thread, so searches on different threads cannot
// disturb each other.
const char* qv_Lua_NextPathTemplate(const char* start);
// package.path as text (a number converted); false when it is neither string nor number.
bool qv_Lua_GetPackagePath(lua_State* L, std::string& out);
// Reads a resolved file (a host path or an archive path "<KEY>MEMBER") whole. trusted is set when
// the bytes come from a signature-checked archive. False when it cannot be read.
bool qv_Lua_ReadScriptFile(const std::string& fullPath, std::string& bytes, bool& trusted);
