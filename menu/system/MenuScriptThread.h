// MenuScriptThread: a script thread of the menu state on which a menu runs its "on_push" or
// "on_pop" handler as a coroutine that may yield and be resumed on later updates. Status 0
// finished, 1 suspended, 2 failed; a failed start or resume reports the error with the thread's
// traceback through the script "print" once and empties the thread's stack. Every start and
// resume runs under the instruction budget.
#pragma once

#include <string>

struct lua_State;

namespace QV {

class MenuScriptThread {
public:
    enum Status { FINISHED = 0,
                  SUSPENDED = 1,
                  FAILED = 2 };

    MenuScriptThread() = default;
    ~MenuScriptThread() { Release(); }
    MenuScriptThread(const MenuScriptThread&) = delete;
    MenuScriptThread& operator=(const MenuScriptThread&) = delete;

    // A new thread of L's state, replacing (and freeing) any held one; status 0.
    void Create(lua_State* L);
    lua_State* Thread() const { return m_thread; }
    // The function at the bottom of the thread's stack is resumed with the values above it. A
    // failure is reported through the "print" of the reporting thread (null: the state's main).
    void Start(lua_State* reporter = nullptr);
    // The referenced function goes below the values on the thread's stack, then Start.
    void Call(int reference, lua_State* reporter = nullptr);
    void Resume(lua_State* reporter = nullptr); // only when suspended
    int State() const { return m_status == FINISHED || m_status == SUSPENDED ? m_status : FAILED; }
    void Release();

private:
    void Finish(int result, lua_State* reporter);

    lua_State* m_thread = nullptr;
    lua_State* m_owner = nullptr; // a thread of the state that anchors m_thread
    int m_anchor = -2;            // registry reference (LUA_NOREF)
    int m_status = FINISHED;
};

// Appends the call levels of the thread, innermost first, as "\n\t<source>:<line>: in <what>".
void qv_Lube_AppendTraceback(lua_State* thread, int firstLevel, std::string& out);

} // namespace QV
