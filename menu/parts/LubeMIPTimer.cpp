/*
 * Adds up update time and turns it into a single event in two steps. UpdateSelf only marks the
 * timer as fired, and FlushEvents later disarms it and tells the item. Set and both steps share
 * the duration, the count and the fired mark.
 */
#include "menu/parts/LubeMIPTimer.h"

#include "menu/parts/LubePartMethods.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace QV {

const LuaMethodEntry<CLubeMIPTimer>* CLubeMIPTimer::LuaMethods()
{
    static const std::vector<LuaMethodEntry<CLubeMIPTimer>> table = [] {
        static const LuaMethodEntry<CLubeMIPTimer> own[] = {{"set", &CLubeMIPTimer::set}, {nullptr}};
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<CLubeMIPTimer>(names, count, own);
    }();
    return table.data();
}

int CLubeMIPTimer::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPTimer::UpdateSelf(int32_t elapsedMs)
{
    // Duration 0 is the idle state, so no time is counted. A negative duration counts as armed and
    // fires on the next update that adds zero or more milliseconds.
    if (m_duration == 0) return;
    // Added in 64 bits and held at the top: a timer left armed for weeks does not wrap round.
    const int64_t sum = int64_t(m_elapsed) + elapsedMs;
    m_elapsed = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN
                                                              : int32_t(sum);
    if (m_elapsed >= m_duration) m_fired = true;
}

void CLubeMIPTimer::FlushEvents(CLubeMenuItem* item)
{
    if (!m_fired) return;
    // Disarmed before the event goes out, so a handler that sets the timer again keeps its new
    // duration. Without an item the firing is used up silently.
    m_duration = 0;
    m_elapsed = 0;
    m_fired = false;
    if (item) item->PartEvent(partId, "timer", m_name);
}

void CLubeMIPTimer::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "event timer"; }

void CLubeMIPTimer::PushToScript(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!L) {
        stack.PushNil();
        return;
    }
    CLuaClass<CLubeMIPTimer>::Push(L, this);
}

void CLubeMIPTimer::Set(int32_t durationMs, const char* name)
{
    m_duration = durationMs;
    m_elapsed = 0;
    // Keeps at most 15 bytes plus the terminator: a name of 20 bytes loses its last 5. Null is
    // stored as an empty name.
    std::snprintf(m_name, sizeof m_name, "%.*s", int(NAME_LENGTH), name ? name : "");
}

int CLubeMIPTimer::set(IStack& stack)
{
    int32_t duration = 0;
    const char* name = nullptr;
    stack.PopS32(duration);
    if (stack.Size() > 0 && stack.IsString(1)) stack.PopText(name);
    stack.Clear();
    Set(duration, name);
    return 0;
}

} // namespace QV
