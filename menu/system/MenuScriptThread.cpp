/*
 * Runs a script function as a coroutine and turns a failure into one reported error. Create makes
 * the thread and anchors it in the registry, Call or Start begins the function with the values on
 * the thread's stack, and Resume continues it after a yield. Each run ends in Finish, which
 * records the status and empties that stack, so nothing is left over for the next run.
 */
#include "menu/system/MenuScriptThread.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <string>

namespace QV {

void qv_Lube_AppendTraceback(lua_State* thread, int firstLevel, std::string& out)
{
    lua_Debug record;
    out += "\nstack traceback:";
    for (int level = firstLevel; level < firstLevel + 20 && lua_getstack(thread, level, &record); ++level) {
        if (!lua_getinfo(thread, "Sln", &record)) break;
        out += "\n\t";
        out += record.short_src;
        if (record.currentline > 0) out += ":" + std::to_string(record.currentline);
        out += ": in ";
        if (record.name) out += std::string("function '") + record.name + "'";
        else if (*record.what == 'm') out += "main chunk";
        else if (*record.what == 'C') out += "?";
        else out += "function <" + std::string(record.short_src) + ":" + std::to_string(record.linedefined) + ">";
    }
}

void MenuScriptThread::Create(lua_State* L)
{
    Release();
    m_owner = qv_Lua_MainThread(L);
    m_thread = lua_newthread(L);
    // luaL_ref takes the thread off L's stack, and the reference keeps it from being collected
    // until Release.
    m_anchor = luaL_ref(L, LUA_REGISTRYINDEX);
    m_status = FINISHED;
}

void MenuScriptThread::Release()
{
    if (m_owner && m_anchor != LUA_NOREF) luaL_unref(m_owner, LUA_REGISTRYINDEX, m_anchor);
    m_owner = nullptr;
    m_thread = nullptr;
    m_anchor = LUA_NOREF;
}

void MenuScriptThread::Start(lua_State* reporter)
{
    m_status = FINISHED;
    if (!m_thread || lua_gettop(m_thread) == 0) return;
    if (!lua_isfunction(m_thread, 1)) {
        lua_pop(m_thread, 1);
        return;
    }
    Finish(qv_Lua_Resume(m_thread, lua_gettop(m_thread) - 1), reporter);
}

void MenuScriptThread::Call(int reference, lua_State* reporter)
{
    if (!m_thread) return;
    qv_Lua_GetRef(m_thread, reference);
    // With two arguments waiting, the function moves below them to slot 1; Start then sees a top
    // of 3 and passes 2.
    lua_insert(m_thread, 1);
    Start(reporter);
}

void MenuScriptThread::Resume(lua_State* reporter)
{
    if (!m_thread || m_status != SUSPENDED) return;
    Finish(qv_Lua_Resume(m_thread, 0), reporter);
}

void MenuScriptThread::Finish(int result, lua_State* reporter)
{
    if (result == 0 || result == LUA_YIELD) {
        m_status = result == 0 ? FINISHED : SUSPENDED;
        lua_settop(m_thread, 0);
        return;
    }
    m_status = FAILED;
    // Copied out of Lua, since clearing the stack below lets the message be collected.
    std::string text = lua_isstring(m_thread, -1) ? lua_tostring(m_thread, -1) : "(error object is not a string)";
    qv_Lube_AppendTraceback(m_thread, 0, text);
    lua_settop(m_thread, 0);
    qv_Lua_ReportError(reporter ? reporter : m_owner, text.c_str());
}

} // namespace QV
