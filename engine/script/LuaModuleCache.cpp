/*
 * Turns a module name into script source: each template of package.path has the name put in for
 * "?", is rewritten as a backslash path, resolved under the folder alias and then looked up in the
 * cache or read from disk or archive. Cached records are stored under the resolved path, and
 * callers get copies, so the cache keeps its own record. The template walk keeps its position
 * between calls in thread-local state, so one walk must finish before another starts on the same
 * thread.
 */
#include "engine/script/LuaModuleCache.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Wad.h"
#include "engine/system/Log.h"

#include <lua.hpp>

#include <cctype>
#include <limits>
#include <vector>

namespace {

thread_local std::string t_templates;
thread_local size_t t_templatePos = 0;
// Backs the pointer that the splitter returns, so that pointer holds only until the next call on
// the same thread.
thread_local std::string t_template;

} // namespace

bool qv_Lua_ReadScriptFile(const std::string& fullPath, std::string& bytes, bool& trusted)
{
    trusted = false;
    std::vector<uint8_t> data;
    std::string why;
    // The size is capped at INT_MAX because a script source takes its length as an int.
    if (!qv_File_ReadAll(fullPath, data, size_t(std::numeric_limits<int>::max()), why)) {
        if (!why.empty()) qv_ScriptLog_Printf("[lua] could not read \"%s\": %s", fullPath.c_str(), why.c_str());
        return false;
    }
    bytes.assign(data.begin(), data.end());
    // Only WAD archives have their signature checked before they are mounted.
    std::string key, member;
    if (qv_FileSystem_SplitArchivePath(fullPath, key, member)) {
        QV::ArchivePtr archive = qv_FileSystem_FindArchive(key);
        trusted = dynamic_cast<const QV::CWadArchive*>(archive.get()) != nullptr;
    }
    return true;
}

void qv_Lua_ModuleNameToPath(std::string& path)
{
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t end = path.size();
    size_t found = path.find(".lua");
    if (found == std::string::npos) found = path.find(".lol");
    // An ending at the very end is left out of the dot conversion: "menus.main.lua" has end = 10,
    // so only the dot at 5 changes, giving "menus\main.lua".
    if (found != std::string::npos && found + 4 == path.size()) end = found;
    // The character right after a backslash (or the first one) is kept, so "." and ".." stay.
    size_t afterSeparator = 0;
    for (size_t i = 0; i < end; ++i) {
        if (i == afterSeparator) continue;
        if (path[i] == '\\') {
            afterSeparator = i + 1;
        } else if (path[i] == '.' && (i + 1 >= path.size() || path[i + 1] != '\\')) {
            path[i] = '\\';
        }
    }
}

const char* qv_Lua_NextPathTemplate(const char* start)
{
    if (start) {
        t_templates = start;
        t_templatePos = 0;
    }
    while (t_templatePos < t_templates.size()) {
        size_t stop = t_templates.find(';', t_templatePos);
        if (stop == std::string::npos) stop = t_templates.size();
        t_template = t_templates.substr(t_templatePos, stop - t_templatePos);
        // After the last template this is one past the text's length, which ends the loop on the
        // next call. Empty entries are skipped, so "a;;b" gives "a", then "b".
        t_templatePos = stop + 1;
        if (!t_template.empty()) return t_template.c_str();
    }
    return nullptr;
}

bool qv_Lua_GetPackagePath(lua_State* L, std::string& out)
{
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, "path");
    size_t length = 0;
    const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
    // Copied before the pop, since Lua may collect the string once it is off the stack.
    if (text) out.assign(text, length);
    lua_pop(L, 2);
    return text != nullptr;
}

namespace QV {

std::unique_ptr<CLuaScriptSource> CLuaModuleCache::FindModule(const char* module, lua_State* L, bool store)
{
    std::string templates;
    // The length limit here applies to the whole of package.path, not to one template.
    if (!module || !L || !qv_Lua_GetPackagePath(L, templates) || templates.size() > QV_LUA_MAX_PATH) return nullptr;
    for (const char* tmpl = qv_Lua_NextPathTemplate(templates.c_str()); tmpl; tmpl = qv_Lua_NextPathTemplate(nullptr)) {
        // Copied at once: the search below may not disturb the template position, but a copy
        // keeps this loop independent of it.
        std::string pattern = tmpl;
        luaL_gsub(L, pattern.c_str(), "?", module);
        std::string path = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (path.size() > QV_LUA_MAX_PATH) continue;
        qv_Lua_ModuleNameToPath(path);
        if (auto source = GetScriptSource(module, path.c_str(), store)) return source;
    }
    return nullptr;
}

bool CLuaModuleCache::ResolvePath(const char* path, std::string& fullPath) const
{
    if (!path || std::char_traits<char>::length(path) > QV_LUA_MAX_PATH) return false;
    return qv_FileSystem_ResolvePath(path, m_alias, qvExtensionList{"LOL", "LUA"}, fullPath);
}

std::unique_ptr<CLuaScriptSource> CLuaModuleCache::GetScriptSource(const char* name, const char* path, bool store)
{
    auto cached = name ? m_sources.find(name) : m_sources.end();
    std::string full;
    const bool resolved = ResolvePath(path, full);
    // The name is tried first, so a hit on it works even when the path does not resolve.
    if (cached == m_sources.end() && resolved) cached = m_sources.find(full);
    if (cached != m_sources.end()) {
        auto copy = std::make_unique<CLuaScriptSource>(*cached->second);
        // The name is set on the copy, so one cached file can be handed out under different module
        // names.
        if (name) copy->SetName(name, false);
        return copy;
    }
    if (!resolved) return nullptr;

    std::string bytes;
    bool trusted = false;
    // An empty file counts as not found, so FindModule goes on to the next template.
    if (!qv_Lua_ReadScriptFile(full, bytes, trusted) || bytes.empty()) return nullptr;
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) return nullptr;
    auto source = std::make_unique<CLuaScriptSource>(bytes.data(), int(bytes.size()));
    if (name) source->SetName(name, false);
    source->SetPath(path);
    source->SetTrusted(trusted);
    if (store) m_sources[full] = std::make_unique<CLuaScriptSource>(*source);
    return source;
}

void CLuaModuleCache::Release(const char* module)
{
    if (!module) return;
    auto found = m_sources.find(module);
    if (found == m_sources.end()) {
        std::string path = module;
        if (path.size() > QV_LUA_MAX_PATH) return;
        // "menus.main" becomes "menus\main", which is then resolved to the full path used as the
        // cache key.
        qv_Lua_ModuleNameToPath(path);
        std::string full;
        if (!ResolvePath(path.c_str(), full)) return;
        found = m_sources.find(full);
    }
    if (found != m_sources.end()) m_sources.erase(found);
}

void CLuaModuleCache::PrintNames(lua_State* L) const
{
    // The set keeps names sorted and unique, so the listing is in order without repeats.
    for (const std::string& name : m_names) {
        qv_DebugPrintf("%s", name.c_str());
        lua_getglobal(L, "print");
        lua_pushstring(L, name.c_str());
        // A failing "print" must not end the listing; its message is dropped like the console's.
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
}

} // namespace QV
